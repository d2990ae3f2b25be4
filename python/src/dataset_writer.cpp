#include "python/src/dataset_writer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "packing/packing.h"

namespace label_word = toolkit::label_word;

namespace kelmar_python {
namespace {

// The label's character words in their order on disk, or back.
void swap_label_characters(std::span<std::int64_t> label) {
    if (!toolkit::lendian()) return;
    toolkit::swap_characters(label[label_word::kind]);
    toolkit::swap_characters(label[label_word::name]);
}

// What the unit layer reported of the output it could not write: the
// reason of each file, by the system's text for it.
std::string lost_reason;
void note_lost(std::string_view, std::string_view reason) { lost_reason = reason; }

// The error number whose text the unit layer gave, or EIO.
int error_number_of(const std::string& reason) {
    for (int e = 1; e < 200; ++e)
        if (reason == std::strerror(e)) return e;
    return EIO;
}

// The file refused output: the reason the unit layer holds for it.
FileFault write_error(const std::string& path) {
    lost_reason.clear();
    io::flush_all(note_lost);
    return FileFault{error_number_of(lost_reason), path};
}

}  // namespace

DatasetWriter::DatasetWriter(std::string path) : path_(std::move(path)) {
    const std::int64_t unit = take_unit(*this);
    try {
        connect_dataset(unit, path_, true);
    } catch (...) {
        return_unit(unit);
        throw;
    }
    unit_ = unit;
    io::hold_as_result(unit_);
}

// Python drops the object with the interpreter's lock alone.
DatasetWriter::~DatasetWriter() {
    const std::lock_guard<std::mutex> held(unit_lock());
    if (unit_ == 0) return;
    io::disconnect(unit_);
    return_unit(unit_);
}

void DatasetWriter::give_up_unit() {
    if (unit_ == 0) return;
    io::disconnect(unit_);
    return_unit(unit_);
    unit_ = 0;
    lost_ = true;
}

void DatasetWriter::write(const std::array<std::int64_t, 8>& label,
                          std::span<const double> values) {
    if (unit_ == 0)
        throw std::runtime_error(path_ + (lost_ ? ": too many files open at once to go on writing"
                                                : ": already closed"));
    if (toolkit::magnitude(label[label_word::npack]) > 4)
        throw std::invalid_argument("records are written at densities 0 to 4");
    std::int64_t len = 0, nwds = 0, npack = 0;
    toolkit::lblchk(len, nwds, npack, label);
    if (nwds < 1 || static_cast<std::uint64_t>(nwds) != values.size())
        throw std::invalid_argument("the label does not describe the values given");
    const std::int64_t data_words = len - 8 * toolkit::host_machine();
    ibuf_.assign(static_cast<std::size_t>(8 + data_words), 0);
    std::copy(label.begin(), label.end(), ibuf_.begin());
    field_.assign(values.begin(), values.end());  // packing replaces the values it packs
    const std::span<std::int64_t> ibuf(ibuf_);
    toolkit::recpk2(ibuf, data_words, field_);
    const std::span<std::int64_t> data = ibuf.subspan(label_word::count);
    toolkit::flip_data(data, ibuf[label_word::kind], npack);
    swap_label_characters(ibuf);
    bool label_ok = false, data_ok = false;
    toolkit::wrtent(unit_, ibuf.first(label_word::count), 8 * toolkit::host_machine(), data,
                    data_words, label_ok, data_ok);
    if (!data_ok) throw write_error(path_);
    ++entries_;
}

void DatasetWriter::close() {
    if (unit_ == 0) return;
    const bool flushed = io::flush(unit_);
    const bool closed = io::disconnect(unit_);
    return_unit(unit_);
    unit_ = 0;
    if (!flushed || !closed) throw write_error(path_);
}

}  // namespace kelmar_python
