// The unit connection: the request list of the program is matched with the
// command-line arguments, position by position, and every named file is
// connected to its unit; unit 5 (the parameter cards) and unit 6 (the
// report) may also be redirected by "input=" and "output=" from any
// position.
#include <algorithm>
#include <array>
#include <string>

#include "io/unit.h"
#include "jobctl/jclpnt_steps.h"
#include "jobctl/jobctl.h"
#include "jobctl/text128.h"
#include "packing/packing.h"

namespace toolkit {

namespace {

constexpr std::int64_t max_requested = 90;
constexpr std::int64_t table_size = 100;
constexpr std::int64_t parameter_unit = 5;
constexpr std::int64_t report_unit = 6;
constexpr std::string_view input_keyword = "input=";
constexpr std::string_view output_keyword = "output=";

// What jclpnt keeps while it serves the arguments.
struct Request {
    std::array<std::int64_t, max_requested + 1> iu{};  // the request list, from 1
    std::int64_t count = 0;                            // entries in iu
    bool stdin_unit = false;                           // unit 5 requested and not yet given a file
    std::int64_t nf = 0;                               // entries set in iua
};

bool in_table(std::int64_t u) { return u >= 0 && u <= table_size; }

[[noreturn]] void fail(std::int64_t code) { xit("JCLPNT", code); }

// `prefix` followed by `old`, cut to 128 characters.
Text128 with_prefix(std::string_view prefix, const Text128& old) {
    Text128 t = blank_text128;
    std::copy(prefix.begin(), prefix.end(), t.begin());
    std::copy_n(old.begin(), t.size() - prefix.size(),
                t.begin() + static_cast<std::ptrdiff_t>(prefix.size()));
    return t;
}

bool is_skip(const Text128& arg) { return arg[0] == '_' && significant_length(arg) == 1; }

// The request list: its checks, the machine descriptor and the units 5 and
// 6 listed first among the active units.
void take_request(Request& r, std::int64_t nf, std::span<const std::int64_t> iu) {
    jclpntu.iua.fill(0);
    jclpntu.iust.fill(0);
    r.stdin_unit = false;
    jclpntr.stdout_unit = true;

    if (nf > max_requested) fail(-1);
    r.count = std::clamp<std::int64_t>(nf, 0, static_cast<std::int64_t>(iu.size()));
    std::copy_n(iu.begin(), r.count, r.iu.begin() + 1);

    if (command_argument_count() > r.count) fail(-2);

    for (std::int64_t i = 1; i <= r.count; ++i)
        if (r.iu[i] == parameter_unit) r.stdin_unit = true;

    for (std::int64_t i = 1; i <= r.count; ++i) {
        const std::int64_t j = magnitude(r.iu[i]);
        if (r.stdin_unit && (j == 97 || j == 98)) fail(-3);
        if (in_table(j)) jclpntc.fd[j] = i + 2;
    }

    machtyp.machine = me32o64();
    machtyp.intsize = inteflt();

    std::int64_t k = 0;
    for (std::int64_t i = 1; i <= r.count; ++i) {
        if (r.iu[i] != parameter_unit && r.iu[i] != report_unit) continue;
        ++k;
        jclpntu.iust[r.iu[i]] = -1;
        jclpntu.iua[k] = r.iu[i];
    }
    r.nf = k;
}

// The report, always appended to. When its file cannot be opened
// the report stays on standard output and one warning says so.
void connect_report(Text128& arg) {
    const bool keyword = begins_with(arg, output_keyword);
    const std::string_view name =
        keyword ? significant_text(arg, output_keyword.size()) : significant_text(arg);
    std::int64_t ios = 0;
    ofappnd(report_unit, name, "FORMATTED", ios);
    if (ios != 0) {
        std::string warning = "*** WARNING *** JCLPNT: CANNOT OPEN REPORT FILE \"";
        warning.append(name).append("\": ").append(connection_failure(static_cast<int>(ios)));
        warning.append("; THE REPORT GOES TO STANDARD OUTPUT");
        write_error_line(warning);
    }
    jclpntr.stdout_unit = ios != 0;
    if (!keyword) arg = with_prefix(output_keyword, arg);
}

// The parameter input, read from its start.
void connect_parameter_input(Request& r, Text128& arg) {
    if (!r.stdin_unit) fail(-5);
    const bool keyword = begins_with(arg, input_keyword);
    const std::string_view name =
        keyword ? significant_text(arg, input_keyword.size()) : significant_text(arg);
    connect_or_end(parameter_unit, name, io::Form::text, io::Position::start);
    if (!keyword) arg = with_prefix(input_keyword, arg);
    r.stdin_unit = false;
}

// A file for the unit of the argument's position; the first
// argument is the output directory instead when the directory switch is on.
void connect_positional(Request& r, std::int64_t i, const Text128& arg) {
    const std::int64_t requested = r.iu[i];
    if (requested == 0) fail(-6);
    ++r.nf;
    const std::int64_t u = magnitude(requested);
    if (!(i == 1 && jclpntd.ldir)) {
        const std::string_view name = significant_text(arg);
        const io::Form form = requested > 0 ? io::Form::dataset : io::Form::text;
        if (jclpntp.appndmd) {
            std::int64_t ios = 0;
            ofappnd(u, name, requested > 0 ? "UNFORMATTED" : "FORMATTED", ios);
            if (ios != 0) end_on_failed_open(u, name, static_cast<int>(ios));
        } else {
            connect_or_end(u, name, form, io::Position::start);
        }
    }
    if (r.nf <= table_size) jclpntu.iua[r.nf] = u;
    if (in_table(u)) jclpntu.iust[u] = requested > 0 ? +1 : -1;
}

// Argument i, fetched, checked and served: skipped, the report, the
// parameter input or a file for the unit of its position.
void serve_argument(Request& r, std::int64_t i) {
    Text128& arg = jclpnta.arg[i];
    arg = to_text128(command_argument(i));
    if (is_skip(arg)) return;
    if (i == 1 && jclpntd.ldir) dirtst(arg, jclpntd.ldir, jclpntd.lendir, jclpntd.dirnam);
    for (std::int64_t j = 1; j < i; ++j)
        if (arg == jclpnta.arg[j]) fail(-4);

    if (r.iu[i] == report_unit || begins_with(arg, output_keyword)) {
        connect_report(arg);
    } else if (r.iu[i] == parameter_unit || begins_with(arg, input_keyword)) {
        connect_parameter_input(r, arg);
    } else {
        connect_positional(r, i, arg);
    }
}

// A named file that is the file standard output writes to, while the
// report goes there: report and file would overwrite each other. Refused
// like one file named twice, before anything is written; so is a card
// deck file that is standard output.
[[noreturn]] void refuse_standard_output(std::int64_t u, std::string_view name) {
    std::string message = "*** ERROR *** JCLPNT: CANNOT OPEN FILE \"";
    message.append(name).append("\"");
    if (u != 0) message.append(" ON UNIT ").append(std::to_string(u));
    message.append(
        ": File already connected to another unit (the standard output, unit 6, "
        "which receives the report)");
    io_error_end(message);
}

void refuse_standard_output_twice(bool deck) {
    if (!jclpntr.stdout_unit) return;
    for (std::int64_t u = 1; u <= io::max_unit; ++u)
        if (u != report_unit && io::is_standard_output(u)) refuse_standard_output(u, io::path(u));
    std::string name;
    if (deck && card_deck_is_standard_output(name)) refuse_standard_output(0, name);
}

}  // namespace

void jclpnt(std::int64_t& nf, std::span<const std::int64_t> iu) {
    Request r;
    take_request(r, nf, iu);
    const std::int64_t nargs = command_argument_count();
    for (std::int64_t i = 1; i <= nargs; ++i) serve_argument(r, i);
    nf = r.nf;
    refuse_standard_output_twice(r.stdin_unit);
    print_command_line(nargs);
    if (r.stdin_unit) take_cards_from_deck();
}

}  // namespace toolkit
