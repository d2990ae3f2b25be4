// Dataset records on a unit: each record is a 4-byte big-endian byte count
// N, N bytes of payload and the same count again; the payload is a sequence
// of big-endian words of 8 bytes (4 on hosts with 32-bit integer words),
// held in memory as host-order 64-bit integers. A read tells a clean end of
// file at a record boundary from a record or count cut short, a trailing
// count that differs and a record shorter than the caller asked for. A
// count is never trusted for an allocation: payloads go into the caller's
// words or are passed over.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "io/unit_buffer.h"

namespace io {
namespace {

using namespace detail;

// Reads a 4-byte big-endian count. end_of_file only when no byte is left.
ReadStatus read_count(Unit& unit, std::uint32_t& count) {
    unsigned char b[4];
    const unsigned char* p = b;
    if (unit.rlen - unit.rpos >= 4) {
        // Most counts lie in the read window: taken from it in place.
        p = unit.buf.get() + unit.rpos;
        unit.rpos += 4;
    } else {
        std::size_t got = read_bytes(unit, b, 4);
        if (got == 0) return ReadStatus::end_of_file;
        if (got < 4) return ReadStatus::failure;
    }
    count = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
            std::uint32_t{p[3]};
    return ReadStatus::ok;
}

// The trailing count of the record that starts at `record`.
ReadStatus finish_record(Unit& unit, std::uint32_t leading, off_t record) {
    std::uint32_t trailing = 0;
    if (read_count(unit, trailing) != ReadStatus::ok)
        return framing_fault(unit, ReadFault::cut_in_count, record, leading);
    if (trailing != leading) return framing_fault(unit, ReadFault::counts_differ, record, leading);
    return ReadStatus::ok;
}

// The leading count of the record that starts at `record`.
ReadStatus start_record(Unit& unit, std::uint32_t& count, off_t record) {
    const ReadStatus st = read_count(unit, count);
    if (st == ReadStatus::failure) return framing_fault(unit, ReadFault::cut_in_count, record);
    return st;
}

// The rest of a record's payload passed over, then its trailing count.
ReadStatus pass_rest(Unit& unit, std::uint64_t bytes, std::uint32_t count, off_t record) {
    if (!pass_bytes(unit, bytes))
        return framing_fault(unit, ReadFault::cut_in_payload, record, count);
    return finish_record(unit, count, record);
}

std::int64_t from_big_endian(const unsigned char* p, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

void to_big_endian(std::int64_t word, unsigned char* p, int width) {
    auto v = static_cast<std::uint64_t>(word);
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
}

void put_count(unsigned char* p, std::uint32_t n) { to_big_endian(n, p, 4); }

// An 8-byte word between big-endian file order and host order (its own
// inverse).
std::int64_t host_order(std::int64_t word) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::int64_t>(__builtin_bswap64(static_cast<std::uint64_t>(word)));
    return word;
}

bool valid_width(int width) { return width == 8 || width == 4; }

ReadStatus record_read(Unit& unit, std::span<std::int64_t> words, int width) {
    const off_t record = logical_position(unit);
    std::uint32_t count = 0;
    ReadStatus st = start_record(unit, count, record);
    if (st != ReadStatus::ok) return st;
    const std::uint64_t wanted =
        static_cast<std::uint64_t>(words.size()) * static_cast<std::uint64_t>(width);
    if (wanted > count) {
        // Too short for the caller: passed over whole, so that the unit
        // stays at a record boundary.
        if (pass_rest(unit, count, count, record) != ReadStatus::ok) return ReadStatus::failure;
        return framing_fault(unit, ReadFault::shorter_than_asked, record, count);
    }
    if (width == 8) {
        // Straight into the caller's words, then into host order in place.
        const std::size_t bytes = words.size() * 8;
        if (read_bytes(unit, reinterpret_cast<unsigned char*>(words.data()), bytes) != bytes)
            return framing_fault(unit, ReadFault::cut_in_payload, record, count);
        for (std::int64_t& word : words) word = host_order(word);
    } else {
        unsigned char chunk[4 * 1024];
        const std::size_t per_chunk = sizeof chunk / 4;
        for (std::size_t i = 0; i < words.size(); i += per_chunk) {
            std::size_t n = std::min(per_chunk, words.size() - i);
            if (read_bytes(unit, chunk, n * 4) != n * 4)
                return framing_fault(unit, ReadFault::cut_in_payload, record, count);
            for (std::size_t k = 0; k < n; ++k) words[i + k] = from_big_endian(chunk + k * 4, 4);
        }
    }
    return pass_rest(unit, count - wanted, count, record);
}

// Puts one record of the words into the pending output, each word turned
// into its bytes on disk straight in the unit's buffer. False when the
// record is too long for its count or a write of the output failed.
bool append_record(Unit& unit, std::span<const std::int64_t> words, int width) {
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(words.size()) * static_cast<std::uint64_t>(width);
    if (bytes > 0xFFFFFFFFu) return false;
    unsigned char count[4];
    put_count(count, static_cast<std::uint32_t>(bytes));
    if (!append_bytes(unit, count, 4)) return false;
    const auto w = static_cast<std::size_t>(width);
    for (std::size_t i = 0; i < words.size();) {
        if (!make_room(unit, w)) return false;
        unsigned char* out = unit.buf.get() + unit.wlen;
        const std::size_t n = std::min(words.size() - i, (buffer_size - unit.wlen) / w);
        if (width == 8) {
            for (std::size_t k = 0; k < n; ++k) {
                const std::int64_t word = host_order(words[i + k]);
                std::memcpy(out + 8 * k, &word, 8);
            }
        } else {
            for (std::size_t k = 0; k < n; ++k) to_big_endian(words[i + k], out + 4 * k, 4);
        }
        unit.wlen += n * w;
        i += n;
    }
    return append_bytes(unit, count, 4);
}

}  // namespace

ReadStatus read_record(std::int64_t u, std::span<std::int64_t> words, int width) {
    act_on_stop_request();
    Unit* unit = unit_at(u);
    if (!unit) return ReadStatus::end_of_file;
    if (!valid_width(width)) return refused(*unit, EINVAL);
    if (!start_reading(*unit)) return refused(*unit, ESPIPE);
    return outcome(*unit, record_read(*unit, words, width));
}

ReadStatus skip_record(std::int64_t u) {
    act_on_stop_request();
    Unit* unit = unit_at(u);
    if (!unit) return ReadStatus::end_of_file;
    if (!start_reading(*unit)) return refused(*unit, ESPIPE);
    const off_t record = logical_position(*unit);
    std::uint32_t count = 0;
    ReadStatus st = start_record(*unit, count, record);
    if (st == ReadStatus::ok) st = pass_rest(*unit, count, count, record);
    return outcome(*unit, st);
}

bool write_record(std::int64_t u, std::span<const std::int64_t> words, int width) {
    act_on_stop_request();
    Unit* unit = unit_at(u);
    if (!unit || !valid_width(width) || !start_writing(*unit)) return false;
    return append_record(*unit, words, width);
}

EntryWrite write_entry(std::int64_t u, std::span<const std::int64_t> label,
                       std::span<const std::int64_t> data, int width) {
    act_on_stop_request();
    Unit* unit = unit_at(u);
    if (!unit || !valid_width(width) || !start_writing(*unit)) return EntryWrite::label_failed;
    if (!append_record(*unit, label, width)) {
        flush_writes(*unit);
        return EntryWrite::label_failed;
    }
    const off_t data_starts = logical_position(*unit);
    const bool data_taken = append_record(*unit, data, width);
    if (flush_writes(*unit)) return data_taken ? EntryWrite::written : EntryWrite::data_failed;
    return unit->failed_at < data_starts ? EntryWrite::label_failed : EntryWrite::data_failed;
}

}  // namespace io
