/*
 * Runs the companion programs in a test's directory and turns a dataset file into a vector of
 * Field that tests can compare. The three runners differ only in the binary and name they hand to
 * one private helper. read_fields opens the file on one fixed unit, takes entries until getfld2
 * reports none, and disconnects before it returns, so that calls can follow one another.
 */
#include "tools/companions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "driver/records.h"
#include "io/unit.h"
#include "packing/packing.h"

using toolkit::getfld2;
using toolkit::label_text;
using toolkit::nc4to8;
namespace label_word = toolkit::label_word;

namespace companions {
namespace {

constexpr std::int64_t read_unit = 41;
// The fields kelmar takes in its build, or a 1440 x 721 grid and more, which
// it takes with KELMAR_FIELD_POINTS set.
constexpr std::int64_t capacity = std::max<std::int64_t>(maxx, std::int64_t{1} << 21);

support::RunResult run(const std::string& program, const char* name, const support::TempDir& dir,
                       const std::vector<std::string>& args) {
    return support::run_program(program, args, dir.path(), "", 60, name);
}

}  // namespace

support::RunResult dsgen(const support::TempDir& dir, const std::vector<std::string>& args) {
    return run(DSGEN_BINARY, "dsgen", dir, args);
}

support::RunResult dsinfo(const support::TempDir& dir, const std::vector<std::string>& args) {
    return run(DSINFO_BINARY, "dsinfo", dir, args);
}

support::RunResult kelmar(const support::TempDir& dir, const std::vector<std::string>& args) {
    return run(support::kelmar_binary(), "kelmar", dir, args);
}

std::vector<Field> read_fields(const std::filesystem::path& file) {
    nc4to8("    ");
    std::vector<Field> out;
    EXPECT_EQ(io::connect(read_unit, file.string(), io::Form::dataset, io::Position::start, false),
              0)
        << file;
    // Eight label words come first; the rest is the room that getfld2 is told of as capacity.
    std::vector<std::int64_t> ibuf(8 + capacity, 0);
    std::vector<double> g(capacity, 0.0);
    for (;;) {
        bool ok = false;
        getfld2(read_unit, g, -1, -1, nc4to8("NEXT"), -1, ibuf, capacity, ok);
        if (!ok) break;
        Field f{label_text(ibuf[label_word::kind]),
                label_text(ibuf[label_word::name]),
                ibuf[label_word::nstep],
                ibuf[label_word::level],
                ibuf[label_word::dim1],
                ibuf[label_word::dim2],
                ibuf[label_word::aux],
                ibuf[label_word::npack],
                {}};
        // The dimensions come from the file, so their product is held to the buffer's range before
        // it serves as an iterator offset. A 1440 x 721 label gives 1038240, well inside.
        const std::int64_t n = std::clamp<std::int64_t>(f.dim1 * f.dim2, 0, capacity);
        f.values.assign(g.begin(), g.begin() + n);
        out.push_back(std::move(f));
    }
    // The loop ends alike at the end of the file and on a failed read; only the status tells them
    // apart.
    EXPECT_NE(io::last_read_status(read_unit), io::ReadStatus::failure) << file;
    io::disconnect(read_unit);
    return out;
}

}  // namespace companions
