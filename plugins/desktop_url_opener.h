// Opens links in the desktop's default application, only for allowed schemes.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QStringList>
#include <QtGlobal>

#include "engine/platform/url_opener.h"

class QThread;
class QUrl;

namespace zelvo {

// While the desktop is handed a link, the toolkit's own messages that name it (it names the link when
// it finds no browser, for one) are kept out of the log: a link may carry a payment token. Other
// messages go on unchanged.
//
// Hand-overs may nest (a link handler that opens another link) and run on several threads at once.
// The first one installs the filter and keeps the handler it found; the last one puts that handler
// back; a message is checked against the links being handed over on the thread that wrote it. The
// shared part is read and changed under one lock, which is never held while a handler runs.
class LinkOutOfMessages {
public:
    explicit LinkOutOfMessages(const QUrl& url);
    ~LinkOutOfMessages();
    LinkOutOfMessages(const LinkOutOfMessages&) = delete;
    LinkOutOfMessages& operator=(const LinkOutOfMessages&) = delete;

private:
    struct Filter {
        std::mutex mutex;
        // The handler found by the first hand-over, given every message that names no link.
        QtMessageHandler outer = nullptr;
        // The hand-overs under way, on every thread.
        std::vector<const LinkOutOfMessages*> active;
    };
    static Filter& shared();
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    bool isNamedIn(const QString& message) const;

    const QStringList forms_;
    const QThread* const thread_;
};

class DesktopUrlOpener : public UrlOpener {
public:
    // The schemes handed to the desktop; anything else is refused.
    explicit DesktopUrlOpener(std::set<std::string> allowedSchemes = {"https", "http", "mailto", "tg"});
    QCoro::Task<bool> open(std::string url) override;
    bool isAllowed(const std::string& url) const;

private:
    std::set<std::string> allowedSchemes_;
};

}  // namespace zelvo
