// The manifest: one run per line, separated by blanks or tabs; blank lines
// and lines whose first non-blank character is '#' are passed over. A
// dataset run is `NAME TEMP LNSP PHIS CARD`; a run whose first file is
// NetCDF or GRIB is `NAME FILE... [--lapse-rate=GAM] [--level-up=N]`.
// Every bad line is refused, naming it, before any run starts.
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

bool model_option(std::string_view field) {
    return field.starts_with("--lapse-rate=") || field.starts_with("--level-up=");
}

std::string joined(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& f : fields) text += (text.empty() ? "" : " ") + f;
    return text;
}

// The run of a line's fields (the name checked apart), or the refusals.
Run run_of(const std::vector<std::string>& f, const fs::path& base, int number,
           std::vector<std::string>& faults) {
    Run run{f[0], false, {}, {}, joined(f), number};
    run.model = kind_of(base / f[1]) != Kind::other;
    if (!run.model && f.size() != 5) {
        faults.push_back(std::to_string(f.size()) + " fields, not 5 (NAME TEMP LNSP PHIS CARD)");
        return run;
    }
    static const char* const roles[] = {"TEMP", "LNSP", "PHIS", "CARD"};
    for (std::size_t i = 1; i < f.size(); ++i) {
        if (run.model && model_option(f[i])) {
            run.options.push_back(f[i]);
            continue;
        }
        const fs::path file = base / f[i];
        const std::string what = run.model ? "model file" : std::string(roles[i - 1]) + " file";
        if (const std::string fault = input_fault(file); !fault.empty())
            faults.push_back(what + " " + file.string() + " " + fault);
        else if (run.model && kind_of(file) == Kind::other)
            faults.push_back(what + " " + file.string() + " is neither NetCDF nor GRIB");
        run.inputs.push_back(file);
    }
    return run;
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
        std::vector<std::string> faults;
        if (f.size() < 2) {
            faults.push_back("1 field: a name and its files are needed");
        } else if (!plain_name(f[0])) {
            faults.push_back("the name \"" + f[0] +
                             "\" is not a plain file name (letters, digits, '.', '_', '-';"
                             " not first '.' or '-'; not " +
                             summary_file + ")");
        } else if (!names.insert(f[0]).second) {
            faults.push_back("the name \"" + f[0] + "\" is used twice");
        }
        Run run;
        if (faults.empty()) run = run_of(f, base, number, faults);
        for (const std::string& entry :
             faults.empty() ? link_names(run) : std::vector<std::string>{}) {
            const fs::path at = workdir / run.name / entry;
            if (const std::string fault = link_fault(at); !fault.empty())
                faults.push_back(at.string() + " " + fault);
        }
        for (const std::string& fault : faults) m.refusals.push_back(where + fault);
        if (faults.empty()) m.runs.push_back(std::move(run));
    }
    if (in.bad()) m.refusals.push_back(manifest.string() + ": reading failed");
    return m;
}

}  // namespace batch
