// A dataset file written by the toolkit's field writer putfld2 under a
// temporary name, given its name only when every record is written.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/output_file.h"

namespace nc2ds {

// The system's fallocate, in a table a test can fill with a failing one.
struct SpaceCalls {
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
};
SpaceCalls& space_calls();

// The name of the dataset file being written, for the message of a run
// that the toolkit's writer ends (empty when none is).
const char* output_in_writing();

class DatasetWriter {
public:
    // `unit` is the toolkit unit the file is written on.
    DatasetWriter(std::int64_t unit, std::size_t points, int density);
    ~DatasetWriter();
    DatasetWriter(const DatasetWriter&) = delete;
    DatasetWriter& operator=(const DatasetWriter&) = delete;

    bool open(const std::string& path, std::string& why);
    // Reserves the disk space of `records` records at most (fallocate,
    // the file's size unchanged), so that a disk too full for them is a
    // refusal naming the file before anything is written; a file system
    // that cannot reserve space is written as it comes. False with the
    // reason ("cannot write in/temp.d: No space left on device"), the
    // temporary file removed.
    bool reserve_space(std::int64_t records, std::string& why);
    // One GRID record of nlon x nlat values; `field` is the packing's scratch.
    void put(std::int64_t step, std::string_view name, std::int64_t level, std::int64_t nlon,
             std::int64_t nlat, std::span<double> field);
    // Writes out what is pending and closes the unit, and gives back the
    // space reserved beyond what was written; the messages of the toolkit's
    // writer (standard output) are written out too.
    bool close(std::string& why);
    // Gives the complete file its name (alone; for a set: output_set.h on
    // each writer's output()).
    bool commit(std::string& why) { return out_.commit(why); }
    companion::OutputFile& output() { return out_; }
    std::int64_t records() const { return records_; }
    // The largest value of every record put so far (-infinity before the first).
    double largest() const { return largest_; }

private:
    std::int64_t unit_;
    int density_;
    std::vector<std::int64_t> ibuf_;
    std::string path_;
    companion::OutputFile out_;
    bool connected_ = false;
    std::int64_t records_ = 0;
    double largest_ = -std::numeric_limits<double>::infinity();
};

}  // namespace nc2ds
