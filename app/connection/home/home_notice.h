// A notice the home screen shows at its bottom edge. The state publishes it; the view shows it as a
// snack bar. `serial` grows with every notice, so the same text shown twice is two notices.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

namespace zelvo {

struct HomeNotice {
    enum class Kind {
        plain,
        error,  // an error notice (the error haptic ran)
        crash,  // the crash notice: red background (the theme's error colour)
    };

    std::uint64_t serial = 0;
    QString text;
    Kind kind = Kind::plain;
    std::chrono::milliseconds duration{4000};
    // Hide the notice on screen before this one shows; false shows it without touching the other.
    bool replacesVisible = true;

    bool operator==(const HomeNotice&) const = default;
};

}  // namespace zelvo
