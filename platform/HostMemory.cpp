#include "platform/HostMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#endif

namespace platform {
namespace {

// The smallest page any of our systems uses: a piece of memory that lies within one such page is readable
// (writable) as a whole or not at all.
constexpr uintptr_t kPageSize = 4096;

uintptr_t AddressOf(const void* address) {
    return reinterpret_cast<uintptr_t>(address);
}

// True when [address, address + size) wraps past the top of the address space.
bool Wraps(const void* address, size_t size) {
    return size > UINTPTR_MAX - AddressOf(address);
}

// The bytes from `address` to the end of its page, at most `size`.
size_t ToPageEnd(uintptr_t address, size_t size) {
    return std::min<size_t>(size, kPageSize - (address % kPageSize));
}

#if defined(_WIN32)

enum class Access { kRead, kWrite };

// Every region the range touches must be committed and allow the access; guard pages count as not
// accessible, since touching one raises an exception in the host's thread.
bool RegionsAllow(const void* address, size_t size, Access access) {
    constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    constexpr DWORD kWritable =
        PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    uintptr_t at = AddressOf(address);
    const uintptr_t end = at + size;
    while (at < end) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) == 0) return false;
        if (region.State != MEM_COMMIT) return false;
        if ((region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0) return false;
        if ((region.Protect & (access == Access::kWrite ? kWritable : kReadable)) == 0) return false;
        const uintptr_t regionEnd = AddressOf(region.BaseAddress) + region.RegionSize;
        if (regionEnd <= at) return false;
        at = regionEnd;
    }
    return true;
}

bool Readable(const void* address, size_t size) {
    return RegionsAllow(address, size, Access::kRead);
}

bool Writable(void* address, size_t size) {
    return RegionsAllow(address, size, Access::kWrite);
}

bool CopyIn(const void* source, void* destination, size_t size) {
    if (!Readable(source, size)) return false;
    std::memcpy(destination, source, size);
    return true;
}

bool CopyOut(void* destination, const void* source, size_t size) {
    if (!Writable(destination, size)) return false;
    std::memcpy(destination, source, size);
    return true;
}

#else

// The kernel copies between our own addresses and reports a fault as EFAULT instead of a signal. The
// cross-memory calls do it in one system call; containers may refuse them (ENOSYS, EPERM), and then a pipe
// does the same job in two: writing host memory into it checks that memory is readable, reading from it into
// host memory checks that memory is writable.
enum class Outcome { kDone, kFault, kRefused };

std::atomic<bool> crossMemoryRefused{false};

Outcome CrossMemoryCopy(void* ours, const void* theirs, size_t size, bool intoTheirs) {
    iovec local{ours, size};
    iovec remote{const_cast<void*>(theirs), size};
    // getpid() every time: a forked child must look at its own memory, not its parent's.
    const ssize_t copied = intoTheirs ? process_vm_writev(getpid(), &local, 1, &remote, 1, 0)
                                      : process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (copied >= 0 && static_cast<size_t>(copied) == size) return Outcome::kDone;
    if (copied < 0 && (errno == ENOSYS || errno == EPERM)) return Outcome::kRefused;
    return Outcome::kFault;
}

// One pipe for the process, used under a lock, always left empty.
class CheckPipe {
public:
    CheckPipe() {
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    }
    ~CheckPipe() {
        if (fds_[0] >= 0) close(fds_[0]);
        if (fds_[1] >= 0) close(fds_[1]);
    }
    CheckPipe(const CheckPipe&) = delete;
    CheckPipe& operator=(const CheckPipe&) = delete;

    // Through the pipe from `from` to `to`, in pieces that never cross a page of either side; at most one
    // page at a time is in the pipe, far below its capacity.
    bool Copy(const void* from, void* to, size_t size) {
        if (fds_[0] < 0) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        size_t done = 0;
        while (done < size) {
            const char* source = static_cast<const char*>(from) + done;
            char* target = static_cast<char*>(to) + done;
            const size_t piece = ToPageEnd(AddressOf(target), ToPageEnd(AddressOf(source), size - done));
            // The system calls themselves, not the C library's wrappers: a sanitizer's wrapper checks the
            // range against the objects it knows and stops the process, and finding out whether the memory
            // is there, without faulting, is the kernel's job here.
            const auto in = static_cast<ssize_t>(syscall(SYS_write, fds_[1], source, piece));
            if (in != static_cast<ssize_t>(piece)) return Drain();
            const auto out = static_cast<ssize_t>(syscall(SYS_read, fds_[0], target, piece));
            if (out != static_cast<ssize_t>(piece)) return Drain();
            done += piece;
        }
        return true;
    }

private:
    // Empties the pipe after a fault; always false.
    bool Drain() {
        char sink[256];
        while (read(fds_[0], sink, sizeof sink) > 0) {
        }
        return false;
    }

    int fds_[2] = {-1, -1};
    std::mutex mutex_;
};

CheckPipe& ThePipe() {
    static CheckPipe pipe;
    return pipe;
}

// Reads host memory into ours: the kernel faults, we do not.
bool CopyIn(const void* source, void* destination, size_t size) {
    if (!crossMemoryRefused.load(std::memory_order_relaxed)) {
        const Outcome outcome = CrossMemoryCopy(destination, source, size, false);
        if (outcome != Outcome::kRefused) return outcome == Outcome::kDone;
        crossMemoryRefused.store(true, std::memory_order_relaxed);
    }
    return ThePipe().Copy(source, destination, size);
}

// Page by page: read the bytes and write the same bytes back, so that a page that may be read but not
// written fails without anything changing.
bool Writable(void* address, size_t size) {
    char page[kPageSize];
    size_t done = 0;
    while (done < size) {
        char* target = static_cast<char*>(address) + done;
        const size_t piece = ToPageEnd(AddressOf(target), size - done);
        if (!crossMemoryRefused.load(std::memory_order_relaxed)) {
            Outcome outcome = CrossMemoryCopy(page, target, piece, false);
            if (outcome == Outcome::kDone) outcome = CrossMemoryCopy(page, target, piece, true);
            if (outcome == Outcome::kFault) return false;
            if (outcome == Outcome::kDone) {
                done += piece;
                continue;
            }
            crossMemoryRefused.store(true, std::memory_order_relaxed);
        }
        // Through the pipe from the page onto itself.
        if (!ThePipe().Copy(target, target, piece)) return false;
        done += piece;
    }
    return true;
}

bool Readable(const void* address, size_t size) {
    char page[kPageSize];
    size_t done = 0;
    while (done < size) {
        const char* at = static_cast<const char*>(address) + done;
        const size_t piece = ToPageEnd(AddressOf(at), size - done);
        if (!CopyIn(at, page, piece)) return false;
        done += piece;
    }
    return true;
}

bool CopyOut(void* destination, const void* source, size_t size) {
    // Within one page the write is all or nothing, so the kernel's copy is the check; a longer range is
    // checked whole first so that a fault midway leaves nothing half written.
    const uintptr_t at = AddressOf(destination);
    if (ToPageEnd(at, size) == size && !crossMemoryRefused.load(std::memory_order_relaxed)) {
        const Outcome outcome = CrossMemoryCopy(const_cast<void*>(source), destination, size, true);
        if (outcome != Outcome::kRefused) return outcome == Outcome::kDone;
        crossMemoryRefused.store(true, std::memory_order_relaxed);
    }
    if (!Writable(destination, size)) return false;
    std::memcpy(destination, source, size);
    return true;
}

#endif

// The calling thread's stack, lowest and one past the highest address. Windows keeps them in the thread's
// information block; on Linux they are looked up once per thread (they do not change while it lives).
struct StackBounds {
    uintptr_t low = 0;
    uintptr_t high = 0;
};

#if !defined(_WIN32)
// Each thread's bounds are kept under a thread-specific key rather than in a thread_local: the library is
// loaded and unloaded by hosts, and a thread_local of a library that was unloaded leaves other threads (and
// leak checkers walking them) with a dangling block. The key's destructor is the C library's free, which
// outlives this library; a thread still running when the library is unloaded keeps its 16 bytes.
pthread_key_t stackBoundsKey;
bool stackBoundsKeyMade = false;

void MakeStackBoundsKey() {
    stackBoundsKeyMade = pthread_key_create(&stackBoundsKey, std::free) == 0;
}

// The key goes with the library, so a host that loads it again and again does not run out of keys.
__attribute__((destructor)) void DeleteStackBoundsKey() {
    if (!stackBoundsKeyMade) return;
    stackBoundsKeyMade = false;
    pthread_key_delete(stackBoundsKey);
}

StackBounds LookUpStack() {
    StackBounds bounds;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return bounds;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0)
        bounds = {AddressOf(low), AddressOf(low) + size};
    pthread_attr_destroy(&attributes);
    return bounds;
}
#endif

StackBounds CurrentStack() {
#if defined(_WIN32)
    const auto* block = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
    return {AddressOf(block->StackLimit), AddressOf(block->StackBase)};
#else
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, MakeStackBoundsKey);
    if (!stackBoundsKeyMade) return LookUpStack();
    if (const auto* known = static_cast<const StackBounds*>(pthread_getspecific(stackBoundsKey)))
        return *known;
    const StackBounds bounds = LookUpStack();
    if (bounds.high == 0) return bounds;
    auto* kept = static_cast<StackBounds*>(std::malloc(sizeof(StackBounds)));
    if (kept == nullptr) return bounds;
    *kept = bounds;
    if (pthread_setspecific(stackBoundsKey, kept) != 0) std::free(kept);
    return bounds;
#endif
}

// The common refusals: no pointer at all, or a range past the top of the address space.
bool Plausible(const void* address, size_t size) {
    return CouldBeHostPointer(address) && !Wraps(address, size);
}

}  // namespace

bool CouldBeHostPointer(const void* address) noexcept {
    return AddressOf(address) >= kLowestHostAddress;
}

bool IsHostMemoryReadable(const void* address, size_t size) noexcept {
    return Plausible(address, size) && Readable(address, size);
}

bool IsHostMemoryWritable(void* address, size_t size) noexcept {
    return Plausible(address, size) && Writable(address, size);
}

bool IsOnCallersStack(const void* address, size_t size) noexcept {
    if (!Plausible(address, size)) return false;
    // Everything from this frame up to the top of the stack belongs to live frames, ours and our callers',
    // and is mapped. A thread running on a stack of its own making (a fibre) is not inside the bounds, and
    // then nothing is assumed.
    const uintptr_t frame = AddressOf(__builtin_frame_address(0));
    const StackBounds stack = CurrentStack();
    if (frame < stack.low || frame >= stack.high) return false;
    const uintptr_t start = AddressOf(address);
    return start >= frame && start < stack.high && size <= stack.high - start;
}

bool ReadHostMemory(const void* source, void* destination, size_t size) noexcept {
    if (!Plausible(source, size)) return false;
    if (IsOnCallersStack(source, size)) {
        std::memcpy(destination, source, size);
        return true;
    }
    return CopyIn(source, destination, size);
}

bool WriteHostMemory(void* destination, const void* source, size_t size) noexcept {
    return Plausible(destination, size) && CopyOut(destination, source, size);
}

void UseCrossMemoryCallsForTesting(bool use) noexcept {
#if defined(_WIN32)
    (void)use;
#else
    crossMemoryRefused.store(!use);
#endif
}

bool ReadHostText(const char* text, size_t maxLength, std::string& out) {
    out.clear();
    if (!CouldBeHostPointer(text)) return false;
    char piece[kPageSize];
    const char* at = text;
    // Up to the terminator, one page at a time: the text may end just before memory that is not readable.
    // Past the top of the address space the next read is refused.
    while (out.size() <= maxLength) {
        const size_t length = ToPageEnd(AddressOf(at), kPageSize);
        if (!ReadHostMemory(at, piece, length)) return false;
        const auto* end = static_cast<const char*>(std::memchr(piece, '\0', length));
        out.append(piece, end == nullptr ? length : static_cast<size_t>(end - piece));
        if (end != nullptr) return out.size() <= maxLength;
        at += length;
    }
    return false;
}

}  // namespace platform
