// The card deck: this program's cards, those ahead of the first separator
// card of "Input_Cards", go to "Ftn_Unit_5" as 80-column lines; the deck
// keeps the cards after the separator.
#include <gtest/gtest.h>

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
    std::optional<std::string> deck;  // nullopt: no deck in the directory
    std::string own_cards;            // "Ftn_Unit_5" afterwards
    std::string deck_after;           // "Input_Cards" afterwards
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
    {"*EOR compared on four characters", "a\n*EORX\nc\n", cards({"a"}), cards({"c"}),
     std::nullopt},
    {"+W 00 compared on five characters", "a\n+W 001\nc\n", cards({"a"}), cards({"c"}),
     std::nullopt},
    {"+W 00 alone", "a\n+W 00\nc", cards({"a"}), cards({"c"}), std::nullopt},
    {"look-alikes are cards", "a\n *EOR\n*eor\n+W 0   \n*EO\n+w 00\n",
     cards({"a", " *EOR", "*eor", "+W 0", "*EO", "+w 00"}), "", ""},
    {"blank cards and trailing blanks kept", "a   \n\n*EOR\n  \nz", cards({"a", ""}),
     cards({"", "z"}), std::nullopt},
    {"100-character lines cut to 80", l100 + "\n*EOR\n" + r100 + "\n", cards({l100}),
     cards({r100}), std::nullopt},
    {"last line without a line ending", "a\nb", cards({"a", "b"}), "", ""},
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

}  // namespace
