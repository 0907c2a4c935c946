#include "macos/Runner/app/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include "engine/core/logger.h"

namespace zelvo {
namespace {
constexpr const char* kTag = "SingleInstance";
constexpr const char* kRequest = "reopen\n";
constexpr const char* kAnswer = "ok\n";
constexpr int kWaitMs = 2000;
}  // namespace

QString SingleInstance::defaultServerPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) folder = QDir::tempPath();
    return folder + "/zelvo-vpn." + QString::number(getuid()) + ".sock";
}

SingleInstance::SingleInstance(QString serverPath, QObject* parent) : QObject(parent), path_(std::move(serverPath)) {}

bool SingleInstance::ownedByThisUser() const { return QFileInfo(path_).ownerId() == getuid(); }

bool SingleInstance::askRunningInstanceToReopen() {
    if (!QFileInfo::exists(path_) || !ownedByThisUser()) return false;
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(kRequest);
    socket.waitForBytesWritten(kWaitMs);
    // The answer tells the request arrived; a program that is connected but slow still counts.
    if (socket.waitForReadyRead(kWaitMs) && socket.readLine(16) != kAnswer)
        Log::warning(kTag, "The running Zelvo VPN gave an unexpected answer");
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen(std::function<void()> reopen) {
    reopen_ = std::move(reopen);
    // Nobody answered there, so a socket file left behind by a crashed run is removed; one owned by
    // someone else is left alone and refuses the hand-over.
    if (QFileInfo::exists(path_)) {
        if (!ownedByThisUser()) {
            Log::warning(kTag, "The single-instance socket belongs to another user: running without it");
            return false;
        }
        QLocalServer::removeServer(path_);
    }
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path_)) {
        Log::warning(kTag, "Could not listen for later launches: " + server_.errorString().toStdString());
        return false;
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) {
                    // A request is one short line: anything longer is not one.
                    if (socket->bytesAvailable() > 64) socket->abort();
                    return;
                }
                if (socket->readLine(64) != kRequest) {
                    socket->abort();
                    return;
                }
                Log::info(kTag, "🔁 Another launch asked to show the window");
                socket->write(kAnswer);
                socket->disconnectFromServer();
                if (reopen_) reopen_();
            });
        }
    });
    return true;
}

}  // namespace zelvo
