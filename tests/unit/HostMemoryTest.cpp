// The checks on host memory against real mappings: readable, read-only, inaccessible and unmapped pages, and
// ranges that run from one into the next. Each case runs with the kernel's cross-memory calls and with the
// pipe that stands in where a container refuses them.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/HostMemory.h"

namespace {

// Three pages: read-write, then read-only, then no access; and a fourth that was unmapped.
class Pages {
public:
    Pages() {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* mapped = mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
        if (base_ == nullptr) return;
        std::memset(base_, 'x', 2 * page_);
        mprotect(ReadOnly(), page_, PROT_READ);
        mprotect(NoAccess(), page_, PROT_NONE);
        munmap(Unmapped(), page_);
    }
    ~Pages() {
        if (base_ != nullptr) munmap(base_, 3 * page_);
    }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    bool Ok() const { return base_ != nullptr; }
    // Writes into the read-only page, which stays read-only.
    void FillReadOnly(char* at, const char* text, size_t size) const {
        mprotect(ReadOnly(), page_, PROT_READ | PROT_WRITE);
        std::memcpy(at, text, size);
        mprotect(ReadOnly(), page_, PROT_READ);
    }
    size_t PageSize() const { return page_; }
    char* ReadWrite() const { return base_; }
    char* ReadOnly() const { return base_ + page_; }
    char* NoAccess() const { return base_ + 2 * page_; }
    char* Unmapped() const { return base_ + 3 * page_; }

private:
    size_t page_ = 0;
    char* base_ = nullptr;
};

class HostMemory : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        platform::UseCrossMemoryCallsForTesting(GetParam());
        ASSERT_TRUE(pages.Ok());
    }
    void TearDown() override { platform::UseCrossMemoryCallsForTesting(true); }
    Pages pages;
};

TEST_P(HostMemory, NumbersAreNotPointers) {
    for (uintptr_t value : {uintptr_t{0}, uintptr_t{1}, uintptr_t{21}, uintptr_t{0xFFFF}}) {
        const auto* address = reinterpret_cast<const void*>(value);
        EXPECT_FALSE(platform::CouldBeHostPointer(address)) << value;
        EXPECT_FALSE(platform::IsHostMemoryReadable(address, 1)) << value;
    }
    EXPECT_TRUE(platform::CouldBeHostPointer(reinterpret_cast<const void*>(0x10000)));
    // The float bits of one second, as a host sent them in place of a pointer to the time.
    EXPECT_FALSE(platform::IsHostMemoryReadable(reinterpret_cast<const void*>(0x3f800000), 8));
    EXPECT_FALSE(platform::IsHostMemoryReadable(reinterpret_cast<const void*>(UINTPTR_MAX - 3), 8));
}

TEST_P(HostMemory, AccessFollowsThePages) {
    const size_t page = pages.PageSize();
    EXPECT_TRUE(platform::IsHostMemoryReadable(pages.ReadWrite(), page));
    EXPECT_TRUE(platform::IsHostMemoryWritable(pages.ReadWrite(), page));
    EXPECT_TRUE(platform::IsHostMemoryReadable(pages.ReadOnly(), page));
    EXPECT_FALSE(platform::IsHostMemoryWritable(pages.ReadOnly(), 8));
    EXPECT_FALSE(platform::IsHostMemoryReadable(pages.NoAccess(), 8));
    EXPECT_FALSE(platform::IsHostMemoryReadable(pages.Unmapped(), 8));
    // Ranges that start in good memory and run into worse.
    EXPECT_TRUE(platform::IsHostMemoryReadable(pages.ReadOnly() - 8, 16));
    EXPECT_FALSE(platform::IsHostMemoryWritable(pages.ReadOnly() - 8, 16));
    EXPECT_FALSE(platform::IsHostMemoryReadable(pages.NoAccess() - 8, 16));
}

TEST_P(HostMemory, WritableCheckChangesNothing) {
    char* target = pages.ReadOnly() - 4;
    std::memcpy(target, "abcd", 4);
    EXPECT_FALSE(platform::IsHostMemoryWritable(target, 8));
    EXPECT_EQ(std::memcmp(target, "abcd", 4), 0);
    EXPECT_TRUE(platform::IsHostMemoryWritable(target, 4));
    EXPECT_EQ(std::memcmp(target, "abcd", 4), 0);
}

TEST_P(HostMemory, CopiesInAndOut) {
    double seconds = 1.25;
    double copy = 0.0;
    EXPECT_TRUE(platform::ReadHostMemory(&seconds, &copy, sizeof copy));
    EXPECT_EQ(copy, 1.25);
    EXPECT_FALSE(platform::ReadHostMemory(pages.NoAccess() - 4, &copy, sizeof copy));

    const double written = 2.5;
    EXPECT_TRUE(platform::WriteHostMemory(&copy, &written, sizeof written));
    EXPECT_EQ(copy, 2.5);
    // A write that would run into the read-only page writes nothing at all.
    char* target = pages.ReadOnly() - 4;
    std::memcpy(target, "abcd", 4);
    EXPECT_FALSE(platform::WriteHostMemory(target, "12345678", 8));
    EXPECT_EQ(std::memcmp(target, "abcd", 4), 0);
    EXPECT_FALSE(platform::WriteHostMemory(pages.Unmapped(), &written, sizeof written));
}

TEST_P(HostMemory, TextsEndAtTheirTerminator) {
    std::string text;
    EXPECT_TRUE(platform::ReadHostText("fxhost", 64, text));
    EXPECT_EQ(text, "fxhost");
    // A text that ends on the last byte before an inaccessible page.
    char* last = pages.NoAccess() - 3;
    pages.FillReadOnly(last, "ok", 3);
    EXPECT_TRUE(platform::ReadHostText(last, 64, text));
    EXPECT_EQ(text, "ok");
    // One that runs into it without a terminator, one too long, and numbers.
    pages.FillReadOnly(last, "bad", 3);
    EXPECT_FALSE(platform::ReadHostText(last, 64, text));
    EXPECT_FALSE(platform::ReadHostText("toolong", 3, text));
    EXPECT_FALSE(platform::ReadHostText(reinterpret_cast<const char*>(1), 64, text));
    EXPECT_FALSE(platform::ReadHostText(pages.Unmapped(), 64, text));
}

// Records on the caller's stack are read without a system call; anything else is asked about.
TEST_P(HostMemory, CallersStackIsKnownWithoutAsking) {
    const double seconds = 1.5;
    EXPECT_TRUE(platform::IsOnCallersStack(&seconds, sizeof seconds));
    const auto heap = std::make_unique<double>(2.5);
    EXPECT_FALSE(platform::IsOnCallersStack(heap.get(), sizeof(double)));
    EXPECT_FALSE(platform::IsOnCallersStack(pages.ReadWrite(), 8));
    EXPECT_FALSE(platform::IsOnCallersStack(reinterpret_cast<const void*>(uintptr_t{16}), 8));
    // Above the top of the stack (where Windows puts its heaps, the stack being low in the address space).
    EXPECT_FALSE(platform::IsOnCallersStack(reinterpret_cast<const void*>(UINTPTR_MAX - 64), 8));
    double copy = 0.0;
    EXPECT_TRUE(platform::ReadHostMemory(&seconds, &copy, sizeof copy));
    EXPECT_EQ(copy, 1.5);
    EXPECT_TRUE(platform::ReadHostMemory(heap.get(), &copy, sizeof copy));
    EXPECT_EQ(copy, 2.5);
}

INSTANTIATE_TEST_SUITE_P(Checks, HostMemory, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "CrossMemoryCalls" : "Pipe"; });

}  // namespace
