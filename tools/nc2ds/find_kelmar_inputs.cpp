/*
 * Finds among all the input files, by CF standard_name, the temperature, surface pressure and
 * orography that kelmar's inputs are made from, and sets the conversions for the last two.
 * Candidates are gathered over every file and then narrowed to one; ambiguity is refused, not
 * settled by file order. Temperature has to come first, because its vertical coordinate may name
 * the surface pressure that belongs to it. The results point into the open files, which must
 * therefore outlive them.
 */
#include <netcdf.h>

#include "tools/nc2ds/kelmar_inputs.h"

namespace nc2ds {
namespace {

constexpr double grav = 9.80616;  // m s-2, as kelmar takes it

// Borrows the file from the caller's list. The text of what() is more than a message: find_one
// compares it with the "FILE: NAME" that formula_pressure builds, so the two formats must stay the
// same.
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
        // A file whose variables cannot be counted adds nothing, and the search goes on with the
        // others.
        if (nc_inq_nvars(f->id(), &count) != NC_NOERR) continue;
        for (int v = 0; v < count; ++v)
            if (text_attribute(f->id(), v, "standard_name") == standard)
                found.push_back({f.get(), v});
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

// "ta (K; time, lev, lat, lon)" for every variable of the files that is not
// a coordinate, so that a file without standard names shows what it holds.
std::string candidates(const std::vector<std::unique_ptr<InputFile>>& files) {
    std::string text;
    for (const auto& f : files) {
        int count = 0;
        if (nc_inq_nvars(f->id(), &count) != NC_NOERR) continue;
        for (int v = 0; v < count; ++v) {
            Shape shape;
            std::string why;
            // Passes over variables whose shape cannot be read, scalars, and a variable that is
            // the coordinate of its own first dimension.
            if (!variable_shape(f->id(), v, shape, why) || shape.dims.empty() ||
                coordinate_variable(f->id(), shape.dims[0]) == v)
                continue;
            std::string dims;
            for (const std::string& d : shape.names) dims += (dims.empty() ? "" : ", ") + d;
            const std::string units = text_attribute(f->id(), v, "units").value_or("no units");
            // The path is put in front only when there are several files to tell apart.
            text += (text.empty() ? "" : ", ") + (files.size() > 1 ? f->path() + ": " : "") +
                    variable_name(f->id(), v) + " (" + units + "; " + dims + ")";
        }
    }
    return "; the variables seen: " + (text.empty() ? std::string("none") : text) +
           "; give the standard_name, or convert a variable by its name: nc2ds FILE OUT VAR=NAME";
}

// Missing units come back as an empty string, which then fails the callers' tests for known units
// and shows as "" in their messages.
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
        why =
            "no variable of standard_name air_temperature in " + files_text(o) + candidates(files);
        return false;
    }
    std::vector<Candidate> usable;
    std::string first_trouble;
    for (const Candidate& c : all) {
        Source s;
        std::string trouble;
        // describe_variable can succeed for a field without levels, such as a near-surface
        // temperature. Setting `trouble` here rules it out, so that it does not compete with the
        // one on model levels.
        if (describe_variable(*c.file, c.var, s, trouble) && s.level_pos < 0)
            trouble = s.what() + ": air_temperature without a level dimension";
        // An empty `trouble` means the variable was described and has a level dimension;
        // level_codes has the last word and may fill in a reason of its own.
        if (trouble.empty() && level_codes(s, trouble))
            usable.push_back(c);
        else if (first_trouble.empty())
            first_trouble = trouble;
    }
    if (usable.size() != 1) {
        why = usable.empty() ? first_trouble
                             : "more than one air_temperature on model levels: " + names_of(usable);
        return false;
    }
    // The loop's Source was local to each candidate, so the chosen one is described again, this
    // time into the caller's `ta`.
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
    // Callers make sure `found` is not empty. A single candidate is taken whatever `preferred`
    // says; with several, an empty or unmatched preference leaves `chosen` null and the choice is
    // refused.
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
    // Needs a temperature with a level dimension, as find_temperature guarantees. From "a: hyam b:
    // hybm ps: PS" in ta.nc the text after "ps:" is " PS", and the result "ta.nc: PS". The path is
    // the temperature's own, so a pressure in another file is never the preferred one. Without a
    // ps term the empty result means no preference.
    const int nc = ta.file->id();
    const int cv = coordinate_variable(nc, ta.shape.dims[static_cast<std::size_t>(ta.level_pos)]);
    const std::string terms = text_attribute(nc, cv, "formula_terms").value_or("");
    const std::size_t at = terms.find("ps:");
    if (at == std::string::npos) return "";
    std::string rest = terms.substr(at + 3);
    rest.erase(0, rest.find_first_not_of(' '));
    return ta.file->path() + ": " + rest.substr(0, rest.find(' '));
}

// A factor of 0 is the sign of unknown units, so it must not go on to the conversion.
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
    // Geopotential wins over altitude across all files: one surface_geopotential anywhere means
    // surface_altitude is not looked for, even if the geopotential is then refused.
    auto found = with_standard_name(files, "surface_geopotential");
    const bool geopotential = !found.empty();
    if (!geopotential) found = with_standard_name(files, "surface_altitude");
    if (found.empty()) {
        why = "no variable of standard_name surface_geopotential or surface_altitude in " +
              files_text(o) + candidates(files);
        return false;
    }
    const std::string standard = geopotential ? "surface_geopotential" : "surface_altitude";
    // No preference is given here, so two orographies of the same standard name are refused.
    if (!find_one(found, standard, "", orog, why)) return false;
    const std::string units = units_of(orog);
    const bool known = geopotential ? (units == "m2 s-2" || units == "m2/s2" ||
                                       units == "m^2/s^2" || units == "m**2 s**-2" ||
                                       units == "m^2 s^-2" || units == "J kg-1" || units == "J/kg")
                                    : (units == "m" || units == "meter" || units == "meters" ||
                                       units == "metre" || units == "metres");
    if (!known) {
        why = orog.what() + ": " + standard + " in units \"" + units + "\"; nc2ds takes " +
              (geopotential ? "m2 s-2" : "m");
        return false;
    }
    // Geopotential is taken as it is, while altitude is multiplied by gravity: 100 m becomes
    // 980.616 m2 s-2.
    c = geopotential ? Conversion{} : Conversion{Conversion::scale, grav};
    return true;
}

}  // namespace

// On false, `in` may already hold the inputs found before the failure, so it should be used only
// after true.
bool find_kelmar_inputs(const Options& o, const std::vector<std::unique_ptr<InputFile>>& files,
                        KelmarInputs& in, std::string& why) {
    if (!find_temperature(o, files, in.ta, why)) return false;
    const auto pressures = with_standard_name(files, "surface_air_pressure");
    if (pressures.empty()) {
        why = "no variable of standard_name surface_air_pressure in " + files_text(o) +
              candidates(files);
        return false;
    }
    // The units are read from in.ps, so find_one must have filled it first; && keeps that order
    // and leaves the first failure's reason in `why`.
    return find_one(pressures, "surface_air_pressure", formula_pressure(in.ta), in.ps, why) &&
           surface_pressure_units(in.ps, in.to_lnsp.factor, why) &&
           find_orography(files, o, in.orography, in.to_phis, why);
}

}  // namespace nc2ds
