/*
 * Condenses the labels of a dataset file into one phrase for a message. read_file_contents
 * connects the unit anew at its start and gives scan_dataset a callback, which passes each label
 * to add_record and compares it with the sought record. describe_contents then turns the filled
 * FileContents into text, one describe_group per group. The scan keeps up to 64 groups, but the
 * text names only the first 6.
 */
#include "driver/file_contents.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "dataset/label.h"
#include "dataset/scan_dataset.h"
#include "io/system_calls.h"
#include "io/unit.h"
#include "packing/packing.h"

using toolkit::label_text;
using toolkit::nc4to8;
namespace label_word = toolkit::label_word;

namespace {

// More distinct levels than a file's first step may hold are not told apart.
constexpr std::size_t max_levels = 101;
// Groups named in a message; the others are counted.
constexpr std::size_t groups_named = 6;
// Groups told apart at all: a file of many names costs no more than this.
constexpr std::size_t groups_kept = 64;

// Each label is counted in `records` first, so that total equals the groups' counts plus
// other_records.
void add_record(FileContents& contents, std::span<const std::int64_t> label) {
    ++contents.records;
    const std::int64_t kind = label[label_word::kind], name = label[label_word::name];
    const std::int64_t step = label[label_word::nstep], level = label[label_word::level];
    auto group =
        std::find_if(contents.groups.begin(), contents.groups.end(),
                     [&](const RecordGroup& g) { return g.kind == kind && g.name == name; });
    if (group == contents.groups.end()) {
        // With 64 groups kept, a new kind and name is only counted; labels of the groups already
        // there still update them.
        if (contents.groups.size() == groups_kept) {
            ++contents.other_records;
            return;
        }
        // The count starts at 0 and the levels empty because the code below adds this first record
        // too.
        contents.groups.push_back({kind, name, 0, step, step, {}});
        // push_back may move the groups, so the iterator is taken again.
        group = contents.groups.end() - 1;
    }
    ++group->records;
    group->first_step = std::min(group->first_step, step);
    group->last_step = std::max(group->last_step, step);
    // The list stops at 101 levels, one past the 100 that can be told exactly: 101 entries read as
    // "more than 100 levels". A full list is not searched again.
    if (group->levels.size() < max_levels &&
        std::find(group->levels.begin(), group->levels.end(), level) == group->levels.end())
        group->levels.push_back(level);
}

std::string plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A label word's text with every byte that does not print shown as '?'.
std::string printable(std::int64_t word) {
    std::string text = label_text(word);
    for (char& c : text)
        if (c < ' ' || c > '~') c = '?';
    return text;
}

std::string describe_group(const RecordGroup& g, bool with_count) {
    std::string text;
    if (g.kind != nc4to8("GRID")) text = printable(g.kind) + " ";
    text += printable(g.name);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Only the least and greatest step are known: "steps 6 to 24" does not promise the steps
    // between.
    if (g.first_step == g.last_step)
        text += " step " + std::to_string(g.first_step);
    else
        text += " steps " + std::to_string(g.first_step) + " to " + std::to_string(g.last_step);
    if (g.levels.size() > 1)
        text +=
            " on " + (g.levels.size() >= max_levels
                          ? std::string("more than 100 levels")
                          : plural(static_cast<std::int64_t>(g.levels.size()), "level", "levels"));
    if (with_count) text += " (" + plural(g.records, "record", "records") + ")";
    return text;
}

}  // namespace

bool read_file_contents(std::int64_t u, const SoughtRecord& sought, FileContents& contents) {
    contents = FileContents{};
    const std::string file(io::path(u));
    struct stat st {};
    if (file.empty() || io::system_calls().stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The unit is given up only after stat has shown a regular file, so a pipe keeps its
    // connection and position.
    io::disconnect(u);
    if (io::connect(u, file, io::Form::dataset, io::Position::start, false) != 0) return false;
    toolkit::ScanChecks checks;
    checks.exact_label_records = false;  // as the record search reads them
    checks.entry = [&](const toolkit::ScannedEntry& entry, std::string&) {
        const auto& label = entry.label;
        add_record(contents, label);
        if (label[label_word::kind] == nc4to8("GRID") && label[label_word::name] == sought.name &&
            (sought.nstep == -1 || label[label_word::nstep] == sought.nstep))
            contents.holds_sought = true;
        return true;
    };
    toolkit::ScanStop stop;
    // A scan that breaks off still returns true: the groups gathered so far stay valid, and
    // describe_contents adds the byte offset.
    if (!toolkit::scan_dataset(u, checks, stop)) {
        contents.broken = true;
        contents.broken_at = io::position(u);
    }
    return true;
}

std::string describe_contents(const FileContents& contents) {
    std::string text = plural(contents.records, "record", "records");
    // A single group's count would only repeat the total in front of it.
    const bool counts = contents.groups.size() > 1;
    for (std::size_t i = 0; i < contents.groups.size() && i < groups_named; ++i)
        text += (i == 0 ? ": " : ", ") + describe_group(contents.groups[i], counts);
    if (contents.groups.size() > groups_named || contents.other_records > 0)
        text += ", and records of further names";
    if (contents.broken) text += "; it breaks off at byte " + std::to_string(contents.broken_at);
    return text;
}
