// The process entry: hands the arguments to the unit connection and runs
// the program, which ends through xit.
#include "driver/kelmar.h"
#include "jobctl/jobctl.h"

int main(int argc, char** argv) {
    set_command_line(argc, argv);
    kelmar();
    end_process(0);
}
