// The meaning of a status line's code: the library's table of codes.
#include "termination/status_codes.h"
#include "tools/batch/batch.h"

namespace batch {

std::string_view code_meaning(std::string_view name, std::int64_t code) {
    return toolkit::status_code::meaning(name, code);
}

}  // namespace batch
