// The card deck: this program's cards, those ahead of the first separator
// card of "Input_Cards", go to "Ftn_Unit_5" as 80-column lines; the deck
// keeps the cards after the separator.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "jobctl/jclpnt_harness.h"

using jobctl_test::card;
using jobctl_test::JclpntSetup;
using jobctl_test::run_jclpnt;
using support::read_file;
using support::TempDir;

namespace {

std::string cards(std::initializer_list<std::string_view> texts) {
    std::string s;
    for (std::string_view t : texts) s += card(t) + "\n";
    return s;
}

struct DeckCase {
    const char* what;
    std::optional<std::string> deck;           // nullopt: no deck in the directory
    std::string own_cards;                     // "Ftn_Unit_5" afterwards
    std::string deck_after;                    // "Input_Cards" afterwards
    std::optional<std::string> scratch_after;  // nullopt: no "Scratch" left
    std::optional<std::string> old_own_cards = std::nullopt;
    std::optional<std::string> old_scratch = std::nullopt;
};

const std::string l100 = std::string(79, 'L') + "|" + std::string(20, 'x');
const std::string r100 = std::string(79, 'R') + "|" + std::string(20, 'y');

const std::vector<DeckCase> deck_cases = {
    {"no deck", std::nullopt, "", "", ""},
    {"empty deck", "", "", "", ""},
    {"cards, separator, the next program's card", "a\nb\n*EOR\nc\n", cards({"a", "b"}),
     cards({"c"}), std::nullopt},
    {"no separator", "a\nb\n", cards({"a", "b"}), "", ""},
    {"separator first", "*EOR\nc\nd\n", "", cards({"c", "d"}), std::nullopt},
    {"separator last", "a\n*EOR\n", cards({"a"}), "", std::nullopt},
    {"only the first separator counts", "a\n*EOR\nb\n+W 00\nc\n", cards({"a"}),
     cards({"b", "+W 00", "c"}), std::nullopt},
    {"*EOR compared on four characters", "a\n*EORX\nc\n", cards({"a"}), cards({"c"}), std::nullopt},
    {"+W 00 compared on five characters", "a\n+W 001\nc\n", cards({"a"}), cards({"c"}),
     std::nullopt},
    {"+W 00 alone", "a\n+W 00\nc", cards({"a"}), cards({"c"}), std::nullopt},
    {"look-alikes are cards", "a\n *EOR\n*eor\n+W 0   \n*EO\n+w 00\n",
     cards({"a", " *EOR", "*eor", "+W 0", "*EO", "+w 00"}), "", ""},
    {"blank cards and trailing blanks kept", "a   \n\n*EOR\n  \nz", cards({"a", ""}),
     cards({"", "z"}), std::nullopt},
    {"100-character lines cut to 80", l100 + "\n*EOR\n" + r100 + "\n", cards({l100}), cards({r100}),
     std::nullopt},
    {"last line without a line ending", "a\nb", cards({"a", "b"}), "", ""},
    {"Windows line ends", "a\r\n*EOR\r\nc\r\n", cards({"a"}), cards({"c"}), std::nullopt},
    {"older own cards leave nothing behind", "a\n*EOR\n", cards({"a"}), "", std::nullopt,
     "old 1\nold 2\nold 3\n"},
    {"no cards of its own empties the older copy", "*EOR\nb\n", "", cards({"b"}), std::nullopt,
     "old 1\n"},
    {"an older Scratch does not come back as deck", "a\n*EOR\nb\n", cards({"a"}), cards({"b"}),
     std::nullopt, std::nullopt, "stale 1\nstale 2\nstale 3\nstale 4\n"},
    {"an older Scratch and nothing after the separator", "a\n*EOR\n", cards({"a"}), "",
     std::nullopt, std::nullopt, "stale\n"},
    {"an older Scratch stays when no separator is found", "a\n", cards({"a"}), "", "stale\n",
     std::nullopt, "stale\n"},
};

TEST(CardDeck, OwnCardsAreTakenAndTheDeckKeepsTheRest) {
    for (const DeckCase& c : deck_cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.deck) support::write_file(dir / "Input_Cards", *c.deck);
        if (c.old_own_cards) support::write_file(dir / "Ftn_Unit_5", *c.old_own_cards);
        if (c.old_scratch) support::write_file(dir / "Scratch", *c.old_scratch);
        auto run = run_jclpnt(dir.path(), JclpntSetup{});
        ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
        EXPECT_EQ(read_file(dir / "Ftn_Unit_5"), c.own_cards);
        EXPECT_EQ(read_file(dir / "Input_Cards"), c.deck_after);
        EXPECT_EQ(std::filesystem::exists(dir / "Scratch"), c.scratch_after.has_value());
        if (c.scratch_after) {
            EXPECT_EQ(read_file(dir / "Scratch"), *c.scratch_after);
        }
        // Unit 5 stays on the copy, at its first card.
        EXPECT_EQ(run.records["units"], "5=Ftn_Unit_5");
        const std::string first = c.own_cards.substr(0, c.own_cards.find('\n'));
        EXPECT_EQ(run.records["card5"], c.own_cards.empty() ? "<eof>" : first);
    }
}

TEST(CardDeck, NotTouchedWhenUnit5HasAFileOrIsNotRequested) {
    JclpntSetup positional, keyword, without_unit_5;
    positional.args = {"_", "_", "_", "_", "cards"};
    keyword.args = {"input=cards"};
    without_unit_5.units = {1, 2};
    for (const JclpntSetup& setup : {positional, keyword, without_unit_5}) {
        TempDir dir;
        support::write_file(dir / "Input_Cards", "a\n*EOR\nb\n");
        auto run = run_jclpnt(dir.path(), setup);
        ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
        EXPECT_EQ(read_file(dir / "Input_Cards"), "a\n*EOR\nb\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "Ftn_Unit_5"));
        EXPECT_FALSE(std::filesystem::exists(dir / "Scratch"));
    }
}

// Symbolic links on the deck's fixed names. "Scratch" and "Ftn_Unit_5" are
// the program's own files: a link there is replaced by the file, its
// target left alone. A deck "Input_Cards" that is a link (to a shared
// template of the deck, say) is read through, and then replaced by the
// rest of the deck or by an empty deck: the template keeps its cards.
TEST(CardDeck, LinksOnTheDeckNamesAreReplacedNeverWrittenThrough) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        const char* linked;  // the name that is a link to "target"
        std::string deck;    // in "target" when the deck is the link
        std::string own_cards, deck_after;
    };
    const std::vector<Case> cases = {
        {"Scratch", "Scratch", "a\n*EOR\nb\n", cards({"a"}), cards({"b"})},
        {"Ftn_Unit_5", "Ftn_Unit_5", "a\n*EOR\nb\n", cards({"a"}), cards({"b"})},
        {"Input_Cards with a separator", "Input_Cards", "a\n*EOR\nb\n", cards({"a"}), cards({"b"})},
        {"Input_Cards used up whole", "Input_Cards", "a\nb\n", cards({"a", "b"}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string target_text =
            std::string(c.linked) == "Input_Cards" ? c.deck : "precious\n";
        support::write_file(dir / "target", target_text);
        fs::create_symlink("target", dir / c.linked);
        if (std::string(c.linked) != "Input_Cards")
            support::write_file(dir / "Input_Cards", c.deck);
        auto run = run_jclpnt(dir.path(), JclpntSetup{});
        ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
        EXPECT_EQ(read_file(dir / "target"), target_text);
        EXPECT_FALSE(fs::is_symlink(dir / c.linked));
        EXPECT_EQ(read_file(dir / "Ftn_Unit_5"), c.own_cards);
        EXPECT_EQ(read_file(dir / "Input_Cards"), c.deck_after);
        EXPECT_EQ(run.records["card5"], c.own_cards.substr(0, 80));
    }
}

// Every step of the hand-over is checked: writing "Ftn_Unit_5", writing
// "Scratch", replacing the deck by its rest or by an empty deck. A step
// that fails ends the run naming the file, and the deck is left as it was,
// so that a rerun takes the same cards again.
TEST(CardDeck, AHandOverThatFailsEndsTheRunAndLeavesTheDeckAsItWas) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::string deck;
        std::function<void()> before;  // in the child, before jclpnt
        bool read_only_directory;
        const char* named;
    };
    // Writes beyond `bytes` fail as on a full disk.
    auto room_for = [](rlim_t bytes) {
        return [bytes] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit room{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &room);
        };
    };
    // Permission bits bind the child: it gives up the super-user's privileges.
    auto unprivileged = [] {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(77);
    };
    const std::string two_and_rest = "a\nb\n*EOR\nc\nd\ne\n";
    const std::vector<Case> cases = {
        {"Ftn_Unit_5 cannot take the cards", two_and_rest, room_for(100), false, "Ftn_Unit_5"},
        {"Scratch cannot take the rest", two_and_rest, room_for(200), false, "Scratch"},
        {"the rest cannot replace the deck", two_and_rest, unprivileged, true, "Input_Cards"},
        {"the deck used up whole cannot be emptied", "a\nb\n", unprivileged, true, "Input_Cards"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        support::write_file(dir / "Input_Cards", c.deck);
        // The program's own files are there from an earlier run, writable.
        for (const char* own : {"Ftn_Unit_5", "Scratch"}) {
            support::write_file(dir / own, "");
            fs::permissions(dir / own, fs::perms::all);
        }
        if (c.read_only_directory) {
            fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        }
        JclpntSetup setup;
        setup.before = c.before;
        auto run = run_jclpnt(dir.path(), setup);
        if (run.result.exit_status == 77) GTEST_SKIP() << "no unprivileged user to run as";
        EXPECT_NE(run.result.exit_status, 0);
        EXPECT_NE(run.messages.find(std::string("\"") + c.named + "\""), std::string::npos)
            << run.messages;
        EXPECT_EQ(read_file(dir / "Input_Cards"), c.deck);
    }
}
}  // namespace
