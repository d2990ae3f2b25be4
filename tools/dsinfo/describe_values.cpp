/*
 * Builds the lines that follow an entry's label in the listing and writes them to unit 6.
 * describe_values chooses between text and numbers from the label and the number of values, while
 * describe_undecoded covers entries whose values were not read; both start from entry_heading, as
 * their lines must name the entry alike. break_line only returns its text and leaves the writing
 * to the caller.
 */
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "dataset/label.h"
#include "io/forms.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "tools/dsinfo/entries.h"

using toolkit::nc4to8;
namespace label_word = toolkit::label_word;

namespace dsinfo {
namespace {

constexpr std::size_t text_line = 80;

// The kind alone does not decide: a "LABL" or "CHAR" entry with a density outside -1 to 1 is
// listed as numbers.
bool is_text(const Entry& entry) {
    const std::int64_t kind = entry.label[label_word::kind];
    const std::int64_t npack = entry.label[label_word::npack];
    return (kind == nc4to8("LABL") || kind == nc4to8("CHAR")) && npack >= -1 && npack <= 1;
}

// The characters of the words in reading order; bytes that do not print
// are shown as dots.
std::string characters(std::span<const double> words) {
    std::string text(words.size() * 8, ' ');
    for (std::size_t i = 0; i < words.size(); ++i) std::memcpy(text.data() + 8 * i, &words[i], 8);
    // Bytes above 0x7F become dots whether char is signed or not: they are either negative, and so
    // below the blank, or above the tilde.
    for (char& c : text)
        if (c < ' ' || c > '~') c = '.';
    return text;
}

// Twelve words make 96 characters, shown as one line of 80 and one of 16.
void write_text(const std::string& heading, std::span<const double> words) {
    const std::string text = characters(words);
    io::write_line(6, heading + "   TEXT OF " + std::to_string(text.size()) + " CHARACTERS");
    for (std::size_t at = 0; at < text.size(); at += text_line)
        io::write_line(6, "   \"" + text.substr(at, text_line) + "\"");
}

// Minimum, maximum and mean of the values that are numbers; NaN values are
// counted apart.
void write_numbers(const std::string& heading, std::span<const double> values) {
    std::int64_t numbers = 0, nans = 0;
    double lo = 0.0, hi = 0.0, sum = 0.0;
    for (double v : values) {
        if (std::isnan(v)) {
            ++nans;
            continue;
        }
        // The first number sets both extremes, so the starting zeros never count as data. The
        // values 1, NaN, 3 give minimum 1, maximum 3 and mean 2, with one NaN. Infinities are
        // treated as numbers.
        lo = numbers == 0 || v < lo ? v : lo;
        hi = numbers == 0 || v > hi ? v : hi;
        sum += v;
        ++numbers;
    }
    std::string line = heading;
    // With nothing but NaN values there is no extreme and no divisor for the mean, so only the NaN
    // count is shown.
    if (numbers > 0)
        line += "   MIN" + io::format_exp(lo, 14, 6) + "   MAX" + io::format_exp(hi, 14, 6) +
                "   MEAN" + io::format_exp(sum / static_cast<double>(numbers), 14, 6);
    if (nans > 0) line += "   NAN" + io::format_int(nans, 9);
    io::write_line(6, line);
}

}  // namespace

std::string entry_heading(std::int64_t number, std::int64_t offset) {
    return "   ENTRY" + io::format_int(number, 6) + " AT BYTE" + io::format_int(offset, 12);
}

void describe_values(const Entry& entry, std::int64_t number, std::span<const double> values) {
    const std::string heading = entry_heading(number, entry.offset);
    // Emptiness is tested first, so an entry without values gets this line whatever its kind.
    if (values.empty())
        io::write_line(6, heading + "   NO VALUES");
    else if (is_text(entry))
        write_text(heading, values);
    else
        write_numbers(heading, values);
}

void describe_undecoded(const Entry& entry, std::int64_t number) {
    io::write_line(6, entry_heading(number, entry.offset) +
                          "   NOT DECODED:" + io::format_int(entry.data_words, 12) +
                          " DATA WORDS," + io::format_int(entry.values, 12) + " VALUES");
}

std::string break_line(const Break& fault) {
    return "0*** ERROR *** DSINFO: ENTRY" + io::format_int(fault.entry, 6) + " AT BYTE" +
           io::format_int(fault.offset, 12) + ": " + fault.reason;
}

}  // namespace dsinfo
