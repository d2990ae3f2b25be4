// Every companion answers --help and -h with its usage and --version with
// "<program> <version>" when that is its first argument: exit status 0,
// nothing on standard error, no file made in the working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/test_support.h"

namespace {

struct Companion {
    std::string program;
    std::string binary;
};

std::vector<Companion> built_companions() {
    std::vector<Companion> c = {{"dsgen", DSGEN_BINARY}, {"dsinfo", DSINFO_BINARY}};
#ifdef DS2NC_BINARY
    c.push_back({"ds2nc", DS2NC_BINARY});
#endif
#ifdef NC2DS_BINARY
    c.push_back({"nc2ds", NC2DS_BINARY});
#endif
#ifdef DSPLOT_BINARY
    c.push_back({"dsplot", DSPLOT_BINARY});
#endif
#ifdef MODEL_BINARY
    c.push_back({"kelmar-model", MODEL_BINARY});
#endif
    return c;
}

bool empty_directory(const support::TempDir& dir) {
    return std::filesystem::directory_iterator(dir.path()) == std::filesystem::directory_iterator();
}

void PrintTo(const Companion& c, std::ostream* os) { *os << c.program; }

class CompanionAnswers : public ::testing::TestWithParam<Companion> {};

TEST_P(CompanionAnswers, HelpAndVersionAsTheFirstArgument) {
    const Companion& c = GetParam();
    support::TempDir dir;
    for (const std::string arg : {"--help", "-h"}) {
        // A file name after it changes nothing: it is neither read nor made.
        const support::RunResult r =
            support::run_program(c.binary, {arg, "out.d", "x.png"}, dir.path());
        EXPECT_EQ(r.exit_status, 0) << arg;
        EXPECT_EQ(r.out.rfind("usage: " + c.program + " ", 0), 0u) << arg << ": " << r.out;
        EXPECT_EQ(r.err, "") << arg;
    }
    const support::RunResult v = support::run_program(c.binary, {"--version"}, dir.path());
    EXPECT_EQ(v.exit_status, 0);
    EXPECT_EQ(v.out, c.program + " " + KELMAR_VERSION + "\n");
    EXPECT_EQ(v.err, "");
    EXPECT_TRUE(empty_directory(dir));
}

// The converters, dsplot and kelmar-model read their command line through one entry
// point: --help among the options gives the usage once, exit status 0, and
// reads or makes nothing; a bad option after it still counts as bad.
TEST_P(CompanionAnswers, HelpAmongTheOptionsGivesTheUsageOnce) {
    const Companion& c = GetParam();
    if (c.program != "ds2nc" && c.program != "dsplot" && c.program != "nc2ds" &&
        c.program != "kelmar-model")
        GTEST_SKIP() << c.program << " reads its command line on its own";
    support::TempDir dir;
    const support::RunResult r =
        support::run_program(c.binary, {"in.d", "--help", "out.png"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out.rfind("usage: " + c.program + " ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("usage: ", 1), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(empty_directory(dir));
    const support::RunResult bad =
        support::run_program(c.binary, {"--help", "--no-such-option"}, dir.path());
    EXPECT_EQ(bad.exit_status, 0) << "the first argument is answered before the rest is read";
    const support::RunResult late =
        support::run_program(c.binary, {"--no-such-option", "--help"}, dir.path());
    EXPECT_EQ(late.exit_status, 2);
    EXPECT_EQ(late.err.rfind(c.program + ": unknown option --no-such-option\n", 0), 0u) << late.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, CompanionAnswers, ::testing::ValuesIn(built_companions()),
                         [](const ::testing::TestParamInfo<Companion>& info) {
                             std::string name = info.param.program;  // kelmar-model: kelmar_model
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
