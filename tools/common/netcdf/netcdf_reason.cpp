/*
 * Chooses one message for a failed call, putting a system error that explains a failed write
 * before the library's own text.
 */
#include "tools/common/netcdf/netcdf_reason.h"

#include <netcdf.h>

#include <cstring>

namespace companion {

std::string netcdf_reason(int status, int system_error) {
    for (int reason : {ENOSPC, EDQUOT, EFBIG, EIO})
        if (status == reason || system_error == reason) return std::strerror(reason);
    std::string text = nc_strerror(status);
    // A negative status is one of netCDF's own codes; a positive one is already an errno value, so
    // nothing is added.
    if (status < 0 && system_error != 0)
        text += std::string(" (") + std::strerror(system_error) + ")";
    return text;
}

}  // namespace companion
