/*
 * Checks a link's scheme, then hands the link to QDesktopServices while a process-wide Qt message
 * handler drops messages that name it. The filter lives as long as the LinkOutOfMessages object,
 * and its list of active objects decides when the handler is installed and put back.
 */
#include "plugins/desktop_url_opener.h"

#include <algorithm>

#include <QDesktopServices>
#include <QThread>
#include <QUrl>

#include "engine/core/logger.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "UrlOpener";

}  // namespace

// Keeps three spellings because a message may use any of them: a space, for example, can appear as
// itself or as %20.
LinkOutOfMessages::LinkOutOfMessages(const QUrl& url)
    : forms_{url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}, thread_(QThread::currentThread()) {
    Filter& filter = shared();
    std::lock_guard lock(filter.mutex);
    filter.active.push_back(this);
    // With two hand-overs active the handler is already in place, and the outer one must not be
    // overwritten.
    if (filter.active.size() > 1) return;
    const QtMessageHandler previous = qInstallMessageHandler(&LinkOutOfMessages::handle);
    // Never our own: passing a message on to ourselves would never end.
    if (previous != &LinkOutOfMessages::handle) filter.outer = previous;
}

LinkOutOfMessages::~LinkOutOfMessages() {
    Filter& filter = shared();
    std::lock_guard lock(filter.mutex);
    std::erase(filter.active, this);
    if (filter.active.empty()) qInstallMessageHandler(filter.outer);
}

LinkOutOfMessages::Filter& LinkOutOfMessages::shared() {
    static Filter filter;
    return filter;
}

bool LinkOutOfMessages::isNamedIn(const QString& message) const {
    for (const QString& form : forms_)
        if (!form.isEmpty() && message.contains(form)) return true;
    return false;
}

void LinkOutOfMessages::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QtMessageHandler next = nullptr;
    {
        Filter& filter = shared();
        std::lock_guard lock(filter.mutex);
        const QThread* here = QThread::currentThread();
        // Both must match: the same link named by another thread is still passed on.
        for (const LinkOutOfMessages* handOver : filter.active)
            if (handOver->thread_ == here && handOver->isNamedIn(message)) return;
        // Copied under the lock and called after it is released, since a handler that logs would
        // come back here and block on the mutex.
        next = filter.outer;
    }
    if (next) next(type, context, message);
}

DesktopUrlOpener::DesktopUrlOpener(std::set<std::string> allowedSchemes) : allowedSchemes_(std::move(allowedSchemes)) {}

// A link without a scheme is refused. The scheme is lowered before the lookup, so entries in
// allowedSchemes_ must be lower case to match.
bool DesktopUrlOpener::isAllowed(const std::string& url) const {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) return false;
    return allowedSchemes_.count(parsed.scheme().toLower().toStdString()) > 0;
}

QCoro::Task<bool> DesktopUrlOpener::open(std::string url) {
    if (!isAllowed(url)) {
        Log::warning(kTag, "⚠️ Refused to open a link with a scheme that is not allowed");
        co_return false;
    }
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // Whether it opened is the caller's to tell: the toolkit's own words about it name the link.
    LinkOutOfMessages quiet(parsed);
    co_return QDesktopServices::openUrl(parsed);
}

}  // namespace zelvo
