// The run of kelmar-model: the dataset files of the needed levels, kelmar on
// them, and the result written from kelmar's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/model/fields.h"
#include "tools/model/options.h"

namespace model {

// One updating line on standard error ("converting 12 of 500 steps"),
// written only when standard error is a terminal.
class Progress {
public:
    Progress();
    ~Progress();
    void show(const char* doing, std::size_t done, std::size_t total);
    void clear();

private:
    bool terminal_;
    bool shown_ = false;
};

// The directory the dataset files are written in: --keep DIR (made when
// missing, kept), or a fresh one under TMPDIR removed at the end.
class WorkDirectory {
public:
    WorkDirectory() = default;
    ~WorkDirectory();
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;
    bool make(const std::string& keep, std::string& why);
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
    bool kept_ = false;
};

// temp.d (the needed levels of every step, top first), lnsp.d and phis.d,
// all at density 1, written step by step; false with the reason.
bool write_datasets(const Inputs& inputs, const std::vector<std::size_t>& levels,
                    const WorkDirectory& dir, Progress& progress, std::string& why);

// The card of --lapse-rate and --level-up in kelmar's columns.
std::string card_text(const Options& options);

// What kelmar did: its exit status and what it wrote.
struct KelmarRun {
    int status = -1;         // the exit status; -1 when it did not start or was killed
    std::string report, errors;
    std::int64_t fields_saved = -1;  // from the report's "N FIELDS SAVED", -1 without it
};

// Runs kelmar (beside this program) in the directory on temp.d lnsp.d
// phis.d pmsl.d card, with KELMAR_FIELD_POINTS set for `points`.
KelmarRun run_kelmar(const WorkDirectory& dir, std::size_t points);

// The result of pmsl.d as NetCDF psl on the temperature's coordinates, or
// as GRIB msl cloned from the surface pressure's messages; false with the
// reason, nothing left under the name.
bool write_netcdf_result(const Inputs& inputs, const Options& options, const std::string& pmsl,
                         Progress& progress, std::string& why);
// NetCDF psl on the coordinates of a GRIB temperature: latitude and
// longitude of a regular grid, or of every point of a reduced one, and its
// validity times.
bool write_grib_coordinates_result(const Inputs& inputs, const Options& options,
                                   const std::string& pmsl, Progress& progress, std::string& why);
bool write_grib_result(const Inputs& inputs, const Options& options, const std::string& pmsl,
                       Progress& progress, std::string& why);

// True when `output` is the same file (device and inode) as an input; `why`
// names it.
bool output_is_an_input(const Options& options, std::string& why);

}  // namespace model
