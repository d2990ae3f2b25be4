// Nanoseconds per value of the bit-field routines and the quantised codec
// on a field of the driver's largest size, each to be read beside the
// floor: a loop that only converts the doubles to 64-bit integers and back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "packing/packing.h"

namespace {

constexpr std::int64_t field_size = 18528;

// A smooth temperature-like field with some small-scale noise, no zeros.
std::vector<double> sample_field() {
    std::vector<double> x(field_size);
    std::uint64_t state = 12345;
    for (std::int64_t i = 0; i < field_size; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double noise = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
        x[static_cast<std::size_t>(i)] = 250.0 + 40.0 * std::sin(0.01 * static_cast<double>(i)) + noise;
    }
    return x;
}

std::vector<std::int64_t> sample_integers(std::int64_t nbits) {
    std::vector<std::int64_t> j(field_size);
    const std::int64_t mask = (std::int64_t{1} << (nbits < 31 ? nbits : 31)) - 1;
    std::uint64_t state = 777;
    for (auto& v : j) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        v = static_cast<std::int64_t>(state >> 20) & mask;
    }
    return j;
}

std::size_t packed_words(std::int64_t nbits) {
    const std::int64_t npack64 = 2 * (32 / nbits);
    return static_cast<std::size_t>((field_size + npack64 - 1) / npack64);
}

void per_value(benchmark::State& state) {
    state.counters["ns_per_value"] = benchmark::Counter(
        static_cast<double>(field_size),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

[[gnu::noinline]] void to_integers_and_back(std::span<double> x, std::span<std::int64_t> ix) {
    for (std::size_t i = 0; i < x.size(); ++i) ix[i] = static_cast<std::int64_t>(x[i]);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(ix[i]);
}

void BM_Floor(benchmark::State& state) {
    std::vector<double> x = sample_field();
    std::vector<std::int64_t> ix(x.size());
    for (auto _ : state) {
        to_integers_and_back(x, ix);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Sbytesb(benchmark::State& state) {
    machtyp = {1, 1};
    const std::int64_t nbits = state.range(0);
    const std::vector<std::int64_t> j = sample_integers(nbits);
    std::vector<std::int64_t> words(packed_words(nbits));
    for (auto _ : state) {
        sbytesb(words, j, nbits, field_size);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Gbytesb(benchmark::State& state) {
    machtyp = {1, 1};
    const std::int64_t nbits = state.range(0);
    std::vector<std::int64_t> j = sample_integers(nbits);
    std::vector<std::int64_t> words(packed_words(nbits));
    sbytesb(words, j, nbits, field_size);
    for (auto _ : state) {
        gbytesb(words, j, nbits, field_size);
        benchmark::DoNotOptimize(j.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

// Packing leaves the field as it reads back; packing that again does the
// same work, so the field is packed over and over in place.
void BM_PavodlPack(benchmark::State& state) {
    machtyp = {1, 1};
    const std::int64_t nbits = state.range(0);
    std::vector<double> x = sample_field();
    std::vector<std::int64_t> words(packed_words(nbits));
    double xmin = 0, xmax = 0;
    for (auto _ : state) {
        pavodl(x, words, field_size, nbits, xmin, xmax, 1);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_PavodlUnpack(benchmark::State& state) {
    machtyp = {1, 1};
    const std::int64_t nbits = state.range(0);
    std::vector<double> x = sample_field();
    std::vector<std::int64_t> words(packed_words(nbits));
    double xmin = 0, xmax = 0;
    pavodl(x, words, field_size, nbits, xmin, xmax, 1);
    for (auto _ : state) {
        pavodl(x, words, field_size, nbits, xmin, xmax, -1);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

// On a busy host the fastest of several repetitions is the steadiest
// figure: run with --benchmark_repetitions=N to get it as "_min".
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(BM_Floor)->ComputeStatistics("min", fastest);
BENCHMARK(BM_Sbytesb)->Arg(16)->Arg(32)->ComputeStatistics("min", fastest);
BENCHMARK(BM_Gbytesb)->Arg(16)->Arg(32)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PavodlPack)->Arg(16)->Arg(32)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PavodlUnpack)->Arg(16)->Arg(32)->ComputeStatistics("min", fastest);

BENCHMARK_MAIN();
