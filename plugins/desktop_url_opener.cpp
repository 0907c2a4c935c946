#include "plugins/desktop_url_opener.h"

#include <QDesktopServices>
#include <QThread>
#include <QUrl>

#include "engine/core/logger.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "UrlOpener";

// While the desktop is handed a link, the toolkit's own messages about it (it names the link when it
// finds no browser, for one) go on without the link: a link may carry a payment token.
class LinkOutOfMessages {
public:
    explicit LinkOutOfMessages(const QUrl& url) {
        forms() = {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()};
        thread() = QThread::currentThread();
        outer() = qInstallMessageHandler(&LinkOutOfMessages::handle);
    }
    ~LinkOutOfMessages() {
        qInstallMessageHandler(outer());
        forms().clear();
        thread() = nullptr;
    }
    LinkOutOfMessages(const LinkOutOfMessages&) = delete;
    LinkOutOfMessages& operator=(const LinkOutOfMessages&) = delete;

private:
    static QtMessageHandler& outer() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QStringList& forms() {
        static QStringList list;
        return list;
    }
    static QThread*& thread() {
        static QThread* only = nullptr;
        return only;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QString text = message;
        if (QThread::currentThread() == thread())
            for (const QString& form : forms())
                if (!form.isEmpty()) text.replace(form, QStringLiteral("<link>"));
        if (auto next = outer()) next(type, context, text);
    }
};

}  // namespace

DesktopUrlOpener::DesktopUrlOpener(std::set<std::string> allowedSchemes) : allowedSchemes_(std::move(allowedSchemes)) {}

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
    LinkOutOfMessages quiet(parsed);
    co_return QDesktopServices::openUrl(parsed);
}

}  // namespace zelvo
