// The run of kelmar-model: the dataset files of the needed levels, kelmar on
// them, and the result written from kelmar's records.
#pragma once

#include <sys/types.h>
#include <cstddef>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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
    // The directory of slice `number` (1 to most_slices) in `parent`, made
    // here and removed with the parent.
    bool make_slice(const WorkDirectory& parent, std::size_t number, std::string& why);
    // The process of slice `number`, ended and waited for before a
    // termination signal removes the directories; 0 once it is waited for.
    static void end_first_on_stop(std::size_t number, pid_t pid);
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
    bool kept_ = false;
};

// Told that the records of step t (1 to steps) are written, or asked
// whether those of step t may be; false stops the writing.
using StepDone = std::function<bool(std::size_t t)>;

// temp.d (the needed levels of every step, top first), lnsp.d and phis.d,
// all at density 1, written step by step; false with the reason.
bool write_datasets(const Inputs& inputs, const std::vector<std::size_t>& levels,
                    const WorkDirectory& dir, Progress& progress, std::string& why);
// phis.d alone, under a temporary name until it is complete.
bool write_phis(const Inputs& inputs, const WorkDirectory& dir, std::string& why);
// The geopotential's record straight to `path`, for a run that starts
// kelmar only once it is written.
bool write_phis_to(const Inputs& inputs, const std::string& path, std::string& why);
// The temperature's records straight to `path`, `done` told after each
// step's; the surface pressure's to `path` (a file or a pipe), each step's
// written once `before` allows it. With `ahead`, the next record is read in
// a thread of its own while one is written (convert_ahead.h). False with
// the reason, or with `why` empty when `done` or `before` stopped it.
bool write_temperature(const Inputs& inputs, const std::vector<std::size_t>& levels,
                       const std::string& path, const StepDone& done, bool ahead, std::string& why);
bool write_lnsp(const Inputs& inputs, const std::string& path, const StepDone& before, bool ahead,
                std::string& why);

// The card of --lapse-rate and --level-up in kelmar's columns, and the
// file `card` of the directory holding it (false with the reason).
std::string card_text(const Options& options);
bool write_card(const WorkDirectory& dir, const Options& options, std::string& why);

// What kelmar did: its exit status and what it wrote.
struct KelmarRun {
    int status = -1;  // the exit status (128 + the signal that ended it); -1 when not waited for
    std::string report, errors;
    std::int64_t fields_saved = -1;  // from the report's "N FIELDS SAVED", -1 without it
};

// Runs kelmar (beside this program) in the directory on temp.d lnsp.d
// phis.d pmsl.d card, with KELMAR_FIELD_POINTS set for `points`, its report
// and standard error into report.txt and stderr.txt there: start_kelmar
// starts it (the process id, -1 when it cannot), finish_kelmar waits for
// its end, run_kelmar does both.
pid_t start_kelmar(const WorkDirectory& dir, std::size_t points);
KelmarRun finish_kelmar(const WorkDirectory& dir, pid_t kelmar);
KelmarRun run_kelmar(const WorkDirectory& dir, std::size_t points);

// The warning lines of a program's standard error: kelmar's "*** WARNING ***"
// (after any blanks) or a program's "NAME: warning: " (NAME without blanks),
// their count and the first of them.
struct Warnings {
    std::int64_t count = 0;
    std::string first;
};
Warnings warnings_in(std::string_view text);

// One slice of a result that comes in slices of its points, in order.
struct ResultSlice {
    std::string path;    // its pmsl.d
    std::size_t points;  // how many of the field's points it holds
};

// Where the result writers read kelmar's records: pmsl.d, a file kelmar has
// finished, or a pipe it is writing, or one such pmsl.d for each slice of
// the grid's rows; `ready` waits until they have begun (or ended), false
// when they will not come, `finished` says after the last record whether
// every process of the run ended well.
struct ResultSource {
    std::string path;
    std::vector<ResultSlice> slices;  // empty when the whole field is in `path`
    std::function<bool()> ready = [] { return true; };
    std::function<bool(std::string& why)> finished = [](std::string&) { return true; };
};

// How a run that streams ended: kelmar's run, and whether a process that
// converted an input for it (the temperature into temp.d, the surface
// pressure into the pipe lnsp.d) refused that input, having said why.
struct StreamedRun {
    KelmarRun kelmar;
    bool feeder_refused = false;
    bool kelmar_failed() const { return kelmar.status > 0; }
};

// Makes lnsp.d and pmsl.d pipes, and starts a process that writes temp.d
// step by step, one that writes phis.d and then converts the surface
// pressure into lnsp.d, and kelmar itself once phis.d is written and temp.d
// holds two steps: kelmar reads the
// temperature as it is written, the surface pressure of a step reaching it
// only when temp.d holds the step after it (all of temp.d, for the last),
// so that its reading never overtakes the writing. Fills `source` for the
// result writers, whose `finished` waits for all three and leaves their
// outcome in `outcome`. False with the reason when the files cannot be
// written or the processes not started, or with outcome.feeder_refused
// when the temperature or the geopotential was refused before kelmar
// started.
// With `quiet`, the processes that convert the inputs say nothing of a
// refusal (a slice of the grid, whose refusals the whole run says).
bool start_streamed_run(const Inputs& inputs, const std::vector<std::size_t>& levels,
                        const WorkDirectory& dir, ResultSource& source, StreamedRun& outcome,
                        std::string& why, bool quiet = false);

// How many slices of its rows a grid is reduced in, each by a kelmar of
// its own at the same time: more than one only for a NetCDF grid of at
// least two slices' worth of points (least_slice_points), a NetCDF result,
// and neither --keep nor --report; at most most_slices, nor more than the
// processors this process may run on.
inline constexpr std::size_t least_slice_points = 131072;
inline constexpr std::size_t most_slices = 4;
std::size_t slices_for(const Inputs& inputs, const Options& options);

// The result of a grid reduced in `slices` slices, each a streamed run in a
// directory of its own under `dir` (slice1, slice2, ...) started by a
// process of its own, written as the whole run would write it. True only
// when every slice's run ended well, its kelmar silent on standard error
// (no warning), and the result was
// written; else nothing was said and nothing is left under the output's
// name, and the whole grid is to be run, its outcome the one to report.
bool sliced_run(const Inputs& inputs, const Options& options, const WorkDirectory& dir,
                std::size_t slices, Progress& progress);

// The result of pmsl.d as NetCDF psl on the temperature's coordinates, or
// as GRIB msl cloned from the surface pressure's messages; false with the
// reason, nothing left under the name.
bool write_netcdf_result(const Inputs& inputs, const Options& options, const ResultSource& pmsl,
                         Progress& progress, std::string& why);
// NetCDF psl on the coordinates of a GRIB temperature: latitude and
// longitude of a regular grid, or of every point of a reduced one, and its
// validity times.
bool write_grib_coordinates_result(const Inputs& inputs, const Options& options,
                                   const ResultSource& pmsl, Progress& progress, std::string& why);
bool write_grib_result(const Inputs& inputs, const Options& options, const ResultSource& pmsl,
                       Progress& progress, std::string& why);

}  // namespace model
