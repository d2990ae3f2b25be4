/*
 * Reads the file a second time and lists what the first pass recorded, checking on the way that
 * the file is still the same. Entries are visited in file order, with one label buffer and one
 * field buffer shared by all and sized from the maxima in the scan. Any mismatch in position or
 * label, or a failed read, ends the listing through changed.
 */
#include <algorithm>
#include <vector>

#include "dataset/dataset.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "tools/dsinfo/entries.h"

using toolkit::getfld2;
using toolkit::prtlab;
using toolkit::rdskip;

namespace dsinfo {
namespace {

// Always returns false, so that callers can fill the fault and give up in one statement. Clearing
// label_read keeps a label from an earlier break from being printed with this one.
bool changed(Break& fault, std::int64_t number, const Entry& entry) {
    fault.found = true;
    fault.entry = number;
    fault.offset = entry.offset;
    fault.label_read = false;
    fault.reason = "THE FILE CHANGED WHILE IT WAS READ";
    return false;
}

// An entry too large to decode: its label record and data record passed over.
bool pass_entry(std::int64_t u) {
    for (int record = 0; record < 2; ++record) {
        std::int64_t length = 1;
        bool ok = false;
        rdskip(u, length, ok);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool list_entries(std::int64_t u, const Scan& scan, Break& fault) {
    io::rewind(u);
    // The first 8 words receive the label, which is compared and printed below; the rest is room
    // for the largest decoded data record.
    std::vector<std::int64_t> ibuf(static_cast<std::size_t>(8 + scan.data_words), 0);
    std::vector<double> field(static_cast<std::size_t>(std::max<std::int64_t>(scan.values, 1)));
    const std::int64_t maxpk = scan.data_words;
    const std::int64_t next_name = 0;  // the next entry, whatever it is
    for (std::size_t k = 0; k < scan.entries.size(); ++k) {
        const Entry& entry = scan.entries[k];
        const auto number = static_cast<std::int64_t>(k + 1);
        // Each entry must start where the first pass found it, which also shows that the previous
        // one was consumed whole.
        if (io::position(u) != entry.offset) return changed(fault, number, entry);
        if (!entry.decoded) {
            if (!pass_entry(u)) return changed(fault, number, entry);
            prtlab(entry.label);
            describe_undecoded(entry, number);
            continue;
        }
        bool ok = false;
        getfld2(u, field, -1, -1, next_name, -1, ibuf, maxpk, ok);
        // Comparing all 8 label words also ensures that entry.values still describes what was just
        // decoded.
        if (!ok || !std::equal(entry.label.begin(), entry.label.end(), ibuf.begin()))
            return changed(fault, number, entry);
        prtlab(ibuf);
        // The buffer fits the largest field, so only the first entry.values belong to this entry;
        // the tail may hold values of an earlier one.
        describe_values(
            entry, number,
            std::span<const double>(field).first(static_cast<std::size_t>(entry.values)));
    }
    return true;
}

}  // namespace dsinfo
