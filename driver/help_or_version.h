// kelmar --help, -h and --version: answered before the command line is
// taken as file names, so that asking opens, creates or changes no file.
#pragma once

// The usage text of kelmar.
const char* kelmar_usage();

// When argv[1] is exactly "--help", "-h" or "--version", writes the usage or
// "kelmar <version>" on standard output and ends the process (status 0, or 1
// when standard output could not be written). Otherwise returns.
void answer_help_or_version(int argc, const char* const* argv);
