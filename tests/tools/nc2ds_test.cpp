// nc2ds: CF NetCDF files written here with the netCDF C library, converted
// and read back with the toolkit's getfld2 value by value; every refusal;
// the round trips with ds2nc; kelmar run on what nc2ds writes.
#include "driver/exponential.h"
#include "nc2ds_fixtures.h"

namespace {

using namespace nc2ds_test;

// ---- conversions read back value by value ----

TEST(Nc2ds, KelmarInputsFromCfFilesReadBackValueByValue) {
    // Between them the cases take each of the three vertical forms, both directions of latitude,
    // longitude and level, pressures in Pa, hPa and kPa, both kinds of orography, and one file as
    // well as three.
    const struct {
        const char* what;
        Model model;
    } cases[] = {
        {"sigma, levels top first, ps in Pa, surface_altitude in m", sigma_model()},
        {"hybrid a/b/p0, levels bottom first, latitudes north-first, ps in hPa, geopotential",
         hybrid_a_model()},
        {"hybrid ap/b without p0, three files, lon-major dimensions, longitudes decreasing, floats",
         hybrid_ap_model()},
        {"hybrid ap in hPa with p0, ps in kPa", hybrid_ap_p0_model()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        const auto files = write_files(dir, model_files(c.model));
        // The directory "in" does not exist yet: nc2ds has to make it.
        const auto r = nc2ds(dir, kelmar_args(files, "in"));
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        expect_fields(dir / "in/temp.d", expected_temp(c.model), c.what);
        expect_fields(dir / "in/lnsp.d", expected_lnsp(c.model), c.what);
        expect_fields(dir / "in/phis.d", expected_phis(c.model), c.what);
        // An exact set, so a temporary file left behind fails the test as surely as a missing
        // output.
        EXPECT_EQ(companion_test::files_in(dir / "in"),
                  (std::set<std::string>{"temp.d", "lnsp.d", "phis.d"}));
    }
}

TEST(Nc2ds, OneVariableTakesItsNameOrTheOneGiven) {
    support::TempDir dir;
    const Model m = hybrid_a_model();
    write_files(dir, model_files(m));
    auto r = nc2ds(dir, {"model.nc", "ta.d", "ta"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<Field> want = expected_temp(m);
    // A record name fills four characters, padded with blanks, and defaults to the variable's name
    // in capitals. The rest of expected_temp holds unchanged, because ta is in K and needs no
    // conversion in either form.
    for (Field& f : want) f.name = "TA  ";
    expect_fields(dir / "ta.d", want, "ta");
    r = nc2ds(dir, {"model.nc", "ps.d", "ps=PSFC"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Field> got = companions::read_fields(dir / "ps.d");
    // One record for each of the model's two times; got[1] is the second, at step 2.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].name, "PSFC");
    EXPECT_EQ(got[1].kind, "GRID");
    EXPECT_EQ(got[1].level, 1);
    EXPECT_EQ(got[1].nstep, 2);
    // The values as the file holds them: no conversion in this form.
    EXPECT_EQ(got[1].values.front(), ps_at(1, -60.0, 0.0) / 100.0);
}

TEST(Nc2ds, DensityAndStepsFromCfTime) {
    support::TempDir dir;
    Model m = sigma_model();
    m.time_units = "days since 1999-12-31";  // 1.5 days after: 2000-01-01 12:00
    // All three are exact in binary, so the hours since the start come out as 12, 18 and 24
    // without rounding.
    m.times = {1.5, 1.75, 2.0};
    write_files(dir, model_files(m));
    const auto r = nc2ds(dir, {"--density=2", "--step-length=6h", "--start=2000-01-01", "model.nc",
                               "ta.d", "ta=TEMP"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto got = companions::read_fields(dir / "ta.d");
    // Three times of four levels each, so records 0, 4 and 8 begin the three times and record 11
    // is the last level of the last.
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[0].nstep, 2);   // 12 hours after the start
    EXPECT_EQ(got[4].nstep, 3);   // 18 hours
    EXPECT_EQ(got[11].nstep, 4);  // 24 hours
    EXPECT_EQ(got[0].npack, 2);
    // Used for its values alone: expected_temp numbers the steps 1, 2, 3 and has a packing density
    // of 1, neither of which holds here.
    const auto want = expected_temp(m);
    // Density 2 packs the values with less precision than a double, so they are compared within a
    // tolerance rather than bit for bit.
    for (std::size_t i = 0; i < got[0].values.size(); ++i)
        EXPECT_NEAR(got[0].values[i], want[0].values[i], 1e-3);

    // Density 3 draws the toolkit writer's advisory, once, before the summary.
    const auto three = nc2ds(dir, {"--density=3", "model.nc", "ta3.d", "ta"});
    ASSERT_EQ(three.exit_status, 0) << three.err;
    EXPECT_EQ(three.out,
              "\n0 RECPK2 - ADVISORY: A PACKING DENSITY OF 3 IS DETECTED. RECOMMEND THE USE OF A\n"
              "                     PACKING DENSITY OF 2 INSTEAD; (BETTER ACCURACY FOR THE SAME\n"
              "                     DATA STORAGE SPACE).\n\n"
              "nc2ds: 12 GRID records \"TA\" (3 steps, 4 levels, 5 x 4) written to ta3.d\n");
    // The advisory does not change the request: the records still carry density 3.
    EXPECT_EQ(companions::read_fields(dir / "ta3.d").at(0).npack, 3);
}

TEST(Nc2ds, TimeAxesOfTwoFilesAgreeByTheirTimesNotTheirNumbers) {
    support::TempDir dir;
    Model m = hybrid_ap_model();
    std::vector<CfFile> files = model_files(m);
    // The second file of a split model. Changing its units and its numbers together leaves the
    // moments as they were: 0.25 days after 18:00 is midnight, the 0 hours of ta.nc, and 0.5 days
    // is its 6 hours.
    Var& time =
        files[1].var("time");  // the surface pressure's: 6 and 12 hours after 1999-12-31 18:00
    time.text["units"] = "days since 1999-12-31 18:00:00";
    time.values = {0.25, 0.5};
    const auto names = write_files(dir, files);
    const auto r = nc2ds(dir, kelmar_args(names, "in"));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The expectation comes from the unedited model, since the steps and the pressures must not
    // depend on how the times are written.
    expect_fields(dir / "in/lnsp.d", expected_lnsp(m), "ps in days");
}

TEST(Nc2ds, PackedValuesAreUnpackedAndTheirFillAndRangeAreMissing) {
    support::TempDir dir;
    Model m;
    m.times = {0.0};
    CfFile f{"packed.nc", {}, {}};
    // No levels: a surface pressure needs time, latitude and longitude alone.
    add_coordinates(m, f, true, false);
    Var ps{"ps",
           {"time", "lat", "lon"},
           {},
           NC_SHORT,
           {{"units", "Pa"}},
           {{"scale_factor", {0.5}}, {"add_offset", {90000.0}}, {"_FillValue", {-32767.0}}}};
    // Stored values from -9000 to 10000 in steps of 1000, one for each of the 4 x 5 points and all
    // within a short. They unpack to 85500 up to 95000.
    for (int i = 0; i < 20; ++i) ps.values.push_back(1000.0 * i - 9000.0);
    f.vars.push_back(ps);
    write_netcdf(dir / "packed.nc", f);
    auto r = nc2ds(dir, {"packed.nc", "ps.d", "ps"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<double> want;
    // The stored value times the scale, then plus the offset. The comparison below is by bits, so
    // the expectation has to be computed in this same order.
    for (double raw : ps.values) want.push_back(raw * 0.5 + 90000.0);
    const auto got = companions::read_fields(dir / "ps.d");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(companion_test::same_bits(got[0].values, want));

    // A valid range of the stored type bounds the stored values (10000 is
    // beyond it), and the fill value is missing whatever it unpacks to.
    f.vars.back().values[13] = -32767.0;
    // Index 13 is lat 2, lon 3 (2 * 5 + 3), and its fill value would unpack to 73616.5, a
    // believable pressure. Index 19 holds 10000, above the range, which makes two missing values.
    // Were the range applied to unpacked values, all 20 points would lie outside it.
    f.vars.back().numbers["valid_range"] = {-10000.0, 9000.0};
    write_netcdf(dir / "packed.nc", f);
    r = nc2ds(dir, {"packed.nc", "ps.d", "ps"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("packed.nc: ps: 2 missing or fill values"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the first at ps(time=0, lat=2, lon=3)"), std::string::npos) << r.err;
}

// ---- refusals ----

void no_change(std::vector<CfFile>&) {}
// Stands in a Refusal's model column where a case keeps the default sigma model; run_refused calls
// both hooks without testing them, so neither may be left empty.
void no_model_change(Model&) {}

// Each case starts from a model that converts, spoils one thing and lists parts of the message
// expected. The default model has 2 times, 4 levels, 4 latitudes and 5 longitudes, and the flat
// indexes and counts in the cases follow from these sizes.
TEST(Nc2ds, EveryRefusalNamesTheVariableAndWhatIsWrong) {
    const Refusal cases[] = {
        {"fill values",
         no_model_change,
         [](auto& f) {
             Var& ta = f[0].var("ta");
             ta.numbers["_FillValue"] = {-999.0};
             ta.values[1 * 80 + 2 * 20 + 3 * 5 + 4] = -999.0;  // time 1, lev 2, lat 3, lon 4
             // Position 31, ahead of the 139 set just before it. The message must give the first
             // in file order, whichever was set first here.
             ta.values[0 * 80 + 1 * 20 + 2 * 5 + 1] = -999.0;  // time 0, lev 1, lat 2, lon 1
         },
         {},
         {"model.nc: ta: 2 missing or fill values",
          "the first at ta(time=0, lev=1, lat=2, lon=1)"}},
        {"missing_value and NaN",
         no_model_change,
         [](auto& f) {
             Var& ps = f[0].var("ps");
             // The 1e20 goes to lat 1, lon 2 and the NaN to lat 0, lon 3, so the NaN is the first
             // reported. A NaN equals nothing, not even itself, so comparing with missing_value
             // cannot find it.
             ps.numbers["missing_value"] = {1e20};
             ps.values[7] = 1e20;
             ps.values[3] = std::nan("");
         },
         {},
         {"model.nc: ps: 2 missing or fill values", "the first at ps(time=0, lat=0, lon=3)"}},
        {"values outside valid_range",
         no_model_change,
         [](auto& f) {
             // The southernmost row runs from 600 to 888 m and stays inside the range. The other
             // rows begin at 1400 m, which makes 3 * 5 = 15 values outside, the first at lat 1,
             // lon 0.
             f[0].var("orog").numbers["valid_range"] = {0.0, 1000.0};
         },
         {},
         {"model.nc: orog: 15 missing or fill values", "the first at orog(lat=1, lon=0)"}},
        {"the netCDF default fill (values never written)",
         no_model_change,
         [](auto& f) { f[0].var("orog").values.clear(); },
         {},
         {"model.nc: orog: 20 missing or fill values", "the first at orog(lat=0, lon=0)"}},
        {"a surface pressure of 0",
         no_model_change,
         [](auto& f) { f[0].var("ps").values[5] = 0.0; },
         {},
         {"model.nc: ps: 1 surface pressures that are not above 0", "ps(time=0, lat=1, lon=0)"}},
        {"an unknown vertical coordinate",
         no_model_change,
         [](auto& f) { f[0].var("lev").text["standard_name"] = "air_pressure"; },
         {},
         {"model.nc: ta: the vertical coordinate lev (standard_name air_pressure) is not one nc2ds "
          "understands"}},
        {"a hybrid coordinate without b",
         [](Model& m) { m = hybrid_a_model(); },
         [](auto& f) { f[0].var("lev").text["formula_terms"] = "a: hyam p0: P0 ps: ps"; },
         {},
         {"model.nc: ta: the vertical coordinate lev: its formula_terms name no variable over lev for the term b"}},
        {"two levels of one code",
         [](Model& m) {
             // Different sigmas, but 995.1 and 995.4 both round to 995, and records of one step
             // are told apart by that code.
             m.sigma = {0.2, 0.5, 0.9951, 0.9954};
         },
         no_change,
         {},
         {"model.nc: ta: ",
          "levels 2 and 3 (sigma 0.9951 and 0.9954) have the same level code 995"}},
        {"a level below 0",
         [](Model& m) {
             m.sigma = {-0.1, 0.5, 0.85, 0.995};
         },
         no_change,
         {},
         {"model.nc: ta: ", "level 0 has sigma -0.1"}},
        {"grids that differ",
         [](Model& m) { m.split = true; },
         [](auto& f) {
             // The size stays 4 and one latitude moves by a degree, so comparing the sizes of the
             // grids would not notice it.
             f[1].var("lat").values = {-61.0, -20.0, 20.0, 60.0};
         },
         {},
         {"the grids differ: ta.nc: ta is 5 x 4, ps.nc: ps is 5 x 4 at other latitudes or longitudes"}},
        {"time axes that differ",
         [](Model& m) { m.split = true; },
         [](auto& f) {
             // Still two times, the second at 12 hours instead of 6: the count agrees and the
             // times do not.
             f[1].var("time").values = {0.0, 12.0};
         },
         {},
         {"the time axes differ: ta.nc: ta has 2 times, ps.nc: ps 2 at other times"}},
        {"a time axis in another calendar",
         [](Model& m) { m.split = true; },
         [](auto& f) { f[1].var("time").text["calendar"] = "360_day"; },
         {},
         {"the time axes differ", "in another calendar"}},
        {"a dimension without a coordinate variable",
         no_model_change,
         [](auto& f) {
             // Removes the variable alone. The dimension stays in dims, so ta, ps and orog can
             // still be defined over lon.
             f[0].vars.erase(std::find_if(f[0].vars.begin(), f[0].vars.end(),
                                          [](const Var& v) { return v.name == "lon"; }));
         },
         {},
         {"model.nc: ta: dimension lon has no coordinate variable"}},
        {"latitudes known only by their size",
         no_model_change,
         [](auto& f) { f[0].var("lat").text.clear(); },
         {},
         {"model.nc: ta: dimension lat is not time, level, latitude or longitude"}},
        {"an extra dimension",
         no_model_change,
         [](auto& f) {
             // A length of 1 leaves the number of values of ps as it is, so its data need no
             // change when the dimension is put in front.
             f[0].dims.push_back({"member", 1});
             f[0].vars.push_back(
                 {"member", {"member"}, {1.0}, NC_DOUBLE, {{"long_name", "member"}}, {}});
             // Taken after the push_back above, which may have moved the variables and left an
             // earlier reference dangling.
             Var& ps = f[0].var("ps");
             ps.dims.insert(ps.dims.begin(), "member");
         },
         {},
         {"model.nc: ps: dimension member is not time, level, latitude or longitude"}},
        {"two latitude dimensions",
         no_model_change,
         [](auto& f) {
             f[0].dims.push_back({"lat2", 4});
             f[0].vars.push_back(
                 {"lat2", {"lat2"}, {1, 2, 3, 4}, NC_DOUBLE, {{"standard_name", "latitude"}}, {}});
             Var& ps = f[0].var("ps");
             ps.dims = {"lat2", "lat", "lon"};
             // The new dimensions hold 4 * 4 * 5 = 80 points where time, lat and lon held 40. The
             // zeros appended matter only in giving write_netcdf enough values to read; the
             // dimensions are what the message is about.
             ps.values.resize(80);
         },
         {},
         {"model.nc: ps: dimensions lat2 and lat are both latitude"}},
        {"latitudes out of order",
         no_model_change,
         [](auto& f) {
             // The two middle latitudes are exchanged, so the axis rises, falls and rises again.
             f[0].var("lat").values = {-60.0, 20.0, -20.0, 60.0};
         },
         {},
         {"model.nc: ta: the coordinate lat is not strictly increasing or decreasing"}},
        {"no surface pressure",
         no_model_change,
         [](auto& f) { f[0].var("ps").text["standard_name"] = "air_pressure"; },
         {},
         {"no variable of standard_name surface_air_pressure in model.nc"}},
        {"no orography",
         no_model_change,
         [](auto& f) { f[0].var("orog").text.erase("standard_name"); },
         {},
         {"no variable of standard_name surface_geopotential or surface_altitude in model.nc"}},
        {"no temperature",
         no_model_change,
         [](auto& f) { f[0].var("ta").text.erase("standard_name"); },
         {},
         {"no variable of standard_name air_temperature in model.nc"}},
        {"a temperature in degrees Celsius",
         no_model_change,
         [](auto& f) { f[0].var("ta").text["units"] = "degC"; },
         {},
         {"model.nc: ta: air_temperature in units \"degC\"; nc2ds takes K"}},
        {"a surface pressure in unknown units",
         no_model_change,
         [](auto& f) { f[0].var("ps").text["units"] = "psi"; },
         {},
         {"model.nc: ps: surface_air_pressure in units \"psi\""}},
        {"an altitude in feet",
         no_model_change,
         [](auto& f) { f[0].var("orog").text["units"] = "ft"; },
         {},
         {"model.nc: orog: surface_altitude in units \"ft\"; nc2ds takes m"}},
        {"a surface pressure with levels",
         no_model_change,
         [](auto& f) {
             Var& ps = f[0].var("ps");
             ps.dims = {"time", "lev", "lat", "lon"};
             // A level dimension makes 2 * 4 * 4 * 5 = 160 points. The added ones get a plausible
             // pressure, which leaves the level dimension as the thing to refuse.
             ps.values.resize(160, 100000.0);
         },
         {},
         {"model.nc: ps: surface_air_pressure with a level dimension (lev)"}},
        {"times between steps",
         no_model_change,
         no_change,
         {"--step-length=4h", "--start=2000-01-01", "model.nc", "ta.d", "ta"},
         {"model.nc: ta: time[1] = 6 is not a whole number of steps of 14400 s from 2000-01-01 00:00:00"}},
        {"times in months",
         [](Model& m) { m.time_units = "months since 2000-01-01"; },
         no_change,
         {"model.nc", "ta.d", "ta"},
         {"model.nc: ta: the time coordinate time: time units \"months since 2000-01-01\": only seconds, "
          "minutes, hours and days"}},
        {"a variable without longitudes",
         no_model_change,
         no_change,
         {"model.nc", "ta.d", "lat"},
         {"model.nc: lat: has no longitude dimension (a coordinate with units degrees_east)"}},
        {"no such variable",
         no_model_change,
         no_change,
         {"model.nc", "x.d", "tas"},
         {"model.nc: no variable tas"}},
        {"not a NetCDF file",
         no_model_change,
         no_change,
         {"--kelmar", "missing.nc", "out"},
         {"cannot read missing.nc"}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory for each case, so that no file of an earlier one can hide or cause a
        // failure.
        support::TempDir dir;
        const support::RunResult r = run_refused(dir, c).run;
        // One newline means the reason is given on a single line, with no second message after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The outputs the cases could have made: out is the directory of the --kelmar form, ta.d
        // the file named by several single-variable command lines.
        EXPECT_FALSE(std::filesystem::exists(dir / "out/temp.d"));
        EXPECT_FALSE(std::filesystem::exists(dir / "ta.d"));
        const auto left = companion_test::files_in(dir.path());
        for (const std::string& f : left) EXPECT_EQ(f.find(".nc2ds-"), std::string::npos) << f;
        // The directory may or may not have been created by the time the input is refused. Either
        // is accepted, provided it holds nothing.
        if (std::filesystem::exists(dir / "out")) {
            EXPECT_TRUE(companion_test::files_in(dir / "out").empty());
        }
    }
}

TEST(Nc2ds, ARefusedRunKeepsTheOlderFilesAndASuccessfulOneReplacesThem) {
    support::TempDir dir;
    std::vector<CfFile> files = model_files(sigma_model());
    // A single NaN in ta is enough to refuse both forms, so one damaged file serves the two runs
    // below.
    files[0].var("ta").values[7] = std::nan("");
    write_files(dir, files);
    std::filesystem::create_directory(dir / "in");
    for (const char* name : {"ta.d", "in/temp.d", "in/lnsp.d", "in/phis.d"})
        support::write_file(dir / name, "older");
    EXPECT_EQ(nc2ds(dir, {"model.nc", "ta.d", "ta"}).exit_status, 1);
    EXPECT_EQ(nc2ds(dir, {"--kelmar", "model.nc", "in"}).exit_status, 1);
    // lnsp.d and phis.d are checked as well: their own inputs are good, yet none of the three may
    // be replaced when ta is refused.
    for (const char* name : {"ta.d", "in/temp.d", "in/lnsp.d", "in/phis.d"})
        EXPECT_EQ(support::read_file(dir / name), "older") << name;
    EXPECT_EQ(companion_test::files_in(dir / "in"),
              (std::set<std::string>{"temp.d", "lnsp.d", "phis.d"}));
    // Writes model.nc again without the NaN; the older outputs are still in place for the next run
    // to replace.
    write_files(dir, model_files(sigma_model()));
    ASSERT_EQ(nc2ds(dir, {"--kelmar", "model.nc", "in"}).exit_status, 0);
    expect_fields(dir / "in/phis.d", expected_phis(sigma_model()), "replaced");
}

// big.nc: the surface pressure of one time on one row of `points`
// longitudes; returns its model.
Model one_row_model(const support::TempDir& dir, std::size_t points) {
    Model m;
    m.lat = {0.0};
    m.lon.resize(points);
    // Evenly spaced from 0 to just under 360 degrees, so the longitudes increase strictly and none
    // occurs twice around the circle.
    for (std::size_t i = 0; i < points; ++i)
        m.lon[i] = 360.0 * static_cast<double>(i) / static_cast<double>(points);
    m.times = {0.0};
    CfFile f{"big.nc", {}, {}};
    add_coordinates(m, f, true, false);
    f.vars.push_back(ps_var(m));
    write_netcdf(dir / "big.nc", f);
    return m;
}

TEST(Nc2ds, AGridAtTheCapacityIsWrittenAndOneBeyondItRefused) {
    const std::size_t capacity = KELMAR_FIELD_POINTS;
    // The largest grid that fits and the smallest that does not, so a limit that is off by one
    // fails on one side or the other.
    for (std::size_t points : {capacity, capacity + 1}) {
        SCOPED_TRACE(points);
        support::TempDir dir;
        const Model m = one_row_model(dir, points);
        const auto r = nc2ds(dir, {"big.nc", "big.d", "ps"});
        if (points == capacity) {
            ASSERT_EQ(r.exit_status, 0) << r.err;
            const auto got = companions::read_fields(dir / "big.d");
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].dim1, static_cast<std::int64_t>(points));
            // The easternmost point, the last value of the record, would be wrong if the row were
            // cut short. ps is in Pa and this form converts nothing, so the value is exact.
            EXPECT_EQ(got[0].values.back(), ps_at(0, 0.0, m.lon.back()));
        } else {
            // The message has to give the grid's size, the capacity in force and the setting that
            // would be enough for this grid.
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_NE(
                r.err.find("big.nc: ps: a grid of " + std::to_string(points) +
                           " x 1 = " + std::to_string(points) +
                           " points is beyond the field capacity of " + std::to_string(capacity) +
                           " points (KELMAR_FIELD_POINTS=" + std::to_string(capacity) +
                           ", the build's setting); KELMAR_FIELD_POINTS=" + std::to_string(points) +
                           " or more"),
                std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("KELMAR_FIELD_POINTS"), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir / "big.d"));
        }
    }
}

// KELMAR_FIELD_POINTS in the environment is the capacity nc2ds converts
// for: a grid beyond the build's capacity within the setting is written;
// a setting that is not a capacity ends the run with status 2 before the
// file is read.
TEST(Nc2ds, TakesTheCapacityFromTheEnvironment) {
    // One point more than the build allows: the size the test above sees refused when the setting
    // is not given.
    const std::size_t points = static_cast<std::size_t>(KELMAR_FIELD_POINTS) + 1;
    support::TempDir dir;
    const Model m = one_row_model(dir, points);
    const auto run = [&](const std::string& setting) {
        return support::run_program_in_env(NC2DS_BINARY, {"big.nc", "big.d", "ps"}, dir.path(),
                                           {{"KELMAR_FIELD_POINTS", setting}}, 30, "nc2ds");
    };
    const auto refused = run("lots");
    EXPECT_EQ(refused.exit_status, 2);
    // A search from position 0 that must also match there: the message has to begin with this
    // text, and what follows it is left open.
    EXPECT_EQ(refused.err.rfind("nc2ds: KELMAR_FIELD_POINTS is \"lots\": give a whole number", 0),
              0u)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "big.d"));

    // The same file and command line as before; the setting alone decides the outcome.
    const auto taken = run(std::to_string(points));
    ASSERT_EQ(taken.exit_status, 0) << taken.err;
    const auto got = companions::read_fields(dir / "big.d");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].dim1, static_cast<std::int64_t>(points));
}

TEST(Nc2ds, ABadCommandLineGivesItsReasonAndTheUsageLine) {
    support::TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{}, "nc2ds: a NetCDF file, a dataset file and a variable are needed"},
        {{"a.nc", "a.d"}, "nc2ds: a NetCDF file, a dataset file and a variable are needed"},
        {{"a.nc", "a.d", "ta", "more"},
         "nc2ds: a NetCDF file, a dataset file and a variable are needed"},
        {{"--kelmar", "out"}, "nc2ds: --kelmar needs one or more NetCDF files and a directory"},
        {{"--density=5", "a.nc", "a.d", "ta"},
         "nc2ds: --density needs a packing density from 0 to 4, not 5"},
        {{"--density=", "a.nc", "a.d", "ta"},
         "nc2ds: --density needs a packing density from 0 to 4, not "},
        {{"--frobnicate", "a.nc", "a.d", "ta"}, "nc2ds: unknown option --frobnicate"},
        {{"--step-length=6h", "a.nc", "a.d", "ta"}, "nc2ds: --step-length and --start go together"},
        {{"--step-length=0h", "a.nc", "a.d", "ta"},
         "nc2ds: --step-length needs a positive whole number of s, m, h or d, not 0h"},
        {{"--start=2000-13-01", "a.nc", "a.d", "ta"},
         "nc2ds: --start needs a date YYYY-MM-DD[THH:MM[:SS]], not 2000-13-01"},
        {{"a.nc", "a.d", "ta=TEMPS"},
         "nc2ds: a record name has 1 to 4 characters without blanks, not \"TEMPS\""},
        {{"a.nc", "a.d", "ta="},
         "nc2ds: a record name has 1 to 4 characters without blanks, not \"\""},
        {{"a.nc", "a.d", "=TEMP"}, "nc2ds: the variable has no name: =TEMP"},
    };
    // None of the input files named exist, so a reason about the arguments also shows that they
    // are checked before a file is opened.
    for (const auto& c : cases) {
        const auto r = nc2ds(dir, c.args);
        // Status 2 is for a command line that cannot be used; an input that is refused gives 1.
        EXPECT_EQ(r.exit_status, 2) << c.line;
        // Compared whole: the reason, the usage line and the pointer to --help, in that order and
        // with nothing else.
        EXPECT_EQ(r.err, c.line +
                             "\nusage: nc2ds [OPTIONS] NETCDF_FILE DATASET_FILE VARIABLE[=NAME]\n"
                             "nc2ds --help tells more\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(companion_test::files_in(dir.path()).empty());
}

TEST(Nc2ds, HelpAndVersion) {
    support::TempDir dir;
    const auto help = nc2ds(dir, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(
        help.out.rfind("usage: nc2ds [OPTIONS] NETCDF_FILE DATASET_FILE VARIABLE[=NAME]\n", 0), 0u);
    EXPECT_EQ(nc2ds(dir, {"-h"}).out, help.out);
    const auto version = nc2ds(dir, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, std::string("nc2ds ") + KELMAR_VERSION + "\n");
}

// ---- round trips ----

TEST(Nc2ds, Ds2ncThenNc2dsGivesBackTheSameRecords) {
    // The time options of the two directions are kept apart so that the last case can read the
    // times with another step and start than they were written with. Without options the steps
    // themselves make the trip.
    const struct {
        const char* density;
        std::vector<std::string> ds2nc_time, nc2ds_time;
    } cases[] = {
        {"1", {}, {}},
        {"2", {}, {}},
        {"1",
         {"--step-length=6h", "--start=1979-01-01"},
         {"--step-length=6h", "--start=1979-01-01"}},
        {"1",
         {"--step-length=6h", "--start=1979-01-01"},
         {"--step-length=3h", "--start=1978-12-31T18:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("density ") + c.density +
                     (c.ds2nc_time.empty() ? "" : ", CF time"));
        support::TempDir dir;
        ASSERT_EQ(companions::dsgen(
                      dir, {"--grid=12x6", "--steps=3", std::string("--density=") + c.density})
                      .exit_status,
                  0);
        for (const char* name : {"temp", "lnsp", "phis"}) {
            SCOPED_TRACE(name);
            std::vector<std::string> to_nc = c.ds2nc_time;
            to_nc.insert(to_nc.end(),
                         {"--grid=gaussian", std::string(name) + ".d", std::string(name) + ".nc"});
            // phis makes the trip without the time options in both directions, even where the case
            // gives them for temp and lnsp.
            if (std::string(name) == "phis") to_nc = {"--grid=gaussian", "phis.d", "phis.nc"};
            auto r = ds2nc(dir, to_nc);
            ASSERT_EQ(r.exit_status, 0) << r.err;
            std::vector<std::string> back = c.nc2ds_time;
            if (std::string(name) == "phis") back.clear();
            // The density has to be the one dsgen used, or the packed records could not match byte
            // for byte. The variable is given without a name for the record, which then takes it
            // in capitals.
            back.insert(back.end(), {std::string("--density=") + c.density,
                                     std::string(name) + ".nc", std::string(name) + "2.d", name});
            r = nc2ds(dir, back);
            ASSERT_EQ(r.exit_status, 0) << r.err;
            // Whole files are compared, so the record headers, their order and the packing have to
            // come back as well as the values.
            const bool same = support::read_file(dir / (std::string(name) + ".d")) ==
                              support::read_file(dir / (std::string(name) + "2.d"));
            // True for temp and lnsp of the last case alone, where the step lengths differ. The
            // step numbers in the records change there, so the files cannot be equal and the steps
            // are compared instead.
            if (std::string(name) != "phis" && !c.nc2ds_time.empty() &&
                c.nc2ds_time[0] != c.ds2nc_time[0]) {
                // Steps of 3 h from 6 h earlier: step n comes back as 2n + 2.
                const auto got = companions::read_fields(dir / (std::string(name) + "2.d"));
                const auto was = companions::read_fields(dir / (std::string(name) + ".d"));
                ASSERT_EQ(got.size(), was.size());
                for (std::size_t i = 0; i < got.size(); ++i)
                    EXPECT_EQ(got[i].nstep, 2 * was[i].nstep + 2);
                continue;
            }
            EXPECT_TRUE(same);
        }
    }
}

TEST(Nc2ds, Nc2dsThenDs2ncGivesBackTheSameValues) {
    support::TempDir dir;
    const Model m = hybrid_a_model();  // north-first, bottom first: both are turned round
    write_files(dir, model_files(m));
    ASSERT_EQ(nc2ds(dir, {"model.nc", "ta.d", "ta"}).exit_status, 0);
    ASSERT_EQ(nc2ds(dir, {"model.nc", "ps.d", "ps"}).exit_status, 0);
    ASSERT_EQ(ds2nc(dir, {"--grid=regular", "ta.d", "ta.nc"}).exit_status, 0);
    ASSERT_EQ(ds2nc(dir, {"--grid=regular", "ps.d", "ps.nc"}).exit_status, 0);
    // Reads a variable of any shape as one flat array in file order. It uses EXPECT throughout,
    // because the ASSERT macros need a function that returns nothing.
    const auto read_all = [](const std::filesystem::path& p, const char* var) {
        int nc = -1, v = -1, ndims = 0, dims[NC_MAX_VAR_DIMS];
        EXPECT_EQ(nc_open(p.c_str(), NC_NOWRITE, &nc), NC_NOERR);
        EXPECT_EQ(nc_inq_varid(nc, var, &v), NC_NOERR);
        nc_inq_var(nc, v, nullptr, nullptr, &ndims, dims, nullptr);
        // Starts at 1 so that the product of the lengths is right, and stays 1 for a scalar.
        std::size_t count = 1;
        for (int d = 0; d < ndims; ++d) {
            std::size_t n = 0;
            nc_inq_dimlen(nc, dims[d], &n);
            count *= n;
        }
        std::vector<double> values(count);
        EXPECT_EQ(nc_get_var_double(nc, v, values.data()), NC_NOERR);
        nc_close(nc);
        return values;
    };
    // ds2nc's ta is (time, lev, lat, lon) with the levels top first and rows
    // south-first: the original's value at the same place, bit for bit.
    const auto ta = read_all(dir / "ta.nc", "ta");
    const auto want_ta = expected_temp(m);
    std::vector<double> flat;
    // Joining the records end to end gives the layout of the netCDF array, since expected_temp
    // goes through the times, then the levels, then the rows.
    for (const Field& f : want_ta) flat.insert(flat.end(), f.values.begin(), f.values.end());
    EXPECT_TRUE(companion_test::same_bits(ta, flat));
    const auto ps = read_all(dir / "ps.nc", "ps");
    // expected_lnsp does not fit here: the single-variable form keeps the file's hPa and takes no
    // logarithm, so the values are built from ps_at.
    std::vector<double> want_ps;
    for (std::size_t t = 0; t < m.times.size(); ++t)
        for (double v :
             field_of(m, [&](double lat, double lon) { return ps_at(t, lat, lon) / 100.0; }))
            want_ps.push_back(v);
    EXPECT_TRUE(companion_test::same_bits(ps, want_ps));
}

// ---- end to end ----

TEST(Nc2ds, KelmarRunsOnWhatNc2dsWrites) {
    support::TempDir dir;
    const Model m = hybrid_a_model();
    const auto files = write_files(dir, model_files(m));
    ASSERT_EQ(nc2ds(dir, kelmar_args(files, "run")).exit_status, 0);
    // The 0.0065 is the lapse rate used as gam in the formula below; the two must stay equal.
    support::write_file(dir / "run/card", "PMSL         0.0065    0\n");
    const support::TempDir& at = dir;
    const auto r = support::run_program(support::kelmar_binary(),
                                        {"temp.d", "lnsp.d", "phis.d", "pmsl.d", "card"},
                                        at.path() / "run", "", 60, "kelmar");
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(
        r.out,
        "0** kelmar(temp.d,lnsp.d,phis.d,pmsl.d,input=card)\n"
        " GAM= 0.650E-02 TEMP. LEVEL USED IS ILEV - 0 + 1/2\n"
        " GRID         1  TEMP       995     5     4     0     1\n"
        " GRID         1  LNSP         1     5     4     0     1\n"
        " GRID         1  PMSL         1     5     4     0     1\n"
        "0    2 FIELDS SAVED\n"
        "0--------  END  KELMAR  ------------------------------------------------------------------------       0\n");
    // The result of the formula, point by point, from the values nc2ds wrote.
    const auto temp = expected_temp(m), lnsp = expected_lnsp(m), phis = expected_phis(m);
    // siglow is the sigma of the lowest level, from its code 995. A change to the model's lowest
    // level has to be made here too.
    const double gam = 0.0065, grav = 9.80616, rgas = 287.04, siglow = 0.995;
    std::vector<Field> want;
    for (std::size_t t = 0; t < 2; ++t) {
        // A copy of the LNSP record of the same step supplies the kind, step, level and dimensions
        // that the PMSL record shares; the name and the values are then replaced.
        Field f = lnsp[t];
        f.name = "PMSL";
        // Four records for each time, top first, so the last of each group is the level nearest
        // the ground: record 3 for the first time, 7 for the second.
        const Field& low = temp[t * 4 + 3];
        for (std::size_t i = 0; i < f.values.size(); ++i) {
            // Carries the temperature from sigma 0.995 down to the surface: 0.0065 * 8000 * 0.005
            // adds 0.26 K.
            const double ts = (gam * 8000.0) * (1.0 - siglow) + low.values[i];
            // The mean temperature of the layer between the surface and sea level: half the lapse
            // rate times the height, phis / grav. At 600 m it adds 1.95 K.
            const double tbar = ts + ((gam * 0.5) * phis[0].values[i]) / grav;
            // phis[0] serves both times, as the orography has one record. The result is compared
            // by bits, so the grouping of the operations and the use of exponential rather than
            // std::exp can decide the last bit.
            f.values[i] = exponential(phis[0].values[i] / (tbar * rgas) + lnsp[t].values[i]);
        }
        want.push_back(f);
    }
    expect_fields(dir / "run/pmsl.d", want, "pmsl");
}

}  // namespace
