// An input that is one of the batch's own outputs would be emptied or
// replaced by the run that reads it: such a manifest is refused, naming the
// input and the output, before anything is removed or run.
#include <sys/stat.h>

#include <map>

#include "tools/batch/batch.h"

namespace batch {
namespace {

using Identity = std::pair<dev_t, ino_t>;

std::optional<Identity> identity(const fs::path& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// Every output of the batch that exists now, by its identity.
std::map<Identity, fs::path> outputs(const Manifest& m, const fs::path& workdir) {
    std::map<Identity, fs::path> found;
    const auto add = [&found](const fs::path& file) {
        if (const auto id = identity(file)) found.emplace(*id, file);
    };
    add(workdir / summary_file);
    for (const Run& run : m.runs)
        for (const char* out : {result_file, netcdf_result, grib_result, report_file, stderr_file,
                                status_file, seconds_file, command_file, identity_file})
            add(workdir / run.name / out);
    return found;
}

}  // namespace

std::vector<std::string> inputs_that_are_outputs(const Manifest& m, const fs::path& manifest,
                                                 const fs::path& workdir) {
    std::vector<std::string> refusals;
    const std::map<Identity, fs::path> out = outputs(m, workdir);
    if (out.empty()) return refusals;
    const auto check = [&](const fs::path& input, const std::string& where) {
        const auto id = identity(input);
        if (!id) return;
        if (const auto it = out.find(*id); it != out.end())
            refusals.push_back(where + input.string() + " is " + it->second.string() +
                               ", which the batch writes");
    };
    check(manifest, "the manifest ");
    for (const Run& run : m.runs)
        for (const fs::path& input : run.inputs)
            check(input, manifest.string() + ":" + std::to_string(run.line) + ": the input ");
    return refusals;
}

}  // namespace batch
