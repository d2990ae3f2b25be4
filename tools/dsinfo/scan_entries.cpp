/*
 * Makes the first pass over a dataset file, gathering its whole entries and, where the walk stops
 * early, the reason in words. toolkit::scan_dataset does the walking and calls back two checks:
 * one judges the label, the other compares the data record with it and stores the entry. A check
 * that refuses writes its own reason, which reason_of passes on; for other stops reason_of words
 * the failure itself. The sizes gathered here set the buffers of list_entries.
 */
#include <cstring>
#include <string>

#include "dataset/host_form.h"
#include "dataset/label.h"
#include "dataset/limits.h"
#include "dataset/scan_dataset.h"
#include "tools/dsinfo/entries.h"

using toolkit::record_width;
namespace label_word = toolkit::label_word;

namespace dsinfo {
namespace {

// The largest number a 32-bit byte count can hold.
constexpr std::int64_t max_record_bytes = 0xFFFFFFFF;
constexpr std::int64_t label_payload = 64;  // bytes of a label record's 8 words
constexpr std::int64_t record_frame = 8;    // a record's two byte counts

std::string number(std::int64_t v) { return std::to_string(v); }

// The density rule of lblchk, then the data record the label asks for,
// which a record's 32-bit byte count must be able to frame.
bool check_label(const toolkit::ScannedEntry& entry, std::string& reason) {
    // The density is judged first, since without a known length the word count below says nothing.
    if (!entry.length_known) {
        reason = "PACKING DENSITY " + number(entry.label[label_word::npack]) + " IS BEYOND " +
                 number(toolkit::max_density);
        return false;
    }
    // Dividing the limit avoids a product that could overflow for a huge word count. With words of
    // 8 bytes the most is 536870911.
    if (entry.data_words > max_record_bytes / record_width()) {
        reason = "THE LABEL ASKS FOR A DATA RECORD OF " + number(entry.data_words) +
                 " WORDS, MORE THAN A RECORD CAN HOLD";
        return false;
    }
    return true;
}

// A word count of zero or less stands for an empty data record, so the result is never negative.
std::int64_t expected_bytes(const toolkit::ScannedEntry& entry) {
    return (entry.data_words > 0 ? entry.data_words : 0) * record_width();
}

// The data record holds what the label says.
bool check_data(const toolkit::ScannedEntry& entry, std::string& reason) {
    if (entry.data_bytes == expected_bytes(entry)) return true;
    reason = "THE DATA RECORD HOLDS " + number(entry.data_bytes) + " BYTES, THE LABEL ASKS FOR " +
             number(expected_bytes(entry));
    return false;
}

// Why the walk stopped, in the inspector's words.
std::string reason_of(const toolkit::ScanStop& stop) {
    using toolkit::ScanFault;
    const io::ReadFailure& f = stop.failure;
    switch (stop.fault) {
        case ScanFault::label_cut:
            return "THE FILE ENDS AT BYTE " + number(f.at) + ", BEFORE A WHOLE LABEL RECORD";
        case ScanFault::label_damaged:
            return "THE LABEL RECORD IS DAMAGED: NOT A RECORD OF 64 BYTES";
        case ScanFault::label_size:
            return "THE LABEL RECORD HOLDS " + number(stop.label_bytes) + " BYTES, NOT 64";
        case ScanFault::no_data_record:
            return "THE FILE ENDS AFTER THE LABEL RECORD: NO DATA RECORD";
        case ScanFault::data_cut:
            // A count that is not the one the label asks for is damage, not
            // the end of the file.
            if (f.count < 0 || f.count == expected_bytes(stop.entry))
                return "THE DATA RECORD IS CUT SHORT: THE FILE ENDS AT BYTE " + number(f.at);
            // If the label asks for 800 bytes, a count of 800 or a negative one is reported as a
            // cut, while a count of 123 ends up here as damage.
            [[fallthrough]];
        case ScanFault::data_damaged:
            return "THE DATA RECORD IS DAMAGED: ITS BYTE COUNTS DO NOT FRAME IT";
        case ScanFault::unreadable:
            return std::string(stop.label_read ? "THE DATA RECORD" : "THE LABEL RECORD") +
                   " CANNOT BE READ AT BYTE " + number(f.at) + ": " + std::strerror(f.err);
        case ScanFault::refused: return stop.reason;
        case ScanFault::none: break;
    }
    return "";
}

}  // namespace

void scan_entries(std::int64_t u, Scan& scan) {
    // Starts from nothing, so results of an earlier scan cannot mix with this one.
    scan = Scan{};
    toolkit::ScanChecks checks;
    checks.label = [](toolkit::ScannedEntry& entry, std::string& reason) {
        return check_label(entry, reason);
    };
    // Runs once per entry in file order. The data check comes before anything is stored, so a
    // refused entry leaves the list, the maxima and the end offset as they were.
    checks.entry = [&scan](const toolkit::ScannedEntry& scanned, std::string& reason) {
        if (!check_data(scanned, reason)) return false;
        Entry entry;
        entry.offset = scanned.offset;
        entry.label = scanned.label;
        entry.data_words = scanned.data_words;
        entry.values = scanned.values;
        entry.decoded = entry.data_words <= max_data_words && entry.values <= max_values;
        // Only entries that will be decoded count towards the maxima; an oversized one is still
        // listed but must not enlarge the buffers.
        if (entry.decoded) {
            scan.data_words = std::max(scan.data_words, entry.data_words);
            scan.values = std::max(scan.values, entry.values);
        }
        scan.entries.push_back(entry);
        // An entry at offset 0 with 800 data bytes ends at 0 + 8 + 64 + 8 + 800 = 880, where the
        // next label record would start.
        scan.end =
            scanned.offset + record_frame + label_payload + record_frame + scanned.data_bytes;
        return true;
    };
    toolkit::ScanStop stop;
    // A walk that reaches the end of the file leaves fault.found false; otherwise the entries
    // stored so far remain valid and the fault describes the one after them.
    if (toolkit::scan_dataset(u, checks, stop)) return;
    scan.fault.found = true;
    scan.fault.entry = stop.entry.number;
    scan.fault.offset = stop.entry.offset;
    scan.fault.label_read = stop.label_read;
    scan.fault.label = stop.entry.label;
    scan.fault.reason = reason_of(stop);
}

}  // namespace dsinfo
