#include <string>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "tools/dsinfo/entries.h"

namespace dsinfo {
namespace {

constexpr std::int64_t count_bytes = 4;    // each framing count
constexpr std::int64_t label_payload = 64;  // 8 words
constexpr std::int64_t max_record_bytes = 0xFFFFFFFF;

std::string number(std::int64_t v) { return std::to_string(v); }

bool fail(Break& fault, std::string reason) {
    fault.found = true;
    fault.reason = std::move(reason);
    return false;
}

// The label record of the entry at fault.offset, in memory form. False at
// a clean end of the file (fault not found) or at a break.
bool read_label(std::int64_t u, std::int64_t file_size, std::array<std::int64_t, 8>& label,
                Break& fault) {
    std::int64_t length = 8;
    bool ok = false;
    rdbuf(u, label, length, ok);
    if (!ok) {
        if (io::last_read_status(u) == io::ReadStatus::end_of_file) return false;
        if (file_size - fault.offset < label_payload + 2 * count_bytes)
            return fail(fault, "THE FILE ENDS AT BYTE " + number(file_size) +
                                   ", BEFORE A WHOLE LABEL RECORD");
        return fail(fault, "THE LABEL RECORD IS DAMAGED: NOT A RECORD OF 64 BYTES");
    }
    const std::int64_t held = io::position(u) - fault.offset - 2 * count_bytes;
    if (held != label_payload)
        return fail(fault, "THE LABEL RECORD HOLDS " + number(held) + " BYTES, NOT 64");
    take_label(label, label);
    fault.label_read = true;
    fault.label = label;
    return true;
}

// The density rule of lblchk, then the data record the label asks for,
// which a record's 32-bit byte count must be able to frame.
bool check_label(Entry& entry, Break& fault) {
    if (magnitude(entry.label[label_word::npack]) > 32)
        return fail(fault,
                    "PACKING DENSITY " + number(entry.label[label_word::npack]) + " IS BEYOND 32");
    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, entry.label);
    entry.data_words = len - 8 * host_machine();
    entry.values = nwds > 0 ? nwds : 0;
    if (entry.data_words > max_record_bytes / record_width())
        return fail(fault, "THE LABEL ASKS FOR A DATA RECORD OF " + number(entry.data_words) +
                               " WORDS, MORE THAN A RECORD CAN HOLD");
    return true;
}

// Passes over the data record and checks that it holds what the label says.
bool pass_data(std::int64_t u, std::int64_t file_size, const Entry& entry, Break& fault) {
    const std::int64_t start = io::position(u);
    const std::int64_t expected = (entry.data_words > 0 ? entry.data_words : 0) * record_width();
    std::int64_t length = 1;
    bool ok = false;
    rdskip(u, length, ok);
    if (!ok) {
        if (io::last_read_status(u) == io::ReadStatus::end_of_file)
            return fail(fault, "THE FILE ENDS AFTER THE LABEL RECORD: NO DATA RECORD");
        if (file_size - start < expected + 2 * count_bytes)
            return fail(fault, "THE DATA RECORD IS CUT SHORT: THE FILE ENDS AT BYTE " +
                                   number(file_size));
        return fail(fault, "THE DATA RECORD IS DAMAGED: ITS BYTE COUNTS DO NOT FRAME IT");
    }
    const std::int64_t held = io::position(u) - start - 2 * count_bytes;
    if (held != expected)
        return fail(fault, "THE DATA RECORD HOLDS " + number(held) + " BYTES, THE LABEL ASKS FOR " +
                               number(expected));
    return true;
}

}  // namespace

void scan_entries(std::int64_t u, std::int64_t file_size, Scan& scan) {
    scan = Scan{};
    for (std::int64_t n = 1;; ++n) {
        scan.end = io::position(u);
        scan.fault = Break{};
        scan.fault.entry = n;
        scan.fault.offset = scan.end;
        Entry entry;
        entry.offset = scan.end;
        if (!read_label(u, file_size, entry.label, scan.fault)) return;
        if (!check_label(entry, scan.fault) || !pass_data(u, file_size, entry, scan.fault)) return;
        entry.decoded = entry.data_words <= max_data_words && entry.values <= max_values;
        if (entry.decoded) {
            scan.data_words = std::max(scan.data_words, entry.data_words);
            scan.values = std::max(scan.values, entry.values);
        }
        scan.entries.push_back(entry);
    }
}

}  // namespace dsinfo
