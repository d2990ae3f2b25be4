// kelmar-model on CF NetCDF written here: one file or three, north-first
// latitudes and longitudes from -180, surface pressure in hPa or ECMWF's
// lnsp, 2-D latitude and longitude; psl checked value by value against the
// reduction and its coordinates against the input's; the refusals and the
// command line.
#include <algorithm>
#include <functional>

#include "model_fixtures.h"
#include "tiny_file_system.h"

namespace {

using model_test::NcFile;
using model_test::Var;

// The sizes 4 and 3 are written out again in the dims, the loops and the index sums below, so a
// longer axis here means changes there too.
const std::vector<double> lats = {60.0, 20.0, -20.0, -60.0};  // north first
const std::vector<double> lons = {-180.0, -90.0, 0.0, 90.0};
const std::vector<double> hours = {0.0, 6.0, 12.0};
// With a = 0 the lowest level has sigma 0.995 at whatever surface pressure, which is why
// expected() can pass that number as a constant. The sums a + b are also typed by hand as the
// values of lev in coordinates().
const std::vector<double> hyam = {0.05, 0.02, 0.01, 0.0}, hybm = {0.15, 0.48, 0.84, 0.995};
// level codes round(1000 x (a + b)): 200, 500, 850, 995

double ta_at(std::size_t t, std::size_t k, std::size_t j, std::size_t i) {
    // Each index has a step of its own, so a swapped or shifted axis changes the number: ta_at(2,
    // 3, 3, 1) = 220 + 45 + 6 + 0.5 + 2 = 273.5. The values are multiples of 0.5, so storing them
    // as float loses nothing.
    return 220.0 + 15.0 * static_cast<double>(k) + 2.0 * static_cast<double>(j) +
           0.5 * static_cast<double>(i) + static_cast<double>(t);
}
double ps_at(std::size_t t, std::size_t j, std::size_t i) {  // Pa
    // Runs from 97000 to 98330 Pa; ps_at(2, 3, 1) = 97000 + 1200 + 30 + 40 = 98270. Divided by 100
    // most of these are not exact in float, which expected() has to allow for.
    return 97000.0 + 400.0 * static_cast<double>(j) + 30.0 * static_cast<double>(i) +
           20.0 * static_cast<double>(t);
}
double phis_at(std::size_t j, std::size_t i) {
    // Zero at the first point and 31500 m2 s-2 at the last, so a grid turned round puts high
    // ground where the reduction expects none.
    return 9000.0 * static_cast<double>(j) + 1500.0 * static_cast<double>(i);
}

// Rounds as an NC_FLOAT variable does. A double compared with a value read back from such a
// variable must go through this first, or the last digits differ.
float f(double v) { return static_cast<float>(v); }

// The last index runs fastest, as NetCDF lays out (time, lev, y, x), so a value sits at ((t *
// levels + k) * 4 + j) * 4 + i. Fields without a level or a time pass 1 for that count and ignore
// the index.
std::vector<double> grid_values(
    std::size_t times, std::size_t levels,
    const std::function<double(std::size_t, std::size_t, std::size_t, std::size_t)>& at) {
    std::vector<double> v;
    for (std::size_t t = 0; t < times; ++t)
        for (std::size_t k = 0; k < levels; ++k)
            for (std::size_t j = 0; j < 4; ++j)
                for (std::size_t i = 0; i < 4; ++i) v.push_back(f(at(t, k, j, i)));
    return v;
}

// add_fields tests for each of the two values, so any other writes no surface pressure at all; one
// refusal case casts 7 to this type for just that. The cast is well defined, as the underlying
// type is int.
enum class Pressure { hpa, lnsp };

// The defaults describe an input that kelmar-model accepts, so a test sets only what it is about.
// The same Model must go to coordinates() and add_fields(), which both choose the dimension names
// from curvilinear.
struct Model {
    Pressure pressure = Pressure::hpa;
    bool curvilinear = false;
    std::string ta_units = "K";
    // Any count but 3 puts the pressure on a dimension time2, which the test must add to the file
    // itself.
    std::size_t ps_times = 3;
    // Values other than lats replace the latitudes of the whole file that receives PHIS, so that
    // file must hold no other field if only the geopotential is to move. Four values fit the 1-D
    // lat only.
    std::vector<double> phis_lats = lats;
    // expected() uses phis_at without this factor, so a test that compares psl with it must leave
    // the scale at 1.
    double phis_scale = 1.0;  // below 1: lower ground, sea-level pressures kelmar finds plausible
};

// The model's coordinates over (lat, lon), or 2-D ones over (y, x) with a
// grid mapping.
NcFile coordinates(const Model& m) {
    NcFile c;
    // The 2-D case needs other dimension names: a variable named like its own dimension is a 1-D
    // coordinate variable in NetCDF, and lat and lon are not that there.
    const std::string y = m.curvilinear ? "y" : "lat", x = m.curvilinear ? "x" : "lon";
    c.dims = {{"time", hours.size()}, {"lev", 4}, {y, 4}, {x, 4}};
    c.vars.push_back(
        {"time",
         {"time"},
         hours,
         NC_DOUBLE,
         {{"units", "hours since 1990-01-01"}, {"calendar", "noleap"}, {"axis", "T"}}});
    // The level pressure is a * P0 + b * PS: for the first level at 97000 Pa, 0.05 * 100000 + 0.15
    // * 97000 = 19550 Pa. The terms name PS even where the file has none, with lnsp or in ta.nc,
    // and those runs must succeed all the same.
    c.vars.push_back({"lev",
                      {"lev"},
                      {0.2, 0.5, 0.85, 0.995},
                      NC_DOUBLE,
                      {{"standard_name", "atmosphere_hybrid_sigma_pressure_coordinate"},
                       {"positive", "down"},
                       {"formula_terms", "a: hyam b: hybm p0: P0 ps: PS"}}});
    c.vars.push_back({"hyam", {"lev"}, hyam});
    c.vars.push_back({"hybm", {"lev"}, hybm});
    // A scalar: no dimensions and one value. It is in Pa while PS is in hPa, so the two units have
    // to be read separately.
    c.vars.push_back({"P0", {}, {100000.0}, NC_DOUBLE, {{"units", "Pa"}}});
    if (!m.curvilinear) {
        c.vars.push_back(
            {"lat", {"lat"}, lats, NC_DOUBLE, {{"units", "degrees_north"}, {"axis", "Y"}}});
        // lat carries an axis attribute and lon a long_name, so the value test can see both reach
        // the output.
        c.vars.push_back({"lon",
                          {"lon"},
                          lons,
                          NC_DOUBLE,
                          {{"units", "degrees_east"}, {"long_name", "longitude"}}});
        return c;
    }
    std::vector<double> lat2, lon2;
    // Latitude and longitude both change along both dimensions, so no pair of 1-D axes could stand
    // for this grid: at j = 1, i = 2 the point is 21 N, 1 E. The comma makes the two push_back
    // calls one statement, which the loops without braces depend on.
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t i = 0; i < 4; ++i)
            lat2.push_back(lats[j] + 0.5 * static_cast<double>(i)),
                lon2.push_back(lons[i] + static_cast<double>(j));
    c.vars.push_back({"lat",
                      {"y", "x"},
                      lat2,
                      NC_DOUBLE,
                      {{"units", "degrees_north"}, {"standard_name", "latitude"}}});
    c.vars.push_back({"lon",
                      {"y", "x"},
                      lon2,
                      NC_DOUBLE,
                      {{"units", "degrees_east"}, {"standard_name", "longitude"}}});
    // A grid mapping variable only holds attributes, hence no dimensions and no values. The pole's
    // latitude is a number and goes in the second map, apart from the text attributes.
    c.vars.push_back({"crs",
                      {},
                      {},
                      NC_INT,
                      {{"grid_mapping_name", "rotated_latitude_longitude"}},
                      {{"grid_north_pole_latitude", 40.0}}});
    return c;
}

// Appends the chosen fields to a file that already has its dimensions and coordinates. The three
// flags let one function serve the single file, the three files and the refusals that split off
// the geopotential.
void add_fields(const Model& m, NcFile& file, bool ta, bool ps, bool phis) {
    const std::string y = m.curvilinear ? "y" : "lat", x = m.curvilinear ? "x" : "lon";
    std::map<std::string, std::string> grid;
    // On (y, x) nothing in the dimension names leads to lat and lon, so each field has to name
    // them, and its grid mapping, in attributes.
    if (m.curvilinear) grid = {{"coordinates", "lat lon"}, {"grid_mapping", "crs"}};
    // The map is taken by value so the shared attributes can be added to a copy. insert keeps an
    // entry already there, so a field's own attribute would win over a shared one.
    auto with = [&](std::map<std::string, std::string> text) {
        text.insert(grid.begin(), grid.end());
        return text;
    };
    if (ta)
        file.vars.push_back({"T",
                             {"time", "lev", y, x},
                             grid_values(3, 4, ta_at),
                             NC_FLOAT,
                             with({{"standard_name", "air_temperature"}, {"units", m.ta_units}})});
    // A NetCDF dimension has one length, so a pressure with fewer times than T cannot use time as
    // well.
    const std::string ps_time = m.ps_times == hours.size() ? "time" : "time2";
    if (ps && m.pressure == Pressure::hpa)
        file.vars.push_back(
            {"PS",
             {ps_time, y, x},
             grid_values(m.ps_times, 1,
                         [](auto t, auto, auto j, auto i) { return ps_at(t, j, i) / 100.0; }),
             NC_FLOAT,
             with({{"standard_name", "surface_air_pressure"}, {"units", "hPa"}})});
    // Written without units or standard_name, leaving only the name and the long_name to tell what
    // it is.
    if (ps && m.pressure == Pressure::lnsp)
        file.vars.push_back(
            {"lnsp",
             {ps_time, y, x},
             grid_values(m.ps_times, 1,
                         [](auto t, auto, auto j, auto i) { return std::log(ps_at(t, j, i)); }),
             NC_FLOAT,
             with({{"long_name", "Logarithm of surface pressure"}})});
    if (phis)
        file.vars.push_back(
            {"PHIS",
             {y, x},
             grid_values(1, 1,
                         [&](auto, auto, auto j, auto i) { return m.phis_scale * phis_at(j, i); }),
             NC_FLOAT,
             with({{"standard_name", "surface_geopotential"}, {"units", "m2 s-2"}})});
    // Done on the file, not on the field: any field sharing this file moves to the new latitudes
    // with PHIS.
    if (phis && m.phis_lats != lats) file.var("lat").values = m.phis_lats;
}

std::vector<std::string> write_model(const support::TempDir& dir, const Model& m, bool one_file,
                                     int mode = NC_NETCDF4) {
    if (one_file) {
        NcFile file = coordinates(m);
        add_fields(m, file, true, true, true);
        model_test::write_netcdf(dir / "model.nc", file, mode);
        return {"model.nc"};
    }
    const char* names[] = {"ta.nc", "ps.nc", "phis.nc"};
    for (int which = 0; which < 3; ++which) {
        NcFile file = coordinates(m);
        add_fields(m, file, which == 0, which == 1, which == 2);
        model_test::write_netcdf(dir / names[which], file, mode);
    }
    return {"ta.nc", "ps.nc", "phis.nc"};
}

// The reduction at the lowest level (code 995) of the values as the file
// stores them.
double expected(const Model& m, std::size_t t, std::size_t j, std::size_t i) {
    // Follows the rounding of the stored variable, because the comparison is exact. With lnsp the
    // logarithm itself is rounded; in hPa the pressure is rounded first and scaled after: 982.7 is
    // stored as 982.70001220703125, so the reduction starts from about 98270.00122 Pa, not 98270.
    const double lnsp = m.pressure == Pressure::lnsp
                            ? static_cast<double>(f(std::log(ps_at(t, j, i))))
                            : std::log(static_cast<double>(f(ps_at(t, j, i) / 100.0)) * 100.0);
    // Index 3 is the lowest level, the one kelmar takes when no --level-up is given.
    return model_test::reduced(f(ta_at(t, 3, j, i)), lnsp, f(phis_at(j, i)), 0.995);
}

struct Case {
    bool one_file;
    Pressure pressure;
    bool curvilinear;
    bool double_precision;
    int mode;
};

// GoogleTest finds this through the argument's namespace, so it must stay in the namespace of
// Case; without it a failing case would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << (c.one_file ? "one file" : "three files")
        << (c.pressure == Pressure::lnsp ? ", lnsp" : ", ps in hPa")
        << (c.curvilinear ? ", 2-D lat/lon" : "") << (c.double_precision ? ", --double" : "")
        << ", mode " << c.mode;
}

class NetcdfModel : public ::testing::TestWithParam<Case> {};

TEST_P(NetcdfModel, PslOnTheInputsOwnCoordinatesValueByValue) {
    const Case& c = GetParam();
    Model m;
    m.pressure = c.pressure;
    m.curvilinear = c.curvilinear;
    support::TempDir dir;
    auto args = write_model(dir, m, c.one_file, c.mode);
    // Going in at the front moves the first input from args[0] to args[1], which the choice of the
    // input file below takes into account.
    if (c.double_precision) args.insert(args.begin(), "--double");
    args.push_back("psl.nc");
    const auto run = model_test::kelmar_model(dir, args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto out = dir / "psl.nc", in = dir / args[c.double_precision ? 1 : 0];
    // Compared exactly and in order: longitudes must come back from -180, not from 0, and
    // latitudes still north first.
    for (const char* var : {"lat", "lon", "time"})
        EXPECT_EQ(model_test::nc_values(out, var), model_test::nc_values(in, var)) << var;
    EXPECT_EQ(model_test::nc_text(out, "time", "units"), "hours since 1990-01-01");
    EXPECT_EQ(model_test::nc_text(out, "time", "calendar"), "noleap");
    EXPECT_EQ(model_test::nc_text(out, "psl", "units"), "Pa");
    EXPECT_EQ(model_test::nc_text(out, "psl", "standard_name"), "air_pressure_at_mean_sea_level");
    if (c.curvilinear) {
        EXPECT_EQ(model_test::nc_text(out, "psl", "grid_mapping"), "crs");
        EXPECT_EQ(model_test::nc_text(out, "crs", "grid_mapping_name"),
                  "rotated_latitude_longitude");
        EXPECT_EQ(model_test::nc_text(out, "psl", "coordinates"), "lat lon");
    } else {
        EXPECT_EQ(model_test::nc_text(out, "lat", "axis"), "Y");
        EXPECT_EQ(model_test::nc_text(out, "lon", "long_name"), "longitude");
    }
    const std::string history = model_test::nc_text(out, nullptr, "history");
    EXPECT_NE(history.find("kelmar-model"), std::string::npos) << history;
    // The input's history has to stay at the end, with the new entry on a line above it.
    EXPECT_TRUE(history.ends_with("\nthe model")) << history;
    const auto psl = model_test::nc_values(out, "psl");
    // Has to stop the test on a wrong size, since the loop below indexes up to 47 without a check.
    ASSERT_EQ(psl.size(), 3u * 16u);
    for (std::size_t t = 0; t < 3; ++t)
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t i = 0; i < 4; ++i) {
                const double want = expected(m, t, j, i);
                // Even the float output must match to the last bit: the expected value is worked
                // out in double and rounded once at the end. Time 2, latitude 3, longitude 1 is
                // element (2 * 4 + 3) * 4 + 1 = 45.
                EXPECT_EQ(psl[(t * 4 + j) * 4 + i],
                          c.double_precision ? want : static_cast<double>(f(want)))
                    << "time " << t << " lat " << j << " lon " << i;
            }
}

// A selection, not the full product: between them the cases cover four file formats (0 is
// classic), both kinds of pressure, both kinds of grid, one file and three, and both precisions.
INSTANTIATE_TEST_SUITE_P(Files, NetcdfModel,
                         ::testing::Values(Case{true, Pressure::hpa, false, false, NC_NETCDF4},
                                           Case{false, Pressure::hpa, false, true, 0},
                                           Case{true, Pressure::lnsp, false, true, NC_64BIT_OFFSET},
                                           Case{false, Pressure::lnsp, true, false, NC_NETCDF4},
                                           Case{true, Pressure::hpa, true, true,
                                                NC_NETCDF4 | NC_CLASSIC_MODEL}));

TEST(NetcdfModelLevels, AFillValueOnALevelNotNeededIsNeverRead) {
    support::TempDir dir;
    NcFile file = coordinates(Model{});
    add_fields(Model{}, file, true, true, true);
    Var& ta = file.var("T");
    ta.numbers["_FillValue"] = 1e20;
    // Element 0 is T(time=0, lev=0, lat=0, lon=0), the place the refusal below must name.
    ta.values[0] = 1e20;  // time 0, the top level: kelmar takes the lowest
    model_test::write_netcdf(dir / "model.nc", file);
    const auto lowest = model_test::kelmar_model(dir, {"model.nc", "psl.nc"});
    EXPECT_EQ(lowest.exit_status, 0) << lowest.err;
    // The option counts upwards from the lowest level, so with four levels 3 is the top one, and
    // the same file that passed above must now be refused.
    const auto top = model_test::kelmar_model(dir, {"--level-up=3", "model.nc", "top.nc"});
    EXPECT_EQ(top.exit_status, 1);
    EXPECT_NE(top.err.find("model.nc: T: 1 missing, fill or unusable value"), std::string::npos)
        << top.err;
    EXPECT_NE(top.err.find("the first at T(time=0, lev=0, lat=0, lon=0)"), std::string::npos)
        << top.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "top.nc"));
}

// change runs after coordinates() and before add_fields(): it can alter the file directly, or
// Model settings that add_fields reads, but setting curvilinear here would come too late for the
// coordinates. reason may stand anywhere in standard error.
struct Refusal {
    std::string name, reason;
    std::function<void(Model&, NcFile&)> change;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class NetcdfRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(NetcdfRefusal, ExitsOneNamingTheVariable) {
    const Refusal& r = GetParam();
    support::TempDir dir;
    Model m;
    NcFile file = coordinates(m);
    r.change(m, file);
    // One file has one lat, so other latitudes for the geopotential need a second file. PHIS is
    // then left out here and written to phis.nc below, with T and PS keeping the usual grid.
    add_fields(m, file, true, true, m.phis_lats == lats);
    model_test::write_netcdf(dir / "model.nc", file);
    std::vector<std::string> args = {"model.nc"};
    if (m.phis_lats != lats) {
        NcFile phis = coordinates(m);
        add_fields(m, phis, false, false, true);
        model_test::write_netcdf(dir / "phis.nc", phis);
        args.push_back("phis.nc");
    }
    args.push_back("psl.nc");
    const auto run = model_test::kelmar_model(dir, args);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(run.err.find(r.reason), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "psl.nc"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NetcdfRefusal,
    ::testing::Values(
        Refusal{"degC", "model.nc: T: air_temperature in units \"degC\"; kelmar-model takes K",
                [](Model& m, NcFile&) { m.ta_units = "degC"; }},
        Refusal{"times differ", "the times differ: model.nc: T has 3 times, model.nc: PS 2",
                [](Model& m, NcFile& f) {
                    // The setting only renames the pressure's time dimension; the dimension and
                    // its coordinate variable have to be added here by hand, both with length 2.
                    m.ps_times = 2;
                    f.dims.push_back({"time2", 2});
                    f.vars.push_back({"time2",
                                      {"time2"},
                                      {0.0, 6.0},
                                      NC_DOUBLE,
                                      {{"units", "hours since 1990-01-01"}}});
                }},
        Refusal{
            "grids differ",
            "the grids differ: model.nc: T is 4 x 4, phis.nc: PHIS is 4 x 4 at other latitudes or longitudes",
            [](Model& m, NcFile&) {
                // Same shape, with one latitude off by a degree, so comparing sizes alone would
                // let it through.
                m.phis_lats = {61.0, 20.0, -20.0, -60.0};
            }},
        Refusal{"no surface pressure", "no surface pressure (NetCDF lnsp or surface_air_pressure",
                [](Model& m, NcFile&) { m.pressure = static_cast<Pressure>(7); }}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name, so the
        // spaces have to go.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(NetcdfModelInput, AFileNeitherNetcdfNorGribIsRefusedByName) {
    support::TempDir dir;
    support::write_file(dir / "notes.txt", "a model's notes\n");
    const auto run = model_test::kelmar_model(dir, {"notes.txt", "psl.nc"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(
        run.err,
        "kelmar-model: notes.txt: neither NetCDF (classic, 64-bit offset, NetCDF-4) nor GRIB\n");
}

TEST(NetcdfModelInput, AnOutputThatCannotBeWrittenIsRefusedAndTheRunEnds) {
    support::TempDir dir;
    write_model(dir, Model{}, true);
    const auto run = model_test::kelmar_model(dir, {"model.nc", "nodir/psl.nc"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "kelmar-model: cannot write nodir/psl.nc: No such file or directory\n");
    // The listing shows that no temporary file stays behind either.
    EXPECT_EQ(support::files_in(dir.path()), (std::set<std::string>{"model.nc"}));
}

// A full disk under the output, or under the private directory of the
// dataset files (TMPDIR): exit status 1 naming the file that could not be
// written and the system's reason (the netCDF library's own words for it,
// "Permission denied" or "HDF error", would mislead), and nothing left on
// the disk.
TEST(NetcdfModelInput, AFullDiskEndsNamingTheFileAndTheSystemsReason) {
    support::TempDir dir;
    // Declared after dir, so it is destroyed first, while the directory that holds it still
    // exists.
    companion_test::TinyFileSystem disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    // The input lies beside the small disk, not on it, and is written before the disk is filled,
    // so only kelmar-model's own writing can fail.
    write_model(dir, Model{}, true);
    disk.fill("filler");
    const auto output = model_test::kelmar_model(dir, {"model.nc", "disk/psl.nc"});
    EXPECT_EQ(output.exit_status, 1) << output.err;
    // The first line: the sanitizers' build adds its report of the
    // library's suppressed leaks after it.
    EXPECT_EQ(
        output.err.rfind("kelmar-model: cannot write disk/psl.nc: No space left on device\n", 0),
        0u)
        << output.err;
    // The reverse of the first run: the output goes to the roomy directory and only TMPDIR is on
    // the full disk.
    const auto work =
        support::run_program_in_env(MODEL_BINARY, {"model.nc", "psl.nc"}, dir.path(),
                                    {{"TMPDIR", (dir / "disk").string()}}, 60, "kelmar-model");
    EXPECT_EQ(work.exit_status, 1) << work.err;
    // The name of the file inside TMPDIR is not known here, so the line is checked by its start
    // and, below, by its end.
    EXPECT_EQ(work.err.rfind("kelmar-model: cannot write " + (dir / "disk").string() + "/", 0), 0u)
        << work.err;
    const std::string first_line = work.err.substr(0, work.err.find('\n'));
    EXPECT_TRUE(first_line.ends_with(": No space left on device")) << work.err;
    EXPECT_EQ(support::files_in(dir / "disk"), std::set<std::string>{"filler"});
    EXPECT_EQ(support::files_in(dir.path()), (std::set<std::string>{"disk", "model.nc"}));
}

TEST(NetcdfModelKelmar, AFailureOfKelmarEndsWith134AndItsReport) {
    support::TempDir dir;
    write_model(dir, Model{}, true);
    // One step above the top of four levels. It passes as a whole number on the command line and
    // fails only in kelmar, so the status is neither the 2 of a bad line nor the 1 of a refused
    // input, and the report appears without --report.
    const auto run = model_test::kelmar_model(dir, {"--level-up=4", "model.nc", "psl.nc"});
    EXPECT_EQ(run.exit_status, 134);
    EXPECT_NE(run.err.find(" GAM= 0.650E-02 TEMP. LEVEL USED IS ILEV - 4 + 1/2\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("*  END  KELMAR  *"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("-99\n"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "psl.nc"));
}

TEST(NetcdfModelKelmar, TheReportOnRequestAndTheCardFromTheOptions) {
    support::TempDir dir;
    write_model(dir, Model{}, true);
    const auto run = model_test::kelmar_model(
        dir, {"--report", "--lapse-rate=5E-3", "--keep=work", "model.nc", "psl.nc"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The lapse rate stands on the card as it was typed, 5E-3, not rewritten as 0.005; the report
    // below shows that kelmar read it as 0.500E-02.
    EXPECT_EQ(support::read_file(dir / "work" / "card"), "PMSL            5E-3    0\n");
    EXPECT_NE(run.err.find(" GAM= 0.500E-02 TEMP. LEVEL USED IS ILEV - 0 + 1/2\n"),
              std::string::npos)
        << run.err;
    // One field for each of the three times.
    EXPECT_NE(run.err.find("0    3 FIELDS SAVED\n"), std::string::npos) << run.err;
    const auto psl = model_test::nc_values(dir / "psl.nc", "psl");
    ASSERT_EQ(psl.size(), 48u);
    // One point is enough to show that the rate was used. This one lies on high ground, with
    // geopotential 27000 + 1500 = 28500 m2 s-2.
    const double lnsp = std::log(static_cast<double>(f(ps_at(2, 3, 1) / 100.0)) * 100.0);
    EXPECT_EQ(psl[(2 * 4 + 3) * 4 + 1],
              f(model_test::reduced(f(ta_at(2, 3, 3, 1)), lnsp, f(phis_at(3, 1)), 0.995, 0.005)));
}

// kelmar's warnings always reach standard error; under --strict a run that
// warned exits 1 and leaves neither the result nor its temporary file, by
// the streamed run and by the one of --keep alike.
struct Warned {
    std::string name;
    std::vector<std::string> options;
    int exit_status;
    std::string warning;  // the start of the first warning line, "" for none
};

class NetcdfModelWarnings : public testing::TestWithParam<Warned> {};

TEST_P(NetcdfModelWarnings, ShownAlwaysAndFatalUnderStrict) {
    const Warned& c = GetParam();
    support::TempDir dir;
    // At a tenth of the height the highest point has 3150 m2 s-2, which keeps the plain runs free
    // of warnings; any warning then comes from the case's own options.
    write_model(dir, Model{.phis_scale = 0.1}, true);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"model.nc", "psl.nc"});
    const auto run = model_test::kelmar_model(dir, args);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    const bool strict = std::find(args.begin(), args.end(), "--strict") != args.end();
    const std::string first = "*** WARNING *** KELMAR: " + c.warning;
    if (c.warning.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        // The warning has to open standard error, because the line cut out next is quoted whole,
        // prefix included, in the verdict of --strict.
        ASSERT_EQ(run.err.rfind(first, 0), 0u) << run.err;
        const std::string line = run.err.substr(0, run.err.find('\n'));
        const std::string verdict =
            "kelmar-model: --strict: 1 warning(s) from kelmar: " + line + "\n";
        // Checks both ways: the verdict must close the output under --strict and must be absent
        // without it. The count is 1 although the run has three times.
        EXPECT_EQ(run.err.ends_with(verdict), strict) << run.err;
    }
    EXPECT_EQ(std::filesystem::exists(dir / "psl.nc"), c.exit_status == 0);
    // Only names with this prefix are refused, since the --keep cases rightly leave their work
    // directory.
    for (const std::string& name : support::files_in(dir.path()))
        EXPECT_FALSE(name.starts_with(".kelmar-model")) << name;
}

// The rate of 0.5 K/m is far above the 6.5E-3 that kelmar's report shows by default, and
// --level-up=3 picks the top level, code 200. Both warn, yet the run still succeeds unless
// --strict is given.
INSTANTIATE_TEST_SUITE_P(
    Runs, NetcdfModelWarnings,
    testing::Values(
        Warned{"plain", {}, 0, ""}, Warned{"strict", {"--strict"}, 0, ""},
        Warned{"strict_kept", {"--strict", "--keep=work"}, 0, ""},
        Warned{"lapse_rate", {"--lapse-rate=0.5"}, 0, "THE LAPSE RATE GAM = 0.500E+00 K/M"},
        Warned{"lapse_rate_strict",
               {"--lapse-rate=0.5", "--strict"},
               1,
               "THE LAPSE RATE GAM = 0.500E+00"},
        Warned{"lapse_rate_strict_kept",
               {"--strict", "--keep=work", "--lapse-rate=0.5"},
               1,
               "THE LAPSE RATE"},
        Warned{"level", {"--level-up=3"}, 0, "THE CHOSEN LEVEL 200 HAS SIGMA"},
        Warned{"level_strict", {"--level-up=3", "--strict"}, 1, "THE CHOSEN LEVEL 200 HAS SIGMA"}),
    [](const auto& info) { return info.param.name; });

struct BadLine {
    std::vector<std::string> args;
    std::string reason;
};

class ModelCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(ModelCommandLine, ExitsTwoWithTheReason) {
    support::TempDir dir;
    // A good input is there for each line, so the refusal is about the arguments; the case naming
    // model.nc twice also needs the file to exist.
    write_model(dir, Model{}, true);
    const auto run = model_test::kelmar_model(dir, GetParam().args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find("kelmar-model: " + GetParam().reason), std::string::npos) << run.err;
    // The unchanged listing shows that a bad line is refused before anything is written.
    EXPECT_EQ(support::files_in(dir.path()), (std::set<std::string>{"model.nc"}));
}

// 0.00650000001 is a valid number but 13 characters long, so it is turned down for its length
// alone. A lone model.nc counts as an input, which leaves the output missing.
INSTANTIATE_TEST_SUITE_P(
    Lines, ModelCommandLine,
    ::testing::Values(
        BadLine{{}, "no input files and no output"},
        BadLine{{"model.nc"}, "no output file after the inputs"},
        BadLine{{"model.nc", "psl.txt"}, "cannot tell the output's format by its name psl.txt"},
        BadLine{{"--format=png", "model.nc", "psl"}, "--format=png: give netcdf or grib"},
        BadLine{{"--lapse-rate=fast", "model.nc", "psl.nc"}, "--lapse-rate=fast: give a number"},
        BadLine{{"--lapse-rate=0.00650000001", "model.nc", "psl.nc"},
                "--lapse-rate=0.00650000001: give a number in K/m of at most 10 characters"},
        BadLine{{"--level-up=one", "model.nc", "psl.nc"}, "--level-up=one: give a whole number"},
        BadLine{{"--levels=3", "model.nc", "psl.nc"}, "unknown option --levels=3"},
        BadLine{{"model.nc", "model.nc"},
                "model.nc and model.nc are the same file: the output would replace the input"}));

}  // namespace

namespace {

// A quarter-degree grid, 1440 x 721 = 1038240 points, beyond the default
// field capacity: kelmar-model sets KELMAR_FIELD_POINTS for its kelmar.
TEST(NetcdfModelLargeGrid, AQuarterDegreeGridNeedsNoRebuild) {
    constexpr std::size_t n = 1440 * 721;
    const NcFile file = model_test::grid_file({1440, 721, 2, NC_DOUBLE});
    // Taken by position, so they depend on grid_file listing temperature, surface pressure and
    // geopotential as its fifth to seventh variables. As references they avoid copying large
    // arrays, and file must outlive them.
    const std::vector<double>&ta = file.vars[4].values, &ps = file.vars[5].values,
          &phis = file.vars[6].values;
    support::TempDir dir;
    model_test::write_netcdf(dir / "large.nc", file);
    const auto run = model_test::kelmar_model(dir, {"--double", "large.nc", "psl.nc"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto psl = model_test::nc_values(dir / "psl.nc", "psl");
    ASSERT_EQ(psl.size(), 2 * n);
    // A step of 997 checks 1042 points for each time instead of over a million; it shares no
    // factor with 1440, so the points wander across the longitudes. The file has two levels with
    // the lower one second, so T at time 1 starts at (1 * 2 + 1) * n. Values are stored as double
    // and need no f().
    for (std::size_t t = 0; t < 2; ++t)
        for (std::size_t p = 0; p < n; p += 997)
            ASSERT_EQ(psl[t * n + p], model_test::reduced(ta[(t * 2 + 1) * n + p],
                                                          std::log(ps[t * n + p]), phis[p], 0.99))
                << "time " << t << " point " << p;
}

}  // namespace

namespace {

// The temperature and the surface pressure are converted while kelmar
// runs, the geopotential by the surface pressure's process before kelmar
// starts: a fill value found then (at the first time, before kelmar starts,
// or at the last) still ends the run with exit 1, the variable and the
// value's place named, no output and no temporary directory left.
struct FillWhileStreaming {
    // Becomes the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* var;
    std::size_t index;  // of the fill value among the variable's values
    const char* place;
};

class NetcdfModelStreaming : public ::testing::TestWithParam<FillWhileStreaming> {};

TEST_P(NetcdfModelStreaming, AFillValueFoundWhileKelmarRunsIsARefusal) {
    const FillWhileStreaming c = GetParam();
    support::TempDir dir;
    NcFile file = coordinates(Model{});
    add_fields(Model{}, file, true, true, true);
    Var& v = file.var(c.var);
    // No field here has -1 as a real value (T starts at 220, PS at 970 hPa, PHIS at 0), so exactly
    // one value counts as missing, as the message must say.
    v.numbers["_FillValue"] = -1.0;
    v.values[c.index] = -1.0;
    model_test::write_netcdf(dir / "model.nc", file);
    // An empty TMPDIR of its own lets the last check see anything the run leaves there.
    std::filesystem::create_directory(dir / "tmp");
    // env sets TMPDIR for the program it starts and leaves the test's own environment alone.
    const auto run = support::run_program(
        "/usr/bin/env", {"TMPDIR=" + (dir / "tmp").string(), MODEL_BINARY, "model.nc", "psl.nc"},
        dir.path(), "", 60, "env");
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(run.err.find("kelmar-model: model.nc: " + std::string(c.var) +
                           ": 1 missing, fill or unusable value"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(std::string("the first at ") + c.place), std::string::npos) << run.err;
    // The search is case-sensitive, so the kelmar-model prefix of the message does not match;
    // kelmar's own report and warnings, in capitals, would.
    EXPECT_EQ(run.err.find("KELMAR"), std::string::npos)
        << run.err;  // kelmar's end is not the reason
    EXPECT_FALSE(std::filesystem::exists(dir / "psl.nc"));
    EXPECT_TRUE(support::files_in(dir / "tmp").empty());
}

// Point 5 of a 4 x 4 grid is latitude 1, longitude 1. For T, (2 * 4 + 3) * 16 + 5 = 181 is time 2,
// level 3, and 3 * 16 + 5 = 53 is time 0, level 3. T must be hit on level 3, as a fill value on a
// level that is not needed goes unnoticed.
INSTANTIATE_TEST_SUITE_P(
    Inputs, NetcdfModelStreaming,
    ::testing::Values(FillWhileStreaming{"SurfacePressureAtTheLastTime", "PS", 2 * 16 + 5,
                                         "PS(time=2, lat=1, lon=1)"},
                      FillWhileStreaming{"TemperatureAtTheLastTime", "T", (2 * 4 + 3) * 16 + 5,
                                         "T(time=2, lev=3, lat=1, lon=1)"},
                      FillWhileStreaming{"Geopotential", "PHIS", 5, "PHIS(lat=1, lon=1)"},
                      FillWhileStreaming{"TemperatureAtTheFirstTime", "T", 3 * 16 + 5,
                                         "T(time=0, lev=3, lat=1, lon=1)"}),
    [](const ::testing::TestParamInfo<FillWhileStreaming>& info) { return info.param.name; });

}  // namespace
