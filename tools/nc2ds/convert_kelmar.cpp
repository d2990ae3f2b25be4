#include <netcdf.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "tools/nc2ds/convert.h"

namespace nc2ds {
namespace {

constexpr std::int64_t temp_unit = 11, lnsp_unit = 12, phis_unit = 13;
constexpr double grav = 9.80616;  // m s-2, as kelmar takes it

struct Candidate {
    const InputFile* file;
    int var;
    std::string what() const { return file->path() + ": " + variable_name(file->id(), var); }
};

// Every variable of the files whose standard_name is `standard`.
std::vector<Candidate> with_standard_name(const std::vector<std::unique_ptr<InputFile>>& files,
                                          const std::string& standard) {
    std::vector<Candidate> found;
    for (const auto& f : files) {
        int count = 0;
        nc_inq_nvars(f->id(), &count);
        for (int v = 0; v < count; ++v)
            if (text_attribute(f->id(), v, "standard_name") == standard) found.push_back({f.get(), v});
    }
    return found;
}

std::string names_of(const std::vector<Candidate>& c) {
    std::string text;
    for (const Candidate& x : c) text += (text.empty() ? "" : ", ") + x.what();
    return text;
}

std::string files_text(const Options& o) {
    std::string text;
    for (const std::string& f : o.inputs) text += (text.empty() ? "" : ", ") + f;
    return text;
}

std::string units_of(const Source& s) {
    return text_attribute(s.file->id(), s.var, "units").value_or("");
}

// air_temperature on model levels: the one variable of that standard name
// whose dimensions and vertical coordinate nc2ds understands. When none
// does, the first one's trouble is the reason.
bool find_temperature(const Options& o, const std::vector<std::unique_ptr<InputFile>>& files,
                      Source& ta, std::string& why) {
    const auto all = with_standard_name(files, "air_temperature");
    if (all.empty()) {
        why = "no variable of standard_name air_temperature in " + files_text(o);
        return false;
    }
    std::vector<Candidate> usable;
    std::string first_trouble;
    for (const Candidate& c : all) {
        Source s;
        std::string trouble;
        if (describe_variable(*c.file, c.var, s, trouble) && s.level_pos < 0)
            trouble = s.what() + ": air_temperature without a level dimension";
        if (trouble.empty() && level_codes(s, trouble)) usable.push_back(c);
        else if (first_trouble.empty()) first_trouble = trouble;
    }
    if (usable.size() != 1) {
        why = usable.empty() ? first_trouble
                             : "more than one air_temperature on model levels: " + names_of(usable);
        return false;
    }
    if (!describe_variable(*usable[0].file, usable[0].var, ta, why) || !level_codes(ta, why))
        return false;
    const std::string units = units_of(ta);
    if (units != "K" && units != "kelvin" && units != "Kelvin" && units != "degK") {
        why = ta.what() + ": air_temperature in units \"" + units + "\"; nc2ds takes K";
        return false;
    }
    return true;
}

// The one variable of a standard name; with several, the one the
// temperature's vertical coordinate names in its formula_terms ("ps: PS")
// when there is such a one.
bool find_one(const std::vector<Candidate>& found, const std::string& standard,
              const std::string& preferred, Source& s, std::string& why) {
    const Candidate* chosen = found.size() == 1 ? &found[0] : nullptr;
    for (const Candidate& c : found)
        if (found.size() > 1 && !preferred.empty() && c.what() == preferred) chosen = &c;
    if (chosen == nullptr) {
        why = "more than one variable of standard_name " + standard + ": " + names_of(found);
        return false;
    }
    if (!describe_variable(*chosen->file, chosen->var, s, why)) return false;
    if (s.level_pos >= 0) {
        why = s.what() + ": " + standard + " with a level dimension (" +
              s.shape.names[static_cast<std::size_t>(s.level_pos)] + "); a surface field has none";
        return false;
    }
    return true;
}

// "FILE: PS" for the ps term of the temperature's vertical coordinate.
std::string formula_pressure(const Source& ta) {
    const int nc = ta.file->id();
    const int cv = coordinate_variable(nc, ta.shape.dims[static_cast<std::size_t>(ta.level_pos)]);
    const std::string terms = text_attribute(nc, cv, "formula_terms").value_or("");
    const std::size_t at = terms.find("ps:");
    if (at == std::string::npos) return "";
    std::string rest = terms.substr(at + 3);
    rest.erase(0, rest.find_first_not_of(' '));
    return ta.file->path() + ": " + rest.substr(0, rest.find(' '));
}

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

bool same_times(const Source& a, const Source& b, std::string& why) {
    bool same = a.time.kind == b.time.kind && a.time.values.size() == b.time.values.size() &&
                a.time.reference.calendar == b.time.reference.calendar;
    for (std::size_t i = 0; same && i < a.time.values.size(); ++i) {
        const double x = a.time.kind == TimeKind::cf ? time_seconds(a.time.reference, a.time.values[i])
                                                     : a.time.values[i];
        const double y = b.time.kind == TimeKind::cf ? time_seconds(b.time.reference, b.time.values[i])
                                                     : b.time.values[i];
        same = std::fabs(x - y) <= 1e-3;
    }
    if (!same)
        why = "the time axes differ: " + a.what() + " has " + std::to_string(a.time.values.size()) +
              " times, " + b.what() + " " + std::to_string(b.time.values.size()) +
              (a.time.values.size() == b.time.values.size() ? " at other times or in another calendar" : "");
    return same;
}

bool surface_pressure_units(const Source& ps, double& factor, std::string& why) {
    factor = pascals_per_unit(units_of(ps));
    if (factor != 0.0) return true;
    why = ps.what() + ": surface_air_pressure in units \"" + units_of(ps) +
          "\", which are not units of pressure nc2ds knows (Pa, hPa, mbar, kPa, bar, ...)";
    return false;
}

// PHIS from surface_geopotential (m2 s-2) or surface_altitude (m).
bool find_orography(const std::vector<std::unique_ptr<InputFile>>& files, const Options& o,
                    Source& orog, Conversion& c, std::string& why) {
    auto found = with_standard_name(files, "surface_geopotential");
    const bool geopotential = !found.empty();
    if (!geopotential) found = with_standard_name(files, "surface_altitude");
    if (found.empty()) {
        why = "no variable of standard_name surface_geopotential or surface_altitude in " + files_text(o);
        return false;
    }
    const std::string standard = geopotential ? "surface_geopotential" : "surface_altitude";
    if (!find_one(found, standard, "", orog, why)) return false;
    const std::string units = units_of(orog);
    const bool known = geopotential ? (units == "m2 s-2" || units == "m2/s2" || units == "m^2/s^2" ||
                                       units == "m**2 s**-2" || units == "m^2 s^-2" || units == "J kg-1" ||
                                       units == "J/kg")
                                    : (units == "m" || units == "meter" || units == "meters" ||
                                       units == "metre" || units == "metres");
    if (!known) {
        why = orog.what() + ": " + standard + " in units \"" + units + "\"; nc2ds takes " +
              (geopotential ? "m2 s-2" : "m");
        return false;
    }
    c = geopotential ? Conversion{} : Conversion{Conversion::scale, grav};
    return true;
}

std::string in_dir(const std::string& dir, const char* name) {
    return (std::filesystem::path(dir) / name).lexically_normal().string();
}

}  // namespace

int convert_kelmar(const Options& o) {
    std::string why;
    std::vector<std::unique_ptr<InputFile>> files;
    for (const std::string& path : o.inputs) {
        files.push_back(std::make_unique<InputFile>());
        if (!files.back()->open(path, why)) return refuse(why);
    }
    Source ta, ps, orog;
    Conversion to_phis, to_lnsp{Conversion::log_scale, 1.0};
    if (!find_temperature(o, files, ta, why)) return refuse(why);
    const auto pressures = with_standard_name(files, "surface_air_pressure");
    if (pressures.empty())
        return refuse("no variable of standard_name surface_air_pressure in " + files_text(o));
    if (!find_one(pressures, "surface_air_pressure", formula_pressure(ta), ps, why) ||
        !surface_pressure_units(ps, to_lnsp.factor, why) ||
        !find_orography(files, o, orog, to_phis, why) || !within_capacity(ta, why) ||
        !same_grid(ta, ps, why) || !same_grid(ta, orog, why) || !same_times(ta, ps, why) ||
        !assign_steps(o, ta, why) || !assign_steps(o, ps, why))
        return refuse(why);
    orog.time.steps.assign(1, 0);

    std::error_code ec;
    std::filesystem::create_directories(o.output, ec);
    if (ec) return refuse("cannot make the directory " + o.output + ": " + ec.message());
    const std::size_t points = ta.grid.points();
    DatasetWriter temp(temp_unit, points, o.density), lnsp(lnsp_unit, points, o.density),
        phis(phis_unit, points, o.density);
    const bool written =
        temp.open(in_dir(o.output, "temp.d"), why) && lnsp.open(in_dir(o.output, "lnsp.d"), why) &&
        phis.open(in_dir(o.output, "phis.d"), why) &&
        write_source(ta, temp, "TEMP", 0, Conversion{}, ta.times(), "unusable values", why) &&
        write_source(ps, lnsp, "LNSP", 1, to_lnsp, ps.times(),
                     "surface pressures that are not above 0", why) &&
        write_source(orog, phis, "PHIS", 1, to_phis, 1, "unusable values", why) &&
        temp.close(why) && lnsp.close(why) && phis.close(why) && temp.commit(why) &&
        lnsp.commit(why) && phis.commit(why);
    if (!written) return refuse(why);
    std::cout << "nc2ds: " << ta.what() << " -> " << in_dir(o.output, "temp.d") << ": "
              << temp.records() << " TEMP records (" << ta.times() << " steps, "
              << ta.levels.codes.size() << " levels, codes " << ta.levels.codes.front() << " to "
              << ta.levels.codes.back() << ")\n"
              << "nc2ds: " << ps.what() << " -> " << in_dir(o.output, "lnsp.d") << ": "
              << lnsp.records() << " LNSP records\n"
              << "nc2ds: " << orog.what() << " -> " << in_dir(o.output, "phis.d") << ": "
              << phis.records() << " PHIS record\n";
    return 0;
}

}  // namespace nc2ds
