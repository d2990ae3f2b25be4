#include "driver/kelmar.h"

#include <array>
#include <string>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "driver/card.h"
#include "driver/input_faults.h"
#include "driver/plausibility.h"
#include "driver/records.h"
#include "driver/reduction.h"
#include "io/field_capacity.h"
#include "io/forms.h"
#include "io/unit.h"
#include "jobctl/jobctl.h"
#include "packing/packing.h"
#include "termination/status_codes.h"

using namespace toolkit;

namespace {

constexpr std::int64_t nff = 6;

// dim1 × dim2 of a label; a product beyond 64 bits (a hostile label) is
// taken as the largest value, which no field of the program matches.
std::int64_t points(std::span<const std::int64_t> ibuf) {
    std::int64_t n = 0;
    if (__builtin_mul_overflow(ibuf[label_word::dim1], ibuf[label_word::dim2], &n))
        return INT64_MAX;
    return n;
}

// Ends with a code that comes from an input file, after `tell` has named
// the file and what it holds on standard error.
template <typename Tell>
[[noreturn]] void end_on_input(std::int64_t code, Tell tell) {
    tell();
    xit("KELMAR", code);
}

// Reads the card from unit 5 into gam and nlvlup; ends the run when there
// is none (code -6) or when a field is not a number. Warns of a card that
// looks written free-format and of an implausible lapse rate.
void read_parameters(double& gam, std::int64_t& nlvlup) {
    std::string line;
    io::ReadStatus st = io::read_line(5, line);
    // The card is read: a program started beside this one may take its own.
    release_card_deck();
    if (st == io::ReadStatus::failure &&
        io::last_read_failure(5).fault == io::ReadFault::line_too_long)
        io_error_end("KELMAR: THE PARAMETER CARD FILE " + std::string(io::path(5)) +
                     " HAS NO LINE END IN ITS FIRST " + std::to_string(io::max_line_bytes) +
                     " BYTES");
    if (st == io::ReadStatus::failure)
        io_error_end("KELMAR: THE PARAMETER CARD COULD NOT BE READ FROM " +
                     std::string(io::path(5)));
    if (st == io::ReadStatus::end_of_file)
        end_on_input(status_code::no_card, [] { tell_no_card(); });
    std::string field, text;
    if (!read_card(line, gam, nlvlup, field, text))
        io_error_end("KELMAR: PARAMETER CARD FIELD " + field + " IS NOT A NUMBER: \"" + text +
                     "\"");
    check_card(io::card_line(line));
    check_lapse_rate(gam);
}

// The level of the temperature file to use: the inventory of unit 1, then
// nlvlup levels up from the last one. Leaves the first record's label in
// ibuf.
std::int64_t choose_level(std::int64_t nlvlup, std::span<std::int64_t> ibuf) {
    std::array<std::int64_t, 100> lev{};
    std::int64_t nlev = 0;
    filev(lev, nlev, ibuf, 1);
    // A read the system refused cut the list short: a level chosen from it
    // would not be the one the card asks for.
    if (filev_refused_read.fault == io::ReadFault::system_error)
        end_on_input(status_code::inventory_refused,
                     [] { tell_inventory_refused(filev_refused_read); });
    if (nlev < 1 || nlev > 100) end_on_input(status_code::no_levels, [&] { tell_no_levels(nlev); });
    if (nlvlup < 0)
        end_on_input(status_code::negative_level_up,
                     [&] { tell_negative_level_offset(nlev, nlvlup); });
    if (nlev - nlvlup < 1)
        end_on_input(status_code::level_up_too_large, [&] { tell_level_offset(nlev, nlvlup); });
    nlev -= nlvlup;
    io::rewind(1);
    return lev[static_cast<std::size_t>(nlev - 1)];
}

double sigma_of(std::int64_t level) {
    double value = 0.0;
    lvdcode(std::span(&value, 1), std::span(&level, 1), 1);
    return value / 1000.0;
}

// The end of the temperature file's records at the chosen level.
[[noreturn]] void end_of_steps(std::int64_t nrecs, std::int64_t level) {
    io::write_line(6, "0" + io::format_int(nrecs, 5) + " FIELDS SAVED");
    // A temperature file that breaks off inside an entry is not a normal end.
    if (io::last_read_status(1) == io::ReadStatus::failure)
        xit("KELMAR", status_code::temperature_cut);
    // A normal end that saved nothing is most often a file in the wrong place.
    if (nrecs == 0) tell_no_fields_saved(level);
    xit("KELMAR", status_code::normal_end);
}

[[noreturn]] void not_finite(std::int64_t nt, std::int64_t point) {
    io::write_line(6, "0*** ERROR *** KELMAR: STEP" + io::format_int(nt, 10) + ", POINT" +
                          io::format_int(point, 6) + ": SEA-LEVEL PRESSURE IS NOT A FINITE NUMBER");
    xit("KELMAR", status_code::not_finite);
}

// The run's capacity, from KELMAR_FIELD_POINTS or the build, and the
// records of that size: before any unit is connected, so that a setting
// that is refused leaves no file behind.
void take_capacity() {
    std::string why;
    if (!io::take_field_capacity(why)) io_error_end("kelmar: " + why);
    if (!allocate_records(io::field_capacity()))
        io_error_end("kelmar: the system gave no memory for fields of " +
                     std::to_string(io::field_capacity()) + " values " +
                     io::field_capacity_origin());
}

}  // namespace

void kelmar() {
    take_capacity();
    std::int64_t nf = nff;
    const std::array<std::int64_t, nff> units = {1, 2, 3, 4, 5, 6};
    jclpnt(nf, units);
    // The result holds exactly what this run writes, whatever its end.
    io::hold_as_result(4);
    io::rewind(1);
    io::rewind(2);
    io::rewind(3);

    double gam = 0.0;
    std::int64_t nlvlup = 0;
    read_parameters(gam, nlvlup);
    io::write_line(6, parameter_echo(gam, nlvlup));

    const std::span<std::int64_t> ibuf = icom.ibuf;
    const std::int64_t maxpk = icom.maxpk;
    const std::int64_t lowest = choose_level(nlvlup, ibuf);
    const double siglow = sigma_of(lowest);
    check_level(lowest, siglow);
    const std::int64_t npts = points(ibuf);

    const std::int64_t grid = nc4to8("GRID");
    bool ok = false;
    getfld2(3, blanck.phis, grid, -1, nc4to8("PHIS"), -1, ibuf, maxpk, ok);
    if (!ok) end_on_input(status_code::no_orography, [] { tell_missing_record(3, "PHIS", -1); });
    if (points(ibuf) != npts)
        end_on_input(status_code::orography_size, [&] { tell_size_differs(3, ibuf, npts); });

    // The geopotential was read into an array of maxpk values and has npts
    // of them, so npts lies within 0 .. maxpk here (or is negative, for no
    // points). Only the grid's points are touched: a large capacity runs a
    // small grid in the memory of a small grid.
    const auto n = static_cast<std::size_t>(npts > 0 ? npts : 0);
    column_shares(blanck.column_share.first(n), blanck.phis.first(n), gam);

    const std::int64_t temp = nc4to8("TEMP"), lnsp = nc4to8("LNSP"), pmsl = nc4to8("PMSL");
    for (std::int64_t nrecs = 0;; ++nrecs) {
        getfld2(1, blanck.pmsl, grid, -1, temp, lowest, ibuf, maxpk, ok);
        if (!ok) end_of_steps(nrecs, lowest);
        if (points(ibuf) != npts)
            end_on_input(status_code::temperature_size, [&] { tell_size_differs(1, ibuf, npts); });
        if (nrecs == 0) io::write_line(6, label_line(ibuf));
        const std::int64_t nt = ibuf[label_word::nstep];

        getfld2(2, blanck.rlnsp, grid, nt, lnsp, -1, ibuf, maxpk, ok);
        if (!ok)
            end_on_input(status_code::no_surface_pressure,
                         [&] { tell_missing_record(2, "LNSP", nt); });
        if (points(ibuf) != npts)
            end_on_input(status_code::surface_pressure_size,
                         [&] { tell_size_differs(2, ibuf, npts); });
        if (nrecs == 0) io::write_line(6, label_line(ibuf));

        // The sizes match npts, so the n points lie within every array.
        check_fields(nt, lowest, blanck.pmsl.first(n), blanck.rlnsp.first(n));
        const std::int64_t bad =
            reduce_to_sea_level(blanck.pmsl.first(n), blanck.rlnsp.first(n), blanck.phis.first(n),
                                blanck.column_share.first(n), gam, siglow);
        check_sea_level_pressures(nt, blanck.pmsl.first(n), blanck.phis.first(n),
                                  blanck.rlnsp.first(n));
        if (bad >= 0) not_finite(nt, bad + 1);

        ibuf[label_word::name] = pmsl;
        ibuf[label_word::level] = 1;
        putfld2(4, blanck.pmsl, ibuf, maxpk);
        if (nrecs == 0) io::write_line(6, label_line(ibuf));
    }
}
