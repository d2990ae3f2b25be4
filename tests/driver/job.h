// Building the input files of a KELMAR job with the toolkit's own writer,
// running the built program on them as a job script does, and reading its
// result back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace job {

struct Field {
    std::string kind = "GRID";
    std::int64_t nstep = 0;
    std::string name;
    std::int64_t level = 1;
    std::int64_t dim1 = 0, dim2 = 0, aux = 0, npack = 2;
    std::vector<double> values;
};

// Writes the fields with putfld2 (densities above 4 are written directly
// with the codec, so that inputs of every density can be made).
void write_dataset(const std::filesystem::path& file, const std::vector<Field>& fields);

// The smallest inputs of a run in dir: t.d, lnsp.d and phis.d of one step,
// one level and a grid of 2 x 1 points, so that a run is quick and its
// report short.
void write_one_step_inputs(const std::filesystem::path& dir);

// Two steps (6 and 12) of a temperature on levels 500 and 995 of a grid of
// 4 x 2 points, with their LNSP and PHIS; write() puts them in t.d, lnsp.d
// and phis.d of dir with a card of GAM 0.0065 and NLVLUP 0.
struct TwoStepInputs {
    std::vector<Field> temperature, lnsp, phis;

    TwoStepInputs();
    void write(const support::TempDir& dir) const;
};

// Every entry of a dataset file, labels as read and values as decoded.
std::vector<Field> read_dataset(const std::filesystem::path& file);

// A smooth field of n values between lo and hi, varied by `seed`.
std::vector<double> smooth(std::size_t n, double lo, double hi, int seed);

// The log of a surface pressure under a sea-level pressure of 99 000 to
// 103 000 Pa (varied by `seed`) at the geopotentials `phis`, for a column
// of 255 K: inputs whose sea-level pressures come out plausible.
std::vector<double> lnsp_under(const std::vector<double>& phis, int seed);

// The sea-level pressure of one point, in the program's grouping, with its
// correctly rounded exponential.
double reduced(double t, double lnsp, double phis, double gam, double siglow);

// The result fields the program must write for the inputs t.d, lnsp.d and
// phis.d of dir, from the inputs as they read back (the temperature at
// `level`), and dir/expected.d, the library's writing of them.
std::vector<Field> expected_results(const support::TempDir& dir, std::int64_t level, double gam,
                                    double siglow);

// A card with gam in columns 11-20 and nlvlup in 21-25.
std::string card(const std::string& gam, const std::string& nlvlup);

// Runs kelmar (invoked as "kelmar") in dir with the arguments.
support::RunResult run(const support::TempDir& dir, const std::vector<std::string>& args);

// The same with the field capacity set in its environment:
// KELMAR_FIELD_POINTS=field_points.
support::RunResult run_with_field_points(const support::TempDir& dir,
                                         const std::vector<std::string>& args,
                                         const std::string& field_points);

// The status line of xit.
std::string status_line(const std::string& name, std::int64_t code);

// The driver's label line of a field.
std::string label_line(const Field& f);

}  // namespace job
