// A prepared run started from its command file: kelmar or kelmar-model by
// the first line, the arguments one a line, in the run's directory.
#include <fstream>

#include "tools/batch/batch.h"

namespace batch {

pid_t start_run(const Programs& programs, const fs::path& dir, std::string& error) {
    std::ifstream in(dir / command_file);
    std::vector<std::string> argv;
    for (std::string line; std::getline(in, line);) argv.push_back(line);
    if (argv.empty() || (argv[0] != "kelmar" && argv[0] != "kelmar-model")) {
        error = "cannot read the run's command in " + (dir / command_file).string();
        return -1;
    }
    const std::string& program = argv[0] == "kelmar" ? programs.kelmar : programs.model;
    if (program.empty()) {
        error = "no kelmar-model to run (--kelmar-model PATH names one)";
        return -1;
    }
    Child child{
        program, argv, dir.string(), (dir / report_file).string(), (dir / stderr_file).string(),
        -1,      -1};
    if (argv[0] == "kelmar") child.field_points = field_points_for(dir);
    return spawn(child, error);
}

}  // namespace batch
