// ds2nc: dataset files written by the toolkit, converted and read back
// through the netCDF library; the Gaussian latitudes; bad input.
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "companion_fixtures.h"
#include "tiny_file_system.h"
#include "tools/common/gaussian_latitudes.h"
#include "tools/companions.h"
#include "tools/ds2nc/like_file.h"

namespace {

using companion_test::ramp;
using companion_test::Record;

// An open NetCDF file, closed at the end of the test.
class Netcdf {
public:
    // EXPECT is used here because the fatal ASSERT macros return from the enclosing function,
    // which a constructor does not allow; a failed open is recorded and the test goes on.
    explicit Netcdf(const std::filesystem::path& path) {
        EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &id_), NC_NOERR) << path;
    }
    ~Netcdf() {
        // The id keeps its -1 unless nc_open stored one, so nothing is closed that was not opened.
        if (id_ >= 0) nc_close(id_);
    }
    // A copy would hold the same id, and both destructors would then close it.
    Netcdf(const Netcdf&) = delete;
    Netcdf& operator=(const Netcdf&) = delete;

    int format() const {
        int f = -1;
        nc_inq_format(id_, &f);
        return f;
    }
    bool has(const std::string& var) const {
        int v = -1;
        return nc_inq_varid(id_, var.c_str(), &v) == NC_NOERR;
    }
    int var(const std::string& name) const {
        int v = -1;
        EXPECT_EQ(nc_inq_varid(id_, name.c_str(), &v), NC_NOERR) << name;
        return v;
    }
    int type(const std::string& name) const {
        nc_type t = NC_NAT;
        nc_inq_vartype(id_, var(name), &t);
        return t;
    }
    // The names and lengths of a variable's dimensions.
    std::vector<std::pair<std::string, std::size_t>> dims(const std::string& name) const {
        int v = var(name), n = 0;
        int ids[NC_MAX_VAR_DIMS];
        nc_inq_var(id_, v, nullptr, nullptr, &n, ids, nullptr);
        std::vector<std::pair<std::string, std::size_t>> out;
        for (int i = 0; i < n; ++i) {
            char dim[NC_MAX_NAME + 1];
            std::size_t len = 0;
            nc_inq_dim(id_, ids[i], dim, &len);
            out.emplace_back(dim, len);
        }
        return out;
    }
    std::vector<double> doubles(const std::string& name) const {
        std::size_t count = 1;
        for (const auto& d : dims(name)) count *= d.second;
        std::vector<double> v(count);
        EXPECT_EQ(nc_get_var_double(id_, var(name), v.data()), NC_NOERR) << name;
        return v;
    }
    std::vector<long long> integers(const std::string& name) const {
        std::size_t count = 1;
        for (const auto& d : dims(name)) count *= d.second;
        std::vector<long long> v(count);
        EXPECT_EQ(nc_get_var_longlong(id_, var(name), v.data()), NC_NOERR) << name;
        return v;
    }
    // A text attribute of a variable ("" for the file's global ones).
    std::string text(const std::string& var_name, const std::string& att) const {
        const int v = var_name.empty() ? NC_GLOBAL : var(var_name);
        std::size_t len = 0;
        if (nc_inq_attlen(id_, v, att.c_str(), &len) != NC_NOERR) return "<none>";
        std::string s(len, '\0');
        nc_get_att_text(id_, v, att.c_str(), s.data());
        return s;
    }
    // A numeric attribute of one value.
    double number(const std::string& var_name, const std::string& att) const {
        double v = -1.0;
        EXPECT_EQ(
            nc_get_att_double(id_, var_name.empty() ? NC_GLOBAL : var(var_name), att.c_str(), &v),
            NC_NOERR)
            << att;
        return v;
    }
    bool has_attribute(const std::string& var_name, const std::string& att) const {
        std::size_t len = 0;
        return nc_inq_attlen(id_, var_name.empty() ? NC_GLOBAL : var(var_name), att.c_str(),
                             &len) == NC_NOERR;
    }

private:
    int id_ = -1;
};

// The program runs in `dir`, so the tests can pass bare file names and expect the same bare names
// in its messages and attributes.
support::RunResult ds2nc(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    return support::run_program(DS2NC_BINARY, args, dir);
}

// One record of a field after another: the values of a (time, lat, lon)
// variable for time index t.
std::vector<double> slice(const std::vector<double>& all, std::size_t t, std::size_t n) {
    // Takes the values from t * n up to, not including, (t + 1) * n: t = 2 and n = 24 give 48 to
    // 71. `all` must hold at least (t + 1) * n values, as nothing is checked here.
    return {all.begin() + static_cast<std::ptrdiff_t>(t * n),
            all.begin() + static_cast<std::ptrdiff_t>((t + 1) * n)};
}

// Three PMSL results of 6 x 4 points: two quantised (density 2), one of
// IEEE words holding values no quantisation keeps (a NaN, the extremes).
std::vector<Record> pmsl_results() {
    std::vector<double> special = ramp(24, 99000.5, 37.25);
    special[3] = std::numeric_limits<double>::quiet_NaN();
    special[4] = std::numeric_limits<double>::max();
    special[5] = std::numeric_limits<double>::denorm_min();
    special[6] = -1e-300;
    // The steps 1, 2 and 5 leave a gap on purpose of the time checks: a time made from the
    // record's position instead of its step would give 3 where 5 is expected.
    return {
        {"GRID", 1, "PMSL", 1, 6, 4, 0, 2, ramp(24, 101325.0, 13.7)},
        {"GRID", 2, "PMSL", 1, 6, 4, 0, 2, ramp(24, 98000.0, -3.1)},
        {"GRID", 5, "PMSL", 1, 6, 4, 7, 1, special},
    };
}

TEST(Ds2nc, PmslReadsBackBitForBitWithItsCfAttributesAndLabels) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "pmsl.d", pmsl_results());
    // The reference is what the toolkit itself reads from the file, not the values passed in,
    // because quantising at density 2 may already have changed those.
    const auto expected = companion_test::read_back(dir / "pmsl.d");
    // Fatal, because expected[t] is indexed up to 2 below.
    ASSERT_EQ(expected.size(), 3u);

    const auto r = ds2nc({"pmsl.d", "pmsl.nc"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Netcdf nc(dir / "pmsl.nc");
    EXPECT_EQ(nc.format(), NC_FORMAT_NETCDF4);
    using Dims = std::vector<std::pair<std::string, std::size_t>>;
    // The label's sizes 6 and 4 become lon and lat, with lon varying fastest. The outer
    // parentheses keep the preprocessor from splitting the macro's arguments at the commas inside
    // the braces.
    EXPECT_EQ(nc.dims("psl"), (Dims{{"time", 3}, {"lat", 4}, {"lon", 6}}));
    const auto values = nc.doubles("psl");
    // Bits are compared instead of values because the third record holds a NaN, which is unequal
    // even to itself under ==.
    for (std::size_t t = 0; t < 3; ++t)
        EXPECT_TRUE(companion_test::same_bits(slice(values, t, 24), expected[t])) << "step " << t;

    EXPECT_EQ(nc.text("psl", "standard_name"), "air_pressure_at_mean_sea_level");
    EXPECT_EQ(nc.text("psl", "units"), "Pa");
    EXPECT_EQ(nc.text("psl", "long_name"), "Sea Level Pressure");
    // One label per record in time order, joined by newlines with none at the end.
    EXPECT_EQ(nc.text("psl", "toolkit_labels"),
              "GRID 1 PMSL 1 6 4 0 2\nGRID 2 PMSL 1 6 4 0 2\nGRID 5 PMSL 1 6 4 7 1");
    EXPECT_EQ(nc.text("psl", "toolkit_name"), "PMSL");
    // Each of the three steps has its record, so no value is filled in and no fill value is
    // declared; the TEMP test below has the opposite case.
    EXPECT_FALSE(nc.has_attribute("psl", "_FillValue"));
    EXPECT_EQ(nc.type("time"), NC_INT64);
    EXPECT_EQ(nc.integers("time"), (std::vector<long long>{1, 2, 5}));
    // Bare indices: no geographic coordinates are claimed.
    EXPECT_FALSE(nc.has("lat"));
    EXPECT_FALSE(nc.has("lon"));
    EXPECT_EQ(nc.text("", "toolkit_input"), "pmsl.d");
    EXPECT_NE(nc.text("", "history").find("ds2nc pmsl.d pmsl.nc"), std::string::npos);
    // Comparing the whole set of names also shows that no temporary file stays behind after a
    // successful run.
    EXPECT_EQ(companion_test::files_in(dir.path()), (std::set<std::string>{"pmsl.d", "pmsl.nc"}));
}

// The closed forms of the zeros of P_2, P_3 and P_4.
TEST(GaussianLatitudes, TwoThreeAndFourLatitudesHaveTheirClosedForms) {
    const double deg = 180.0 / M_PI;
    // The positive zeros of P_4 are a = 0.339981 and b = 0.861136, so b is the sine of the
    // latitude nearer the pole.
    const double a = std::sqrt(3.0 / 7.0 - 2.0 / 7.0 * std::sqrt(6.0 / 5.0));
    const double b = std::sqrt(3.0 / 7.0 + 2.0 / 7.0 * std::sqrt(6.0 / 5.0));
    struct Case {
        std::vector<double> sines, weights;
    };
    // The sines run from north to south, the order in which the function returns its latitudes.
    // Each set of weights adds up to 2, the length of the interval from -1 to 1: 5/9 + 8/9 + 5/9 =
    // 2.
    const Case cases[] = {
        {{1 / std::sqrt(3.0), -1 / std::sqrt(3.0)}, {1.0, 1.0}},
        {{std::sqrt(0.6), 0.0, -std::sqrt(0.6)}, {5.0 / 9, 8.0 / 9, 5.0 / 9}},
        {{b, a, -a, -b},
         {(18 - std::sqrt(30.0)) / 36, (18 + std::sqrt(30.0)) / 36, (18 + std::sqrt(30.0)) / 36,
          (18 - std::sqrt(30.0)) / 36}},
    };
    for (const Case& c : cases) {
        const std::size_t n = c.sines.size();
        std::vector<double> lat(n), w(n);
        // No count is passed: the vectors must have their size before the call, and that size says
        // how many latitudes are wanted.
        companion::gaussian_latitudes(lat, w);
        for (std::size_t k = 0; k < n; ++k) {
            // The closed forms are sines while the function returns degrees, so two latitudes are
            // expected at asin(0.57735), about 35.264 degrees north and south.
            EXPECT_NEAR(lat[k], std::asin(c.sines[k]) * deg, 1e-12) << n << " latitudes, " << k;
            EXPECT_NEAR(w[k], c.weights[k], 1e-14) << n << " latitudes, " << k;
        }
    }
}

TEST(GaussianLatitudes, SixtyFourLatitudesBeginAtThePublishedValue) {
    std::vector<double> lat(64), w(64);
    companion::gaussian_latitudes(lat, w);
    EXPECT_NEAR(lat[0], 87.8637988392326, 1e-12);
    for (std::size_t k = 0; k < 64; ++k) {
        // Exact equality is meant: the southern half has to mirror the northern one bit for bit,
        // index 0 with 63, 1 with 62 and so on.
        EXPECT_EQ(lat[k], -lat[63 - k]);
        if (k > 0) {
            // Strictly falling values prove the order north to south and rule out one zero being
            // found twice.
            EXPECT_LT(lat[k], lat[k - 1]);
        }
    }
}

// Gauss quadrature with N points integrates every polynomial of degree up
// to 2N - 1 exactly: sum w_i x_i^k = 2 / (k + 1) for even k, 0 for odd k.
TEST(GaussianLatitudes, QuadratureIsExactUpToDegreeTwoNMinusOne) {
    // Odd counts are among the sizes because they put one latitude on the equator; with n = 1 it
    // is the only one, and its weight must be 2.
    for (std::size_t n : {1u, 5u, 32u, 48u, 64u, 96u, 128u, 160u, 320u}) {
        std::vector<double> lat(n), w(n), power(n, 1.0), x(n);
        companion::gaussian_latitudes(lat, w);
        for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(lat[i] * M_PI / 180.0);
        // The degrees run from 0 to 2n - 1, so n = 5 is tried up to degree 9.
        for (std::size_t k = 0; k < 2 * n; ++k) {
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                sum += w[i] * power[i];
                // Raised only after its use in the sum, so that power[i] holds x[i] to the power k
                // while degree k is summed; it starts at 1 for degree 0.
                power[i] *= x[i];
            }
            // The integral of x^k from -1 to 1: 2 for k = 0, 2/3 for k = 2, and 0 for odd k, where
            // the two halves cancel.
            const double exact = k % 2 == 1 ? 0.0 : 2.0 / static_cast<double>(k + 1);
            // Fatal, since a wrong set of latitudes could otherwise report hundreds of degrees, up
            // to 640 for n = 320.
            ASSERT_NEAR(sum, exact, 1e-12) << n << " latitudes, degree " << k;
        }
    }
}

TEST(Ds2nc, GridCoordinatesAndCfTimeByOption) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "pmsl.d", pmsl_results());
    const auto r =
        ds2nc({"--grid=gaussian", "--step-length=6h", "--start=1979-01-01T00:00", "pmsl.d", "g.nc"},
              dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    Netcdf g(dir / "g.nc");
    std::vector<double> lat(4), w(4);
    companion::gaussian_latitudes(lat, w);  // north to south
    EXPECT_EQ(g.doubles("lat"), (std::vector<double>{lat[3], lat[2], lat[1], lat[0]}));
    EXPECT_EQ(g.doubles("gw"), (std::vector<double>{w[3], w[2], w[1], w[0]}));
    EXPECT_EQ(g.doubles("lon"), (std::vector<double>{0, 60, 120, 180, 240, 300}));
    EXPECT_EQ(g.text("lat", "units"), "degrees_north");
    EXPECT_EQ(g.text("lon", "units"), "degrees_east");
    EXPECT_EQ(g.text("time", "units"), "hours since 1979-01-01 00:00:00");
    EXPECT_EQ(g.text("time", "calendar"), "standard");
    EXPECT_EQ(g.doubles("time"), (std::vector<double>{6, 12, 30}));

    const auto n = ds2nc({"--grid=regular", "--rows=north-first", "--cyclic", "--step-length=90m",
                          "--start=2000-02-29 12:30:15", "--calendar=noleap", "pmsl.d", "r.nc"},
                         dir.path());
    ASSERT_EQ(n.exit_status, 0) << n.err;
    Netcdf reg(dir / "r.nc");
    EXPECT_EQ(reg.doubles("lat"), (std::vector<double>{90, 30, -30, -90}));
    EXPECT_EQ(reg.doubles("lon"), (std::vector<double>{0, 72, 144, 216, 288, 360}));
    EXPECT_FALSE(reg.has("gw"));
    EXPECT_EQ(reg.text("time", "units"), "minutes since 2000-02-29 12:30:15");
    EXPECT_EQ(reg.text("time", "calendar"), "noleap");
    EXPECT_EQ(reg.doubles("time"), (std::vector<double>{90, 180, 450}));
}

// The grid dsgen writes: rows centred half a row from each pole, so that
// ds2nc --grid=centred puts every value at the latitude dsgen gave it; and
// dsgen's steps as hours from a start date.
TEST(Ds2nc, CentredRowsAreTheGridOfDsgen) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "pmsl.d", pmsl_results());
    const auto r = ds2nc(
        {"--grid=centred", "--step-length=1h", "--start=2000-01-01", "pmsl.d", "c.nc"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    Netcdf c(dir / "c.nc");
    EXPECT_EQ(c.doubles("lat"), (std::vector<double>{-67.5, -22.5, 22.5, 67.5}));
    EXPECT_EQ(c.doubles("lon"), (std::vector<double>{0, 60, 120, 180, 240, 300}));
    EXPECT_EQ(c.text("time", "units"), "hours since 2000-01-01 00:00:00");
    EXPECT_EQ(c.doubles("time"), (std::vector<double>{1, 2, 5}));
    const auto n = ds2nc({"--grid=centred", "--rows=north-first", "pmsl.d", "n.nc"}, dir.path());
    ASSERT_EQ(n.exit_status, 0) << n.err;
    EXPECT_EQ(Netcdf(dir / "n.nc").doubles("lat"), (std::vector<double>{67.5, 22.5, -22.5, -67.5}));
}

// Counts in the summary agree with their nouns.
TEST(Ds2nc, OneRecordAndOneStepAreSingular) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "one.d", {pmsl_results()[0]});
    const auto r = ds2nc({"one.d", "one.nc"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("ds2nc: 1 GRID record, 1 step (psl) written to one.nc"), std::string::npos)
        << r.out;
    companion_test::write_dataset(dir / "three.d", pmsl_results());
    const auto t = ds2nc({"three.d", "three.nc"}, dir.path());
    EXPECT_NE(t.out.find("ds2nc: 3 GRID records, 3 steps (psl)"), std::string::npos) << t.out;
}

// A bad command line: the reason, the usage line once, and a pointer to
// --help, on standard error.
TEST(Ds2nc, ABadOptionGivesItsReasonAndTheUsageLineOnce) {
    support::TempDir dir;
    const auto r = ds2nc({"--grid=spherical", "--deflate=12", "in.d", "out.nc"}, dir.path());
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err,
              "ds2nc: unknown grid spherical\n"
              "usage: ds2nc [OPTIONS] DATASET_FILE NETCDF_FILE\n"
              "ds2nc --help tells more\n");
    EXPECT_EQ(r.out, "");
}

// A name with several levels gets a level axis; a (step, level) without a
// record reads as the fill value; a repeated record and entries of other
// kinds are left out, with a word about them.
TEST(Ds2nc, LevelAxesFillValuesRepeatsAndOtherKinds) {
    support::TempDir dir;
    const auto t995 = ramp(6, 280.0, 0.5), t35 = ramp(6, 220.0, -0.25);
    companion_test::write_dataset(dir / "t.d",
                                  {
                                      {"GRID", 1, "TEMP", 995, 3, 2, 0, 1, t995},
                                      {"SPEC", 1, "TEMP", 995, 3, 1, 0, 1, ramp(6, 1.0, 1.0)},
                                      {"GRID", 1, "TEMP", -35, 3, 2, 0, 1, t35},
                                      {"GRID", 2, "TEMP", 995, 3, 2, 0, 1, t35},
                                      {"GRID", 2, "TEMP", 995, 3, 2, 0, 1, t995},
                                      {"GRID", 2, "PHIS", 1, 3, 2, 0, 1, ramp(6, 0.0, 100.0)},
                                  });
    const auto r = ds2nc({"t.d", "t.nc"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("entry 5 (GRID 2 TEMP 995 3 2 0 1) repeats step 2 and level 995 of temp"),
              std::string::npos)
        << r.err;
    Netcdf nc(dir / "t.nc");
    using Dims = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(nc.dims("temp"), (Dims{{"time", 2}, {"lev", 2}, {"lat", 2}, {"lon", 3}}));
    EXPECT_EQ(nc.doubles("lev"), (std::vector<double>{995, 0.35}));
    EXPECT_EQ(nc.integers("lev_code"), (std::vector<long long>{995, -35}));
    const auto temp = nc.doubles("temp");
    EXPECT_EQ(slice(temp, 0, 6), t995);
    EXPECT_EQ(slice(temp, 1, 6), t35);
    EXPECT_EQ(slice(temp, 2, 6), t35);  // the first record of step 2, level 995
    EXPECT_EQ(slice(temp, 3, 6), std::vector<double>(6, NC_FILL_DOUBLE));
    EXPECT_TRUE(nc.has_attribute("temp", "_FillValue"));
    // PHIS has one level and only step 2.
    EXPECT_EQ(nc.dims("phis"), (Dims{{"time", 2}, {"lat", 2}, {"lon", 3}}));
    EXPECT_EQ(slice(nc.doubles("phis"), 0, 6), std::vector<double>(6, NC_FILL_DOUBLE));
    EXPECT_EQ(nc.integers("time"), (std::vector<long long>{1, 2}));
    EXPECT_FALSE(nc.has("psl"));
    EXPECT_EQ(nc.number("", "toolkit_other_entries"), 1.0);
    EXPECT_EQ(nc.number("phis", "toolkit_level"), 1.0);
}

// Every format option gives its file format; the classic data model holds
// the step numbers as 32-bit integers, or as doubles beyond their range.
TEST(Ds2nc, EveryFormatHoldsTheSameValues) {
    support::TempDir dir;
    auto records = pmsl_results();
    companion_test::write_dataset(dir / "pmsl.d", records);
    // Beyond 2147483647, the largest 32-bit integer. It is set after pmsl.d was written, so only
    // late.d has the large step.
    records[2].step = 3000000000;
    companion_test::write_dataset(dir / "late.d", records);
    const auto expected = companion_test::read_back(dir / "pmsl.d");
    struct Case {
        std::string option;
        int format, time_type, late_time_type;
    };
    // The classic data model has no 64-bit integer type; a double takes over there, since it holds
    // whole numbers exactly up to 2^53.
    const Case cases[] = {
        {"--format=netcdf4", NC_FORMAT_NETCDF4, NC_INT64, NC_INT64},
        {"--format=netcdf4-classic", NC_FORMAT_NETCDF4_CLASSIC, NC_INT, NC_DOUBLE},
        {"--format=classic", NC_FORMAT_CLASSIC, NC_INT, NC_DOUBLE},
        {"--format=64bit-offset", NC_FORMAT_64BIT_OFFSET, NC_INT, NC_DOUBLE},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ds2nc({c.option, "pmsl.d", "out.nc"}, dir.path()).exit_status, 0) << c.option;
        ASSERT_EQ(ds2nc({c.option, "late.d", "late.nc"}, dir.path()).exit_status, 0) << c.option;
        // Both files are closed at the end of each round, before the next run writes new files
        // under the same names.
        Netcdf nc(dir / "out.nc"), late(dir / "late.nc");
        EXPECT_EQ(nc.format(), c.format) << c.option;
        EXPECT_EQ(nc.type("time"), c.time_type) << c.option;
        EXPECT_EQ(late.type("time"), c.late_time_type) << c.option;
        EXPECT_EQ(late.integers("time"), (std::vector<long long>{1, 2, 3000000000})) << c.option;
        const auto values = nc.doubles("psl");
        for (std::size_t t = 0; t < 3; ++t)
            EXPECT_TRUE(companion_test::same_bits(slice(values, t, 24), expected[t])) << c.option;
    }
}

TEST(Ds2nc, NcdumpShowsTheHeader) {
    if (std::string(NCDUMP_BINARY).empty()) GTEST_SKIP() << "ncdump (netcdf-bin) is not installed";
    support::TempDir dir;
    companion_test::write_dataset(dir / "pmsl.d", pmsl_results());
    ASSERT_EQ(ds2nc({"--grid=gaussian", "pmsl.d", "pmsl.nc"}, dir.path()).exit_status, 0);
    const auto r = support::run_program(NCDUMP_BINARY, {"-h", "pmsl.nc"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (const char* line :
         {"time = UNLIMITED ; // (3 currently)", "lat = 4 ;", "lon = 6 ;",
          "double psl(time, lat, lon) ;",
          "psl:standard_name = \"air_pressure_at_mean_sea_level\" ;", "psl:units = \"Pa\" ;",
          "psl:long_name = \"Sea Level Pressure\" ;", "double lat(lat) ;",
          "lat:units = \"degrees_north\" ;", "double lon(lon) ;", "lon:units = \"degrees_east\" ;",
          ":Conventions = \"CF-1.8\" ;"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(Ds2nc, UnitsOfPmslByOption) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "pmsl.d", pmsl_results());
    ASSERT_EQ(ds2nc({"--pmsl-units=hPa", "pmsl.d", "pmsl.nc"}, dir.path()).exit_status, 0);
    EXPECT_EQ(Netcdf(dir / "pmsl.nc").text("psl", "units"), "hPa");
}

// Every bad input: its message, a non-zero status, and no file under the
// asked name nor any temporary file left in the directory. None of them
// ends through the toolkit's termination (no status line, no 134).
TEST(Ds2nc, BadInputGivesItsMessageAndLeavesNoFile) {
    using companion_test::raw_entry;
    const std::string good = raw_entry("GRID", 1, "PMSL", 1, 3, 2, 1, 6);
    struct Case {
        std::string what, bytes;
        std::vector<std::string> options;
        std::string message;
        int status;
    };
    const Case cases[] = {
        {"text file", "Surface pressure, not a dataset file.\n", {}, "not a dataset file", 1},
        {"empty file", "", {}, "holds no GRID record", 1},
        {"only other kinds",
         raw_entry("LABL", 0, "TEXT", 0, 1, 1, 1, 10),
         {},
         "holds no GRID record",
         1},
        {"cut in a data record", good.substr(0, good.size() - 5), {}, "cut short or damaged", 1},
        {"cut in a label",
         good + good.substr(0, 30),
         {},
         "entry 2 has no complete label record",
         1},
        {"record too large", raw_entry("GRID", 1, "PMSL", 1, 8192, 4096, 1, 2), {}, "too large", 1},
        {"overflowing size",
         raw_entry("GRID", 1, "PMSL", 1, std::int64_t{1} << 40, std::int64_t{1} << 40, 1, 2),
         {},
         "too large",
         1},
        {"density beyond 32",
         raw_entry("GRID", 1, "PMSL", 1, 3, 2, 40, 6),
         {},
         "packing density 40, beyond 32",
         1},
        {"no values", raw_entry("GRID", 1, "PMSL", 1, 0, 2, 1, 0), {}, "holds nothing", 1},
        {"data longer than the file",
         raw_entry("GRID", 1, "PMSL", 1, 100, 100, 0, 2),
         {},
         "longer than the whole file",
         1},
        {"sizes differ",
         good + raw_entry("GRID", 2, "PMSL", 1, 2, 3, 1, 6) +
             raw_entry("GRID", 2, "PMSL", 1, 3, 3, 1, 9),
         {},
         "differ in size",
         1},
        {"one regular row",
         raw_entry("GRID", 1, "PMSL", 1, 3, 1, 1, 3),
         {"--grid=regular"},
         "at least 2 rows",
         1},
        {"unknown option", good, {"--colour=red"}, "unknown option --colour=red", 2},
        {"time half given", good, {"--step-length=6h"}, "--step-length and --start go together", 2},
        {"bad date", good, {"--step-length=6h", "--start=1979-13-01"}, "--start needs a date", 2},
        {"classic deflate",
         good,
         {"--format=classic", "--deflate=4"},
         "--deflate needs a netCDF-4 format",
         2},
    };
    for (const Case& c : cases) {
        support::TempDir dir;
        support::write_file(dir / "in.d", c.bytes);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"in.d", "out.nc"});
        const auto r = ds2nc(args, dir.path());
        EXPECT_EQ(r.exit_status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find("ds2nc: "), 0u) << c.what << ": " << r.err;
        EXPECT_EQ(r.out.find("END"), std::string::npos) << c.what << ": " << r.out;
        EXPECT_EQ(companion_test::files_in(dir.path()), std::set<std::string>{"in.d"}) << c.what;
    }
}

TEST(Ds2nc, CommandLineAndOutputProblems) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "pmsl.d", pmsl_results());
    // An empty directory that serves twice: as an input that is no file, and as an output name
    // that is already taken by a directory.
    std::filesystem::create_directory(dir / "sub");
    struct Case {
        std::vector<std::string> args;
        std::string message;
        int status;
    };
    const Case cases[] = {
        {{"pmsl.d"}, "a dataset file and a NetCDF file name are needed", 2},
        {{"pmsl.d", "a.nc", "b.nc"}, "too many file names: b.nc", 2},
        {{"missing.d", "out.nc"}, "cannot read missing.d: No such file or directory", 1},
        {{"sub", "out.nc"}, "cannot read sub: it is a directory", 1},
        {{"pmsl.d", "nowhere/out.nc"}, "cannot write nowhere/out.nc", 1},
        {{"pmsl.d", "sub"}, "cannot write sub", 1},
    };
    for (const Case& c : cases) {
        const auto r = ds2nc(c.args, dir.path());
        EXPECT_EQ(r.exit_status, c.status) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(companion_test::files_in(dir.path()), (std::set<std::string>{"pmsl.d", "sub"}))
            << c.message;
        // The run must not put its output, or a temporary file, inside the directory it was asked
        // to write over.
        EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
    }
}

// A run that fails leaves an older file of the asked name as it was.
TEST(Ds2nc, AFailedRunKeepsTheOlderFile) {
    support::TempDir dir;
    const std::string good = companion_test::raw_entry("GRID", 1, "PMSL", 1, 3, 2, 1, 6);
    // One missing byte is enough: the data record is no longer whole.
    support::write_file(dir / "in.d", good.substr(0, good.size() - 1));
    // Any text will do, since the file is only compared with itself afterwards and never opened as
    // NetCDF.
    support::write_file(dir / "out.nc", "an older result");
    const auto r = ds2nc({"in.d", "out.nc"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(support::read_file(dir / "out.nc"), "an older result");
    EXPECT_EQ(companion_test::files_in(dir.path()), (std::set<std::string>{"in.d", "out.nc"}));
}

// ---- ds2nc, then nc2ds: the same file ----

// nc2ds is built wherever ds2nc is (both need the netCDF library).
support::RunResult nc2ds(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    return support::run_program(NC2DS_BINARY, args, dir);
}

// dsgen's three files through ds2nc and back through nc2ds, byte for byte,
// at every grid, both row orders, a cyclic grid, and two densities.
TEST(Ds2ncThenNc2ds, GivesTheSameFileAtEveryGrid) {
    support::TempDir dir;
    for (const char* density : {"1", "2"}) {
        const std::string d = std::string("--density=") + density;
        ASSERT_EQ(companions::dsgen(dir, {"--grid=12x6", "--steps=3", d}).exit_status, 0);
        for (const char* grid : {"index", "gaussian", "regular", "centred"}) {
            for (const char* rows : {"--rows=south-first", "--rows=north-first"}) {
                for (const std::string cyclic : {"", "--cyclic"}) {
                    if (!cyclic.empty() && std::string(grid) == "index") continue;
                    for (const std::string name : {"temp", "lnsp", "phis"}) {
                        SCOPED_TRACE(name + " " + grid + " " + rows + " " + cyclic + " " + d);
                        std::vector<std::string> to_nc = {std::string("--grid=") + grid, rows};
                        if (!cyclic.empty()) to_nc.push_back(cyclic);
                        to_nc.insert(to_nc.end(), {name + ".d", name + ".nc"});
                        auto r = ds2nc(to_nc, dir.path());
                        ASSERT_EQ(r.exit_status, 0) << r.err;
                        r = nc2ds({d, name + ".nc", name + "2.d", name}, dir.path());
                        ASSERT_EQ(r.exit_status, 0) << r.err;
                        EXPECT_TRUE(support::read_file(dir / (name + ".d")) ==
                                    support::read_file(dir / (name + "2.d")));
                    }
                }
            }
        }
    }
}

// ---- --like: the coordinates of another file ----

// A NetCDF file of coordinates only, as a model's would have them: 1-D
// latitudes and longitudes (or 2-D ones over y, x) and a CF time axis.
struct LikeFile {
    std::vector<double> lat, lon;  // 1-D: rows and columns; 2-D: rows x columns each
    std::size_t rows = 0, columns = 0;
    bool two_d = false;
    std::vector<double> times;
    std::string time_units = "hours since 1990-01-01 00:00:00", calendar = "noleap";
    int lat_type = NC_FLOAT;
};

void put_att(int nc, int var, const char* name, const std::string& text) {
    ASSERT_EQ(nc_put_att_text(nc, var, name, text.size(), text.data()), NC_NOERR);
}

void write_like(const std::filesystem::path& path, const LikeFile& f) {
    int nc = -1, time_dim = -1, y = -1, x = -1, lat = -1, lon = -1, time = -1;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &nc), NC_NOERR);
    ASSERT_EQ(nc_def_dim(nc, f.two_d ? "y" : "latitude", f.rows, &y), NC_NOERR);
    ASSERT_EQ(nc_def_dim(nc, f.two_d ? "x" : "longitude", f.columns, &x), NC_NOERR);
    const int both[] = {y, x};
    ASSERT_EQ(nc_def_var(nc, f.two_d ? "nav_lat" : "latitude", f.lat_type, f.two_d ? 2 : 1,
                         f.two_d ? both : &y, &lat),
              NC_NOERR);
    ASSERT_EQ(nc_def_var(nc, f.two_d ? "nav_lon" : "longitude", NC_DOUBLE, f.two_d ? 2 : 1,
                         f.two_d ? both : &x, &lon),
              NC_NOERR);
    put_att(nc, lat, "units", "degrees_north");
    put_att(nc, lat, "long_name", "latitude of the model's rows");
    put_att(nc, lon, "standard_name", "longitude");
    const char* east = "degrees_east";  // as NC_STRING, as netCDF-4 writers may give it
    ASSERT_EQ(nc_put_att_string(nc, lon, "units", 1, &east), NC_NOERR);
    if (!f.times.empty()) {
        ASSERT_EQ(nc_def_dim(nc, "time", f.times.size(), &time_dim), NC_NOERR);
        ASSERT_EQ(nc_def_var(nc, "time", NC_DOUBLE, 1, &time_dim, &time), NC_NOERR);
        put_att(nc, time, "units", f.time_units);
        put_att(nc, time, "calendar", f.calendar);
        ASSERT_EQ(nc_put_var_double(nc, time, f.times.data()), NC_NOERR);
    }
    ASSERT_EQ(nc_put_var_double(nc, lat, f.lat.data()), NC_NOERR);
    ASSERT_EQ(nc_put_var_double(nc, lon, f.lon.data()), NC_NOERR);
    ASSERT_EQ(nc_close(nc), NC_NOERR);
}

// dsgen's LNSP grid of 12 x 6, 3 steps (6, 12, 18), under a model's
// coordinates: latitudes north-first (floats), longitudes -180 to 150.
LikeFile model_like() {
    LikeFile f;
    f.rows = 6;
    f.columns = 12;
    f.lat = {75, 45, 15, -15, -45, -75};
    for (int i = 0; i < 12; ++i) f.lon.push_back(-180.0 + 30.0 * i);
    f.times = {6, 12, 18};
    return f;
}

// The records' rows are south-first and their columns west to east; the
// file's latitudes north-first, so every row is written where its latitude
// is, and the longitudes and times are the file's, attributes with them.
// nc2ds, told the step length and start, gives the records back.
TEST(Ds2ncLike, OneDimensionalCoordinatesKeepTheFilesOrderAndEveryValueItsPlace) {
    support::TempDir dir;
    ASSERT_EQ(companions::dsgen(dir, {"--grid=12x6", "--steps=3", "--density=1"}).exit_status, 0);
    const auto records = companion_test::read_back(dir / "lnsp.d");
    ASSERT_EQ(records.size(), 3u);
    // Row 1 of the records at the south (turned round to the file's
    // north-first order) or, told so, at the north (kept); the file's
    // longitudes west to east (kept) or east to west (turned round).
    const std::pair<bool, bool> cases[] = {
        {false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& [north_first, east_to_west] : cases) {
        SCOPED_TRACE(std::string(north_first ? "north-first records" : "south-first records") +
                     (east_to_west ? ", longitudes east to west" : ""));
        LikeFile like = model_like();
        if (east_to_west) std::reverse(like.lon.begin(), like.lon.end());
        write_like(dir / "model.nc", like);
        const std::string rows = north_first ? "--rows=north-first" : "--rows=south-first";
        const auto r = ds2nc({"--like=model.nc", rows, "lnsp.d", "lnsp.nc"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Netcdf nc(dir / "lnsp.nc");
        EXPECT_EQ(nc.doubles("lat"), like.lat);
        EXPECT_EQ(nc.doubles("lon"), like.lon);
        EXPECT_EQ(nc.text("lat", "long_name"), "latitude of the model's rows");
        EXPECT_EQ(nc.text("lon", "standard_name"), "longitude");
        EXPECT_EQ(nc.text("lon", "units"), "degrees_east");
        EXPECT_EQ(nc.doubles("time"), like.times);
        EXPECT_EQ(nc.text("time", "units"), like.time_units);
        EXPECT_EQ(nc.text("time", "calendar"), "noleap");
        const auto values = nc.doubles("lnsp");
        for (std::size_t t = 0; t < 3; ++t)
            for (std::size_t j = 0; j < 6; ++j)
                for (std::size_t i = 0; i < 12; ++i)
                    ASSERT_EQ(
                        values[t * 72 + j * 12 + i],
                        records[t][(north_first ? j : 5 - j) * 12 + (east_to_west ? 11 - i : i)])
                        << t << " " << j << " " << i;
        const auto back = support::run_program(
            NC2DS_BINARY, {"--step-length=1h", "--start=1990-01-01", "lnsp.nc", "back.d", "lnsp"},
            dir.path());
        ASSERT_EQ(back.exit_status, 0) << back.err;
        EXPECT_TRUE(support::read_file(dir / "lnsp.d") == support::read_file(dir / "back.d"));
    }
}

// A model's file on longitudes -180 to 150 and latitudes north-first goes
// through nc2ds and comes back through ds2nc --like on exactly its own
// coordinates, each value where it was: never relabelled 0 to 330.
TEST(Ds2ncLike, AModelsGridComesBackOnItsOwnCoordinates) {
    support::TempDir dir;
    LikeFile like = model_like();
    write_like(dir / "model.nc", like);
    int nc = -1, var = -1, dims[3];
    ASSERT_EQ(nc_open((dir / "model.nc").c_str(), NC_WRITE, &nc), NC_NOERR);
    ASSERT_EQ(nc_redef(nc), NC_NOERR);
    nc_inq_dimid(nc, "time", &dims[0]);
    nc_inq_dimid(nc, "latitude", &dims[1]);
    nc_inq_dimid(nc, "longitude", &dims[2]);
    ASSERT_EQ(nc_def_var(nc, "ps", NC_DOUBLE, 3, dims, &var), NC_NOERR);
    put_att(nc, var, "units", "Pa");
    ASSERT_EQ(nc_enddef(nc), NC_NOERR);
    std::vector<double> ps;
    for (std::size_t t = 0; t < 3; ++t)
        for (double lat : like.lat)
            for (double lon : like.lon)
                ps.push_back(100000.0 + 10.0 * lat + lon + 0.25 * static_cast<double>(t));
    ASSERT_EQ(nc_put_var_double(nc, var, ps.data()), NC_NOERR);
    ASSERT_EQ(nc_close(nc), NC_NOERR);
    auto r = support::run_program(NC2DS_BINARY, {"model.nc", "ps.d", "ps=PMSL"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    r = ds2nc({"--like=model.nc", "ps.d", "psl.nc"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    Netcdf out(dir / "psl.nc");
    EXPECT_EQ(out.doubles("lon"), like.lon);
    EXPECT_EQ(out.doubles("lat"), like.lat);
    EXPECT_EQ(out.doubles("psl"), ps);
    EXPECT_EQ(out.doubles("time"), like.times);
    // A step length given takes the place of the file's times, not of its grid.
    r = ds2nc({"--like=model.nc", "--step-length=6h", "--start=2000-01-01", "ps.d", "own.nc"},
              dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    Netcdf own(dir / "own.nc");
    EXPECT_EQ(own.text("time", "units"), "hours since 2000-01-01 00:00:00");
    EXPECT_EQ(own.doubles("time"), (std::vector<double>{6, 12, 18}));
    EXPECT_EQ(own.doubles("lon"), like.lon);
}

// 2-D latitudes and longitudes (a curvilinear grid) pass over the records
// in file order, over the file's own dimensions, named by the variables'
// coordinates attribute; nc2ds reads the file back as it came.
TEST(Ds2ncLike, TwoDimensionalCoordinatesGoOverTheFilesDimensions) {
    support::TempDir dir;
    ASSERT_EQ(companions::dsgen(dir, {"--grid=12x6", "--steps=3", "--density=2"}).exit_status, 0);
    LikeFile like = model_like();
    like.two_d = true;
    like.times.clear();
    like.lat.clear();
    like.lon.clear();
    for (std::size_t j = 0; j < 6; ++j)
        for (std::size_t i = 0; i < 12; ++i) {
            like.lat.push_back(60.0 - 20.0 * static_cast<double>(j) + 0.5 * static_cast<double>(i));
            like.lon.push_back(10.0 * static_cast<double>(i) - 3.0 * static_cast<double>(j));
        }
    like.lat_type = NC_DOUBLE;
    write_like(dir / "curvilinear.nc", like);
    const auto r = ds2nc({"--like=curvilinear.nc", "lnsp.d", "lnsp.nc"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    Netcdf nc(dir / "lnsp.nc");
    using Dims = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(nc.dims("lat"), (Dims{{"y", 6}, {"x", 12}}));
    EXPECT_EQ(nc.dims("lnsp"), (Dims{{"time", 3}, {"y", 6}, {"x", 12}}));
    EXPECT_EQ(nc.doubles("lat"), like.lat);
    EXPECT_EQ(nc.doubles("lon"), like.lon);
    EXPECT_EQ(nc.text("lnsp", "coordinates"), "lat lon");
    EXPECT_EQ(nc.integers("time"), (std::vector<long long>{6, 12, 18}));
    const auto back = support::run_program(
        NC2DS_BINARY, {"--density=2", "lnsp.nc", "back.d", "lnsp"}, dir.path());
    ASSERT_EQ(back.exit_status, 0) << back.err;
    EXPECT_TRUE(support::read_file(dir / "lnsp.d") == support::read_file(dir / "back.d"));
}

// The coordinates read in a child come back as they were; bytes cut short
// anywhere, or with more after them, are no coordinates.
TEST(Ds2ncLike, CoordinatesHandedBetweenProcessesComeBackWhole) {
    ds2nc::LikeCoordinates like;
    like.path = "model.nc";
    like.lat = {{2, 3}, {"y", "x"}, {1, 2, 3, 4, 5, -6.5}, {{"units", "degrees_north"}}};
    like.lon = {{2, 3},
                {"y", "x"},
                {0, 90, 180, 1, 91, 181},
                {{"standard_name", "longitude"}, {"units", ""}}};
    like.has_time = true;
    like.time = {
        {std::size_t{1} << 40}, {"time"}, {}, {{"calendar", "noleap"}}};  // too many to read
    const std::string bytes = ds2nc::encode_like(like);
    ds2nc::LikeCoordinates back;
    ASSERT_TRUE(ds2nc::decode_like(bytes, back));
    EXPECT_EQ(ds2nc::encode_like(back), bytes);
    EXPECT_EQ(back.lat.values, like.lat.values);
    EXPECT_EQ(back.lon.attributes, like.lon.attributes);
    EXPECT_EQ(back.time.shape, like.time.shape);
    EXPECT_TRUE(back.has_time);
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(ds2nc::decode_like(std::string_view(bytes).substr(0, n), back)) << n;
    EXPECT_FALSE(ds2nc::decode_like(bytes + "x", back));
}

// A file whose coordinates do not fit the records is refused, naming it and
// what differs; nothing is written.
TEST(Ds2ncLike, CoordinatesThatDoNotFitAreRefused) {
    struct Case {
        std::string what;
        std::function<void(LikeFile&)> change;
        std::vector<std::string> options;
        std::string message;
        int status;
    };
    const Case cases[] = {
        {"fewer columns",
         [](LikeFile& f) {
             f.columns = 11;
             f.lon.pop_back();
         },
         {},
         "model.nc: its grid is 11 x 6 (longitudes x latitudes), the records' 12 x 6",
         1},
        {"more times",
         [](LikeFile& f) { f.times.push_back(24); },
         {},
         "model.nc: its time axis has 4 times; the records have 3 steps",
         1},
        {"latitudes out of order",
         [](LikeFile& f) { std::swap(f.lat[1], f.lat[2]); },
         {},
         "model.nc: its latitudes are not strictly increasing or decreasing",
         1},
        {"no such file", [](LikeFile&) {}, {"--like=nothing.nc"}, "cannot read nothing.nc", 1},
        {"with a grid", [](LikeFile&) {}, {"--grid=regular"}, "--grid goes without it", 2},
        {"cyclic", [](LikeFile&) {}, {"--cyclic"}, "--cyclic goes without it", 2},
    };
    for (const Case& c : cases) {
        support::TempDir dir;
        ASSERT_EQ(companions::dsgen(dir, {"--grid=12x6", "--steps=3"}).exit_status, 0);
        LikeFile like = model_like();
        c.change(like);
        write_like(dir / "model.nc", like);
        std::vector<std::string> args = c.options;
        if (c.what != "no such file") args.push_back("--like=model.nc");
        args.insert(args.end(), {"lnsp.d", "out.nc"});
        const auto r = ds2nc(args, dir.path());
        EXPECT_EQ(r.exit_status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.nc")) << c.what;
    }
}

// A dataset file holds no latitudes: ds2nc --grid=regular on an even number
// of rows (a Gaussian or a centred grid, most often) says what it assumed
// and how to give the right ones, and still writes the file.
TEST(Ds2nc, ARegularGridOfAnEvenNumberOfRowsIsWarnedOf) {
    struct Case {
        std::int64_t rows;
        std::string grid;
        bool warned;
    };
    const Case cases[] = {
        {4, "regular", true}, {5, "regular", false}, {4, "gaussian", false}, {4, "centred", false}};
    for (const Case& c : cases) {
        support::TempDir dir;
        companion_test::write_dataset(
            dir / "p.d", {{"GRID", 1, "PMSL", 1, 3, c.rows, 0, 1, ramp(3 * c.rows, 1e5, 1)}});
        const auto r = ds2nc({"--grid=" + c.grid, "p.d", "p.nc"}, dir.path());
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(
            r.err.find(
                "ds2nc: p.d: warning: --grid=regular puts the first and last of 4 rows on the poles") !=
                std::string::npos,
            c.warned)
            << c.rows << " " << c.grid << ": " << r.err;
        EXPECT_NE(r.err.find("--like=FILE.nc") != std::string::npos, !c.warned) << r.err;
        EXPECT_TRUE(std::filesystem::exists(dir / "p.nc"));
    }
}

// ---- the output as the input ----

// The output is refused when it is an input's file by any name: exit
// status 2, both names in the message, the input as it was, nothing made.
TEST(Converters, AnOutputThatIsAnInputIsRefusedByItsFileNotItsName) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "l.d", pmsl_results());
    ASSERT_EQ(ds2nc({"l.d", "l.nc"}, dir.path()).exit_status, 0);
    std::filesystem::create_symlink("l.d", dir / "link.d");
    std::filesystem::create_hard_link(dir / "l.nc", dir / "hard.nc");
    std::filesystem::create_directory(dir / "run");
    std::filesystem::create_hard_link(dir / "l.nc", dir / "run" / "lnsp.d");
    const std::string was_d = support::read_file(dir / "l.d"),
                      was_nc = support::read_file(dir / "l.nc");
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases = {
        {DS2NC_BINARY, {"l.d", "l.d"}, "l.d and l.d are the same file"},
        {DS2NC_BINARY, {"l.d", "./link.d"}, "l.d and ./link.d are the same file"},
        {DS2NC_BINARY, {"--like=l.nc", "l.d", "hard.nc"}, "l.nc and hard.nc are the same file"},
#ifdef NC2DS_BINARY
        {NC2DS_BINARY, {"l.nc", "l.nc", "psl"}, "l.nc and l.nc are the same file"},
        {NC2DS_BINARY,
         {"hard.nc", "../" + dir.path().filename().string() + "/l.nc", "psl"},
         "are the same file"},
        {NC2DS_BINARY, {"--kelmar", "l.nc", "run"}, "l.nc and run/lnsp.d are the same file"},
#endif
    };
    for (const Case& c : cases) {
        const auto r = support::run_program(c.program, c.args, dir.path());
        EXPECT_EQ(r.exit_status, 2) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message + ": the output would replace the input it is made from"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(support::read_file(dir / "l.d"), was_d) << c.message;
        EXPECT_EQ(support::read_file(dir / "l.nc"), was_nc) << c.message;
        EXPECT_EQ(companion_test::files_in(dir.path()),
                  (std::set<std::string>{"l.d", "l.nc", "link.d", "hard.nc", "run"}))
            << c.message;
    }
    // A copy is another file: its own input is no obstacle.
    std::filesystem::copy_file(dir / "l.d", dir / "copy.d");
    EXPECT_EQ(ds2nc({"l.d", "copy.d"}, dir.path()).exit_status, 0);
}

// ---- a full disk ----

// On a file system with no room, or room for the start of the file only,
// each converter stops with exit status 1 and one line naming the file
// asked for and the system's reason; no signal, no status line, no
// temporary file, nothing under the asked name.
TEST(Converters, AFullDiskEndsWithTheOutputNamedAndNothingLeft) {
    support::TempDir dir;
    companion_test::TinyFileSystem disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    ASSERT_EQ(
        companions::dsgen(dir, {"--grid=128x64", "--steps=2", "--levels=500,995", "--density=1"})
            .exit_status,
        0);
    ASSERT_EQ(ds2nc({"--grid=gaussian", "temp.d", "temp.nc"}, dir.path()).exit_status, 0);
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string output;
    };
    std::vector<Case> cases = {
        {DS2NC_BINARY, {"temp.d", "disk/t.nc"}, "disk/t.nc"},
        {DS2NC_BINARY, {"--format=netcdf4-classic", "temp.d", "disk/t.nc"}, "disk/t.nc"},
        {DS2NC_BINARY, {"--format=classic", "temp.d", "disk/t.nc"}, "disk/t.nc"},
        {DS2NC_BINARY, {"--format=64bit-offset", "temp.d", "disk/t.nc"}, "disk/t.nc"},
#ifdef NC2DS_BINARY
        {NC2DS_BINARY, {"temp.nc", "disk/t.d", "temp"}, "disk/t.d"},
#endif
    };
    for (const bool full : {false, true}) {
        if (full) disk.fill("filler");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args.front() + (full ? ", no room at all" : ", room for the start"));
            const auto r = support::run_program(c.program, c.args, dir.path());
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.exit_status, 1) << r.err;
            const std::string program = std::filesystem::path(c.program).filename().string();
            EXPECT_EQ(r.err.rfind(program + ": cannot write " + c.output + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("ABNORMALLY"), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("END"), std::string::npos) << r.out;
            EXPECT_EQ(companion_test::files_in(dir / "disk"),
                      full ? std::set<std::string>{"filler"} : std::set<std::string>{});
        }
    }
}

}  // namespace
