// Thousands of unary calls, each on a channel of its own, one after another and 16 at a time, with
// answers, failures and deadlines, against an Echo backend in another process: in this process only
// the client uses gRPC, as in the program. Built alone for sanitizer runs:
//   cmake --build <dir> --target transport_stress_tests zelvo-echo-backend
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <grpc/grpc.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/api/transport/grpc_unary_call.h"
#include "engine/async/outcome.h"
#include "testing/proto/harness_echo.grpc.pb.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using harness::Echo;
using harness::SayReply;
using harness::SayRequest;

// The Echo backend program; it ends when its standard input closes.
class EchoBackend {
public:
    EchoBackend() {
        if (!dir_.isValid()) throw StateError("no temporary folder for the echo backend");
        const QString caFile = dir_.filePath("ca.pem");
        process_.start(QDir(QCoreApplication::applicationDirPath()).filePath("zelvo-echo-backend"), {"--ca-file", caFile});
        if (!process_.waitForStarted()) throw StateError("zelvo-echo-backend: " + process_.errorString().toStdString());
        QByteArray output;
        testing::spinUntil([&] {
            output += process_.readAllStandardOutput();
            return output.contains('\n') || process_.state() == QProcess::NotRunning;
        });
        const QByteArray prefix = "listening on 127.0.0.1:";
        if (!output.startsWith(prefix)) throw StateError("zelvo-echo-backend did not start: " + output.toStdString());
        port_ = output.mid(prefix.size()).trimmed().toInt();
        QFile ca(caFile);
        if (!ca.open(QIODevice::ReadOnly)) throw StateError("zelvo-echo-backend wrote no CA file");
        caPem_ = ca.readAll().toStdString();
    }
    ~EchoBackend() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) process_.kill();
    }

    GrpcEndpoint endpoint() const { return {"127.0.0.1", port_, "localhost", caPem_}; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    std::string caPem_;
};

// A port on loopback where nothing listens.
int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One call of the mix and what it must end with: the answer's text, or a status code.
struct Expectation {
    SayRequest request;
    std::chrono::milliseconds timeout;
    bool byName = false;  // "localhost", which gRPC's resolver looks up, rather than the address
    bool unreachable = false;
    std::string text;  // the answer; empty when `code` is expected
    int code = 0;
    bool eitherWay = false;  // `text` or `code`: a race the call may win
};

Expectation nth(int i) {
    Expectation e;
    e.timeout = 10s;
    e.byName = (i / 6) % 2 == 1;
    switch (i % 6) {
    case 0:
        e.request.set_text("hello " + std::to_string(i));
        e.text = "echo: hello " + std::to_string(i);
        break;
    case 1: {
        static const int codes[] = {3, 5, 7, 9, 13, 14, 16};
        e.code = codes[(i / 6) % 7];
        e.request.set_text("fail " + std::to_string(e.code));
        break;
    }
    case 2:  // the server answers after the deadline
        e.request.set_text("wait 2000");
        e.timeout = std::chrono::milliseconds(15 + i % 30);
        e.code = 4;
        break;
    case 3:  // the deadline passes while the channel connects (loopback sometimes beats it)
        e.request.set_text("early");
        e.timeout = 1ms;
        e.text = "echo: early";
        e.code = 4;
        e.eitherWay = true;
        break;
    case 4:
        e.request.set_text("wait 3");
        e.text = "echo: wait 3";
        break;
    default:
        e.request.set_text("nobody there");
        e.unreachable = true;
        e.code = 14;
        break;
    }
    return e;
}

class GrpcCallStressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { backend_ = new EchoBackend(); }
    static void TearDownTestSuite() {
        delete backend_;
        backend_ = nullptr;
    }

    // Runs calls first..first+count-1 of the mix on `lanes` coroutines at once (each takes the next
    // call when its last one ended) and returns a line for every call that ended otherwise than due.
    std::vector<std::string> run(int count, int lanes) {
        const GrpcEndpoint reachable = backend_->endpoint();
        GrpcEndpoint reachableByName = reachable;
        reachableByName.host = "localhost";
        GrpcEndpoint unreachable = reachable;
        unreachable.port = closedPort();
        int next = 0;
        int finished = 0;
        std::vector<std::string> wrong;
        auto lane = [&]() -> QCoro::Task<> {
            while (next < count) {
                const Expectation e = nth(next++);
                const GrpcEndpoint& endpoint = e.unreachable ? unreachable : e.byName ? reachableByName : reachable;
                auto calling = grpcUnaryCall<Echo>(endpoint, &Echo::Stub::async::Say,
                                                   e.request, GrpcCallOptions{e.timeout, {{"x-call", e.request.text()}}});
                auto outcome = co_await settle(std::move(calling));
                std::string got;
                if (outcome.ok()) {
                    got = outcome.value().text();
                    if (got == e.text && (e.code == 0 || e.eitherWay)) continue;
                } else if (const auto* error = errorAs<GrpcError>(outcome.error())) {
                    if (e.code == error->code()) continue;
                    got = "status " + std::to_string(error->code()) + " " + error->message();
                } else {
                    got = describe(outcome.error()).textForm;
                }
                wrong.push_back("\"" + e.request.text() + "\": " + got);
            }
            ++finished;
        };
        std::vector<QCoro::Task<>> running;
        for (int i = 0; i < lanes; ++i) running.push_back(lane());
        const bool done = testing::spinUntil([&] { return finished == lanes; }, 100s);
        if (!done) wrong.push_back("only " + std::to_string(next) + " calls started in time");
        testing::drainEvents();
        return wrong;
    }

    static EchoBackend* backend_;
};

EchoBackend* GrpcCallStressTest::backend_ = nullptr;

std::string firstFew(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < 5; ++i) out += lines[i] + "\n";
    return out;
}

TEST_F(GrpcCallStressTest, ThousandsOfCallsOneAfterAnother) {
    const auto wrong = run(1200, 1);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " calls ended wrongly, first:\n" << firstFew(wrong);
}

TEST_F(GrpcCallStressTest, ThousandsOfCallsSixteenAtATime) {
    const auto wrong = run(2400, 16);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " calls ended wrongly, first:\n" << firstFew(wrong);
}

TEST_F(GrpcCallStressTest, GrpcStaysUpBetweenCalls) {
    // With a channel per call, nothing of gRPC is left between two calls but what keeps its core up:
    // without that, the core stops (in about a second, on gRPC's own threads) and the next call starts
    // it again, over and over as the program runs.
    ASSERT_TRUE(run(12, 1).empty());
    EXPECT_FALSE(testing::spinUntil([] { return grpc_is_initialized() == 0; }, 5s));
}

}  // namespace
}  // namespace zelvo
