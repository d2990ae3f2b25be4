// nc2ds: CF NetCDF files written here with the netCDF C library, converted
// and read back with the toolkit's getfld2 value by value; every refusal;
// the round trips with ds2nc; kelmar run on what nc2ds writes.
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>

#include "companion_fixtures.h"
#include "tools/companions.h"

namespace {

using companions::Field;

// ---- CF files as the tests write them ----

struct Var {
    std::string name;
    std::vector<std::string> dims;
    std::vector<double> values;  // in the file's order; empty: not written
    nc_type type = NC_DOUBLE;
    std::map<std::string, std::string> text;
    std::map<std::string, std::vector<double>> numbers;  // of the variable's type (scale_factor
                                                          // and add_offset: doubles)
};

struct CfFile {
    std::string name;
    std::vector<std::pair<std::string, std::size_t>> dims;
    std::vector<Var> vars;

    Var& var(const std::string& n) {
        auto v = std::find_if(vars.begin(), vars.end(), [&](const Var& x) { return x.name == n; });
        EXPECT_NE(v, vars.end()) << n;
        return *v;
    }
    bool has(const std::string& n) const {
        return std::any_of(vars.begin(), vars.end(), [&](const Var& x) { return x.name == n; });
    }
};

void write_netcdf(const std::filesystem::path& path, const CfFile& f) {
    int nc = -1;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &nc), NC_NOERR) << path;
    std::map<std::string, int> dim_ids;
    for (const auto& [name, length] : f.dims)
        ASSERT_EQ(nc_def_dim(nc, name.c_str(), length, &dim_ids[name]), NC_NOERR) << name;
    std::vector<int> ids;
    for (const Var& v : f.vars) {
        std::vector<int> dims;
        for (const std::string& d : v.dims) dims.push_back(dim_ids.at(d));
        int id = -1;
        ASSERT_EQ(nc_def_var(nc, v.name.c_str(), v.type, static_cast<int>(dims.size()), dims.data(), &id),
                  NC_NOERR)
            << v.name;
        for (const auto& [att, text] : v.text)
            ASSERT_EQ(nc_put_att_text(nc, id, att.c_str(), text.size(), text.data()), NC_NOERR);
        for (const auto& [att, values] : v.numbers) {
            const bool real = att == "scale_factor" || att == "add_offset";
            ASSERT_EQ(nc_put_att_double(nc, id, att.c_str(), real ? NC_DOUBLE : v.type, values.size(),
                                        values.data()),
                      NC_NOERR)
                << att;
        }
        ids.push_back(id);
    }
    ASSERT_EQ(nc_enddef(nc), NC_NOERR);
    for (std::size_t i = 0; i < f.vars.size(); ++i) {
        if (f.vars[i].values.empty()) continue;
        ASSERT_EQ(nc_put_var_double(nc, ids[i], f.vars[i].values.data()), NC_NOERR) << f.vars[i].name;
    }
    ASSERT_EQ(nc_close(nc), NC_NOERR);
}

// ---- a model's output in CF form ----

enum class Vertical { sigma, hybrid_a, hybrid_ap };

struct Model {
    std::vector<double> lat = {-60.0, -20.0, 20.0, 60.0};  // file order
    std::vector<double> lon = {0.0, 72.0, 144.0, 216.0, 288.0};
    std::vector<double> times = {0.0, 6.0};
    std::string time_units = "hours since 2000-01-01 00:00:00";
    Vertical vertical = Vertical::sigma;
    std::vector<double> a, b;  // a, or ap, and b (hybrid)
    std::vector<double> sigma = {0.2, 0.5, 0.85, 0.995};  // the coordinate values, file order
    bool with_p0 = true;
    double p0 = 100000.0;
    std::string ap_units = "Pa";
    std::vector<std::string> ta_dims = {"time", "lev", "lat", "lon"};
    std::vector<std::string> ps_dims = {"time", "lat", "lon"};
    std::vector<std::string> orog_dims = {"lat", "lon"};
    nc_type type = NC_DOUBLE;
    std::string ps_units = "Pa";
    double ps_divisor = 1.0;  // Pa per unit of the file's ps
    bool geopotential = false;
    bool split = false;  // ta, ps and the orography in three files
};

// The values of the model at its physical coordinates, whatever the order
// in which a file holds them.
double ta_at(std::size_t t, double lev, double lat, double lon) {
    return 200.0 + 10.0 * static_cast<double>(t) + 50.0 * lev + 0.25 * lat + 0.01 * lon;
}
double ps_at(std::size_t t, double lat, double lon) {
    return 98000.0 + 100.0 * static_cast<double>(t) + 10.0 * lat + lon;
}
double height_at(double lat, double lon) { return 20.0 * (lat + 90.0) + lon; }

double stored(const Model& m, double v) {
    return m.type == NC_FLOAT ? static_cast<double>(static_cast<float>(v)) : v;
}

// Values of a variable over `dims`, in the file's order.
std::vector<double> fill(const Model& m, const std::vector<std::string>& dims,
                         const std::function<double(std::map<std::string, std::size_t>&)>& at) {
    std::map<std::string, std::size_t> length = {
        {"time", m.times.size()}, {"lev", m.sigma.size()}, {"lat", m.lat.size()}, {"lon", m.lon.size()}};
    std::size_t total = 1;
    for (const auto& d : dims) total *= length[d];
    std::vector<double> values(total);
    for (std::size_t flat = 0; flat < total; ++flat) {
        std::map<std::string, std::size_t> index;
        std::size_t rest = flat;
        for (std::size_t d = dims.size(); d-- > 0;) {
            index[dims[d]] = rest % length[dims[d]];
            rest /= length[dims[d]];
        }
        values[flat] = at(index);
    }
    return values;
}

void add_coordinates(const Model& m, CfFile& f, bool time, bool levels) {
    f.dims.push_back({"lat", m.lat.size()});
    f.dims.push_back({"lon", m.lon.size()});
    f.vars.push_back({"lat", {"lat"}, m.lat, NC_DOUBLE, {{"units", "degrees_north"}}, {}});
    f.vars.push_back({"lon", {"lon"}, m.lon, NC_DOUBLE, {{"units", "degrees_east"}}, {}});
    if (time) {
        f.dims.push_back({"time", m.times.size()});
        f.vars.push_back({"time", {"time"}, m.times, NC_DOUBLE,
                          {{"units", m.time_units}, {"standard_name", "time"}}, {}});
    }
    if (!levels) return;
    f.dims.push_back({"lev", m.sigma.size()});
    Var lev{"lev", {"lev"}, m.sigma, NC_DOUBLE, {{"positive", "down"}}, {}};
    if (m.vertical == Vertical::sigma) {
        lev.text["standard_name"] = "atmosphere_sigma_coordinate";
        lev.text["formula_terms"] = "sigma: lev ps: ps ptop: ptop";
    } else {
        lev.text["standard_name"] = "atmosphere_hybrid_sigma_pressure_coordinate";
        const bool ap = m.vertical == Vertical::hybrid_ap;
        lev.text["formula_terms"] = std::string(ap ? "ap: hyam" : "a: hyam") + " b: hybm" +
                                    (m.with_p0 ? " p0: P0" : "") + " ps: ps";
        f.vars.push_back({"hyam", {"lev"}, m.a, NC_DOUBLE, {}, {}});
        if (ap) f.vars.back().text["units"] = m.ap_units;
        f.vars.push_back({"hybm", {"lev"}, m.b, NC_DOUBLE, {}, {}});
        if (m.with_p0) f.vars.push_back({"P0", {}, {m.p0}, NC_DOUBLE, {{"units", "Pa"}}, {}});
    }
    f.vars.push_back(lev);
}

Var ta_var(const Model& m) {
    return {"ta", m.ta_dims,
            fill(m, m.ta_dims,
                 [&](auto& i) { return ta_at(i["time"], m.sigma[i["lev"]], m.lat[i["lat"]], m.lon[i["lon"]]); }),
            m.type, {{"standard_name", "air_temperature"}, {"units", "K"}}, {}};
}
Var ps_var(const Model& m) {
    return {"ps", m.ps_dims,
            fill(m, m.ps_dims, [&](auto& i) { return ps_at(i["time"], m.lat[i["lat"]], m.lon[i["lon"]]) / m.ps_divisor; }),
            m.type, {{"standard_name", "surface_air_pressure"}, {"units", m.ps_units}}, {}};
}
Var orog_var(const Model& m) {
    const double g = m.geopotential ? 9.80616 : 1.0;
    Var v{m.geopotential ? "phis" : "orog", m.orog_dims,
          fill(m, m.orog_dims, [&](auto& i) { return height_at(m.lat[i["lat"]], m.lon[i["lon"]]) * g; }),
          m.type, {}, {}};
    v.text["standard_name"] = m.geopotential ? "surface_geopotential" : "surface_altitude";
    v.text["units"] = m.geopotential ? "m2 s-2" : "m";
    return v;
}

// One file, or three (ta, ps, orography) each with its own coordinates.
std::vector<CfFile> model_files(const Model& m) {
    if (!m.split) {
        CfFile f{"model.nc", {}, {}};
        add_coordinates(m, f, true, true);
        f.vars.push_back(ta_var(m));
        f.vars.push_back(ps_var(m));
        f.vars.push_back(orog_var(m));
        return {f};
    }
    CfFile ta{"ta.nc", {}, {}}, ps{"ps.nc", {}, {}}, orog{"orog.nc", {}, {}};
    add_coordinates(m, ta, true, true);
    ta.vars.push_back(ta_var(m));
    add_coordinates(m, ps, true, false);
    ps.vars.push_back(ps_var(m));
    add_coordinates(m, orog, false, false);
    orog.vars.push_back(orog_var(m));
    return {ta, ps, orog};
}

std::vector<std::string> write_files(const support::TempDir& dir, const std::vector<CfFile>& files) {
    std::vector<std::string> names;
    for (const CfFile& f : files) {
        write_netcdf(dir / f.name, f);
        names.push_back(f.name);
    }
    return names;
}

// ---- what nc2ds should write for a model ----

std::vector<double> sorted(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The sigma of each file level as nc2ds works it out.
std::vector<double> level_sigma(const Model& m) {
    std::vector<double> s(m.sigma.size());
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (m.vertical == Vertical::sigma) s[k] = m.sigma[k];
        else if (m.vertical == Vertical::hybrid_a) s[k] = m.a[k] + m.b[k];
        else
            s[k] = (m.a[k] * (m.ap_units == "hPa" ? 100.0 : 1.0)) / (m.with_p0 ? m.p0 : 100000.0) +
                   m.b[k];
    }
    return s;
}

// South-first rows of west-to-east values of a function of (lat, lon).
std::vector<double> field_of(const Model& m, const std::function<double(double, double)>& at) {
    std::vector<double> v;
    for (double lat : sorted(m.lat))
        for (double lon : sorted(m.lon)) v.push_back(at(lat, lon));
    return v;
}

std::vector<Field> expected_temp(const Model& m) {
    const std::vector<double> s = level_sigma(m);
    std::vector<std::size_t> top_first(s.size());
    std::iota(top_first.begin(), top_first.end(), std::size_t{0});
    std::sort(top_first.begin(), top_first.end(), [&](auto x, auto y) { return s[x] < s[y]; });
    std::vector<Field> out;
    for (std::size_t t = 0; t < m.times.size(); ++t)
        for (std::size_t k : top_first)
            out.push_back({"GRID", "TEMP", static_cast<std::int64_t>(t + 1), std::llround(1000.0 * s[k]),
                           static_cast<std::int64_t>(m.lon.size()), static_cast<std::int64_t>(m.lat.size()),
                           0, 1,
                           field_of(m, [&](double lat, double lon) {
                               return stored(m, ta_at(t, m.sigma[k], lat, lon));
                           })});
    return out;
}

std::vector<Field> expected_lnsp(const Model& m) {
    std::vector<Field> out;
    for (std::size_t t = 0; t < m.times.size(); ++t)
        out.push_back({"GRID", "LNSP", static_cast<std::int64_t>(t + 1), 1,
                       static_cast<std::int64_t>(m.lon.size()), static_cast<std::int64_t>(m.lat.size()), 0, 1,
                       field_of(m, [&](double lat, double lon) {
                           return std::log(stored(m, ps_at(t, lat, lon) / m.ps_divisor) * m.ps_divisor);
                       })});
    return out;
}

std::vector<Field> expected_phis(const Model& m) {
    return {{"GRID", "PHIS", 0, 1, static_cast<std::int64_t>(m.lon.size()),
             static_cast<std::int64_t>(m.lat.size()), 0, 1, field_of(m, [&](double lat, double lon) {
                 const double h = height_at(lat, lon);
                 return m.geopotential ? stored(m, h * 9.80616) : stored(m, h) * 9.80616;
             })}};
}

void expect_fields(const std::filesystem::path& file, const std::vector<Field>& want,
                   const std::string& what) {
    const std::vector<Field> got = companions::read_fields(file);
    ASSERT_EQ(got.size(), want.size()) << what << ": " << file;
    for (std::size_t r = 0; r < got.size(); ++r) {
        const Field &g = got[r], &w = want[r];
        SCOPED_TRACE(what + ": " + file.filename().string() + " record " + std::to_string(r));
        EXPECT_EQ(g.kind, w.kind);
        EXPECT_EQ(g.name, w.name);
        EXPECT_EQ(g.nstep, w.nstep);
        EXPECT_EQ(g.level, w.level);
        EXPECT_EQ(g.dim1, w.dim1);
        EXPECT_EQ(g.dim2, w.dim2);
        EXPECT_EQ(g.aux, w.aux);
        EXPECT_EQ(g.npack, w.npack);
        ASSERT_EQ(g.values.size(), w.values.size());
        for (std::size_t i = 0; i < g.values.size(); ++i)
            EXPECT_TRUE(std::memcmp(&g.values[i], &w.values[i], 8) == 0)
                << "value " << i << ": " << g.values[i] << " against " << w.values[i];
    }
}

support::RunResult nc2ds(const support::TempDir& dir, const std::vector<std::string>& args) {
    return support::run_program(NC2DS_BINARY, args, dir.path(), "", 60, "nc2ds");
}

support::RunResult ds2nc(const support::TempDir& dir, const std::vector<std::string>& args) {
    return support::run_program(DS2NC_BINARY, args, dir.path(), "", 60, "ds2nc");
}

std::vector<std::string> kelmar_args(std::vector<std::string> files, const std::string& dir) {
    files.insert(files.begin(), "--kelmar");
    files.push_back(dir);
    return files;
}

Model sigma_model() { return Model{}; }

// Levels bottom first on a/b/p0, latitudes north-first, ps in hPa, the
// surface geopotential.
Model hybrid_a_model() {
    Model m;
    m.vertical = Vertical::hybrid_a;
    m.a = {0.0, 0.05, 0.15, 0.08};
    m.b = {0.995, 0.8, 0.35, 0.02};
    m.sigma = {0.995, 0.85, 0.5, 0.1};
    m.lat = {60.0, 20.0, -20.0, -60.0};
    m.ps_units = "hPa";
    m.ps_divisor = 100.0;
    m.geopotential = true;
    return m;
}

// ap/b without p0 (so 1000 hPa), ta, ps and orography in three files, the
// dimensions in other orders, longitudes decreasing, float values.
Model hybrid_ap_model() {
    Model m;
    m.vertical = Vertical::hybrid_ap;
    m.a = {2000.0, 7000.0, 9000.0, 0.0};
    m.b = {0.0, 0.2, 0.6, 0.99};
    m.sigma = {0.02, 0.27, 0.69, 0.99};
    m.with_p0 = false;
    m.split = true;
    m.ta_dims = {"lev", "time", "lon", "lat"};
    m.ps_dims = {"lon", "lat", "time"};
    m.orog_dims = {"lon", "lat"};
    m.lon = {288.0, 216.0, 144.0, 72.0, 0.0};
    m.type = NC_FLOAT;
    return m;
}

// ap in hPa with p0 given, surface pressure in kPa.
Model hybrid_ap_p0_model() {
    Model m = hybrid_ap_model();
    m.split = false;
    m.with_p0 = true;
    m.p0 = 101325.0;
    m.ap_units = "hPa";
    m.a = {20.0, 70.0, 90.0, 0.0};
    m.type = NC_DOUBLE;
    m.ps_units = "kPa";
    m.ps_divisor = 1000.0;
    return m;
}

// ---- conversions read back value by value ----

TEST(Nc2ds, KelmarInputsFromCfFilesReadBackValueByValue) {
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
        const auto r = nc2ds(dir, kelmar_args(files, "in"));
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        expect_fields(dir / "in/temp.d", expected_temp(c.model), c.what);
        expect_fields(dir / "in/lnsp.d", expected_lnsp(c.model), c.what);
        expect_fields(dir / "in/phis.d", expected_phis(c.model), c.what);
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
    for (Field& f : want) f.name = "TA  ";
    expect_fields(dir / "ta.d", want, "ta");
    r = nc2ds(dir, {"model.nc", "ps.d", "ps=PSFC"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Field> got = companions::read_fields(dir / "ps.d");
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
    m.times = {1.5, 1.75, 2.0};
    write_files(dir, model_files(m));
    const auto r = nc2ds(dir, {"--density=2", "--step-length=6h", "--start=2000-01-01", "model.nc",
                               "ta.d", "ta=TEMP"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto got = companions::read_fields(dir / "ta.d");
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[0].nstep, 2);   // 12 hours after the start
    EXPECT_EQ(got[4].nstep, 3);   // 18 hours
    EXPECT_EQ(got[11].nstep, 4);  // 24 hours
    EXPECT_EQ(got[0].npack, 2);
    const auto want = expected_temp(m);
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
    EXPECT_EQ(companions::read_fields(dir / "ta3.d").at(0).npack, 3);
}

TEST(Nc2ds, TimeAxesOfTwoFilesAgreeByTheirTimesNotTheirNumbers) {
    support::TempDir dir;
    Model m = hybrid_ap_model();
    std::vector<CfFile> files = model_files(m);
    Var& time = files[1].var("time");  // the surface pressure's: 6 and 12 hours after 1999-12-31 18:00
    time.text["units"] = "days since 1999-12-31 18:00:00";
    time.values = {0.25, 0.5};
    const auto names = write_files(dir, files);
    const auto r = nc2ds(dir, kelmar_args(names, "in"));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    expect_fields(dir / "in/lnsp.d", expected_lnsp(m), "ps in days");
}

TEST(Nc2ds, PackedValuesAreUnpackedAndTheirFillAndRangeAreMissing) {
    support::TempDir dir;
    Model m;
    m.times = {0.0};
    CfFile f{"packed.nc", {}, {}};
    add_coordinates(m, f, true, false);
    Var ps{"ps", {"time", "lat", "lon"}, {}, NC_SHORT, {{"units", "Pa"}},
           {{"scale_factor", {0.5}}, {"add_offset", {90000.0}}, {"_FillValue", {-32767.0}}}};
    for (int i = 0; i < 20; ++i) ps.values.push_back(1000.0 * i - 9000.0);
    f.vars.push_back(ps);
    write_netcdf(dir / "packed.nc", f);
    auto r = nc2ds(dir, {"packed.nc", "ps.d", "ps"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<double> want;
    for (double raw : ps.values) want.push_back(raw * 0.5 + 90000.0);
    const auto got = companions::read_fields(dir / "ps.d");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(companion_test::same_bits(got[0].values, want));

    // A valid range of the stored type bounds the stored values (10000 is
    // beyond it), and the fill value is missing whatever it unpacks to.
    f.vars.back().values[13] = -32767.0;
    f.vars.back().numbers["valid_range"] = {-10000.0, 9000.0};
    write_netcdf(dir / "packed.nc", f);
    r = nc2ds(dir, {"packed.nc", "ps.d", "ps"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("packed.nc: ps: 2 missing or fill values"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the first at ps(time=0, lat=2, lon=3)"), std::string::npos) << r.err;
}

// ---- refusals ----

struct Refusal {
    const char* what;
    std::function<void(Model&)> model;
    std::function<void(std::vector<CfFile>&)> files;
    std::vector<std::string> args;  // empty: --kelmar over every file into out
    std::vector<std::string> message;
};

void no_change(std::vector<CfFile>&) {}
void no_model_change(Model&) {}

TEST(Nc2ds, EveryRefusalNamesTheVariableAndWhatIsWrong) {
    const Refusal cases[] = {
        {"fill values", no_model_change,
         [](auto& f) {
             Var& ta = f[0].var("ta");
             ta.numbers["_FillValue"] = {-999.0};
             ta.values[1 * 80 + 2 * 20 + 3 * 5 + 4] = -999.0;  // time 1, lev 2, lat 3, lon 4
             ta.values[0 * 80 + 1 * 20 + 2 * 5 + 1] = -999.0;  // time 0, lev 1, lat 2, lon 1
         },
         {},
         {"model.nc: ta: 2 missing or fill values", "the first at ta(time=0, lev=1, lat=2, lon=1)"}},
        {"missing_value and NaN", no_model_change,
         [](auto& f) {
             Var& ps = f[0].var("ps");
             ps.numbers["missing_value"] = {1e20};
             ps.values[7] = 1e20;
             ps.values[3] = std::nan("");
         },
         {}, {"model.nc: ps: 2 missing or fill values", "the first at ps(time=0, lat=0, lon=3)"}},
        {"values outside valid_range", no_model_change,
         [](auto& f) { f[0].var("orog").numbers["valid_range"] = {0.0, 1000.0}; }, {},
         {"model.nc: orog: 15 missing or fill values", "the first at orog(lat=1, lon=0)"}},
        {"the netCDF default fill (values never written)", no_model_change,
         [](auto& f) { f[0].var("orog").values.clear(); }, {},
         {"model.nc: orog: 20 missing or fill values", "the first at orog(lat=0, lon=0)"}},
        {"a surface pressure of 0", no_model_change, [](auto& f) { f[0].var("ps").values[5] = 0.0; },
         {}, {"model.nc: ps: 1 surface pressures that are not above 0", "ps(time=0, lat=1, lon=0)"}},
        {"an unknown vertical coordinate", no_model_change,
         [](auto& f) { f[0].var("lev").text["standard_name"] = "air_pressure"; }, {},
         {"model.nc: ta: the vertical coordinate lev (standard_name air_pressure) is not one nc2ds "
          "understands"}},
        {"a hybrid coordinate without b", [](Model& m) { m = hybrid_a_model(); },
         [](auto& f) {
             f[0].var("lev").text["formula_terms"] = "a: hyam p0: P0 ps: ps";
         },
         {}, {"model.nc: ta: the vertical coordinate lev: its formula_terms name no variable over lev for the term b"}},
        {"two levels of one code", [](Model& m) { m.sigma = {0.2, 0.5, 0.9951, 0.9954}; }, no_change, {},
         {"model.nc: ta: ", "levels 2 and 3 (sigma 0.9951 and 0.9954) have the same level code 995"}},
        {"a level below 0", [](Model& m) { m.sigma = {-0.1, 0.5, 0.85, 0.995}; }, no_change, {},
         {"model.nc: ta: ", "level 0 has sigma -0.1"}},
        {"grids that differ", [](Model& m) { m.split = true; },
         [](auto& f) { f[1].var("lat").values = {-61.0, -20.0, 20.0, 60.0}; }, {},
         {"the grids differ: ta.nc: ta is 5 x 4, ps.nc: ps is 5 x 4 at other latitudes or longitudes"}},
        {"time axes that differ", [](Model& m) { m.split = true; },
         [](auto& f) { f[1].var("time").values = {0.0, 12.0}; }, {},
         {"the time axes differ: ta.nc: ta has 2 times, ps.nc: ps 2 at other times"}},
        {"a time axis in another calendar",
         [](Model& m) { m.split = true; },
         [](auto& f) {
             f[1].var("time").text["calendar"] = "360_day";
         },
         {}, {"the time axes differ", "in another calendar"}},
        {"a dimension without a coordinate variable", no_model_change,
         [](auto& f) {
             f[0].vars.erase(std::find_if(f[0].vars.begin(), f[0].vars.end(),
                                          [](const Var& v) { return v.name == "lon"; }));
         },
         {}, {"model.nc: ta: dimension lon has no coordinate variable"}},
        {"latitudes known only by their size", no_model_change,
         [](auto& f) { f[0].var("lat").text.clear(); }, {},
         {"model.nc: ta: dimension lat is not time, level, latitude or longitude"}},
        {"an extra dimension", no_model_change,
         [](auto& f) {
             f[0].dims.push_back({"member", 1});
             f[0].vars.push_back({"member", {"member"}, {1.0}, NC_DOUBLE, {{"long_name", "member"}}, {}});
             Var& ps = f[0].var("ps");
             ps.dims.insert(ps.dims.begin(), "member");
         },
         {}, {"model.nc: ps: dimension member is not time, level, latitude or longitude"}},
        {"two latitude dimensions", no_model_change,
         [](auto& f) {
             f[0].dims.push_back({"lat2", 4});
             f[0].vars.push_back({"lat2", {"lat2"}, {1, 2, 3, 4}, NC_DOUBLE, {{"standard_name", "latitude"}}, {}});
             Var& ps = f[0].var("ps");
             ps.dims = {"lat2", "lat", "lon"};
             ps.values.resize(80);
         },
         {}, {"model.nc: ps: dimensions lat2 and lat are both latitude"}},
        {"latitudes out of order", no_model_change,
         [](auto& f) { f[0].var("lat").values = {-60.0, 20.0, -20.0, 60.0}; }, {},
         {"model.nc: ta: the coordinate lat is not strictly increasing or decreasing"}},
        {"no surface pressure", no_model_change,
         [](auto& f) { f[0].var("ps").text["standard_name"] = "air_pressure"; }, {},
         {"no variable of standard_name surface_air_pressure in model.nc"}},
        {"no orography", no_model_change,
         [](auto& f) { f[0].var("orog").text.erase("standard_name"); }, {},
         {"no variable of standard_name surface_geopotential or surface_altitude in model.nc"}},
        {"no temperature", no_model_change,
         [](auto& f) { f[0].var("ta").text.erase("standard_name"); }, {},
         {"no variable of standard_name air_temperature in model.nc"}},
        {"a temperature in degrees Celsius", no_model_change,
         [](auto& f) { f[0].var("ta").text["units"] = "degC"; }, {},
         {"model.nc: ta: air_temperature in units \"degC\"; nc2ds takes K"}},
        {"a surface pressure in unknown units", no_model_change,
         [](auto& f) { f[0].var("ps").text["units"] = "psi"; }, {},
         {"model.nc: ps: surface_air_pressure in units \"psi\""}},
        {"an altitude in feet", no_model_change,
         [](auto& f) { f[0].var("orog").text["units"] = "ft"; }, {},
         {"model.nc: orog: surface_altitude in units \"ft\"; nc2ds takes m"}},
        {"a surface pressure with levels", no_model_change,
         [](auto& f) {
             Var& ps = f[0].var("ps");
             ps.dims = {"time", "lev", "lat", "lon"};
             ps.values.resize(160, 100000.0);
         },
         {}, {"model.nc: ps: surface_air_pressure with a level dimension (lev)"}},
        {"times between steps", no_model_change, no_change,
         {"--step-length=4h", "--start=2000-01-01", "model.nc", "ta.d", "ta"},
         {"model.nc: ta: time[1] = 6 is not a whole number of steps of 14400 s from 2000-01-01 00:00:00"}},
        {"times in months", [](Model& m) { m.time_units = "months since 2000-01-01"; }, no_change,
         {"model.nc", "ta.d", "ta"},
         {"model.nc: ta: the time coordinate time: time units \"months since 2000-01-01\": only seconds, "
          "minutes, hours and days"}},
        {"a variable without longitudes", no_model_change, no_change, {"model.nc", "ta.d", "lat"},
         {"model.nc: lat: has no longitude dimension (a coordinate with units degrees_east)"}},
        {"no such variable", no_model_change, no_change, {"model.nc", "x.d", "tas"},
         {"model.nc: no variable tas"}},
        {"not a NetCDF file", no_model_change, no_change, {"--kelmar", "missing.nc", "out"},
         {"cannot read missing.nc"}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        Model m;
        c.model(m);
        std::vector<CfFile> files = model_files(m);
        c.files(files);
        const auto names = write_files(dir, files);
        const auto r = nc2ds(dir, c.args.empty() ? kelmar_args(names, "out") : c.args);
        EXPECT_EQ(r.exit_status, 1) << r.err;
        for (const std::string& part : c.message) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out/temp.d"));
        EXPECT_FALSE(std::filesystem::exists(dir / "ta.d"));
        const auto left = companion_test::files_in(dir.path());
        for (const std::string& f : left) EXPECT_EQ(f.find(".nc2ds-"), std::string::npos) << f;
        if (std::filesystem::exists(dir / "out")) {
            EXPECT_TRUE(companion_test::files_in(dir / "out").empty());
        }
    }
}

TEST(Nc2ds, ARefusedRunKeepsTheOlderFilesAndASuccessfulOneReplacesThem) {
    support::TempDir dir;
    std::vector<CfFile> files = model_files(sigma_model());
    files[0].var("ta").values[7] = std::nan("");
    write_files(dir, files);
    std::filesystem::create_directory(dir / "in");
    for (const char* name : {"ta.d", "in/temp.d", "in/lnsp.d", "in/phis.d"})
        support::write_file(dir / name, "older");
    EXPECT_EQ(nc2ds(dir, {"model.nc", "ta.d", "ta"}).exit_status, 1);
    EXPECT_EQ(nc2ds(dir, {"--kelmar", "model.nc", "in"}).exit_status, 1);
    for (const char* name : {"ta.d", "in/temp.d", "in/lnsp.d", "in/phis.d"})
        EXPECT_EQ(support::read_file(dir / name), "older") << name;
    EXPECT_EQ(companion_test::files_in(dir / "in"), (std::set<std::string>{"temp.d", "lnsp.d", "phis.d"}));
    write_files(dir, model_files(sigma_model()));
    ASSERT_EQ(nc2ds(dir, {"--kelmar", "model.nc", "in"}).exit_status, 0);
    expect_fields(dir / "in/phis.d", expected_phis(sigma_model()), "replaced");
}

TEST(Nc2ds, AGridAtTheCapacityIsWrittenAndOneBeyondItRefused) {
    const std::size_t capacity = KELMAR_FIELD_POINTS;
    for (std::size_t points : {capacity, capacity + 1}) {
        SCOPED_TRACE(points);
        support::TempDir dir;
        Model m;
        m.lat = {0.0};
        m.lon.resize(points);
        for (std::size_t i = 0; i < points; ++i) m.lon[i] = 360.0 * static_cast<double>(i) / static_cast<double>(points);
        m.times = {0.0};
        CfFile f{"big.nc", {}, {}};
        add_coordinates(m, f, true, false);
        f.vars.push_back(ps_var(m));
        write_netcdf(dir / "big.nc", f);
        const auto r = nc2ds(dir, {"big.nc", "big.d", "ps"});
        if (points == capacity) {
            ASSERT_EQ(r.exit_status, 0) << r.err;
            const auto got = companions::read_fields(dir / "big.d");
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].dim1, static_cast<std::int64_t>(points));
            EXPECT_EQ(got[0].values.back(), ps_at(0, 0.0, m.lon.back()));
        } else {
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_NE(r.err.find("big.nc: ps: a grid of " + std::to_string(points) + " x 1 = " +
                                 std::to_string(points) + " points is beyond the field capacity of " +
                                 std::to_string(capacity) + " points (KELMAR_FIELD_POINTS=" +
                                 std::to_string(capacity) + ", the build's setting); KELMAR_FIELD_POINTS=" +
                                 std::to_string(points) + " or more"),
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
    const std::size_t points = static_cast<std::size_t>(KELMAR_FIELD_POINTS) + 1;
    support::TempDir dir;
    Model m;
    m.lat = {0.0};
    m.lon.resize(points);
    for (std::size_t i = 0; i < points; ++i) m.lon[i] = 360.0 * static_cast<double>(i) / static_cast<double>(points);
    m.times = {0.0};
    CfFile f{"big.nc", {}, {}};
    add_coordinates(m, f, true, false);
    f.vars.push_back(ps_var(m));
    write_netcdf(dir / "big.nc", f);
    const auto run = [&](const std::string& setting) {
        return support::run_program_in_env(NC2DS_BINARY, {"big.nc", "big.d", "ps"}, dir.path(),
                                           {{"KELMAR_FIELD_POINTS", setting}}, 30, "nc2ds");
    };
    const auto refused = run("lots");
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.err.rfind("nc2ds: KELMAR_FIELD_POINTS is \"lots\": give a whole number", 0), 0u)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "big.d"));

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
        {{"a.nc", "a.d", "ta", "more"}, "nc2ds: a NetCDF file, a dataset file and a variable are needed"},
        {{"--kelmar", "out"}, "nc2ds: --kelmar needs one or more NetCDF files and a directory"},
        {{"--density=5", "a.nc", "a.d", "ta"}, "nc2ds: --density needs a packing density from 0 to 4, not 5"},
        {{"--density=", "a.nc", "a.d", "ta"}, "nc2ds: --density needs a packing density from 0 to 4, not "},
        {{"--frobnicate", "a.nc", "a.d", "ta"}, "nc2ds: unknown option --frobnicate"},
        {{"--step-length=6h", "a.nc", "a.d", "ta"}, "nc2ds: --step-length and --start go together"},
        {{"--step-length=0h", "a.nc", "a.d", "ta"},
         "nc2ds: --step-length needs a positive whole number of s, m, h or d, not 0h"},
        {{"--start=2000-13-01", "a.nc", "a.d", "ta"},
         "nc2ds: --start needs a date YYYY-MM-DD[THH:MM[:SS]], not 2000-13-01"},
        {{"a.nc", "a.d", "ta=TEMPS"}, "nc2ds: a record name has 1 to 4 characters without blanks, not \"TEMPS\""},
        {{"a.nc", "a.d", "ta="}, "nc2ds: a record name has 1 to 4 characters without blanks, not \"\""},
        {{"a.nc", "a.d", "=TEMP"}, "nc2ds: the variable has no name: =TEMP"},
    };
    for (const auto& c : cases) {
        const auto r = nc2ds(dir, c.args);
        EXPECT_EQ(r.exit_status, 2) << c.line;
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
    EXPECT_EQ(help.out.rfind("usage: nc2ds [OPTIONS] NETCDF_FILE DATASET_FILE VARIABLE[=NAME]\n", 0), 0u);
    EXPECT_EQ(nc2ds(dir, {"-h"}).out, help.out);
    const auto version = nc2ds(dir, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, std::string("nc2ds ") + KELMAR_VERSION + "\n");
}

// ---- round trips ----

TEST(Nc2ds, Ds2ncThenNc2dsGivesBackTheSameRecords) {
    const struct {
        const char* density;
        std::vector<std::string> ds2nc_time, nc2ds_time;
    } cases[] = {
        {"1", {}, {}},
        {"2", {}, {}},
        {"1", {"--step-length=6h", "--start=1979-01-01"}, {"--step-length=6h", "--start=1979-01-01"}},
        {"1", {"--step-length=6h", "--start=1979-01-01"}, {"--step-length=3h", "--start=1978-12-31T18:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("density ") + c.density + (c.ds2nc_time.empty() ? "" : ", CF time"));
        support::TempDir dir;
        ASSERT_EQ(companions::dsgen(dir, {"--grid=12x6", "--steps=3", std::string("--density=") + c.density})
                      .exit_status,
                  0);
        for (const char* name : {"temp", "lnsp", "phis"}) {
            SCOPED_TRACE(name);
            std::vector<std::string> to_nc = c.ds2nc_time;
            to_nc.insert(to_nc.end(), {"--grid=gaussian", std::string(name) + ".d", std::string(name) + ".nc"});
            if (std::string(name) == "phis") to_nc = {"--grid=gaussian", "phis.d", "phis.nc"};
            auto r = ds2nc(dir, to_nc);
            ASSERT_EQ(r.exit_status, 0) << r.err;
            std::vector<std::string> back = c.nc2ds_time;
            if (std::string(name) == "phis") back.clear();
            back.insert(back.end(), {std::string("--density=") + c.density, std::string(name) + ".nc",
                                     std::string(name) + "2.d", name});
            r = nc2ds(dir, back);
            ASSERT_EQ(r.exit_status, 0) << r.err;
            const bool same = support::read_file(dir / (std::string(name) + ".d")) ==
                              support::read_file(dir / (std::string(name) + "2.d"));
            if (std::string(name) != "phis" && !c.nc2ds_time.empty() &&
                c.nc2ds_time[0] != c.ds2nc_time[0]) {
                // Steps of 3 h from 6 h earlier: step n comes back as 2n + 2.
                const auto got = companions::read_fields(dir / (std::string(name) + "2.d"));
                const auto was = companions::read_fields(dir / (std::string(name) + ".d"));
                ASSERT_EQ(got.size(), was.size());
                for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].nstep, 2 * was[i].nstep + 2);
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
    const auto read_all = [](const std::filesystem::path& p, const char* var) {
        int nc = -1, v = -1, ndims = 0, dims[NC_MAX_VAR_DIMS];
        EXPECT_EQ(nc_open(p.c_str(), NC_NOWRITE, &nc), NC_NOERR);
        EXPECT_EQ(nc_inq_varid(nc, var, &v), NC_NOERR);
        nc_inq_var(nc, v, nullptr, nullptr, &ndims, dims, nullptr);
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
    for (const Field& f : want_ta) flat.insert(flat.end(), f.values.begin(), f.values.end());
    EXPECT_TRUE(companion_test::same_bits(ta, flat));
    const auto ps = read_all(dir / "ps.nc", "ps");
    std::vector<double> want_ps;
    for (std::size_t t = 0; t < m.times.size(); ++t)
        for (double v : field_of(m, [&](double lat, double lon) { return ps_at(t, lat, lon) / 100.0; }))
            want_ps.push_back(v);
    EXPECT_TRUE(companion_test::same_bits(ps, want_ps));
}

// ---- end to end ----

TEST(Nc2ds, KelmarRunsOnWhatNc2dsWrites) {
    support::TempDir dir;
    const Model m = hybrid_a_model();
    const auto files = write_files(dir, model_files(m));
    ASSERT_EQ(nc2ds(dir, kelmar_args(files, "run")).exit_status, 0);
    support::write_file(dir / "run/card", "PMSL         0.0065    0\n");
    const support::TempDir& at = dir;
    const auto r = support::run_program(support::kelmar_binary(),
                                        {"temp.d", "lnsp.d", "phis.d", "pmsl.d", "card"},
                                        at.path() / "run", "", 60, "kelmar");
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              "0** kelmar(temp.d,lnsp.d,phis.d,pmsl.d,input=card)\n"
              " GAM= 0.650E-02 TEMP. LEVEL USED IS ILEV - 0 + 1/2\n"
              " GRID         1  TEMP       995     5     4     0     1\n"
              " GRID         1  LNSP         1     5     4     0     1\n"
              " GRID         1  PMSL         1     5     4     0     1\n"
              "0    2 FIELDS SAVED\n"
              "0--------  END  KELMAR  ------------------------------------------------------------------------       0\n");
    // The result of the formula, point by point, from the values nc2ds wrote.
    const auto temp = expected_temp(m), lnsp = expected_lnsp(m), phis = expected_phis(m);
    const double gam = 0.0065, grav = 9.80616, rgas = 287.04, siglow = 0.995;
    std::vector<Field> want;
    for (std::size_t t = 0; t < 2; ++t) {
        Field f = lnsp[t];
        f.name = "PMSL";
        const Field& low = temp[t * 4 + 3];
        for (std::size_t i = 0; i < f.values.size(); ++i) {
            const double ts = (gam * 8000.0) * (1.0 - siglow) + low.values[i];
            const double tbar = ts + ((gam * 0.5) * phis[0].values[i]) / grav;
            f.values[i] = std::exp(phis[0].values[i] / (tbar * rgas) + lnsp[t].values[i]);
        }
        want.push_back(f);
    }
    expect_fields(dir / "run/pmsl.d", want, "pmsl");
}

}  // namespace
