/*
 * Builds dataset files from lists of Field, reads them back, runs the program on them and works
 * out the values and report lines its output is compared with. write_dataset turns a Field into a
 * label and a data record, and read_dataset goes the other way, so values come back as the file
 * holds them after packing. expected_results starts from such read-back inputs, not from the
 * fields in memory, and sends its results through write_dataset for a byte comparison. Writing and
 * reading each keep to a unit number of their own.
 */
#include "driver/job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "driver/exponential.h"
#include "driver/records.h"
#include "io/forms.h"
#include "io/unit.h"
#include "packing/packing.h"

using namespace toolkit;

namespace job {
namespace {

constexpr std::int64_t write_unit = 40;
constexpr std::int64_t read_unit = 41;
// Records of any size up to beyond the program's capacity are read back.
constexpr std::size_t capacity = std::max<std::size_t>(1 << 17, maxx + 16);

// The record buffer of one field: its label and room for its data record at
// any density (raw words, or the quantised words and their header).
std::vector<std::int64_t> label_of(const Field& f) {
    // The size is 8 label words plus at least 131072 data words, so 8 values still get 131080
    // words; above 131056 values the count plus 16 takes over.
    std::vector<std::int64_t> ibuf(8 + std::max<std::size_t>(1 << 17, f.values.size() + 16), 0);
    set_label(ibuf, f.kind, f.nstep, f.name, f.level, f.dim1, f.dim2, f.aux, f.npack);
    return ibuf;
}

// A GRID record at a density above 4, as another program of the toolkit
// may write it.
void put_dense(const Field& f, std::vector<std::int64_t>& ibuf) {
    std::vector<double> g = f.values;
    // write_dataset comes here only when npack is beyond 4 either way, so d is never zero. The
    // division is an integer one: density 5 gives 64 / 5 = 12, density 16 gives 4.
    const std::int64_t d = f.npack < 0 ? -f.npack : f.npack;
    double xmin = 0.0, xmax = 0.0;
    std::span<std::int64_t> data = std::span(ibuf).subspan(label_word::count);
    // This call has to come first: until it returns, xmin and xmax are still 0.0. The packed
    // values start at data word 2, which leaves words 0 and 1 for the two limits encoded below.
    pavodl(g, data.subspan(2), static_cast<std::int64_t>(g.size()), 64 / d, xmin, xmax, +1);
    encodr2(data, xmin);
    encodr2(data.subspan(1), xmax);
    recput(write_unit, ibuf);
}

}  // namespace

// A failed ASSERT returns from this function alone; the caller goes on to its next statement.
void write_dataset(const std::filesystem::path& file, const std::vector<Field>& fields) {
    nc4to8("    ");
    ASSERT_EQ(io::connect(write_unit, file.string(), io::Form::dataset, io::Position::start), 0);
    for (const Field& f : fields) {
        std::vector<std::int64_t> ibuf = label_of(f);
        if (f.npack > 4 || f.npack < -4) {
            put_dense(f, ibuf);
        } else {
            std::vector<double> g = f.values;
            // Only the copy is padded with zeros to ten values. The label was built from f, so a
            // field of 2 x 1 points is still labelled 2 x 1.
            g.resize(std::max<std::size_t>(g.size(), 10));
            putfld2(write_unit, g, ibuf, static_cast<std::int64_t>(ibuf.size() - 8));
        }
    }
    ASSERT_TRUE(io::disconnect(write_unit));
}

// A file that cannot be connected and a file without entries both give an empty vector, so callers
// check the size before they index.
std::vector<Field> read_dataset(const std::filesystem::path& file) {
    nc4to8("    ");
    std::vector<Field> out;
    if (io::connect(read_unit, file.string(), io::Form::dataset, io::Position::start) != 0)
        return out;
    std::vector<std::int64_t> ibuf(8 + capacity, 0);
    for (;;) {
        bool ok = false;
        recget(read_unit, -1, -1, 0, -1, ibuf, capacity, ok);
        if (!ok) break;
        std::int64_t len = 0, nwds = 0, npack = 0;
        lblchk(len, nwds, npack, ibuf);
        Field f;
        f.kind = label_text(ibuf[label_word::kind]);
        f.nstep = ibuf[label_word::nstep];
        f.name = label_text(ibuf[label_word::name]);
        f.level = ibuf[label_word::level];
        f.dim1 = ibuf[label_word::dim1];
        f.dim2 = ibuf[label_word::dim2];
        f.aux = ibuf[label_word::aux];
        f.npack = ibuf[label_word::npack];
        // recup2 decodes into f.values, which must have its full length first. A negative nwds is
        // raised to 0, as the cast would otherwise turn it into a huge size.
        f.values.assign(static_cast<std::size_t>(std::max<std::int64_t>(nwds, 0)), 0.0);
        recup2(f.values, ibuf);
        out.push_back(std::move(f));
    }
    io::disconnect(read_unit);
    return out;
}

std::vector<double> smooth(std::size_t n, double lo, double hi, int seed) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A sine times a cosine stays within -1 and 1, so 0.5 * (1 + s) stays within 0 and 1. The
        // same arguments give the same values, which lets a test build its fields again instead of
        // keeping them.
        double s = std::sin(0.37 * static_cast<double>(i) + seed) *
                   std::cos(0.011 * static_cast<double>(i * seed + 3));
        v[i] = lo + (hi - lo) * 0.5 * (1.0 + s);
    }
    return v;
}

std::vector<double> lnsp_under(const std::vector<double>& phis, int seed) {
    std::vector<double> v = smooth(phis.size(), 99000.0, 103000.0, seed);
    // A geopotential of 9806.16 lowers the log by 9806.16 / 73195.2 = 0.134, so 100000 Pa at sea
    // level becomes about 87500 Pa at the ground.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::log(v[i]) - phis[i] / (287.04 * 255.0);
    return v;
}

double reduced(double t, double lnsp, double phis, double gam, double siglow) {
    // Floating-point results depend on the grouping, and the result files are compared bit for
    // bit, so no parenthesis here may be moved.
    const double ts = (gam * 8000.0) * (1.0 - siglow) + t;
    const double tbar = ts + ((gam * 0.5) * phis) / 9.80616;
    return exponential(phis / (tbar * 287.04) + lnsp);
}

// next_lnsp only moves forward: each temperature step at `level` needs an LNSP record of that
// step, in the same order.
std::vector<Field> expected_results(const support::TempDir& dir, std::int64_t level, double gam,
                                    double siglow) {
    const std::vector<Field> temps = read_dataset(dir / "t.d");
    const std::vector<Field> lnsps = read_dataset(dir / "lnsp.d");
    const std::vector<Field> phis = read_dataset(dir / "phis.d");
    std::vector<Field> out;
    std::size_t next_lnsp = 0;
    for (const Field& t : temps) {
        if (t.kind != "GRID" || t.name != "TEMP" || t.level != level) continue;
        while (lnsps[next_lnsp].nstep != t.nstep) ++next_lnsp;
        // The copy keeps the step, dimensions, aux and density of the LNSP label; its log
        // pressures are replaced in place below.
        Field r = lnsps[next_lnsp++];
        r.name = "PMSL";
        r.level = 1;
        for (std::size_t i = 0; i < r.values.size(); ++i)
            r.values[i] = reduced(t.values[i], r.values[i], phis[0].values[i], gam, siglow);
        out.push_back(r);
    }
    write_dataset(dir / "expected.d", out);
    return out;
}

void write_one_step_inputs(const std::filesystem::path& dir) {
    write_dataset(dir / "t.d", {{"GRID", 6, "TEMP", 995, 2, 1, 0, 2, {280.0, 285.0}}});
    write_dataset(dir / "lnsp.d", {{"GRID", 6, "LNSP", 1, 2, 1, 0, 2, {11.5, 11.4}}});
    write_dataset(dir / "phis.d", {{"GRID", 0, "PHIS", 1, 2, 1, 0, 1, {0.0, 9000.0}}});
}

TwoStepInputs::TwoStepInputs() {
    for (std::int64_t step : {6, 12}) {
        for (std::int64_t level : {500, 995})
            temperature.push_back({"GRID", step, "TEMP", level, 4, 2, 0, 2,
                                   smooth(8, 220.0, 260.0, int(step + level))});
        lnsp.push_back({"GRID", step, "LNSP", 1, 4, 2, 0, 2, smooth(8, 11.3, 11.5, int(step))});
    }
    phis.push_back({"GRID", 0, "PHIS", 1, 4, 2, 0, 1, smooth(8, 0.0, 20000.0, 3)});
}

void TwoStepInputs::write(const support::TempDir& dir) const {
    write_dataset(dir / "t.d", temperature);
    write_dataset(dir / "lnsp.d", lnsp);
    write_dataset(dir / "phis.d", phis);
    support::write_file(dir / "card", card("0.0065", "0"));
}

std::string card(const std::string& gam, const std::string& nlvlup) {
    std::string c = "PMSL      ";
    // Numbers are set flush right: "0.0065" gets four blanks. The min keeps the unsigned
    // subtraction from wrapping when the text is wider than its field.
    c += std::string(10 - std::min<std::size_t>(10, gam.size()), ' ') + gam;
    c += std::string(5 - std::min<std::size_t>(5, nlvlup.size()), ' ') + nlvlup;
    return c + "\n";
}

support::RunResult run(const support::TempDir& dir, const std::vector<std::string>& args) {
    return support::run_program(support::kelmar_binary(), args, dir.path(), "", 60, "kelmar");
}

support::RunResult run_with_field_points(const support::TempDir& dir,
                                         const std::vector<std::string>& args,
                                         const std::string& field_points) {
    return support::run_program_in_env(support::kelmar_binary(), args, dir.path(),
                                       {{"KELMAR_FIELD_POINTS", field_points}}, 60, "kelmar");
}

std::string status_line(const std::string& name, std::int64_t code) {
    std::string name8 = name;
    name8.resize(8, ' ');
    const std::string filler(8, code >= 0 ? '-' : '*');
    std::string line = "0" + filler + "  END  " + name8;
    // The line has 1 + 8 + 7 + 8 + 72 + 8 characters and a newline, 105 in all, a length that
    // KelmarFailure relies on.
    for (int i = 0; i < 9; ++i) line += filler;
    return line + io::format_int(code, 8) + "\n";
}

std::string label_line(const Field& f) {
    std::string kind = f.kind, name = f.name;
    kind.resize(4, ' ');
    name.resize(4, ' ');
    return " " + kind + io::format_int(f.nstep, 10) + "  " + name + io::format_int(f.level, 10) +
           io::format_int(f.dim1, 6) + io::format_int(f.dim2, 6) + io::format_int(f.aux, 6) +
           io::format_int(f.npack, 6) + "\n";
}

}  // namespace job
