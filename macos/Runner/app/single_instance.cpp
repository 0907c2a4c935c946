/*
 * Lets one launch hold the instance and turns later ones into a request to it.
 * askRunningInstanceToReopen tries the file lock first; a launch that gets it goes on to listen,
 * while one that finds it held sends the request line through sendReopen and waits for the answer
 * line that the handler in listen writes. lockFd_ carries the result from the first step to
 * listen, where it decides whether a leftover socket file needs probing, so the question must come
 * before listen. The object must live as long as the program runs, since destroying it gives up
 * the lock.
 */
#include "macos/Runner/app/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QFileInfo>
#include <QLocalSocket>

#include "engine/core/logger.h"

namespace zelvo {
namespace {
constexpr const char* kTag = "SingleInstance";
// The newline is part of the exchange: the listener waits for a whole line before it compares.
constexpr const char* kRequest = "reopen\n";
constexpr const char* kAnswer = "ok\n";
constexpr int kWaitMs = 2000;
}  // namespace

QString SingleInstance::defaultServerPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative folder would depend on the working directory, and two launches could then miss
    // each other.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) folder = QDir::tempPath();
    // The user id keeps users apart in a shared temporary folder: folder /run/user/1000 and id
    // 1000 give /run/user/1000/zelvo-vpn.1000.sock.
    return folder + "/zelvo-vpn." + QString::number(getuid()) + ".sock";
}

SingleInstance::SingleInstance(QString serverPath, std::chrono::milliseconds waitForRunning, QObject* parent)
    : QObject(parent), path_(std::move(serverPath)), waitForRunning_(waitForRunning) {}

SingleInstance::~SingleInstance() {
    // The socket closes before the lock is released, so the next holder does not meet a server
    // that is still listening here.
    server_.close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool SingleInstance::ownedByThisUser() const { return QFileInfo(path_).ownerId() == getuid(); }

SingleInstance::Lock SingleInstance::takeLock() {
    // A second open of the file would conflict with the lock this object already holds, so a
    // repeated call answers from lockFd_.
    if (lockFd_ >= 0) return Lock::taken;
    const QByteArray lockPath = QFile::encodeName(path_ + ".lock");
    // O_CLOEXEC keeps the descriptor out of programs started from here, which could otherwise hold
    // the lock after this one ends. O_NOFOLLOW refuses a symbolic link as the lock file.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) return Lock::unusable;
    struct stat st {};
    // Checks the opened descriptor rather than the path, so the file checked is the file that gets
    // locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        ::close(fd);
        return Lock::unusable;
    }
    // LOCK_NB answers at once instead of waiting for the holder. The descriptor stays open because
    // closing it would drop the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd_ = fd;
        return Lock::taken;
    }
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? Lock::heldElsewhere : Lock::unusable;
}

SingleInstance::Running SingleInstance::askRunningInstanceToReopen() {
    switch (takeLock()) {
        case Lock::taken:
            return Running::none;
        case Lock::heldElsewhere: {
            // The holder may still be starting: give it time to listen and answer.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < waitForRunning_.count()) {
                // With 5000 ms allowed and 4200 gone, left is 800 and the attempt gets min(2000,
                // 800) = 800. The floor of 1 matters if time runs out between the two readings: Qt
                // takes a wait of -1 as no limit.
                const int left = static_cast<int>(std::max<qint64>(1, waitForRunning_.count() - waited.elapsed()));
                if (QFileInfo::exists(path_) && ownedByThisUser() && sendReopen(std::min(kWaitMs, left)))
                    return Running::reopened;
                QThread::msleep(50);
            }
            Log::warning(kTag, "Zelvo VPN is already running but does not answer");
            return Running::notAnswering;
        }
        case Lock::unusable:
            Log::warning(kTag, "The single-instance lock cannot be used: relying on the socket alone");
            // Without the lock, silence cannot be told from a socket left by a crashed run, so it
            // counts as none and this launch runs.
            if (!QFileInfo::exists(path_) || !ownedByThisUser()) return Running::none;
            return sendReopen(kWaitMs) ? Running::reopened : Running::none;
    }
    return Running::none;
}

bool SingleInstance::sendReopen(int waitMs) const {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(waitMs)) return false;
    socket.write(kRequest);
    socket.waitForBytesWritten(waitMs);
    // Only the answer counts: a socket accepts connections (the kernel queues them) even while the
    // program behind it is stuck and never reads them.
    QElapsedTimer waited;
    waited.start();
    QByteArray answer;
    // The answer may come in pieces, so they are gathered until a newline, the time limit or more
    // than 16 bytes.
    while (!answer.contains('\n') && waited.elapsed() < waitMs) {
        if (!socket.waitForReadyRead(static_cast<int>(waitMs - waited.elapsed()))) break;
        answer += socket.read(16);
        if (answer.size() > 16) break;
    }
    socket.disconnectFromServer();
    if (answer.isEmpty()) return false;
    if (answer != kAnswer) Log::warning(kTag, "The running Zelvo VPN gave an unexpected answer");
    return true;
}

bool SingleInstance::listen(std::function<void()> reopen) {
    reopen_ = std::move(reopen);
    // A socket file left behind by a crashed run is removed: freely by the holder of the instance,
    // else only when nothing answers on it. One owned by someone else is left alone and refuses the
    // hand-over.
    if (QFileInfo::exists(path_)) {
        if (!ownedByThisUser()) {
            Log::warning(kTag, "The single-instance socket belongs to another user: running without it");
            return false;
        }
        // Without the lock, a successful connection is the sign of a live listener; a file left by
        // a dead one refuses it.
        if (!holdsInstance()) {
            QLocalSocket probe;
            probe.connectToServer(path_);
            if (probe.waitForConnected(kWaitMs)) {
                Log::warning(kTag, "Another Zelvo VPN listens on the single-instance socket: running without it");
                return false;
            }
        }
        QLocalServer::removeServer(path_);
    }
    // Takes effect only when set before listen.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path_)) {
        Log::warning(kTag, "Could not listen for later launches: " + server_.errorString().toStdString());
        return false;
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // An incomplete line stays buffered, and the next readyRead looks at it again.
                if (!socket->canReadLine()) {
                    // A request is one short line: anything longer is not one.
                    if (socket->bytesAvailable() > 64) socket->abort();
                    return;
                }
                // readLine keeps the newline, so the whole line must equal the request.
                if (socket->readLine(64) != kRequest) {
                    socket->abort();
                    return;
                }
                Log::info(kTag, "🔁 Another launch asked to show the window");
                socket->write(kAnswer);
                // Lets the pending answer go out before closing, where abort would discard it.
                socket->disconnectFromServer();
                if (reopen_) reopen_();
            });
        }
    });
    return true;
}

}  // namespace zelvo
