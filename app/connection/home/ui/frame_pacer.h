// Paces the repaints of a looping animation: its clock ticks with every frame of the toolkit, but a
// slow twinkle or a pulse needs far fewer pictures than that. ready() says whether `interval` has
// passed since the last picture it let through.
#pragma once

#include <QElapsedTimer>
#include <chrono>

namespace zelvo {

class FramePacer {
public:
    explicit FramePacer(std::chrono::milliseconds interval) : interval_(interval) {}

    bool ready() {
        if (last_.isValid() && last_.elapsed() < interval_.count()) return false;
        last_.start();
        return true;
    }

private:
    std::chrono::milliseconds interval_;
    QElapsedTimer last_;
};

}  // namespace zelvo
