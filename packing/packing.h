// Data packing and number encoding: the machine descriptor and label words,
// bit fields, the quantised codec, IEEE words and level codes.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "packing/records.h"

namespace toolkit {

// |v|: of a unit number, a packing density; the most negative integer,
// which has no magnitude, counts as the largest.
inline std::int64_t magnitude(std::int64_t v) {
    if (v >= 0) return v;
    return v == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                         : -v;
}

// Machine characterisation and label words.
std::int64_t me32o64(std::int64_t idummy = 0);
std::int64_t inteflt(std::int64_t idummy = 0);
bool lendian();
void reverse(std::int64_t& ix, std::int64_t nbytes);
std::int64_t nc4to8(std::string_view cho4);
void prtlab(std::span<const std::int64_t> ibuf);

// The first four bytes in memory of a character word (a label's kind or
// name), as the report prints them.
std::string label_text(std::int64_t word);

// One report line of a label (at least 8 words): `lead` (" " or "0"), the
// kind, the step in 10 columns, two blanks, the name, the level in
// `level_width` columns and the words 5 to 8 in `word_width` columns each.
std::string format_label(char lead, std::span<const std::int64_t> ibuf, int level_width,
                         int word_width);

// Bit fields: idim values of nbits bits (1 to 32), in 32-bit half-words,
// upper half first; at most 31 bits of each value are kept. On hosts with
// 32-bit words (machtyp.machine = 2) each 32-bit word is held in the low
// half of one element of jpak. A count larger than the arrays hold is cut
// to the values that fit in both.
void sbytesb(std::span<std::int64_t> jpak, std::span<const std::int64_t> j, std::int64_t nbits,
             std::int64_t idim);
void gbytesb(std::span<const std::int64_t> jpak, std::span<std::int64_t> j, std::int64_t nbits,
             std::int64_t idim);

// The quantised codec: kind >= 0 packs x into ixpak (x then holds the values
// as they read back), kind < 0 unpacks ixpak into x. The quantised integers
// are held in a work area of the routine's own, so no integer view of x is
// needed. A count larger than x or ixpak holds is cut to what fits in both.
void pavodl(std::span<double> x, std::span<std::int64_t> ixpak, std::int64_t nwds,
            std::int64_t nbits, double& xmin, double& xmax, std::int64_t kind);

// IEEE words: the double-format pattern of each real, never negative zero.
// On hosts with 32-bit words each value takes two elements of ieeef, each
// holding a 32-bit word in its low half. Counts are cut to what the arrays
// hold; a single-value array too short for one value is left alone.
void ieeepk(std::int64_t nwds, std::span<const double> lcm, std::span<std::int64_t> ieeef);
void ieeeup(std::int64_t nwds, std::span<double> lcm, std::span<std::int64_t> ieeef);
void encodr2(std::span<std::int64_t> ieeef, double x);
void decodr2(std::span<std::int64_t> ieeef, double& x);

// Level codes to real values: non-negative codes are their own value, a
// negative code -(1000 K + M) the real nearest to M x 10^-(K+2).
void lvdcode(std::span<double> vc, std::span<const std::int64_t> ibuf4, std::int64_t nlev);

}  // namespace toolkit
