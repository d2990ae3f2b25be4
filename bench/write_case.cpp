// Writes the three input files of a KELMAR run for the benchmark, through
// the library's own putfld2, so the files are what any program of the
// toolkit writes:
//
//   write_case DIR NLON NLAT NLEV NSTEPS
//
// DIR/temp.d  "TEMP" of kind "GRID" on NLEV levels for NSTEPS steps,
//             density 2, levels from the top down (the last is the lowest)
// DIR/lnsp.d  "LNSP", one record per step, density 2
// DIR/phis.d  "PHIS", one record, density 1
//
// The fields are smooth functions of the point, the level and the step
// with a little noise, so no field is constant and every step differs.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "termination/xit.h"

using toolkit::end_process;
using toolkit::putfld2;
using toolkit::set_label;

namespace {

constexpr std::int64_t capacity = KELMAR_FIELD_POINTS;  // the driver's field capacity
constexpr std::int64_t step_interval = 6;

struct Case {
    std::string dir;
    std::int64_t nlon = 0, nlat = 0, nlev = 0, nsteps = 0;
    std::int64_t points() const { return nlon * nlat; }
};

bool parse_count(const char* text, std::int64_t& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value > 0;
}

bool parse(int argc, char** argv, Case& c) {
    if (argc != 6) return false;
    c.dir = argv[1];
    return parse_count(argv[2], c.nlon) && parse_count(argv[3], c.nlat) &&
           parse_count(argv[4], c.nlev) && parse_count(argv[5], c.nsteps) &&
           c.points() <= capacity && c.nlev <= 995;
}

// Sigma level codes from the top of the model down to 995 (sigma 0.995).
std::int64_t level_code(std::int64_t k, std::int64_t nlev) { return 995 * (k + 1) / nlev; }

// A reproducible noise value in -0.5 .. 0.5.
struct Noise {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    double next() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    }
};

// Surface geopotential, m2 s-2: a few mountain ranges, sea elsewhere.
void fill_phis(std::span<double> g, const Case& c) {
    for (std::int64_t j = 0; j < c.nlat; ++j)
        for (std::int64_t i = 0; i < c.nlon; ++i) {
            const double x =
                6.283185307179586 * static_cast<double>(i) / static_cast<double>(c.nlon);
            const double y =
                3.141592653589793 * static_cast<double>(j) / static_cast<double>(c.nlat);
            const double h = std::sin(3.0 * x) * std::sin(2.0 * y);
            g[static_cast<std::size_t>(j * c.nlon + i)] = h > 0.0 ? 30000.0 * h : 0.0;
        }
}

// Temperature in K at sigma level code `code` of step s.
void fill_temperature(std::span<double> g, const Case& c, std::int64_t code, std::int64_t s,
                      Noise& noise) {
    const double sigma = static_cast<double>(code) / 1000.0;
    const double drift = 2.0 * std::sin(0.05 * static_cast<double>(s));
    for (std::int64_t j = 0; j < c.nlat; ++j) {
        const double lat =
            3.141592653589793 * (static_cast<double>(j) + 0.5) / static_cast<double>(c.nlat) -
            1.5707963267948966;
        const double column = 210.0 + 80.0 * sigma * std::cos(lat) + drift;
        for (std::int64_t i = 0; i < c.nlon; ++i)
            g[static_cast<std::size_t>(j * c.nlon + i)] = column + noise.next();
    }
}

// Log of surface pressure in Pa.
void fill_lnsp(std::span<double> g, std::span<const double> phis, std::int64_t s, Noise& noise) {
    const double drift = 0.002 * std::sin(0.1 * static_cast<double>(s));
    for (std::size_t p = 0; p < g.size(); ++p)
        g[p] = std::log(101325.0) - phis[p] / (287.04 * 270.0) + drift + 0.001 * noise.next();
}

void put(std::int64_t unit, std::span<double> g, std::span<std::int64_t> ibuf, std::int64_t nstep,
         const char* name, std::int64_t level, const Case& c, std::int64_t npack) {
    set_label(ibuf, "GRID", nstep, name, level, c.nlon, c.nlat, 0, npack);
    putfld2(unit, g, ibuf, capacity);
}

void open_unit(std::int64_t unit, const std::string& path) {
    if (io::connect(unit, path, io::Form::dataset, io::Position::start) != 0) {
        std::fprintf(stderr, "write_case: cannot open %s\n", path.c_str());
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Case c;
    if (!parse(argc, argv, c)) {
        std::fprintf(stderr, "usage: write_case DIR NLON NLAT NLEV NSTEPS (NLON*NLAT <= %lld)\n",
                     static_cast<long long>(capacity));
        return 2;
    }
    std::vector<std::int64_t> ibuf(8 + capacity);
    std::vector<double> phis(static_cast<std::size_t>(c.points()));
    std::vector<double> g(static_cast<std::size_t>(c.points()));
    Noise noise;

    open_unit(1, c.dir + "/temp.d");
    open_unit(2, c.dir + "/lnsp.d");
    open_unit(3, c.dir + "/phis.d");

    fill_phis(phis, c);
    std::vector<double> field = phis;
    put(3, field, ibuf, 0, "PHIS", 1, c, 1);

    for (std::int64_t s = 0; s < c.nsteps; ++s) {
        const std::int64_t nstep = (s + 1) * step_interval;
        for (std::int64_t k = 0; k < c.nlev; ++k) {
            const std::int64_t code = level_code(k, c.nlev);
            fill_temperature(g, c, code, s, noise);
            put(1, g, ibuf, nstep, "TEMP", code, c, 2);
        }
        fill_lnsp(g, phis, s, noise);
        put(2, g, ibuf, nstep, "LNSP", 1, c, 2);
    }
    end_process(0);
}
