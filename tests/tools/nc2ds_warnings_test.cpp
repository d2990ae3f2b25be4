// nc2ds on the labelling mistakes modellers make: values that point at a
// wrong label are converted with a warning naming the likely cause, and a
// file without standard names gets the list of what it holds and the way
// to convert a variable by its name.
#include "nc2ds_fixtures.h"

namespace {

using namespace nc2ds_test;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Nc2dsWarnings, ValuesThatLookMislabelledAreWrittenWithAWarningNamingTheCause) {
    support::TempDir dir;
    std::vector<CfFile> files = model_files(sigma_model());
    Var& orog = files[0].var("orog");  // altitudes up to 3288 m labelled as geopotential
    orog.text["standard_name"] = "surface_geopotential";
    orog.text["units"] = "m2 s-2";
    const auto names = write_files(dir, files);

    auto r = nc2ds(dir, kelmar_args(names, "in"));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(
        r.err,
        "nc2ds: warning: model.nc: orog: surface_geopotential whose largest value is 3288 m2 s-2, "
        "below 9000 (land 920 m high): these look like altitudes in m; if they are, label the "
        "variable surface_altitude with units m\n");
    r = nc2ds(dir, {"model.nc", "phis.d", "orog=PHIS"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(has(
        r.err, "nc2ds: warning: model.nc: orog: surface_geopotential whose largest value is 3288"))
        << r.err;

    // Pressures in Pa converted under the name LNSP.
    r = nc2ds(dir, {"model.nc", "x.d", "ps=LNSP"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(
        r.err,
        "nc2ds: warning: x.d: LNSP records of model.nc: ps hold values up to 98988, but LNSP is ln "
        "of a surface pressure in Pa (about 11.5): these look like pressures; nc2ds --kelmar takes "
        "the ln of a surface_air_pressure itself\n");
    EXPECT_EQ(companions::read_fields(dir / "x.d").size(), 2u);
}

TEST(Nc2dsWarnings, PlausibleValuesDrawNoWarning) {
    const struct {
        const char* what;
        Model model;
    } cases[] = {{"altitudes", sigma_model()}, {"geopotential", hybrid_a_model()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        std::vector<CfFile> files = model_files(c.model);
        const auto names = write_files(dir, files);
        auto r = nc2ds(dir, kelmar_args(names, "in"));
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // An ocean-only grid has no land to judge by.
        files[0].var(c.model.geopotential ? "phis" : "orog").values.assign(20, 0.0);
        files[0].var(c.model.geopotential ? "phis" : "orog").text["standard_name"] =
            "surface_geopotential";
        files[0].var(c.model.geopotential ? "phis" : "orog").text["units"] = "m2 s-2";
        write_files(dir, files);
        r = nc2ds(dir, kelmar_args(names, "in"));
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

TEST(Nc2dsWarnings, AFileWithoutStandardNamesListsItsVariablesAndTheWayOut) {
    support::TempDir dir;
    std::vector<CfFile> files = model_files(sigma_model());
    for (Var& v : files[0].vars) v.text.erase("standard_name");
    files[0].var("orog").text.erase("units");
    const auto names = write_files(dir, files);
    const auto r = nc2ds(dir, kelmar_args(names, "in"));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(
        r.err,
        "nc2ds: no variable of standard_name air_temperature in model.nc; the variables seen: "
        "ta (K; time, lev, lat, lon), ps (Pa; time, lat, lon), orog (no units; lat, lon); give the "
        "standard_name, or convert a variable by its name: nc2ds FILE OUT VAR=NAME\n");
    // Over several files each variable is named with its file.
    support::TempDir split;
    Model m = sigma_model();
    m.split = true;
    std::vector<CfFile> three = model_files(m);
    three[1].var("ps").text.erase("standard_name");
    const auto r3 = nc2ds(split, kelmar_args(write_files(split, three), "in"));
    EXPECT_EQ(r3.exit_status, 1);
    EXPECT_TRUE(has(r3.err,
                    "no variable of standard_name surface_air_pressure in ta.nc, ps.nc, orog.nc; "
                    "the variables seen: ta.nc: ta (K; time, lev, lat, lon), ps.nc: ps (Pa; time, "
                    "lat, lon), orog.nc: orog (m; lat, lon); give the standard_name"))
        << r3.err;
}

}  // namespace
