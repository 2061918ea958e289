// Checks on memory a host hands over through plugMain before the plug-in reads or writes it.
//
// Hosts put numbers (parameter indices, the float bits of a time) where a pointer belongs, and pass records
// that are freed or never committed. Every check here asks the system about the memory at the time of the
// call and remembers nothing: the same address may be valid in one call and gone in the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Below this no system maps memory for a process; such a value is a number a host put in a pointer's place.
constexpr uintptr_t kLowestHostAddress = uintptr_t{64} * 1024;

// False for null and for values below 64 KiB: those are never pointers.
bool CouldBeHostPointer(const void* address) noexcept;

// True when all `size` bytes from `address` are committed memory the process may read (or read and write).
// Neither faults, whatever the address; the writable check leaves the bytes as they were.
bool IsHostMemoryReadable(const void* address, size_t size) noexcept;
bool IsHostMemoryWritable(void* address, size_t size) noexcept;

// True when all `size` bytes lie in the calling thread's stack above the current frame: memory that is
// certainly there and readable, known without a system call. Hosts keep the records of the per-frame codes
// (the time, the process record and its textures) on their stack, so most frames take this path.
bool IsOnCallersStack(const void* address, size_t size) noexcept;

// Copies a host record into our memory, or fills one of the host's: false, without faulting, when the host
// memory is not all readable (writable). A failed read leaves `destination` unspecified. A read from the
// caller's stack asks no one.
bool ReadHostMemory(const void* source, void* destination, size_t size) noexcept;
bool WriteHostMemory(void* destination, const void* source, size_t size) noexcept;

// A NUL-terminated host text of at most `maxLength` characters: false when the address is not readable up
// to its terminator, or the text is longer.
bool ReadHostText(const char* text, size_t maxLength, std::string& out);

// Linux: the checks use the kernel's cross-memory calls and fall back to a pipe where a container refuses
// those; tests switch the calls off to run the fallback here. No effect on Windows.
void UseCrossMemoryCallsForTesting(bool use) noexcept;

}  // namespace platform
