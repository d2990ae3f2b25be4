// The table of codes of the status line, in one place: the program the
// status line names, the range of codes and what they mean. It follows the
// table "Exit statuses and codes" of the README.
#include <array>

#include "tools/batch/batch.h"

namespace batch {
namespace {

// One row covers every code from low to high, both ends included, that the program called name can
// report. A row for a single code repeats it, as in -3, -3.
struct Meaning {
    std::string_view name;
    // The more negative number belongs in low: with -1 and -7 swapped, no code could pass both
    // tests in code_meaning.
    std::int64_t low, high;
    std::string_view text;
};

// No two rows of the same name overlap, so their order does not change a lookup. A new row has to
// keep to that, since the first match wins. The same code may stand under several names: -1 has
// one text for KELMAR and another for LBLCHK.
constexpr std::array meanings{
    Meaning{"KELMAR", 0, 0, "no further temperature record at the chosen level: normal end"},
    Meaning{"KELMAR", -1, -1,
            "the temperature file has fewer than 1 or more than 100 levels in its first step"},
    Meaning{"KELMAR", -2, -2, "no \"PHIS\" record of kind \"GRID\" on unit 3"},
    Meaning{"KELMAR", -3, -3,
            "the \"PHIS\" field's size (dim1 x dim2) differs from the temperature field's"},
    Meaning{"KELMAR", -4, -4,
            "no \"LNSP\" record for the temperature's step further on in unit 2 (steps out of "
            "order)"},
    Meaning{"KELMAR", -5, -5, "the \"LNSP\" field's size differs from the temperature field's"},
    Meaning{"KELMAR", -6, -6, "no parameter card"},
    Meaning{"KELMAR", -7, -7,
            "the temperature file breaks off inside an entry (cut short or damaged), or is a "
            "pipe, which cannot be read from its start a second time"},
    Meaning{"KELMAR", -8, -8, "NLVLUP is negative"},
    Meaning{"KELMAR", -9, -9,
            "a sea-level pressure is not a finite number (the report names step and point)"},
    Meaning{"KELMAR", -10, -10, "a temperature record's size differs from the first record's"},
    Meaning{"KELMAR", -11, -11, "the run was asked to stop by SIGTERM, SIGINT or SIGHUP"},
    Meaning{"KELMAR", -12, -12,
            "the system refused a read of the temperature file during its level inventory"},
    Meaning{"KELMAR", -99, -99, "NLVLUP is not smaller than the number of levels"},
    Meaning{"JCLPNT", -7, -1,
            "the command line does not fit: too many units or arguments, a name given twice, a "
            "second card file, a name of 128 characters or more"},
    Meaning{"LBLCHK", -1, -1, "a label with a packing density beyond 32"},
    Meaning{"RECGET", -1, -1, "a record larger than the program's buffer (its field capacity)"},
    Meaning{"RECPUT", -2, -1, "the result label or data record could not be written"},
    Meaning{"RECPK2", -2, -2, "a result record larger than the buffer"},
    Meaning{"RECUP2", -1, -1, "a record with more values than the field holds"},
    Meaning{"FBUFFIN", -1, -1, "the level inventory was given unit 0"},
    Meaning{"PAVODL", -2, -1, "a field width outside 2 to 32 bits"},
};

}  // namespace

// Both name and code must fit, and the name is compared exactly, so blanks around it must be gone
// already. JCLPNT with -5 falls within -7 to -1 and gets that row's text. The view returned points
// at a string literal and stays valid for the whole run.
std::string_view code_meaning(std::string_view name, std::int64_t code) {
    for (const Meaning& m : meanings)
        if (m.name == name && code >= m.low && code <= m.high) return m.text;
    // A pair outside the table, such as KELMAR with -13, gives an empty text rather than an error.
    return "";
}

}  // namespace batch
