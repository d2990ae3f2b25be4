/*
 * Carries one run from the options to the finished PNG. read_chosen finds and decodes the record;
 * its extremes give the texts, the layout is planned around those texts, and the raster is then
 * drawn and written. The order matters: the layout needs the width of the latitude texts, and the
 * numbers of the colour bar need the bar width from the layout. Each failing step leaves its
 * reason in why or builds a message, and plot returns through fail.
 */
#include "tools/dsplot/plot.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "dataset/label.h"
#include "io/unit.h"
#include "tools/common/companion_main.h"
#include "tools/common/output_file.h"
#include "tools/dsplot/picture.h"

namespace label_word = toolkit::label_word;

namespace dsplot {
namespace {

constexpr std::int64_t input_unit = 1;

int fail(const std::string& message) { return companion::fail("dsplot", message); }

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7G", v);
    return text;
}

// "MIN 97123.45 AT (12,5)": the value and its grid point, counted from 1.
std::string extreme_text(const char* what, double v, std::size_t at, std::int64_t dim1) {
    // Storage runs along dim1 first: with dim1 = 144, position 588 gives 588 % 144 + 1 = 13 and
    // 588 / 144 + 1 = 5, shown as (13,5).
    const auto d1 = static_cast<std::size_t>(dim1);
    return std::string(what) + " " + number(v) + " AT (" + std::to_string(at % d1 + 1) + "," +
           std::to_string(at / d1 + 1) + ")";
}

// The file's own name, without its directories.
std::string file_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Drawing texts_of(const Options& o, const companion::GridEntry& entry, const Extremes& e) {
    const auto& label = entry.label;
    Drawing d;
    d.title = file_name(o.input) + ":  " + trimmed(companion::word_text(label[label_word::name])) +
              "  STEP " + std::to_string(label[label_word::nstep]) + "  LEVEL " +
              std::to_string(label[label_word::level]);
    d.units = o.units;
    // Without a finite value both texts are the same, which is why the closing summary in plot
    // then prints just this one.
    d.min_text =
        e.found ? extreme_text("MIN", e.min, e.min_at, label[label_word::dim1]) : "NO FINITE VALUE";
    d.max_text =
        e.found ? extreme_text("MAX", e.max, e.max_at, label[label_word::dim1]) : "NO FINITE VALUE";
    return d;
}

// Once the dataset is open, success and failure both run down to the disconnect, with read
// carrying the result, so an early return added in between would leave the unit connected. Errors
// after opening get the file name put in front; the one from open_dataset is passed on as it is.
bool read_chosen(const Options& o, companion::GridEntry& chosen, std::vector<double>& values,
                 std::string& why) {
    std::uintmax_t bytes = 0;
    companion::DatasetEntries list;
    if (!companion::open_dataset(input_unit, o.input, bytes, why)) return false;
    bool read = companion::list_entries(input_unit, bytes, list, why);
    const companion::GridEntry* entry = read ? select_entry(list.grids, o) : nullptr;
    if (read && !entry) {
        why = list.grids.empty() ? "holds no GRID record" : "holds no GRID record that matches";
        read = false;
    }
    if (read) {
        // Copied because entry points into list, which ends with this function.
        chosen = *entry;
        companion::DatasetEntries one;
        one.grids = {chosen};
        // The maxima are those of this record alone, so that the buffers are not asked for at the
        // size of the largest record in the file.
        one.max_values = chosen.values;
        one.max_data_words = chosen.data_words;
        companion::FieldBuffers buffers = companion::buffers_for(one);
        read = companion::skip_to_entry(input_unit, chosen.number, why) &&
               companion::read_grid(input_unit, chosen, buffers, why);
        values.assign(buffers.field.begin(), buffers.field.begin() + chosen.values);
    }
    io::disconnect(input_unit);
    if (!read) why = o.input + ": " + why;
    return read;
}

}  // namespace

int plot(const Options& o) {
    std::string why;
    companion::GridEntry entry;
    std::vector<double> values;
    if (!read_chosen(o, entry, values, why)) return fail(why);

    const std::int64_t dim1 = entry.label[label_word::dim1], dim2 = entry.label[label_word::dim2];
    const Extremes e = field_extremes(values);
    Drawing d = texts_of(o, entry, e);
    const std::string lines[] = {d.title, d.min_text, d.max_text};
    const std::int64_t cell = o.cell != 0 ? o.cell : default_cell(dim1, dim2);
    std::vector<double> latitudes;
    // Without row latitudes both tick lists stay empty, so longitudes are drawn only together with
    // latitudes.
    if (row_latitudes(o.grid, dim2, o.north_first, latitudes)) {
        d.latitudes = latitude_ticks(latitudes, cell);
        d.longitudes = longitude_ticks(dim1, cell);
    }
    Texts texts{lines, 0, !d.longitudes.empty(), d.units};
    for (const Tick& t : d.latitudes)
        texts.latitude_width = std::max(texts.latitude_width, text_width(t.text));
    const Layout layout = plan_picture(dim1, dim2, cell, o.north_first, texts);
    if (e.found) d.values = value_ticks(e.min, e.max, layout.bar_width);
    // Tested while the raster is still empty: 1440 columns with --cell=16 would need 23040 pixels
    // for the map alone, over the limit of 16384.
    if (layout.width > max_side || layout.height > max_side)
        return fail(o.input + ": a picture of " + std::to_string(layout.width) + " x " +
                    std::to_string(layout.height) + " pixels is too large (at most " +
                    std::to_string(max_side) + " a side); choose a smaller --cell");
    Raster raster;
    draw_field(raster, layout, values, e, d);

    companion::OutputFile out;
    if (!out.reserve(o.output, "dsplot", why)) return fail(why);
    // Written under the temporary name, so the asked name is taken only by the commit after a
    // complete write.
    if (!write_png(out.temporary(), raster, why))
        return fail("cannot write " + o.output + ": " + why);
    if (!out.commit(why)) return fail(why);
    std::cout << "dsplot: " << companion::describe_label(entry.label) << ": "
              << (e.found ? d.min_text + ", " + d.max_text : d.min_text) << "; " << layout.width
              << " x " << layout.height << " pixels in " << o.output << '\n';
    return 0;
}

}  // namespace dsplot
