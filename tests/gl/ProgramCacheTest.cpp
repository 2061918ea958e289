// The program holder and the per-context program cache on a real driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EglContext.h"
#include "ffgl/ffglqs/Plugin.h"
#include "glhelpers/ContextIdentity.h"
#include "glhelpers/ProgramCache.h"
#include "glhelpers/ShaderProgram.h"
#include "tests/gl/GlTestContext.h"

namespace {

// The compiling tests pair this one vertex text with different fragment texts, so the fragment
// text alone decides whether two holders meet in one cache entry.
const std::string kVertex = ffglqs::kPassThroughVertexText;
const std::string kRed =
    "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1, 0, 0, 1); }\n";
const std::string kGreen =
    "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\nvoid main() { fragColor = vec4(0, 1, 0, 1); }\n";
// The call to vec4 is never closed, so the vertex stage compiles and the error comes from the
// fragment stage.
const std::string kBroken = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1 }\n";

// Looks an entry up by program name alone, and 0 means that no entry has it. Names are only unique
// within a context, so with two contexts alive the first match may be the other context's entry.
int ReferencesOf(GLuint program) {
    for (const auto& entry : ffglex::ProgramCache::Instance().Entries())
        if (entry.program == program) return entry.referenceCount;
    return 0;
}

// The cache is one object for the whole process, so counts are compared with the number of entries
// at SetUp and never with fixed numbers.
class ProgramCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        fxtest::SharedContext();
        entriesBefore = ffglex::ProgramCache::Instance().Entries().size();
    }
    void TearDown() override {
        // Runs after the test body has ended and its local holders are gone, so an entry still
        // counted here has outlived them.
        EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore)
            << "a test left cache entries";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    size_t entriesBefore = 0;
};

TEST_F(ProgramCacheTest, IdenticalSourcesShareOneProgramPerContext) {
    ffglex::ShaderProgram first, second;
    ASSERT_TRUE(first.Compile(kVertex, kRed));
    ASSERT_TRUE(second.Compile(kVertex, kRed));
    EXPECT_EQ(first.GetProgramId(), second.GetProgramId());
    EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore + 1);
    EXPECT_EQ(ReferencesOf(first.GetProgramId()), 2);

    // Release sets the holder's id to 0, so the name is kept for the checks that follow.
    const GLuint program = first.GetProgramId();
    first.Release();
    EXPECT_EQ(first.GetProgramId(), 0u);
    EXPECT_TRUE(glIsProgram(program)) << "still used by the second holder";
    EXPECT_EQ(ReferencesOf(program), 1);
    second.Release();
    EXPECT_FALSE(glIsProgram(program));
}

TEST_F(ProgramCacheTest, DifferentSourcesGetDifferentPrograms) {
    ffglex::ShaderProgram red, green;
    ASSERT_TRUE(red.Compile(kVertex, kRed));
    ASSERT_TRUE(green.Compile(kVertex, kGreen));
    // Compared while both programs are alive: once one is deleted, GL may hand its name out again.
    EXPECT_NE(red.GetProgramId(), green.GetProgramId());
    red.Release();
    green.Release();
}

TEST_F(ProgramCacheTest, SameSourcesInAnotherContextBuildTheirOwn) {
    ffglex::ShaderProgram here;
    ASSERT_TRUE(here.Compile(kVertex, kRed));
    {
        fxhost::EglContext other = fxhost::EglContext::Create();
        ffglex::ShaderProgram there;
        ASSERT_TRUE(there.Compile(kVertex, kRed));
        // One entry for `here` and one for `there`. Sharing across contexts would leave it at one
        // more than before.
        EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore + 2);
        // Both contexts may have given their program the same number, so the count found can
        // belong to either entry. At least one reference is all that can be asked.
        EXPECT_EQ(ReferencesOf(there.GetProgramId()) >= 1, true);
        // Released before the block ends, while the context that owns the program is still
        // current.
        there.Release();
    }
    fxtest::SharedContext();
    EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore + 1);
    here.Release();
}

TEST_F(ProgramCacheTest, SyntaxErrorPrintsOneLineAndLeavesCacheUnchanged) {
    ffglex::ShaderProgram broken;
    // Starts as true, so the check below also shows that the callback ran and stored a result.
    bool compiled = true;
    // The callback captures nothing and receives a single void pointer, so all it needs travels in
    // this struct.
    struct Args {
        ffglex::ShaderProgram* program;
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
        // Searching backwards from position 0 can only match at the start of the line, which makes
        // this a prefix test.
        return line.rfind("Fragment Shader error: ", 0) == 0;
    });
    EXPECT_EQ(errorLines, 1);
    EXPECT_GT(lines.front().size(), std::string("Fragment Shader error: ").size())
        << "carries the driver's log";
    EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore);
}

// The body compares no counts. TearDown's comparison with entriesBefore is what shows that neither
// failed call added an entry.
TEST_F(ProgramCacheTest, EmptyTextsFailWithoutTouchingTheCache) {
    ffglex::ShaderProgram holder;
    EXPECT_FALSE(holder.Compile("", kRed));
    EXPECT_FALSE(holder.Compile(kVertex, ""));
}

TEST_F(ProgramCacheTest, RecompilingDropsTheOldReferenceFirst) {
    ffglex::ShaderProgram holder;
    ASSERT_TRUE(holder.Compile(kVertex, kRed));
    const GLuint red = holder.GetProgramId();
    ASSERT_TRUE(holder.Compile(kVertex, kGreen));
    EXPECT_FALSE(glIsProgram(red)) << "it was the last reference";
    // The green entry has taken the red one's place; keeping both would give two more than before.
    EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore + 1);
    holder.Release();
}

TEST_F(ProgramCacheTest, ProgramDeletedBehindTheCacheIsNotReused) {
    ffglex::ShaderProgram stale, fresh;
    ASSERT_TRUE(stale.Compile(kVertex, kRed));
    // Deletes the GL object while the holder and the cache entry still carry its name.
    glDeleteProgram(stale.GetProgramId());
    ASSERT_TRUE(fresh.Compile(kVertex, kRed));
    EXPECT_TRUE(glIsProgram(fresh.GetProgramId()));
    EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore + 2)
        << "the stale entry stays beside";
    // Removes only the stale holder's entry, so the count goes from two more to one more and the
    // fresh entry stays.
    stale.Release();
    EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore + 1);
    fresh.Release();
}

TEST_F(ProgramCacheTest, UniformLocationsAreRemembered) {
    // The output depends on gain, because a linker may drop an unused uniform and its location
    // would then be -1.
    const std::string text =
        "#version 410 core\nuniform float gain;\nout vec4 fragColor;\nvoid main() { fragColor = vec4(gain); "
        "}\n";
    ffglex::ShaderProgram holder;
    ASSERT_TRUE(holder.Compile(kVertex, text));
    EXPECT_GE(holder.GetUniformLocation("gain"), 0);
    EXPECT_EQ(holder.GetUniformLocation("missing"), -1);
    // Asked a second time and compared with the driver's own answer, so a wrongly remembered
    // location would show.
    EXPECT_EQ(holder.GetUniformLocation("gain"), glGetUniformLocation(holder.GetProgramId(), "gain"));
    holder.Release();
    EXPECT_EQ(holder.GetUniformLocation("gain"), -1);
}

}  // namespace

namespace {

const std::string kBlue =
    "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\nvoid main() { fragColor = vec4(0, 0, 1, 1); }\n";

// Programs made in the current context until one has the given name; all of them, for deletion.
std::vector<GLuint> ProgramsUpTo(GLuint name) {
    std::vector<GLuint> made;
    // Programs are kept while searching, since deleting one could make the driver offer its name
    // again. If the context hands out 1, 2, 3 and the name is 3, the result is {1, 2, 3}. After
    // 4096 tries the search gives up, and back() is then not the name.
    for (int i = 0; i < 4096; ++i) {
        made.push_back(glCreateProgram());
        if (made.back() == name) break;
    }
    return made;
}

// A holder released while another context is current must not delete that context's program of the same
// name, and its own program goes once its context is current again.
TEST_F(ProgramCacheTest, ReleaseInAnotherContextWaitsForTheOwner) {
    ffglex::ShaderProgram holder;
    ASSERT_TRUE(holder.Compile(kVertex, kBlue));
    const GLuint ours = holder.GetProgramId();
    const size_t pendingBefore = ffglex::PendingDeletionCount();
    {
        fxhost::EglContext other = fxhost::EglContext::Create();
        const std::vector<GLuint> theirs = ProgramsUpTo(ours);
        ASSERT_EQ(theirs.back(), ours) << "the other context has a program of the same name";
        holder.Release();
        EXPECT_TRUE(glIsProgram(ours)) << "the other context's program is untouched";
        EXPECT_EQ(ffglex::PendingDeletionCount(), pendingBefore + 1) << "ours waits for its own context";
        // Must happen while the other context is current: in the shared context the last of these
        // names is the holder's own program.
        for (GLuint program : theirs) glDeleteProgram(program);
    }
    fxtest::SharedContext();
    // The shared context is current again, so the same number now means the holder's program and
    // no longer the other context's.
    EXPECT_TRUE(glIsProgram(ours)) << "not deleted behind the owner's back";
    ffglex::DeletePendingForCurrentContext();
    EXPECT_FALSE(glIsProgram(ours)) << "deleted once its context is current";
    EXPECT_EQ(ffglex::PendingDeletionCount(), pendingBefore);
}

// A context destroyed with our program still cached, and a new context behind the same handle (hosts' drivers
// hand handles out again): it is a new context to the cache, so the same sources compile anew there and the
// dead context's entry never deletes anything in it. Mesa gives a new handle here, so the new context is
// also looked at as if it stood behind the dead one's.
TEST_F(ProgramCacheTest, ANewContextBehindADeadOnesHandleIsNew) {
    ffglex::ShaderProgram stale;
    // Handle and identity are declared outside the block because they are compared after the
    // context has been destroyed.
    void* deadHandle = nullptr;
    ffglex::ContextIdentity deadIdentity;
    {
        fxhost::EglContext doomed = fxhost::EglContext::Create();
        deadHandle = doomed.NativeHandle();
        ASSERT_TRUE(stale.Compile(kVertex, kBlue));
        deadIdentity = ffglex::CurrentContextIdentity();
        EXPECT_EQ(ffglex::CurrentContextIdentity(), deadIdentity) << "stable while the context lives";
        doomed.Destroy();  // the host's doing: our holder still refers to it
    }
    fxhost::EglContext fresh = fxhost::EglContext::Create();
    const ffglex::ContextIdentity behindDeadHandle = ffglex::ContextIdentityBehind(deadHandle);
    EXPECT_EQ(behindDeadHandle.handle, deadIdentity.handle);
    // Handles alone would make the two contexts look the same; the serial tells them apart.
    EXPECT_NE(behindDeadHandle.serial, deadIdentity.serial) << "the same handle, another context";
    EXPECT_NE(ffglex::CurrentContextIdentity(), deadIdentity);

    // The dead context's program name, which here belongs to this context's own program.
    const std::vector<GLuint> theirs = ProgramsUpTo(stale.GetProgramId());
    ffglex::ShaderProgram again;
    // The dead context's entry for these same texts is still cached, and its name is a live
    // program here. Asking GL whether the name is a program would therefore not expose a wrong
    // reuse, so the new name is searched for among `theirs`.
    ASSERT_TRUE(again.Compile(kVertex, kBlue));
    EXPECT_EQ(std::find(theirs.begin(), theirs.end(), again.GetProgramId()), theirs.end())
        << "compiled anew, not the dead context's program name";
    stale.Release();  // its context is gone: nothing is deleted here, now or later
    // Gives a deletion wrongly queued for this context its chance to run before the programs are
    // checked.
    ffglex::DeletePendingForCurrentContext();
    for (GLuint program : theirs) EXPECT_TRUE(glIsProgram(program)) << "program " << program;
    again.Release();
    for (GLuint program : theirs) glDeleteProgram(program);
    fresh.Destroy();
    // TearDown calls glGetError, which needs a current context, and `fresh` has just been
    // destroyed.
    fxtest::SharedContext();
}

}  // namespace
