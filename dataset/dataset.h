// Labelled-record dataset I/O: the length rule, record search and reading,
// record writing, field get and put, and the level inventory.
//
// A record buffer `ibuf` holds a label in words 1 to 8 (indices 0 to 7
// here) and a data record from word 9 (index 8): kind, nstep, name, level,
// dim1, dim2, aux, npack. `maxpk` is its capacity in data words.
#pragma once

#include <cstdint>
#include <span>

#include "dataset/records.h"

namespace toolkit {

// The record length rule: len (label included, in host words), the number
// of values nwds and the density npack = |ibuf(8)| of a label. A density
// beyond 32 prints the label and ends with "LBLCHK" -1. A label whose
// dim1 x dim2 overflows gets a huge length (2^62) that no buffer holds.
void lblchk(std::int64_t& len, std::int64_t& nwds, std::int64_t& npack,
            std::span<const std::int64_t> ibuf);

// One record: read its first `length` words into ibuf, or pass over it.
// ok false on failure; at end of file `length` is also set to 0. A record
// of fewer words than asked for, or more words than ibuf holds, fails.
void rdbuf(std::int64_t nf, std::span<std::int64_t> ibuf, std::int64_t& length, bool& ok);
void rdskip(std::int64_t nf, std::int64_t& length, bool& ok);

// Finds the next entry matching the request (wildcards: kind -1; name 0 or
// "NEXT"; name -1 or "  -1"; nstep -1; level -1) and reads it into ibuf. A
// negative unit rewinds first. The data capacity is maxpk, never more than
// ibuf holds after the label; a record beyond it ends with "RECGET" -1.
// io::last_read_status(|nfl|) tells a clean end of file from a failure.
void recget(std::int64_t nfl, std::int64_t kind, std::int64_t nstep, std::int64_t name,
            std::int64_t level, std::span<std::int64_t> ibuf, std::int64_t maxpk, bool& ok);

// Writes words 1 to length of ibuf as one record (ok false when the unit
// layer fails or ibuf holds fewer words).
void wrtbuf(std::int64_t nf, std::span<const std::int64_t> ibuf, std::int64_t length, bool& ok);

// Writes an entry as two records, words 1 to lhead of label and words 1 to
// length of data, with one write to the file: label_ok is true when the
// label record was written whole, data_ok when the data record was too (a
// failure inside the label record leaves both false).
void wrtent(std::int64_t nf, std::span<const std::int64_t> label, std::int64_t lhead,
            std::span<const std::int64_t> data, std::int64_t length, bool& label_ok, bool& data_ok);

// Writes the entry held in ibuf (label and data record); ibuf is given back
// as it was. A failed write ends with "RECPUT" -1 (label) or -2 (data).
void recput(std::int64_t nf, std::span<std::int64_t> ibuf);

// Whole real fields.
void getfld2(std::int64_t nf, std::span<double> g, std::int64_t kind, std::int64_t nstep,
             std::int64_t name, std::int64_t level, std::span<std::int64_t> ibuf,
             std::int64_t maxpk, bool& ok);
void putfld2(std::int64_t nf, std::span<double> g, std::span<std::int64_t> ibuf,
             std::int64_t maxpk);
void recpk2(std::span<std::int64_t> ibuf, std::int64_t maxpk, std::span<double> lcm);
void recup2(std::span<double> lcm, std::span<std::int64_t> ibuf);

// The buffered reader of one entry and the level inventory. ibuf holds at
// least the 8 label words; fbuffin reads no more than ibuf holds, and filev
// stores no more levels than `levels` holds but counts them all in nlev.
void fbuffin(std::int64_t iu, std::span<std::int64_t> ibuf, std::int64_t imax, std::int64_t& k,
             std::int64_t& len);
void filev(std::span<std::int64_t> levels, std::int64_t& nlev, std::span<std::int64_t> ibuf,
           std::int64_t nfl);

}  // namespace toolkit
