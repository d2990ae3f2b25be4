// How the words of a dataset file and their in-memory form meet on this
// host: the machine type, the width of a record word, the byte swap of
// character words, the level rule, and the conversions of label and data
// words that the record readers and the writer share.
#pragma once

#include <cstdint>
#include <span>

#include "packing/packing.h"

namespace toolkit {

// The machine type: 1 with 64-bit integer words, 2 with 32-bit ones.
inline std::int64_t host_machine() { return machine_descriptor().machine == 2 ? 2 : 1; }

// Bytes of one integer word on disk: a host with 32-bit integer words
// handles every 64-bit word of the file as two such words.
inline int record_width() { return host_machine() == 2 ? 4 : 8; }

// A level above 2^31 - 1 is a negative level written by a host with 32-bit
// integer words, whose high half is zero on disk.
inline std::int64_t level_rule(std::int64_t level) {
    return level > 2147483647 ? level - 4294967296 : level;
}

// Swaps a character word between its disk order and its memory image: all
// eight bytes, or on a host with 32-bit integer words the four bytes that
// such a word holds. The swap is its own inverse, bit for bit.
void swap_characters(std::int64_t& word);

// Takes label words 1 to 8 from a label record as read (8 words, or 16
// halves with 32-bit integer words) into their in-memory form: character
// words with their characters first, the level after the level rule.
// `record` may be `label` itself.
void take_label(std::span<const std::int64_t> record, std::span<std::int64_t> label);

// Converts the data words of a record of kind `kind` and density `npack`
// between their disk order and their in-memory form on a little-endian
// host: every word of LABL and CHAR records byte-swapped; with reals twice
// the width of an integer word, the two halves of each real (densities 0
// and 1) or of each header value (2 or more) exchanged. Its own inverse.
void flip_data(std::span<std::int64_t> data, std::int64_t kind, std::int64_t npack);

}  // namespace toolkit
