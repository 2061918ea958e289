#include "framework/diagnostics/PerfLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "ffgl/FFGLPluginInfo.h"
#include "framework/diagnostics/DocumentsFolders.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"

namespace fx {

namespace {

constexpr double kCheckInterval = 3.0;
constexpr double kWriteInterval = 5.0;
// A scan planned further ahead than this comes from a clock that went back: scan now.
constexpr double kLongestScanWait = 10.0;

std::atomic<double (*)()> testClock{nullptr};

double Now() {
    double (*clock)() = testClock.load(std::memory_order_relaxed);
    return clock != nullptr ? clock() : platform::MonotonicSeconds();
}

// Shared by every instance; instances on several threads meet here every 3 seconds, and their lines meet
// in the same file.
struct ProcessState {
    std::mutex mutex;
    bool enabled = false;
    std::string logFolder;
    double nextScanTime = -1.0e300;
};

ProcessState& TheProcessState() {
    static ProcessState state;  // an object, not a heap pointer: unloading the library must not leak it
    return state;
}

// Under the state's lock.
void Scan(ProcessState& state) {
    state.enabled = platform::GetEnvironmentVariable("FX_PERF").has_value();
    state.logFolder.clear();
    const std::vector<std::string> folders = DocumentsFolders();
    for (const std::string& folder : folders) {
        if (platform::FileExists(folder + "perf_on")) {
            state.enabled = true;
            state.logFolder = folder;
            return;
        }
    }
    if (state.enabled && !folders.empty()) state.logFolder = folders.front();
}

// The plug-in's name as the host reads it: the 16-byte field, up to its first NUL.
std::string PluginName() {
    const CFFGLPluginInfo* info = GetRegisteredPluginInfo();
    if (info == nullptr) return {};
    const char* field = info->GetPluginInfo()->PluginName;
    const size_t size = sizeof(info->GetPluginInfo()->PluginName);
    return std::string(field, std::find(field, field + size, '\0'));
}

}  // namespace

void PerfLog::PerfFrameBegin() {
    const double now = Now();
    if (now >= nextCheckTime) {
        nextCheckTime = now + kCheckInterval;
        if (!CheckFolder(now)) return;
    } else if (!active) {
        return;
    }
    frameStart = now;
    if (!queriesGenerated) {
        glGenQueries(static_cast<GLsizei>(queries.size()), queries.data());
        queriesGenerated = true;
        pending.fill(false);
        ring = 0;
    }
    CollectGpuTimes();
    if (!pending[ring]) glQueryCounter(queries[2 * ring], GL_TIMESTAMP);
}

void PerfLog::PerfFrameEnd(int width, int height, float scale) {
    if (!active) return;
    const double now = Now();
    if (queriesGenerated && !pending[ring]) {
        glQueryCounter(queries[2 * ring + 1], GL_TIMESTAMP);
        pending[ring] = true;
        ring = (ring + 1) % kPairs;
    }
    const double cpu = (now - frameStart) * 1000.0;
    frameCount += 1;
    cpuSum += cpu;
    cpuMax = std::max(cpuMax, cpu);
    if (now < nextWriteTime) return;
    WriteLine(width, height, scale, now);
    // Whether or not the line could be written.
    ResetStatistics(now);
}

void PerfLog::Release() {
    if (queriesGenerated) glDeleteQueries(static_cast<GLsizei>(queries.size()), queries.data());
    queries.fill(0);
    queriesGenerated = false;
    pending.fill(false);
}

bool PerfLog::CheckFolder(double now) {
    ProcessState& state = TheProcessState();
    bool enabled = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (now >= state.nextScanTime || state.nextScanTime > now + kLongestScanWait) {
            state.nextScanTime = now + kCheckInterval;
            Scan(state);
        }
        enabled = state.enabled;
        logFolder = state.logFolder;
    }
    if (!enabled) {
        active = false;
        return false;
    }
    if (!active) ResetStatistics(now);
    active = true;
    return true;
}

void PerfLog::ResetStatistics(double now) {
    nextWriteTime = now + kWriteInterval;
    windowStart = now;
    frameCount = 0;
    gpuCount = 0;
    cpuSum = cpuMax = gpuSum = gpuMax = 0.0;
}

// Asks only whether each pair's end has arrived, which does not wait; a pair not there yet is asked again
// next frame.
void PerfLog::CollectGpuTimes() {
    for (size_t pair = 0; pair < kPairs; ++pair) {
        if (!pending[pair]) continue;
        GLint available = 0;
        glGetQueryObjectiv(queries[2 * pair + 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (available == 0) continue;
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(queries[2 * pair], GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(queries[2 * pair + 1], GL_QUERY_RESULT, &end);
        pending[pair] = false;
        if (end <= begin) continue;
        const double gpu = static_cast<double>(end - begin) / 1000000.0;
        gpuSum += gpu;
        gpuCount += 1;
        gpuMax = std::max(gpuMax, gpu);
    }
}

// A missing folder or a file that cannot be opened drops the line: no folder is created.
void PerfLog::WriteLine(int width, int height, float scale, double now) const {
    const double elapsed = std::max(now - windowStart, 0.001);
    const double gpuAverage = gpuCount > 0 ? gpuSum / gpuCount : -1.0;
    const double cpuAverage = cpuSum / std::max(frameCount, 1);
    const std::string timestamp = platform::LocalTimeText();
    const std::string name = PluginName();
    ProcessState& state = TheProcessState();
    // Instances on other threads append to the same file: one line at a time, each in one write.
    std::lock_guard<std::mutex> lock(state.mutex);
    std::FILE* file = platform::OpenFileForAppend(logFolder + "perf.log");
    if (file == nullptr) return;
    std::fprintf(file,
                 "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max "
                 "%5.2f)\n",
                 timestamp.c_str(), name.c_str(), width, height, static_cast<double>(scale) * 100.0,
                 frameCount / elapsed, gpuAverage, gpuMax, cpuAverage, cpuMax);
    std::fclose(file);
}

void SetPerfClockForTesting(double (*clock)()) {
    testClock.store(clock, std::memory_order_relaxed);
}

void ResetPerfLogForTesting() {
    ProcessState& state = TheProcessState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.enabled = false;
    state.logFolder.clear();
    state.nextScanTime = -1.0e300;
}

}  // namespace fx
