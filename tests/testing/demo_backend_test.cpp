// The zelvo-demo-backend program: started as the local demo starts it, reached through the app's
// call bridge and the app's support chat connector with the CA file it wrote, stopped with SIGTERM.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>
#include <gtest/gtest.h>

#include "app/api/transport/grpc_unary_call.h"
#include "app/support/chat/support_chat_socket.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/proto/harness_echo.grpc.pb.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using harness::Echo;
using harness::SayReply;
using harness::SayRequest;

QString demoBackendPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath("zelvo-demo-backend");
}

TEST(DemoBackendTest, ServesOverTlsWithTheCaItWroteAndStopsOnSigterm) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString caFile = dir.filePath("ca.pem");
    QProcess backend;
    backend.start(demoBackendPath(), {"--ca-file", caFile});
    ASSERT_TRUE(backend.waitForStarted()) << backend.errorString().toStdString();

    // Three lines: the gRPC address, the support chat's, then the demo's internet-probe answer.
    QByteArray output;
    ASSERT_TRUE(testing::spinUntil([&] {
        output += backend.readAllStandardOutput();
        return output.count('\n') >= 3 || backend.state() == QProcess::NotRunning;
    }));
    const QList<QByteArray> lines = output.split('\n');
    const QByteArray prefix = "listening on 127.0.0.1:";
    ASSERT_TRUE(lines[0].startsWith(prefix)) << output.toStdString();
    bool ok = false;
    const int port = lines[0].mid(prefix.size()).trimmed().toInt(&ok);
    ASSERT_TRUE(ok && port > 0) << output.toStdString();
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith("ip echo on 127.0.0.1:")) << output.toStdString();
    EXPECT_TRUE(QRegularExpression("^support chat on wss://localhost:[0-9]+/user-manager/support/chat/ws$")
                    .match(QString::fromUtf8(lines[1].trimmed()))
                    .hasMatch())
        << output.toStdString();

    QFile ca(caFile);
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    const GrpcEndpoint endpoint{"127.0.0.1", port, "localhost", ca.readAll().toStdString()};
    try {
        testing::runTask(grpcUnaryCall<Echo>(endpoint, &Echo::Stub::async::Say, SayRequest(), GrpcCallOptions()));
        ADD_FAILURE() << "no service is registered yet, the call should fail";
    } catch (const GrpcError& e) {
        EXPECT_EQ(e.codeName(), "UNIMPLEMENTED");  // reached over TLS; nothing serves it yet
    }

    // The support chat answers the demo session's join with its dialog.
    const QString chatAddress = QString::fromUtf8(lines[1].trimmed()).mid(QStringLiteral("support chat on ").size());
    std::unique_ptr<QWebSocket> chat =
        SupportChatConnector().connect(QUrl(chatAddress), testing::kDemoAccessToken, endpoint.trustRootsPem);
    QStringList frames;
    QObject::connect(chat.get(), &QWebSocket::textMessageReceived, [&](const QString& text) { frames << text; });
    ASSERT_TRUE(testing::spinUntil([&] { return chat->state() == QAbstractSocket::ConnectedState; }))
        << chat->errorString().toStdString();
    chat->sendTextMessage(QString::fromStdString(joinFrame().dump()));
    ASSERT_TRUE(testing::spinUntil([&] { return !frames.isEmpty(); }));
    EXPECT_TRUE(frames[0].startsWith(R"({"type":"snapshot","success":true,)")) << frames[0].toStdString();
    chat->close();

    backend.terminate();
    ASSERT_TRUE(backend.waitForFinished(5000));
    EXPECT_EQ(backend.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(backend.exitCode(), 0);
}

TEST(DemoBackendTest, RefusesUnknownArguments) {
    QProcess backend;
    backend.start(demoBackendPath(), {"--prot", "1"});
    ASSERT_TRUE(backend.waitForFinished(5000));
    EXPECT_EQ(backend.exitCode(), 2);
    EXPECT_TRUE(backend.readAllStandardError().contains("usage:"));
}

}  // namespace
}  // namespace zelvo
