// The zelvo-demo-backend program: started as the local demo starts it, reached through the app's
// call bridge with the CA file it wrote, stopped with SIGTERM.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/api/transport/grpc_unary_call.h"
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

    QByteArray output;
    ASSERT_TRUE(testing::spinUntil([&] {
        output += backend.readAllStandardOutput();
        return output.contains('\n') || backend.state() == QProcess::NotRunning;
    }));
    // The first line names the backend's port (the next one the demo's internet-probe answer).
    const QByteArray prefix = "listening on 127.0.0.1:";
    const QByteArray first = output.left(output.indexOf('\n'));
    ASSERT_TRUE(first.startsWith(prefix)) << output.toStdString();
    bool ok = false;
    const int port = first.mid(prefix.size()).trimmed().toInt(&ok);
    ASSERT_TRUE(ok && port > 0) << output.toStdString();

    QFile ca(caFile);
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    const GrpcEndpoint endpoint{"127.0.0.1", port, "localhost", ca.readAll().toStdString()};
    try {
        testing::runTask(grpcUnaryCall<Echo>(endpoint, &Echo::Stub::async::Say, SayRequest(), GrpcCallOptions()));
        ADD_FAILURE() << "no service is registered yet, the call should fail";
    } catch (const GrpcError& e) {
        EXPECT_EQ(e.codeName(), "UNIMPLEMENTED");  // reached over TLS; nothing serves it yet
    }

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
