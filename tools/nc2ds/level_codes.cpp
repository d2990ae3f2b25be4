/*
 * Gives the levels of a field their integer codes and the order in which they are taken.
 * level_codes tries two sources: the codes ds2nc stored in the file, used as they stand, and
 * otherwise sigma values worked out from the vertical coordinate, rounded and sorted from the top
 * down. The sigma path runs from the formula_terms text through the variables it names to one
 * number per level. Each step that fails returns false with a reason in why, and level_codes puts
 * the coordinate and the field in front of it.
 */
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <sstream>

#include "tools/nc2ds/source.h"

namespace nc2ds {
namespace {

constexpr double default_p0 = 100000.0;  // Pa, for hybrid levels given as ap and b

// Nine significant digits, where std::to_string would stop at six decimals, so two sigmas that
// share a code can still be told apart in the message.
std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// "a: hyam b: hybm p0: P0 ps: PS" as term -> variable.
std::map<std::string, std::string> formula_terms(const std::string& text) {
    std::map<std::string, std::string> terms;
    std::istringstream in(text);
    std::string word, term;
    // A word ending in a colon opens a term and the next other word is its variable. Clearing the
    // term then drops stray words: "a: hyam x b: hybm" gives a and b, and x is ignored. In "a: b:
    // hybm" only b gets a variable. A term named twice keeps the last one.
    while (in >> word) {
        if (word.size() > 1 && word.back() == ':')
            term = word.substr(0, word.size() - 1);
        else if (!term.empty())
            terms[term] = word, term.clear();
    }
    return terms;
}

// The variable that holds the level codes ds2nc writes beside its level
// axis, or -1.
int ds2nc_codes(int nc, int dim) {
    int count = 0;
    if (nc_inq_nvars(nc, &count) != NC_NOERR) return -1;
    // The variable is known by its long_name and by lying over the level dimension alone, whatever
    // it is called. The first match is taken.
    for (int v = 0; v < count; ++v) {
        int ndims = 0, ids[NC_MAX_VAR_DIMS];
        if (nc_inq_var(nc, v, nullptr, nullptr, &ndims, ids, nullptr) != NC_NOERR) continue;
        if (ndims == 1 && ids[0] == dim &&
            text_attribute(nc, v, "long_name") == "level code of the records' labels")
            return v;
    }
    return -1;
}

// The values of a term of the vertical coordinate, one per level.
bool term_values(const Source& s, const std::map<std::string, std::string>& terms,
                 const std::string& term, std::vector<double>& values, std::string& why) {
    // Needs a field with levels: level_pos is cast to an unsigned index here. level_codes returns
    // before this point when it is negative.
    const int nc = s.file->id();
    const auto level_dim = s.shape.dims[static_cast<std::size_t>(s.level_pos)];
    const std::size_t levels = s.shape.lengths[static_cast<std::size_t>(s.level_pos)];
    const auto at = terms.find(term);
    const int var = at == terms.end() ? -1 : find_variable(nc, at->second);
    Shape shape;
    // The dimension ids are compared, not the lengths, so a variable over another dimension that
    // happens to be as long is refused. This is what ties values[k] to level k.
    if (var < 0 || !variable_shape(nc, var, shape, why) || shape.dims.size() != 1 ||
        shape.dims[0] != level_dim) {
        why = "its formula_terms name no variable over " +
              s.shape.names[static_cast<std::size_t>(s.level_pos)] + " for the term " + term;
        return false;
    }
    return read_doubles(nc, var, levels, values, why);
}

// A scalar term (p0) in Pa; `fallback` when the formula names none.
bool pressure_term(const Source& s, const std::map<std::string, std::string>& terms,
                   const std::string& term, double fallback, double& value, std::string& why) {
    const int nc = s.file->id();
    const auto at = terms.find(term);
    // Only a term the formula leaves out gets the fallback. One that is named but cannot be used
    // is an error, since a silent default would scale every level wrongly.
    if (at == terms.end()) {
        value = fallback;
        return true;
    }
    const int var = find_variable(nc, at->second);
    Shape shape;
    // A scalar and a variable over a dimension of length 1 both count as one value. A shape that
    // cannot be read passes this test and is reported by the read below.
    if (var >= 0 && variable_shape(nc, var, shape, why) && value_count(shape) != 1) {
        why = "its formula_terms name " + at->second + " for " + term + ", which holds " +
              std::to_string(value_count(shape)) + " values; " + term + " is a single value";
        return false;
    }
    std::vector<double> v;
    if (var < 0 || !read_doubles(nc, var, 1, v, why)) {
        why = "its formula_terms name " + at->second + " for " + term + ", which cannot be read";
        return false;
    }
    const double factor = pascals_per_unit(text_attribute(nc, var, "units").value_or("Pa"));
    value = v[0] * factor;
    // A factor of 0 stands for unknown units. The negated comparison also refuses a NaN, which
    // value <= 0.0 would let through to the division in hybrid_values.
    if (factor == 0.0 || !(value > 0.0)) {
        why = "its " + term + " (" + at->second + ") is not a pressure above 0 in known units";
        return false;
    }
    return true;
}

// a + b per level, with a = ap / p0 where the formula gives ap.
bool hybrid_values(const Source& s, const std::map<std::string, std::string>& terms,
                   std::vector<double>& sigma, std::string& why) {
    std::vector<double> a, b;
    if (!term_values(s, terms, "b", b, why)) return false;
    if (terms.count("ap") != 0) {
        double p0 = 0.0;
        if (!term_values(s, terms, "ap", a, why) ||
            !pressure_term(s, terms, "p0", default_p0, p0, why))
            return false;
        const int nc = s.file->id();
        // The lookup cannot fail here, because term_values has just read the same variable.
        const int ap = find_variable(nc, terms.at("ap"));
        const double factor = pascals_per_unit(text_attribute(nc, ap, "units").value_or("Pa"));
        if (factor == 0.0) {
            why = "the units of its ap (" + terms.at("ap") + ") are not units of pressure";
            return false;
        }
        // Both pressures are in Pa by now, so the units cancel: ap = 5000 over p0 = 100000 gives a
        // = 0.05, and with b = 0.2 the level has sigma 0.25.
        for (double& x : a) x = (x * factor) / p0;
    } else if (!term_values(s, terms, "a", a, why)) {
        return false;
    }
    sigma.resize(b.size());
    // Both vectors hold one value per level, as term_values reads exactly that many, so one index
    // serves for the two.
    for (std::size_t k = 0; k < b.size(); ++k) sigma[k] = a[k] + b[k];
    return true;
}

bool sigma_values(const Source& s, int cv, const std::string& standard, std::vector<double>& sigma,
                  std::string& why) {
    const int nc = s.file->id();
    const auto terms = formula_terms(text_attribute(nc, cv, "formula_terms").value_or(""));
    if (standard == "atmosphere_hybrid_sigma_pressure_coordinate")
        return hybrid_values(s, terms, sigma, why);
    // A pure sigma coordinate may name its variable in formula_terms; without that term the
    // coordinate's own values are the sigmas.
    if (terms.count("sigma") != 0) return term_values(s, terms, "sigma", sigma, why);
    return read_doubles(nc, cv, s.shape.lengths[static_cast<std::size_t>(s.level_pos)], sigma, why);
}

// Codes round(1000 x sigma), the levels ordered top (smallest sigma) first.
bool codes_from_sigma(const std::vector<double>& sigma, Levels& levels, std::string& why) {
    levels.index.resize(sigma.size());
    std::iota(levels.index.begin(), levels.index.end(), std::size_t{0});
    for (std::size_t k = 0; k < sigma.size(); ++k) {
        // Written as negations so that a NaN fails too. It has to be caught before the sort, whose
        // comparison needs an ordering that NaN breaks.
        if (!(sigma[k] > 0.0) || !(sigma[k] <= 1.0)) {
            why = "level " + std::to_string(k) + " has sigma " + number_text(sigma[k]) +
                  ", outside (0, 1]: a sigma is a fraction of the surface pressure";
            return false;
        }
    }
    // The positions are sorted, not the values, so index[i] tells where in the file the i-th level
    // from the top lies. Sigmas 0.9, 0.5, 0.1 give index 2, 1, 0 and codes 100, 500, 900.
    std::stable_sort(levels.index.begin(), levels.index.end(),
                     [&](std::size_t x, std::size_t y) { return sigma[x] < sigma[y]; });
    levels.codes.clear();
    for (std::size_t k : levels.index) levels.codes.push_back(std::llround(1000.0 * sigma[k]));
    // The codes rise with sigma, so equal ones are neighbours and one pass finds them. Sigmas
    // 0.0101 and 0.0104 both give 10 and are refused, since a code must name one level.
    for (std::size_t i = 1; i < levels.codes.size(); ++i) {
        if (levels.codes[i] != levels.codes[i - 1]) continue;
        why = "levels " + std::to_string(levels.index[i - 1]) + " and " +
              std::to_string(levels.index[i]) + " (sigma " +
              number_text(sigma[levels.index[i - 1]]) + " and " +
              number_text(sigma[levels.index[i]]) + ") have the same level code " +
              std::to_string(levels.codes[i]) + " = round(1000 x sigma)";
        return false;
    }
    return true;
}

}  // namespace

bool level_codes(Source& s, std::string& why) {
    why.clear();
    // A field without levels succeeds with its levels left as they were.
    if (s.level_pos < 0) return true;
    const int nc = s.file->id();
    const auto d = static_cast<std::size_t>(s.level_pos);
    const int dim = s.shape.dims[d];
    const int cv = coordinate_variable(nc, dim);
    const int codes = ds2nc_codes(nc, dim);
    bool ok = true;
    // The size is checked before the vector below is allocated from a length the file declares.
    if (codes >= 0 && !fits_in_file(nc, codes, why)) {
        why = "its level codes (" + variable_name(nc, codes) + ") " + why;
        ok = false;
    } else if (codes >= 0) {
        std::vector<long long> raw(s.shape.lengths[d]);
        const int status = nc_get_var_longlong(nc, codes, raw.data());
        // Stored codes keep the order of the file: index is 0, 1, 2, ... and nothing is sorted.
        s.levels.index.resize(raw.size());
        std::iota(s.levels.index.begin(), s.levels.index.end(), std::size_t{0});
        s.levels.codes.assign(raw.begin(), raw.end());
        if (status != NC_NOERR)
            why = std::string("its level codes cannot be read: ") + nc_strerror(status);
        ok = status == NC_NOERR;
    } else {
        const std::string standard = text_attribute(nc, cv, "standard_name").value_or("");
        if (standard != "atmosphere_sigma_coordinate" &&
            standard != "atmosphere_hybrid_sigma_pressure_coordinate") {
            why = "the vertical coordinate " + s.shape.names[d] +
                  (standard.empty() ? std::string(" (no standard_name)")
                                    : " (standard_name " + standard + ")") +
                  " is not one nc2ds understands: atmosphere_sigma_coordinate, "
                  "atmosphere_hybrid_sigma_pressure_coordinate, or ds2nc's level codes";
            ok = false;
        } else {
            std::vector<double> sigma;
            // The codes are made only when the sigmas could be read, so why holds the reason of
            // the first step that failed.
            ok =
                sigma_values(s, cv, standard, sigma, why) && codes_from_sigma(sigma, s.levels, why);
            if (!ok) why = "the vertical coordinate " + s.shape.names[d] + ": " + why;
        }
    }
    if (!ok) why = s.what() + ": " + why;
    return ok;
}

}  // namespace nc2ds
