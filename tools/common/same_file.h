// An output that is one of the run's own inputs would replace what is being
// read. The companions compare the files themselves, by device and inode,
// so that another name of the file (a hard link, a symbolic link, ./x, a
// path through another directory) is caught as well as the same name.
#pragma once

#include <span>
#include <string>

namespace companion {

// True when both names exist and are one file (stat: st_dev and st_ino).
// A name that does not exist is no other file.
bool same_file(const std::string& a, const std::string& b);

// False, with "INPUT and OUTPUT are the same file: ..." in `why`, when the
// output is the file of one of the inputs; a program refuses that as a bad
// command line (exit status 2) before it opens anything.
bool output_is_not_an_input(std::span<const std::string> inputs, const std::string& output,
                            std::string& why);

}  // namespace companion
