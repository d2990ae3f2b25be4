/*
 * Words the error lines that say what is wrong with an input unit. The functions first look at the
 * unit's state through emptiness where that can explain the fault, and most then add what the file
 * does hold through contents_of. That rescan connects the unit again at its start, so the reading
 * position is lost and a caller cannot go on reading where it was. Every line leaves through say.
 */
#include "driver/input_faults.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "dataset/label.h"
#include "driver/file_contents.h"
#include "io/system_calls.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "termination/xit.h"

using toolkit::label_text;
using toolkit::nc4to8;
using toolkit::write_error_line;
namespace label_word = toolkit::label_word;

namespace {

void say(std::string_view line) { write_error_line("kelmar: " + std::string(line)); }

std::string file_of(std::int64_t u) {
    return std::string(io::path(u)) + " (unit " + std::to_string(u) + ")";
}

std::string trimmed(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return std::string(name);
}

// "did not exist and was created empty", "is empty", or "" for a file
// with contents; a unit without a file is told here too.
std::string emptiness(std::int64_t u) {
    if (!io::connected(u)) return "has no file (its argument was \"_\" or none was given)";
    // Asked before the size, since a file just created also has 0 bytes and would otherwise be
    // told as merely empty.
    if (io::created(u)) return "did not exist and was created empty";
    struct stat st {};
    const std::string file(io::path(u));
    // A failed stat or a file that is not regular gives "", as a file with contents does: the size
    // of a pipe says nothing about what it will deliver.
    if (io::system_calls().stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        return "is empty";
    return "";
}

// "; it has 4 records: LNSP steps 6 to 24", or "" when the file cannot be
// read again from its start.
std::string contents_of(std::int64_t u, const SoughtRecord& sought, bool& holds_sought) {
    FileContents contents;
    // Cleared first, so a file that cannot be read again counts as not holding the record.
    holds_sought = false;
    if (!read_file_contents(u, sought, contents)) return "";
    holds_sought = contents.holds_sought;
    return "; it has " + describe_contents(contents);
}

std::string points_of(std::span<const std::int64_t> ibuf) {
    const std::int64_t d1 = ibuf[label_word::dim1], d2 = ibuf[label_word::dim2];
    std::int64_t n = 0;
    // The dimensions come from a label and may be any 64-bit values, so the product is checked: 96
    // x 48 gives "4608 points (96 x 48)", an overflow "too many points" with both factors still
    // shown.
    const std::string product =
        __builtin_mul_overflow(d1, d2, &n) ? std::string("too many") : std::to_string(n);
    return product + " points (" + std::to_string(d1) + " x " + std::to_string(d2) + ")";
}

}  // namespace

void tell_no_card() {
    if (!io::connected(5)) {
        say("unit 5 has no file, so it gives no parameter card");
        return;
    }
    // This is the file the deck's cards are copied into, so the message points to the deck
    // instead.
    if (io::path(5) == "Ftn_Unit_5") {
        say(file_of(5) +
            " holds no card: the card deck Input_Cards had none left for this "
            "program (a card file may be given as the 5th argument)");
        return;
    }
    const std::string state = emptiness(5);
    // An empty state here means only that emptiness found nothing to tell, and the message then
    // speaks of a missing line.
    say(file_of(5) + " " + (state.empty() ? "has no line" : state) +
        ", so it holds no parameter card");
}

// Expects nlev below 1 or above 100; whatever is not below 1 gets the "more than the 100" wording.
void tell_no_levels(std::int64_t nlev) {
    const std::string state = emptiness(1);
    if (!state.empty()) {
        say(file_of(1) + " " + state + ", so it holds no temperature levels");
        return;
    }
    bool found = false;
    const std::string contents = contents_of(1, {nc4to8("TEMP"), -1}, found);
    if (nlev < 1)
        say(file_of(1) + " holds no record but LABL and CHAR records, so no levels" + contents);
    else
        say(file_of(1) + " has " + std::to_string(nlev) +
            " levels in its first step, more than the 100 the program takes" + contents);
}

// No contents are added here, as a rescan would have to read the same file again. The error number
// comes from the failure record, not from errno, which later calls may have changed.
void tell_inventory_refused(const io::ReadFailure& refused) {
    say(file_of(1) +
        " could not be read through its first step: the system refused a read at byte " +
        std::to_string(refused.at) + " (" + std::strerror(refused.err) +
        "), so its levels are not known");
}

// With 5 levels and NLVLUP 5 the line says "must be less than 5, not 5".
void tell_level_offset(std::int64_t nlev, std::int64_t nlvlup) {
    bool found = false;
    const std::string contents = contents_of(1, {nc4to8("TEMP"), -1}, found);
    say(file_of(1) + " has " + std::to_string(nlev) + (nlev == 1 ? " level" : " levels") +
        " in its first step, so NLVLUP must be less than " + std::to_string(nlev) + ", not " +
        std::to_string(nlvlup) + contents);
}

// With 5 levels and NLVLUP -1 the line gives the range 0 to 4.
void tell_negative_level_offset(std::int64_t nlev, std::int64_t nlvlup) {
    bool found = false;
    const std::string contents = contents_of(1, {nc4to8("TEMP"), -1}, found);
    say(file_of(1) + " has " + std::to_string(nlev) + (nlev == 1 ? " level" : " levels") +
        " in its first step, so NLVLUP, the number of levels above the last one, must lie from 0 to " +
        std::to_string(nlev - 1) + ", not " + std::to_string(nlvlup) + contents);
}

void tell_no_fields_saved(std::int64_t level) {
    bool found = false;
    const std::string contents = contents_of(1, {nc4to8("TEMP"), -1}, found);
    say(file_of(1) + " holds no TEMP record of kind GRID at level " + std::to_string(level) +
        ", the chosen level, so no field was saved" + contents);
}

void tell_missing_record(std::int64_t u, std::string_view name, std::int64_t nstep) {
    const std::string state = emptiness(u);
    // A step of -1 means any step, so the wording becomes "record of kind GRID"; step 12 gives
    // "record for step 12".
    const std::string what =
        " record" +
        std::string(nstep == -1 ? " of kind GRID" : " for step " + std::to_string(nstep));
    // Told by unit number alone, since there is no file name to show.
    if (!io::connected(u)) {
        say("unit " + std::to_string(u) + " " + state + ", so it gives no " + trimmed(name) + what);
        return;
    }
    if (!state.empty()) {
        say(file_of(u) + " " + state + ", so it holds no " + trimmed(name) + what);
        return;
    }
    // The rescan covers the file from its first record, so it also sees records already passed. A
    // match there is told as a fault of step order, not as a missing record.
    bool found = false;
    const std::string contents = contents_of(u, {nc4to8(name), nstep}, found);
    if (found)
        say(file_of(u) + " has its " + trimmed(name) + what +
            " before the records already read: its steps are not in the temperature file's order" +
            contents);
    else
        say(file_of(u) + " holds no " + trimmed(name) + what + contents);
}

// ibuf is the label of the record that does not fit, npts the size it was compared with. Unit 3 is
// told without a step, and only unit 1 with its level.
void tell_size_differs(std::int64_t u, std::span<const std::int64_t> ibuf, std::int64_t npts) {
    std::string record = trimmed(label_text(ibuf[label_word::name])) + " record";
    if (u != 3) record += " for step " + std::to_string(ibuf[label_word::nstep]);
    if (u == 1) record += " at level " + std::to_string(ibuf[label_word::level]);
    // For unit 1 the size to match comes from its own first record, for the other units from the
    // temperature file.
    const std::string others = u == 1 ? "its first record " : "the temperature file's records ";
    say(file_of(u) + ": its " + record + " has " + points_of(ibuf) + ", " + others +
        std::to_string(npts));
}
