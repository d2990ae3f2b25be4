/*
 * Parses a NetCDF-3 header in one forward pass and weighs what it declares against the file's
 * length. After the four magic bytes come the record count, dimensions, global attributes and
 * variables; they must be read in that order, since each step starts where the last one stopped
 * and variables refer to dimensions by index. data_within then works out from the collected lists
 * where each variable's data ends. Running out of bytes at any depth is thrown as OutOfBytes and
 * settled in check_classic_header; other faults return false with the reason in `why`.
 */
#include "tools/common/netcdf/classic_header.h"

#include <vector>

namespace companion {
namespace {

// A name of exactly this many bytes is still accepted; the bound is tested before any text is
// copied.
constexpr std::uint64_t max_name = 256;
constexpr std::uint32_t tag_dimension = 10, tag_variable = 11, tag_attribute = 12;

struct OutOfBytes {};  // the header goes on beyond the bytes at hand

// A length of 0 marks the record dimension, whose real extent is the record count at the start of
// the header.
struct Dim {
    std::string name;
    std::uint64_t length;
};

// `dims` holds indices into the dimension list, outermost first, and `begin` is the offset in the
// file of the variable's first byte.
struct Var {
    std::string name;
    std::vector<std::uint64_t> dims;
    std::uint32_t type = 0;
    std::uint64_t begin = 0;
};

// A cursor over the header. `at_` never passes the end of `bytes_`, so the subtraction
// `bytes_.size() - at_` in the checks cannot wrap.
class Reader {
public:
    Reader(std::span<const unsigned char> bytes, int version) : bytes_(bytes), version_(version) {}

    std::uint64_t word(std::size_t size) {
        if (bytes_.size() - at_ < size) throw OutOfBytes{};
        std::uint64_t v = 0;
        // Numbers are stored most significant byte first: the bytes 0, 0, 1, 2 give 258.
        for (std::size_t i = 0; i < size; ++i) v = (v << 8) | bytes_[at_ + i];
        at_ += size;
        return v;
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(word(4)); }
    // Counts and lengths: 8 bytes in the 64-bit data format, else 4.
    std::uint64_t count() { return word(version_ == 5 ? 8 : 4); }
    // The width of offsets differs from that of counts in version 2, which has 8-byte offsets but
    // 4-byte counts.
    std::uint64_t offset() { return word(version_ == 1 ? 4 : 8); }
    void skip(std::uint64_t n) {
        // Items are padded to 4 bytes: 5 becomes 8, and the outer remainder keeps 8 at 8 instead
        // of 12.
        const std::uint64_t padded = n + (4 - n % 4) % 4;
        // A length so near the top of 64 bits that padding wraps it comes out smaller than `n`,
        // and counts as running out of bytes.
        if (padded < n || bytes_.size() - at_ < padded) throw OutOfBytes{};
        at_ += static_cast<std::size_t>(padded);
    }
    // Returns an empty string only on refusal, with `why` set; a stored name of length zero is
    // itself refused, so callers can test for empty.
    std::string name(std::string& why) {
        const std::uint64_t n = count();
        if (n == 0 || n > max_name) {
            why = "a name in the header is " + std::to_string(n) + " bytes long";
            return {};
        }
        // The text must be present before it is copied; skip then moves past it and its padding,
        // and throws if the padding is missing.
        if (bytes_.size() - at_ < n) throw OutOfBytes{};
        std::string text(reinterpret_cast<const char*>(bytes_.data() + at_),
                         static_cast<std::size_t>(n));
        skip(n);
        return text;
    }
    int version() const { return version_; }

private:
    std::span<const unsigned char> bytes_;
    std::size_t at_ = 0;
    int version_;
};

// Gives 0 for a type the version does not have, which callers treat as damage. Type 10 is 8 bytes
// wide in version 5 but unknown in versions 1 and 2, which stop at 6.
std::uint64_t type_size(std::uint32_t type, int version) {
    static constexpr std::uint64_t sizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
    const std::uint32_t last = version == 5 ? 11 : 6;
    return type >= 1 && type <= last ? sizes[type] : 0;
}

// A list's tag and its count: the absent list is two zero words.
bool list_head(Reader& r, std::uint32_t tag, std::uint64_t& n, const char* what, std::string& why) {
    const std::uint32_t got = r.u32();
    n = r.count();
    // The right tag with a count of zero passes as well; a zero tag with a non-zero count does
    // not.
    if (got == tag || (got == 0 && n == 0)) return true;
    why = std::string("its list of ") + what + " is damaged";
    return false;
}

bool attributes(Reader& r, std::string& why) {
    std::uint64_t n = 0;
    if (!list_head(r, tag_attribute, n, "attributes", why)) return false;
    // The declared count needs no limit of its own: each turn consumes bytes, so an inflated count
    // ends in OutOfBytes.
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::string name = r.name(why);
        if (name.empty()) return false;
        const std::uint64_t size = type_size(r.u32(), r.version());
        const std::uint64_t values = r.count();
        // The zero test comes first because the division needs a non-zero size; the division in
        // turn keeps `values * size` below from overflowing.
        if (size == 0 || values > UINT64_MAX / size) {
            why = "its attribute " + name + " is of no type or size a file can hold";
            return false;
        }
        r.skip(values * size);
    }
    return true;
}

bool dimensions(Reader& r, std::vector<Dim>& dims, std::string& why) {
    std::uint64_t n = 0;
    if (!list_head(r, tag_dimension, n, "dimensions", why)) return false;
    bool record = false;
    for (std::uint64_t i = 0; i < n; ++i) {
        Dim d{r.name(why), 0};
        if (d.name.empty()) return false;
        d.length = r.count();
        // `record` is true once an earlier dimension had length 0, so only the second such
        // dimension is refused.
        if (d.length == 0 && record) {
            why = "it has two record dimensions";
            return false;
        }
        record = record || d.length == 0;
        dims.push_back(d);
    }
    return true;
}

bool variables(Reader& r, const std::vector<Dim>& dims, std::vector<Var>& vars, std::string& why) {
    std::uint64_t n = 0;
    if (!list_head(r, tag_variable, n, "variables", why)) return false;
    for (std::uint64_t i = 0; i < n; ++i) {
        Var v;
        if ((v.name = r.name(why)).empty()) return false;
        const std::uint64_t rank = r.count();
        for (std::uint64_t d = 0; d < rank; ++d) {
            v.dims.push_back(r.count());
            // The index must name a dimension already read, and the record dimension may stand
            // only in first place. With time of length 0 and x of length 10, (time, x) passes and
            // (x, time) is refused. is_record and record_bytes rely on both rules.
            if (v.dims.back() >= dims.size() || (d > 0 && dims[v.dims.back()].length == 0)) {
                why = v.name + ": its dimensions in the header are damaged";
                return false;
            }
        }
        if (!attributes(r, why)) return false;
        v.type = r.u32();
        // The read has to stay although its value is dropped, or `begin` would be taken from the
        // wrong bytes.
        r.count();  // the stored size, which the library works out again
        v.begin = r.offset();
        if (type_size(v.type, r.version()) == 0) {
            why = v.name + ": of no netCDF type (" + std::to_string(v.type) + ")";
            return false;
        }
        vars.push_back(std::move(v));
    }
    return true;
}

// Bytes of one record of `v` (all of it for a variable without the record
// dimension); false when the product does not fit 64 bits.
bool record_bytes(const Var& v, const std::vector<Dim>& dims, int version, std::uint64_t& bytes) {
    bytes = type_size(v.type, version);
    for (std::uint64_t d : v.dims) {
        const std::uint64_t n = dims[d].length;
        // The record dimension's zero is passed over, so it counts as a factor of one: an 8-byte
        // type over (record, 3, 5) gives 120 bytes.
        if (n != 0 && __builtin_mul_overflow(bytes, n, &bytes)) return false;
    }
    return true;
}

bool is_record(const Var& v, const std::vector<Dim>& dims) {
    // Looking at the first dimension is enough because variables() refuses the record dimension
    // anywhere else; a scalar has no dimensions and is never a record variable.
    return !v.dims.empty() && dims[v.dims[0]].length == 0;
}

// The bytes from one record to the next: the record variables' records,
// each padded to 4 bytes unless there is only one.
bool record_stride(const std::vector<Var>& vars, const std::vector<Dim>& dims, int version,
                   std::uint64_t& stride) {
    stride = 0;
    std::size_t count = 0;
    // The record variables are counted beforehand because the padding of each depends on how many
    // there are. A lone one with 6 bytes per record has a stride of 6; beside another of 4 bytes
    // the stride is 8 + 4 = 12.
    for (const Var& v : vars) count += is_record(v, dims) ? 1 : 0;
    for (const Var& v : vars) {
        std::uint64_t bytes = 0;
        if (!is_record(v, dims)) continue;
        if (!record_bytes(v, dims, version, bytes)) return false;
        if (count > 1) bytes += (4 - bytes % 4) % 4;
        if (__builtin_add_overflow(stride, bytes, &stride)) return false;
    }
    return true;
}

// Where each variable's data ends, by its begin, size and the record count,
// against the length of the file.
bool data_within(const std::vector<Var>& vars, const std::vector<Dim>& dims, std::uint64_t records,
                 bool streaming, int version, std::uint64_t length, std::string& why) {
    std::uint64_t stride = 0;
    if (!record_stride(vars, dims, version, stride)) {
        why = "its records are larger than any file";
        return false;
    }
    for (const Var& v : vars) {
        std::uint64_t bytes = 0, end = 0;
        const bool record = is_record(v, dims);
        // With no records there is no data to place, and a streaming header does not give the
        // count, so only variables without the record dimension are checked then.
        if (record && (streaming || records == 0)) continue;
        bool fits = record_bytes(v, dims, version, bytes);
        // The last record starts `records - 1` strides in and is counted without padding. With
        // begin 100, 3 records, a stride of 12 and 6 bytes per record, the data ends at 100 + 24 +
        // 6 = 130.
        if (record)
            fits = fits && !__builtin_mul_overflow(records - 1, stride, &end) &&
                   !__builtin_add_overflow(end, bytes, &end);
        else
            end = bytes;
        fits = fits && !__builtin_add_overflow(end, v.begin, &end);
        // Data that ends exactly at the end of the file fits.
        if (fits && end <= length) continue;
        // After an overflow `end` holds no usable number, so the message gives none.
        const std::string ends =
            fits ? "ends at byte " + std::to_string(end) : "ends beyond any file";
        why = v.name + ": " +
              (record ? "the header promises " + std::to_string(records) +
                            " records, the last of which " + ends
                      : "its data " + ends) +
              ", but the file ends at byte " + std::to_string(length) +
              (record ? ": the file is cut short or its record count is wrong"
                      : ": the file is cut short");
        return false;
    }
    return true;
}

}  // namespace

ClassicHeader check_classic_header(std::span<const unsigned char> head, std::uint64_t length,
                                   std::string& why) {
    // Fewer than four bytes are reported as not_classic, never as need_more.
    if (head.size() < 4 || head[0] != 'C' || head[1] != 'D' || head[2] != 'F' ||
        (head[3] != 1 && head[3] != 2 && head[3] != 5))
        return ClassicHeader::not_classic;
    Reader r(head.subspan(4), head[3]);
    std::vector<Dim> dims;
    std::vector<Var> vars;
    try {
        const std::uint64_t records = r.count();
        // A record count with all bits set, in the width of the version, means that the writer did
        // not record how many there are.
        const bool streaming = records == (r.version() == 5 ? UINT64_MAX : 0xFFFFFFFFu);
        if (!dimensions(r, dims, why) || !attributes(r, why) || !variables(r, dims, vars, why))
            return ClassicHeader::damaged;
        return data_within(vars, dims, records, streaming, r.version(), length, why)
                   ? ClassicHeader::sound
                   : ClassicHeader::damaged;
    } catch (const OutOfBytes&) {
        // A shortage is final only when `head` already covers the whole file; otherwise a longer
        // prefix may settle it.
        if (head.size() < length) return ClassicHeader::need_more;
        why = "its header is cut short";
        return ClassicHeader::damaged;
    }
}

}  // namespace companion
