/*
 * Converts temperature, surface pressure and orography into temp.d, lnsp.d and phis.d in one
 * directory. The inputs are opened, found and compared before the directory is made, so a mismatch
 * in grid or times ends the run without output. The three writers are then opened, given their
 * space, filled and closed as one chain that stops at the first failure. Only its last link,
 * commit_all, puts the files in place together, and the summary on standard output follows that.
 */
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "tools/common/help_or_version.h"
#include "tools/common/output_set.h"
#include "tools/nc2ds/convert.h"
#include "tools/nc2ds/kelmar_inputs.h"

namespace nc2ds {
namespace {

constexpr std::int64_t temp_unit = 11, lnsp_unit = 12, phis_unit = 13;

bool same_axis(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= 1e-6)) return false;
    return true;
}

bool same_grid(const Source& a, const Source& b, std::string& why) {
    if (same_axis(a.grid.lat, b.grid.lat) && same_axis(a.grid.lon, b.grid.lon)) return true;
    why = "the grids differ: " + a.what() + " is " + std::to_string(a.grid.lon.size()) + " x " +
          std::to_string(a.grid.lat.size()) + ", " + b.what() + " is " +
          std::to_string(b.grid.lon.size()) + " x " + std::to_string(b.grid.lat.size()) +
          (a.grid.lon.size() == b.grid.lon.size() && a.grid.lat.size() == b.grid.lat.size()
               ? " at other latitudes or longitudes"
               : "");
    return false;
}

// CF times are compared as seconds, so files may use different units: 24 in hours and 1 in days
// since the same date are both 86400 seconds after it. Other kinds compare their plain values. The
// calendars must match first, because the zero of the scale depends on them.
bool same_times(const Source& a, const Source& b, std::string& why) {
    bool same = a.time.kind == b.time.kind && a.time.values.size() == b.time.values.size() &&
                a.time.reference.calendar == b.time.reference.calendar;
    // same in the condition stops at the first difference and also keeps the loop from running
    // when the sizes differ, so b is never read past its end.
    for (std::size_t i = 0; same && i < a.time.values.size(); ++i) {
        const double x = a.time.kind == TimeKind::cf
                             ? time_seconds(a.time.reference, a.time.values[i])
                             : a.time.values[i];
        const double y = b.time.kind == TimeKind::cf
                             ? time_seconds(b.time.reference, b.time.values[i])
                             : b.time.values[i];
        same = std::fabs(x - y) <= 1e-3;
    }
    if (!same)
        why =
            "the time axes differ: " + a.what() + " has " + std::to_string(a.time.values.size()) +
            " times, " + b.what() + " " + std::to_string(b.time.values.size()) +
            (a.time.values.size() == b.time.values.size() ? " at other times or in another calendar"
                                                          : "");
    return same;
}

std::string in_dir(const std::string& dir, const char* name) {
    return (std::filesystem::path(dir) / name).lexically_normal().string();
}

// The three files replace the older three as one set.
bool commit_all(DatasetWriter& temp, DatasetWriter& lnsp, DatasetWriter& phis, std::string& why) {
    companion::OutputFile* const set[] = {&temp.output(), &lnsp.output(), &phis.output()};
    return companion::commit_set(set, "nc2ds", why);
}

}  // namespace

int convert_kelmar(const Options& o) {
    std::string why;
    // What a killed run left in the directory goes first, whatever this run
    // makes of its inputs: a set half renamed is finished.
    companion::remove_leftovers(o.output, "nc2ds");
    std::vector<std::unique_ptr<InputFile>> files;
    for (const std::string& path : o.inputs) {
        // Held through pointers, so an InputFile keeps its address while the vector grows.
        files.push_back(std::make_unique<InputFile>());
        if (!files.back()->open(path, why)) return refuse(why);
    }
    KelmarInputs in;
    Source &ta = in.ta, &ps = in.ps, &orog = in.orography;
    // The order matters: find_kelmar_inputs fills in the sources that the later checks read. The
    // chain stops at the first failure, so why holds that one reason.
    if (!find_kelmar_inputs(o, files, in, why) || !within_capacity(ta, why) ||
        !same_grid(ta, ps, why) || !same_grid(ta, orog, why) || !same_times(ta, ps, why) ||
        !assign_steps(o, ta, why) || !assign_steps(o, ps, why))
        return refuse(why);
    // Orography has no time of its own here: its one record is written as step 0, matching the
    // count of 1 passed to write_source below.
    orog.time.steps.assign(1, 0);

    std::error_code ec;
    // A directory that exists already is no error. The error_code form returns a failure here
    // instead of throwing.
    std::filesystem::create_directories(o.output, ec);
    if (ec) return refuse("cannot make the directory " + o.output + ": " + ec.message());
    const std::size_t points = ta.grid.points();
    DatasetWriter temp(temp_unit, points, o.density), lnsp(lnsp_unit, points, o.density),
        phis(phis_unit, points, o.density);
    // Space for the three files is reserved before any values are converted, so a shortage can end
    // the run early. TEMP needs one record for each time and level: 4 times on 20 levels make 80.
    // All three are closed before commit_all, and a failure anywhere in the chain keeps it from
    // being reached.
    const bool written =
        temp.open(in_dir(o.output, "temp.d"), why) && lnsp.open(in_dir(o.output, "lnsp.d"), why) &&
        phis.open(in_dir(o.output, "phis.d"), why) &&
        temp.reserve_space(static_cast<std::int64_t>(ta.times() * ta.levels.index.size()), why) &&
        lnsp.reserve_space(static_cast<std::int64_t>(ps.times()), why) &&
        phis.reserve_space(1, why) &&
        write_source(ta, temp, "TEMP", 0, Conversion{}, ta.times(), "unusable values", why) &&
        write_source(ps, lnsp, "LNSP", 1, in.to_lnsp, ps.times(),
                     "surface pressures that are not above 0", why) &&
        write_source(orog, phis, "PHIS", 1, in.to_phis, 1, "unusable values", why) &&
        temp.close(why) && lnsp.close(why) && phis.close(why) && commit_all(temp, lnsp, phis, why);
    if (!written) return refuse(why);
    // Checked only when the values were written unconverted, since a conversion has already dealt
    // with the input's units. largest is complete only after the writing, and the warning does not
    // change the exit status.
    if (in.to_phis.kind == Conversion::none) check_geopotential(orog, phis.largest());
    using companion::counted;
    const auto n = [](auto count) { return static_cast<long long>(count); };
    // front and back need at least one level code.
    std::cout << "nc2ds: " << ta.what() << " -> " << in_dir(o.output, "temp.d") << ": "
              << counted(temp.records(), "TEMP record", "TEMP records") << " ("
              << counted(n(ta.times()), "step", "steps") << ", "
              << counted(n(ta.levels.codes.size()), "level", "levels") << ", codes "
              << ta.levels.codes.front() << " to " << ta.levels.codes.back() << ")\n"
              << "nc2ds: " << ps.what() << " -> " << in_dir(o.output, "lnsp.d") << ": "
              << counted(lnsp.records(), "LNSP record", "LNSP records") << "\n"
              << "nc2ds: " << orog.what() << " -> " << in_dir(o.output, "phis.d") << ": "
              << counted(phis.records(), "PHIS record", "PHIS records") << "\n";
    return 0;
}

}  // namespace nc2ds
