// The program holder and the per-context program cache on a real driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ffgl/ffglqs/Plugin.h"
#include "plugin/ProgramCache.h"
#include "plugin/ShaderProgram.h"
#include "tests/gl/GlTestContext.h"

namespace {

const std::string kVertex = ffglqs::kPassThroughVertexText;
const std::string kRed =
    "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1, 0, 0, 1); }\n";
const std::string kGreen =
    "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\nvoid main() { fragColor = vec4(0, 1, 0, 1); }\n";
const std::string kBroken = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1 }\n";

int ReferencesOf(GLuint program) {
    for (const auto& entry : ProgramCache::Instance().Entries())
        if (entry.program == program) return entry.referenceCount;
    return 0;
}

class ProgramCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        fxtest::SharedContext();
        entriesBefore = ProgramCache::Instance().Entries().size();
    }
    void TearDown() override {
        EXPECT_EQ(ProgramCache::Instance().Entries().size(), entriesBefore) << "a test left cache entries";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    size_t entriesBefore = 0;
};

TEST_F(ProgramCacheTest, IdenticalSourcesShareOneProgramPerContext) {
    ShaderProgram first, second;
    ASSERT_TRUE(first.Compile(kVertex, kRed));
    ASSERT_TRUE(second.Compile(kVertex, kRed));
    EXPECT_EQ(first.GetProgramId(), second.GetProgramId());
    EXPECT_EQ(ProgramCache::Instance().Entries().size(), entriesBefore + 1);
    EXPECT_EQ(ReferencesOf(first.GetProgramId()), 2);

    const GLuint program = first.GetProgramId();
    first.Release();
    EXPECT_EQ(first.GetProgramId(), 0u);
    EXPECT_TRUE(glIsProgram(program)) << "still used by the second holder";
    EXPECT_EQ(ReferencesOf(program), 1);
    second.Release();
    EXPECT_FALSE(glIsProgram(program));
}

TEST_F(ProgramCacheTest, DifferentSourcesGetDifferentPrograms) {
    ShaderProgram red, green;
    ASSERT_TRUE(red.Compile(kVertex, kRed));
    ASSERT_TRUE(green.Compile(kVertex, kGreen));
    EXPECT_NE(red.GetProgramId(), green.GetProgramId());
    red.Release();
    green.Release();
}

TEST_F(ProgramCacheTest, SameSourcesInAnotherContextBuildTheirOwn) {
    ShaderProgram here;
    ASSERT_TRUE(here.Compile(kVertex, kRed));
    {
        fxhost::EglContext other = fxhost::EglContext::Create();
        ShaderProgram there;
        ASSERT_TRUE(there.Compile(kVertex, kRed));
        EXPECT_EQ(ProgramCache::Instance().Entries().size(), entriesBefore + 2);
        EXPECT_EQ(ReferencesOf(there.GetProgramId()) >= 1, true);
        there.Release();
    }
    fxtest::SharedContext();
    EXPECT_EQ(ProgramCache::Instance().Entries().size(), entriesBefore + 1);
    here.Release();
}

TEST_F(ProgramCacheTest, SyntaxErrorPrintsOneLineAndLeavesCacheUnchanged) {
    ShaderProgram broken;
    bool compiled = true;
    struct Args {
        ShaderProgram* program;
        bool* compiled;
    } args{&broken, &compiled};
    const auto lines = fxtest::StdoutLinesOf(
        [](void* p) {
            auto* a = static_cast<Args*>(p);
            *a->compiled = a->program->Compile(kVertex, kBroken);
        },
        &args);
    EXPECT_FALSE(compiled);
    EXPECT_EQ(broken.GetProgramId(), 0u);
    const auto errorLines = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("Fragment Shader error: ", 0) == 0;
    });
    EXPECT_EQ(errorLines, 1);
    EXPECT_GT(lines.front().size(), std::string("Fragment Shader error: ").size())
        << "carries the driver's log";
    EXPECT_EQ(ProgramCache::Instance().Entries().size(), entriesBefore);
}

TEST_F(ProgramCacheTest, EmptyTextsFailWithoutTouchingTheCache) {
    ShaderProgram holder;
    EXPECT_FALSE(holder.Compile("", kRed));
    EXPECT_FALSE(holder.Compile(kVertex, ""));
}

TEST_F(ProgramCacheTest, RecompilingDropsTheOldReferenceFirst) {
    ShaderProgram holder;
    ASSERT_TRUE(holder.Compile(kVertex, kRed));
    const GLuint red = holder.GetProgramId();
    ASSERT_TRUE(holder.Compile(kVertex, kGreen));
    EXPECT_FALSE(glIsProgram(red)) << "it was the last reference";
    EXPECT_EQ(ProgramCache::Instance().Entries().size(), entriesBefore + 1);
    holder.Release();
}

TEST_F(ProgramCacheTest, ProgramDeletedBehindTheCacheIsNotReused) {
    ShaderProgram stale, fresh;
    ASSERT_TRUE(stale.Compile(kVertex, kRed));
    glDeleteProgram(stale.GetProgramId());
    ASSERT_TRUE(fresh.Compile(kVertex, kRed));
    EXPECT_TRUE(glIsProgram(fresh.GetProgramId()));
    EXPECT_EQ(ProgramCache::Instance().Entries().size(), entriesBefore + 2) << "the stale entry stays beside";
    stale.Release();
    EXPECT_EQ(ProgramCache::Instance().Entries().size(), entriesBefore + 1);
    fresh.Release();
}

TEST_F(ProgramCacheTest, UniformLocationsAreRemembered) {
    const std::string text =
        "#version 410 core\nuniform float gain;\nout vec4 fragColor;\nvoid main() { fragColor = vec4(gain); "
        "}\n";
    ShaderProgram holder;
    ASSERT_TRUE(holder.Compile(kVertex, text));
    EXPECT_GE(holder.GetUniformLocation("gain"), 0);
    EXPECT_EQ(holder.GetUniformLocation("missing"), -1);
    EXPECT_EQ(holder.GetUniformLocation("gain"), glGetUniformLocation(holder.GetProgramId(), "gain"));
    holder.Release();
    EXPECT_EQ(holder.GetUniformLocation("gain"), -1);
}

}  // namespace
