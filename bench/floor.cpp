// The floor of a KELMAR run: only the work that no implementation of the
// job can avoid, on the same files, for the benchmark to measure the
// program against.
//
//   floor [--io-only] TEMP_FILE LNSP_FILE PHIS_FILE RESULT_FILE
//
// It lists the levels of the first step of the temperature file and takes
// the last one, as the program does with its card's NLVLUP = 0. Then it
// reads every label of the temperature and surface-pressure files, passes
// over the data records the job does not need (a label read at a tracked
// offset, one system call per entry, the data record never fetched), reads
// and byte-swaps the temperature record at that level and the surface-
// pressure record of the same step, computes one exponential per point (the
// formula's one costly operation, the C library's exp, as the program uses)
// and writes one entry per step of the program's result size: a label
// record and a density-2 data record. The geopotential record is read and
// swapped once. With --io-only there is no exponential: each result word is
// made of the exponents' own bits, the floor of the reading and writing
// alone.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t label_words = 8;
constexpr std::size_t label_record = 4 + 8 * label_words + 4;
// A label record and the leading count of its data record.
constexpr std::size_t label_read = label_record + 4;

struct Label {
    std::uint64_t kind, nstep, name, level, dim1, dim2, aux, npack;
    std::uint32_t data_bytes;  // payload of the data record that follows
};

std::uint32_t count_at(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint64_t word_at(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return __builtin_bswap64(w);
}

// A character word as it stands on disk: its four characters, then blanks.
std::uint64_t name_word(const char* four) {
    unsigned char b[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::memcpy(b, four, 4);
    return word_at(b);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "floor: %s\n", what);
    std::exit(2);
}

// A dataset file read at an offset of its own: no seek calls, and a data
// record passed over is never fetched.
struct Reader {
    int fd = -1;
    off_t offset = 0;

    bool next_label(Label& label) {
        unsigned char b[label_read];
        if (::pread(fd, b, sizeof b, offset) != static_cast<ssize_t>(sizeof b)) return false;
        std::array<std::uint64_t, label_words> w;
        for (std::size_t i = 0; i < label_words; ++i) w[i] = word_at(b + 4 + 8 * i);
        label = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], count_at(b + label_record)};
        offset += static_cast<off_t>(label_read);
        return true;
    }
    void pass_data(const Label& label) { offset += static_cast<off_t>(label.data_bytes) + 4; }

    // Reads the data record and byte-swaps its words into `words`.
    void read_data(const Label& label, std::vector<std::uint64_t>& words) {
        const std::size_t n = label.data_bytes / 8;
        words.resize(n + 1);  // one more word for the trailing count
        const std::size_t bytes = label.data_bytes + 4;
        if (::pread(fd, words.data(), bytes, offset) != static_cast<ssize_t>(bytes))
            fail("a data record is cut short");
        offset += static_cast<off_t>(bytes);
        for (std::size_t i = 0; i < n; ++i) words[i] = __builtin_bswap64(words[i]);
    }

    // The next entry with this name (and step or level unless they are -1).
    bool find(std::uint64_t name, std::int64_t nstep, std::int64_t level, Label& label) {
        while (next_label(label)) {
            const bool step_ok = nstep < 0 || label.nstep == static_cast<std::uint64_t>(nstep);
            const bool level_ok = level < 0 || label.level == static_cast<std::uint64_t>(level);
            if (label.name == name && step_ok && level_ok) return true;
            pass_data(label);
        }
        return false;
    }
};

Reader open_reader(const char* path) {
    Reader r;
    r.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (r.fd < 0) fail("cannot open an input file");
    return r;
}

// The last level of the first step, read from the labels alone.
std::int64_t lowest_level(Reader& r) {
    Label label{};
    if (!r.next_label(label)) fail("the temperature file is empty");
    const std::uint64_t first_step = label.nstep;
    std::uint64_t level = label.level;
    for (;;) {
        r.pass_data(label);
        if (!r.next_label(label) || label.nstep != first_step) break;
        level = label.level;
    }
    r.offset = 0;
    return static_cast<std::int64_t>(level);
}

// The exponent of point p: the formula's terms stand in for by the 32-bit
// quanta that density 2 stores two to a word after the two header words.
double exponent(std::uint64_t t, std::uint64_t ps) {
    return 11.0 + static_cast<double>(static_cast<std::uint32_t>(ps)) * 0x1.0p-32 +
           static_cast<double>(static_cast<std::uint32_t>(t)) * 0x1.0p-36;
}

// The high half of a result's bit pattern: a 32-bit quantum of the result.
std::uint64_t high_half(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return bits >> 32;
}

void put_count(unsigned char* p, std::uint32_t n) {
    const std::uint32_t be = __builtin_bswap32(n);
    std::memcpy(p, &be, 4);
}

void put_word(unsigned char* p, std::uint64_t w) {
    const std::uint64_t be = __builtin_bswap64(w);
    std::memcpy(p, &be, 8);
}

// The result entry of one step in big-endian words: the label record, then
// a density-2 data record (two header words, two quanta a word), with one
// exponential per point.
std::size_t build_entry(const Label& label, const std::vector<std::uint64_t>& temp,
                        const std::vector<std::uint64_t>& lnsp, std::size_t points, bool io_only,
                        std::vector<unsigned char>& out) {
    const std::size_t pairs = (points + 1) / 2;
    const std::size_t words = 2 + pairs;
    const std::size_t size = label_record + 4 + 8 * words + 4;
    out.resize(size);
    unsigned char* p = out.data();
    put_count(p, 8 * label_words);
    const std::array<std::uint64_t, label_words> w = {
        label.kind, label.nstep, name_word("PMSL"), 1, label.dim1, label.dim2, label.aux, 2};
    for (std::size_t i = 0; i < label_words; ++i) put_word(p + 4 + 8 * i, w[i]);
    put_count(p + 4 + 8 * label_words, 8 * label_words);
    p += label_record;
    put_count(p, static_cast<std::uint32_t>(8 * words));
    put_word(p + 4, temp[0]);
    put_word(p + 12, lnsp[1]);
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::uint64_t t = temp[2 + k], ps = lnsp[2 + k];
        const double ea = exponent(t >> 32, ps >> 32), eb = exponent(t, ps);
        const double a = io_only ? ea : std::exp(ea);
        const double b = 2 * k + 1 < points ? (io_only ? eb : std::exp(eb)) : 0.0;
        put_word(p + 4 + 8 * (2 + k), high_half(a) << 32 | high_half(b));
    }
    put_count(p + 4 + 8 * words, static_cast<std::uint32_t>(8 * words));
    return size;
}

void write_all(int fd, const std::vector<unsigned char>& bytes, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, bytes.data() + done, n - done);
        if (w <= 0) fail("the result file could not be written");
        done += static_cast<std::size_t>(w);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool io_only = argc > 1 && std::strcmp(argv[1], "--io-only") == 0;
    if (io_only) {
        --argc;
        ++argv;
    }
    if (argc != 5) fail("usage: floor [--io-only] TEMP_FILE LNSP_FILE PHIS_FILE RESULT_FILE");
    Reader temp = open_reader(argv[1]);
    Reader lnsp = open_reader(argv[2]);
    Reader phis = open_reader(argv[3]);
    const int out = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) fail("cannot open the result file");

    const std::int64_t level = lowest_level(temp);
    std::vector<std::uint64_t> geopotential, t, ps;
    Label label{};
    if (!phis.find(name_word("PHIS"), -1, -1, label)) fail("no PHIS record");
    phis.read_data(label, geopotential);

    std::vector<unsigned char> entry;
    long steps = 0;
    while (temp.find(name_word("TEMP"), -1, level, label)) {
        temp.read_data(label, t);
        const std::size_t points = label.dim1 * label.dim2;
        if (!lnsp.find(name_word("LNSP"), static_cast<std::int64_t>(label.nstep), -1, label))
            fail("no LNSP record for a step");
        lnsp.read_data(label, ps);
        if (t.size() < 2 + (points + 1) / 2 || ps.size() < 2 + (points + 1) / 2)
            fail("a record is smaller than its field");
        write_all(out, entry, build_entry(label, t, ps, points, io_only, entry));
        ++steps;
    }
    if (::close(out) != 0) fail("the result file could not be closed");
    std::printf("%ld fields\n", steps);
    return 0;
}
