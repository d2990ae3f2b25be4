// nc2ds on damaged and hostile NetCDF files: files cut short, headers that
// declare more than the file holds, terms of the wrong shape, empty
// dimensions, attributes of the wrong type; each written here through the
// netCDF library, then cut or patched byte by byte. Every one is refused
// with exit status 1 and its reason, and nothing is written.
#include "nc2ds_fixtures.h"

namespace {

using namespace nc2ds_test;

std::string bytes_of(const std::filesystem::path& p) { return support::read_file(p); }

// Writes the low `size` bytes of `value` over what stands at `at`, most significant byte first,
// the order a NetCDF-3 header has for its numbers. The string must already hold at + size bytes,
// as nothing is appended, and `size` is at most 8. For example 2490370 in 4 bytes becomes 00 26 00
// 02.
void put_be(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * (size - 1 - i))) & 0xff);
}

// The offset of the length of dimension `name` in a NetCDF-3 header of the
// 64-bit data format (counts of 8 bytes): the name's count, the name padded
// to 4 bytes, then the length.
std::size_t cdf5_dimension_length(const std::string& bytes, const std::string& name) {
    // The count goes into the search as well as the name, so that a longer name containing this
    // one does not match. The header lists its dimensions ahead of its attributes and variables,
    // so the first match is the dimension even where a variable has the same name.
    std::string count(8, '\0');
    put_be(count, 0, name.size(), 8);
    const std::size_t at = bytes.find(count + name);
    EXPECT_NE(at, std::string::npos) << name;
    // Past the 8 bytes of the count and the name rounded up to a multiple of 4: for "lat" that is
    // 8 + (3 + 3) / 4 * 4 = 12 bytes after the match.
    return at + 8 + (name.size() + 3) / 4 * 4;
}

// ps(time, lat, lon) over an unlimited time of `records` records, as a
// NetCDF-3 classic file.
void record_file(const std::filesystem::path& path, std::size_t records) {
    // The ids are filled in by the library as things are defined. An ASSERT that fails returns
    // from this helper alone, not from the test that called it.
    int nc = -1, time = -1, lat = -1, lon = -1, vt = -1, vlat = -1, vlon = -1, vps = -1;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &nc), NC_NOERR);
    ASSERT_EQ(nc_def_dim(nc, "time", NC_UNLIMITED, &time), NC_NOERR);
    ASSERT_EQ(nc_def_dim(nc, "lat", 4, &lat), NC_NOERR);
    ASSERT_EQ(nc_def_dim(nc, "lon", 5, &lon), NC_NOERR);
    // The unlimited dimension has to come first in a classic file, so that ps grows by one 4 x 5
    // field with each record.
    const int dims[] = {time, lat, lon};
    ASSERT_EQ(nc_def_var(nc, "time", NC_DOUBLE, 1, &time, &vt), NC_NOERR);
    ASSERT_EQ(nc_def_var(nc, "lat", NC_DOUBLE, 1, &lat, &vlat), NC_NOERR);
    ASSERT_EQ(nc_def_var(nc, "lon", NC_DOUBLE, 1, &lon, &vlon), NC_NOERR);
    ASSERT_EQ(nc_def_var(nc, "ps", NC_DOUBLE, 3, dims, &vps), NC_NOERR);
    const auto text = [&](int var, const char* name, const std::string& value) {
        ASSERT_EQ(nc_put_att_text(nc, var, name, value.size(), value.data()), NC_NOERR);
    };
    text(vt, "units", "hours since 2000-01-01");
    text(vlat, "units", "degrees_north");
    text(vlon, "units", "degrees_east");
    text(vps, "units", "Pa");
    text(vps, "standard_name", "surface_air_pressure");
    // The header is settled here: a classic file takes no data while it is still in define mode.
    ASSERT_EQ(nc_enddef(nc), NC_NOERR);
    const double lats[] = {-60, -20, 20, 60}, lons[] = {0, 72, 144, 216, 288};
    ASSERT_EQ(nc_put_var_double(nc, vlat, lats), NC_NOERR);
    ASSERT_EQ(nc_put_var_double(nc, vlon, lons), NC_NOERR);
    // Writing at index r of the unlimited dimension is what adds the record, so with `records` 0
    // the file has a time dimension of length 0. Record r is at 6r hours and has the one value
    // 100000 + r at all 20 points, which tells the records apart when they are read back.
    for (std::size_t r = 0; r < records; ++r) {
        const double hours = 6.0 * static_cast<double>(r);
        std::vector<double> field(20, 100000.0 + static_cast<double>(r));
        const std::size_t start[] = {r, 0, 0}, count[] = {1, 4, 5};
        ASSERT_EQ(nc_put_var1_double(nc, vt, &r, &hours), NC_NOERR);
        ASSERT_EQ(nc_put_vara_double(nc, vps, start, count, field.data()), NC_NOERR);
    }
    ASSERT_EQ(nc_close(nc), NC_NOERR);
}

// A NetCDF-4 file of `ntime` times of 4 x 5 points, chunked and never
// written but for the grid's coordinates (and the times, when there are
// few): a few kB that declare ntime x 20
// surface pressures. `unused` adds a contiguous variable of 10^6 values that
// is never written, as files of sound models have.
void huge_time_file(const std::filesystem::path& path, std::size_t ntime, bool unused) {
    int nc = -1, time = -1, lat = -1, lon = -1, big = -1, vt = -1, vlat = -1, vlon = -1, vps = -1,
        vu = -1;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &nc), NC_NOERR);
    // A fixed length, not an unlimited one, so the shape alone declares the data: with 2^33 times
    // ps comes to 2^33 x 4 x 5 x 8 = 1374389534720 bytes, the number one of the refusals below
    // quotes.
    ASSERT_EQ(nc_def_dim(nc, "time", ntime, &time), NC_NOERR);
    ASSERT_EQ(nc_def_dim(nc, "lat", 4, &lat), NC_NOERR);
    ASSERT_EQ(nc_def_dim(nc, "lon", 5, &lon), NC_NOERR);
    const int dims[] = {time, lat, lon};
    // A chunk may not be longer than a fixed dimension, so a file of 2 times gets chunks of 2 and
    // a huge one chunks of 1024. Chunks take up room in the file only once something is written to
    // them, which keeps the file small whatever it declares.
    const std::size_t along = std::min<std::size_t>(ntime, 1024);
    const std::size_t chunk[] = {along, 4, 5}, time_chunk[] = {along};
    ASSERT_EQ(nc_def_var(nc, "time", NC_DOUBLE, 1, &time, &vt), NC_NOERR);
    ASSERT_EQ(nc_def_var_chunking(nc, vt, NC_CHUNKED, time_chunk), NC_NOERR);
    ASSERT_EQ(nc_def_var(nc, "lat", NC_DOUBLE, 1, &lat, &vlat), NC_NOERR);
    ASSERT_EQ(nc_def_var(nc, "lon", NC_DOUBLE, 1, &lon, &vlon), NC_NOERR);
    ASSERT_EQ(nc_def_var(nc, "ps", NC_DOUBLE, 3, dims, &vps), NC_NOERR);
    ASSERT_EQ(nc_def_var_chunking(nc, vps, NC_CHUNKED, chunk), NC_NOERR);
    // Contiguous storage is likewise not set aside until the first write, so these 8000000
    // declared bytes add next to nothing to the file's size.
    if (unused) {
        ASSERT_EQ(nc_def_dim(nc, "big", 1000000, &big), NC_NOERR);
        ASSERT_EQ(nc_def_var(nc, "unused", NC_DOUBLE, 1, &big, &vu), NC_NOERR);
        ASSERT_EQ(nc_def_var_chunking(nc, vu, NC_CONTIGUOUS, nullptr), NC_NOERR);
    }
    // The lengths given to nc_put_att_text are those of the texts without a closing zero, and must
    // be changed along with them.
    ASSERT_EQ(nc_put_att_text(nc, vt, "units", 28, "hours since 2000-01-01 00:00"), NC_NOERR);
    ASSERT_EQ(nc_put_att_text(nc, vt, "axis", 1, "T"), NC_NOERR);
    ASSERT_EQ(nc_put_att_text(nc, vlat, "units", 13, "degrees_north"), NC_NOERR);
    ASSERT_EQ(nc_put_att_text(nc, vlon, "units", 12, "degrees_east"), NC_NOERR);
    ASSERT_EQ(nc_enddef(nc), NC_NOERR);
    const double lats[] = {-60, -20, 20, 60}, lons[] = {0, 72, 144, 216, 288};
    ASSERT_EQ(nc_put_var_double(nc, vlat, lats), NC_NOERR);
    ASSERT_EQ(nc_put_var_double(nc, vlon, lons), NC_NOERR);
    // Real times for a small file, so that its time coordinate is sound and only ps is left with
    // fill values. For 2^33 times the vector alone would need 64 GiB.
    if (ntime <= 1024) {
        std::vector<double> hours(ntime);
        for (std::size_t t = 0; t < ntime; ++t) hours[t] = static_cast<double>(t);
        ASSERT_EQ(nc_put_var_double(nc, vt, hours.data()), NC_NOERR);
    }
    ASSERT_EQ(nc_close(nc), NC_NOERR);
}

// One way to spoil an input, the command line run on it and what its refusal must say.
struct Damage {
    const char* what;
    std::function<void(const support::TempDir&)> make;  // writes the file(s) into the directory
    std::vector<std::string> args;
    // Parts looked for one by one in the error output, in no particular order; they leave out
    // numbers that depend on the file's layout.
    std::vector<std::string> message;
};

// Format 0 is the classic one, whose data lies uncompressed after the header, so that bytes taken
// from the end are a variable's data.
void sigma_classic(const support::TempDir& dir) { write_files(dir, model_files(sigma_model()), 0); }

// Rewrites the file without its last `bytes` bytes. The count must not exceed the file's size: the
// subtraction is unsigned and would wrap, leaving the file whole.
void cut(const support::TempDir& dir, const char* name, std::size_t bytes) {
    const std::string all = bytes_of(dir / name);
    support::write_file(dir / name, all.substr(0, all.size() - bytes));
}

// The data of three records stays as it is, 3 x (8 + 20 x 8) = 504 bytes, and only the count in
// the header is changed.
void records_claimed(const support::TempDir& dir, std::uint32_t records) {
    record_file(dir / "ps.nc", 3);
    std::string all = bytes_of(dir / "ps.nc");
    // In a NetCDF-3 classic file the 4 bytes after the magic number hold the record count.
    put_be(all, 4, records, 4);
    support::write_file(dir / "ps.nc", all);
}

TEST(Nc2dsDamaged, AFileThatHoldsLessThanItsHeaderPromisesIsRefusedNamingTheVariable) {
    const Damage cases[] = {
        {"a classic file short by 200 bytes",
         [](const auto& dir) {
             sigma_classic(dir);
             cut(dir, "model.nc", 200);
         },
         {"--kelmar", "model.nc", "out"},
         {"nc2ds: model.nc: ps: its data ends at byte ", "the file is cut short"}},
        {"the same, one variable",
         [](const auto& dir) {
             // Only ta is asked for, yet the refusal names ps: the check covers variables the run
             // was not asked to convert.
             sigma_classic(dir);
             cut(dir, "model.nc", 200);
         },
         {"model.nc", "ta.d", "ta"},
         {"nc2ds: model.nc: ps: its data ends at byte "}},
        {"a classic file short by one byte",
         [](const auto& dir) {
             // The one byte lost is orog's, whereas the 200 bytes of the cases above reach back
             // into ps, which is then the variable named.
             sigma_classic(dir);
             cut(dir, "model.nc", 1);
         },
         {"model.nc", "ta.d", "ta"},
         {"nc2ds: model.nc: orog: its data ends at byte "}},
        {"a record count raised to 2490370",
         [](const auto& dir) { records_claimed(dir, 2490370); },
         {"ps.nc", "ps.d", "ps"},
         {"nc2ds: ps.nc: time: the header promises 2490370 records", "its record count is wrong"}},
        {"a 1 kB header claiming 2^31 - 1 records",
         [](const auto& dir) { records_claimed(dir, 0x7fffffff); },
         {"ps.nc", "ps.d", "ps"},
         {"the header promises 2147483647 records"}},
        {"a classic file cut inside its header",
         [](const auto& dir) {
             sigma_classic(dir);
             // The file now ends before the list of its variables is complete, so there is no
             // layout to hold the data against and the reason is the header itself.
             support::write_file(dir / "model.nc", bytes_of(dir / "model.nc").substr(0, 100));
         },
         {"model.nc", "ta.d", "ta"},
         {"nc2ds: model.nc: its header is cut short"}},
        {"a latitude dimension of 2^33 in a 64-bit data file",
         [](const auto& dir) {
             write_files(dir, model_files(sigma_model()), NC_64BIT_DATA);
             std::string all = bytes_of(dir / "model.nc");
             // 2^33 latitudes of 8 bytes are 68719476736 bytes. The end named in the message also
             // includes where lat's data starts, a small number that leaves the leading digits
             // 687194 as they are.
             put_be(all, cdf5_dimension_length(all, "lat"), std::uint64_t{1} << 33, 8);
             support::write_file(dir / "model.nc", all);
         },
         {"model.nc", "ta.d", "ta"},
         {"nc2ds: model.nc: lat: its data ends at byte 687194"}},
        {"a time dimension of 2^33 in a NetCDF-4 file of a few kB",
         [](const auto& dir) { huge_time_file(dir / "big.nc", std::size_t{1} << 33, false); },
         {"big.nc", "ps.d", "ps"},
         {"nc2ds: big.nc: ps: declares 1374389534720 bytes of data, more than a file of "}},
        {"the same, its time coordinate alone too large",
         [](const auto& dir) {
             // The time coordinate declares 2^33 x 8 = 68719476736 bytes, a twentieth of what ps
             // does.
             huge_time_file(dir / "big.nc", std::size_t{1} << 33, false);
             // ps itself within the allowance for compression: time is not.
         },
         {"big.nc", "time.d", "time"},
         {"nc2ds: big.nc: time: "}},
        {"a NetCDF-4 file cut short",
         [](const auto& dir) {
             write_files(dir, model_files(sigma_model()));
             // The loss is in an HDF5 file here, and the message is only required to name the
             // file.
             cut(dir, "model.nc", 2000);
         },
         {"model.nc", "ta.d", "ta"},
         {"model.nc"}},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        c.make(dir);
        // Taken after the damage is done, so the input itself is in the list and whatever else
        // appears later is the run's doing.
        const auto before = companion_test::files_in(dir.path());
        const auto r = nc2ds(dir, c.args);
        EXPECT_EQ(r.exit_status, 1) << r.err;
        // Ending on a signal, as a crash would, does not count as a refusal.
        EXPECT_EQ(r.signal, 0);
        for (const std::string& part : c.message)
            EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
        EXPECT_EQ(companion_test::files_in(dir.path()), before) << "nothing written, nothing left";
        EXPECT_EQ(r.out, "");
    }
}

// A grid within the capacity whose data is all there converts as before,
// however its variables lie in the file: the checks refuse only damage.
TEST(Nc2dsDamaged, SoundFilesOfEveryFormatStillConvert) {
    // `format` holds the creation flags passed on to the netCDF library; 0 asks for the classic
    // format.
    const struct {
        const char* what;
        int format;
    } formats[] = {{"classic", 0},
                   {"64-bit offset", NC_64BIT_OFFSET},
                   {"64-bit data", NC_64BIT_DATA},
                   {"NetCDF-4", NC_NETCDF4},
                   {"NetCDF-4 classic model", NC_NETCDF4 | NC_CLASSIC_MODEL}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.what);
        support::TempDir dir;
        const Model m = hybrid_a_model();
        const auto names = write_files(dir, model_files(m), f.format);
        const auto r = nc2ds(dir, kelmar_args(names, "in"));
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        expect_fields(dir / "in/temp.d", expected_temp(m), f.what);
        expect_fields(dir / "in/phis.d", expected_phis(m), f.what);
    }
    // A contiguous variable never written is no damage until it is read.
    support::TempDir sparse;
    // The 8000000 bytes declared by `unused` must not get the file refused. The run fails later,
    // on reading ps, which was never written: 2 x 4 x 5 = 40 fill values.
    huge_time_file(sparse / "sparse.nc", 2, true);
    const auto unused = nc2ds(sparse, {"sparse.nc", "ps.d", "ps"});
    EXPECT_EQ(unused.exit_status, 1);
    EXPECT_NE(unused.err.find("sparse.nc: ps: 40 missing or fill values"), std::string::npos)
        << unused.err;

    support::TempDir dir;
    // The same file that records_claimed patches, here with its true count of 3, which shows that
    // a record dimension is not refused as such.
    record_file(dir / "ps.nc", 3);
    const auto r = nc2ds(dir, {"ps.nc", "ps.d", "ps"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto got = companions::read_fields(dir / "ps.d");
    ASSERT_EQ(got.size(), 3u);
    // The third record's value, 100000 + 2, which a double holds exactly.
    EXPECT_EQ(got[2].values[0], 100002.0);
}

// For the cases whose damage is made in the files alone, or in the model alone, the other of the
// two edits does nothing.
void as_is(Model&) {}
void unchanged(std::vector<CfFile>&) {}

TEST(Nc2dsDamaged, TermsOfTheWrongShapeAndEmptyDimensionsAreRefusedBeforeUse) {
    const Refusal cases[] = {
        {"p0 naming an array of 4000 values",
         [](Model& m) { m = hybrid_ap_p0_model(); },
         [](auto& f) {
             // The dimension is added to the file along with the variable's new shape, and the
             // number of values has to agree with it: 4000 where the formula needs a single
             // reference pressure.
             f[0].dims.push_back({"big", 4000});
             Var& p0 = f[0].var("P0");
             p0.dims = {"big"};
             p0.values.assign(4000, 100000.0);
         },
         {},
         {"model.nc: ta: the vertical coordinate lev: its formula_terms name P0 for p0, which holds 4000 values"}},
        {"a level dimension of length 0",
         [](Model& m) { m.sigma.clear(); },
         unchanged,
         {},
         {"model.nc: ta: dimension lev is empty (length 0)"}},
        {"the same, one variable",
         [](Model& m) { m.sigma.clear(); },
         unchanged,
         {"model.nc", "ta.d", "ta"},
         {"model.nc: ta: dimension lev is empty (length 0)"}},
        {"a latitude dimension of length 0",
         [](Model& m) { m.lat.clear(); },
         unchanged,
         {"model.nc", "ps.d", "ps"},
         {"model.nc: ps: dimension lat is empty (length 0)"}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        const auto [r, names] = run_refused(dir, c);
        // The directory holds the input files and nothing more, so no output was begun.
        EXPECT_EQ(companion_test::files_in(dir.path()),
                  std::set<std::string>(names.begin(), names.end()));
    }
}

TEST(Nc2dsDamaged, AttributesAreReadAsCfHasThemOrRefused) {
    const Refusal cases[] = {
        {"a text scale_factor",
         as_is,
         [](auto& f) { f[0].var("ps").text["scale_factor"] = "0.5"; },
         {},
         {"model.nc: ps: attribute scale_factor is text, not a number as CF has it"}},
        {"a text missing_value",
         as_is,
         [](auto& f) { f[0].var("ps").text["missing_value"] = "-999"; },
         {},
         {"model.nc: ps: attribute missing_value is text"}},
        {"an NC_STRING add_offset",
         as_is,
         [](auto& f) { f[0].var("orog").text["string:add_offset"] = "1"; },
         {},
         {"model.nc: orog: attribute add_offset is text"}},
        {"a valid_range of 3 values",
         as_is,
         [](auto& f) {
             f[0].var("ps").numbers["valid_range"] = {0.0, 1e5, 2e5};
         },
         {},
         {"model.nc: ps: attribute valid_range holds 3 values, not 2"}},
        {"valid_range with valid_min",
         as_is,
         [](auto& f) {
             // CF allows either valid_range or valid_min and valid_max, so the pair is refused
             // even though the two could be reconciled.
             f[0].var("ps").numbers["valid_range"] = {0.0, 2e5};
             f[0].var("ps").numbers["valid_min"] = {1.0};
         },
         {},
         {"model.nc: ps: both valid_range and valid_min are given"}},
        {"two scale factors",
         as_is,
         [](auto& f) {
             f[0].var("ps").numbers["scale_factor"] = {1.0, 2.0};
         },
         {},
         {"model.nc: ps: attribute scale_factor holds 2 values, not one"}},
        {"sigma 5.0",
         [](Model& m) {
             // Levels are counted from 0 in the message, so the fourth value is level 3. The
             // surface, sigma 1, is still allowed, while 0 in the next case is not.
             m.sigma = {0.2, 0.5, 0.85, 5.0};
         },
         unchanged,
         {},
         {"model.nc: ta: ", "level 3 has sigma 5, outside (0, 1]"}},
        {"sigma 0",
         [](Model& m) {
             m.sigma = {0.0, 0.5, 0.85, 0.995};
         },
         unchanged,
         {},
         {"level 0 has sigma 0, outside (0, 1]"}},
        {"duplicate times",
         [](Model& m) {
             m.times = {0.0, 6.0, 6.0};
         },
         unchanged,
         {},
         {"model.nc: ta: the time coordinate time: time[1] and time[2] are the same time"}},
        {"duplicate times in other units",
         as_is,
         [](auto& f) {
             // Changed in the file rather than in the model: two zeros are the same time whatever
             // units the file counts in.
             f[0].var("time").values = {0.0, 0.0};
         },
         {"model.nc", "ps.d", "ps"},
         {"model.nc: ps: the time coordinate time: time[0] and time[1] are the same time"}},
        {"a longitude equal to its fill value",
         as_is,
         [](auto& f) { f[0].var("lon").numbers["_FillValue"] = {216.0}; },
         {},
         {"lon[3] = 216 is its fill value or missing_value, not a place on the grid"}},
        {"a latitude equal to its missing_value",
         as_is,
         [](auto& f) { f[0].var("lat").numbers["missing_value"] = {-60.0}; },
         {"model.nc", "ps.d", "ps"},
         {"model.nc: ps: the coordinate lat: lat[0] = -60 is its fill value"}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        const auto [r, names] = run_refused(dir, c);
        // A refusal is one line: a second newline would mean that another message followed the
        // reason.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(companion_test::files_in(dir.path()),
                  std::set<std::string>(names.begin(), names.end()));
    }
}

TEST(Nc2dsDamaged, StringAttributesAreTextLikeCharOnes) {
    support::TempDir dir;
    Model m = sigma_model();
    // Pressure in hPa makes the units attribute matter: if its NC_STRING form were passed over and
    // the values taken as Pa, lnsp would be off by ln 100, about 4.6.
    m.ps_units = "hPa";
    m.ps_divisor = 100.0;
    std::vector<CfFile> files = model_files(m);
    for (const char* name : {"ps", "ta"}) {
        Var& v = files[0].var(name);
        for (const char* att : {"units", "standard_name"}) {
            // The prefix "string:" in the key asks for an NC_STRING attribute. The text is copied
            // before the old key is erased, and the erasing is needed so that the attribute is not
            // given in both forms.
            v.text[std::string("string:") + att] = v.text.at(att);
            v.text.erase(att);
        }
    }
    // This replaces all the text attributes of lat, so the units alone, as an NC_STRING, must
    // identify it as the latitude.
    files[0].var("lat").text = {{"string:units", "degrees_north"}};
    const auto names = write_files(dir, files);
    const auto r = nc2ds(dir, kelmar_args(names, "in"));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_fields(dir / "in/temp.d", expected_temp(m), "NC_STRING attributes");
    expect_fields(dir / "in/lnsp.d", expected_lnsp(m), "NC_STRING attributes");
}

}  // namespace
