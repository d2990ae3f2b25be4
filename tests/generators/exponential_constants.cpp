// Writes driver/exponential_constants.h: the constants of the program's
// exponential, worked out with MPFR at 2000 bits and rounded once.
//
//   exponential_constants > driver/exponential_constants.h
//
// The build runs it again and compares its output with the header in the
// tree, so a constant edited by hand, or a change to this program without
// the header written anew, fails the tests.
#include <mpfr.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {

constexpr mpfr_prec_t working_bits = 2000;
constexpr int table_size = 128;  // entries of 2^(j/128)
constexpr int table_lead_bits = 27;
constexpr int ln2_fraction_limbs = 16;
constexpr int step_lead_bits = 36;  // ln2/128 in a part that k times it keeps exact

// The value rounded to nearest with `bits` significant bits, as a double.
double rounded(const mpfr_t v, int bits) {
    mpfr_t r;
    mpfr_init2(r, bits);
    mpfr_set(r, v, MPFR_RNDN);
    const double d = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clear(r);
    return d;
}

// v as lead + tail: lead with `bits` significant bits, tail the rest to 53.
void split(const mpfr_t v, int bits, double& lead, double& tail) {
    lead = rounded(v, bits);
    mpfr_t rest;
    mpfr_init2(rest, working_bits);
    mpfr_sub_d(rest, v, lead, MPFR_RNDN);
    tail = mpfr_get_d(rest, MPFR_RNDN);
    mpfr_clear(rest);
}

void print_table() {
    std::printf(
        "// 2^(j/128) = lead + tail: lead to 27 significant bits, tail the rest to\n"
        "// 53 (so lead times a 26-bit number is exact).\n"
        "inline constexpr std::array<TableEntry, 128> powers_of_two_table = {{\n");
    mpfr_t v;
    mpfr_init2(v, working_bits);
    for (int j = 0; j < table_size; ++j) {
        mpfr_set_si(v, j, MPFR_RNDN);
        mpfr_div_si(v, v, table_size, MPFR_RNDN);
        mpfr_exp2(v, v, MPFR_RNDN);
        double lead, tail;
        split(v, table_lead_bits, lead, tail);
        std::printf("    {%a, %a},\n", lead, tail);
    }
    std::printf("}};\n\n");
    mpfr_clear(v);
}

void print_reduction_constants() {
    mpfr_t ln2, v;
    mpfr_init2(ln2, working_bits);
    mpfr_init2(v, working_bits);
    mpfr_const_log2(ln2, MPFR_RNDN);
    mpfr_div_si(v, ln2, table_size, MPFR_RNDN);
    double lead, tail;
    split(v, step_lead_bits, lead, tail);
    mpfr_si_div(v, table_size, ln2, MPFR_RNDN);
    std::printf(
        "// 128 / ln 2, and ln 2 / 128 = step_lead + step_tail with step_lead to 36\n"
        "// significant bits (k * step_lead is exact for |k| < 2^17).\n"
        "inline constexpr double steps_per_unit = %a;\n"
        "inline constexpr double step_lead = %a;\n"
        "inline constexpr double step_tail = %a;\n\n",
        mpfr_get_d(v, MPFR_RNDN), lead, tail);
    mpfr_clear(v);
    mpfr_clear(ln2);
}

// The first 16 64-bit words of the fraction of ln 2 (truncated): word i
// weighs 2^(-64 (i + 1)).
void print_ln2_words() {
    mpfr_t v;
    mpfr_init2(v, working_bits);
    mpfr_const_log2(v, MPFR_RNDZ);
    std::printf(
        "// ln 2 = sum of ln2_words[i] * 2^(-64 (i + 1)), truncated.\n"
        "inline constexpr std::array<std::uint64_t, %d> ln2_words = {\n",
        ln2_fraction_limbs);
    for (int i = 0; i < ln2_fraction_limbs; ++i) {
        mpfr_mul_2si(v, v, 32, MPFR_RNDN);
        mpfr_t whole;
        mpfr_init2(whole, working_bits);
        mpfr_trunc(whole, v);
        mpfr_sub(v, v, whole, MPFR_RNDN);
        const std::uint64_t high = mpfr_get_ui(whole, MPFR_RNDZ);
        mpfr_mul_2si(v, v, 32, MPFR_RNDN);
        mpfr_trunc(whole, v);
        mpfr_sub(v, v, whole, MPFR_RNDN);
        const std::uint64_t low = mpfr_get_ui(whole, MPFR_RNDZ);
        mpfr_clear(whole);
        std::printf("    0x%016" PRIx64 "u,\n", high << 32 | low);
    }
    std::printf("};\n\n");
    mpfr_clear(v);
}

}  // namespace

int main() {
    std::printf(
        "// The constants of the exponential (driver/exponential.cpp), written by\n"
        "// tests/generators/exponential_constants.cpp with MPFR. Do not edit:\n"
        "// write it anew with that program.\n"
        "#pragma once\n\n#include <array>\n#include <cstdint>\n\n"
        "namespace exponential_constants {\n\n"
        "struct TableEntry {\n    double lead, tail;\n};\n\n");
    print_table();
    print_reduction_constants();
    print_ln2_words();
    std::printf("}  // namespace exponential_constants\n");
    return 0;
}
