// dsgen: writes a plausible set of kelmar's three inputs with the toolkit's
// own field writer putfld2: "TEMP" on every level of every step, "LNSP" of
// every step and one "PHIS", all of kind "GRID".
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "termination/xit.h"
#include "tools/common/help_or_version.h"
#include "tools/common/same_file.h"
#include "tools/dsgen/options.h"
#include "tools/dsgen/sample_atmosphere.h"

using toolkit::end_process;
using toolkit::lvdcode;
using toolkit::nc4to8;
using toolkit::putfld2;
using toolkit::set_label;

namespace {

// The opening, writing and closing of a file meet only through these numbers. They must stay
// distinct from one another and from 6, the unit used for messages.
constexpr std::int64_t temp_unit = 1, lnsp_unit = 2, phis_unit = 3;
// The help text states the numbering 6, 12, 18, so it has to change together with this value.
constexpr std::int64_t step_interval = 6;

// Prints the reason and ends the process with status 2. It does not return, so code after a call
// may rely on the condition having been met.
[[noreturn]] void refuse(const std::string& message) {
    std::cerr << "dsgen: " << message << "\n";
    end_process(2);
}

// The record buffer, labelled for one field; putfld2 gives the label back.
struct Writer {
    // Only a reference is held, so the options must outlive the writer.
    const DsgenOptions& options;
    // kelmar's record buffer
    std::int64_t maxpk = kelmar_field_capacity();
    // Eight label words lie ahead of room for maxpk words of data. Members are initialised in
    // order of declaration, so maxpk has to stay above this one.
    std::vector<std::int64_t> ibuf =
        std::vector<std::int64_t>(static_cast<std::size_t>(8 + maxpk), 0);
    std::vector<double> field;

    explicit Writer(const DsgenOptions& o)
        : options(o), field(static_cast<std::size_t>(o.nlon * o.nlat), 0.0) {}

    // Writes what `field` holds at that moment, so the caller fills it first. The label is set
    // anew each time because one buffer serves the records of all three files.
    void put(std::int64_t unit, std::int64_t nstep, std::string_view name, std::int64_t level) {
        set_label(ibuf, "GRID", nstep, name, level, options.nlon, options.nlat, 0, options.density);
        putfld2(unit, field, ibuf, maxpk);
    }
};

// Normalising turns "out/./temp.d" into "out/temp.d", so main can compare names as text. It does
// not look at the disk and does not follow links.
std::string file_of(const DsgenOptions& o, const std::string& name) {
    return (std::filesystem::path(o.dir) / name).lexically_normal().string();
}

void open_output(std::int64_t unit, const std::string& file) {
    if (const int err = io::connect(unit, file, io::Form::dataset, io::Position::start); err != 0)
        refuse("cannot write " + file + ": " + std::strerror(err));
}

// Closing is also a check: a failure here ends the run before success is reported.
void close_output(std::int64_t unit, const std::string& file) {
    if (!io::disconnect(unit)) refuse("the records of " + file + " could not all be written");
}

// lvdcode works on arrays, so the single code and its value are passed as spans of length 1. Code
// 995 gives 995.0 and then 0.995.
double sigma_of(std::int64_t code) {
    double value = 0.0;
    lvdcode(std::span(&value, 1), std::span(&code, 1), 1);
    return value / 1000.0;
}

// Writes the surface geopotential once, at step 0, then the temperatures and the surface pressure
// step by step. One field buffer is shared, so each fill must be followed by its put before the
// next fill.
void write_samples(const DsgenOptions& o) {
    const sample::Grid grid{o.nlon, o.nlat};
    Writer writer(o);
    sample::fill_phis(grid, writer.field);
    writer.put(phis_unit, 0, "PHIS", 1);
    for (std::int64_t k = 0; k < o.steps; ++k) {
        const std::int64_t nstep = step_interval * (k + 1);
        // Levels go out in the order given on the command line, which decides the one kelmar takes
        // as the lowest.
        for (std::int64_t code : o.levels) {
            // The sample functions get the step index k, counted from 0, while the label carries
            // nstep.
            sample::fill_temp(grid, k, sigma_of(code), writer.field);
            writer.put(temp_unit, nstep, "TEMP", code);
        }
        sample::fill_lnsp(grid, k, writer.field);
        writer.put(lnsp_unit, nstep, "LNSP", 1);
    }
}

void report(const std::string& file, std::int64_t fields, std::string_view name) {
    io::write_line(6, " " + file + ": " + std::to_string(fields) +
                          (fields == 1 ? " FIELD \"" : " FIELDS \"") + std::string(name) + "\"");
}

}  // namespace

int main(int argc, char** argv) {
    std::string refused;
    // This must come before dsgen_usage and the Writer, which both ask for the capacity.
    if (!io::take_field_capacity(refused)) refuse(refused);
    companion::answer_help_or_version(argc, argv, "dsgen", dsgen_usage());
    nc4to8("    ");  // fills the machine descriptor
    // With argc of 0 both ends are argv, which gives an empty list instead of stepping past the
    // end.
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    DsgenOptions o;
    std::string error;
    if (!read_dsgen_options(args, o, error)) refuse(error);
    if (o.help) {
        std::string text = dsgen_usage();
        text.pop_back();  // write_line ends the line
        io::write_line(6, text);
        end_process(0);
    }
    std::error_code ec;
    // The error-code form does not throw, and a directory that already exists is no error.
    std::filesystem::create_directories(o.dir, ec);
    if (ec) refuse("cannot make the directory " + o.dir + ": " + ec.message());

    const std::string temp = file_of(o, o.temp), lnsp = file_of(o, o.lnsp),
                      phis = file_of(o, o.phis);
    // Comparing the names as text works even when none of the files exists yet.
    if (temp == lnsp || temp == phis || lnsp == phis)
        refuse("the three files need three different names");
    // Another name of one file (a link, a path through another directory).
    const std::string files[] = {temp, lnsp, phis};
    // Compares the pairs (0,1), (0,2) and (1,2). This happens before a unit is opened, so a
    // refused run has not begun to write.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = i + 1; k < 3; ++k)
            if (companion::same_file(files[i], files[k]))
                refuse(files[i] + " and " + files[k] +
                       " are one file: the three files need three different files");
    open_output(temp_unit, temp);
    open_output(lnsp_unit, lnsp);
    open_output(phis_unit, phis);
    write_samples(o);
    // The files are closed before the report, so its lines appear only once the records are known
    // to be written.
    close_output(temp_unit, temp);
    close_output(lnsp_unit, lnsp);
    close_output(phis_unit, phis);

    io::write_line(6, " DSGEN: GRID " + std::to_string(o.nlon) + " X " + std::to_string(o.nlat) +
                          ", " + std::to_string(o.steps) + " STEPS, " +
                          std::to_string(o.levels.size()) + " LEVELS, PACKING DENSITY " +
                          std::to_string(o.density));
    // One temperature record exists per step and level: 4 steps and 5 levels are reported as 20
    // FIELDS.
    report(temp, o.steps * static_cast<std::int64_t>(o.levels.size()), "TEMP");
    report(lnsp, o.steps, "LNSP");
    report(phis, 1, "PHIS");
    end_process(0);
}
