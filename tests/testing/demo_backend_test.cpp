// The zelvo-demo-backend program: started as the local demo starts it, reached through the app's
// call bridge and the app's support chat connector with the CA file it wrote, stopped with SIGTERM.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "app/api/schema/usermanager_service.grpc.pb.h"
#include "app/api/transport/api_connection.h"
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

// Wide bounds: each wait ends as soon as its condition holds, and an instrumented build on a loaded
// machine can take many seconds to start the backend and make its certificate.
constexpr std::chrono::seconds kStartWait{60};
// The same 60 seconds as a plain number of milliseconds, which is what QProcess::waitForFinished
// takes.
constexpr int kProcessWait = 60000;

// The program is looked for next to the running test binary, so both have to be built into the
// same folder; otherwise the tests fail at starting or finishing the process.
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
        // Output may arrive in pieces, so it is collected until three line ends are there; a
        // half-printed line does not count. The wait also ends when the process stops, so a
        // backend that dies early fails the test at once instead of after a minute.
        output += backend.readAllStandardOutput();
        return output.count('\n') >= 3 || backend.state() == QProcess::NotRunning;
    }, kStartWait));
    const QList<QByteArray> lines = output.split('\n');
    const QByteArray prefix = "listening on 127.0.0.1:";
    ASSERT_TRUE(lines[0].startsWith(prefix)) << output.toStdString();
    bool ok = false;
    // The port is not passed to the program, so the line it prints is the only place to learn it.
    // The flag tells a failed conversion apart from a number.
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
    // The CA file is read only now, when the printed lines show that the backend is up. The same
    // PEM text is the trust root for the gRPC call here and for the chat socket further down.
    const GrpcEndpoint endpoint{"127.0.0.1", port, "localhost", ca.readAll().toStdString()};
    // The Echo service belongs to the test harness, so a refusal is the expected answer. The
    // status matters: UNIMPLEMENTED comes from a server that was reached, while a failed TLS
    // handshake would end as UNAVAILABLE.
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
    // The handler is attached before the wait for the connection, so a frame that arrives right
    // after the handshake is not missed.
    QObject::connect(chat.get(), &QWebSocket::textMessageReceived, [&](const QString& text) { frames << text; });
    ASSERT_TRUE(testing::spinUntil([&] { return chat->state() == QAbstractSocket::ConnectedState; }))
        << chat->errorString().toStdString();
    // The join is sent only once the socket is connected, and the wait after it is for the answer
    // to this frame.
    chat->sendTextMessage(QString::fromStdString(joinFrame().dump()));
    ASSERT_TRUE(testing::spinUntil([&] { return !frames.isEmpty(); }));
    // This compares the raw text, so the order of the keys and the missing spaces count, not just
    // the values.
    EXPECT_TRUE(frames[0].startsWith(R"({"type":"snapshot","success":true,)")) << frames[0].toStdString();
    chat->close();

    // On Unix terminate() sends SIGTERM. A process killed by the signal's default action would be
    // reported as CrashExit, so a normal exit with code 0 shows that the program caught it and
    // shut down by itself.
    backend.terminate();
    ASSERT_TRUE(backend.waitForFinished(kProcessWait));
    EXPECT_EQ(backend.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(backend.exitCode(), 0);
}

// With a report folder, each debug report and bug report received is written to a file of its own,
// owner only, and its path is printed; the bug report is answered with a ticket.
TEST(DemoBackendTest, WritesEachReceivedReportToAFileOfItsOwn) {
    using namespace std::chrono_literals;
    using usermanager::UserManager;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString caFile = dir.filePath("ca.pem");
    const QString reports = dir.filePath("profile/reports");  // its parent exists, the folder does not
    // Only the parent is made here, which leaves the report folder for the backend to create.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("profile")));
    QProcess backend;
    backend.start(demoBackendPath(), {"--ca-file", caFile, "--report-dir", reports});
    ASSERT_TRUE(backend.waitForStarted()) << backend.errorString().toStdString();
    QByteArray output;
    // The number is the total since the start, not the number of new lines, because the output
    // keeps growing: 3 once the backend is up, 5 after one line for each of the two reports.
    const auto readUntil = [&](int lines) {
        return testing::spinUntil([&] {
            output += backend.readAllStandardOutput();
            return output.count('\n') >= lines || backend.state() == QProcess::NotRunning;
        }, kStartWait);
    };
    ASSERT_TRUE(readUntil(3));
    // Without a flag toInt gives 0 for text that is not a number, which the next assertion
    // catches.
    const int port = output.split('\n')[0].mid(QByteArray("listening on 127.0.0.1:").size()).trimmed().toInt();
    ASSERT_GT(port, 0) << output.toStdString();
    QFile ca(caFile);
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    auto connection = ApiConnection<UserManager>::open({"127.0.0.1", port, "localhost", ca.readAll().toStdString()});
    // Both uploads carry the demo session's token and get ten seconds each.
    const auto options = ApiCallOptions::plain(10s, {{"authorization", std::string("Bearer ") + testing::kDemoAccessToken}});

    usermanager::UploadDiagnosticReportRequest upload;
    upload.set_report_json(R"({"schema":"zelvo-debug-report/v1","app":{"version":"0.1.0+1"}})");
    upload.set_content_encoding("identity");
    upload.set_schema("zelvo-debug-report/v1");
    (*upload.mutable_metadata())["trigger"] = "settings";
    EXPECT_TRUE(testing::runTask(connection.call(&UserManager::Stub::async::UploadDiagnosticReport, upload, options)).success());
    usermanager::CreateBugReportRequest bug;
    bug.set_title("The map is empty");
    bug.set_description("Nothing shows");
    bug.set_category("connection");
    bug.set_diagnostics_json(R"({"bugReport":{"category":"connection"}})");
    const auto ticket = testing::runTask(connection.call(&UserManager::Stub::async::CreateBugReport, bug, options));
    EXPECT_TRUE(ticket.success());
    EXPECT_FALSE(ticket.bug_ticket_id().empty());

    // The order of the two lines is fixed, because runTask waits for the first answer before the
    // second call is made. The debug report is therefore at index 3, after the three start lines,
    // and the bug report at index 4.
    ASSERT_TRUE(readUntil(5)) << output.toStdString();
    const QList<QByteArray> lines = output.split('\n');
    const QByteArray debugPrefix = "debug report saved to ", bugPrefix = "bug report saved to ";
    ASSERT_TRUE(lines[3].startsWith(debugPrefix)) << output.toStdString();
    ASSERT_TRUE(lines[4].startsWith(bugPrefix)) << output.toStdString();
    const QString debugFile = QString::fromUtf8(lines[3].mid(debugPrefix.size()).trimmed());
    const QString bugFile = QString::fromUtf8(lines[4].mid(bugPrefix.size()).trimmed());
    EXPECT_NE(debugFile, bugFile);
    for (const QString& path : {debugFile, bugFile}) {
        // The file must lie directly in the report folder, not in a folder below it or beside it.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(reports).absoluteFilePath());
        struct stat info {};
        ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0) << path.toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path.toStdString();
    }
    // Exactly two entries means that anything written on the way to the final files has been
    // renamed or removed.
    EXPECT_EQ(QDir(reports).entryList(QDir::Files).size(), 2);  // no temporary file left

    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? nlohmann::json::parse(file.readAll().toStdString(), nullptr, false)
                                              : nlohmann::json();
    };
    // Both uploads sent their JSON as a string field. Being able to look inside "report" and
    // "diagnostics" shows that it was stored as nested objects and not as quoted text; the
    // metadata sits beside the report.
    const auto debugJson = read(debugFile);
    EXPECT_EQ(debugJson["report"]["app"]["version"], "0.1.0+1") << debugJson.dump();
    EXPECT_EQ(debugJson["metadata"]["trigger"], "settings");
    const auto bugJson = read(bugFile);
    EXPECT_EQ(bugJson["title"], "The map is empty") << bugJson.dump();
    EXPECT_EQ(bugJson["diagnostics"]["bugReport"]["category"], "connection");

    backend.terminate();
    ASSERT_TRUE(backend.waitForFinished(kProcessWait));
}

TEST(DemoBackendTest, RefusesUnknownArguments) {
    QProcess backend;
    backend.start(demoBackendPath(), {"--prot", "1"});
    // A program that ignored the misspelt option would go on serving, and this wait would run out.
    // Exit code 2 tells the refusal apart from the clean stop, which gives 0.
    ASSERT_TRUE(backend.waitForFinished(kProcessWait));
    EXPECT_EQ(backend.exitCode(), 2);
    EXPECT_TRUE(backend.readAllStandardError().contains("usage:"));
}

}  // namespace
}  // namespace zelvo
