/*
 * Scans the file once on construction to build the entry table, then serves each read by going to
 * the entry's recorded offset and checking its label again before unpacking. Two members carry the
 * state between calls: unit_ is 0 while disconnected, and next_ is the index of the entry the unit
 * stands at. Losing the unit therefore costs a later read only a reconnection and a seek, since
 * the table stays in memory.
 */
#include "python/src/dataset_file.h"

#include <algorithm>
#include <stdexcept>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "dataset/scan_dataset.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "python/src/list_fault.h"

namespace label_word = toolkit::label_word;

namespace kelmar_python {
namespace {

std::string entry_words(std::size_t index, const ListedEntry& entry) {
    return "entry " + std::to_string(index + 1) + " at byte " + std::to_string(entry.offset);
}

}  // namespace

DatasetFile::DatasetFile(std::string path) : path_(std::move(path)) {
    connect();
    list();
}

// Python drops the object with the interpreter's lock alone.
DatasetFile::~DatasetFile() {
    const std::lock_guard<std::mutex> held(unit_lock());
    close();
}

void DatasetFile::connect() {
    if (unit_ != 0) {
        note_use(unit_);
        return;
    }
    const std::int64_t unit = take_unit(*this);
    try {
        // If this throws, unit_ is still 0, so the number goes back here and the object stays
        // disconnected.
        connect_dataset(unit, path_, false);
    } catch (...) {
        return_unit(unit);
        throw;
    }
    unit_ = unit;
    next_ = 0;
}

void DatasetFile::give_up_unit() {
    if (unit_ == 0) return;
    // The count must be taken before disconnecting, because bytes_read() asks the unit only while
    // unit_ is set. With 4096 bytes from one connection and 1024 from the next, the total is 5120.
    bytes_before_ += io::bytes_read(unit_);
    io::disconnect(unit_);
    return_unit(unit_);
    unit_ = 0;
}

void DatasetFile::close() { give_up_unit(); }

std::int64_t DatasetFile::bytes_read() const {
    return bytes_before_ + (unit_ != 0 ? io::bytes_read(unit_) : 0);
}

// Every entry's label; a GRID label is checked as its decoding will need
// it, and every data record must hold what its label asks for.
void DatasetFile::list() {
    const std::int64_t grid = toolkit::nc4to8("GRID");
    toolkit::ScanChecks checks;
    // Labels of other kinds pass unchecked here.
    checks.label = [&](toolkit::ScannedEntry& e, std::string& reason) {
        return e.label[label_word::kind] != grid || decodable_grid(e, reason);
    };
    checks.entry = [&](const toolkit::ScannedEntry& e, std::string& reason) {
        if (e.length_known && !data_as_labelled(e, reason)) return false;
        entries_.push_back(ListedEntry{e.label, e.offset, e.data_words, e.values});
        return true;
    };
    toolkit::ScanStop stop;
    const bool whole = toolkit::scan_dataset(unit_, checks, stop);
    next_ = entries_.size() + 1;  // past the end: the next read rewinds
    if (whole) return;
    fault_ = ListingFault{true, stop.entry.number, stop.entry.offset, stop_reason(stop)};
}

// The next entry is read where the unit stands; any other is gone to by
// its offset.
void DatasetFile::position_at(std::size_t index) {
    // Must precede the comparison: a new connection resets next_ to 0. After entry 4 is read next_
    // is 5, and if the unit is then given up, read(5) still seeks instead of reading entry 0.
    connect();
    if (index == next_) return;
    if (!io::seek(unit_, entries_[index].offset))
        throw std::runtime_error(path_ + ": cannot go to " + entry_words(index, entries_[index]));
    next_ = index;
}

void DatasetFile::read(std::size_t index, std::span<double> values) {
    const ListedEntry& entry = entries_.at(index);
    if (values.size() != static_cast<std::size_t>(entry.values))
        throw std::invalid_argument("entry values do not fit the array given");
    position_at(index);
    // This value matches no valid index, so a read that throws below makes the following one seek.
    next_ = entries_.size() + 1;  // unknown until the entry is read whole
    ibuf_.resize(static_cast<std::size_t>(8 + entry.data_words));
    const std::span<std::int64_t> ibuf(ibuf_);
    std::int64_t length = 8;
    bool ok = false;
    toolkit::rdbuf(unit_, ibuf.first(8), length, ok);
    // Puts the label in the form the listing kept, so that the two can be compared word by word.
    if (ok) toolkit::take_label(ibuf.first(8), ibuf.first(8));
    if (!ok || !std::equal(entry.label.begin(), entry.label.end(), ibuf.begin()))
        throw std::runtime_error(path_ + ": the file changed since it was opened (" +
                                 entry_words(index, entry) + ")");
    length = entry.data_words;
    toolkit::rdbuf(unit_, ibuf.subspan(label_word::count), length, ok);
    if (!ok)
        throw std::runtime_error(path_ + ": " + entry_words(index, entry) +
                                 ": the data record can no longer be read whole");
    // Takes the kind and density from the label words already converted above, so it cannot move
    // ahead of take_label.
    toolkit::flip_data(ibuf.subspan(label_word::count), ibuf[label_word::kind],
                       toolkit::magnitude(ibuf[label_word::npack]));
    toolkit::recup2(values, ibuf);
    next_ = index + 1;
}

}  // namespace kelmar_python
