#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/async/hold_captures.h"
#include "engine/async/shared_future.h"
#include "tests/engine/async_test_helpers.h"

namespace zelvo {
namespace {

using Callback = std::function<QCoro::Task<std::string>(std::string)>;

// A callback kept by an object that goes away while a call of it waits, as a form's state does when
// its sheet is dismissed: the call still reads its captures and its argument after the wait.
TEST(HoldCapturesTest, ACallOutlivesTheCallbackItWasMadeFrom) {
    Completer<void> gate;
    auto holder = std::make_unique<Callback>(
        holdCaptures([gate = gate.future(), prefix = std::string(64, 'x')](std::string suffix) -> QCoro::Task<std::string> {
            co_await gate;
            if (suffix.empty()) throw StateError("no suffix");
            co_return prefix + suffix;
        }));
    testing::Outcome<std::string> sent;
    testing::Outcome<std::string> refused;
    testing::captureInto((*holder)(std::string(32, 'y')), sent);
    testing::captureInto((*holder)(std::string()), refused);
    holder.reset();

    gate.setValue();

    ASSERT_TRUE(sent.done);
    ASSERT_TRUE(sent.value) << sent.errorText();
    EXPECT_EQ(*sent.value, std::string(64, 'x') + std::string(32, 'y'));
    ASSERT_TRUE(refused.done);
    EXPECT_EQ(refused.errorText(), "Bad state: no suffix");
}

}  // namespace
}  // namespace zelvo
