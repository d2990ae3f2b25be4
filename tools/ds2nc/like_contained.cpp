/*
 * Reads another file's coordinates through contained_call and carries them back as one flat byte
 * string. The work passed to it calls read_like_here and encode_like; read_like then rebuilds the
 * result with decode_like. The bytes have no tags, so the put_* functions and Reader must treat
 * the same fields in the same order, and a change to one needs the same change in the other.
 */
#include <cstdint>
#include <cstring>

#include "tools/common/contained_call.h"
#include "tools/ds2nc/like_file.h"

namespace ds2nc {
namespace {

// Counts are widened to 64 bits and keep the machine's byte order, which is enough for bytes that
// stay on one machine.
void put_count(std::string& out, std::size_t n) {
    const std::uint64_t v = n;
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void put_text(std::string& out, const std::string& text) {
    put_count(out, text.size());
    out += text;
}

void put_axis(std::string& out, const LikeAxis& a) {
    put_count(out, a.shape.size());
    for (std::size_t n : a.shape) put_count(out, n);
    put_count(out, a.dims.size());
    for (const std::string& d : a.dims) put_text(out, d);
    put_count(out, a.values.size());
    if (!a.values.empty())
        out.append(reinterpret_cast<const char*>(a.values.data()),
                   a.values.size() * sizeof(double));
    put_count(out, a.attributes.size());
    for (const auto& [name, text] : a.attributes) {
        put_text(out, name);
        put_text(out, text);
    }
}

// Reads what put_* wrote; every read checks that the bytes hold it.
struct Reader {
    // A view of the caller's bytes, shortened from the front by each read. Once `ok` is false it
    // stays false, and later reads give 0 or empty text, so decode_like can test it once at the
    // end.
    std::string_view bytes;
    bool ok = true;

    std::size_t number() {
        std::uint64_t v = 0;
        if (bytes.size() < sizeof v) ok = false;
        if (!ok) return 0;
        std::memcpy(&v, bytes.data(), sizeof v);
        bytes.remove_prefix(sizeof v);
        return static_cast<std::size_t>(v);
    }
    // The length of a list: never more than the bytes left.
    std::size_t count() {
        // Each list element or character takes at least one byte, so a larger count cannot be
        // true. Refusing it here keeps a damaged count from causing a huge resize in axis().
        const std::size_t n = number();
        if (n > bytes.size()) ok = false;
        return ok ? n : 0;
    }
    std::string text() {
        const std::size_t n = count();
        std::string t(bytes.substr(0, ok ? n : 0));
        if (ok) bytes.remove_prefix(n);
        return t;
    }
    void axis(LikeAxis& a) {
        a.shape.resize(count());
        for (std::size_t& n : a.shape) n = number();
        a.dims.resize(count());
        for (std::string& d : a.dims) d = text();
        const std::size_t values = count();
        // Dividing the bytes left, rather than multiplying the count, cannot overflow: with 20
        // bytes left, 20 / 8 gives 2, so 3 values are refused.
        if (!ok || bytes.size() / sizeof(double) < values) {
            ok = false;
            return;
        }
        a.values.resize(values);
        if (values > 0) std::memcpy(a.values.data(), bytes.data(), values * sizeof(double));
        bytes.remove_prefix(values * sizeof(double));
        a.attributes.resize(count());
        for (auto& [name, value] : a.attributes) {
            name = text();
            value = text();
        }
    }
};

}  // namespace

std::string encode_like(const LikeCoordinates& like) {
    std::string out;
    put_text(out, like.path);
    put_count(out, like.has_time ? 1 : 0);
    // The time axis is written even when has_time is false, which keeps the sequence of fields
    // fixed.
    for (const LikeAxis* a : {&like.lat, &like.lon, &like.time}) put_axis(out, *a);
    return out;
}

bool decode_like(std::string_view bytes, LikeCoordinates& like) {
    like = LikeCoordinates{};
    Reader r{bytes};
    like.path = r.text();
    like.has_time = r.number() == 1;
    for (LikeAxis* a : {&like.lat, &like.lon, &like.time}) r.axis(*a);
    // Leftover bytes also count as failure, since they mean the two sides disagree on the fields.
    return r.ok && r.bytes.empty();
}

bool read_like(const std::string& path, std::size_t max_values, std::size_t max_times,
               LikeCoordinates& like, std::string& why) {
    std::string bytes;
    // The result leaves this lambda only through `payload`; a change made to `like` inside a child
    // process would not reach the parent.
    const auto work = [&](std::string& payload, std::string& reason) {
        LikeCoordinates read;
        if (!read_like_here(path, max_values, max_times, read, reason)) return false;
        payload = encode_like(read);
        return true;
    };
    if (!companion::contained_call(work, bytes, why)) {
        // A reason that already starts with the file's name or "cannot read" is kept; another one,
        // such as how the reading ended, gets the path put before it.
        if (why.rfind(path + ": ", 0) != 0 && why.rfind("cannot read " + path, 0) != 0)
            why = "cannot read " + path + ": the reading " + why;
        return false;
    }
    if (decode_like(bytes, like)) return true;
    why = "cannot read " + path + ": the reading handed back no coordinates";
    return false;
}

}  // namespace ds2nc
