/*
 * Finds the temperature, surface pressure and surface geopotential among the messages of the GRIB
 * files and makes a Field of each. find_grib_fields sorts the messages into lists by their keys
 * alone; make_temperature and make_surface then check that a list shares one grid, work out its
 * times and levels, and store functions that decode a message when its values are asked for. Those
 * functions reach the files through plain pointers, so the GribFile objects in Inputs have to
 * outlive the fields.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include <eccodes.h>

#include "tools/model/fields.h"
#include "tools/model/grib_file.h"

namespace model {
namespace {

constexpr double grav = 9.80616;  // m s-2, as kelmar takes it
constexpr double p0 = 100000.0;   // Pa: a level's sigma is a / p0 + b

// A message named by its file and its index there. It does not own the file, and is cheap to copy
// into the lists and the stored functions.
struct Found {
    GribFile* file;
    std::size_t message;
    const GribMessage& keys() const { return file->messages()[message]; }
    std::string what() const {
        return file->where(message) + " (paramId " + std::to_string(keys().param) + ")";
    }
};

bool is_temperature(const GribMessage& m) { return m.param == 130 && m.level_type == "hybrid"; }
bool is_surface_pressure(const GribMessage& m) {
    return (m.param == 152 && m.level_type == "hybrid" && m.level == 1) || m.param == 134;
}
// Parameter 129 also occurs on other levels of the atmosphere, so it counts only at the surface or
// at hybrid level 1; 228002 is taken at whatever level it has.
bool is_orography(const GribMessage& m) {
    return (m.param == 129 &&
            (m.level_type == "surface" || (m.level_type == "hybrid" && m.level == 1))) ||
           m.param == 228002;
}

// Spectral fields get a reason of their own, because their values are coefficients and not points;
// other grid types are named as they stand.
bool grid_point(const Found& f, std::string& why) {
    const GribMessage& m = f.keys();
    if (m.grid_type == "sh") {
        why = f.what() +
              ": a spectral field (gridType sh); kelmar-model needs a grid-point field "
              "(regular_ll, regular_gg or reduced_gg)";
        return false;
    }
    if (m.grid_type != "regular_ll" && m.grid_type != "regular_gg" && m.grid_type != "reduced_gg") {
        why = f.what() + ": gridType " + m.grid_type +
              ", not one kelmar-model reads (regular_ll, regular_gg, reduced_gg)";
        return false;
    }
    return true;
}

// The rows' latitudes and the columns' longitudes of a regular grid, from
// the latitude and longitude of every point.
bool row_and_column_axes(const Found& f, std::size_t nx, std::size_t ny, std::vector<double>& lat,
                         std::vector<double>& lon) {
    std::string why;
    codes_handle* h = f.file->handle(f.message, why);
    std::vector<double> all_lat(nx * ny), all_lon(nx * ny);
    std::size_t n = all_lat.size(), m = all_lon.size();
    const bool ok = h != nullptr &&
                    codes_get_double_array(h, "latitudes", all_lat.data(), &n) == CODES_SUCCESS &&
                    codes_get_double_array(h, "longitudes", all_lon.data(), &m) == CODES_SUCCESS &&
                    n == nx * ny && m == nx * ny;
    if (h != nullptr) codes_handle_delete(h);
    lat.clear();
    lon.assign(all_lon.begin(), all_lon.begin() + static_cast<std::ptrdiff_t>(ok ? nx : 0));
    for (std::size_t j = 0; ok && j < ny; ++j) lat.push_back(all_lat[j * nx]);
    return ok;
}

// A reduced grid has rows of different lengths, so its points become one row: nx is the number of
// points and ny is 1. The same is done when Ni or Nj could not be read, as they are then 0. Only a
// regular grid gets grib_axes, and without it same_axes refuses the comparison with a NetCDF
// field.
void set_grid(const Found& f, Field& field) {
    const GribMessage& m = f.keys();
    const bool regular = m.grid_type != "reduced_gg" && m.ni > 0 && m.nj > 0;
    field.nx = regular ? static_cast<std::size_t>(m.ni) : m.points;
    field.ny = regular ? static_cast<std::size_t>(m.nj) : 1;
    const std::size_t nx = field.nx, ny = field.ny;
    if (regular)
        field.grib_axes = [f, nx, ny](std::vector<double>& lat, std::vector<double>& lon) {
            return row_and_column_axes(f, nx, ny, lat, lon);
        };
}

// round(1000 x (a / p0 + b)) of a full level from the half-level pv pairs
// around it.
bool level_code(const Found& f, std::int64_t& code, std::string& why) {
    const GribMessage& m = f.keys();
    const std::size_t half = m.pv.size() / 2;
    if (m.pv.empty()) {
        why = f.what() + ": hybrid level " + std::to_string(m.level) +
              " without a pv array of a and b coefficients";
        return false;
    }
    // Full level n needs the half levels n - 1 and n, so n has to stay below `half`; otherwise the
    // last a would be paired with the first b, and the last b would be read past the end.
    if (m.level < 1 || static_cast<std::size_t>(m.level) >= half || m.pv.size() % 2 != 0) {
        why = f.what() + ": hybrid level " + std::to_string(m.level) +
              " lies beyond its pv array of " + std::to_string(m.pv.size()) + " values";
        return false;
    }
    const auto n = static_cast<std::size_t>(m.level);
    const double a = 0.5 * (m.pv[n - 1] + m.pv[n]);
    const double b = 0.5 * (m.pv[half + n - 1] + m.pv[half + n]);
    const double sigma = a / p0 + b;
    // The negated tests catch a NaN as well, and the upper bound keeps llround within its range.
    if (!(sigma >= 0.0) || !(sigma < 1e6)) {
        why = f.what() + ": hybrid level " + std::to_string(m.level) + " has no sigma of 0 or more";
        return false;
    }
    // Near the ground, a = 0 with b of 0.99 and 1.0 gives a sigma of 0.995 and the code 995.
    code = std::llround(1000.0 * sigma);
    return true;
}

// Times in the order the messages first show them, and the message of each.
std::vector<double> times_of(const std::vector<Found>& found) {
    std::vector<double> times;
    for (const Found& f : found)
        if (std::find(times.begin(), times.end(), f.keys().valid) == times.end())
            times.push_back(f.keys().valid);
    return times;
}

std::size_t time_index(const std::vector<double>& times, double t) {
    return static_cast<std::size_t>(std::find(times.begin(), times.end(), t) - times.begin());
}

}  // namespace

namespace {

// Needs at least one message. Each is held against the first by grid type, number of points, Ni
// and Nj; their coordinates are not decoded here.
bool same_grid(const std::vector<Found>& found, std::string& why) {
    const GribMessage& first = found.front().keys();
    for (const Found& f : found) {
        const GribMessage& m = f.keys();
        if (!grid_point(f, why)) return false;
        if (m.grid_type != first.grid_type || m.points != first.points || m.ni != first.ni ||
            m.nj != first.nj) {
            why = "the grids differ: " + found.front().what() + " is " + first.grid_type + " of " +
                  std::to_string(first.points) + " points, " + f.what() + " " + m.grid_type +
                  " of " + std::to_string(m.points);
            return false;
        }
    }
    return true;
}

struct Level {
    std::int64_t code;
    long number;
};

// The map leaves one entry per hybrid level number however many times the file holds. Sorting by
// code puts the smallest sigma, the top, first.
bool temperature_levels(const std::vector<Found>& found, std::vector<Level>& levels,
                        std::string& why) {
    std::map<long, std::int64_t> by_number;
    for (const Found& f : found) {
        std::int64_t code = 0;
        if (!level_code(f, code, why)) return false;
        by_number[f.keys().level] = code;
    }
    for (const auto& [number, code] : by_number) levels.push_back({code, number});
    std::stable_sort(levels.begin(), levels.end(),
                     [](const Level& x, const Level& y) { return x.code < y.code; });
    // After the sort equal codes are neighbours, so one pass finds them. Sigmas of 0.0096 and
    // 0.0104 both round to 10, and the code could no longer tell the two levels apart.
    for (std::size_t i = 1; i < levels.size(); ++i) {
        if (levels[i].code != levels[i - 1].code) continue;
        why = found.front().file->path() + ": hybrid levels " +
              std::to_string(levels[i - 1].number) + " and " + std::to_string(levels[i].number) +
              " have the same level code " + std::to_string(levels[i].code) +
              " = round(1000 x (a/p0 + b))";
        return false;
    }
    return true;
}

bool make_temperature(const std::vector<Found>& found, Field& ta, std::string& why) {
    std::vector<Level> levels;
    if (!same_grid(found, why) || !temperature_levels(found, levels, why)) return false;
    ta = Field{};
    ta.origin = Origin::grib;
    ta.what = found.front().file->path() + ": t (paramId 130)";
    set_grid(found.front(), ta);
    ta.times = times_of(found);
    ta.cf_time = true;
    for (const Level& l : levels) ta.level_codes.push_back(l.code);
    // table[t][l] is the message of time t at level l, counted from the top, or null where the
    // files have none. A gap is no error yet: it is reported when that level is read, so levels
    // that are never asked for may be missing.
    std::vector<std::vector<const Found*>> table(ta.times.size(),
                                                 std::vector<const Found*>(levels.size(), nullptr));
    // The table points into this copy, since the caller's list is gone by the time the fields are
    // read. The reader below holds it, which keeps its pointers valid.
    auto kept = std::make_shared<std::vector<Found>>(found);
    for (const Found& f : *kept) {
        const auto l = std::find_if(levels.begin(), levels.end(),
                                    [&](const Level& x) { return x.number == f.keys().level; });
        table[time_index(ta.times, f.keys().valid)][static_cast<std::size_t>(l - levels.begin())] =
            &f;
    }
    ta.read = [kept, table, levels, what = ta.what](std::size_t t, std::size_t l,
                                                    std::span<double> v, std::string& why) {
        const Found* f = table[t][l];
        if (f == nullptr) {
            why = what + ": no message at hybrid level " + std::to_string(levels[l].number) +
                  " for time " + std::to_string(t + 1);
            return false;
        }
        return f->file->values(f->message, v, why);
    };
    ta.message = [table](std::size_t t, std::string& why) -> codes_handle* {
        // Whichever level comes first from the top will do: the messages of one time share their
        // validity, and same_grid has checked their grid.
        for (const Found* f : table[t])
            if (f != nullptr) return f->file->handle(f->message, why);
        why = "no temperature message for time " + std::to_string(t + 1);
        return nullptr;
    };
    return true;
}

// A surface field, one message per time; `log` takes the log of a surface
// pressure in Pa, `factor` scales the values.
bool make_surface(const std::vector<Found>& found, bool log, double factor, Field& s,
                  std::string& why) {
    if (!same_grid(found, why)) return false;
    s = Field{};
    s.origin = Origin::grib;
    s.what = found.front().what();
    set_grid(found.front(), s);
    s.times = times_of(found);
    s.cf_time = true;
    auto per_time = std::make_shared<std::vector<Found>>();
    // Each time came from this list, so the search cannot fail. If two messages have the same
    // time, the first is used.
    for (double t : s.times)
        per_time->push_back(*std::find_if(found.begin(), found.end(),
                                          [&](const Found& f) { return f.keys().valid == t; }));
    // The level index is ignored, as a surface field has one level. The values are changed in
    // place: a pressure of 100000 Pa becomes 11.513 in log form, where 0, a negative value or a
    // NaN is refused.
    s.read = [per_time, log, factor](std::size_t t, std::size_t, std::span<double> v,
                                     std::string& why) {
        const Found& f = (*per_time)[t];
        if (!f.file->values(f.message, v, why)) return false;
        for (double& x : v) {
            if (log && !(x > 0.0)) {
                why = f.what() + ": a surface pressure not above 0";
                return false;
            }
            x = log ? std::log(x) : x * factor;
        }
        return true;
    };
    s.message = [per_time](std::size_t t, std::string& why) {
        const Found& f = (*per_time)[t];
        return f.file->handle(f.message, why);
    };
    return true;
}

}  // namespace

// Runs after the NetCDF search, whose have_ flags it reads. Messages of several files are pooled,
// so the times of one field may be spread over them.
bool find_grib_fields(Inputs& in, std::string& why) {
    std::vector<Found> ta, lnsp, sp, z, orog;
    for (const auto& file : in.grib_files) {
        for (std::size_t i = 0; i < file->messages().size(); ++i) {
            const GribMessage& m = file->messages()[i];
            const Found f{file.get(), i};
            if (is_temperature(m))
                ta.push_back(f);
            else if (is_surface_pressure(m))
                (m.param == 152 ? lnsp : sp).push_back(f);
            else if (is_orography(m))
                (m.param == 129 ? z : orog).push_back(f);
        }
    }
    // True when a NetCDF file has already given the field that these messages would give; `why`
    // then names both sources.
    const auto twice = [&](bool have, const Field& earlier, const std::vector<Found>& more) {
        if (have && !more.empty())
            why = "the same input twice: " + earlier.what + " and " + more.front().what();
        return have && !more.empty();
    };
    if (twice(in.have_ta, in.ta, ta) || twice(in.have_lnsp, in.lnsp, lnsp.empty() ? sp : lnsp) ||
        twice(in.have_phis, in.phis, z.empty() ? orog : z))
        return false;
    bool ok = true;
    // The assignment in brackets sets the flag and is itself true, so `ok` is the result of
    // make_temperature.
    if (ok && !ta.empty()) ok = (in.have_ta = true) && make_temperature(ta, in.ta, why);
    // Messages of 152 win over those of 134, which are then left out. Only 134 needs the log,
    // hence lnsp.empty() as the `log` argument.
    if (ok && (!lnsp.empty() || !sp.empty()))
        ok = (in.have_lnsp = true) &&
             make_surface(lnsp.empty() ? sp : lnsp, lnsp.empty(), 1.0, in.lnsp, why);
    if (ok && (!z.empty() || !orog.empty())) {
        // Only the first message is used, and 129 wins over 228002. The latter is a height in
        // metres, so it is multiplied by grav: 100 m becomes 980.616 m2 s-2.
        std::vector<Found> first(1, z.empty() ? orog.front() : z.front());
        ok = (in.have_phis = true) &&
             make_surface(first, false, z.empty() ? grav : 1.0, in.phis, why);
        // Without times the field counts as one step, read with t = 0.
        in.phis.times.clear();
    }
    return ok;
}

}  // namespace model
