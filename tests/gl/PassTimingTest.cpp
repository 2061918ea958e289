// Pass timing on real instances: a "passes ms:" line on standard error every 30 Render calls of the
// process, whichever instances, contexts and threads make them; each context with query objects of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EglContext.h"
#include "framework/diagnostics/DocumentsFolders.h"
#include "framework/diagnostics/PassTiming.h"
#include "plugin/PluginRegistration.h"
#include "tests/gl/DiagnosticsSupport.h"
#include "tests/gl/GlTestContext.h"
#include "tests/gl/TestHost.h"

namespace {

using fxtest::TestHost;

bool IsPassesLine(const std::string& line) {
    static const std::regex form(
        R"(^passes ms: stab \d+\.\d{3} fields \d+\.\d{3} hist \d+\.\d{3} pre \d+\.\d{3} state \d+\.\d{3})"
        R"( main \d+\.\d{3} blit \d+\.\d{3} debris \d+\.\d{3}$)");
    return std::regex_match(line, form);
}

// The lines the frames printed on standard error; every one must be a "passes ms:" line.
template <typename Action>
int PassesLinesOf(Action action) {
    ::testing::internal::CaptureStderr();
    action();
    const std::vector<std::string> lines = fxtest::TextLines(::testing::internal::GetCapturedStderr());
    for (const std::string& line : lines) EXPECT_TRUE(IsPassesLine(line)) << line;
    return static_cast<int>(lines.size());
}

std::unique_ptr<TestHost> MakeHost() {
    auto host = std::make_unique<TestHost>(64, 36);
    if (host->Ok()) host->SetInput(fxtest::OpaqueGradient(64, 36));
    return host;
}

class PassTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)plugin::Registration();
        fxtest::SharedContext();
        // Keep the performance log off whatever the machine's documents folders hold.
        unsetenv("FX_PERF");
        fx::SetDocumentsFoldersForTesting(std::vector<std::string>{});
        fx::SetPassTimingEnabledForTesting(true);
    }
    void TearDown() override {
        fx::SetPassTimingEnabledForTesting(false);
        fx::SetDocumentsFoldersForTesting(std::nullopt);
        fxtest::SharedContext();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
};

TEST_F(PassTimingTest, OneLineWithEightFiguresEveryThirtyCalls) {
    auto host = MakeHost();
    ASSERT_TRUE(host->Ok());
    host->SetParameter("Render_Scale", 3.0f);  // 50%: the blit stage draws too
    EXPECT_EQ(PassesLinesOf([&] {
                  for (int i = 0; i < 29; ++i) ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
              }),
              0);
    EXPECT_EQ(PassesLinesOf([&] { ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess); }), 1)
        << "the 30th call prints";
    EXPECT_EQ(PassesLinesOf([&] {
                  for (int i = 0; i < 60; ++i) ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
              }),
              2);
}

TEST_F(PassTimingTest, OffPrintsNothingAndMakesNoQueries) {
    fx::SetPassTimingEnabledForTesting(false);
    auto host = MakeHost();
    ASSERT_TRUE(host->Ok());
    EXPECT_EQ(PassesLinesOf([&] {
                  for (int i = 0; i < 30; ++i) ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
              }),
              0);
    EXPECT_EQ(fxtest::LiveQueryCount(), 0);
}

// Query objects are not shared between contexts: each context gets its own, the count is the process's,
// and the last instance of a context deletes that context's queries there.
TEST_F(PassTimingTest, InstancesInTwoContextsEachTimeWithTheirOwnQueries) {
    fxhost::EglContext& firstContext = fxtest::SharedContext();
    auto first = MakeHost();
    ASSERT_TRUE(first->Ok());
    fxhost::EglContext secondContext = fxhost::EglContext::Create();
    auto second = MakeHost();
    ASSERT_TRUE(second->Ok());

    const int lines = PassesLinesOf([&] {
        for (int i = 0; i < 15; ++i) {
            firstContext.MakeCurrent();
            ASSERT_EQ(first->ProcessFrame(), ffgl::kSuccess);
            secondContext.MakeCurrent();
            ASSERT_EQ(second->ProcessFrame(), ffgl::kSuccess);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "second context, frame " << i;
        }
    });
    EXPECT_EQ(lines, 1) << "15 calls in each context make one line";
    EXPECT_GT(fxtest::LiveQueryCount(), 0);

    second.reset();
    EXPECT_EQ(fxtest::LiveQueryCount(), 0) << "the second context's last instance deleted its queries";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    secondContext.Destroy();

    firstContext.MakeCurrent();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "first context";
    EXPECT_GT(fxtest::LiveQueryCount(), 0) << "the first context's queries are its own and still there";
    first.reset();
    EXPECT_EQ(fxtest::LiveQueryCount(), 0);
}

// Hosts render instances on several threads at once, each in its own context. (They make and release
// instances from one thread at a time, as hosts do; the frames overlap.)
TEST_F(PassTimingTest, InstancesRenderingOnTwoThreadsAtOnce) {
    constexpr int kThreads = 2;
    constexpr int kFramesEach = 45;
    std::vector<GLenum> errors(kThreads, GL_NO_ERROR);
    std::vector<int> failures(kThreads, 0);
    std::mutex lifecycle;
    const int lines = PassesLinesOf([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                std::unique_lock<std::mutex> lock(lifecycle);
                fxhost::EglContext context = fxhost::EglContext::Create();
                auto host = MakeHost();
                lock.unlock();
                if (!host->Ok()) {
                    failures[t] = kFramesEach;
                    return;
                }
                for (int i = 0; i < kFramesEach; ++i)
                    if (host->ProcessFrame() != ffgl::kSuccess) ++failures[t];
                errors[t] = glGetError();
                lock.lock();
                host.reset();
            });
        }
        for (std::thread& thread : threads) thread.join();
    });
    EXPECT_EQ(lines, kThreads * kFramesEach / 30);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        EXPECT_EQ(errors[t], static_cast<GLenum>(GL_NO_ERROR)) << "thread " << t;
    }
}

// A host timing its own work around the plug-in: only one time-elapsed query can run, so the frame is
// not timed and the host's query is neither ended nor replaced.
TEST_F(PassTimingTest, HostsOwnTimerQueryIsLeftRunning) {
    auto host = MakeHost();
    ASSERT_TRUE(host->Ok());
    GLuint hostQuery = 0;
    glGenQueries(1, &hostQuery);
    glBeginQuery(GL_TIME_ELAPSED, hostQuery);
    EXPECT_EQ(PassesLinesOf([&] {
                  for (int i = 0; i < 30; ++i) ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
              }),
              1)
        << "the calls still count";
    GLint current = 0;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &current);
    EXPECT_EQ(static_cast<GLuint>(current), hostQuery);
    glEndQuery(GL_TIME_ELAPSED);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLuint64 elapsed = 0;
    glGetQueryObjectui64v(hostQuery, GL_QUERY_RESULT, &elapsed);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteQueries(1, &hostQuery);
}

// FX_PASS_TIMES=cpu: the same line, marked as fenced, with wall-clock figures for every stage; no queries.
TEST_F(PassTimingTest, CpuFencedLineNamesEveryStageWithFiniteTimes) {
    fx::SetPassTimingModeForTesting(fx::PassTimingMode::kCpuFenced);
    auto host = MakeHost();
    ASSERT_TRUE(host->Ok());
    host->SetParameter("Render_Scale", 3.0f);  // 50%: the blit stage draws too
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    const std::vector<std::string> lines = fxtest::TextLines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "passes ms (cpu-fenced):";
    ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    EXPECT_FALSE(IsPassesLine(lines[0])) << "the fenced line is told apart from the GPU one";

    std::istringstream fields(lines[0].substr(prefix.size()));
    double total = 0.0;
    for (const char* label : fx::kPassStageLabels) {
        std::string name;
        double milliseconds = -1.0;
        ASSERT_TRUE(fields >> name >> milliseconds) << lines[0];
        EXPECT_EQ(name, label);
        EXPECT_TRUE(std::isfinite(milliseconds)) << label;
        EXPECT_GE(milliseconds, 0.0) << label;
        total += milliseconds;
    }
    std::string rest;
    EXPECT_FALSE(fields >> rest) << "nothing after the last stage: " << lines[0];
    // The stages that draw at these settings take measurable time even on a fast machine.
    EXPECT_GT(total, 0.0);
    EXPECT_EQ(fxtest::LiveQueryCount(), 0) << "fenced timing makes no query objects";

    fx::SetPassTimingModeForTesting(fx::PassTimingMode::kGpuQueries);
    EXPECT_EQ(PassesLinesOf([&] {
                  for (int i = 0; i < 30; ++i) ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
              }),
              1)
        << "back to the GPU line";
}

TEST(PassTimingMode, FromTheVariablesValue) {
    struct Case {
        const char* value;
        fx::PassTimingMode mode;
    };
    const Case cases[] = {{nullptr, fx::PassTimingMode::kOff},     {"", fx::PassTimingMode::kGpuQueries},
                          {"1", fx::PassTimingMode::kGpuQueries},  {"gpu", fx::PassTimingMode::kGpuQueries},
                          {"cpu", fx::PassTimingMode::kCpuFenced}, {"cpu ", fx::PassTimingMode::kGpuQueries}};
    for (const Case& c : cases)
        EXPECT_EQ(fx::PassTimingModeFor(c.value), c.mode) << (c.value ? c.value : "(absent)");
}

TEST(PassStageIndex, LabelsInRenderOrder) {
    const char* const labels[] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};
    for (int stage = 0; stage < fx::kPassStageCount; ++stage)
        EXPECT_EQ(fx::PassStageIndex(labels[stage]), stage);
    EXPECT_EQ(fx::PassStageIndex("prepass"), -1);
    EXPECT_EQ(fx::PassStageIndex(nullptr), -1);
}

}  // namespace
