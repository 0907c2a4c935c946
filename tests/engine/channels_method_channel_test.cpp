// Method channels over the in-process messenger, on the real Qt event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <QCoro/QCoroTimer>

#include "engine/channels/engine_messenger.h"
#include "engine/channels/method_channel.h"
#include "engine/core/logger.h"
#include "tests/support/event_loop.h"

namespace zelvo {

// Drives two MethodChannel objects, app and host, that share one name and sit on opposite sides of
// an in-process messenger. A call is encoded, queued on the event loop and handed to the handler
// set on the other side; the reply travels back and resumes the waiting coroutine. Nothing arrives
// until the loop turns, so the tests run a task with runTask or wait with spinUntil. They pin
// delivery on the main thread, a single reply per call, and the error that each kind of failure
// gives the caller.
static void PrintTo(const EncodableValue& v, std::ostream* os) { *os << v.debugText(); }

namespace {

using testing::runTask;
using testing::spinUntil;

// Needs a QCoreApplication to exist, since instance() is null without one.
bool onMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs a call to its end and returns its failure (or nullptr when it succeeded).
std::exception_ptr failureOf(QCoro::Task<EncodableValue> task) {
    try {
        runTask(std::move(task));
    } catch (...) {
        // The returned pointer keeps the exception alive. Tests that read fields through errorAs
        // hold it in a local first, so the object outlasts the reads.
        return std::current_exception();
    }
    return nullptr;
}

// Only warnings count: the same text logged at another level is not a match.
bool logged(const LogCapture& log, const std::string& tag, const std::string& fragment) {
    for (const auto& r : log.records())
        if (r.tag == tag && r.level == LogLevel::Warning && r.message.find(fragment) != std::string::npos) return true;
    return false;
}

class MethodChannelTest : public ::testing::Test {
protected:
    // Must stay the first member: the channels below take their sides from it when they are built,
    // and members are destroyed in reverse order, so it also outlives them.
    EngineMessenger messenger;
    MethodChannel app{"zelvo_test/channel", messenger.appSide()};
    MethodChannel host{"zelvo_test/channel", messenger.hostSide()};
};

TEST_F(MethodChannelTest, CallReachesTheOtherSideAndTheValueComesBackWithExactTypes) {
    MethodCall seen;
    host.setMethodCallHandler([&](const MethodCall& call, std::shared_ptr<MethodResult> result) {
        EXPECT_TRUE(onMainThread());
        seen = call;
        result->success(EncodableMap{{"receivedBytes", std::int64_t{7}}, {"ratio", 7.0}, {"count", std::int32_t{7}}});
    });
    const EncodableValue reply =
        runTask(app.invokeMethod("getTrafficStats", EncodableList{std::int32_t{1}, std::int64_t{1}}));

    EXPECT_EQ(seen.method, "getTrafficStats");
    EXPECT_EQ(seen.arguments, (EncodableList{std::int32_t{1}, std::int64_t{1}}));
    // The three sevens differ only in type, so each is read with the accessor for its own type; a
    // number that changed type on the way would read as absent.
    EXPECT_EQ(reply.get("receivedBytes")->asInt64(), 7);
    EXPECT_EQ(reply.get("ratio")->asDouble(), 7.0);
    EXPECT_EQ(reply.get("count")->asInt32(), 7);
}

TEST_F(MethodChannelTest, HandlerRunsQueuedNeverInsideSend) {
    bool handled = false;
    ByteBuffer replied;
    bool gotReply = false;
    // Works below MethodChannel, so the bytes pass through as they are and need not form a valid
    // message.
    messenger.hostSide()->setMessageHandler("raw", [&](const ByteBuffer& message, BinaryReply reply) {
        handled = true;
        reply(message);
    });
    messenger.appSide()->send("raw", {1, 2, 3}, [&](ByteBuffer reply) {
        EXPECT_TRUE(onMainThread());
        replied = std::move(reply);
        gotReply = true;
    });
    // Checked after send() returns and before the loop first turns: a handler called from inside
    // send() would already have set the flag.
    EXPECT_FALSE(handled);
    ASSERT_TRUE(spinUntil([&] { return gotReply; }));
    EXPECT_TRUE(handled);
    EXPECT_EQ(replied, (ByteBuffer{1, 2, 3}));
}

TEST_F(MethodChannelTest, SecondSetUpReplacesTheFirstAndEmptyRemoves) {
    int firstCalls = 0, secondCalls = 0;
    host.setMethodCallHandler([&](const MethodCall&, std::shared_ptr<MethodResult> result) {
        ++firstCalls;
        result->success("first");
    });
    host.setMethodCallHandler([&](const MethodCall&, std::shared_ptr<MethodResult> result) {
        ++secondCalls;
        result->success("second");
    });
    EXPECT_EQ(runTask(app.invokeMethod("who")), EncodableValue("second"));
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);

    // An empty handler removes the one before it, so the caller gets the same error as when none
    // was ever set.
    host.setMethodCallHandler(nullptr);
    const auto error = failureOf(app.invokeMethod("who"));
    ASSERT_NE(errorAs<MissingPluginError>(error), nullptr);
}

TEST_F(MethodChannelTest, ReplyFromAWorkerThreadArrivesOnTheMainThread) {
    std::thread worker;
    host.setMethodCallHandler([&](const MethodCall& call, std::shared_ptr<MethodResult> result) {
        // The copy of result keeps it alive after the handler has returned, and the arguments are
        // copied because call is only a reference. The thread negates onMainThread(), so a true in
        // the reply means it was sent from the worker.
        worker = std::thread([result, args = call.arguments] {
            result->success(EncodableList{args, !onMainThread()});
        });
    });
    bool resumedOnMain = false;
    // The extra coroutine is there to see which thread runs the code after co_await. The lambda
    // has a name because the coroutine uses its captures, which must live until it finishes.
    auto call = [&]() -> QCoro::Task<EncodableValue> {
        EncodableValue v = co_await app.invokeMethod("work", "payload");
        resumedOnMain = onMainThread();
        co_return v;
    };
    const EncodableValue reply = runTask(call());
    // Destroying a std::thread that is still joinable ends the program, so it is joined before the
    // checks.
    worker.join();
    EXPECT_TRUE(resumedOnMain);
    EXPECT_EQ(reply, (EncodableList{"payload", true}));  // really answered off the main thread
}

TEST_F(MethodChannelTest, SendFromAWorkerThreadIsDeliveredOnTheMainThread) {
    // Atomic because a callback delivered on the wrong thread would write these from the sender
    // while the main thread reads them.
    std::atomic<bool> handlerOnMain{false}, replyOnMain{false}, done{false};
    messenger.hostSide()->setMessageHandler("raw", [&](const ByteBuffer&, BinaryReply reply) {
        handlerOnMain = onMainThread();
        reply({42});
    });
    std::thread sender([&] {
        messenger.appSide()->send("raw", {}, [&](ByteBuffer bytes) {
            replyOnMain = onMainThread() && bytes == ByteBuffer{42};
            done = true;
        });
    });
    // join() blocks the main thread without turning its loop, so send() may only queue the
    // message; if it waited for the reply, the test would hang here.
    sender.join();
    ASSERT_TRUE(spinUntil([&] { return done.load(); }));
    EXPECT_TRUE(handlerOnMain);
    EXPECT_TRUE(replyOnMain);
}

TEST_F(MethodChannelTest, NotImplementedOutcomesThrowMissingPluginError) {
    // No handler at all, an explicit not-implemented, an async handler's MissingPluginError, and a
    // result dropped unanswered all reach the caller the same way.
    const auto noHandler = failureOf(app.invokeMethod("showWindow"));
    ASSERT_NE(errorAs<MissingPluginError>(noHandler), nullptr);
    EXPECT_EQ(describe(noHandler).textForm,
              "MissingPluginException(No implementation found for method showWindow on channel zelvo_test/channel)");

    host.setMethodCallHandler([](const MethodCall&, std::shared_ptr<MethodResult> result) { result->notImplemented(); });
    EXPECT_NE(errorAs<MissingPluginError>(failureOf(app.invokeMethod("a"))), nullptr);

    host.setAsyncMethodCallHandler([](MethodCall call) -> QCoro::Task<EncodableValue> {
        throw MissingPluginError(call.method);
        // Never reached, but it makes the lambda a coroutine: the exception is then stored in the
        // task and not thrown straight at whoever calls the handler.
        co_return {};
    });
    EXPECT_NE(errorAs<MissingPluginError>(failureOf(app.invokeMethod("b"))), nullptr);

    LogCapture log;
    // Releasing the last reference to result without an answer has to produce a reply and a
    // warning; otherwise the caller would wait for ever.
    host.setMethodCallHandler([](const MethodCall&, std::shared_ptr<MethodResult>) {});
    EXPECT_NE(errorAs<MissingPluginError>(failureOf(app.invokeMethod("c"))), nullptr);
    EXPECT_TRUE(logged(log, "BinaryMessenger", "dropped without a reply"));
}

TEST_F(MethodChannelTest, ErrorRepliesCarryCodeMessageAndTypedDetails) {
    host.setMethodCallHandler([](const MethodCall& call, std::shared_ptr<MethodResult> result) {
        if (call.method == "full")
            result->error("INVALID_ARGS", "Missing entries", EncodableMap{{"entries", std::int64_t{3}}});
        else
            result->error("E");
    });

    const auto full = failureOf(app.invokeMethod("full"));
    const auto* e = errorAs<MethodChannelError>(full);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code(), "INVALID_ARGS");
    EXPECT_EQ(e->optionalMessage(), "Missing entries");
    EXPECT_EQ(e->details().get("entries")->asInt64(), 3);
    EXPECT_FALSE(e->details().get("entries")->asInt32());
    // The displayed name differs from the C++ type: a MethodChannelError presents itself as
    // PlatformException. Its text form lists code, message and details, and prints null for those
    // left out, as the "E" reply below shows.
    EXPECT_EQ(e->typeName(), "PlatformException");
    EXPECT_EQ(e->textForm(), "PlatformException(INVALID_ARGS, Missing entries, {entries: 3})");
    // The same exception is also found as a PlatformError, so callers can handle the broader type.
    EXPECT_NE(errorAs<PlatformError>(full), nullptr);

    const auto bare = failureOf(app.invokeMethod("bare"));
    ASSERT_NE(errorAs<MethodChannelError>(bare), nullptr);
    EXPECT_EQ(errorAs<MethodChannelError>(bare)->optionalMessage(), std::nullopt);
    EXPECT_TRUE(errorAs<MethodChannelError>(bare)->details().isNull());
    EXPECT_EQ(describe(bare).textForm, "PlatformException(E, null, null)");
}

TEST_F(MethodChannelTest, HandlerExceptionsBecomeErrorReplies) {
    // Takes the call by value because it is read after the suspension, when a reference to the
    // sender's object might no longer be valid.
    host.setAsyncMethodCallHandler([](MethodCall call) -> QCoro::Task<EncodableValue> {
        // Suspends first, so the exceptions below are thrown after the handler has already
        // returned its task; they reach the caller only if that task is awaited.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (call.method == "channelError") throw MethodChannelError("LOAD_ERROR", "VPN manager is unavailable", 5.0);
        if (call.method == "stateError") throw StateError("no session");
        if (call.method == "runtime") throw std::runtime_error("boom");
        co_return call.arguments;
    });

    EXPECT_EQ(runTask(app.invokeMethod("echo", std::int64_t{9})), EncodableValue(std::int64_t{9}));

    const auto channelError = failureOf(app.invokeMethod("channelError"));
    ASSERT_NE(errorAs<MethodChannelError>(channelError), nullptr);
    EXPECT_EQ(errorAs<MethodChannelError>(channelError)->code(), "LOAD_ERROR");
    EXPECT_EQ(errorAs<MethodChannelError>(channelError)->details(), EncodableValue(5.0));

    // These exceptions carry no channel code, so the reply uses "error". The message is the
    // exception's own text: StateError puts "Bad state: " in front, while the runtime_error text
    // arrives unchanged.
    const struct {
        const char* method;
        const char* message;
    } others[] = {{"stateError", "Bad state: no session"}, {"runtime", "boom"}};
    for (const auto& c : others) {
        const auto failure = failureOf(app.invokeMethod(c.method));
        const auto* e = errorAs<MethodChannelError>(failure);
        ASSERT_NE(e, nullptr) << c.method;
        EXPECT_EQ(e->code(), "error");
        EXPECT_EQ(e->optionalMessage(), c.message);
    }

    // A plain handler that throws before answering is answered the same way.
    host.setMethodCallHandler([](const MethodCall&, std::shared_ptr<MethodResult>) { throw StateError("sync"); });
    const auto syncFailure = failureOf(app.invokeMethod("x"));
    const auto* sync = errorAs<MethodChannelError>(syncFailure);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->optionalMessage(), "Bad state: sync");
}

TEST_F(MethodChannelTest, ASecondAnswerIsRefusedAndLogged) {
    LogCapture log;
    host.setMethodCallHandler([](const MethodCall&, std::shared_ptr<MethodResult> result) {
        result->success("first");
        result->error("LATE");
    });
    // The first answer wins: the later error("LATE") does not reach the caller and leaves only a
    // warning that names the call.
    EXPECT_EQ(runTask(app.invokeMethod("twice")), EncodableValue("first"));
    EXPECT_TRUE(logged(log, "MethodChannel", "second answer (error) to twice"));

    // The same guard holds one level down, for raw replies.
    int replies = 0;
    messenger.hostSide()->setMessageHandler("raw", [](const ByteBuffer&, BinaryReply reply) {
        reply({1});
        reply({2});
    });
    messenger.appSide()->send("raw", {}, [&](ByteBuffer) { ++replies; });
    ASSERT_TRUE(spinUntil([&] { return replies > 0; }));
    // The wait above ends at the first reply, when a second could still be queued; draining the
    // loop gives it the chance to arrive before the count is checked.
    testing::drainEvents();
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(logged(log, "BinaryMessenger", "second reply"));
}

TEST_F(MethodChannelTest, MalformedMessagesNeverCrash) {
    // An undecodable call is answered with "bad_message".
    host.setMethodCallHandler([](const MethodCall&, std::shared_ptr<MethodResult> result) { result->success(); });
    ByteBuffer reply;
    bool done = false;
    // Announces a text of 9 bytes but carries one, so the method name cannot be decoded. It goes
    // straight through the messenger because app would encode a valid call. The handler above
    // would answer with success, so an error reply shows that it did not run.
    messenger.appSide()->send("zelvo_test/channel", {7, 9, 'x'}, [&](ByteBuffer bytes) {
        reply = std::move(bytes);
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    const MethodReply decoded = StandardMessageCodec::decodeEnvelope(reply);
    EXPECT_TRUE(decoded.isError());
    EXPECT_EQ(decoded.errorCode, "bad_message");

    // An undecodable reply fails the call with FormatError.
    messenger.hostSide()->setMessageHandler("zelvo_test/channel", [](const ByteBuffer&, BinaryReply r) { r({2, 0}); });
    EXPECT_NE(errorAs<FormatError>(failureOf(app.invokeMethod("x"))), nullptr);
}

TEST_F(MethodChannelTest, CallsFlowBothWaysOverOneMessenger) {
    // The host calls App from inside its own handler: both directions are in flight at once.
    app.setMethodCallHandler([](const MethodCall& call, std::shared_ptr<MethodResult> result) {
        result->success("app answers " + call.method);
    });
    host.setAsyncMethodCallHandler([this](MethodCall call) -> QCoro::Task<EncodableValue> {
        // co_await hands control back to the loop, so app can answer this inner call while its own
        // outer call is still open; blocking here would leave both waiting.
        const EncodableValue fromApp = co_await host.invokeMethod("trayActionSelected", "connect");
        co_return EncodableList{"host answers " + call.method, fromApp};
    });
    const EncodableValue reply = runTask(app.invokeMethod("initializeTray"));
    // App's answer sits inside the host's, so the inner call was finished before the outer one was
    // answered.
    EXPECT_EQ(reply, (EncodableList{"host answers initializeTray", "app answers trayActionSelected"}));
}

}  // namespace
}  // namespace zelvo
