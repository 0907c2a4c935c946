// One running program per user. The instance is taken with an atomic step: an exclusive lock on a
// file beside the socket, held for the program's life. The launch that holds it listens on a local
// socket in the user's runtime folder; a later launch finds the lock taken, asks the running program
// over the socket to show its window (the desktop's reopen) and ends. Launches at the same instant
// cannot both win, and only the lock's holder ever removes a socket file left behind.
// A lock or socket file owned by another user is never trusted. A running program that does not
// answer within the wait (hung at start-up, say) is reported as such, not taken for a hand-over.
#pragma once

#include <chrono>
#include <functional>

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace zelvo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // $XDG_RUNTIME_DIR (else the temporary folder) / zelvo-vpn.<uid>.sock; the lock is that + ".lock".
    static QString defaultServerPath();
    static constexpr std::chrono::milliseconds kDefaultWaitForRunning{5000};

    // `waitForRunning`: how long a later launch waits for the holder of the instance to listen.
    explicit SingleInstance(QString serverPath = defaultServerPath(),
                            std::chrono::milliseconds waitForRunning = kDefaultWaitForRunning, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Running {
        none,          // this launch took the instance: it runs
        reopened,      // the running program answered that it shows its window: this launch ends
        notAnswering,  // a program holds the instance but gave no answer within the wait
    };
    Running askRunningInstanceToReopen();
    // Serves later launches: `reopen` runs on the main thread for each one. False (with a log line)
    // when the socket cannot be made; the program then runs without the hand-over.
    bool listen(std::function<void()> reopen);

    bool holdsInstance() const { return lockFd_ >= 0; }

private:
    enum class Lock { taken, heldElsewhere, unusable };
    Lock takeLock();
    bool ownedByThisUser() const;
    // True when the running program answered the request within `waitMs`.
    bool sendReopen(int waitMs) const;

    QString path_;
    std::chrono::milliseconds waitForRunning_;
    int lockFd_ = -1;
    QLocalServer server_;
    std::function<void()> reopen_;
};

}  // namespace zelvo
