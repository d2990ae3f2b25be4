// Helpers of the packing tests: the machine descriptor set for one test and
// restored after it, packed words written as in the record layout notes,
// and the status line of a failing routine.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/forms.h"
#include "packing/packing.h"

namespace packing_test {

// Sets the descriptor for the lifetime of the object.
class MachineAs {
public:
    MachineAs(std::int64_t machine, std::int64_t intsize) : saved_(toolkit::machtyp) {
        toolkit::machtyp = {machine, intsize};
    }
    ~MachineAs() { toolkit::machtyp = saved_; }
    MachineAs(const MachineAs&) = delete;
    MachineAs& operator=(const MachineAs&) = delete;

private:
    toolkit::Machtyp saved_;
};

// A 64-bit word from its hexadecimal bytes, most significant first, with
// blanks and a bar between the halves allowed: "00 AB C1 23 | 00 FF F0 01".
inline std::int64_t word(std::string_view hex) {
    std::uint64_t w = 0;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            w = w << 4 | static_cast<std::uint64_t>(std::stoi(std::string(1, c), nullptr, 16));
    return static_cast<std::int64_t>(w);
}

inline std::uint32_t upper_half(std::int64_t w) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(w) >> 32);
}
inline std::uint32_t lower_half(std::int64_t w) { return static_cast<std::uint32_t>(w); }

// The termination line of xit(name, n) for a failure code, as the report
// shows it.
inline std::string failure_status_line(std::string_view name, std::int64_t n) {
    std::string name8(name);
    name8.resize(8, ' ');
    const std::string stars(8, '*');
    std::string line = "0" + stars + "  END  " + name8;
    for (int i = 0; i < 9; ++i) line += stars;
    return line + io::format_int(n, 8) + "\n";
}

}  // namespace packing_test
