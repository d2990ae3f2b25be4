#include <algorithm>
#include <string>
#include <string_view>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "io/contract.h"
#include "io/forms.h"
#include "io/unit.h"
#include "termination/xit.h"

namespace toolkit {

std::array<std::int64_t, 16> fbuffin_jbuf{};

namespace {

constexpr std::string_view read_error = "WARNING: ERROR OCCURRED DURING READ";
constexpr std::string_view unexpected_end = "WARNING: UNEXPECTED END OF FILE";

void warn(std::string_view line) { io::write_line(6, line); }

void warn_small_buffer(std::int64_t jmax, std::int64_t len) {
    warn("WARNING: SPECIFIED SIZE OF BUFFER ARRAY TOO SMALL");
    warn("         SIZE SPECIFIED:" + io::format_int(jmax, 10) +
         ", SIZE REQUIRED:" + io::format_int(len, 10));
}

// Reads the next label record and takes its words into ibuf. On failure
// sets k (0 at end of file, 2 with a warning otherwise) and len = 0.
bool read_label(std::int64_t ju, std::span<std::int64_t> ibuf, std::int64_t& k, std::int64_t& len) {
    std::int64_t length = 8 * host_machine();
    bool ok = false;
    rdbuf(ju, fbuffin_jbuf, length, ok);
    if (!ok) {
        k = length == 0 ? 0 : 2;
        if (k == 2) warn(read_error);
        len = 0;
        return false;
    }
    take_label(fbuffin_jbuf, ibuf);
    return true;
}

void skip_data(std::int64_t ju, std::int64_t& k) {
    std::int64_t length = 1;
    bool ok = false;
    rdskip(ju, length, ok);
    k = ok ? -2 : 2;
    if (!ok) warn(length == 0 ? unexpected_end : read_error);
}

// Reads the data record of the label in ibuf into words 9 onward, as far as
// |imax| words of buffer (never more than ibuf holds) allow.
void read_data(std::int64_t ju, std::span<std::int64_t> ibuf, std::int64_t imax, std::int64_t& k,
               std::int64_t& len) {
    KELMAR_EXPECTS(ibuf.size() >= label_word::count);
    const std::int64_t lhead = 8 * host_machine();
    std::int64_t nwds = 0, npack = 0;
    lblchk(len, nwds, npack, ibuf);
    const std::int64_t held = static_cast<std::int64_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(magnitude(imax)), ibuf.size()));
    const std::int64_t jmax = held + lhead - 8;
    if (len < jmax) {
        k = -1;
    } else if (len == jmax) {
        k = -2;
    } else {
        warn_small_buffer(jmax, len);
        k = 1;
        len = jmax;
    }
    std::int64_t length = len - lhead;
    len = length + 8;
    bool ok = false;
    rdbuf(ju, ibuf.subspan(label_word::count), length, ok);
    if (!ok) {
        k = 2;
        warn(length <= 0 ? unexpected_end : read_error);
        return;
    }
    if (length > 0)
        flip_data(ibuf.subspan(label_word::count, static_cast<std::size_t>(length)),
                  ibuf[label_word::kind], npack);
}

}  // namespace

void fbuffin(std::int64_t iu, std::span<std::int64_t> ibuf, std::int64_t imax, std::int64_t& k,
             std::int64_t& len) {
    if (iu == 0) xit("FBUFFIN", -1);
    const std::int64_t ju = magnitude(iu);
    // A negative unit with a buffer size reads the data of the label that
    // an earlier label-only call left in ibuf.
    if (iu < 0 && imax > 0) {
        read_data(ju, ibuf, imax, k, len);
        return;
    }
    if (!read_label(ju, ibuf, k, len)) return;
    if (imax >= 0) {
        read_data(ju, ibuf, imax, k, len);
        return;
    }
    if (iu < 0) {
        k = -2;  // the data record stays unread
        return;
    }
    skip_data(ju, k);
}

}  // namespace toolkit
