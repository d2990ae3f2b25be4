#include "tools/nc2ds/dataset_writer.h"

#include <cstring>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/unit.h"

using toolkit::putfld2;
using toolkit::set_label;
namespace label_word = toolkit::label_word;

namespace nc2ds {

// Room for the largest data record of `points` values at any density: the
// values themselves (densities 0 and 1), or two header words and the packed
// words (densities 2 to 4).
DatasetWriter::DatasetWriter(std::int64_t unit, std::size_t points, int density)
    : unit_(unit), density_(density), ibuf_(label_word::count + points + 2, 0) {}

DatasetWriter::~DatasetWriter() {
    if (connected_) io::disconnect(unit_);
}

bool DatasetWriter::open(const std::string& path, std::string& why) {
    path_ = path;
    if (!out_.reserve(path, "nc2ds", why)) return false;
    const int error = io::connect(unit_, out_.temporary(), io::Form::dataset, io::Position::start);
    if (error != 0) {
        why = "cannot write " + path + ": " + std::strerror(error);
        out_.discard();
        return false;
    }
    connected_ = true;
    return true;
}

void DatasetWriter::put(std::int64_t step, std::string_view name, std::int64_t level,
                        std::int64_t nlon, std::int64_t nlat, std::span<double> field) {
    for (double v : field) largest_ = v > largest_ ? v : largest_;
    set_label(ibuf_, "GRID", step, name, level, nlon, nlat, 0, density_);
    putfld2(unit_, field, ibuf_, static_cast<std::int64_t>(ibuf_.size() - label_word::count));
    ++records_;
}

bool DatasetWriter::close(std::string& why) {
    connected_ = false;
    io::flush(6);  // the writer's advisory on density 3, before anything nc2ds says after it
    if (io::disconnect(unit_)) return true;
    why = "cannot write " + path_ + ": the records could not all be written";
    out_.discard();
    return false;
}

}  // namespace nc2ds
