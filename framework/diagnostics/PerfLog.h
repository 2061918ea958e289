// The performance log: every 5 seconds one line per instance with the output size, render scale, frame rate
// and GPU and CPU time per frame, appended to "perf.log" in a documents folder. On while FX_PERF is set or a
// file or folder named "perf_on" is in one of DocumentsFolders() (the first with one takes the log), looked
// for every 3 seconds; off otherwise, when a frame costs one clock read and a comparison.
//
// It never waits for the GPU: four pairs of timestamp queries are in flight and their results are picked
// up in later frames once they are there.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <string>

namespace fx {

class PerfLog {
public:
    PerfLog() = default;
    PerfLog(const PerfLog&) = delete;
    PerfLog& operator=(const PerfLog&) = delete;
    ~PerfLog() = default;

    // After Render has read the host viewport.
    void PerfFrameBegin();
    // Last in Render, with the host viewport's size and the render scale.
    void PerfFrameEnd(int width, int height, float scale);
    // Deletes the timestamp queries (Clean); whether the log is on, and the figures so far, survive.
    void Release();

    bool Active() const { return active; }
    const std::string& LogFolder() const { return logFolder; }

private:
    static constexpr size_t kPairs = 4;

    bool CheckFolder(double now);
    void ResetStatistics(double now);
    void CollectGpuTimes();
    void WriteLine(int width, int height, float scale, double now) const;

    bool active = false;
    bool queriesGenerated = false;
    std::array<GLuint, 2 * kPairs> queries{};  // (begin, end) pairs
    std::array<bool, kPairs> pending{};
    size_t ring = 0;  // the pair this frame uses

    double nextCheckTime = -1.0e300;
    double nextWriteTime = 0.0;
    double windowStart = 0.0;
    double frameStart = 0.0;
    double cpuSum = 0.0, cpuMax = 0.0, gpuSum = 0.0, gpuMax = 0.0;
    int frameCount = 0;
    int gpuCount = 0;
    std::string logFolder;
};

// For tests: the clock every instance reads, in seconds (null: the monotonic clock), and the process's
// folder state as at load, so that the next frame looks for the folders again.
void SetPerfClockForTesting(double (*clock)());
void ResetPerfLogForTesting();

}  // namespace fx
