// The time of each stage of Render, summed over every instance of the process and printed to standard error
// as the average of 30 Render calls. A developer's tool, switched on by FX_PASS_TIMES present when the
// library is loaded. Any value but "cpu" times the stages with GL timer queries (GPU time) and waits for
// them at the end of every frame. "cpu" fences instead: every stage boundary calls glFinish and reads the
// steady clock, which is the only true split on a software rasteriser (its work is not on the timer
// queries' clock) and slows every stage down.
//
// GL query objects belong to one context, so each context an instance renders in gets its own eight
// queries; the sums, the call counter and the printed line are the process's, under one lock.
#pragma once

#include <chrono>

namespace fx {

constexpr int kPassStageCount = 8;

// The stages in the order Render starts them, as the "passes ms:" line names them.
extern const char* const kPassStageLabels[kPassStageCount];

// The stage's index in kPassStageLabels; -1 for any other label.
int PassStageIndex(const char* label);

enum class PassTimingMode { kOff, kGpuQueries, kCpuFenced };

// The mode FX_PASS_TIMES asks for: kOff when it is absent, kCpuFenced for "cpu", kGpuQueries otherwise.
PassTimingMode PassTimingModeFor(const char* value);

bool PassTimingEnabled();
PassTimingMode CurrentPassTimingMode();
// For tests: switches pass timing on (GPU queries) or off as if FX_PASS_TIMES had (not) been present at
// load, with the sums and the call count as at load.
void SetPassTimingEnabledForTesting(bool enabled);
// For tests: as SetPassTimingEnabledForTesting, with any mode.
void SetPassTimingModeForTesting(PassTimingMode mode);

struct PassTimingQueries;

// One instance's view of the pass timers: the queries of the context it renders in.
class PassTiming {
public:
    PassTiming() = default;
    PassTiming(const PassTiming&) = delete;
    PassTiming& operator=(const PassTiming&) = delete;
    ~PassTiming() = default;

    // Before the first stage of a frame: takes the current context's queries (made on first use there).
    // A frame is not timed with queries when the host has a time-elapsed query of its own running, since
    // only one can run at a time and ours would end the host's. Fenced, it waits for the work before it.
    void BeginFrame();
    // Ends the running stage's query and begins the stage's (an index in kPassStageLabels); fenced, waits
    // for the running stage's work and reads the clock.
    void StartPassTimer(int stage);
    // Ends the running stage, waits for this frame's results and adds them to the process's sums; every
    // 30th call in the process prints the averages and starts the sums again.
    void ReportPassTimes();
    // This instance no longer renders (Clean): the last instance of a context deletes its queries there.
    void Release();

    // Whether this frame's stages are being timed.
    bool Timing() const { return timing; }

private:
    // Fenced: waits for the GL work so far and adds the time since the running stage began to it.
    void EndFencedStage();

    PassTimingQueries* queries = nullptr;
    bool timing = false;
    bool fenced = false;  // this frame is timed on the CPU clock
    int fencedStage = -1;
    std::chrono::steady_clock::time_point fencedStart;
    double fencedMilliseconds[kPassStageCount] = {};
};

}  // namespace fx
