// What an instance costs before any GL: hosts construct the effect for metadata queries and for every
// instantiation, and construction assembles and rewrites the whole main program text.
#include <benchmark/benchmark.h>

#include <string>

#include "effects/spotwhirl/KALO_Spotwhirl.h"
#include "framework/ShaderAssembly.h"

namespace {

void ConstructEffect(benchmark::State& state) {
    for (auto _ : state) {
        KALO_Spotwhirl effect;
        benchmark::DoNotOptimize(effect.GetFragmentShader().size());
    }
}
BENCHMARK(ConstructEffect);

void RewriteLibrary(benchmark::State& state) {
    const std::string library = fx::CommonLibraryText();
    for (auto _ : state) benchmark::DoNotOptimize(fx::RewriteSafeMath(library));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(library.size()));
}
BENCHMARK(RewriteLibrary);

}  // namespace
