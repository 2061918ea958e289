// What checking a host pointer costs a plugMain call: the time record of code 20 (8 bytes), the process
// record of code 17 with its texture list and one texture (three reads), a string buffer checked writable,
// and a number refused without asking the system. Each with the kernel's cross-memory calls and with the pipe
// used where a container refuses them, and the reads both from the caller's stack (where hosts keep these
// records, found without a system call) and from the heap (where the system is asked). Compare with the plain
// copy; the machine is shared, so the ratio matters more than the nanoseconds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "ffgl/FFGLTypes.h"
#include "platform/HostMemory.h"

namespace {

void SetMethod(const benchmark::State& state) {
    platform::UseCrossMemoryCallsForTesting(state.range(0) != 0);
}

void PlainCopyOfTheTime(benchmark::State& state) {
    double seconds = 1.5;
    double copy = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&seconds);
        std::memcpy(&copy, &seconds, sizeof copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(PlainCopyOfTheTime);

void NotAPointer(benchmark::State& state) {
    const auto* floatBits = reinterpret_cast<const void*>(uintptr_t{21});
    double copy = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(platform::ReadHostMemory(floatBits, &copy, sizeof copy));
}
BENCHMARK(NotAPointer);

// Float bits of a time, above 64 KiB: the system is asked and says the memory is not there.
void UnmappedAddress(benchmark::State& state) {
    SetMethod(state);
    const auto* floatBits = reinterpret_cast<const void*>(uintptr_t{0x3f800000});
    double copy = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(platform::ReadHostMemory(floatBits, &copy, sizeof copy));
    platform::UseCrossMemoryCallsForTesting(true);
}
BENCHMARK(UnmappedAddress)->Arg(1)->Arg(0);

void ReadTheTime(const double& seconds, benchmark::State& state) {
    SetMethod(state);
    double copy = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::ReadHostMemory(&seconds, &copy, sizeof copy));
        benchmark::DoNotOptimize(copy);
    }
    platform::UseCrossMemoryCallsForTesting(true);
}

void ReadTheTimeOnTheStack(benchmark::State& state) {
    const double seconds = 1.5;
    ReadTheTime(seconds, state);
}
BENCHMARK(ReadTheTimeOnTheStack)->Arg(1)->Arg(0);

void ReadTheTimeOnTheHeap(benchmark::State& state) {
    const auto seconds = std::make_unique<double>(1.5);
    ReadTheTime(*seconds, state);
}
BENCHMARK(ReadTheTimeOnTheHeap)->Arg(1)->Arg(0);

// The process record, its one-entry texture list and the texture, where the host keeps them.
struct HostFrame {
    ffgl::FFGLTextureStruct texture{1920, 1080, 1920, 1080, 7};
    ffgl::FFGLTextureStruct* textures[1] = {&texture};
    ffgl::ProcessOpenGLStruct process{1, textures, 3};
};

void ReadTheProcessRecord(const HostFrame& frame, benchmark::State& state) {
    SetMethod(state);
    for (auto _ : state) {
        ffgl::ProcessOpenGLStruct record{};
        ffgl::FFGLTextureStruct* pointers[1] = {};
        ffgl::FFGLTextureStruct copy{};
        benchmark::DoNotOptimize(platform::ReadHostMemory(&frame.process, &record, sizeof record) &&
                                 platform::ReadHostMemory(record.inputTextures, pointers, sizeof pointers) &&
                                 platform::ReadHostMemory(pointers[0], &copy, sizeof copy));
        benchmark::DoNotOptimize(copy);
    }
    platform::UseCrossMemoryCallsForTesting(true);
}

void ReadTheProcessRecordOnTheStack(benchmark::State& state) {
    const HostFrame frame;
    ReadTheProcessRecord(frame, state);
}
BENCHMARK(ReadTheProcessRecordOnTheStack)->Arg(1)->Arg(0);

void ReadTheProcessRecordOnTheHeap(benchmark::State& state) {
    const auto frame = std::make_unique<HostFrame>();
    ReadTheProcessRecord(*frame, state);
}
BENCHMARK(ReadTheProcessRecordOnTheHeap)->Arg(1)->Arg(0);

void WritableStringBuffer(benchmark::State& state) {
    SetMethod(state);
    char buffer[64] = {};
    for (auto _ : state) benchmark::DoNotOptimize(platform::IsHostMemoryWritable(buffer, sizeof buffer));
    platform::UseCrossMemoryCallsForTesting(true);
}
BENCHMARK(WritableStringBuffer)->Arg(1)->Arg(0);

}  // namespace
