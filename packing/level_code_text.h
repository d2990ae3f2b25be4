// The decimal text through which a negative level code becomes a real.
#pragma once

#include <cstdint>
#include <string>

namespace toolkit {

// For a negative code, -code = 1000 K + M: M right-justified in 3 columns,
// ".E", then the exponent -(K + 2) as a minus sign and at least two digits,
// e.g. -35 gives " 35.E-02". Exponents of -100 and below take as many
// columns as they need (-98000 gives "  0.E-100").
std::string level_code_text(std::int64_t code);

}  // namespace toolkit
