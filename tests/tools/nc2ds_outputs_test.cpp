// What nc2ds leaves in its output directory: the leftovers of a killed run
// (temporary files, a set half renamed) are found and dealt with by the
// next run into the directory, before it writes anything there.
#include "nc2ds_fixtures.h"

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
    support::write_file(dir / ("in/" + dead + "set"),
                        dead + "aaaaaa\ntemp.d\n" + dead + "bbbbbb\nlnsp.d\n" + dead + "cccccc\nphis.d\n");
    support::write_file(dir / ("in/" + dead + "dddddd"), std::string(1000, 'x'));  // a lost output
    // A failing run still finishes the set and clears what the dead one left.
    std::vector<CfFile> bad = model_files(sigma_model());
    bad[0].var("ta").values[0] = std::nan("");
    write_netcdf(dir / "bad.nc", bad[0]);
    auto r = nc2ds(dir, {"--kelmar", "bad.nc", "in"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(companion_test::files_in(dir / "in"), (std::set<std::string>{"temp.d", "lnsp.d", "phis.d"}));
    EXPECT_EQ(support::read_file(dir / "in/lnsp.d"), "new lnsp");
    EXPECT_EQ(support::read_file(dir / "in/phis.d"), "new phis");
    r = nc2ds(dir, kelmar_args(names, "in"));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    expect_fields(dir / "in/lnsp.d", expected_lnsp(sigma_model()), "after the clean-up");

    // The single-variable form clears its directory's leftovers too.
    support::write_file(dir / (dead + "eeeeee"), "lost");
    ASSERT_EQ(nc2ds(dir, {"model.nc", "ps.d", "ps"}).exit_status, 0);
    for (const std::string& f : companion_test::files_in(dir.path()))
        EXPECT_EQ(f.find(".nc2ds-"), std::string::npos) << f;
}

}  // namespace
