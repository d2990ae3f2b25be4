// The same result file on every host: kelmar run on the same inputs as it
// is, with the C library's FMA, AVX2 and AVX-512 code masked (as on a
// processor without them), built without optimisation, and built by
// another compiler for this processor, writes the same bytes. The C library chooses its own exp by processor at load time: the
// reduction's exponential is the program's own, so the mask changes
// nothing, and no contraction or reordering lets -O0 and -O2 differ.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/job.h"

namespace {

using job::Field;

// Masks every variant the C library could pick its exp or log by (glibc's
// hardware-capability tunable, the names it has from glibc 2.33 on).
constexpr const char* without_fma_or_avx = "glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX512F";

// A T42 grid of 128 x 64 points, 6 steps on 3 levels, the results packed
// at `density`; density 1 keeps every bit of every pressure.
void write_inputs(const support::TempDir& dir, std::int64_t density) {
    constexpr std::int64_t d1 = 128, d2 = 64;
    constexpr std::size_t points = d1 * d2;
    std::vector<Field> t, p;
    for (int s = 0; s < 6; ++s) {
        for (int l = 0; l < 3; ++l)
            t.push_back({"GRID", 6 * s, "TEMP", 500 + 200 * l, d1, d2, 0, 1,
                         job::smooth(points, 200.0 + 20.0 * l, 305.0, 7 * s + l + 1)});
        p.push_back({"GRID", 6 * s, "LNSP", 1, d1, d2, 0, density,
                     job::smooth(points, 10.9, 11.6, 11 * s + 2)});
    }
    job::write_dataset(dir / "t.d", t);
    job::write_dataset(dir / "lnsp.d", p);
    job::write_dataset(dir / "phis.d", {{"GRID", 0, "PHIS", 1, d1, d2, 0, 1,
                                         job::smooth(points, -400.0, 52000.0, 5)}});
    support::write_file(dir / "card", job::card("0.0065", "0"));
}

// Runs `program` in dir as a job script would, with GLIBC_TUNABLES set to
// `tunables` when it is not empty; returns its result file.
std::string result_of(const std::string& program, const support::TempDir& dir,
                      const std::string& tunables, const std::string& result) {
    const std::vector<std::string> args = {"t.d", "lnsp.d", "phis.d", result, "card"};
    const support::RunResult r = support::run_in_child(
        [&] {
            if (!tunables.empty()) ::setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
            support::exec_program(program, args, "kelmar");
        },
        dir.path(), 60);
    EXPECT_EQ(r.exit_status, 0) << program << " " << tunables << ": " << r.out << r.err;
    return support::read_file(dir / result);
}

class BitIdentity : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(BitIdentity, MaskedCpuVariantsAndAnUnoptimisedBuildWriteTheSameFile) {
    support::TempDir dir;
    write_inputs(dir, GetParam());
    const std::string native = result_of(support::kelmar_binary(), dir, "", "native.d");
    ASSERT_GT(native.size(), 6u * 128 * 64 * 4);
    EXPECT_TRUE(native == result_of(support::kelmar_binary(), dir, without_fma_or_avx, "masked.d"))
        << "with " << without_fma_or_avx;
    EXPECT_TRUE(native == result_of(KELMAR_UNOPTIMISED_BINARY, dir, "", "O0.d")) << "at -O0";
    EXPECT_TRUE(native ==
                result_of(KELMAR_UNOPTIMISED_BINARY, dir, without_fma_or_avx, "O0_masked.d"))
        << "at -O0 with " << without_fma_or_avx;
}

// Built by clang at -O3 for this processor (where the build has clang), the
// program writes the same bytes as the build's own.
TEST_P(BitIdentity, AnotherCompilerAndMarchWriteTheSameFile) {
#ifdef KELMAR_CLANG_BINARY
    support::TempDir dir;
    write_inputs(dir, GetParam());
    const std::string native = result_of(support::kelmar_binary(), dir, "", "native.d");
    ASSERT_GT(native.size(), 6u * 128 * 64 * 4);
    EXPECT_TRUE(native == result_of(KELMAR_CLANG_BINARY, dir, "", "clang.d"))
        << "by clang -O3 -march=native";
#else
    GTEST_SKIP() << "no clang++ for a second build";
#endif
}

INSTANTIATE_TEST_SUITE_P(Densities, BitIdentity, ::testing::Values(1, 2));

}  // namespace
