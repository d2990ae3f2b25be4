// Data packing and number encoding: the machine descriptor and label words,
// bit fields, the quantised codec, IEEE words and level codes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "packing/records.h"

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

// Bit fields: idim values of nbits bits, in 32-bit half-words, upper half
// first.
void sbytesb(std::span<std::int64_t> jpak, std::span<const std::int64_t> j,
             std::int64_t nbits, std::int64_t idim);
void gbytesb(std::span<const std::int64_t> jpak, std::span<std::int64_t> j,
             std::int64_t nbits, std::int64_t idim);

// The quantised codec: kind >= 0 packs x into ixpak (x then holds the values
// as they read back), kind < 0 unpacks ixpak into x.
void pavodl(std::span<double> x, std::span<std::int64_t> ixpak, std::int64_t nwds,
            std::int64_t nbits, double& xmin, double& xmax, std::int64_t kind);

// IEEE words.
void ieeepk(std::int64_t nwds, std::span<const double> lcm, std::span<std::int64_t> ieeef);
void ieeeup(std::int64_t nwds, std::span<double> lcm, std::span<std::int64_t> ieeef);
void encodr2(std::span<std::int64_t> ieeef, double x);
void decodr2(std::span<std::int64_t> ieeef, double& x);

// Level codes to real values.
void lvdcode(std::span<double> vc, std::span<const std::int64_t> ibuf4, std::int64_t nlev);
