/*
 * Returns the first grid entry, in the order given, that passes every filter set in the options,
 * or null when none does; an unset filter passes everything.
 */
#include <cctype>

#include "dataset/label.h"
#include "packing/packing.h"
#include "tools/dsplot/plot.h"

using toolkit::nc4to8;
namespace label_word = toolkit::label_word;

namespace dsplot {

const companion::GridEntry* select_entry(std::span<const companion::GridEntry> grids,
                                         const Options& o) {
    std::int64_t name = 0, upper = 0;
    if (o.name) {
        std::string up = *o.name;
        for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The label word is an integer, so both spellings are converted once and compared as
        // integers; a name typed as "temp" finds TEMP too.
        name = nc4to8(*o.name);
        upper = nc4to8(up);
    }
    for (const companion::GridEntry& e : grids) {
        if (o.name && e.label[label_word::name] != name && e.label[label_word::name] != upper)
            continue;
        if (o.step && e.label[label_word::nstep] != *o.step) continue;
        if (o.level && e.label[label_word::level] != *o.level) continue;
        return &e;
    }
    return nullptr;
}

}  // namespace dsplot
