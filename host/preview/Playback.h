// The preview's host time. Interactive, it follows the wall clock while playing; scripted (a fixed number of
// frames for tests and screenshots), every frame advances exactly 1/fps, so a run repeats like a render.
#pragma once

namespace fxhost::preview {

class Playback {
public:
    Playback(double fps, bool scripted) : fps_(fps), scripted_(scripted) {}

    bool Playing() const { return playing_; }
    void Play() { playing_ = true; }
    void Pause() { playing_ = false; }
    // Pauses and moves one frame, 1/fps, forward.
    void Step();
    // Back to time 0; the next frame is frame 0 again.
    void Restart();

    // Called once per window frame with the wall-clock seconds since the previous one. Answers whether the
    // plug-in has a new frame to draw (time moved, or a step or restart asked for one).
    bool Advance(double wallSeconds);

    double Seconds() const { return seconds_; }
    // The frame number at the current time: the render frame whose time it is, counted from the restart.
    int Frame() const;
    double Fps() const { return fps_; }

private:
    double fps_;
    bool scripted_;
    bool playing_ = true;
    bool pending_ = true;  // the first frame, a step or a restart waits to be drawn
    bool started_ = false;
    int scriptedFrame_ = 0;
    double seconds_ = 0.0;
};

}  // namespace fxhost::preview
