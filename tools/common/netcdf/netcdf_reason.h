// Why a netCDF call that writes a file failed, in words a job script's
// reader can act on. The library does not always pass on the system's
// reason: netCDF-4 says EACCES ("Permission denied") for a file it could
// not create on a full disk, or "HDF error" for one it could not finish.
#pragma once

#include <cerrno>
#include <string>

namespace companion {

// The reason for a failed call whose status is `status` (a netCDF code or
// an error number) and after which errno was `system_error`: a reason that
// tells why a write failed (no space, a quota, a file too large, an I/O
// error), from the status or from errno, whichever holds it; otherwise the
// library's text, with errno beside a code of its own ("NetCDF: HDF error
// (Input/output error)").
std::string netcdf_reason(int status, int system_error);

// Makes one netCDF call with errno cleared before it; returns its status,
// and the errno it left in `system_error` when it failed.
template <class Call>
int netcdf_call(Call&& call, int& system_error) {
    errno = 0;
    const int status = call();
    system_error = status != 0 ? errno : 0;
    return status;
}

}  // namespace companion
