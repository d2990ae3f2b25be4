// Helpers of the dataset tests: dataset files connected to units, the
// report (unit 6) captured in a file, record buffers, entry bytes, and the
// status line of a child process that ended through xit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "io/forms.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "support/test_support.h"

namespace fixture {

// A dataset file holding `bytes`, connected to `unit` for the test.
class DatasetFile {
public:
    explicit DatasetFile(std::int64_t unit, std::string_view bytes = {}) : unit_(unit) {
        support::write_file(file(), bytes);
        EXPECT_EQ(io::connect(unit_, file().string(), io::Form::dataset, io::Position::start), 0);
    }
    ~DatasetFile() { io::disconnect(unit_); }
    DatasetFile(const DatasetFile&) = delete;
    DatasetFile& operator=(const DatasetFile&) = delete;

    std::int64_t unit() const { return unit_; }
    std::filesystem::path file() const { return dir_ / "data"; }
    const support::TempDir& dir() const { return dir_; }
    // The file as written so far (pending output is written first; the
    // unit is left at its start).
    std::string bytes() {
        io::rewind(unit_);
        return support::read_file(file());
    }

private:
    support::TempDir dir_;
    std::int64_t unit_;
};

// Unit 6 connected to a file while the capture lives.
class Report {
public:
    Report() { io::connect(6, (dir_ / "report").string(), io::Form::text, io::Position::start); }
    ~Report() { io::disconnect(6); }
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    std::string text() {
        io::rewind(6);
        return support::read_file(dir_ / "report");
    }

private:
    support::TempDir dir_;
};

inline std::int64_t word(std::string_view name4) { return toolkit::nc4to8(name4); }

// A word whose memory image is the eight characters.
inline std::int64_t text_word(std::string_view eight) {
    std::int64_t w = 0;
    std::memcpy(&w, eight.data(), 8);
    return w;
}

// A record buffer: the label, then `data` words (and `spare` words more,
// filled with a marker that no routine should touch).
inline std::vector<std::int64_t> buffer(std::string_view kind, std::int64_t nstep,
                                        std::string_view name, std::int64_t level,
                                        std::int64_t dim1, std::int64_t dim2, std::int64_t aux,
                                        std::int64_t npack,
                                        const std::vector<std::int64_t>& data = {},
                                        std::size_t spare = 0) {
    std::vector<std::int64_t> b{word(kind), nstep, word(name), level, dim1, dim2, aux, npack};
    b.insert(b.end(), data.begin(), data.end());
    b.insert(b.end(), spare, std::int64_t{0x5A5A5A5A5A5A5A5A});
    return b;
}

// Words 1, 2, ... count standing out from one another.
inline std::vector<std::int64_t> numbered(std::size_t count, std::int64_t seed = 1) {
    std::vector<std::int64_t> w(count);
    for (std::size_t i = 0; i < count; ++i)
        w[i] = static_cast<std::int64_t>(0x0102030405060708u * (i + 1) +
                                         static_cast<std::uint64_t>(seed));
    return w;
}

// The payload of a data record of big-endian words.
inline std::string payload(const std::vector<std::int64_t>& words) {
    std::string p;
    for (std::int64_t w : words) support::put_u64(p, static_cast<std::uint64_t>(w));
    return p;
}

// One entry on disk: a label record and a data record of `data_words`
// numbered words.
inline std::string entry(std::string_view kind, std::int64_t nstep, std::string_view name,
                         std::int64_t level, std::int64_t dim1, std::int64_t dim2,
                         std::int64_t npack, std::size_t data_words) {
    return support::label_record(kind, nstep, name, level, dim1, dim2, 0, npack) +
           support::framed(payload(numbered(data_words)));
}

// Runs body in a child; pending output of this process is written first so
// that the child does not write it a second time.
inline support::RunResult in_child(const std::function<void()>& body) {
    io::flush_all(nullptr);
    support::TempDir dir;
    return support::run_in_child(body, dir.path());
}

// Runs body in a child on a unit of its own connected to a file holding
// `bytes`.
inline support::RunResult in_child_on(std::string_view bytes,
                                      const std::function<void(std::int64_t unit)>& body) {
    support::TempDir dir;
    support::write_file(dir / "data", bytes);
    const std::string path = (dir / "data").string();
    return in_child([&] {
        io::connect(41, path, io::Form::dataset, io::Position::start);
        body(41);
    });
}

inline std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The status line xit prints for a failure of `name` with code n.
inline std::string failure_line(std::string_view name, std::int64_t n) {
    std::string name8(name);
    name8.resize(8, ' ');
    const std::string stars(8, '*');
    std::string line = "0" + stars + "  END  " + name8;
    for (int i = 0; i < 9; ++i) line += stars;
    return line + io::format_int(n, 8);
}

}  // namespace fixture
