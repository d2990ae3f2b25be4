/*
 * Compares device and inode numbers, not names, so a link to an input or another spelling of its
 * path is caught; an output that does not exist matches nothing.
 */
#include <sys/stat.h>

#include "tools/model/run.h"

namespace model {

bool output_is_an_input(const Options& o, std::string& why) {
    struct stat out {};
    if (::stat(o.output.c_str(), &out) != 0) return false;
    for (const std::string& input : o.inputs) {
        struct stat in {};
        if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            why = "the output " + o.output + " is the input " + input;
            return true;
        }
    }
    return false;
}

}  // namespace model
