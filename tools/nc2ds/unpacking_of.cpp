/*
 * Gathers the attributes that decide how stored numbers are unpacked and which of them count as
 * missing. Each attribute is fetched as a list of numbers, where an empty list means absent, and
 * is checked for its length before use. The first attribute refused ends the work with false and a
 * reason, and the result is then only partly filled in.
 */
#include <netcdf.h>

#include "tools/nc2ds/source.h"

namespace nc2ds {
namespace {

// The default fill value of a netCDF type (bytes have none in use).
bool default_fill(int type, double& fill) {
    switch (type) {
        case NC_SHORT: fill = NC_FILL_SHORT; return true;
        case NC_USHORT: fill = NC_FILL_USHORT; return true;
        case NC_INT: fill = NC_FILL_INT; return true;
        case NC_UINT: fill = NC_FILL_UINT; return true;
        case NC_INT64: fill = static_cast<double>(NC_FILL_INT64); return true;
        case NC_UINT64: fill = static_cast<double>(NC_FILL_UINT64); return true;
        case NC_FLOAT: fill = static_cast<double>(NC_FILL_FLOAT); return true;
        case NC_DOUBLE: fill = NC_FILL_DOUBLE; return true;
        default: return false;
    }
}

// An attribute of one number: absent (false in `given`), or refused.
bool one_number(int nc, int var, const char* name, bool& given, double& value, std::string& why) {
    std::vector<double> values;
    if (!numbers_of(nc, var, name, values, why)) return false;
    given = !values.empty();
    if (values.size() > 1) {
        why = variable_name(nc, var) + ": attribute " + name + " holds " +
              std::to_string(values.size()) + " values, not one";
        return false;
    }
    // An absent attribute leaves value untouched, so the caller's default stands, such as a scale
    // of 1 or an offset of 0.
    if (given) value = values[0];
    return true;
}

// Fills the bounds from valid_range or from valid_min and valid_max, and sets range_name to the
// attribute whose type decides between stored and unpacked values. With valid_range, the name the
// caller put in is kept.
bool valid_bounds(int nc, int var, Unpacking& u, const char*& range_name, std::string& why) {
    std::vector<double> range;
    if (!numbers_of(nc, var, "valid_range", range, why) ||
        !one_number(nc, var, "valid_min", u.has_min, u.min, why) ||
        !one_number(nc, var, "valid_max", u.has_max, u.max, why))
        return false;
    const std::string name = variable_name(nc, var);
    if (!range.empty() && (u.has_min || u.has_max)) {
        why = name + ": both valid_range and " + (u.has_min ? "valid_min" : "valid_max") +
              " are given; CF takes one or the other";
        return false;
    }
    if (!range.empty() && range.size() != 2) {
        why = name + ": attribute valid_range holds " + std::to_string(range.size()) +
              " values, not 2 (the smallest and the largest valid value)";
        return false;
    }
    if (range.size() == 2) {
        u.has_min = u.has_max = true;
        u.min = range[0];
        u.max = range[1];
    } else {
        // With neither bound given the name has no effect, because missing() then compares against
        // no bound.
        range_name = u.has_min ? "valid_min" : "valid_max";
    }
    // Written as a negation so that a NaN bound is refused too; equal bounds pass and leave one
    // valid value.
    if (u.has_min && u.has_max && !(u.min <= u.max)) {
        why = name + ": its valid values run from " + std::to_string(u.min) + " to " +
              std::to_string(u.max) + ", which leaves none";
        return false;
    }
    return true;
}

}  // namespace

bool unpacking_of(int nc, int var, int type, Unpacking& u, std::string& why) {
    // Starts from the defaults, so nothing of an earlier variable stays behind in a reused object.
    u = Unpacking{};
    bool scaled = false, offset = false, filled = false;
    if (!one_number(nc, var, "scale_factor", scaled, u.scale, why) ||
        !one_number(nc, var, "add_offset", offset, u.offset, why))
        return false;
    u.packed = scaled || offset;
    double fill = 0.0;
    if (!one_number(nc, var, "_FillValue", filled, fill, why)) return false;
    // The type's default fill counts only when _FillValue is absent. For a type without one, such
    // as a byte, nothing is added.
    if (filled || default_fill(type, fill)) u.fills.push_back(fill);
    std::vector<double> missing;
    if (!numbers_of(nc, var, "missing_value", missing, why)) return false;
    u.fills.insert(u.fills.end(), missing.begin(), missing.end());
    const char* range_name = "valid_range";
    if (!valid_bounds(nc, var, u, range_name, why)) return false;
    // A valid range of the packed type applies to the stored values, one of
    // another type (the type of scale_factor) to the unpacked ones.
    u.range_on_raw = !u.packed || attribute_type(nc, var, range_name) == type;
    return true;
}

}  // namespace nc2ds
