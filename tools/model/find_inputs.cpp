/*
 * Sorts the input paths into NetCDF and GRIB files by their first bytes and has each kind searched
 * for the three fields. find_inputs stops at the first failure and leaves its reason in `why`; the
 * NetCDF search comes before the GRIB one, which refuses a field that is already there. Once the
 * fields are found, fields_agree compares their grids and times, and needed_levels picks the
 * temperature levels to convert.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "tools/model/fields.h"
#include "tools/model/grib_file.h"
#include "tools/nc2ds/netcdf_input.h"

namespace model {
namespace {

// Eight bytes hold the longest signature tested, that of HDF5. A shorter file is no error here:
// `head` is cut to what gcount counted, and the signature tests decide.
bool first_bytes(const std::string& path, std::string& head, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    char bytes[8] = {};
    if (!in) {
        why = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    in.read(bytes, sizeof bytes);
    head.assign(bytes, static_cast<std::size_t>(in.gcount()));
    return true;
}

// The file object is appended before it is opened, so that a file and its path have the same index
// in their two lists. After a failed open both entries stay, and find_inputs gives up.
bool open_input(const std::string& path, Inputs& in, std::string& why) {
    std::string head;
    if (!first_bytes(path, head, why)) return false;
    if (looks_like_netcdf(head)) {
        in.netcdf_files.push_back(std::make_shared<nc2ds::InputFile>());
        in.netcdf_paths.push_back(path);
        return in.netcdf_files.back()->open(path, why);
    }
    if (looks_like_grib(head)) {
        in.grib_files.push_back(std::make_shared<GribFile>());
        in.grib_paths.push_back(path);
        return in.grib_files.back()->open(path, why);
    }
    why = path + ": neither NetCDF (classic, 64-bit offset, NetCDF-4) nor GRIB";
    return false;
}

std::string listed(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& p : paths) text += (text.empty() ? "" : ", ") + p;
    return text;
}

// Names the first field missing, in the order temperature, pressure, geopotential; `why` is left
// alone when all three are there.
bool all_found(const Inputs& in, const std::vector<std::string>& paths, std::string& why) {
    const char* missing =
        !in.have_ta     ? "no temperature on model levels (NetCDF air_temperature on "
                          "sigma or hybrid levels, GRIB paramId 130 on hybrid levels)"
        : !in.have_lnsp ? "no surface pressure (NetCDF lnsp or surface_air_pressure, "
                          "GRIB paramId 152 at hybrid level 1 or 134)"
        : !in.have_phis ? "no surface geopotential (NetCDF surface_geopotential or "
                          "surface_altitude, GRIB paramId 129 or 228002)"
                        : nullptr;
    if (missing != nullptr) why = std::string(missing) + " in " + listed(paths);
    return missing == nullptr;
}

// The test is written as !(x <= tolerance) so that a NaN counts as a difference. Two empty lists
// are equal, which lets two fields without a time axis agree.
bool same_values(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
    return true;
}

// A NetCDF field's coordinates against a GRIB field's rows and columns, to
// the 0.001 degree GRIB 1 stores; a reduced grid against NetCDF is refused.
bool same_axes(const Field& netcdf, const Field& grib) {
    std::vector<double> lat, lon;
    if (!grib.grib_axes || !grib.grib_axes(lat, lon)) return false;
    // Brings longitudes to 0..360, so that -10 matches 350. fmod keeps the sign of its argument,
    // hence the second one: -10 becomes 350 and stays, while 10 becomes 370 and goes back to 10.
    const auto east = [](std::vector<double> v) {
        for (double& x : v) x = std::fmod(std::fmod(x, 360.0) + 360.0, 360.0);
        return v;
    };
    return same_values(netcdf.lat, lat, 1e-3) && same_values(east(netcdf.lon), east(lon), 1e-3);
}

bool same_grid(const Field& a, const Field& b, std::string& why) {
    bool same = a.nx == b.nx && a.ny == b.ny;
    if (same && !a.lat.empty() && !b.lat.empty())
        same = same_values(a.lat, b.lat, 1e-6) && same_values(a.lon, b.lon, 1e-6);
    else if (same && a.origin != b.origin)
        same = a.origin == Origin::netcdf ? same_axes(a, b) : same_axes(b, a);
    if (!same)
        why = "the grids differ: " + a.what + " is " + std::to_string(a.nx) + " x " +
              std::to_string(a.ny) + ", " + b.what + " is " + std::to_string(b.nx) + " x " +
              std::to_string(b.ny) +
              (a.nx == b.nx && a.ny == b.ny ? " at other latitudes or longitudes" : "");
    return same;
}

}  // namespace

bool find_inputs(const std::vector<std::string>& paths, Inputs& in, std::string& why) {
    for (const std::string& path : paths)
        if (!open_input(path, in, why)) return false;
    return find_netcdf_fields(in, why) && find_grib_fields(in, why) && all_found(in, paths, why);
}

// Only the surface pressure has to share the temperature's times, in the same order and to a
// millisecond; the geopotential is held to the grid alone.
bool fields_agree(const Inputs& in, std::string& why) {
    if (!same_grid(in.ta, in.lnsp, why) || !same_grid(in.ta, in.phis, why)) return false;
    const Field &a = in.ta, &b = in.lnsp;
    if (a.cf_time == b.cf_time && same_values(a.times, b.times, 1e-3)) return true;
    why = "the times differ: " + a.what + " has " + std::to_string(a.steps()) + " times, " +
          b.what + " " + std::to_string(b.steps()) +
          (a.steps() == b.steps() ? " at other times" : "");
    return false;
}

// With 60 levels and a level_up of 5, wanted is 6 and the indices are 54 to 59. A negative
// level_up still gives the lowest level, and the cap of 1 << 20 keeps the + 1 from overflowing.
std::vector<std::size_t> needed_levels(const Field& ta, std::int64_t level_up) {
    const std::size_t count = ta.level_codes.size();
    const std::size_t wanted =
        level_up < 0 ? 1 : static_cast<std::size_t>(std::min<std::int64_t>(level_up, 1 << 20)) + 1;
    std::vector<std::size_t> levels;
    for (std::size_t l = count - std::min(count, wanted); l < count; ++l) levels.push_back(l);
    return levels;
}

}  // namespace model
