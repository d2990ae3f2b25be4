// The reduction to sea level: the formula's own rounding at every point,
// its two simple forms, and points where the formula breaks down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "driver/exponential.h"
#include "driver/records.h"
#include "driver/reduction.h"

namespace {

const std::vector<double> temperature = {288.15, 250.0, 203.7, 310.25, 271.3};
const std::vector<double> log_surface_pressure = {11.5129, 11.3, 10.9, 11.52, 11.0};
const std::vector<double> geopotential = {0.0, 9806.16, 45123.4, -350.5, 1.0e-3};

// The formula as written, one operation at a time.
double sea_level(double t, double rlnsp, double phis, double gam, double siglow) {
    const double ts = (gam * 8000.0) * (1.0 - siglow) + t;
    const double tbar = ts + ((gam * 0.5) * phis) / grav;
    return exponential(phis / (tbar * rgas) + rlnsp);
}

TEST(Reduction, EveryPointIsTheFormulaExactly) {
    for (double gam : {0.0065, -0.01, 0.0}) {
        for (double siglow : {0.995, 0.5, 1.0}) {
            std::vector<double> pmsl = temperature;
            EXPECT_EQ(reduce_to_sea_level(pmsl, log_surface_pressure, geopotential, gam, siglow),
                      -1);
            for (std::size_t i = 0; i < pmsl.size(); ++i)
                EXPECT_EQ(pmsl[i], sea_level(temperature[i], log_surface_pressure[i],
                                             geopotential[i], gam, siglow))
                    << "gam " << gam << " siglow " << siglow << " point " << i;
        }
    }
}

TEST(Reduction, WithoutLapseRateTheColumnHasTheLevelsTemperature) {
    std::vector<double> pmsl = temperature;
    ASSERT_EQ(reduce_to_sea_level(pmsl, log_surface_pressure, geopotential, 0.0, 0.995), -1);
    for (std::size_t i = 0; i < pmsl.size(); ++i)
        EXPECT_EQ(pmsl[i],
                  exponential(geopotential[i] / (temperature[i] * rgas) + log_surface_pressure[i]))
            << i;
}

TEST(Reduction, AtZeroGeopotentialTheSurfacePressureStays) {
    const std::vector<double> zero(temperature.size(), 0.0);
    for (double gam : {0.0065, 0.0, -0.02, 1.0e5}) {
        std::vector<double> pmsl = temperature;
        ASSERT_EQ(reduce_to_sea_level(pmsl, log_surface_pressure, zero, gam, 0.9), -1);
        for (std::size_t i = 0; i < pmsl.size(); ++i)
            EXPECT_EQ(pmsl[i], exponential(log_surface_pressure[i])) << gam << " " << i;
    }
}

TEST(Reduction, OnlyThePointsAllThreeFieldsHoldAreReduced) {
    std::vector<double> pmsl = {288.0, 280.0, 270.0};
    const std::vector<double> rlnsp = {11.0, 11.0};
    const std::vector<double> phis = {0.0, 0.0, 0.0};
    EXPECT_EQ(reduce_to_sea_level(pmsl, rlnsp, phis, 0.0065, 0.995), -1);
    EXPECT_EQ(pmsl[1], exponential(11.0));
    EXPECT_EQ(pmsl[2], 270.0);
}

TEST(Reduction, TheFirstPointWhereTheFormulaBreaksDownIsReported) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double t, rlnsp, phis, gam;
    };
    const std::vector<Case> cases = {
        {"exponent beyond the range of a real", 288.0, 800.0, 0.0, 0.0065},
        {"zero column temperature", 0.0, 11.0, 1000.0, 0.0},
        {"zero column temperature under a negative geopotential", 0.0, 11.0, -1000.0, 0.0},
        {"zero over zero", 0.0, 11.0, 0.0, 0.0},
        {"column temperature overflowing", 288.0, 11.0, 1.0e10, 1.0e300},
        {"temperature not a number", nan, 11.0, 100.0, 0.0065},
        {"infinite log pressure", 288.0, -inf, 100.0, 0.0065},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> pmsl = {288.0, 280.0, c.t, 270.0, c.t};
        const std::vector<double> rlnsp = {11.0, 11.0, c.rlnsp, 11.0, c.rlnsp};
        const std::vector<double> phis = {100.0, 100.0, c.phis, 100.0, c.phis};
        EXPECT_EQ(reduce_to_sea_level(pmsl, rlnsp, phis, c.gam, 0.995), 2);
        // The sound points are reduced all the same.
        EXPECT_EQ(pmsl[3], sea_level(270.0, 11.0, 100.0, c.gam, 0.995));
    }
}

// A large field is reduced a block of points at a time; every point of
// every block, and of the part after the last whole block, is still the
// formula exactly. 18528 points, the default capacity, are 72 whole blocks
// and 96 points after them; the capacity of the build is tried as well.
struct LargeField {
    std::vector<double> t, rlnsp, phis;
    explicit LargeField(std::size_t n) : t(n), rlnsp(n), phis(n) {
        for (std::size_t i = 0; i < n; ++i) {
            t[i] = 200.0 + 0.37 * static_cast<double>(i % 251);
            rlnsp[i] = 11.0 + 1.0e-4 * static_cast<double>(i % 97);
            phis[i] = i % 5 == 0 ? 0.0 : -500.0 + 3.3 * static_cast<double>(i % 1013);
        }
    }
};

TEST(Reduction, EveryPointOfALargeFieldIsTheFormulaExactly) {
    for (std::size_t n : {std::size_t{255}, std::size_t{256}, std::size_t{257}, std::size_t{18528},
                          static_cast<std::size_t>(maxx)}) {
        const LargeField f(n);
        std::vector<double> pmsl = f.t;
        ASSERT_EQ(reduce_to_sea_level(pmsl, f.rlnsp, f.phis, 0.0065, 0.995), -1) << n;
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(pmsl[i], sea_level(f.t[i], f.rlnsp[i], f.phis[i], 0.0065, 0.995))
                << n << " " << i;
    }
}

TEST(Reduction, SharesWorkedOutOnceGiveTheSameResults) {
    // The program works the geopotential's shares out once per run; each
    // step's pressures are still those of the formula, and a point that
    // breaks down is still found.
    const double inf = std::numeric_limits<double>::infinity();
    for (double gam : {0.0065, -0.01, 0.0}) {
        LargeField f(18528);
        f.t[9000] = inf;
        std::vector<double> share(f.phis.size(), -1.0);
        column_shares(share, f.phis, gam);
        for (std::size_t i = 0; i < share.size(); ++i)
            ASSERT_EQ(share[i], ((gam * 0.5) * f.phis[i]) / grav) << gam << " " << i;
        std::vector<double> pmsl = f.t;
        EXPECT_EQ(reduce_to_sea_level(pmsl, f.rlnsp, f.phis, share, gam, 0.995), 9000) << gam;
        for (std::size_t i = 0; i < pmsl.size(); ++i) {
            if (i == 9000) continue;
            ASSERT_EQ(pmsl[i], sea_level(f.t[i], f.rlnsp[i], f.phis[i], gam, 0.995))
                << gam << " " << i;
        }
    }
}

TEST(Reduction, TheFirstUnsoundPointOfALargeFieldIsFoundInAnyBlock) {
    // An infinite temperature leaves only the column term non-finite, an
    // exponent beyond range only the result, an infinite log pressure the
    // exponent.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<std::size_t> unsound;
        std::int64_t first;
    };
    const std::vector<Case> cases = {
        {"last point of the first block", {255}, 255},
        {"first point of the second block", {256, 900}, 256},
        {"later block before an earlier one in the list", {7000, 600}, 600},
        {"in the part after the last whole block", {18527}, 18527},
        {"first point of the field", {0, 18000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LargeField f(18528);
        for (std::size_t k = 0; k < c.unsound.size(); ++k) {
            const std::size_t i = c.unsound[k];
            if (k % 3 == 0) f.t[i] = inf;
            if (k % 3 == 1) f.rlnsp[i] = 800.0;
            if (k % 3 == 2) f.rlnsp[i] = -inf;
        }
        std::vector<double> pmsl = f.t;
        EXPECT_EQ(reduce_to_sea_level(pmsl, f.rlnsp, f.phis, 0.0065, 0.995), c.first);
        // The sound points are reduced all the same.
        for (std::size_t sound : {1, 18526})
            EXPECT_EQ(pmsl[sound],
                      sea_level(f.t[sound], f.rlnsp[sound], f.phis[sound], 0.0065, 0.995));
    }
    for (const char* kind : {"column", "result", "exponent"}) {
        SCOPED_TRACE(kind);
        LargeField f(1000);
        const std::string k = kind;
        if (k == "column") f.t[700] = inf;
        if (k == "result") f.rlnsp[700] = 800.0;
        if (k == "exponent") f.rlnsp[700] = -inf;
        std::vector<double> pmsl = f.t;
        EXPECT_EQ(reduce_to_sea_level(pmsl, f.rlnsp, f.phis, 0.0065, 0.995), 700);
    }
}

}  // namespace
