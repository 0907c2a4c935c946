// What the support chat's hostile or heavy frames cost the window's thread. Each case runs at two sizes
// a factor four apart and prints the ratio of the times: about 4 for work linear in the size, about 16
// for quadratic work.
//
//   chat_frames_bench [--only NAME] [--scale D]
//
// --only runs the cases whose names start with NAME; --scale divides the sizes of the reading cases
// by D (for a reader that would take hours at full size); QT_QPA_PLATFORM picks the display (offscreen
// when unset). A reading case's time is the best of three runs.
//
// The cases:
//   empty-object snapshot   a snapshot frame whose "messages" are empty objects, read (parseChatFrame)
//   realistic snapshot      a snapshot of real-looking messages (ids, author, ~100-byte bodies, times),
//                           read and turned into the dialog's messages
//   big fields              one message frame whose id, ticket, author type, source and delivery state
//                           are each S bytes, read and turned into a message; also prints what the
//                           message keeps
//   big error notice        an error frame whose message is S bytes, read and shown as the chat's
//                           notice in a 900 x 700 window until it is laid out and painted
//   flood                   N message frames of 1.8 KB, 200 a second, from a websocket server over TLS
//                           into the chat screen over a dialog of 500 messages; the time is the
//                           process's CPU time during the flood, and the longest the window took to
//                           answer a 10 ms timer is printed beside it
//
// Release build, offscreen, on the 8-core machine shared with other builds (figures move by tens of
// per cent from run to run); seconds at the small / large size (ratio). "Before": the frame reader
// with nlohmann's callback parser, only bodies bounded, notices uncut, one view update a frame, the
// bubbles measuring their text at every layout of the list.
//                          before                                  after
//   empty-object snapshot  37,500 / 150,000: 0.219 / 4.040 (18.5)  300,000 / 1,200,000: 0.021 / 0.090 (4.4)
//                          6,250 / 25,000: 0.007 / 0.119 (16.9)
//   realistic snapshot     3,000 / 12,000: 0.012 / 0.070 (5.8)     0.012 / 0.053 (4.4)
//   big fields             160 / 640 KiB: 0.005 / 0.054 (10.1),    0.006 / 0.024 (4.1), keeping 1,281 bytes
//                          keeping 819,203 / 3,276,803 bytes
//   big error notice       960 KiB / 3.75 MiB: 0.525 / 3.222 (6.1) 0.008 / 0.031 (3.7)
//   flood (CPU s)          250 frames over 500 messages: not done  250 / 1,000: 2.66 / 11.33 (4.3), the
//                          after 5 minutes                         window late by at most 31 / 38 ms
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>

#include "app/api/identity/client_identity_provider.h"
#include "app/api/identity/device_identity.h"
#include "app/api/identity/secure_storage.h"
#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/support/chat/support_chat_frames.h"
#include "app/support/chat/ui/support_chat_screen.h"
#include "app/support/chat/ui/support_chat_view.h"
#include "engine/async/qt_scheduler.h"
#include "engine/async/spawn.h"
#include "engine/async/system_clock.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/qsettings_preference_store.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/fake_backend.h"
#include "testing/fake_websocket_server.h"

namespace zelvo {
namespace {

constexpr const char* kChatPath = "/user-manager/support/chat/ws";

// The best of three runs.
double seconds(const std::function<void()>& work) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double taken = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (run == 0 || taken < best) best = taken;
    }
    return best;
}

// The window's thread's CPU time.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until `done` or `limit` passes; false on the time-out.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void report(const char* name, const char* unit, std::size_t small, double smallSeconds, std::size_t large,
            double largeSeconds, const std::string& extra = {}) {
    std::printf("%-22s %8zu %-8s %8.3f s   %8zu %-8s %8.3f s   ratio %5.1f%s%s\n", name, small, unit, smallSeconds, large,
                unit, largeSeconds, smallSeconds > 0 ? largeSeconds / smallSeconds : 0.0, extra.empty() ? "" : "   ",
                extra.c_str());
    std::fflush(stdout);
}

std::string messageObject(std::size_t i, const std::string& body) {
    const std::string n = std::to_string(i);
    return R"({"message_id":"m-)" + n + R"(","ticket_id":"t-1","author_type":")" + (i % 3 ? "support" : "user") +
           R"(","body":")" + body + R"(","source":"app","delivery_state":"read","delivered_at_unix":1700000)" + n +
           R"(,"read_at_unix":1700000)" + n + R"(,"created_at_unix":1700000)" + n + "}";
}

std::string snapshotOf(std::size_t count, const std::function<std::string(std::size_t)>& element) {
    std::string text = R"({"type":"snapshot","success":true,"dialog":{"ticket_id":"t-1","status":"open"},"messages":[)";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += element(i);
    }
    return text + "]}";
}

// Reads a snapshot as the controller does: every message object of "messages" into a message.
std::size_t readSnapshot(const std::string& text) {
    const auto frame = parseChatFrame(text);
    std::size_t count = 0;
    if (const auto it = frame->find("messages"); it != frame->end() && it->is_array())
        for (const auto& value : *it)
            if (readSupportMessage(value)) ++count;
    return count;
}

double emptyObjects(std::size_t count) {
    const std::string text = snapshotOf(count, [](std::size_t) { return std::string("{}"); });
    return seconds([&] { readSnapshot(text); });
}

double realisticSnapshot(std::size_t count) {
    const std::string body(100, 'b');
    const std::string text = snapshotOf(count, [&](std::size_t i) { return messageObject(i, body); });
    return seconds([&] { readSnapshot(text); });
}

double bigFields(std::size_t size, std::size_t& kept) {
    const std::string big(size, 'a');
    const std::string text = R"({"type":"message","support_message":{"message_id":"m-)" + big + R"(","ticket_id":")" + big +
                             R"(","author_type":")" + big + R"(","body":"b","source":")" + big +
                             R"(","delivery_state":")" + big + R"(","created_at_unix":")" + big + R"("}})";
    return seconds([&] {
        const auto frame = parseChatFrame(text);
        const auto message = readSupportMessage(frame->at("support_message"));
        kept = message->message_id().size() + message->ticket_id().size() + message->author_type().size() +
               message->body().size() + message->source().size() + message->delivery_state().size();
    });
}

double bigNotice(std::size_t size) {
    const std::string text = R"({"type":"error","message":")" + std::string(size, 'e') + R"("})";
    QWidget window;
    applyAppTheme(&window);
    AppLocalizations::provide(&window, AppLanguage::en);
    auto* layout = new QVBoxLayout(&window);
    auto* view = new SupportChatView(&window);
    layout->addWidget(view);
    window.resize(900, 700);
    window.show();
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    return seconds([&] {
        const auto frame = parseChatFrame(text);
        view->present({false, false, chatFrameFailureText(*frame),
                       std::make_shared<const std::vector<usermanager::SupportDialogMessageInfo>>()});
        // Until the notice is laid out and the window painted.
        QCoreApplication::sendPostedEvents();
        window.grab();
    });
}

// A signed-in chat screen joined to a websocket server that then floods it.
class FloodRig {
public:
    FloodRig() {
        preferences_ = std::make_shared<QSettingsPreferenceStore>(dir_.filePath("prefs.ini"));
        SecureStorage storage(secure_, preferences_);
        client_ = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                              ClientIdentityProvider(storage, "direct"), backend_.endpoint());
        spawn(secure_->write(kAccessTokenKey, testing::kDemoAccessToken), "bench.storeToken");
        applyAppTheme(&window_);
        AppLocalizations::provide(&window_, AppLanguage::en);
        new QVBoxLayout(&window_);
        window_.resize(900, 700);
    }

    // Joins with a dialog of `history` messages; then `count` frames at `perSecond`. Returns the CPU
    // seconds of the window's thread during the flood; `longestAnswerMs` the longest a 10 ms timer was
    // late meanwhile, `slowAnswers` how often it was more than 100 ms late.
    double flood(std::size_t history, std::size_t count, int perSecond, double& longestAnswerMs, int& slowAnswers) {
        server_.onText = [this, history](std::size_t index, const QString& text) {
            if (!text.contains(QStringLiteral("\"join\""))) return;
            const std::string body(1800, 'h');
            server_.sendText(index, QString::fromStdString(snapshotOf(history, [&](std::size_t i) { return messageObject(i, body); })));
        };
        auto* screen = new SupportChatScreen(
            SupportChatControllerDependencies{client_.get(), std::make_shared<SupportChatEndpoint>(server_.url(kChatPath)),
                                              scheduler_, clock_},
            &window_);
        window_.layout()->addWidget(screen);
        window_.show();
        const std::size_t index = server_.connectionCount();
        if (!spinUntil([&] { return !screen->controller().loading() && screen->controller().messages()->size() == history; }))
            std::fprintf(stderr, "the chat did not join\n");
        spinUntil([] { return false; }, std::chrono::milliseconds(200));

        const std::string body(1800, 'f');
        std::size_t sent = 0;
        QTimer sender;
        sender.setTimerType(Qt::PreciseTimer);
        sender.setInterval(1000 / perSecond);
        QObject::connect(&sender, &QTimer::timeout, [&] {
            if (sent == count) return;
            const std::string id = "flood-" + std::to_string(sent++);
            server_.sendText(index, QString::fromStdString(R"({"type":"message","support_message":{"message_id":")" + id +
                                                           R"(","author_type":"support","body":")" + body + R"("}})"));
        });
        QElapsedTimer sinceProbe;
        longestAnswerMs = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(10);
        slowAnswers = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double late = static_cast<double>(sinceProbe.nsecsElapsed()) / 1e6 - 10;
            longestAnswerMs = std::max(longestAnswerMs, late);
            if (late > 100) ++slowAnswers;
            sinceProbe.restart();
        });
        const std::string last = "flood-" + std::to_string(count - 1);
        const double cpuBefore = cpuSeconds();
        sinceProbe.start();
        probe.start();
        sender.start();
        if (!spinUntil([&] {
                const auto messages = screen->controller().messages();
                return !messages->empty() && messages->back().message_id() == last;
            }))
            std::fprintf(stderr, "the flood did not arrive\n");
        // The window shows it all.
        QCoreApplication::sendPostedEvents();
        window_.grab();
        const double cpu = cpuSeconds() - cpuBefore;
        delete screen;
        spinUntil([] { return false; }, std::chrono::milliseconds(100));
        return cpu;
    }

private:
    QTemporaryDir dir_;
    testing::FakeBackend backend_;
    std::shared_ptr<InMemorySecureStore> secure_ = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<PreferenceStore> preferences_;
    std::unique_ptr<ApiClient> client_;
    testing::FakeWebSocketServer server_;
    std::shared_ptr<QtScheduler> scheduler_ = std::make_shared<QtScheduler>();
    std::shared_ptr<SystemClock> clock_ = std::make_shared<SystemClock>();
    QWidget window_;
};

}  // namespace
}  // namespace zelvo

int main(int argc, char** argv) {
    using namespace zelvo;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string only;
    std::size_t scale = 1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
        if (std::strcmp(argv[i], "--scale") == 0) scale = std::max(1, std::atoi(argv[i + 1]));
    }
    auto wanted = [&](const char* name) { return only.empty() || std::string(name).rfind(only, 0) == 0; };

    if (wanted("empty-object snapshot")) {
        const std::size_t small = 300000 / scale, large = 4 * small;
        report("empty-object snapshot", "objects", small, emptyObjects(small), large, emptyObjects(large));
    }
    if (wanted("realistic snapshot")) {
        const std::size_t small = 3000 / scale, large = 4 * small;
        report("realistic snapshot", "messages", small, realisticSnapshot(small), large, realisticSnapshot(large));
    }
    if (wanted("big fields")) {
        const std::size_t small = 160 * 1024 / scale, large = 4 * small;
        std::size_t keptSmall = 0, keptLarge = 0;
        const double a = bigFields(small, keptSmall);
        const double b = bigFields(large, keptLarge);
        report("big fields", "bytes", small, a, large, b,
               "kept " + std::to_string(keptSmall) + " / " + std::to_string(keptLarge) + " bytes");
    }
    if (wanted("big error notice")) {
        const std::size_t small = 960 * 1024 / scale, large = 4 * small;
        report("big error notice", "bytes", small, bigNotice(small), large, bigNotice(large));
    }
    if (wanted("flood")) {
        FloodRig rig;
        const std::size_t small = 250, large = 4 * small;
        double answerSmall = 0, answerLarge = 0;
        int slowSmall = 0, slowLarge = 0;
        const double a = rig.flood(500, small, 200, answerSmall, slowSmall);
        const double b = rig.flood(500, large, 200, answerLarge, slowLarge);
        char extra[160];
        std::snprintf(extra, sizeof extra, "window late by at most %.0f / %.0f ms, over 100 ms %d / %d times", answerSmall,
                      answerLarge, slowSmall, slowLarge);
        report("flood", "frames", small, a, large, b, extra);
    }
    return 0;
}
