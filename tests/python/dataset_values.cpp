// The values of every GRID entry of a dataset file as the toolkit's reader
// restores them, for the Python tests to compare with:
//
//   dataset_values FILE OUT
//
// OUT receives, entry after entry, the 8 label words (int64, in memory:
// characters first) and the entry's values (float64), in host order.
// Exit status 1 with a message when FILE cannot be read whole.
#include <cstdio>
#include <string>

#include "io/unit.h"
#include "tools/common/dataset_entries.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: dataset_values FILE OUT\n", stderr);
        return 2;
    }
    constexpr std::int64_t unit = 1;
    std::uintmax_t bytes = 0;
    std::string why;
    companion::DatasetEntries list;
    if (!companion::open_dataset(unit, argv[1], bytes, why) ||
        !companion::list_entries(unit, bytes, list, why) || !io::rewind(unit)) {
        std::fprintf(stderr, "dataset_values: %s\n", why.c_str());
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    companion::FieldBuffers buffers = companion::buffers_for(list);
    for (const companion::GridEntry& entry : list.grids) {
        if (!companion::read_grid(unit, entry, buffers, why)) {
            std::fprintf(stderr, "dataset_values: %s\n", why.c_str());
            return 1;
        }
        std::fwrite(entry.label.data(), sizeof(std::int64_t), 8, out);
        std::fwrite(buffers.field.data(), sizeof(double), static_cast<std::size_t>(entry.values),
                    out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
