#include "tools/nc2ds/dataset_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/unit.h"

using toolkit::putfld2;
using toolkit::set_label;
namespace label_word = toolkit::label_word;

namespace nc2ds {
namespace {

char writing[4096];

void note_writing(const std::string& path) {
    const std::size_t n = path.size() < sizeof writing - 1 ? path.size() : sizeof writing - 1;
    std::memcpy(writing, path.data(), n);
    writing[n] = '\0';
}

// Gives back blocks reserved beyond the file's end: a file made one byte
// longer and cut back loses whatever lies beyond it.
void release_reserve(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) return;
    if (::fstat(fd, &st) == 0 && ::ftruncate(fd, st.st_size + 1) == 0)
        (void)!::ftruncate(fd, st.st_size);
    ::close(fd);
}

}  // namespace

SpaceCalls& space_calls() {
    static SpaceCalls calls{::fallocate};
    return calls;
}

const char* output_in_writing() { return writing; }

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
    note_writing(path);
    return true;
}

bool DatasetWriter::reserve_space(std::int64_t records, std::string& why) {
    const auto record_bytes =
        static_cast<std::int64_t>(8 * ibuf_.size() + 16);  // label and data records
    const int fd = ::open(out_.temporary().c_str(), O_WRONLY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0 && records > 0 &&
        space_calls().fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, records * record_bytes) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        error = errno;
    if (fd >= 0) ::close(fd);
    if (error == 0) return true;
    why = "cannot write " + path_ + ": " + std::strerror(error);
    io::disconnect(unit_);
    connected_ = false;
    out_.discard();
    writing[0] = '\0';
    return false;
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
    writing[0] = '\0';
    if (io::disconnect(unit_)) {
        release_reserve(out_.temporary());
        return true;
    }
    why = "cannot write " + path_ + ": the records could not all be written";
    out_.discard();
    return false;
}

}  // namespace nc2ds
