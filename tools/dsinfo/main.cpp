// dsinfo: lists every entry of dataset files: the label as prtlab prints
// it, then the minimum, maximum and mean of a numeric field or the text of
// a "LABL" or "CHAR" record. A file that breaks off or is damaged is
// reported at the entry where it goes wrong, after what could be read, and
// the exit status is 1; the inspector never ends through xit on such a file.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "io/forms.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "termination/xit.h"
#include "tools/common/help_or_version.h"
#include "tools/dsinfo/entries.h"

using toolkit::end_process;
using toolkit::flush_units_reporting;
using toolkit::nc4to8;
using toolkit::prtlab;

namespace {

constexpr std::int64_t data_unit = 1;

constexpr std::string_view usage =
    "usage: dsinfo FILE...\n"
    "Lists every entry of each dataset file: the label (kind, step, name, level,\n"
    "dim1, dim2, aux, packing density), the entry's number and byte offset, and\n"
    "the minimum, maximum and mean of its decoded values, or the text of a\n"
    "\"LABL\" or \"CHAR\" record. A file that is cut short or damaged is reported\n"
    "at the entry where it goes wrong. Exit status: 0 when every file reads\n"
    "whole, 1 when one is damaged or cannot be read, 2 for a bad command line.";

void complain(const std::string& message) {
    flush_units_reporting();  // the listing so far comes first
    std::cerr << "dsinfo: " << message << "\n";
}

std::string entries_line(std::int64_t count, std::int64_t bytes) {
    return " " + io::format_int(count, 6) + (count == 1 ? " ENTRY," : " ENTRIES,") +
           io::format_int(bytes, 12) + " BYTES";
}

// The broken entry's label ends the listing; the damage itself goes to
// standard error, after the listing so far.
void report_break(const dsinfo::Break& fault) {
    if (fault.label_read) prtlab(fault.label);
    flush_units_reporting();
    std::cerr << dsinfo::break_line(fault) << "\n";
}

// Lists one file; false when it cannot be read whole.
bool inspect(const std::string& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        complain("cannot read " + file + ": " + (ec ? ec.message() : "not a regular file"));
        return false;
    }
    static_cast<void>(std::filesystem::file_size(file, ec));
    if (ec) {
        complain("cannot read " + file + ": " + ec.message());
        return false;
    }
    if (const int err = io::connect(data_unit, file, io::Form::dataset, io::Position::start, false);
        err != 0) {
        complain("cannot read " + file + ": " + std::strerror(err));
        return false;
    }
    io::write_line(6, " DATASET " + file);
    dsinfo::Scan scan;
    dsinfo::scan_entries(data_unit, scan);
    dsinfo::Break fault = scan.fault;
    const bool listed = dsinfo::list_entries(data_unit, scan, fault);
    io::disconnect(data_unit);
    if (!listed || fault.found) {
        report_break(fault);
        return false;
    }
    io::write_line(6, entries_line(static_cast<std::int64_t>(scan.entries.size()), scan.end));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    companion::answer_help_or_version(argc, argv, "dsinfo", usage);
    nc4to8("    ");  // fills the machine descriptor
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            io::write_line(6, usage);
            end_process(0);
        }
        if (arg.starts_with("-")) {
            complain("unknown option \"" + std::string(arg) + "\"; dsinfo --help tells the usage");
            end_process(2);
        }
        files.emplace_back(arg);
    }
    if (files.empty()) {
        complain("no dataset file named; dsinfo --help tells the usage");
        end_process(2);
    }
    int status = 0;
    for (const std::string& file : files)
        if (!inspect(file)) status = 1;
    end_process(status);
}
