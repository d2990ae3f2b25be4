// kelmar --help, -h and --version: the usage or the version on standard
// output, exit status 0, and not one file opened, created or changed (the
// unit connection, which would create Ftn_Unit_5 and Input_Cards, is never
// reached). Any other argument, and these words in any other position, stay
// file names.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace {

struct Question {
    std::string arg;
    std::string answer_begins;
};

void PrintTo(const Question& q, std::ostream* os) { *os << "kelmar " << q.arg; }

class KelmarAnswers : public ::testing::TestWithParam<Question> {};

TEST_P(KelmarAnswers, OnStandardOutputTouchingNoFile) {
    const Question& q = GetParam();
    support::TempDir dir;
    support::write_file(dir / "Input_Cards", "PMSL         0.0065    0\n");
    // Further arguments do not matter once the first one asks.
    const support::RunResult r =
        support::run_program(support::kelmar_binary(), {q.arg, "t.d", "lnsp.d"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out.rfind(q.answer_begins, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(support::files_in(dir.path()), std::set<std::string>{"Input_Cards"});
    EXPECT_EQ(support::read_file(dir / "Input_Cards"), "PMSL         0.0065    0\n");
}

INSTANTIATE_TEST_SUITE_P(
    FirstArgument, KelmarAnswers,
    ::testing::Values(Question{"--help", "usage: kelmar TEMP LNSP PHIS PMSL [CARD [REPORT]]\n"},
                      Question{"-h", "usage: kelmar TEMP LNSP PHIS PMSL [CARD [REPORT]]\n"},
                      Question{"--version", std::string("kelmar ") + KELMAR_VERSION + "\n"}),
    [](const ::testing::TestParamInfo<Question>& info) {
        return info.param.arg == "-h" ? std::string("h") : info.param.arg.substr(2);
    });

TEST(KelmarAnswers, UsageNamesTheUnitsTheKeywordsTheDeckAndTheManual) {
    support::TempDir dir;
    const support::RunResult r =
        support::run_program(support::kelmar_binary(), {"--help"}, dir.path());
    for (const char* word :
         {"unit 1", "unit 6", "\"_\"", "input=FILE", "output=FILE", "Input_Cards", "man kelmar"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(KelmarAnswers, VersionIsTheWholeLine) {
    support::TempDir dir;
    const support::RunResult r =
        support::run_program(support::kelmar_binary(), {"--version"}, dir.path());
    EXPECT_EQ(r.out, std::string("kelmar ") + KELMAR_VERSION + "\n");
}

// "--helpx" and a "-h" in second place are file names, as the unit
// connection takes every other argument: created empty, and the run ends
// for want of a card.
TEST(KelmarAnswers, OtherWordsStayFileNames) {
    support::TempDir dir;
    support::RunResult r = support::run_program(support::kelmar_binary(), {"--helpx"}, dir.path());
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_TRUE(std::filesystem::exists(dir / "--helpx"));
    r = support::run_program(support::kelmar_binary(), {"t.d", "-h"}, dir.path());
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_TRUE(std::filesystem::exists(dir / "-h"));
    EXPECT_NE(r.out.find("(t.d,-h)\n"), std::string::npos) << r.out;
}

}  // namespace
