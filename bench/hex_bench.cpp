// Loading and saving the largest image a programmer holds (8 MiB) as Intel HEX.

#include <benchmark/benchmark.h>

#include <random>

#include "files/file_loader.h"

namespace {

using drumlo::files::FileLoader;
using drumlo::files::MemoryImage;
using drumlo::files::TextLines;

// 8 MiB, 8,388,608 bytes: the image size and the byte count each iteration adds to the throughput
// figure.
constexpr std::uint32_t kImageSize = 8u * 1024 * 1024;

// The fixed seed gives every run, and both benchmarks, the same bytes.
MemoryImage randomImage() {
    MemoryImage h(kImageSize);
    std::mt19937 rng(1);
    for (auto& b : h.bytes()) b = static_cast<std::uint8_t>(rng());
    return h;
}

void BM_FormatIntel8MiB(benchmark::State& state) {
    const MemoryImage h = randomImage();
    for (auto _ : state) {
        // The whole image is formatted again in each iteration; DoNotOptimize keeps the unused
        // text from being dropped.
        std::string text = FileLoader::formatText(h, drumlo::files::SaveFormat::Intel);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_FormatIntel8MiB)->Unit(benchmark::kMillisecond);

void BM_LoadIntel8MiB(benchmark::State& state) {
    // The text is formatted once, before the loop, so only splitting into lines and parsing are
    // timed.
    const std::string text =
        FileLoader::formatText(randomImage(), drumlo::files::SaveFormat::Intel);
    MemoryImage h(kImageSize);
    for (auto _ : state) {
        const TextLines lines(text);
        const int rc = FileLoader::loadFromString(h, lines, drumlo::files::Dialect::Auto);
        // A failed load marks the run as an error instead of giving it a figure.
        if (rc != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(h.bytes().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_LoadIntel8MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
