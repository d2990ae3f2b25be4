#include "packing/packing.h"

namespace toolkit {

// The same values as jclpnt and the first nc4to8 store: the width of the
// integer word and of a real, from the two probes.
void set_machine_descriptor() {
    machtyp.machine = me32o64();
    machtyp.intsize = inteflt();
}

}  // namespace toolkit
