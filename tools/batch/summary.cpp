// The summary file and the printed table of a batch.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "tools/batch/batch.h"

namespace batch {
namespace {

// Three decimals, in the table and the summary file alike: 12.3456 becomes "12.346".
std::string seconds_text(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

// Width is counted in bytes, and a longer text is kept whole: it pushes the later columns aside
// rather than lose its end.
std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string right(std::string s, std::size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

// What the table says a run's end means: the code's meaning, or for a run
// that ended without a status line the first line it wrote on standard
// error.
std::string meaning(const Outcome& o) {
    // A code without a known meaning falls through to the first error line; if that is empty too,
    // the column stays blank, as a status line did exist.
    if (o.code) {
        const std::string_view text = code_meaning(o.status_name, *o.code);
        if (!text.empty()) return std::string(text);
    }
    if (!o.first_error_line.empty()) return o.first_error_line;
    return o.code ? "" : "no status line in report.txt";
}

// The column widths here must match those of the heading in print_table. A missing code or field
// count shows as "-".
std::string table_line(const Run& run, const Outcome& o, std::size_t width) {
    std::string code = o.code ? o.status_name + " " + std::to_string(*o.code) : "-";
    std::string line = padded(o.exit_status == 0 ? "ok" : "FAILED", 7) + padded(run.name, width) +
                       right(std::to_string(o.exit_status), 5) + "  " + padded(code, 12) +
                       right(o.fields ? std::to_string(*o.fields) : "-", 6) +
                       right(seconds_text(o.seconds), 10) + "  " + meaning(o);
    if (o.kept) line += " (kept from before)";
    return line;
}

}  // namespace

// Writes everything under a temporary name in the same directory and renames it at the end, so a
// reader finds the old summary or the new one, never half of one. outcomes[i] belongs to runs[i],
// so outcomes must be at least as long.
bool write_summary(const fs::path& workdir, const std::vector<Run>& runs,
                   const std::vector<Outcome>& outcomes, std::string& error) {
    const fs::path file = workdir / summary_file;
    const fs::path partial = workdir / (std::string(summary_file) + ".partial");
    {
        std::ofstream out(partial, std::ios::trunc);
        out << "name\texit_status\tcode\tfields_saved\tseconds\n";
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Outcome& o = outcomes[i];
            if (!o.finished) continue;
            // An absent code or field count leaves its column empty but keeps its tab, so the
            // seconds stay in the fifth column.
            out << runs[i].name << '\t' << o.exit_status << '\t'
                << (o.code ? std::to_string(*o.code) : "") << '\t'
                << (o.fields ? std::to_string(*o.fields) : "") << '\t' << seconds_text(o.seconds)
                << '\n';
        }
        // Buffered text may fail only when it is written out, so the flush has to come before the
        // test.
        out.flush();
        if (!out) {
            error = "cannot write " + partial.string();
            return false;
        }
    }
    // The inner block has closed the stream by now, so the rename moves a complete file.
    std::error_code ec;
    fs::rename(partial, file, ec);
    if (ec) error = "cannot write " + file.string() + ": " + ec.message();
    return !ec;
}

// True only when no run failed and none is unfinished; an empty batch therefore counts as a
// success.
bool print_table(const std::vector<Run>& runs, const std::vector<Outcome>& outcomes) {
    std::size_t width = 4;
    for (const Run& r : runs) width = std::max(width, r.name.size());
    // Two blanks part the names from the next column: with a longest name of 9 letters the width
    // is 11, and it is never below 6.
    width += 2;
    int passed = 0, failed = 0;
    std::vector<std::string> unfinished;
    std::cout << padded("", 7) << padded("run", width) << right("exit", 5) << "  "
              << padded("code", 12) << right("fields", 6) << right("seconds", 10) << "  meaning\n";
    // Two passes over the same runs put the failures first, each group in the order of runs.
    // Unfinished runs are in neither and are named after the table.
    for (const bool failures : {true, false}) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Outcome& o = outcomes[i];
            if (!o.finished || (o.exit_status != 0) != failures) continue;
            std::cout << table_line(runs[i], o, width) << '\n';
            ++(failures ? failed : passed);
        }
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (!outcomes[i].finished) unfinished.push_back(runs[i].name);
    if (!unfinished.empty()) {
        std::cout << unfinished.size() << " not finished:";
        for (const std::string& name : unfinished) std::cout << ' ' << name;
        std::cout << '\n';
    }
    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 && unfinished.empty();
}

}  // namespace batch
