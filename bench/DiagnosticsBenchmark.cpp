// What the diagnostics cost a frame while both are off, as most users run: the performance log reads the
// clock once and compares, pass timing tests one flag per call. Compare with an empty loop and with the
// clock read alone; the ratio, not the nanoseconds, is the figure (the machine is shared).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/PassTimers.h"
#include "framework/diagnostics/DocumentsFolders.h"
#include "framework/diagnostics/PassTiming.h"
#include "framework/diagnostics/PerfLog.h"
#include "platform/Clock.h"

namespace {

// Off whatever this machine's documents folders and environment hold.
void SwitchDiagnosticsOff() {
    unsetenv("FX_PERF");
    fx::SetDocumentsFoldersForTesting(std::vector<std::string>{});
    fx::SetPassTimingEnabledForTesting(false);
    fx::ResetPerfLogForTesting();
}

void EmptyLoop(benchmark::State& state) {
    int frame = 0;
    for (auto _ : state) benchmark::DoNotOptimize(++frame);
}
BENCHMARK(EmptyLoop);

void MonotonicClockRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::MonotonicSeconds());
}
BENCHMARK(MonotonicClockRead);

// PerfFrameBegin and PerfFrameEnd as Render calls them, with the log off.
void PerfFrameOff(benchmark::State& state) {
    SwitchDiagnosticsOff();
    fx::PerfLog log;
    for (auto _ : state) {
        log.PerfFrameBegin();
        log.PerfFrameEnd(1920, 1080, 1.0f);
        benchmark::ClobberMemory();
    }
    if (log.Active()) state.SkipWithError("the performance log switched itself on");
}
BENCHMARK(PerfFrameOff);

// Every diagnostic call of one Render, both off: the frame's begin, the eight stages and the end.
void FrameDiagnosticsOff(benchmark::State& state) {
    SwitchDiagnosticsOff();
    fx::PassTimers timers;
    for (auto _ : state) {
        timers.BeginFrame();
        for (const char* label : fx::kPassStageLabels) timers.StartStage(label);
        timers.EndFrame(1920, 1080, 1.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FrameDiagnosticsOff);

}  // namespace
