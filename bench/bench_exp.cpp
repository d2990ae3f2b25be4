// Nanoseconds per value of the reduction's exponential (driver/exponential.h)
// beside the C library's exp, on a field of the driver's default size: the
// reduction's arguments (log surface pressure plus the column term, about
// 10.9 to 11.6) and arguments over -1 to 12. ns_per_value is the figure to
// compare; each width of the program's exponential is timed on its own
// where the processor has it.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELMAR_BENCH=ON
//   cmake --build build-bench --target bench_exp
//   build-bench/bench/bench_exp --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "driver/exponential.h"

namespace {

constexpr std::size_t field_size = 18528;

std::vector<double> arguments(double lo, double hi) {
    std::vector<double> x(field_size);
    std::uint64_t state = 4242;
    for (double& v : x) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        v = lo + (hi - lo) * (static_cast<double>(state >> 11) * 0x1.0p-53);
    }
    return x;
}

// Seconds per value (shown with an SI prefix: 2.7n is 2.7 ns).
void per_value(benchmark::State& state) {
    state.counters["ns_per_value"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(field_size),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void C_library_exp(benchmark::State& state, double lo, double hi) {
    const std::vector<double> x = arguments(lo, hi);
    std::vector<double> y(field_size);
    for (auto _ : state) {
        for (std::size_t i = 0; i < field_size; ++i) y[i] = std::exp(x[i]);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void program_exponentials(benchmark::State& state, double lo, double hi, int width) {
    const auto w = static_cast<exponential_paths::Width>(width);
    if (!exponential_paths::supported(w)) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    const std::vector<double> x = arguments(lo, hi);
    std::vector<double> y(field_size);
    for (auto _ : state) {
        exponential_paths::exponentials(x, y, w);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void program_exponential_one_at_a_time(benchmark::State& state, double lo, double hi) {
    const std::vector<double> x = arguments(lo, hi);
    std::vector<double> y(field_size);
    for (auto _ : state) {
        for (std::size_t i = 0; i < field_size; ++i) y[i] = exponential(x[i]);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void exact_exponential(benchmark::State& state) {
    const std::vector<double> x = arguments(-1.0, 12.0);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(exponential_paths::exact_exponential(x[i]));
        i = (i + 1) % field_size;
    }
}

constexpr double reduction_lo = 10.9, reduction_hi = 11.6;

}  // namespace

BENCHMARK_CAPTURE(C_library_exp, reduction, reduction_lo, reduction_hi);
BENCHMARK_CAPTURE(program_exponentials, reduction_widest, reduction_lo, reduction_hi,
                  static_cast<int>(exponential_paths::widest_width()));
BENCHMARK_CAPTURE(program_exponentials, reduction_sse2, reduction_lo, reduction_hi,
                  static_cast<int>(exponential_paths::Width::sse2));
BENCHMARK_CAPTURE(program_exponentials, reduction_avx2, reduction_lo, reduction_hi,
                  static_cast<int>(exponential_paths::Width::avx2));
BENCHMARK_CAPTURE(program_exponentials, reduction_avx512, reduction_lo, reduction_hi,
                  static_cast<int>(exponential_paths::Width::avx512));
BENCHMARK_CAPTURE(program_exponential_one_at_a_time, reduction, reduction_lo, reduction_hi);
BENCHMARK_CAPTURE(C_library_exp, minus1_to_12, -1.0, 12.0);
BENCHMARK_CAPTURE(program_exponentials, minus1_to_12_widest, -1.0, 12.0,
                  static_cast<int>(exponential_paths::widest_width()));
BENCHMARK(exact_exponential);

BENCHMARK_MAIN();
