/*
 * Turns the outcome of a scan into sentences for the user. The two checks run while the listing is
 * being made and fill in a reason only when they refuse an entry, while stop_reason is called
 * afterwards, when the scan has ended early. Both the size check and the wording for a cut record
 * rest on the same expected byte count.
 */
#include "python/src/list_fault.h"

#include <cstring>

#include "dataset/host_form.h"
#include "dataset/label.h"

namespace label_word = toolkit::label_word;
using toolkit::ScanFault;

namespace kelmar_python {
namespace {

std::string number(std::int64_t v) { return std::to_string(v); }

// A negative word count is taken as 0, so such an entry is expected to have an empty data record.
std::int64_t expected_bytes(const toolkit::ScannedEntry& entry) {
    return (entry.data_words > 0 ? entry.data_words : 0) * toolkit::record_width();
}

}  // namespace

bool decodable_grid(const toolkit::ScannedEntry& entry, std::string& reason) {
    const auto& label = entry.label;
    if (!entry.length_known) {
        reason = "packing density " + number(label[label_word::npack]) + " is beyond 32";
        return false;
    }
    const std::int64_t dim1 = label[label_word::dim1], dim2 = label[label_word::dim2];
    if (dim1 < 1 || dim2 < 1) {
        reason = "a field of " + number(dim1) + " x " + number(dim2) + " values holds nothing";
        return false;
    }
    // Dividing avoids overflow in dim1 * dim2, and the test above has ruled out a zero divisor.
    // For dim2 = 4096 the limit is 16777216 / 4096 = 4096, so dim1 = 4096 passes and 4097 is
    // refused.
    if (dim1 > max_values / dim2) {
        reason = "a field of " + number(dim1) + " x " + number(dim2) + " values is larger than " +
                 number(max_values);
        return false;
    }
    return true;
}

bool data_as_labelled(const toolkit::ScannedEntry& entry, std::string& reason) {
    if (entry.data_bytes == expected_bytes(entry)) return true;
    reason = "the data record holds " + number(entry.data_bytes) + " bytes, the label asks for " +
             number(expected_bytes(entry));
    return false;
}

std::string stop_reason(const toolkit::ScanStop& stop) {
    const io::ReadFailure& f = stop.failure;
    switch (stop.fault) {
        case ScanFault::label_cut:
            // In the first entry, a count other than 64 means the file is reported as some other
            // kind of file, not as a truncated dataset.
            if (stop.entry.number == 1 && f.count != 64)
                return "not a dataset file: it does not begin with a label record";
            return "the file ends at byte " + number(f.at) + ", inside the label record";
        case ScanFault::label_damaged:
            return stop.entry.number == 1
                       ? "not a dataset file: it does not begin with a label record"
                       : "the label record is damaged: its byte counts do not frame 64 bytes";
        case ScanFault::label_size:
            return "the label record holds " + number(stop.label_bytes) + " bytes, not 64";
        case ScanFault::no_data_record:
            return "the file ends after the label record: no data record";
        case ScanFault::data_cut:
            // A negative count, or one equal to the size the label asks for, is reported as
            // truncation. If 800 bytes are expected, a count of 800 gives "cut short", while 500
            // falls through to the damaged wording.
            if (f.count < 0 || f.count == expected_bytes(stop.entry))
                return "the data record is cut short: the file ends at byte " + number(f.at);
            [[fallthrough]];
        case ScanFault::data_damaged:
            return "the data record is damaged: its byte counts do not frame it";
        case ScanFault::unreadable:
            // label_read tells which of the entry's two records the system error struck.
            return std::string(stop.label_read ? "the data record" : "the label record") +
                   " cannot be read at byte " + number(f.at) + ": " + std::strerror(f.err);
        case ScanFault::refused: return stop.reason;
        case ScanFault::none: break;
    }
    return "";
}

}  // namespace kelmar_python
