/*
 * Writes the PHIS, TEMP and LNSP fields of a run's inputs as labelled records, either into the
 * run's directory or to a path the caller names. write_temperature and write_lnsp give
 * convert_ahead a reading and a writing callback that share one running index, and that index
 * alone decides step and level. The caller's own callback is asked after the last level of a
 * temperature step or before an LNSP record, and ends the writing by returning false.
 * write_datasets runs the three writers in turn and stops at the first that fails.
 */
#include <cstring>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "tools/model/convert_ahead.h"
#include "tools/model/run.h"
#include "tools/nc2ds/dataset_writer.h"

namespace model {
namespace {

constexpr std::int64_t temp_unit = 11, lnsp_unit = 12, phis_unit = 13;
constexpr int ieee_words = 1;  // density 1: every value exactly, fastest to write and read

// Records written straight to `path` (a file of the run's directory, or a
// pipe kelmar reads) by the toolkit's field writer, one label at a time.
class RecordWriter {
public:
    // The buffer is sized once for the label, one word for each point and two more, which fits
    // ieee_words. On a grid of 100 points put offers putfld2 102 words behind the label.
    RecordWriter(std::int64_t unit, const Inputs& in)
        : unit_(unit),
          nx_(static_cast<std::int64_t>(in.ta.nx)),
          ny_(static_cast<std::int64_t>(in.ta.ny)),
          ibuf_(toolkit::label_word::count + in.ta.points() + 2, 0) {}
    bool open(const std::string& path, std::string& why) {
        const int error = io::connect(unit_, path, io::Form::dataset, io::Position::start);
        if (error != 0) why = "cannot write " + path + ": " + std::strerror(error);
        io::hold_as_result(unit_);  // a file holds these records only; a pipe is left alone
        path_ = path;
        return error == 0;
    }
    // The label is set anew for each record because label and data share ibuf_. Nothing is
    // returned here: a record that could not be written is reported by close.
    void put(std::int64_t step, const char* name, std::int64_t level, std::span<double> field) {
        toolkit::set_label(ibuf_, "GRID", step, name, level, nx_, ny_, 0, ieee_words);
        toolkit::putfld2(unit_, field, ibuf_,
                         static_cast<std::int64_t>(ibuf_.size() - toolkit::label_word::count));
    }
    // disconnect stands first in the condition so that the unit is released even when ok is false.
    // The reason already in why is then kept, as it names the first failure.
    bool close(bool ok, std::string& why) {
        if (!io::disconnect(unit_) && ok) {
            why = "cannot write " + path_ + ": the records could not all be written";
            return false;
        }
        return ok;
    }

private:
    std::int64_t unit_, nx_, ny_;
    std::vector<std::int64_t> ibuf_;
    std::string path_;
};

}  // namespace

// commit follows a successful close, so a failed read or write returns before the file is
// committed.
bool write_phis(const Inputs& in, const WorkDirectory& dir, std::string& why) {
    std::vector<double> field(in.ta.points());
    nc2ds::DatasetWriter phis(phis_unit, field.size(), ieee_words);
    if (!phis.open(dir.file("phis.d"), why) || !in.phis.read(0, 0, field, why)) return false;
    phis.put(0, "PHIS", 1, static_cast<std::int64_t>(in.ta.nx), static_cast<std::int64_t>(in.ta.ny),
             field);
    return phis.close(why) && phis.commit(why);
}

// Once the unit is open, a failed read still goes through close, which releases the unit and
// passes the failure on.
bool write_phis_to(const Inputs& in, const std::string& path, std::string& why) {
    RecordWriter phis(phis_unit, in);
    std::vector<double> field(in.ta.points());
    if (!phis.open(path, why)) return false;
    const bool read = in.phis.read(0, 0, field, why);
    if (read) phis.put(0, "PHIS", 1, field);
    return phis.close(read, why);
}

bool write_temperature(const Inputs& in, const std::vector<std::size_t>& levels,
                       const std::string& path, const StepDone& done, bool ahead,
                       std::string& why) {
    RecordWriter temp(temp_unit, in);
    if (!temp.open(path, why)) return false;
    const std::size_t per_step = levels.size();
    // The index runs through the levels of one step before the next step. With 3 levels, i = 7
    // reads time index 2 at levels[1], and write labels the same field as step 3.
    const auto read = [&](std::size_t i, std::span<double> field, std::string& trouble) {
        return in.ta.read(i / per_step, levels[i % per_step], field, trouble);
    };
    const auto write = [&](std::size_t i, std::span<double> field) {
        const std::size_t t = i / per_step + 1;
        temp.put(static_cast<std::int64_t>(t), "TEMP", in.ta.level_codes[levels[i % per_step]],
                 field);
        // done is asked only when i is the last level of its step: with 3 levels, i = 8 gives 9 %
        // 3 = 0 and calls done(3). For other levels the test is true already.
        return (i + 1) % per_step != 0 || done(t);
    };
    const bool ok =
        convert_ahead(in.ta.steps() * per_step, in.ta.points(), ahead, read, write, why);
    return temp.close(ok, why);
}

bool write_lnsp(const Inputs& in, const std::string& path, const StepDone& before, bool ahead,
                std::string& why) {
    RecordWriter lnsp(lnsp_unit, in);
    if (!lnsp.open(path, why)) return false;
    const auto read = [&](std::size_t t, std::span<double> field, std::string& trouble) {
        return in.lnsp.read(t, 0, field, trouble);
    };
    const auto write = [&](std::size_t t, std::span<double> field) {
        // The caller is asked before the record is put, with steps counted from 1, so a refusal
        // leaves this step's record unwritten.
        if (!before(t + 1)) return false;
        lnsp.put(static_cast<std::int64_t>(t) + 1, "LNSP", 1, field);
        return true;
    };
    const bool ok = convert_ahead(in.ta.steps(), in.ta.points(), ahead, read, write, why);
    return lnsp.close(ok, why);
}

// Both step callbacks return true, so here neither can end a conversion early.
bool write_datasets(const Inputs& in, const std::vector<std::size_t>& levels,
                    const WorkDirectory& dir, Progress& progress, std::string& why) {
    const std::size_t steps = in.ta.steps();
    const StepDone shown = [&](std::size_t t) {
        progress.show("converting", t, steps);
        return true;
    };
    return write_phis(in, dir, why) &&
           write_temperature(in, levels, dir.file("temp.d"), shown, false, why) &&
           write_lnsp(
               in, dir.file("lnsp.d"), [](std::size_t) { return true; }, false, why);
}

}  // namespace model
