#include "framework/diagnostics/PassTiming.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include "glhelpers/ContextIdentity.h"
#include "platform/Environment.h"
#include "platform/GLContext.h"

namespace fx {

const char* const kPassStageLabels[kPassStageCount] = {"stab",  "fields", "hist", "pre",
                                                       "state", "main",   "blit", "debris"};

// The queries of one GL context, used only by the thread that has the context current; `users` (instances
// that render there) is changed under the state's lock.
struct PassTimingQueries {
    ffglex::ContextIdentity context;
    GLuint names[kPassStageCount] = {};
    bool measured[kPassStageCount] = {};
    int running = -1;
    int users = 0;
};

namespace {

constexpr int kReportInterval = 30;

PassTimingMode ModeFromEnvironment() {
    const std::optional<std::string> value = platform::GetEnvironmentVariable("FX_PASS_TIMES");
    return value ? PassTimingModeFor(value->c_str()) : PassTimingMode::kOff;
}

// Read while the library loads, before any instance exists.
std::atomic<PassTimingMode> mode{ModeFromEnvironment()};

struct PassTimingState {
    std::mutex mutex;
    std::list<PassTimingQueries> contexts;  // a list: entries keep their address while others come and go
    double sums[kPassStageCount] = {};
    int reportCounter = 0;
};

PassTimingState& TheState() {
    static PassTimingState state;  // an object, not a heap pointer: unloading the library must not leak it
    return state;
}

PassTimingQueries* AcquireQueries() {
    const ffglex::ContextIdentity context = ffglex::CurrentContextIdentity();
    if (context.handle == nullptr) return nullptr;
    PassTimingState& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (PassTimingQueries& queries : state.contexts) {
        if (queries.context == context) {
            ++queries.users;
            return &queries;
        }
    }
    PassTimingQueries& queries = state.contexts.emplace_back();
    queries.context = context;
    queries.users = 1;
    glGenQueries(kPassStageCount, queries.names);
    // Keeps the context's identity (and with it our queries' names) from being given to another context.
    ffglex::RetainContext(context);
    return &queries;
}

void EndRunningQuery(PassTimingQueries& queries) {
    if (queries.running < 0) return;
    glEndQuery(GL_TIME_ELAPSED);
    queries.running = -1;
}

}  // namespace

int PassStageIndex(const char* label) {
    if (label == nullptr) return -1;
    for (int stage = 0; stage < kPassStageCount; ++stage)
        if (std::strcmp(label, kPassStageLabels[stage]) == 0) return stage;
    return -1;
}

PassTimingMode PassTimingModeFor(const char* value) {
    if (value == nullptr) return PassTimingMode::kOff;
    return std::strcmp(value, "cpu") == 0 ? PassTimingMode::kCpuFenced : PassTimingMode::kGpuQueries;
}

bool PassTimingEnabled() {
    return CurrentPassTimingMode() != PassTimingMode::kOff;
}

PassTimingMode CurrentPassTimingMode() {
    return mode.load(std::memory_order_relaxed);
}

void SetPassTimingEnabledForTesting(bool on) {
    SetPassTimingModeForTesting(on ? PassTimingMode::kGpuQueries : PassTimingMode::kOff);
}

void SetPassTimingModeForTesting(PassTimingMode newMode) {
    mode.store(newMode, std::memory_order_relaxed);
    PassTimingState& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::fill(std::begin(state.sums), std::end(state.sums), 0.0);
    state.reportCounter = 0;
}

void PassTiming::BeginFrame() {
    timing = false;
    fenced = false;
    const PassTimingMode frameMode = CurrentPassTimingMode();
    if (frameMode == PassTimingMode::kOff) return;
    if (frameMode == PassTimingMode::kCpuFenced) {
        // The host's work before Render is not the first stage's.
        glFinish();
        fencedStage = -1;
        std::fill(std::begin(fencedMilliseconds), std::end(fencedMilliseconds), 0.0);
        fencedStart = std::chrono::steady_clock::now();
        timing = fenced = true;
        return;
    }
    // An instance keeps its context; the handle alone tells whether the queries held are that context's.
    if (queries == nullptr || queries->context.handle != platform::CurrentGLContext()) {
        Release();
        queries = AcquireQueries();
        if (queries == nullptr) return;
    }
    if (queries->running >= 0) {
        // Left running by a frame that never reported; its figures are not this frame's.
        EndRunningQuery(*queries);
        std::fill(std::begin(queries->measured), std::end(queries->measured), false);
    }
    GLint hostQuery = 0;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &hostQuery);
    timing = hostQuery == 0;
}

void PassTiming::EndFencedStage() {
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    if (fencedStage >= 0)
        fencedMilliseconds[fencedStage] +=
            std::chrono::duration<double, std::milli>(now - fencedStart).count();
    fencedStart = now;
}

void PassTiming::StartPassTimer(int stage) {
    if (!timing || stage < 0 || stage >= kPassStageCount) return;
    if (fenced) {
        EndFencedStage();
        fencedStage = stage;
        return;
    }
    EndRunningQuery(*queries);
    glBeginQuery(GL_TIME_ELAPSED, queries->names[stage]);
    queries->measured[stage] = true;
    queries->running = stage;
}

void PassTiming::ReportPassTimes() {
    double milliseconds[kPassStageCount] = {};
    // A frame that began timing ends it even if timing was switched off since: no query stays running.
    if (timing && fenced) {
        EndFencedStage();
        std::copy(std::begin(fencedMilliseconds), std::end(fencedMilliseconds), milliseconds);
        fencedStage = -1;
    } else if (timing) {
        EndRunningQuery(*queries);
        for (int stage = 0; stage < kPassStageCount; ++stage) {
            if (!queries->measured[stage]) continue;
            GLuint64 nanoseconds = 0;
            glGetQueryObjectui64v(queries->names[stage], GL_QUERY_RESULT, &nanoseconds);
            milliseconds[stage] = static_cast<double>(nanoseconds) / 1000000.0;
            queries->measured[stage] = false;
        }
    }
    timing = false;
    fenced = false;
    const PassTimingMode reportMode = CurrentPassTimingMode();
    if (reportMode == PassTimingMode::kOff) return;

    PassTimingState& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (int stage = 0; stage < kPassStageCount; ++stage) state.sums[stage] += milliseconds[stage];
    // Counted up to the interval and back to 0, which prints on the same calls as a count that never stops.
    if (++state.reportCounter < kReportInterval) return;
    state.reportCounter = 0;
    const double* sums = state.sums;
    // The fenced line says so: its figures are wall-clock time with the pipeline drained, not GPU time.
    std::fprintf(
        stderr,
        "passes ms%s: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris "
        "%.3f\n",
        reportMode == PassTimingMode::kCpuFenced ? " (cpu-fenced)" : "", sums[0] / kReportInterval,
        sums[1] / kReportInterval, sums[2] / kReportInterval, sums[3] / kReportInterval,
        sums[4] / kReportInterval, sums[5] / kReportInterval, sums[6] / kReportInterval,
        sums[7] / kReportInterval);
    std::fill(std::begin(state.sums), std::end(state.sums), 0.0);
}

void PassTiming::Release() {
    timing = false;
    fenced = false;
    if (queries == nullptr) return;
    PassTimingQueries* released = queries;
    queries = nullptr;
    PassTimingState& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (--released->users > 0) return;
    // In the context that made them, now or once it is current again.
    for (GLuint name : released->names)
        ffglex::DeleteInContext(released->context, ffglex::GLObjectKind::Query, name);
    ffglex::ReleaseContext(released->context);
    state.contexts.remove_if([released](const PassTimingQueries& queries) { return &queries == released; });
}

}  // namespace fx
