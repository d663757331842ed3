// Benchmarks of the faithful rendering beside the described one: the
// author's reading, the kernel's paths on one thread, and the road of one
// effect (read, made ready, applied to the quarter picture on every core).
#include "BenchInputs.h"

#include "lut/AuthorCube.h"
#include "lut/EffectRead.h"
#include "lut/FaithfulEffect.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

using namespace teintelle;

namespace {

struct Photo {
    TBitmap32 surface;
    Photo() { bench::loadPhoto(surface); }
};
const TBitmap32& benchPhoto()
{
    static const Photo loaded;
    return loaded.surface;
}

void countPixels(benchmark::State& state, std::size_t pixels)
{
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// readAuthorCubeFile on a grade of range(0)'s size.
void BM_ReadAuthorCube(benchmark::State& state)
{
    const std::string path = bench::gradeCubeFile(int(state.range(0)));
    const auto bytes = std::int64_t(std::filesystem::file_size(path));
    for (auto _ : state)
        benchmark::DoNotOptimize(readAuthorCubeFile(path).cube.values.data());
    state.SetBytesProcessed(bytes * std::int64_t(state.iterations()));
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ReadAuthorCube)->Arg(33)->Arg(65)->Arg(129)->Unit(benchmark::kMillisecond)->UseRealTime();

// The faithful kernel alone on one thread over the photo: range(0) the
// table's size, range(1) the Path (1 portable, 2 AVX2, 3 AVX-512).
void BM_FaithfulPath(benchmark::State& state)
{
    const AuthorCube cube = readAuthorCubeFile(bench::gradeCubeFile(int(state.range(0))));
    const auto path = FaithfulKernel::Path(state.range(1));
    const FaithfulKernel kernel(cube, path);
    if (kernel.path() != path) {
        state.SkipWithError("this path is not available on this processor");
        return;
    }
    const TBitmap32& source = benchPhoto();
    const auto pixels = std::size_t(source.Width()) * std::size_t(source.Height());
    std::vector<TColor32> out(pixels);
    for (auto _ : state) {
        kernel.map(source.Bits(), out.data(), pixels);
        benchmark::DoNotOptimize(out.data());
    }
    countPixels(state, pixels);
}
BENCHMARK(BM_FaithfulPath)
    ->ArgsProduct({{17, 33, 65},
                   {int(FaithfulKernel::Path::Portable), int(FaithfulKernel::Path::Avx2),
                    int(FaithfulKernel::Path::Avx512)}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The road of one effect: range(0) the table's size, range(1) the Rendering
// (0 described, 1 faithful): the file read and made ready by
// readAppliedEffect, then applied to the photo on every core.
void BM_EffectRoad(benchmark::State& state)
{
    const std::string path = bench::gradeCubeFile(int(state.range(0)));
    const auto rendering = state.range(1) != 0 ? Rendering::Faithful : Rendering::Described;
    const TBitmap32& source = benchPhoto();
    TBitmap32 destination;
    for (auto _ : state) {
        const EffectLoad load = readAppliedEffect(path, rendering);
        if (!load.effect)
            throw std::runtime_error("not read: " + path);
        load.effect->apply(source, destination);
        benchmark::DoNotOptimize(destination.Bits());
    }
}
BENCHMARK(BM_EffectRoad)->ArgsProduct({{33, 65}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The application alone: range(0) the size, range(1) the Rendering, range(2)
// the threads (0: one per core).
void BM_EffectApply(benchmark::State& state)
{
    const auto rendering = state.range(1) != 0 ? Rendering::Faithful : Rendering::Described;
    const EffectLoad load = readAppliedEffect(bench::gradeCubeFile(int(state.range(0))), rendering);
    const TBitmap32& source = benchPhoto();
    TBitmap32 destination;
    for (auto _ : state) {
        load.effect->apply(source, destination, unsigned(state.range(2)));
        benchmark::DoNotOptimize(destination.Bits());
    }
    countPixels(state, std::size_t(source.Width()) * std::size_t(source.Height()));
}
BENCHMARK(BM_EffectApply)->ArgsProduct({{17, 33, 65}, {0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
