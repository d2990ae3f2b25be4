// The reconstructed command line: the program name as invoked followed by
// the stored arguments in parentheses, separated by commas, in at most 512
// characters.
#include <algorithm>
#include <array>
#include <string>

#include "io/unit.h"
#include "jobctl/jclpnt_steps.h"
#include "jobctl/jobctl.h"
#include "jobctl/text128.h"

namespace toolkit {

namespace {

constexpr std::size_t line_length = 512;
constexpr std::int64_t report_unit = 6;

using Line = std::array<char, line_length>;

// Puts c at position pos (counted from 1); nothing is stored past the end.
void put_at(Line& line, std::size_t pos, char c) {
    // The caller's count can run one past the end: a program name of 512 characters puts the
    // opening parenthesis at position 513, where it is dropped.
    if (pos >= 1 && pos <= line.size()) line[pos - 1] = c;
}

void print(std::string_view head, const Line& line, std::size_t n, std::string_view tail) {
    std::string text(head);
    text.append(line.data(), std::min(n, line.size())).append(tail);
    io::write_line(report_unit, text);
}

[[noreturn]] void refuse_long_name(const Text128& arg) {
    io::write_line(report_unit, "");
    io::write_line(report_unit, "*** WARNING: FILE NAME ");
    std::string shown = "    ";
    shown.append(arg.data(), arg.size());
    io::write_line(report_unit, shown);
    io::write_line(report_unit, "*** TRUNCATED ON RECONSTRUCTED COMMAND LINE.");
    xit("JCLPNT", -7);
}

}  // namespace

void print_command_line(std::int64_t nargs) {
    Line line;
    // Blanks first, because the length of the program name is then measured as the significant
    // part of the whole line.
    line.fill(' ');
    const std::string_view program = command_argument(0);
    std::copy_n(program.begin(), std::min(program.size(), line.size()), line.begin());
    std::size_t n = significant_length(line);

    for (std::int64_t m = 1; m <= nargs; ++m) {
        if (m == 1) put_at(line, ++n, '(');
        const Text128& arg = jclpnta.arg[m];
        const std::size_t last = significant_length(arg);
        // A stored name that fills all 128 characters cannot be told from one that was cut, so it
        // is refused before it is added.
        if (last >= arg.size()) refuse_long_name(arg);
        if (n + last > line.size()) {
            // With n at 500 and 20 characters to add, the first 12 fill the line. When n is
            // already 513 the test keeps the unsigned difference from wrapping round.
            if (n < line.size()) std::copy_n(arg.begin(), line.size() - n, line.begin() + n);
            print("0** ", line, line.size(), "");
            io::write_line(report_unit, "");
            io::write_line(report_unit,
                           "*** WARNING: RECONSTRUCTED COMMAND LINE TRUNCATED TO 512 CHARACTERS.");
            return;
        }
        std::copy_n(arg.begin(), last, line.begin() + n);
        // For prog with the arguments input=a and b, n goes 4, 5, 13, 15: the extra one counts the
        // comma or parenthesis put after each argument.
        n += last + 1;
        put_at(line, n, m == nargs ? ')' : ',');
    }

    if (jclpntr.stdout_unit)
        print("0** ", line, n, "");
    else
        print(" ** ", line, n, " **");
}

}  // namespace toolkit
