/*
 * Checks how lblchk turns the label at the head of a buffer into a value count, a length in words
 * and a density without sign. Table cases compare all three results exactly, while the overflow
 * cases ask just for a length too large to be met. Densities beyond 32 end the program, so those
 * calls run in a child process whose status and output are then compared.
 */
#include <gtest/gtest.h>

#include <limits>

#include "dataset/dataset.h"
#include "fixtures.h"

using toolkit::lblchk;

namespace {

// nwds is the number of values and len the buffer length in words, the 8 label words included.
// GRID 128 x 64 has 8192 values: density 1 gives 8 + 8192 = 8200, density 2 gives 8 + 2 + 4096 =
// 4106, and density 6 rounds 1365.3 up, 8 + 2 + 1366 = 1376. Density 3 has the length of 2, 5 that
// of 4, and 22 that of 32.
struct LengthCase {
    const char* kind;
    std::int64_t dim1, dim2, npack;
    // SPEC and FOUR count two values per point, and packed SPEC takes one word more: 2080 x 1 at
    // density 2 gives 8 + 3 + 2080 = 2091. A negative count stays in nwds; -15 gives a length of
    // -7 unpacked, but 10 at density 4, where it adds no words.
    std::int64_t nwds, len;
};

// The worked lengths of the record format, and the kinds and densities
// around them.
const LengthCase length_cases[] = {
    {"GRID", 128, 64, 0, 8192, 8200},  {"GRID", 128, 64, 1, 8192, 8200},
    {"GRID", 128, 64, 2, 8192, 4106},  {"GRID", 128, 64, 3, 8192, 4106},
    {"GRID", 128, 64, 4, 8192, 2058},  {"GRID", 128, 64, 5, 8192, 2058},
    {"GRID", 128, 64, -4, 8192, 2058}, {"GRID", 128, 64, 6, 8192, 1376},
    {"GRID", 128, 64, 16, 8192, 522},  {"GRID", 128, 64, 22, 8192, 266},
    {"GRID", 128, 64, 32, 8192, 266},  {"SPEC", 2080, 1, 2, 4160, 2091},
    {"FOUR", 64, 10, 4, 1280, 330},    {"LABL", 3, 7, 1, 10, 18},
    {"LABL", 0, 0, 0, 10, 18},         {"CHAR", 5, 2, 0, 10, 18},
    {"ZONL", 3, 4, 0, 12, 20},         {"ZONL", 3, 4, 4, 12, 13},
    {"GRID", 0, 64, 1, 0, 8},          {"GRID", -3, 5, 0, -15, -7},
    {"GRID", -3, 5, 4, -15, 10},       {"SPEC", 1, 1, 2, 2, 12},
};

TEST(Lblchk, LengthsFollowKindAndDensity) {
    for (const LengthCase& c : length_cases) {
        auto ibuf = fixture::buffer(c.kind, 6, "TEMP", 995, c.dim1, c.dim2, 0, c.npack);
        std::int64_t len = 0, nwds = 0, npack = 0;
        lblchk(len, nwds, npack, ibuf);
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.dim1) + "x" +
                     std::to_string(c.dim2) + " npack " + std::to_string(c.npack));
        EXPECT_EQ(nwds, c.nwds);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(npack, c.npack < 0 ? -c.npack : c.npack);
    }
}

TEST(Lblchk, KindWordWithoutBlankTailIsAnyOtherKind) {
    // The kind is matched on all eight characters, so this word does not double the count: 4 x 1
    // gives 4 values, where SPEC would give 8.
    std::vector<std::int64_t> ibuf{
        fixture::text_word("SPECSPEC"), 0, fixture::word("TEMP"), 1, 4, 1, 0, 0};
    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, ibuf);
    EXPECT_EQ(nwds, 4);
    EXPECT_EQ(len, 12);
}

// Overflowing products never wrap to a small length: they give a length
// that no buffer holds.
TEST(Lblchk, OverflowingDimensionsGiveAHugeLength) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* kind;
        std::int64_t dim1, dim2, npack;
    } cases[] = {
        {"GRID", std::int64_t{1} << 32, std::int64_t{1} << 32, 0},  // wraps to 0
        {"GRID", max, 2, 1},
        {"GRID", min, 2, 4},
        {"GRID", min, -1, 0},
        {"GRID", 3037000500, 3037000500, 16},
        {"SPEC", std::int64_t{1} << 31, std::int64_t{1} << 31, 2},  // doubling overflows
        {"FOUR", -(std::int64_t{1} << 31), std::int64_t{1} << 31, 1},
        {"CHAR", max, max, 0},
        {"ZONL", std::int64_t{1} << 62, 1, 32},
    };
    for (const Case& c : cases) {
        auto ibuf = fixture::buffer(c.kind, 0, "TEMP", 1, c.dim1, c.dim2, 0, c.npack);
        std::int64_t len = 0, nwds = 0, npack = 0;
        lblchk(len, nwds, npack, ibuf);
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.dim1) + "x" +
                     std::to_string(c.dim2));
        // The bound lies below the smallest true length here: 2^62 values at density 32 still need
        // about 2^57 words.
        EXPECT_GE(len, std::int64_t{1} << 50);
    }
    // LABL records hold ten words whatever the dimensions say.
    auto labl = fixture::buffer("LABL", 0, "TEXT", 1, max, max, 0, 1);
    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, labl);
    EXPECT_EQ(len, 18);
}

TEST(Lblchk, DensityBeyond32PrintsTheLabelAndEnds) {
    // The density is printed in six columns with the sign it has in the label. The smallest 64-bit
    // integer needs 20 characters and becomes asterisks; it also has no positive counterpart, so
    // plain negation cannot bring it above 32.
    struct Case {
        std::int64_t npack;
        std::string label_line;
    } cases[] = {
        {33, " GRID         6  TEMP   995   128    64     0    33"},
        {-33, " GRID         6  TEMP   995   128    64     0   -33"},
        {std::numeric_limits<std::int64_t>::min(),
         " GRID         6  TEMP   995   128    64     0******"},
    };
    for (const Case& c : cases) {
        auto r = fixture::in_child([&] {
            auto ibuf = fixture::buffer("GRID", 6, "TEMP", 995, 128, 64, 0, c.npack);
            std::int64_t len = 0, nwds = 0, npack = 0;
            lblchk(len, nwds, npack, ibuf);
        });
        EXPECT_EQ(r.exit_status, 134);
        auto out = fixture::lines(r.out);
        ASSERT_EQ(out.size(), 2u) << r.out;
        EXPECT_EQ(out[0], c.label_line);
        EXPECT_EQ(out[1], fixture::failure_line("LBLCHK", -1));
    }
}

}  // namespace
