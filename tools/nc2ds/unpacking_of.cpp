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

}  // namespace

Unpacking unpacking_of(int nc, int var, int type) {
    Unpacking u;
    const auto scale = number_attribute(nc, var, "scale_factor");
    const auto offset = number_attribute(nc, var, "add_offset");
    u.packed = !scale.empty() || !offset.empty();
    if (!scale.empty()) u.scale = scale.front();
    if (!offset.empty()) u.offset = offset.front();
    const auto fill = number_attribute(nc, var, "_FillValue");
    double standard = 0.0;
    if (!fill.empty()) u.fills.push_back(fill.front());
    else if (default_fill(type, standard)) u.fills.push_back(standard);
    for (double m : number_attribute(nc, var, "missing_value")) u.fills.push_back(m);
    const char* range_name = "valid_range";
    const auto range = number_attribute(nc, var, "valid_range");
    const auto low = number_attribute(nc, var, "valid_min");
    const auto high = number_attribute(nc, var, "valid_max");
    if (range.size() == 2) {
        u.has_min = u.has_max = true;
        u.min = range[0];
        u.max = range[1];
    } else {
        range_name = !low.empty() ? "valid_min" : "valid_max";
        if ((u.has_min = !low.empty())) u.min = low.front();
        if ((u.has_max = !high.empty())) u.max = high.front();
    }
    // A valid range of the packed type applies to the stored values, one of
    // another type (the type of scale_factor) to the unpacked ones.
    u.range_on_raw = !u.packed || attribute_type(nc, var, range_name) == type;
    return u;
}


}  // namespace nc2ds
