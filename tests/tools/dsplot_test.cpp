// dsplot: pictures of known small fields, the choice of the record, bad
// input.
#include <png.h>

#include <cmath>
#include <limits>

#include "companion_fixtures.h"
#include "tiny_file_system.h"
#include "tools/dsplot/ticks.h"

namespace {

using companion_test::Record;

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// A PNG file read back through libpng as 8-bit RGB.
struct Png {
    explicit Png(const std::filesystem::path& path) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return;
        image.format = PNG_FORMAT_RGB;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return;
        width = image.width;
        height = image.height;
    }
    Rgb at(std::size_t x, std::size_t y) const {
        if (x >= width || y >= height) return {};
        const std::size_t p = 3 * (y * width + x);
        return {pixels[p], pixels[p + 1], pixels[p + 2]};
    }
    std::size_t width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// The nine stops of the colour scale, minimum to maximum.
const Rgb scale[9] = {{49, 54, 149},   {69, 117, 180},  {116, 173, 209},
                      {171, 217, 233}, {255, 255, 191}, {253, 174, 97},
                      {244, 109, 67},  {215, 48, 39},   {165, 0, 38}};
const Rgb white{255, 255, 255}, black{0, 0, 0}, grey{128, 128, 128};

support::RunResult dsplot(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    return support::run_program(DSPLOT_BINARY, args, dir);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A 4 x 3 field holding 0 to 8 (each at a stop of the scale), a NaN and
// two repeats. Storage order: i along dim1 fastest, rows j = 0, 1, 2.
const std::vector<double> known = {0, 1, 2, 3, 4, 5, 6, 7, 8, nan, 4, 2};

// The centre of grid point (i, j) with 20-pixel cells: the map begins at
// (10, 32), below the margin and the title line; rows south-first put row
// j = 0 at the bottom.
struct Point {
    std::size_t x, y;
};
Point centre(std::size_t i, std::size_t j, bool north_first) {
    const std::size_t row = north_first ? j : 2 - j;
    return {10 + 20 * i + 10, 32 + 20 * row + 10};
}

TEST(Dsplot, KnownFieldHasItsSizeAndColours) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "f.d", {{"GRID", 3, "PMSL", 1, 4, 3, 0, 1, known}});
    for (bool north_first : {false, true}) {
        std::vector<std::string> args = {"--cell=20", "f.d", "f.png"};
        if (north_first) args.insert(args.begin(), "--rows=north-first");
        const auto r = dsplot(args, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out,
                  "dsplot: GRID 3 PMSL 1 4 3 0 1: MIN 0 AT (1,1), MAX 8 AT (1,3); "
                  "342 x 191 pixels in f.png\n");
        const Png png(dir / "f.png");
        // Width: the title "f.d:  PMSL  STEP 3  LEVEL 1" (27 characters of
        // 12 pixels, less the last gap: 322) between two margins of 10.
        // Height: margin, title 14, gap 8, map 60, gap 10, bar 16, tick 4,
        // gap 3, the bar's numbers 14, gap 8, two legend lines of 14 with 6
        // between, margin.
        ASSERT_EQ(png.width, 342u);
        ASSERT_EQ(png.height, 191u);
        for (std::size_t k = 0; k < known.size(); ++k) {
            const Point p = centre(k % 4, k / 4, north_first);
            const Rgb expected = k == 9 ? grey : scale[static_cast<int>(known[k])];
            EXPECT_EQ(png.at(p.x, p.y), expected)
                << "point " << k << " north first " << north_first;
        }
        // The minimum (point 0) ringed in white, the maximum (point 8) in
        // black, 2 pixels just outside their cells.
        const Point low = centre(0, 0, north_first), high = centre(0, 2, north_first);
        for (std::size_t d : {11u, 12u}) {
            EXPECT_EQ(png.at(low.x - d, low.y), white) << d;
            EXPECT_EQ(png.at(low.x, low.y + d - 1), white) << d;
            EXPECT_EQ(png.at(high.x + d - 1, high.y), black) << d;
            EXPECT_EQ(png.at(high.x, high.y - d), black) << d;
        }
        EXPECT_EQ(png.at(low.x - 13, low.y), white);  // the margin
        // The colour bar runs from the minimum's colour to the maximum's.
        EXPECT_EQ(png.at(10, 110), scale[0]);
        EXPECT_EQ(png.at(10 + 321, 110), scale[8]);
        // Its numbers 0 to 8 below it, each on a tick at its place.
        for (int k = 0; k <= 8; ++k)
            EXPECT_EQ(png.at(static_cast<std::size_t>(10 + std::lround(k * 321 / 8.0)), 119), black)
                << k;
        EXPECT_EQ(png.at(9, 110), white);
    }
}

TEST(Dsplot, AFieldWithoutFiniteValuesIsGrey) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "f.d",
                                  {{"GRID", 1, "PMSL", 1, 2, 2, 0, 1, {nan, nan, nan, nan}}});
    const auto r = dsplot({"--cell=20", "f.d", "f.png"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("NO FINITE VALUE"), std::string::npos) << r.out;
    const Png png(dir / "f.png");
    EXPECT_EQ(png.at(20, 42), grey);
    EXPECT_EQ(png.at(40, 62), grey);
    EXPECT_EQ(png.at(9, 42), white);  // no ring
}

// The colour bar's numbers are round values that keep apart; a constant
// field has one number in the middle.
TEST(DsplotTicks, RoundValuesThatKeepApart) {
    const auto texts = [](const std::vector<dsplot::Tick>& ticks) {
        std::vector<std::string> t;
        for (const auto& k : ticks) t.push_back(k.text);
        return t;
    };
    EXPECT_EQ(texts(dsplot::value_ticks(0, 8, 322)),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
    // 500 Pa apart the texts would touch: 1000 apart. Tenths need 400 pixels
    // for five texts of 46 pixels.
    const auto pmsl = dsplot::value_ticks(99480.6, 103169.4, 384);
    EXPECT_EQ(texts(pmsl), (std::vector<std::string>{"100000", "101000", "102000", "103000"}));
    EXPECT_NEAR(pmsl[0].at, (100000 - 99480.6) / (103169.4 - 99480.6), 1e-12);
    EXPECT_EQ(texts(dsplot::value_ticks(-0.25, 0.25, 400)),
              (std::vector<std::string>{"-0.2", "-0.1", "0.0", "0.1", "0.2"}));
    const auto constant = dsplot::value_ticks(5, 5, 200);
    ASSERT_EQ(constant.size(), 1u);
    EXPECT_EQ(constant[0].text, "5");
    EXPECT_EQ(constant[0].at, 0.5);
}

// dsgen's 128 x 64 grid at 3 pixels a point: longitudes every 60 degrees
// (30 would crowd), latitudes every 30 at their rows' positions.
TEST(DsplotTicks, LongitudesAndLatitudesOfTheSampleGrid) {
    std::vector<std::string> lon;
    for (const auto& t : dsplot::longitude_ticks(128, 3)) lon.push_back(t.text);
    EXPECT_EQ(lon, (std::vector<std::string>{"0", "60E", "120E", "180", "120W", "60W"}));
    std::vector<double> rows;
    ASSERT_TRUE(dsplot::row_latitudes(dsplot::Grid::centred, 64, false, rows));
    EXPECT_EQ(rows.front(), -90.0 + 180.0 * 0.5 / 64);
    const auto lat = dsplot::latitude_ticks(rows, 3);
    ASSERT_EQ(lat.size(), 5u);
    EXPECT_EQ(lat[0].text, "60S");
    EXPECT_EQ(lat[2].text, "EQ");
    EXPECT_EQ(lat[4].text, "60N");
    EXPECT_NEAR(lat[0].at, 30.0 / 180.0 * 64 - 0.5, 1e-9);
    ASSERT_TRUE(dsplot::row_latitudes(dsplot::Grid::regular, 5, true, rows));
    EXPECT_EQ(rows, (std::vector<double>{90, 45, 0, -45, -90}));
    EXPECT_FALSE(dsplot::row_latitudes(dsplot::Grid::none, 64, false, rows));
}

// With --grid the map moves right of its latitude texts and has longitude
// texts below; --units writes the units right of the colour bar.
TEST(Dsplot, GridTicksAndUnits) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "f.d", {{"GRID", 3, "PMSL", 1, 4, 3, 0, 1, known}});
    const auto r =
        dsplot({"--cell=20", "--grid=centred", "--units=Pa", "f.d", "f.png"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Png png(dir / "f.png");
    // Rows at 60S, EQ and 60N: only "EQ" has room; its 22 pixels, a gap of
    // 3 and a tick of 4 stand left of the map, which begins at x = 39.
    const std::size_t left = 39;
    EXPECT_EQ(png.at(left + 10, 32 + 50), scale[0]);           // point (0, 0), bottom row
    EXPECT_EQ(png.at(left + 3 * 20 + 10, 32 + 10), scale[2]);  // point (3, 2), top row
    EXPECT_EQ(png.at(left - 1, 32 + 30), black);               // the tick of EQ
    // Longitudes 0 and 180 under columns 0 and 2, on ticks below the map.
    EXPECT_EQ(png.at(left + 10, 92), black);
    EXPECT_EQ(png.at(left + 50, 92), black);
    // The title (322 pixels) sets the width; the bar fills it but for the
    // units "Pa" (22 pixels) 8 pixels right of the bar, level with it.
    ASSERT_EQ(png.width, 342u);
    const std::size_t bar_end = 342 - 10 - 22 - 8, bar_top = 32 + 60 + 4 + 3 + 14 + 10;
    EXPECT_EQ(png.at(bar_end - 1, bar_top + 8), scale[8]);
    EXPECT_EQ(png.at(bar_end, bar_top + 8), white);
    bool ink = false;
    for (std::size_t x = bar_end + 8; x < bar_end + 8 + 22; ++x)
        for (std::size_t y = bar_top; y < bar_top + 16; ++y) ink = ink || png.at(x, y) == black;
    EXPECT_TRUE(ink);
}

// A picture's name says what it is: one not ending in .png is refused
// before anything is read or written.
TEST(Dsplot, APictureNameNotEndingInPngIsRefused) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "f.d", {{"GRID", 3, "PMSL", 1, 4, 3, 0, 1, known}});
    for (const char* name : {"f.jpg", "f", "png", ".png"}) {
        const auto r = dsplot({"f.d", name}, dir.path());
        EXPECT_EQ(r.exit_status, 2) << name;
        EXPECT_EQ(r.err.rfind(
                      "dsplot: the picture is written as PNG: its name must end in .png, not ", 0),
                  0u)
            << r.err;
        EXPECT_NE(r.err.find("usage: dsplot "), std::string::npos) << r.err;
        EXPECT_EQ(companion_test::files_in(dir.path()), std::set<std::string>{"f.d"}) << name;
    }
    EXPECT_EQ(dsplot({"f.d", "F.PNG"}, dir.path()).exit_status, 0);
}

// The first numeric GRID record by default (entries of other kinds before
// it are passed over), else the first that matches every key given.
TEST(Dsplot, ChoosesTheRecordByNameStepAndLevel) {
    support::TempDir dir;
    companion_test::write_dataset(
        dir / "f.d", {
                         {"LABL", 0, "TEXT", 0, 1, 1, 0, 1, std::vector<double>(10, 0.0)},
                         {"SPEC", 1, "TEMP", 995, 2, 1, 0, 2, {1, 2, 3, 4}},
                         {"GRID", 1, "TEMP", 995, 2, 2, 0, 1, {1, 2, 3, 4}},
                         {"GRID", 1, "TEMP", 500, 2, 2, 0, 1, {5, 6, 7, 8}},
                         {"GRID", 1, "PMSL", 1, 2, 2, 0, 1, {9, 10, 11, 12}},
                         {"GRID", 2, "PMSL", 1, 2, 2, 0, 1, {13, 14, 15, 16}},
                     });
    struct Case {
        std::vector<std::string> options;
        std::string chosen;
    };
    const Case cases[] = {
        {{}, "GRID 1 TEMP 995 2 2 0 1: MIN 1 AT (1,1), MAX 4 AT (2,2)"},
        {{"--level=500"}, "GRID 1 TEMP 500 2 2 0 1: MIN 5"},
        {{"--name=PMSL"}, "GRID 1 PMSL 1 2 2 0 1: MIN 9"},
        {{"--name=pmsl", "--step=2"}, "GRID 2 PMSL 1 2 2 0 1: MIN 13"},
        {{"--step=2", "--level=1"}, "GRID 2 PMSL 1 2 2 0 1: MIN 13"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"f.d", "f.png"});
        const auto r = dsplot(args, dir.path());
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out.find("dsplot: " + c.chosen), 0u) << r.out;
    }
}

// Every bad input: its message, a non-zero status, no picture and no
// temporary file; none ends through the toolkit's termination.
TEST(Dsplot, BadInputGivesItsMessageAndLeavesNoFile) {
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
        {"cut in a data record", good.substr(0, good.size() - 5), {}, "cut short or damaged", 1},
        {"cut after a good entry",
         good + good.substr(0, 72 + 10),
         {},
         "entry 2 (GRID 1 PMSL 1 3 2 0 1) has no complete data record",
         1},
        {"record too large", raw_entry("GRID", 1, "PMSL", 1, 4097, 4096, 1, 2), {}, "too large", 1},
        {"density beyond 32",
         raw_entry("GRID", 1, "PMSL", 1, 3, 2, -33, 6),
         {},
         "packing density -33, beyond 32",
         1},
        {"no match", good, {"--step=7"}, "holds no GRID record that matches", 1},
        {"picture too large",
         raw_entry("GRID", 1, "PMSL", 1, 100, 1, 1, 100),
         {"--cell=256"},
         "too large (at most 16384 a side)",
         1},
        {"unknown option", good, {"--palette=grey"}, "unknown option --palette=grey", 2},
        {"cell of 0", good, {"--cell=0"}, "--cell needs a number of pixels from 1 to 256", 2},
        {"long name", good, {"--name=PRESSURE"}, "at most 4 characters", 2},
        {"step not a number", good, {"--step=one"}, "--step needs a whole number", 2},
    };
    for (const Case& c : cases) {
        support::TempDir dir;
        support::write_file(dir / "in.d", c.bytes);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"in.d", "out.png"});
        const auto r = dsplot(args, dir.path());
        EXPECT_EQ(r.exit_status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find("dsplot: "), 0u) << c.what << ": " << r.err;
        EXPECT_EQ(r.out.find("END"), std::string::npos) << c.what << ": " << r.out;
        EXPECT_EQ(companion_test::files_in(dir.path()), std::set<std::string>{"in.d"}) << c.what;
    }
}

// The picture as the input, by any name of its file: exit status 2, both
// names, the input as it was.
TEST(Dsplot, APictureThatIsTheInputIsRefusedByItsFile) {
    support::TempDir dir;
    companion_test::write_dataset(dir / "f.d", {{"GRID", 1, "PMSL", 1, 4, 3, 0, 1, known}});
    std::filesystem::create_hard_link(dir / "f.d", dir / "f.png");
    const std::string was = support::read_file(dir / "f.d");
    const auto r = dsplot({"f.d", "f.png"}, dir.path());
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("dsplot: f.d and f.png are the same file"), std::string::npos) << r.err;
    EXPECT_EQ(support::read_file(dir / "f.d"), was);
    EXPECT_EQ(companion_test::files_in(dir.path()), (std::set<std::string>{"f.d", "f.png"}));
}

// No room for the picture: exit status 1 naming it and the system's reason,
// nothing left on the file system.
TEST(Dsplot, AFullDiskEndsWithThePictureNamedAndNothingLeft) {
    support::TempDir dir;
    companion_test::TinyFileSystem disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    companion_test::write_dataset(dir / "f.d", {{"GRID", 1, "PMSL", 1, 4, 3, 0, 1, known}});
    disk.fill("filler");
    const auto r = dsplot({"f.d", "disk/f.png"}, dir.path());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err.rfind("dsplot: cannot write disk/f.png: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(companion_test::files_in(dir / "disk"), std::set<std::string>{"filler"});
}

}  // namespace
