/*
 * Checks sbytesb, which packs integers of 1 to 32 bits into words, and gbytesb, which takes them
 * out again, against hand-worked words and a separately computed layout. Packed words are compared
 * first and then unpacked, while sentinel elements past the used range show a write that goes too
 * far. Both routines depend on the process-wide machtyp, so the tests in this process set it
 * through MachineAs, which puts the old value back at the end of the scope. Illegal widths and
 * machine types end the process, so those cases run in a child and are judged by its output and
 * exit status.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "packing/packing.h"
#include "support/test_support.h"
#include "tests/packing/packing_fixtures.h"

using toolkit::gbytesb;
using toolkit::machtyp;
using toolkit::sbytesb;

using packing_test::MachineAs;
using packing_test::word;

namespace {

// Fill for elements that must stay unwritten. It is neither zero nor all ones, so a stray clear or
// a stray mask cannot be taken for no write.
constexpr std::int64_t untouched = 0x5A5A5A5A5A5A5A5A;

// Values in a 64-bit word. The count is taken per 32-bit half because no value crosses the middle:
// 12 bits give 2 * (32 / 12) = 4, not 64 / 12 = 5.
std::int64_t npack64_of(std::int64_t nbits) { return 2 * (32 / nbits); }
// Width 32 gets a mask of 31 bits, so the top bit of such a field stays clear and 4294967295 packs
// as 2147483647.
std::int64_t mask_of(std::int64_t nbits) {
    return (std::int64_t{1} << std::min<std::int64_t>(nbits, 31)) - 1;
}
// Rounds up to whole words: five values of 12 bits, four to a word, take (5 + 4 - 1) / 4 = 2.
std::int64_t words_for(std::int64_t idim, std::int64_t nbits) {
    return (idim + npack64_of(nbits) - 1) / npack64_of(nbits);
}

// The layout as the record notes give it: value k (from 0) in word
// k / npack64, slot p = k mod npack64; the first npack32 slots fill the
// upper half, the earlier value more significant.
std::vector<std::int64_t> layout_reference(const std::vector<std::int64_t>& j, std::int64_t nbits,
                                           std::int64_t idim) {
    const std::int64_t npack32 = 32 / nbits, npack64 = 2 * npack32;
    // Words start at zero because the slots past the last value, and the spare bits of each half,
    // are expected to be zero.
    std::vector<std::uint64_t> w(static_cast<std::size_t>(words_for(idim, nbits)), 0);
    for (std::int64_t k = 0; k < idim; ++k) {
        const std::int64_t p = k % npack64;
        // Values sit at the low end of their half, which leaves spare bits at its top. At 12 bits
        // slots 0 to 3 have their lowest bit at 44, 32, 12 and 0, so bits 56 to 63 and 24 to 31
        // stay clear.
        const std::int64_t low_bit =
            p < npack32 ? 32 + (npack32 - 1 - p) * nbits : (npack64 - 1 - p) * nbits;
        w[static_cast<std::size_t>(k / npack64)] |=
            (static_cast<std::uint64_t>(j[static_cast<std::size_t>(k)]) &
             static_cast<std::uint64_t>(mask_of(nbits)))
            << low_bit;
    }
    return {w.begin(), w.end()};
}

// One worked example: packing values must give words, and unpacking those words must give
// unpacked, or values again where unpacked is empty.
struct LayoutCase {
    std::int64_t nbits;
    std::vector<std::int64_t> values;
    std::vector<const char*> words;
    std::vector<std::int64_t> unpacked;  // empty: the values themselves
};

// GoogleTest finds this overload by argument-dependent lookup and prints the parameter with it;
// otherwise a failing case would show the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.values.size() << " values of " << c.nbits << " bits";
}

class BitFieldLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BitFieldLayout, PacksToTheRecordWordsAndBack) {
    MachineAs host(1, 1);
    const LayoutCase& c = GetParam();
    const auto idim = static_cast<std::int64_t>(c.values.size());
    // One element more than the record needs, so that a write past its last word is seen.
    std::vector<std::int64_t> packed(c.words.size() + 1, untouched);
    sbytesb(packed, c.values, c.nbits, idim);
    for (std::size_t w = 0; w < c.words.size(); ++w)
        EXPECT_EQ(packed[w], word(c.words[w])) << "word " << w + 1;
    EXPECT_EQ(packed.back(), untouched);

    std::vector<std::int64_t> values(c.values.size() + 1, untouched);
    gbytesb(packed, values, c.nbits, idim);
    // Unpacking yields the masked value, so a case with inputs wider than nbits has to state its
    // own result: 0x1234 at 8 bits comes back as 0x34.
    const std::vector<std::int64_t>& expected = c.unpacked.empty() ? c.values : c.unpacked;
    EXPECT_EQ(std::vector<std::int64_t>(values.begin(), values.end() - 1), expected);
    EXPECT_EQ(values.back(), untouched);
}

// Widths 8, 16 and 32 fill a half exactly; 5, 12 and 21 leave spare bits. At width 5 a word takes
// twelve values, so the thirteenth opens a second word in its topmost slot: 13 << 25 gives the
// half 1A 00 00 00.
INSTANTIATE_TEST_SUITE_P(
    RecordExamples, BitFieldLayout,
    ::testing::Values(
        LayoutCase{12,
                   {0xABC, 0x123, 0xFFF, 0x001, 0x800},
                   {"00 AB C1 23 | 00 FF F0 01", "00 80 00 00 | 00 00 00 00"},
                   {}},
        LayoutCase{
            16, {1, 2, 3, 4, 5}, {"00 01 00 02 | 00 03 00 04", "00 05 00 00 | 00 00 00 00"}, {}},
        LayoutCase{32, {7, 2147483647}, {"00 00 00 07 | 7F FF FF FF"}, {}},
        LayoutCase{32, {4294967295}, {"7F FF FF FF | 00 00 00 00"}, {2147483647}},
        LayoutCase{
            21, {2097151, 1, 2}, {"00 1F FF FF | 00 00 00 01", "00 00 00 02 | 00 00 00 00"}, {}},
        LayoutCase{5,
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
                   {"02 21 90 A6 | 0E 84 A9 6C", "1A 00 00 00 | 00 00 00 00"},
                   {}},
        // The quantised integers of the codec's five-value example at 16 bits.
        LayoutCase{16,
                   {0, 32768, 65535, 43690, 16384},
                   {"00 00 80 00 | FF FF AA AA", "40 00 00 00 | 00 00 00 00"},
                   {}},
        // Negative and oversized values keep only their low bits.
        LayoutCase{8, {-1, 0x1234, 0}, {"FF 34 00 00 | 00 00 00 00"}, {255, 0x34, 0}}));

// Every width, with counts around whole words, random values of every sign
// and size; values past idim are neither read nor written, nor are words
// past the last one of the count.
TEST(BitFields, RoundTripAtEveryWidth) {
    MachineAs host(1, 1);
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937_64 random(20240607);
    for (std::int64_t nbits = 1; nbits <= 32; ++nbits) {
        const std::int64_t npack64 = npack64_of(nbits);
        // At 12 bits, four values to a word, the counts are 1, 3, 5, 31 and 4003.
        for (std::int64_t idim : {std::int64_t{1}, npack64 - 1, npack64 + 1, 7 * npack64 + 3,
                                  1000 * npack64 + npack64 / 2 + 1}) {
            // The five extra values are random too: one packed by mistake would land in a slot the
            // reference leaves zero or in the untouched word after it.
            std::vector<std::int64_t> j(static_cast<std::size_t>(idim) + 5);
            for (auto& v : j) v = static_cast<std::int64_t>(random());
            const std::vector<std::int64_t> reference = layout_reference(j, nbits, idim);

            std::vector<std::int64_t> packed(reference.size() + 2, untouched);
            sbytesb(packed, j, nbits, idim);
            ASSERT_EQ(std::vector<std::int64_t>(packed.begin(), packed.end() - 2), reference)
                << "nbits " << nbits << " idim " << idim;
            EXPECT_EQ(packed[reference.size()], untouched);

            std::vector<std::int64_t> back(j.size(), untouched);
            gbytesb(packed, back, nbits, idim);
            // The inputs use all 64 bits, so they must be masked before they can equal what comes
            // back.
            for (std::int64_t k = 0; k < idim; ++k)
                ASSERT_EQ(back[static_cast<std::size_t>(k)],
                          j[static_cast<std::size_t>(k)] & mask_of(nbits))
                    << "nbits " << nbits << " idim " << idim << " value " << k + 1;
            for (std::size_t k = static_cast<std::size_t>(idim); k < back.size(); ++k)
                ASSERT_EQ(back[k], untouched);
        }
    }
}

// Clearing unused slots applies to words the count reaches; with a count of 0 not even the first
// word may be zeroed.
TEST(BitFields, NoValuesTouchNothing) {
    MachineAs host(1, 1);
    std::vector<std::int64_t> packed{untouched}, values{untouched};
    sbytesb(packed, values, 16, 0);
    gbytesb(packed, values, 16, 0);
    EXPECT_EQ(packed[0], untouched);
    EXPECT_EQ(values[0], untouched);
}

// A count beyond what the arrays hold is cut to the values that fit in
// both; nothing outside them is read or written.
TEST(BitFields, CountBeyondTheArraysIsCut) {
    MachineAs host(1, 1);
    const std::vector<std::int64_t> j{1, 2, 3, 4, 5, 6};
    std::vector<std::int64_t> words(1, untouched);
    // One word has room for four values of 16 bits, so the count drops from 1000 to 4.
    sbytesb(words, j, 16, 1000);
    EXPECT_EQ(words[0], word("00 01 00 02 | 00 03 00 04"));
    std::vector<std::int64_t> back(3, untouched);
    // Here the output array sets the limit: the word offers four values, but back takes three.
    gbytesb(words, back, 16, 1000);
    EXPECT_EQ(back, (std::vector<std::int64_t>{1, 2, 3}));
}

// Hosts with 32-bit words fill one 32-bit word at a time and so give the
// same sequence of half-words, each word in the low half of one element.
TEST(BitFields, ThirtyTwoBitWordsHoldTheSameHalfWords) {
    std::mt19937_64 random(7);
    for (std::int64_t nbits : {2, 5, 12, 16, 21, 32}) {
        // Five full words and one value more: the lower half of the sixth word has no value, yet
        // its element must still be written as zero.
        const std::int64_t idim = 5 * npack64_of(nbits) + 1;
        std::vector<std::int64_t> j(static_cast<std::size_t>(idim));
        for (auto& v : j) v = static_cast<std::int64_t>(random() >> 1);
        const std::vector<std::int64_t> words64 = layout_reference(j, nbits, idim);

        MachineAs host(2, 1);
        std::vector<std::int64_t> words32(2 * words64.size() + 1, untouched);
        sbytesb(words32, j, nbits, idim);
        for (std::size_t w = 0; w < words64.size(); ++w) {
            // The expected half is an unsigned 32-bit number, so equality also requires the upper
            // 32 bits of the element to be zero.
            EXPECT_EQ(words32[2 * w], packing_test::upper_half(words64[w])) << nbits;
            EXPECT_EQ(words32[2 * w + 1], packing_test::lower_half(words64[w])) << nbits;
        }
        EXPECT_EQ(words32.back(), untouched);

        std::vector<std::int64_t> back(j.size() + 1, untouched);
        gbytesb(words32, back, nbits, idim);
        for (std::int64_t k = 0; k < idim; ++k)
            EXPECT_EQ(back[static_cast<std::size_t>(k)],
                      j[static_cast<std::size_t>(k)] & mask_of(nbits));
        EXPECT_EQ(back.back(), untouched);
    }
}

// With 64-bit reals on such a host each integer takes two elements and its
// value is the second of them; the first is neither read nor written.
TEST(BitFields, ThirtyTwoBitWordsWithPairedIntegers) {
    MachineAs host(2, 2);
    // Value k, counted from 0, sits in element 2k + 1; a sentinel read as a value would show in
    // the packed words.
    const std::vector<std::int64_t> j{untouched, 1,         untouched, 2,         untouched,
                                      3,         untouched, 4,         untouched, 5};
    std::vector<std::int64_t> words(4, untouched);
    // The count is in values, not elements: 5 for an array of ten.
    sbytesb(words, j, 16, 5);
    // Five values fill two and a half words of 32 bits, and the fourth word is cleared as well
    // because the record is completed to a whole 64-bit unit.
    EXPECT_EQ(words, (std::vector<std::int64_t>{0x00010002, 0x00030004, 0x00050000, 0}));

    std::vector<std::int64_t> back(10, untouched);
    gbytesb(words, back, 16, 5);
    EXPECT_EQ(back, j);
}

// One call that must end the process, with the exact line it prints.
struct FailureCase {
    bool packing;
    std::int64_t machine;
    std::int64_t nbits;
    const char* line;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << (c.packing ? "packing" : "unpacking") << ", machine " << c.machine << ", " << c.nbits
        << " bits";
}

class BitFieldFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BitFieldFailure, PrintsItsLineAndEndsAbnormally) {
    const FailureCase& c = GetParam();
    support::TempDir dir;
    support::RunResult r = support::run_in_child(
        [&] {
            // Set without a later restore, since the change disappears with the child.
            machtyp = {c.machine, 1};
            std::vector<std::int64_t> words(4, 0), values(4, 1);
            if (c.packing)
                sbytesb(words, values, c.nbits, 4);
            else
                gbytesb(words, values, c.nbits, 4);
        },
        dir.path());
    // 134 is 128 + 6, the customary status for a process ended by SIGABRT.
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_EQ(r.out, std::string(c.line) + "\n");  // and no status line
    EXPECT_FALSE(r.err.empty());                   // the abort notice
}

// Zero and negative widths give the same line as widths above 32, although its text speaks of the
// upper limit.
INSTANTIATE_TEST_SUITE_P(
    Lines, BitFieldFailure,
    ::testing::Values(FailureCase{true, 1, 33, "0*** ERROR *** SBYTESB: NBITS > 32 IS ILLEGAL."},
                      FailureCase{true, 1, 0, "0*** ERROR *** SBYTESB: NBITS > 32 IS ILLEGAL."},
                      FailureCase{false, 1, 33, "0*** ERROR *** GBYTESB: NBITS > 32 IS ILLEGAL."},
                      FailureCase{false, 1, -4, "0*** ERROR *** GBYTESB: NBITS > 32 IS ILLEGAL."},
                      // The width is examined before the machine type.
                      FailureCase{true, 3, 40, "0*** ERROR *** SBYTESB: NBITS > 32 IS ILLEGAL."},
                      FailureCase{true, 3, 16, "0*** ERROR *** SBYTESB: ILLEGAL MACHINE TYPE."},
                      FailureCase{false, 0, 16, "0*** ERROR *** GBYTESB: ILLEGAL MACHINE TYPE."}));

}  // namespace
