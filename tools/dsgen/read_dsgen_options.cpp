/*
 * Turns the arguments of dsgen into a DsgenOptions and stops at the first one it refuses, with the
 * reason in error. The loop in read_dsgen_options separates option from value, takes_value decides
 * whether the option exists, and apply hands the value to the reader for it. Readers parse
 * straight into the options, so after a refusal the struct may already hold some new values, even
 * the refused one. Options that are not given keep what the struct held before.
 */
#include <charconv>
#include <set>

#include "packing/packing.h"
#include "tools/dsgen/options.h"

using toolkit::lvdcode;

namespace {

constexpr std::int64_t max_steps = 1000;
constexpr std::int64_t max_levels = 100;  // the most kelmar's level inventory takes

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A whole decimal number, the whole text and nothing else.
bool whole_number(std::string_view text, std::int64_t& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    // from_chars accepts a leading minus but no plus sign or blank, and reads as far as the digits
    // go: "12a" stores 12 and stops at the a, so the test of stop refuses it with value already
    // changed. A number beyond 64 bits sets ec instead.
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && stop == end;
}

// Splits at the first x of either case: "128x64" gives 128 and 64, while "128x64x2" leaves "64x2"
// for nlat and is refused.
bool read_grid(std::string_view text, DsgenOptions& o, std::string& error) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos || !whole_number(text.substr(0, x), o.nlon) ||
        !whole_number(text.substr(x + 1), o.nlat) || o.nlon < 1 || o.nlat < 1) {
        error = "bad grid " + quoted(text) +
                ": give it as NLONxNLAT with whole numbers of at least 1, for instance 128x64";
        return false;
    }
    // Both sizes are positive, so the product can only overflow beyond the
    // capacity.
    std::int64_t points = 0;
    // After an overflow points holds only the wrapped product, so the message says "too many" and
    // the advice is asked for most_field_points + 1 instead of points.
    const bool overflow = __builtin_mul_overflow(o.nlon, o.nlat, &points);
    if (overflow || points > kelmar_field_capacity()) {
        error = "grid " + quoted(text) + " has " +
                (overflow ? std::string("too many") : std::to_string(points)) +
                " points; kelmar holds at most " + std::to_string(kelmar_field_capacity()) +
                " values in a field " + io::field_capacity_origin() + "; " +
                io::field_points_advice(overflow ? io::most_field_points + 1 : points);
        return false;
    }
    return true;
}

// Both ends of the range are accepted; a text that is no number and a number out of range share
// one message.
bool read_steps(std::string_view text, DsgenOptions& o, std::string& error) {
    if (!whole_number(text, o.steps) || o.steps < 1 || o.steps > max_steps) {
        error = "bad number of steps " + quoted(text) + ": give a whole number from 1 to " +
                std::to_string(max_steps);
        return false;
    }
    return true;
}

// A level code names a sigma level when its decoded value / 1000 lies in
// 0 < sigma <= 1, as kelmar reads it.
bool sigma_level(std::int64_t code) {
    double value = 0.0;
    lvdcode(std::span(&value, 1), std::span(&code, 1), 1);
    // A decoded value of 500 gives sigma 0.5, and 1000 gives exactly 1, the ground itself, which
    // still passes.
    const double sigma = value / 1000.0;
    return sigma > 0.0 && sigma <= 1.0;
}

// Replaces the whole list, defaults included, and keeps the codes in the order given.
bool read_levels(std::string_view text, DsgenOptions& o, std::string& error) {
    o.levels.clear();
    std::set<std::int64_t> seen;
    for (std::size_t start = 0;;) {
        // An empty item is refused by whole_number: "100,,500" fails at its second item, and
        // "100," at the empty text after the comma, where start equals the length of the text,
        // which substr still allows.
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        std::int64_t code = 0;
        if (!whole_number(item, code)) {
            error =
                "bad level code " + quoted(item) +
                " in --levels: give whole numbers separated by commas, for instance 100,500,995";
            return false;
        }
        if (!sigma_level(code)) {
            error = "level code " + std::to_string(code) +
                    " is not a sigma level: its value / 1000 must lie above 0 and not above 1";
            return false;
        }
        // The set serves only to find repeats, by code; the order of the levels is kept by the
        // vector.
        if (!seen.insert(code).second) {
            error = "level code " + std::to_string(code) + " is given twice in --levels";
            return false;
        }
        o.levels.push_back(code);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Counted after the loop so that the message can give the full number; a bad or repeated code
    // is therefore reported before an excess of levels.
    if (static_cast<std::int64_t>(o.levels.size()) > max_levels) {
        error = std::to_string(o.levels.size()) + " levels in --levels: kelmar takes at most " +
                std::to_string(max_levels);
        return false;
    }
    return true;
}

bool read_density(std::string_view text, DsgenOptions& o, std::string& error) {
    if (!whole_number(text, o.density) || o.density < 0 || o.density > 4) {
        error = "bad packing density " + quoted(text) +
                ": give 0, 1, 2, 3 or 4 (records are written at density 4 at most)";
        return false;
    }
    return true;
}

// Serves the directory as well as the three file names, and stores the text as it stands without
// looking at the file system.
bool read_name(std::string_view option, std::string_view text, std::string& name,
               std::string& error) {
    if (text.empty()) {
        error = "option " + std::string(option) + " needs a non-empty file name";
        return false;
    }
    name = text;
    return true;
}

// Guards apply, which does not check the option itself: the two must name the same options.
bool takes_value(std::string_view option) {
    for (std::string_view o :
         {"--grid", "--steps", "--levels", "--density", "--dir", "--temp", "--lnsp", "--phis"})
        if (option == o) return true;
    return false;
}

bool apply(std::string_view option, std::string_view value, DsgenOptions& o, std::string& error) {
    if (option == "--grid") return read_grid(value, o, error);
    if (option == "--steps") return read_steps(value, o, error);
    if (option == "--levels") return read_levels(value, o, error);
    if (option == "--density") return read_density(value, o, error);
    if (option == "--dir") return read_name(option, value, o.dir, error);
    if (option == "--temp") return read_name(option, value, o.temp, error);
    if (option == "--lnsp") return read_name(option, value, o.lnsp, error);
    // Only --phis is left at this point. An option added to takes_value without a branch above
    // would end up setting the phis name.
    return read_name(option, value, o.phis, error);
}

}  // namespace

bool read_dsgen_options(std::span<const std::string_view> args, DsgenOptions& options,
                        std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view option = args[i];
        // Help only sets the flag and the loop goes on, so a bad argument after it still makes the
        // call fail. The test precedes the split at the equals sign, so "--help=x" is refused as
        // unknown.
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        std::string_view value;
        bool has_value = false;
        // Only the first equals sign splits: "--dir=a=b" gives the value "a=b". "--temp=" counts
        // as having a value, an empty one, which read_name refuses.
        if (const std::size_t eq = option.find('='); eq != std::string_view::npos) {
            value = option.substr(eq + 1);
            option = option.substr(0, eq);
            has_value = true;
        }
        if (!takes_value(option)) {
            error = (option.starts_with("-") ? "unknown option " : "unexpected argument ") +
                    quoted(args[i]) + "; dsgen --help lists the options";
            return false;
        }
        if (!has_value) {
            if (i + 1 == args.size()) {
                error = "option " + std::string(option) + " needs a value";
                return false;
            }
            // The next argument is the value whatever it looks like, so "--steps --help" is
            // refused as a bad number of steps. Advancing i keeps the value from being read as an
            // option in the next round.
            value = args[++i];
        }
        if (!apply(option, value, options, error)) return false;
    }
    return true;
}
