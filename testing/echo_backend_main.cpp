// zelvo-echo-backend: the harness Echo service over TLS on loopback, in a process of its own, for tests
// that must see a client process in which nothing but the client uses gRPC (the transport stress test).
// Usage: zelvo-echo-backend --ca-file PATH
// Writes the test CA to PATH, prints "listening on 127.0.0.1:<port>" and serves until its standard input
// closes (so it ends with the test that started it, however that ends).
//
// A request's text says how to answer:
//   "fail <code>"   the status <code> with the message "scripted failure";
//   "wait <ms>"     an answer "echo: wait <ms>" after <ms> milliseconds (or the client's deadline first);
//   anything else   the answer "echo: <text>" at once.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <iostream>
#include <string>
#include <unistd.h>

#include "engine/core/errors.h"
#include "testing/fake_grpc_server.h"
#include "testing/proto/harness_echo.pb.h"
#include "testing/test_certificate_authority.h"

namespace {

using zelvo::testing::FakeGrpcCall;
using zelvo::testing::FakeRawReply;

FakeRawReply answer(const FakeGrpcCall& call) {
    zelvo::harness::SayRequest request;
    if (!request.ParseFromString(call.requestBytes)) return {grpc::StatusCode::INVALID_ARGUMENT, "not a SayRequest", {}, {}};
    const std::string& text = request.text();
    try {
        if (text.rfind("fail ", 0) == 0) return {grpc::StatusCode(std::stoi(text.substr(5))), "scripted failure", {}, {}};
        std::chrono::milliseconds delay{0};
        if (text.rfind("wait ", 0) == 0) delay = std::chrono::milliseconds(std::stoi(text.substr(5)));
        zelvo::harness::SayReply reply;
        reply.set_text("echo: " + text);
        return {grpc::StatusCode::OK, {}, reply.SerializeAsString(), delay};
    } catch (const std::exception&) {
        return {grpc::StatusCode::INVALID_ARGUMENT, "bad number in \"" + text + "\"", {}, {}};
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 || std::string(argv[1]) != "--ca-file") {
        std::cerr << "usage: " << argv[0] << " --ca-file PATH\n";
        return 2;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
    });
    try {
        const auto& ca = zelvo::testing::TestCertificateAuthority::shared();
        ca.writeCaCertificate(argv[2]);
        zelvo::testing::FakeGrpcServer server(0, ca);
        server.onRaw("/zelvo.harness.Echo/Say", answer);
        std::cout << "listening on " << server.address() << std::endl;
        return app.exec();
    } catch (const zelvo::Error& e) {
        std::cerr << e.textForm() << "\n";
        return 1;
    }
}
