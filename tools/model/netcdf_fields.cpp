/*
 * Finds among the open NetCDF files the fields a run needs: air temperature on model levels,
 * surface pressure and orography. Candidates are picked by their attributes or, for lnsp, also by
 * name, then described, checked for levels and units, and stored in Inputs as Fields with the
 * conversion they need. Temperature comes first because its vertical coordinate can name the
 * surface pressure that belongs to it. A field that is not there is no error here: its have_ flag
 * is simply not set, while an ambiguous or unsuitable one ends the search with a reason.
 */
#include <netcdf.h>

#include <array>

#include "tools/model/netcdf_variable.h"

namespace model {
namespace {

using nc2ds::Source;
using nc2ds::text_attribute;

constexpr double grav = 9.80616;  // m s-2, as kelmar takes it

// Borrows the file from Inputs::netcdf_files, which must outlive it.
struct Candidate {
    const nc2ds::InputFile* file;
    int var;
};

template <typename Test>
std::vector<Candidate> variables_where(const Inputs& in, Test test) {
    // Candidates come in the order of the files, then of the variable ids. A file whose variables
    // cannot be counted adds none.
    std::vector<Candidate> found;
    for (const auto& f : in.netcdf_files) {
        int count = 0;
        nc_inq_nvars(f->id(), &count);
        for (int v = 0; v < count; ++v)
            if (test(f->id(), v)) found.push_back({f.get(), v});
    }
    return found;
}

// The test keeps the pointer, not a copy of the text, so `name` must outlive it; the callers pass
// literals.
auto standard_name(const char* name) {
    return [name](int nc, int v) { return text_attribute(nc, v, "standard_name") == name; };
}

// ECMWF's log of surface pressure: named lnsp, or GRIB code 152.
bool is_lnsp(int nc, int v) {
    const std::string name = nc2ds::variable_name(nc, v);
    for (const char* key : {"code", "GRIB_paramId", "param", "table_code"}) {
        const auto number = nc2ds::number_attribute(nc, v, key);
        if (number.size() == 1 && number[0] == 152.0) return true;
    }
    // `param` may be a number or text, so it is read both ways. As text, "152" and "152.128"
    // match, but "1520" does not.
    const std::string param = text_attribute(nc, v, "param").value_or("");
    return name == "lnsp" || name == "LNSP" || param == "152" || param.starts_with("152.");
}

std::string units_of(const Source& s) {
    return text_attribute(s.file->id(), s.var, "units").value_or("");
}

// False only when air_temperature variables are there but none of them on
// levels kelmar-model understands, or more than one, or not in K; `found`
// says whether one was taken.
bool find_temperature(const Inputs& in, Source& ta, bool& found, std::string& why) {
    const auto all = variables_where(in, standard_name("air_temperature"));
    int usable = 0;
    std::string first_trouble;
    for (const Candidate& c : all) {
        Source s;
        std::string trouble;
        if (describe_netcdf(*c.file, c.var, s, trouble) && s.level_pos < 0)
            trouble = s.what() + ": air_temperature without a level dimension";
        // Level codes are asked for when no trouble has been met so far. A variable that fails is
        // passed over, and its trouble is reported if no other one is usable.
        if (trouble.empty() && nc2ds::level_codes(s, trouble)) {
            // The first usable variable raises the count from 0 to 1 and is kept; the second finds
            // 1 here and is refused, with both named.
            if (usable++ == 1) {
                why =
                    "more than one air_temperature on model levels: " + ta.what() + ", " + s.what();
                return false;
            }
            ta = s;
        } else if (first_trouble.empty()) {
            first_trouble = trouble;
        }
    }
    found = usable == 1;
    if (usable == 0) {
        why = first_trouble;
        // True when the files have no air_temperature at all, false when there were some and none
        // could be used.
        return all.empty();
    }
    const std::string units = units_of(ta);
    if (units == "K" || units == "kelvin" || units == "Kelvin" || units == "degK") return true;
    why = ta.what() + ": air_temperature in units \"" + units + "\"; kelmar-model takes K";
    return false;
}

// A surface field: the one candidate, or the one `preferred` names; a level
// dimension only of length 1.
bool surface_source(const std::vector<Candidate>& found, const std::string& what,
                    const std::string& preferred, Source& s, std::string& why) {
    // `found` must not be empty, which both callers check before the call. A single candidate is
    // taken whatever its name.
    const Candidate* chosen = found.size() == 1 ? &found[0] : nullptr;
    for (const Candidate& c : found)
        if (found.size() > 1 && nc2ds::variable_name(c.file->id(), c.var) == preferred) chosen = &c;
    if (chosen == nullptr) {
        why = "more than one " + what + " variable: " + std::to_string(found.size()) + " found";
        return false;
    }
    if (!describe_netcdf(*chosen->file, chosen->var, s, why)) return false;
    if (s.level_pos >= 0 && s.shape.lengths[static_cast<std::size_t>(s.level_pos)] != 1) {
        why = s.what() + ": " + what + " with " +
              std::to_string(s.shape.lengths[static_cast<std::size_t>(s.level_pos)]) +
              " levels; a surface field has one";
        return false;
    }
    return true;
}

// The ps term of the temperature's vertical coordinate ("ps: PS").
std::string formula_pressure(const Source& ta) {
    // Needs a temperature with a level dimension, as find_temperature ensures. From "a: hyam b:
    // hybm ps: PS" the text after "ps:" is " PS"; without its leading space, and cut at the next
    // one if there is any, it gives "PS".
    const int nc = ta.file->id();
    const int cv =
        nc2ds::coordinate_variable(nc, ta.shape.dims[static_cast<std::size_t>(ta.level_pos)]);
    const std::string terms = text_attribute(nc, cv, "formula_terms").value_or("");
    const std::size_t at = terms.find("ps:");
    if (at == std::string::npos) return "";
    std::string rest = terms.substr(at + 3);
    rest.erase(0, rest.find_first_not_of(' '));
    return rest.substr(0, rest.find(' '));
}

bool find_pressure(Inputs& in, const std::string& preferred, std::string& why) {
    const auto lnsp = variables_where(in, is_lnsp);
    const auto ps = variables_where(in, standard_name("surface_air_pressure"));
    // The caller learns of the absence from have_lnsp, not from the return value.
    if (lnsp.empty() && ps.empty()) return true;
    Source s;
    // lnsp goes before surface_air_pressure when the files have both, and `preferred` chooses
    // among several of whichever kind is used.
    if (!surface_source(lnsp.empty() ? ps : lnsp, lnsp.empty() ? "surface_air_pressure" : "lnsp",
                        preferred, s, why))
        return false;
    nc2ds::Conversion c;
    if (lnsp.empty()) {
        // Pressure is brought to Pa before its logarithm is taken: 1000 hPa, with factor 100,
        // gives log(100000), about 11.513. A factor of 0 marks units that are not known.
        c = {nc2ds::Conversion::log_scale, nc2ds::pascals_per_unit(units_of(s))};
        if (c.factor == 0.0) {
            why =
                s.what() + ": surface_air_pressure in units \"" + units_of(s) +
                "\", which are not units of pressure kelmar-model knows (Pa, hPa, mbar, kPa, bar, ...)";
            return false;
        }
    }
    in.lnsp = netcdf_field(s, c);
    in.have_lnsp = true;
    return true;
}

bool known_units(const std::string& units, bool geopotential) {
    static constexpr std::array<const char*, 7> geo = {
        "m2 s-2", "m2/s2", "m^2/s^2", "m**2 s**-2", "m^2 s^-2", "J kg-1", "J/kg"};
    static constexpr std::array<const char*, 5> metres = {"m", "meter", "meters", "metre",
                                                          "metres"};
    // The spans give the two lists, of different lengths, one type to choose between. Units must
    // match a spelling exactly.
    for (const char* u :
         geopotential ? std::span<const char* const>(geo) : std::span<const char* const>(metres))
        if (units == u) return true;
    return false;
}

bool find_orography(Inputs& in, std::string& why) {
    auto found = variables_where(in, standard_name("surface_geopotential"));
    const bool geopotential = !found.empty();
    // Altitude is looked for when there is no geopotential, so a file with both uses the
    // geopotential and its altitude is not examined.
    if (!geopotential) found = variables_where(in, standard_name("surface_altitude"));
    if (found.empty()) return true;
    const std::string standard = geopotential ? "surface_geopotential" : "surface_altitude";
    Source s;
    if (!surface_source(found, standard, "", s, why)) return false;
    if (!known_units(units_of(s), geopotential)) {
        why = s.what() + ": " + standard + " in units \"" + units_of(s) +
              "\"; kelmar-model takes " + (geopotential ? "m2 s-2" : "m");
        return false;
    }
    // Both kinds end as geopotential in m2 s-2: an altitude of 1000 m becomes 1000 * 9.80616 =
    // 9806.16.
    in.phis = netcdf_field(
        s, geopotential ? nc2ds::Conversion{} : nc2ds::Conversion{nc2ds::Conversion::scale, grav});
    in.phis.times.clear();  // its first time serves every step
    in.have_phis = true;
    return true;
}

}  // namespace

// On a false return `in` may already hold the fields found before the failure.
bool find_netcdf_fields(Inputs& in, std::string& why) {
    Source ta;
    bool found = false;
    if (!find_temperature(in, ta, found, why)) return false;
    if (found) {
        in.ta = netcdf_field(ta, nc2ds::Conversion{});
        in.have_ta = true;
    }
    return find_pressure(in, found ? formula_pressure(ta) : "", why) && find_orography(in, why);
}

}  // namespace model
