// Helpers of the companion programs' tests: dataset files written with the
// toolkit's own writer, their fields read back with its own reader, raw
// entries for damaged files, and the files a run leaves in its directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "support/test_support.h"

namespace companion_test {

inline constexpr std::int64_t unit = 37;

struct Record {
    std::string kind = "GRID";
    std::int64_t step = 1;
    std::string name = "PMSL";
    std::int64_t level = 1;
    std::int64_t dim1 = 1, dim2 = 1, aux = 0, npack = 1;
    std::vector<double> values;  // dim1 x dim2, dim1 varying fastest
};

// Writes the records with putfld2, one entry each, in order.
inline void write_dataset(const std::filesystem::path& path, const std::vector<Record>& records) {
    ASSERT_EQ(io::connect(unit, path.string(), io::Form::dataset, io::Position::start), 0);
    for (const Record& r : records) {
        std::vector<double> g = r.values;
        std::vector<std::int64_t> ibuf(toolkit::label_word::count + g.size() + 16, 0);
        toolkit::set_label(ibuf, r.kind, r.step, r.name, r.level, r.dim1, r.dim2, r.aux, r.npack);
        toolkit::putfld2(unit, g, ibuf,
                         static_cast<std::int64_t>(ibuf.size() - toolkit::label_word::count));
    }
    ASSERT_TRUE(io::disconnect(unit));
}

// The values of every GRID record of the file as getfld2 gives them.
inline std::vector<std::vector<double>> read_back(const std::filesystem::path& path) {
    std::vector<std::vector<double>> fields;
    EXPECT_EQ(io::connect(unit, path.string(), io::Form::dataset, io::Position::start, false), 0);
    std::vector<std::int64_t> ibuf(8 + 100000);
    std::vector<double> g(100000);
    for (bool ok = true; ok;) {
        toolkit::getfld2(unit, g, toolkit::nc4to8("GRID"), -1, 0, -1, ibuf, 100000, ok);
        if (ok)
            fields.emplace_back(g.begin(), g.begin() + ibuf[toolkit::label_word::dim1] *
                                                           ibuf[toolkit::label_word::dim2]);
    }
    io::disconnect(unit);
    return fields;
}

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), 8 * a.size()) == 0;
}

// A field whose values stand out from one another.
inline std::vector<double> ramp(std::int64_t n, double first, double step) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = first + step * static_cast<double>(i);
    return v;
}

// A raw entry: a label record and a data record of `words` zero words.
inline std::string raw_entry(std::string_view kind, std::int64_t step, std::string_view name,
                             std::int64_t level, std::int64_t dim1, std::int64_t dim2,
                             std::int64_t npack, std::size_t words) {
    return support::label_record(kind, step, name, level, dim1, dim2, 0, npack) +
           support::framed(std::string(8 * words, '\0'));
}

// The names of the files in a directory.
using support::files_in;

}  // namespace companion_test
