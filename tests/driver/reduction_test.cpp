// The reduction to sea level: the formula's own rounding at every point,
// its two simple forms, and points where the formula breaks down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "driver/reduction.h"

namespace {

const std::vector<double> temperature = {288.15, 250.0, 203.7, 310.25, 271.3};
const std::vector<double> log_surface_pressure = {11.5129, 11.3, 10.9, 11.52, 11.0};
const std::vector<double> geopotential = {0.0, 9806.16, 45123.4, -350.5, 1.0e-3};

// The formula as written, one operation at a time.
double sea_level(double t, double rlnsp, double phis, double gam, double siglow) {
    const double ts = (gam * 8000.0) * (1.0 - siglow) + t;
    const double tbar = ts + ((gam * 0.5) * phis) / grav;
    return std::exp(phis / (tbar * rgas) + rlnsp);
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
        EXPECT_EQ(pmsl[i], std::exp(geopotential[i] / (temperature[i] * rgas) +
                                    log_surface_pressure[i]))
            << i;
}

TEST(Reduction, AtZeroGeopotentialTheSurfacePressureStays) {
    const std::vector<double> zero(temperature.size(), 0.0);
    for (double gam : {0.0065, 0.0, -0.02, 1.0e5}) {
        std::vector<double> pmsl = temperature;
        ASSERT_EQ(reduce_to_sea_level(pmsl, log_surface_pressure, zero, gam, 0.9), -1);
        for (std::size_t i = 0; i < pmsl.size(); ++i)
            EXPECT_EQ(pmsl[i], std::exp(log_surface_pressure[i])) << gam << " " << i;
    }
}

TEST(Reduction, OnlyThePointsAllThreeFieldsHoldAreReduced) {
    std::vector<double> pmsl = {288.0, 280.0, 270.0};
    const std::vector<double> rlnsp = {11.0, 11.0};
    const std::vector<double> phis = {0.0, 0.0, 0.0};
    EXPECT_EQ(reduce_to_sea_level(pmsl, rlnsp, phis, 0.0065, 0.995), -1);
    EXPECT_EQ(pmsl[1], std::exp(11.0));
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

}  // namespace
