/*
 * Opens a NetCDF file in stages, each of which must pass before the next: stat, the toolkit's own
 * header check, a full survey through run_contained, then an open and a survey without data in the
 * calling process. The length taken from stat bounds both surveys. The caller gets a handle only
 * after the last stage; each refusal leaves it at -1.
 */
#include <netcdf.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tools/common/netcdf/classic_header.h"
#include "tools/common/netcdf/open_untrusted.h"
#include "tools/common/run_contained.h"

#ifdef KELMAR_SANITIZE
// The netCDF library and HDF5 leak what they allocated for a damaged file
// they gave up on; LeakSanitizer is to report our leaks, not theirs.
extern "C" const char* __lsan_default_suppressions() { return "leak:libhdf5\nleak:libnetcdf\n"; }
#endif

namespace companion {
namespace {

unsigned time_limit = 30;

// Opens, surveys and closes the file: what the child process does.
bool survey_in_child(const std::string& path, std::uint64_t length, std::string& why) {
    int nc = -1;
    const int status = nc_open(path.c_str(), NC_NOWRITE, &nc);
    if (status != NC_NOERR) {
        why = "cannot read " + path + ": " + nc_strerror(status);
        return false;
    }
    // The file is closed whatever the survey says. A failed close refuses a file that was
    // otherwise sound, but does not replace an earlier reason.
    const bool sound = survey_netcdf(nc, length, true, why);
    if (!sound) why = path + ": " + why;
    const int closed = nc_close(nc);
    if (sound && closed != NC_NOERR) why = "cannot read " + path + ": " + nc_strerror(closed);
    return sound && closed == NC_NOERR;
}

}  // namespace

void set_untrusted_time_limit(unsigned seconds) { time_limit = seconds; }

bool open_untrusted_netcdf(const std::string& path, int& nc, std::string& why) {
    nc = -1;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // Only a regular file has a size that can serve as a bound, and opening a pipe could block.
    if (!S_ISREG(st.st_mode)) {
        why = "cannot read " + path + ": not a regular file";
        return false;
    }
    const auto length = static_cast<std::uint64_t>(st.st_size);
    // Only damaged ends the attempt here: a file that is not NetCDF-3, such as a NetCDF-4 one,
    // goes on to the library.
    if (check_classic_file(path, why) == ClassicHeader::damaged) return false;
    std::string reason;
    const auto check = [&](std::string& w) { return survey_in_child(path, length, w); };
    if (!run_contained(check, time_limit, reason)) {
        // The reasons from survey_in_child already contain the path and pass unchanged; one
        // without it is worded as what happened to the library, and gets the path and an
        // explanation around it.
        why = reason.find(path) == std::string::npos
                  ? path + ": the netCDF library could not read the file (it " + reason +
                        "): the file is damaged or not a NetCDF file"
                  : reason;
        return false;
    }
    const int status = nc_open(path.c_str(), NC_NOWRITE, &nc);
    if (status != NC_NOERR) {
        nc = -1;
        why = "cannot read " + path + ": " + nc_strerror(status);
        return false;
    }
    // From here the handle is open in this process, so a refusal has to close it before resetting
    // it.
    if (survey_netcdf(nc, length, false, why)) return true;
    why = path + ": " + why;
    nc_close(nc);
    nc = -1;
    return false;
}

}  // namespace companion
