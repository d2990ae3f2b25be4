#include "tools/model/result_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "tools/model/run.h"

namespace model {

namespace {

std::size_t record_points(std::span<const std::int64_t> ibuf) {
    std::int64_t n = 0;
    if (__builtin_mul_overflow(ibuf[toolkit::label_word::dim1], ibuf[toolkit::label_word::dim2],
                               &n) ||
        n < 0)
        return SIZE_MAX;
    return static_cast<std::size_t>(n);
}

// The buffers the records of a result are read into: the record of the
// largest slice (or the field) and the field, two values more in each so
// that a record larger than its place is seen as such.
struct ResultRoom {
    std::vector<std::int64_t> ibuf;
    std::vector<double> values;
    ResultRoom(std::size_t record_points, std::size_t field_points)
        : ibuf(toolkit::label_word::count + record_points + 2), values(field_points + 2) {}
};

std::size_t largest_record(const ResultSource& source, std::size_t points) {
    std::size_t most = source.slices.empty() ? points : 0;
    for (const ResultSlice& s : source.slices) most = std::max(most, s.points);
    return most;
}

bool each_record(
    const std::string& path, std::size_t points,
    const std::function<bool(std::int64_t, std::span<const double>, std::string&)>& take,
    ResultRoom& room, std::string& why) {
    constexpr std::int64_t unit = 14;
    const int error = io::connect(unit, path, io::Form::dataset, io::Position::start, false);
    if (error != 0) {
        why = "cannot read kelmar's result " + path + ": " + std::strerror(error);
        return false;
    }
    std::size_t count = 0;
    bool ok = true, taken = true;
    while (taken) {
        toolkit::getfld2(unit, room.values, toolkit::nc4to8("GRID"), -1, toolkit::nc4to8("PMSL"),
                         -1, room.ibuf, static_cast<std::int64_t>(room.values.size()), ok);
        if (!ok) break;
        const std::size_t n = record_points(room.ibuf);
        taken = n == points && take(room.ibuf[toolkit::label_word::nstep],
                                    std::span(room.values).first(points), why);
        if (n != points)
            why = path + ": a record of " + std::to_string(n) + " values, not " +
                  std::to_string(points);
        count += taken ? 1 : 0;
    }
    io::disconnect(unit);
    if (taken && count == 0) why = "kelmar saved no field";
    return taken && count > 0;
}

}  // namespace

bool each_result(
    const std::string& path, std::size_t points,
    const std::function<bool(std::int64_t, std::span<const double>, std::string&)>& take,
    std::string& why) {
    ResultRoom room(points, points);
    return each_record(path, points, take, room, why);
}

namespace {

constexpr std::int64_t first_slice_unit = 20;

// The slices' units, connected to their pmsl.d in order; disconnected when
// it goes.
class SliceUnits {
public:
    bool connect(const std::vector<ResultSlice>& slices, std::string& why) {
        for (const ResultSlice& s : slices) {
            const std::int64_t unit = first_slice_unit + static_cast<std::int64_t>(count_);
            const int error =
                io::connect(unit, s.path, io::Form::dataset, io::Position::start, false);
            if (error != 0) {
                why = "cannot read kelmar's result " + s.path + ": " + std::strerror(error);
                return false;
            }
            ++count_;
        }
        return true;
    }
    std::int64_t unit(std::size_t k) const {
        return first_slice_unit + static_cast<std::int64_t>(k);
    }
    ~SliceUnits() {
        for (std::size_t k = 0; k < count_; ++k) io::disconnect(unit(k));
    }

private:
    std::size_t count_ = 0;
};

// Slice k's next record into `values` (room for its points and two more);
// false at its end, or with `why` when it is not the slice's size or step
// (`step` is taken from the first slice).
bool next_slice_record(const SliceUnits& units, std::size_t k, const ResultSlice& slice,
                       std::span<double> values, std::span<std::int64_t> ibuf, std::int64_t& step,
                       std::string& why) {
    bool ok = false;
    toolkit::getfld2(units.unit(k), values, toolkit::nc4to8("GRID"), -1, toolkit::nc4to8("PMSL"),
                     -1, ibuf, static_cast<std::int64_t>(values.size()), ok);
    if (!ok) return false;
    const std::int64_t nstep = ibuf[toolkit::label_word::nstep];
    if (record_points(ibuf) != slice.points)
        why = slice.path + ": a record of " + std::to_string(record_points(ibuf)) +
              " values, not " + std::to_string(slice.points);
    else if (k > 0 && nstep != step)
        why = slice.path + ": step " + std::to_string(nstep) + " where the first slice has " +
              std::to_string(step);
    step = nstep;
    return why.empty();
}

// The records of every slice, read in turn: each step's slices placed one
// after another into the field handed to `take`. Every slice is to end
// where the first ends.
bool each_gathered(
    const std::vector<ResultSlice>& slices, std::size_t points,
    const std::function<bool(std::int64_t, std::span<const double>, std::string&)>& take,
    ResultRoom& room, std::string& why) {
    std::size_t total = 0;
    for (const ResultSlice& s : slices) total += s.points;
    if (total != points) {
        why = "slices of " + std::to_string(total) + " points for a field of " +
              std::to_string(points);
        return false;
    }
    SliceUnits units;
    if (!units.connect(slices, why)) return false;
    std::span<std::int64_t> ibuf = room.ibuf;
    std::span<double> values = room.values;
    std::size_t count = 0;
    for (;;) {
        std::int64_t step = 0;
        std::size_t offset = 0, k = 0;
        for (; k < slices.size(); offset += slices[k].points, ++k)
            if (!next_slice_record(units, k, slices[k],
                                   values.subspan(offset, slices[k].points + 2), ibuf, step, why))
                break;
        if (!why.empty()) return false;
        if (k == 0) break;  // the end of the first slice
        if (k < slices.size()) {
            why = slices[k].path + ": ends before step " + std::to_string(step);
            return false;
        }
        if (!take(step, values.first(points), why)) return false;
        ++count;
    }
    for (std::size_t k = 1; k < slices.size(); ++k) {
        std::int64_t step = 0;
        std::string found;  // a record of any kind
        if (next_slice_record(units, k, slices[k], values.first(slices[k].points + 2), ibuf, step,
                              found) ||
            !found.empty()) {
            why = slices[k].path + ": more records than " + slices[0].path;
            return false;
        }
    }
    if (count == 0) why = "kelmar saved no field";
    return count > 0;
}

}  // namespace

bool read_results(
    const ResultSource& source, std::size_t points,
    const std::function<bool(std::int64_t, std::span<const double>, std::string&)>& take,
    std::string& why, bool& refused) {
    refused = false;
    // Made, and their pages taken, while kelmar begins.
    ResultRoom room(largest_record(source, points), points);
    if (!source.ready()) {
        why = "kelmar wrote no result";
        return false;
    }
    const auto taken = [&](std::int64_t step, std::span<const double> values, std::string& w) {
        refused = !take(step, values, w);
        return !refused;
    };
    return source.slices.empty() ? each_record(source.path, points, taken, room, why)
                                 : each_gathered(source.slices, points, taken, room, why);
}

bool each_result(
    const ResultSource& source, std::size_t points,
    const std::function<bool(std::int64_t, std::span<const double>, std::string&)>& take,
    std::string& why) {
    bool refused = false;
    const bool read = read_results(source, points, take, why, refused);
    // A writer that stopped on a fault of its own (a full disk) is the
    // reason: the run's processes, left without a reader, are ended with
    // the source, and their end is no failure of theirs.
    if (refused) return false;
    std::string trouble;
    if (source.finished(trouble)) return read;
    why = trouble;
    return false;
}

}  // namespace model
