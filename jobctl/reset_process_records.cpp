/*
 * Returns the library's process-wide state to its start values, closing the units first.
 */
#include "dataset/records.h"
#include "io/unit.h"
#include "jobctl/jobctl.h"
#include "jobctl/records.h"
#include "packing/records.h"
#include "termination/xit.h"

namespace toolkit {

void reset_process_records() {
    io::close_all(nullptr);
    io::keep_unwritten_results(false);
    // Otherwise a later hold_card_deck would return early on the old descriptor.
    release_card_deck();
    reset_packing_records();
    reset_dataset_records();
    reset_jclpnt_records();
    set_command_line(0, nullptr);
    set_exit_handler(nullptr);
}

}  // namespace toolkit
