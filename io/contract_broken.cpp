/*
 * Reports a broken caller contract on standard error and aborts; the whole line is built first, so
 * that it goes out in one write call.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "io/contract.h"

namespace io {

void contract_broken(const char* condition, const char* file, int line, const char* routine) {
    std::string text = "*** CONTRACT *** ";
    text.append(routine).append(": ").append(condition).append(" does not hold (");
    text.append(file).append(":").append(std::to_string(line)).append(")\n");
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
    std::abort();
}

}  // namespace io
