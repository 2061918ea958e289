#include "Playback.h"

#include <cmath>

namespace fxhost::preview {
namespace {

// Times built from sums of wall-clock steps land a hair below a frame's start.
constexpr double kFrameSlack = 1e-6;

}  // namespace

int Playback::Frame() const {
    return static_cast<int>(std::floor(seconds_ * fps_ + kFrameSlack));
}

void Playback::Step() {
    playing_ = false;
    if (scripted_) {
        ++scriptedFrame_;
        seconds_ = scriptedFrame_ / fps_;
    } else {
        seconds_ = (Frame() + 1) / fps_;
    }
    pending_ = true;
}

void Playback::Restart() {
    scriptedFrame_ = 0;
    seconds_ = 0.0;
    started_ = false;
    pending_ = true;
}

bool Playback::Advance(double wallSeconds) {
    // The first frame after a start or restart is drawn at time 0 whatever the clock says.
    if (!started_) {
        started_ = true;
        pending_ = false;
        return true;
    }
    if (playing_) {
        if (scripted_) {
            ++scriptedFrame_;
            seconds_ = scriptedFrame_ / fps_;
        } else if (wallSeconds > 0.0) {
            seconds_ += wallSeconds;
        }
        pending_ = false;
        return true;
    }
    const bool due = pending_;
    pending_ = false;
    return due;
}

}  // namespace fxhost::preview
