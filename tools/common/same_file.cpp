/*
 * Compares files by what stat finds behind their names, and reports the first input that is also
 * the output.
 */
#include "tools/common/same_file.h"

#include <sys/stat.h>

namespace companion {

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    // An inode number is unique only within its device, so both must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool output_is_not_an_input(std::span<const std::string> inputs, const std::string& output,
                            std::string& why) {
    for (const std::string& input : inputs) {
        if (!same_file(input, output)) continue;
        why = input + " and " + output +
              " are the same file: the output would replace the input it is made from";
        return false;
    }
    return true;
}

}  // namespace companion
