// The diagnostics of a frame, where Render calls them: the performance log around the whole frame
// (diagnostics/PerfLog.h) and a timer per stage, GPU queries or the fenced CPU clock
// (diagnostics/PassTiming.h). Both are off unless the user switches them on; while both are off, a frame
// pays one clock read and a few comparisons.
#pragma once

#include "framework/diagnostics/PassTiming.h"
#include "framework/diagnostics/PerfLog.h"

namespace fx {

class PassTimers {
public:
    // After Render has read the host viewport, before the first stage.
    void BeginFrame() {
        perfLog.PerfFrameBegin();
        passTiming.BeginFrame();
    }
    // At the start of each stage, with its label (kPassStageLabels), in their order, whether or not the
    // stage draws anything.
    void StartStage(const char* label) {
        if (passTiming.Timing()) passTiming.StartPassTimer(PassStageIndex(label));
    }
    // Last in Render, with the host viewport's size and the render scale.
    void EndFrame(int width, int height, float scale) {
        passTiming.ReportPassTimes();
        perfLog.PerfFrameEnd(width, height, scale);
    }
    // Clean: the instance's GL queries go.
    void Release() {
        passTiming.Release();
        perfLog.Release();
    }

private:
    PassTiming passTiming;
    PerfLog perfLog;
};

}  // namespace fx
