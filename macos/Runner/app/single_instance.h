// One running program per user: the first launch listens on a local socket in the user's runtime
// folder; a later launch finds it there, asks it to show its window (the desktop's reopen) and ends.
// A socket file owned by another user is never trusted.
#pragma once

#include <functional>

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace zelvo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // $XDG_RUNTIME_DIR (else the temporary folder) / zelvo-vpn.<uid>.sock
    static QString defaultServerPath();

    explicit SingleInstance(QString serverPath = defaultServerPath(), QObject* parent = nullptr);

    // True when a running program took the request to show its window.
    bool askRunningInstanceToReopen();
    // Serves later launches: `reopen` runs on the main thread for each one. False (with a log line)
    // when the socket cannot be made; the program then runs without the hand-over.
    bool listen(std::function<void()> reopen);

private:
    bool ownedByThisUser() const;

    QString path_;
    QLocalServer server_;
    std::function<void()> reopen_;
};

}  // namespace zelvo
