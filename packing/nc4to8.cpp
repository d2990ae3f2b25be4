#include "packing/packing.h"

namespace toolkit {

Machtyp machtyp;
Nc4to8State nc4to8_state;

void reset_packing_records() {
    machtyp = Machtyp{};
    nc4to8_state = Nc4to8State{};
}

// Assembles the label word of a 4-character name from two scratch words,
// the name and four blanks, in the host's byte and word order, so that its
// memory image is the four characters followed by four blanks.
std::int64_t nc4to8(std::string_view cho4) {
    Nc4to8State& s = nc4to8_state;
    if (s.iflag != -99) {
        machtyp.machine = me32o64();
        machtyp.intsize = inteflt();
        const std::int64_t kuppr = (machtyp.machine == 1 && machtyp.intsize == 1) ? 2 : 1;
        if (lendian()) {
            s.iordr[0] = 4, s.iordr[1] = 3, s.iordr[2] = 2, s.iordr[3] = 1;
            s.kstrt = kuppr, s.kfnsh = 1, s.kincr = -1;
        } else {
            s.iordr[0] = 1, s.iordr[1] = 2, s.iordr[2] = 3, s.iordr[3] = 4;
            s.kstrt = 1, s.kfnsh = kuppr, s.kincr = 1;
        }
        s.iflag = -99;
    }
    unsigned char c4[2][4] = {{' ', ' ', ' ', ' '}, {' ', ' ', ' ', ' '}};
    for (std::size_t i = 0; i < 4 && i < cho4.size(); ++i)
        c4[0][i] = static_cast<unsigned char>(cho4[i]);
    std::uint64_t result = 0;
    for (std::int64_t k = s.kstrt; s.kincr > 0 ? k <= s.kfnsh : k >= s.kfnsh; k += s.kincr)
        for (int i = 0; i < 4; ++i) result = (result << 8) | c4[k - 1][s.iordr[i] - 1];
    return static_cast<std::int64_t>(result);
}

}  // namespace toolkit
