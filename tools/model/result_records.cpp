#include "tools/model/result_records.h"

#include <cstring>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "tools/model/run.h"

namespace model {

bool each_result(
    const std::string& path, std::size_t points,
    const std::function<bool(std::int64_t, std::span<const double>, std::string&)>& take,
    std::string& why) {
    constexpr std::int64_t unit = 14;
    const int error = io::connect(unit, path, io::Form::dataset, io::Position::start, false);
    if (error != 0) {
        why = "cannot read kelmar's result " + path + ": " + std::strerror(error);
        return false;
    }
    const std::size_t room = points + 2;
    std::vector<std::int64_t> ibuf(toolkit::label_word::count + room);
    std::vector<double> values(room);
    std::size_t count = 0;
    bool ok = true, taken = true;
    while (taken) {
        toolkit::getfld2(unit, values, toolkit::nc4to8("GRID"), -1, toolkit::nc4to8("PMSL"), -1,
                         ibuf, static_cast<std::int64_t>(room), ok);
        if (!ok) break;
        const auto n = static_cast<std::size_t>(ibuf[toolkit::label_word::dim1] *
                                                ibuf[toolkit::label_word::dim2]);
        taken = n == points &&
                take(ibuf[toolkit::label_word::nstep], std::span(values).first(points), why);
        if (n != points)
            why = path + ": a record of " + std::to_string(n) + " values, not " +
                  std::to_string(points);
        count += taken ? 1 : 0;
    }
    io::disconnect(unit);
    if (taken && count == 0) why = "kelmar saved no field";
    return taken && count > 0;
}

bool each_result(
    const ResultSource& source, std::size_t points,
    const std::function<bool(std::int64_t, std::span<const double>, std::string&)>& take,
    std::string& why) {
    source.ready();
    const bool read = each_result(source.path, points, take, why);
    std::string trouble;
    if (source.finished(trouble)) return read;
    why = trouble;
    return false;
}

}  // namespace model
