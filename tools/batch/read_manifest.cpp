// The manifest: one run per line, `NAME TEMP LNSP PHIS CARD`, separated by
// blanks or tabs; blank lines and lines whose first non-blank character is
// '#' are passed over. Every bad line is refused, naming it, before any run
// starts.
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "tools/batch/batch.h"

namespace batch {
namespace {

std::vector<std::string> fields_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// What is wrong with an input file, or "".
std::string input_fault(const fs::path& file) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (ec || !fs::exists(st)) return "does not exist";
    if (fs::is_directory(st)) return "is a directory";
    return "";
}

// What is wrong with the entry the run directory would hold under a link
// name, or "": a file that is not a link there may be someone's data, and
// the runner replaces only its own links.
std::string link_fault(const fs::path& entry) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(entry, ec);
    if (ec || !fs::exists(st) || fs::is_symlink(st)) return "";
    return "is there and is not a link the runner made";
}

}  // namespace

bool plain_name(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.' || name.front() == '-')
        return false;
    if (name == summary_file) return false;
    for (const char c : name) {
        const bool portable = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!portable) return false;
    }
    return true;
}

Manifest read_manifest(const fs::path& manifest, const fs::path& workdir) {
    Manifest m;
    std::ifstream in(manifest);
    if (!in) {
        m.refusals.push_back(manifest.string() + ": cannot be read");
        return m;
    }
    const fs::path base = fs::absolute(manifest).parent_path();
    std::set<std::string> names;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = manifest.string() + ":" + std::to_string(number) + ": ";
        const std::vector<std::string> f = fields_of(line);
        if (f.empty() || f[0].front() == '#') continue;
        if (f.size() != 5) {
            m.refusals.push_back(where + std::to_string(f.size()) +
                                 " fields, not 5 (NAME TEMP LNSP PHIS CARD)");
            continue;
        }
        Run run{f[0], base / f[1], base / f[2], base / f[3], base / f[4], number};
        if (!plain_name(run.name)) {
            m.refusals.push_back(where + "the name \"" + run.name +
                                 "\" is not a plain file name (letters, digits, '.', '_', '-';"
                                 " not first '.' or '-'; not " + summary_file + ")");
            continue;
        }
        if (!names.insert(run.name).second) {
            m.refusals.push_back(where + "the name \"" + run.name + "\" is used twice");
            continue;
        }
        bool good = true;
        const std::pair<const char*, const fs::path*> inputs[] = {
            {"TEMP", &run.temp}, {"LNSP", &run.lnsp}, {"PHIS", &run.phis}, {"CARD", &run.card}};
        for (const auto& [what, file] : inputs) {
            if (const std::string fault = input_fault(*file); !fault.empty()) {
                m.refusals.push_back(where + what + " file " + file->string() + " " + fault);
                good = false;
            }
        }
        for (const char* entry : {temp_link, lnsp_link, phis_link, card_link}) {
            const fs::path at = workdir / run.name / entry;
            if (const std::string fault = link_fault(at); !fault.empty()) {
                m.refusals.push_back(where + at.string() + " " + fault);
                good = false;
            }
        }
        if (good) m.runs.push_back(std::move(run));
    }
    if (in.bad()) m.refusals.push_back(manifest.string() + ": reading failed");
    return m;
}

}  // namespace batch
