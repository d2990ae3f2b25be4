// Writes the seed corpus of the fuzz targets with the toolkit's own writer:
// small, valid job inputs and dataset files of every kind and of densities
// 0 to 32. Run as: make_seeds DIRECTORY (it fills DIRECTORY/job and
// DIRECTORY/record).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "packing/packing.h"

using namespace toolkit;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t unit = 40;
// Words available for packed data after the label; dataset allocates the label's words on top of
// this.
constexpr std::size_t capacity = 4096;

// The brace initialisers below fill these members by position, so their order must not change. The
// default dimensions, 4 x 2, go with eight values.
struct Field {
    std::string kind = "GRID";
    std::int64_t nstep = 0;
    std::string name;
    std::int64_t level = 1;
    std::int64_t dim1 = 4, dim2 = 2, aux = 0, npack = 2;
    std::vector<double> values;
};

// Maps a sine from -1..1 onto lo..hi, so every value stays within the bounds; `seed` shifts the
// phase and makes records differ. The result is the same on each run.
std::vector<double> smooth(std::size_t n, double lo, double hi, int seed) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = lo + (hi - lo) * 0.5 * (1.0 + std::sin(0.7 * static_cast<double>(i) + seed));
    return v;
}

// A record at a density above 4, as another program of the toolkit may
// write it: putfld2 would lower it to 4.
void put_dense(std::vector<std::int64_t>& ibuf, std::vector<double> g, std::int64_t density) {
    double xmin = 0.0, xmax = 0.0;
    // The data part starts behind the label: its first two words take the encoded xmin and xmax,
    // and the packed values follow from the third.
    std::span<std::int64_t> data = std::span(ibuf).subspan(label_word::count);
    // The density becomes a bit count per value: 8 gives 8 bits, 16 gives 4 and 32 gives 2. The
    // two limits are encoded after this call, since until then they are only zero.
    pavodl(g, data.subspan(2), static_cast<std::int64_t>(g.size()), 64 / density, xmin, xmax, +1);
    encodr2(data, xmin);
    encodr2(data.subspan(1), xmax);
    recput(unit, ibuf);
}

// Writes the fields through the unit and returns the resulting file's bytes. Every call reuses the
// same unit and scratch file, so calls must follow one another, never overlap.
std::string dataset(const fs::path& scratch, const std::vector<Field>& fields) {
    if (io::connect(unit, scratch.string(), io::Form::dataset, io::Position::start) != 0) {
        std::perror("make_seeds");
        std::exit(1);
    }
    // Connecting does not truncate the file, so records of an earlier call may still be in it when
    // this runs, ahead of the first new record.
    io::end_file(unit);
    for (const Field& f : fields) {
        std::vector<std::int64_t> ibuf(label_word::count + capacity, 0);
        set_label(ibuf, f.kind, f.nstep, f.name, f.level, f.dim1, f.dim2, f.aux, f.npack);
        std::vector<double> g = f.values;
        if (f.npack > 4) {
            put_dense(ibuf, g, f.npack);
        } else {
            // Fields shorter than ten values are padded with zeros for putfld2. The label is
            // already set and keeps the true dimensions, such as 4 x 2 for eight values.
            g.resize(std::max<std::size_t>(g.size(), 10));
            putfld2(unit, g, ibuf, capacity);
        }
    }
    // The unit buffers its data, so it is disconnected before the file is read back through a
    // separate stream.
    io::disconnect(unit);
    std::ifstream in(scratch, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void save(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// tpack, lpack and ppack are the densities of the TEMP, LNSP and PHIS records; `card` is the text
// that ends the input.
struct Job {
    const char* name;
    std::vector<std::int64_t> levels;
    std::vector<std::int64_t> steps;
    std::int64_t tpack, lpack, ppack;
    std::string card;
    bool text_entry_first;
};

// Joins four parts with three markers: the TEMP dataset, the LNSP dataset, the PHIS dataset and
// the card. Two steps and two levels give four TEMP records, two LNSP records and one PHIS record.
std::string job_input(const fs::path& scratch, const Job& j) {
    std::vector<Field> t, l;
    if (j.text_entry_first)
        t.push_back({"LABL", 0, "INFO", 0, 1, 1, 0, 1, std::vector<double>(10, 0.0)});
    for (std::size_t s = 0; s < j.steps.size(); ++s) {
        for (std::size_t k = 0; k < j.levels.size(); ++k)
            t.push_back({"GRID", j.steps[s], "TEMP", j.levels[k], 4, 2, 0, j.tpack,
                         smooth(8, 220.0 + 5.0 * k, 260.0 + 5.0 * k, int(s + k))});
        l.push_back(
            {"GRID", j.steps[s], "LNSP", 1, 4, 2, 0, j.lpack, smooth(8, 11.3, 11.5, int(s))});
    }
    std::vector<Field> p = {{"GRID", 0, "PHIS", 1, 4, 2, 0, j.ppack, smooth(8, 0.0, 20000.0, 3)}};
    const std::string marker = "%%FILE%%";
    return dataset(scratch, t) + marker + dataset(scratch, l) + marker + dataset(scratch, p) +
           marker + j.card;
}

// The bytes that make FuzzedDataProvider give `values` in order, each in
// 0 .. range: it takes them from the end of the input, the most
// significant byte of each first.
struct Choice {
    // `value` is the distance from the lower end of the consumer's range, not the number itself:
    // -8..5000 becomes 0..5008.
    std::uint64_t value, range;
};

std::string choice_bytes(const std::vector<Choice>& values) {
    std::string forward;
    for (const Choice& c : values) {
        // The byte count follows from the range, not the value: 6 takes one byte, 4000 takes two
        // and 0 takes none. A range that differs from the consumer's can therefore shift every
        // later choice.
        int bytes = 0;
        for (std::uint64_t r = c.range; r > 0 && bytes < 8; r >>= 8) ++bytes;
        for (int b = bytes - 1; b >= 0; --b)
            forward.push_back(static_cast<char>((c.value >> (8 * b)) & 0xFF));
    }
    // Reversing the whole string puts the first choice at the very end. A value of 2995 (0x0BB3)
    // is built as 0B B3 and stored as B3 0B.
    return std::string(forward.rbegin(), forward.rend());
}

// In the record target's order: kind (0-5 a kind, 6 any), step, name (0-5
// a name, 6 zero, 7 any), level, buffer words - 8, field values, maxpk + 8,
// rewinding, inventory first, inventory rewinds, levels. A number is
// chosen as -1 (0), small (1, then value + 2000) or any (2, then 8 bytes).
std::string request(std::uint64_t kind, int step, std::uint64_t name, int level, bool inventory) {
    // A negative step or level means any and pushes only the selector 0. Otherwise the number
    // follows, moved up by 2000: level 995 is sent as 2995, and numbers above 2000 do not fit.
    std::vector<Choice> c;
    c.push_back({kind, 6});
    if (step < 0) {
        c.push_back({0, 2});
    } else {
        c.push_back({1, 2});
        c.push_back({static_cast<std::uint64_t>(step + 2000), 4000});
    }
    c.push_back({name, 7});
    if (level < 0) {
        c.push_back({0, 2});
    } else {
        c.push_back({1, 2});
        c.push_back({static_cast<std::uint64_t>(level + 2000), 4000});
    }
    // Gives a buffer of 8 + 1024 = 1032 words, 4096 field values and, two lines on, a maxpk of
    // 1024.
    c.push_back({1024, 4096});
    c.push_back({4096, 16384});
    c.push_back({1024 + 8, 5008});
    // A boolean takes a whole byte, of which the lowest bit decides, hence the range of 255.
    c.push_back({1, 255});
    c.push_back({inventory ? 1u : 0u, 255});
    c.push_back({1, 255});
    c.push_back({100, 100});
    return choice_bytes(c);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
        return 2;
    }
    nc4to8("    ");
    const fs::path root = argv[1];
    // The directories must exist before save is called, because an output stream does not create
    // them.
    fs::create_directories(root / "job");
    fs::create_directories(root / "record");
    const fs::path scratch = root / ".scratch";

    const std::string card = "PMSL         0.0065    0\n";
    // Densities up to 4 go through putfld2 and higher ones through put_dense; the third job uses
    // both, with 8, 4 and 32.
    const std::vector<Job> jobs = {
        {"two-levels-two-steps", {500, 995}, {6, 12}, 2, 2, 1, card, false},
        {"raw-and-ieee-words", {850, 995}, {1}, 0, 1, 0, "PMSL        65-4    1\n", false},
        {"dense-after-a-label", {-1500, -1995}, {1, 2}, 8, 4, 32, card, true},
        {"density-three", {995}, {3}, 3, 3, 2, "          6.5E-3", false},
    };
    for (const Job& j : jobs) save(root / "job" / j.name, job_input(scratch, j));

    // grid_only picks records 1, 2, 6 and 7 of this list by index, so inserting or moving an entry
    // changes that seed too.
    const std::vector<Field> mixed = {
        {"LABL", 0, "INFO", 0, 1, 1, 0, 1, std::vector<double>(10, 0.0)},
        {"GRID", 1, "TEMP", 995, 4, 2, 0, 2, smooth(8, 200.0, 300.0, 1)},
        {"GRID", 1, "TEMP", 500, 4, 2, 0, 32, smooth(8, 200.0, 300.0, 2)},
        {"SPEC", 1, "LNSP", 1, 3, 1, 1000, 2, smooth(6, -1.0, 1.0, 3)},
        {"FOUR", 2, "PHIS", 1, 2, 2, 0, 4, smooth(8, -1.0, 1.0, 4)},
        {"CHAR", 2, "TEXT", 0, 2, 1, 0, 0, std::vector<double>(2, 0.0)},
        {"GRID", 2, "TEMP", 995, 4, 2, 0, 0, smooth(8, 200.0, 300.0, 5)},
        {"GRID", 2, "TEMP", 500, 4, 2, 0, 16, smooth(8, 200.0, 300.0, 6)},
    };
    const std::string file = dataset(scratch, mixed);
    const std::string grid_only = dataset(scratch, {mixed[1], mixed[2], mixed[6], mixed[7]});
    // The request goes after the dataset because the choices are consumed from the end and the
    // remaining bytes become the file. Kind and name are indexes into the record target's tables:
    // 0 is GRID and 1 SPEC; name 2 is TEMP and 3 LNSP.
    save(root / "record" / "next-of-any-kind", file + request(6, -1, 0, -1, false));
    save(root / "record" / "temp-at-995", file + request(0, -1, 2, 995, true));
    save(root / "record" / "any-name-step-2", file + request(6, 2, 7, -1, false));
    save(root / "record" / "spec-by-name", file + request(1, 1, 3, -1, false));
    save(root / "record" / "grid-levels", grid_only + request(0, -1, 1, -1, true));
    // The scratch file lies outside both seed directories and is removed once the last dataset has
    // been built.
    fs::remove(scratch);
    return 0;
}
