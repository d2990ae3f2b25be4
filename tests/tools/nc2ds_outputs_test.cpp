// What nc2ds leaves in its output directory: the leftovers of a killed run
// (temporary files, a set half renamed) are found and dealt with by the
// next run into the directory, before it writes anything there.
#include <fcntl.h>

#include "nc2ds_fixtures.h"
#include "tools/nc2ds/convert.h"
#include "tools/nc2ds/dataset_writer.h"

namespace {

using namespace nc2ds_test;

TEST(Nc2dsOutputs, TheNextRunFinishesAKilledRunsSetAndRemovesItsTemporaryFiles) {
    support::TempDir dir;
    const auto names = write_files(dir, model_files(sigma_model()));
    std::filesystem::create_directory(dir / "in");
    // A run killed while renaming its set: temp.d renamed, the other two
    // still under their temporary names, the journal naming all three.
    const std::string dead = ".nc2ds-999999999-";
    support::write_file(dir / "in/temp.d", "new temp");
    support::write_file(dir / "in/lnsp.d", "old lnsp");
    support::write_file(dir / "in/phis.d", "old phis");
    support::write_file(dir / ("in/" + dead + "bbbbbb"), "new lnsp");
    support::write_file(dir / ("in/" + dead + "cccccc"), "new phis");
    support::write_file(
        dir / ("in/" + dead + "set"),
        dead + "aaaaaa\ntemp.d\n" + dead + "bbbbbb\nlnsp.d\n" + dead + "cccccc\nphis.d\n");
    support::write_file(dir / ("in/" + dead + "dddddd"), std::string(1000, 'x'));  // a lost output
    // A run refused at once, its input missing, still finishes the set and
    // clears what the dead one left.
    auto r = nc2ds_test::nc2ds(dir, {"--kelmar", "missing.nc", "in"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(companion_test::files_in(dir / "in"),
              (std::set<std::string>{"temp.d", "lnsp.d", "phis.d"}));
    EXPECT_EQ(support::read_file(dir / "in/lnsp.d"), "new lnsp");
    EXPECT_EQ(support::read_file(dir / "in/phis.d"), "new phis");
    r = nc2ds_test::nc2ds(dir, kelmar_args(names, "in"));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    expect_fields(dir / "in/lnsp.d", expected_lnsp(sigma_model()), "after the clean-up");

    // The single-variable form clears its directory's leftovers too.
    support::write_file(dir / (dead + "eeeeee"), "lost");
    ASSERT_EQ(nc2ds_test::nc2ds(dir, {"model.nc", "ps.d", "ps"}).exit_status, 0);
    for (const std::string& f : companion_test::files_in(dir.path()))
        EXPECT_EQ(f.find(".nc2ds-"), std::string::npos) << f;
}

// A disk without room for the records: the reservation of each file's
// space fails with ENOSPC at the first, second or third file.
int full_disk_at = 0, space_calls_made = 0;

int full_disk(int fd, int mode, off_t offset, off_t length) {
    if (++space_calls_made >= full_disk_at) {
        errno = ENOSPC;
        return -1;
    }
    return ::fallocate(fd, mode, offset, length);
}

support::RunResult run_nc2ds_here(const support::TempDir& dir, std::vector<std::string_view> args) {
    return support::run_in_child(
        [&] {
            nc2ds::space_calls().fallocate = full_disk;
            space_calls_made = 0;
            nc2ds::Options options;
            std::string why;
            if (!nc2ds::parse_options(args, options, why)) std::_Exit(2);
            const int status =
                options.kelmar ? nc2ds::convert_kelmar(options) : nc2ds::convert_variable(options);
            std::cout.flush();
            std::exit(status);
        },
        dir.path());
}

TEST(Nc2dsOutputs, ADiskWithoutRoomIsARefusalNamingTheOutputBeforeAnythingIsWritten) {
    support::TempDir dir;
    const auto names = write_files(dir, model_files(sigma_model()));
    std::filesystem::create_directory(dir / "in");
    for (const char* n : {"temp.d", "lnsp.d", "phis.d"})
        support::write_file(dir / "in" / n, "older");
    const char* const outputs[] = {"in/temp.d", "in/lnsp.d", "in/phis.d"};
    for (int at = 1; at <= 3; ++at) {
        SCOPED_TRACE(outputs[at - 1]);
        full_disk_at = at;
        const auto r = run_nc2ds_here(dir, {"--kelmar", "model.nc", "in"});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, std::string("nc2ds: cannot write ") + outputs[at - 1] +
                             ": No space left on device\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(companion_test::files_in(dir / "in"),
                  (std::set<std::string>{"temp.d", "lnsp.d", "phis.d"}));
        for (const char* n : {"temp.d", "lnsp.d", "phis.d"})
            EXPECT_EQ(support::read_file(dir / "in" / n), "older");
    }
    full_disk_at = 1;
    const auto r = run_nc2ds_here(dir, {"model.nc", "ps.d", "ps"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "nc2ds: cannot write ps.d: No space left on device\n");
    std::set<std::string> want(names.begin(), names.end());
    want.insert("in");
    EXPECT_EQ(companion_test::files_in(dir.path()), want);
}

}  // namespace
