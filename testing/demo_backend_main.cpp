// zelvo-demo-backend: the fake gRPC backend with its demo data set as a program, for running the app locally against
// loopback. Usage: zelvo-demo-backend [--port N] [--ca-file PATH] [--report-dir DIR]
// Writes the test CA (the trust root the app must be given) to PATH; with DIR, writes each debug
// report and bug report it receives to a file of its own there and prints "debug report saved to
// <path>" or "bug report saved to <path>". Prints
// "listening on 127.0.0.1:<port>", "support chat on <wss address>" (the chat's websocket server,
// with the demo support agent) and "ip echo on 127.0.0.1:<port>" (an HTTPS answer for the app's
// post-start internet probe, so that the demo reaches nothing beyond loopback; the same server
// serves the checkout page that the deposits' payment links open, at /checkout) and serves until
// SIGTERM or SIGINT.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/errors.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/demo_support_chat.h"
#include "testing/backend/fake_backend.h"
#include "testing/fake_websocket_server.h"
#include "testing/fake_https_server.h"
#include "testing/test_certificate_authority.h"

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the pipe and quits.
void onSignal(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

constexpr const char* kDemoCheckoutPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Demo checkout</title></head>"
    "<body style=\"font-family:sans-serif;max-width:32em;margin:4em auto\"><h1>Demo checkout</h1>"
    "<p>This is the demo backend's payment page. Nothing is charged, and the deposit stays pending.</p>"
    "</body></html>";

int usage(const char* program) {
    std::cerr << "usage: " << program << " [--port N] [--ca-file PATH] [--report-dir DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    int port = 0;
    std::string caFile;
    std::string reportDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--port" || arg == "--ca-file" || arg == "--report-dir") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--ca-file") {
                caFile = value;
                continue;
            }
            if (arg == "--report-dir") {
                if (value.empty()) return usage(argv[0]);
                reportDir = value;
                continue;
            }
            try {
                size_t used = 0;
                port = std::stoi(value, &used);
                if (used != value.size() || port < 0 || port > 65535) return usage(argv[0]);
            } catch (const std::exception&) {
                return usage(argv[0]);
            }
        } else {
            return usage(argv[0]);
        }
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::perror("socketpair");
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    try {
        const auto& ca = zelvo::testing::TestCertificateAuthority::shared();
        if (!caFile.empty()) ca.writeCaCertificate(caFile);
        zelvo::testing::FakeHttpsServer echo(ca);
        echo.on("GET", "/", zelvo::testing::FakeHttpResponse{200, {{"Content-Type", "text/plain"}}, "127.0.0.1"});
        // The page a deposit's payment link opens: nothing is charged in the demo.
        echo.on("GET", "/checkout",
                zelvo::testing::FakeHttpResponse{200, {{"Content-Type", "text/html; charset=utf-8"}}, kDemoCheckoutPage});
        zelvo::testing::FakeBackend backend(port, ca);
        zelvo::testing::installDemoBackendData(backend, zelvo::testing::printDemoEmailCode, std::chrono::seconds(4),
                                               echo.url("/checkout").toString().toStdString(), reportDir);
        zelvo::testing::FakeWebSocketServer chatServer(ca);
        zelvo::testing::DemoSupportChat chat(chatServer);
        std::cout << "listening on " << backend.server().address() << std::endl;
        std::cout << "support chat on "
                  << chatServer.url(zelvo::testing::DemoSupportChat::kPath, "localhost").toString().toStdString()
                  << std::endl;
        std::cout << "ip echo on 127.0.0.1:" << echo.port() << std::endl;
        const int status = app.exec();
        std::cout << "stopped" << std::endl;
        return status;
    } catch (const zelvo::Error& e) {
        std::cerr << e.textForm() << "\n";
        return 1;
    }
}
