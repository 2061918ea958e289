// What a host learns through plugMain before it has a GL context.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "plugin/PluginRegistration.h"
#include "tests/support/TestNames.h"

using namespace ffgl;

// Sends function codes to plugMain as a host would and checks the answers, including those for bad
// handles and unreadable records. Call passes a number as the input and CallWith a pointer, both
// with a null instance unless told otherwise. The fixture calls plugin::Registration() before each
// test. Queries made without an instance share one internal query instance, which kDeinitialise
// releases and a later query makes again; the last tests of that group do this in sequence and
// from several threads.
extern "C" FFMixed plugMain(uint32_t functionCode, FFMixed input, void* instance);
// C linkage makes this resolve to the function by its plain, unmangled name.
extern "C" void SetLogCallback(LogCallbackFunc callback);

namespace {

// Reads the answer as a number, which suits counts, types and status codes. Where a text is
// expected, the tests keep the whole FFMixed and read its pointer.
uint32_t Call(uint32_t code, uint32_t value = 0, void* instance = nullptr) {
    return plugMain(code, MixedUInt(value), instance).UIntValue;
}
FFMixed CallWith(uint32_t code, const void* pointer, void* instance = nullptr) {
    return plugMain(code, MixedPointer(pointer), instance);
}

class PlugMainAnswers : public ::testing::Test {
protected:
    void SetUp() override { (void)plugin::Registration(); }
};

TEST_F(PlugMainAnswers, InfoRecordIsReadableFirst) {
    const FFMixed answer = plugMain(kGetInfo, MixedUInt(0), nullptr);
    ASSERT_FALSE(IsFailPointer(answer));
    const auto* info = static_cast<const PluginInfoStruct*>(answer.PointerValue);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    // The length is given, so the comparison does not depend on a terminating zero after the four
    // characters.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "Q9K2");
    const char expectedName[16] = "Zorb Spotwhirl";  // zero-padded to 16
    // All 16 bytes are compared: the 14 characters of the name and the two zeros after them, so
    // stray bytes in the padding would fail too.
    EXPECT_EQ(std::memcmp(info->PluginName, expectedName, 16), 0);
    EXPECT_EQ(info->PluginType, static_cast<uint32_t>(kTypeEffect));
}

TEST_F(PlugMainAnswers, ExtendedInfo) {
    const FFMixed answer = plugMain(kGetExtendedInfo, MixedUInt(0), nullptr);
    ASSERT_FALSE(IsFailPointer(answer));
    const auto* info = static_cast<const PluginExtendedInfoStruct*>(answer.PointerValue);
    EXPECT_EQ(info->PluginMajorVersion, 1u);
    EXPECT_EQ(info->PluginMinorVersion, 0u);
    // Missing texts have to be empty strings and not null pointers.
    ASSERT_NE(info->Description, nullptr);
    ASSERT_NE(info->About, nullptr);
    EXPECT_STREQ(info->Description, "");
    EXPECT_STREQ(info->About, "");
    EXPECT_EQ(info->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(info->FreeFrameExtendedDataBlock, nullptr);
}

struct Case {
    const char* what;
    uint32_t code;
    uint32_t input;
    uint32_t expected;
};

// Inheriting from the plain fixture keeps its SetUp, so registration happens before each case here
// as well.
class FixedAnswers : public PlugMainAnswers, public ::testing::WithParamInterface<Case> {};

TEST_P(FixedAnswers, Answer) {
    const Case& c = GetParam();
    EXPECT_EQ(Call(c.code, c.input), c.expected) << c.what;
}

// An unlisted capability is answered with 0, meaning not supported, while an unassigned function
// code is answered with kFail. Index 1000 stands for any index beyond the parameter list.
INSTANTIATE_TEST_SUITE_P(
    Codes, FixedAnswers,
    ::testing::Values(Case{"set-time capability", kGetPluginCaps, kCapSetTime, 1},
                      Case{"minimum inputs", kGetPluginCaps, kCapMinInputFrames, 1},
                      Case{"maximum inputs", kGetPluginCaps, kCapMaxInputFrames, 1},
                      Case{"top-left orientation", kGetPluginCaps, kCapTopLeftTextureOrientation, 0},
                      Case{"unlisted capability", kGetPluginCaps, 12345, 0},
                      Case{"initialise v2", kInitialiseV2, 0, kSuccess},
                      Case{"retired initialise", 1, 0, kFail}, Case{"retired process frame", 3, 0, kFail},
                      Case{"retired instantiate", 11, 0, kFail}, Case{"retired deinstantiate", 12, 0, kFail},
                      Case{"retired process copy", 14, 0, kFail}, Case{"never assigned 24", 24, 0, kFail},
                      Case{"never assigned 30", 30, 0, kFail}, Case{"unassigned 52", 52, 0, kFail},
                      Case{"unassigned huge", 0xFFFFFFF0u, 0, kFail},
                      Case{"thumbnail", kGetThumbnail, 0, kFail},
                      Case{"parameter name beyond the list", kGetParameterName, 1000, kFail},
                      Case{"parameter default beyond the list", kGetParameterDefault, 1000, kFail},
                      Case{"parameter type beyond the list", kGetParameterType, 1000, kFail},
                      Case{"visibility beyond the list", kGetParameterVisibility, 1000, kFail},
                      Case{"element count beyond the list", kGetNumParameterElements, 1000, kFail}),
    fxtest::CaseNameOfWhat());

// Codes that need an instance answer failure for none and for a handle the library never gave out.
class InstanceCodes : public PlugMainAnswers, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(InstanceCodes, FailWithoutALiveInstance) {
    const uint32_t code = GetParam();
    // The records below are properly filled in, so a failure has to come from the handle and not
    // from the input.
    double time = 1.0;
    SetParameterStruct set{0, MixedFloat(0.5f)};
    SetBeatInfoStruct beat{120.0f, 0.5f};
    FFGLViewportStruct viewport{0, 0, 64, 64};
    ProcessOpenGLStruct process{0, nullptr, 0};
    char buffer[32] = {};
    GetParameterDisplayNameStruct displayName{0, {buffer, sizeof buffer}};
    GetParamEventsStruct events{0, nullptr};
    // Indexed by function code. An entry left null marks a code that gets the number 0 as its
    // input. The array has to be larger than the highest code in the list below.
    const void* pointerFor[64] = {};
    pointerFor[kSetParameter] = &set;
    pointerFor[kSetTime] = &time;
    pointerFor[kSetBeatInfo] = &beat;
    pointerFor[kResize] = &viewport;
    pointerFor[kProcessOpenGL] = &process;
    pointerFor[kGetParameterDisplayName] = &displayName;
    pointerFor[kGetParameterEvents] = &events;
    // Real, readable, aligned memory that is not an instance: a check for null alone would let it
    // through.
    alignas(16) static char notAnInstance[256] = {};
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(notAnInstance)}) {
        const FFMixed input = pointerFor[code] != nullptr ? MixedPointer(pointerFor[code]) : MixedUInt(0);
        EXPECT_EQ(plugMain(code, input, handle).UIntValue, kFail) << "code " << code;
    }
}

// A code added here that takes a record also needs its entry in pointerFor, or it will be sent a
// plain 0.
INSTANTIATE_TEST_SUITE_P(Codes, InstanceCodes,
                         ::testing::Values(kGetParameterDisplay, kSetParameter, kGetParameter,
                                           kGetInputStatus, kProcessOpenGL, kDeinstantiateGL, kSetTime,
                                           kConnect, kDisconnect, kResize, kSetParameterElementValue,
                                           kSetBeatInfo, kSetSampleRate, kGetParameterEvents,
                                           kEnablePluginCap, kGetParameterDisplayName));

TEST_F(PlugMainAnswers, NullRecordsFail) {
    EXPECT_EQ(CallWith(kInstantiateGL, nullptr).UIntValue, kFail);
    EXPECT_EQ(CallWith(kGetRange, nullptr).UIntValue, kFail);
    EXPECT_EQ(CallWith(kGetParameterElementName, nullptr).UIntValue, kFail);
    EXPECT_EQ(CallWith(kGetParameterElementValue, nullptr).UIntValue, kFail);
    EXPECT_EQ(CallWith(kSetHostInfo, nullptr).UIntValue, kFail);
    // The group query is the exception: a null input is the bare index 0 (see below).
    const FFMixed group = CallWith(kGetParameterGroup, nullptr);
    ASSERT_FALSE(IsFailPointer(group));
    EXPECT_STREQ(static_cast<const char*>(group.PointerValue), "");
}

// Some hosts pass the bare parameter index where the group query belongs and use the answer as the text.
TEST_F(PlugMainAnswers, GroupOfABareIndexIsOurOwnText) {
    const uint32_t count = Call(kGetNumParameters);
    for (uint32_t i = 0; i < count; ++i) {
        const FFMixed answer = plugMain(kGetParameterGroup, MixedUInt(i), nullptr);
        ASSERT_FALSE(IsFailPointer(answer)) << i;
        EXPECT_STREQ(static_cast<const char*>(answer.PointerValue), "") << i;
    }
    // The count itself is the first index past the end. Such a small number is neither a valid
    // index nor a readable record, so the query has to fail.
    EXPECT_EQ(Call(kGetParameterGroup, count), kFail);
    EXPECT_EQ(Call(kGetParameterGroup, 0xFFFF), kFail);
}

// Values that are no pointer and records in memory that is gone or read-only: failure, never a fault.
TEST_F(PlugMainAnswers, RecordsThatAreNotThereFail) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Both pages come from one mapping so that they are adjacent. Unmapping the second leaves a
    // readable page that ends exactly where unmapped memory begins, which gives the test an
    // address just before a hole.
    void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* readOnly = static_cast<char*>(mapped);
    char* gone = readOnly + page;
    munmap(gone, page);
    // The page has to be filled before it is made read-only; a write after mprotect would fault in
    // the test itself.
    std::memset(readOnly, 0, page);
    mprotect(readOnly, page, PROT_READ);
    for (uint32_t code : {kInstantiateGL, kGetRange, kGetParameterElementName, kGetParameterElementValue,
                          kGetParameterGroup, kSetHostInfo}) {
        // Each code gets three bad pointers: one to an unmapped page, one made from a plain
        // number, and one whose first four bytes alone are readable.
        EXPECT_EQ(CallWith(code, gone).UIntValue, kFail) << code;
        EXPECT_EQ(CallWith(code, reinterpret_cast<const void*>(uintptr_t{0x3f800000})).UIntValue, kFail)
            << code;
        // A record that starts in readable memory and runs past its end.
        EXPECT_EQ(CallWith(code, gone - 4).UIntValue, kFail) << code;
    }
    // The range record is filled in: read-only memory is refused.
    EXPECT_EQ(CallWith(kGetRange, readOnly).UIntValue, kFail);
    // A group query whose text buffer is read-only, or claims more room than there is.
    GetParameterGroupStruct group{0, {readOnly, 8}};
    EXPECT_EQ(CallWith(kGetParameterGroup, &group).UIntValue, kFail);
    char small[4] = {'a', 'b', 'c', 'd'};
    // The record claims 1 << 30 bytes of room, but the array has four.
    group.stringBuffer = {small, 1u << 30};
    EXPECT_EQ(CallWith(kGetParameterGroup, &group).UIntValue, kFail);
    // The buffer is untouched, so the claim is refused before anything is written.
    EXPECT_EQ(small[0], 'a');
    // Host names that are not readable texts.
    SetHostinfoStruct host{"fxhost", gone};
    // The first text is readable and the second is not; one bad text is enough to refuse the
    // record.
    EXPECT_EQ(CallWith(kSetHostInfo, &host).UIntValue, kFail);
    host = {reinterpret_cast<const char*>(uintptr_t{1}), nullptr};
    EXPECT_EQ(CallWith(kSetHostInfo, &host).UIntValue, kFail);
    munmap(readOnly, page);
}

TEST_F(PlugMainAnswers, RangeOfAnUnknownIndexIsZeroToOne) {
    // The starting limits differ from the expected 0 and 1, so success without a write would be
    // noticed. Other parameter queries answer kFail for an index beyond the list, but this one
    // succeeds with a default range.
    GetRangeStruct range{9999, {-5.0f, 5.0f}};
    EXPECT_EQ(CallWith(kGetRange, &range).UIntValue, kSuccess);
    EXPECT_EQ(range.range.min, 0.0f);
    EXPECT_EQ(range.range.max, 1.0f);
}

TEST_F(PlugMainAnswers, QueryInstanceIsRebuiltWithIdenticalAnswers) {
    const uint32_t before = Call(kGetNumParameters);
    // Fatal, because the count is the loop's upper limit.
    ASSERT_NE(before, kFail);
    EXPECT_EQ(Call(kDeinitialise), kSuccess);
    EXPECT_EQ(Call(kGetNumParameters), before);
    for (uint32_t i = 0; i < before; ++i) {
        const FFMixed name = plugMain(kGetParameterName, MixedUInt(i), nullptr);
        ASSERT_FALSE(IsFailPointer(name));
        // The name is copied before the next kDeinitialise, since the pointer may refer to storage
        // of the instance about to be released.
        const std::string first = static_cast<const char*>(name.PointerValue);
        const uint32_t type = Call(kGetParameterType, i);
        EXPECT_EQ(Call(kDeinitialise), kSuccess);
        // The comparison with a std::string is by text, so the rebuilt instance may return a
        // different address.
        EXPECT_EQ(static_cast<const char*>(plugMain(kGetParameterName, MixedUInt(i), nullptr).PointerValue),
                  first);
        EXPECT_EQ(Call(kGetParameterType, i), type);
    }
}

// Hosts query from more than one thread, and one may deinitialise meanwhile: the query instance is made and
// released under a lock and kept alive by each call that uses it (a sanitizer run sees any slip).
TEST_F(PlugMainAnswers, QueriesAndDeinitialiseFromSeveralThreads) {
    const uint32_t count = Call(kGetNumParameters);
    // The count is used as a divisor in the threads below, so it must not be zero.
    ASSERT_GT(count, 0u);
    // Threads count their wrong answers here, and the total is checked once after they have
    // finished.
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while threads are
        // running. The other locals are captured by reference and outlive the threads, which are
        // joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Threads 0 and 1 release the query instance before each round while threads 2 and
                // 3 only query, so a release can fall in the middle of another thread's call.
                if (t < 2) Call(kDeinitialise);
                if (Call(kGetNumParameters) != count) ++wrongAnswers;
                if (plugMain(kGetParameterDefault, MixedUInt(static_cast<uint32_t>(i) % count), nullptr)
                        .UIntValue == kFail)
                    ++wrongAnswers;
                // The record is local to the iteration, so threads share the query instance but
                // not the output memory.
                GetRangeStruct range{static_cast<uint32_t>(i) % count, {0.0f, 0.0f}};
                if (CallWith(kGetRange, &range).UIntValue != kSuccess) ++wrongAnswers;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
}

TEST_F(PlugMainAnswers, HostInfoWithoutAnInstanceIsAccepted) {
    SetHostinfoStruct host{"fxhost", "1.0"};
    EXPECT_EQ(CallWith(kSetHostInfo, &host).UIntValue, kSuccess);
}

TEST_F(PlugMainAnswers, LogCallbackIsStoredAndNeverCalled) {
    // Static because a lambda passed as a plain function pointer cannot capture local variables.
    static int calls = 0;
    SetLogCallback([](const char*) { ++calls; });
    EXPECT_EQ(Call(kGetNumParameters) != kFail, true);
    // Together with the query above, this covers a successful and a failing call while the
    // callback is set.
    EXPECT_EQ(Call(52), kFail);
    // Clears the callback so that it does not stay registered for later tests in the process.
    SetLogCallback(nullptr);
    EXPECT_EQ(calls, 0);
}

}  // namespace
