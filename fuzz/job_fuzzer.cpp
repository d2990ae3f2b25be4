// The whole KELMAR job in process, on arbitrary bytes as its input files.
//
// An input is the temperature file, the surface-pressure file, the
// geopotential file and the parameter card, one after another, separated
// by the marker below (a missing part is an empty file). The program runs
// with the four files, a result file and a report file named on its command
// line; its end comes back here as an exception.
//
// Besides the sanitizers, every run must keep the program's promises:
// an exit status of 0, 2 or 134; the result file always whole entries;
// success only with a status line after "n FIELDS SAVED" that counts the
// entries written, and only for a temperature file read to a clean end.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/kelmar.h"
#include "harness.h"
#include "io/forms.h"
#include "jobctl/jobctl.h"

using toolkit::set_command_line;

namespace {

constexpr std::string_view marker = "%%FILE%%";
constexpr std::array<const char*, 4> input_names = {"t.d", "lnsp.d", "phis.d", "card"};

std::vector<std::span<const std::uint8_t>> split(std::span<const std::uint8_t> data) {
    std::vector<std::span<const std::uint8_t>> parts;
    const auto* m = reinterpret_cast<const std::uint8_t*>(marker.data());
    while (parts.size() + 1 < input_names.size()) {
        auto at = std::search(data.begin(), data.end(), m, m + marker.size());
        if (at == data.end()) break;
        parts.push_back(data.first(static_cast<std::size_t>(at - data.begin())));
        data = data.subspan(static_cast<std::size_t>(at - data.begin()) + marker.size());
    }
    parts.push_back(data);
    parts.resize(input_names.size());
    return parts;
}

int run_job(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"kelmar"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    set_command_line(static_cast<int>(argv.size()), argv.data());
    int status = -1;
    try {
        kelmar();
    } catch (const fuzz::RunEnded& end) {
        status = end.status;
    }
    fuzz::reset_process_state();
    return status;
}

std::string status_line(std::int64_t code) {
    const std::string filler(8, code >= 0 ? '-' : '*');
    std::string line = "0" + filler + "  END  KELMAR  ";
    for (int i = 0; i < 9; ++i) line += filler;
    return line + io::format_int(code, 8) + "\n";
}

void check_promises(int status, const std::string& report, const std::string& result,
                    const std::string& temperature) {
    if (status != 0 && status != 2 && status != 134) fuzz::finding("exit status outside 0, 2, 134");
    std::int64_t records = 0;
    if (!fuzz::framing_intact(result, records) || records % 2 != 0)
        fuzz::finding("the result file holds a record cut short or a label without its data");
    if (status != 0) return;
    const std::string end =
        "0" + io::format_int(records / 2, 5) + " FIELDS SAVED\n" + status_line(0);
    if (!report.ends_with(end)) fuzz::finding("success without the count of the entries written");
    std::int64_t read = 0;
    if (!fuzz::framing_intact(temperature, read) || read % 2 != 0)
        fuzz::finding("success on a temperature file that breaks off");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::bring_the_end_back();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& dir = fuzz::scratch_dir();
    const auto parts = split(std::span(data, size));
    std::vector<std::string> args;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        fuzz::write_bytes(dir / input_names[i], parts[i]);
        args.push_back((dir / input_names[i]).string());
    }
    std::filesystem::remove(dir / "pmsl.d");
    std::filesystem::remove(dir / "report");
    args.insert(args.begin() + 3, (dir / "pmsl.d").string());
    args.push_back((dir / "report").string());

    const int status = run_job(args);
    check_promises(status, fuzz::read_bytes(dir / "report"), fuzz::read_bytes(dir / "pmsl.d"),
                   fuzz::read_bytes(dir / "t.d"));
    return 0;
}
