// Nanoseconds per value of the bit-field routines and the quantised codec
// on a field of the driver's largest size, each beside the floor: a loop
// that only converts the doubles to 64-bit integers and back, timed again
// next to every figure (floor_ns) and given as the ratio x_floor.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELMAR_BENCH=ON
//   cmake --build build-bench --target bench_codec
//   build-bench/bench/bench_codec --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "packing/packing.h"

using toolkit::gbytesb;
using toolkit::machtyp;
using toolkit::pavodl;
using toolkit::sbytesb;

namespace {

constexpr std::int64_t field_size = 18528;

// A smooth temperature-like field with some small-scale noise, no zeros.
std::vector<double> sample_field() {
    std::vector<double> x(field_size);
    std::uint64_t state = 12345;
    for (std::int64_t i = 0; i < field_size; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double noise = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
        x[static_cast<std::size_t>(i)] =
            250.0 + 40.0 * std::sin(0.01 * static_cast<double>(i)) + noise;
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

[[gnu::noinline]] void to_integers_and_back(std::span<double> x, std::span<std::int64_t> ix) {
    for (std::size_t i = 0; i < x.size(); ++i) ix[i] = static_cast<std::int64_t>(x[i]);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(ix[i]);
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The floor per value, measured again beside every figure.
double floor_per_value() {
    std::vector<double> x = sample_field();
    std::vector<std::int64_t> ix(x.size());
    constexpr int rounds = 500;
    const Clock::time_point start = Clock::now();
    for (int k = 0; k < rounds; ++k) {
        to_integers_and_back(x, ix);
        benchmark::ClobberMemory();
    }
    return seconds_since(start) / (rounds * static_cast<double>(field_size));
}

// ns per value of the timed loop, the floor and their ratio.
void report(benchmark::State& state, double seconds) {
    const double per_value = seconds / (static_cast<double>(state.iterations()) * field_size);
    const double floor = floor_per_value();
    state.counters["ns_per_value"] = per_value * 1e9;
    state.counters["floor_ns"] = floor * 1e9;
    state.counters["x_floor"] = per_value / floor;
}

void BM_Floor(benchmark::State& state) {
    std::vector<double> x = sample_field();
    std::vector<std::int64_t> ix(x.size());
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        to_integers_and_back(x, ix);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    report(state, seconds_since(start));
}

void BM_Sbytesb(benchmark::State& state) {
    machtyp = {1, 1};
    const std::int64_t nbits = state.range(0);
    const std::vector<std::int64_t> j = sample_integers(nbits);
    std::vector<std::int64_t> words(packed_words(nbits));
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        sbytesb(words, j, nbits, field_size);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    report(state, seconds_since(start));
}

void BM_Gbytesb(benchmark::State& state) {
    machtyp = {1, 1};
    const std::int64_t nbits = state.range(0);
    std::vector<std::int64_t> j = sample_integers(nbits);
    std::vector<std::int64_t> words(packed_words(nbits));
    sbytesb(words, j, nbits, field_size);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        gbytesb(words, j, nbits, field_size);
        benchmark::DoNotOptimize(j.data());
        benchmark::ClobberMemory();
    }
    report(state, seconds_since(start));
}

// Packing leaves the field as it reads back; packing that again does the
// same work, so the field is packed over and over in place.
void BM_PavodlPack(benchmark::State& state) {
    machtyp = {1, 1};
    const std::int64_t nbits = state.range(0);
    std::vector<double> x = sample_field();
    std::vector<std::int64_t> words(packed_words(nbits));
    double xmin = 0, xmax = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        pavodl(x, words, field_size, nbits, xmin, xmax, 1);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    report(state, seconds_since(start));
}

void BM_PavodlUnpack(benchmark::State& state) {
    machtyp = {1, 1};
    const std::int64_t nbits = state.range(0);
    std::vector<double> x = sample_field();
    std::vector<std::int64_t> words(packed_words(nbits));
    double xmin = 0, xmax = 0;
    pavodl(x, words, field_size, nbits, xmin, xmax, 1);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        pavodl(x, words, field_size, nbits, xmin, xmax, -1);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    report(state, seconds_since(start));
}

}  // namespace

BENCHMARK(BM_Floor);
BENCHMARK(BM_Sbytesb)->Arg(16)->Arg(32);
BENCHMARK(BM_Gbytesb)->Arg(16)->Arg(32);
BENCHMARK(BM_PavodlPack)->Arg(16)->Arg(32);
BENCHMARK(BM_PavodlUnpack)->Arg(16)->Arg(32);

BENCHMARK_MAIN();
