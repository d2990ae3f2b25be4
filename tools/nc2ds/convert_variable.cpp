/*
 * Converts the one variable the options name into GRID records of a new dataset file. The source
 * is opened and described in full before the writer exists, so a variable that cannot be converted
 * never gets as far as a temporary output. The writer then opens, reserves, writes, closes and
 * commits in that order, and a failure at any of these steps reaches refuse through `why`.
 */
#include <cctype>
#include <cmath>
#include <iostream>

#include "tools/common/help_or_version.h"
#include "tools/common/output_file.h"
#include "tools/nc2ds/convert.h"

namespace nc2ds {
namespace {

constexpr std::int64_t output_unit = 11;

// The record name ds2nc kept in toolkit_name, else the variable's name in
// upper case, cut to 4 characters.
std::string default_name(const Source& s) {
    const auto kept = text_attribute(s.file->id(), s.var, "toolkit_name");
    // A kept name that is empty, longer than 4 characters or holds a space is passed over; the
    // fallback turns "temperature" into "TEMP".
    if (kept && !kept->empty() && kept->size() <= 4 && kept->find(' ') == std::string::npos)
        return *kept;
    std::string name = s.name.substr(0, 4);
    // toupper is undefined for a negative char, hence the cast to unsigned char first.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The level of a variable without a level dimension: the level code ds2nc
// kept in toolkit_level, else 1.
std::int64_t single_level(const Source& s) {
    const auto kept = number_attribute(s.file->id(), s.var, "toolkit_level");
    // The bound lies just under 2^53, so the cast cannot overflow. NaN and fractions fail the
    // tests: 850.0 gives 850, 850.5 gives 1.
    if (kept.size() == 1 && std::fabs(kept[0]) < 9e15 && kept[0] == std::trunc(kept[0]))
        return static_cast<std::int64_t>(kept[0]);
    return 1;
}

}  // namespace

int convert_variable(const Options& o) {
    std::string why;
    // What a killed run left beside the output goes first.
    companion::remove_leftovers(companion::directory_of(o.output), "nc2ds");
    InputFile file;
    if (!file.open(o.inputs.front(), why)) return refuse(why);
    const int var = find_variable(file.id(), o.variable);
    if (var < 0) return refuse(file.path() + ": no variable " + o.variable);
    Source s;
    if (!describe_variable(file, var, s, why) || !within_capacity(s, why) || !level_codes(s, why) ||
        !assign_steps(o, s, why))
        return refuse(why);
    const std::string name = o.name.empty() ? default_name(s) : o.name;
    DatasetWriter writer(output_unit, s.grid.points(), o.density);
    if (!writer.open(o.output, why) ||
        !writer.reserve_space(static_cast<std::int64_t>(s.times() * s.levels.index.size()), why) ||
        !write_source(s, writer, name, single_level(s), Conversion{}, s.times(), "unusable values",
                      why) ||
        !writer.close(why) || !writer.commit(why))
        return refuse(why);
    // Both checks need the largest value written, known only after the last record. They run after
    // the commit and do not change the result.
    if (text_attribute(file.id(), var, "standard_name") == "surface_geopotential")
        check_geopotential(s, writer.largest());
    if (name == "LNSP") check_log_pressure(s, o.output, writer.largest());
    using companion::counted;
    const auto n = [](std::size_t count) { return static_cast<long long>(count); };
    std::cout << "nc2ds: " << counted(writer.records(), "GRID record", "GRID records") << " \""
              << name << "\" (" << counted(n(s.times()), "step", "steps") << ", "
              << counted(n(s.levels.index.size()), "level", "levels") << ", " << s.grid.lon.size()
              << " x " << s.grid.lat.size() << ") written to " << o.output << '\n';
    return 0;
}

}  // namespace nc2ds
