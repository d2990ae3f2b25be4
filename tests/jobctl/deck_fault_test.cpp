// The card deck's hand-over with one system call failing: the N-th open,
// read, write, close, lock, rename, unlink ... for every N from the first
// call until a run makes fewer calls than N. Every run ends without a
// signal and tells the truth: a run that ends with status 0 handed over
// exactly what an unhindered run hands over; any other run says why on
// standard error and leaves the deck as it was, so that a rerun takes the
// same cards (or, when the call failed after the hand-over, as the
// hand-over left it). A lock the system refuses is warned of and the cards
// are taken unheld; an interrupted lock is tried again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "jobctl/jclpnt_harness.h"
#include "support/fault_seam.h"
#include "termination/xit.h"

using jobctl_test::card;
using jobctl_test::JclpntSetup;
using jobctl_test::run_jclpnt;
using support::Call;
using support::FaultSeam;
using support::read_file;
using support::TempDir;

namespace {

namespace fs = std::filesystem;

const FaultSeam* seam_in_child = nullptr;

[[noreturn]] void end_telling(int status) {
    if (seam_in_child && seam_in_child->fired()) {
        static const char said[] = "[a call was made to fail]\n";
        [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, said, sizeof said - 1);
    }
    std::_Exit(status);
}

struct Deck {
    const char* what;
    std::string deck, own_cards, rest;
};

const Deck decks[] = {
    {"handed over to its rest", "a\nb\n*EOR\nc\n", card("a") + "\n" + card("b") + "\n",
     card("c") + "\n"},
    {"used up whole and emptied", "a\nb\n", card("a") + "\n" + card("b") + "\n", ""},
};

struct DeckFault {
    Call call;
    int err;
};

void PrintTo(const DeckFault& f, std::ostream* os) {
    *os << support::call_name(f.call) << " failing with " << std::strerror(f.err);
}

class DeckHandOver : public ::testing::TestWithParam<DeckFault> {};

TEST_P(DeckHandOver, EveryCallFailingInTurnLeavesTheDeckWholeOrHandedOver) {
    const DeckFault f = GetParam();
    bool any_fired = false;
    for (const Deck& d : decks) {
        SCOPED_TRACE(d.what);
        bool passed = false;
        for (std::int64_t n = 1; n <= 200 && !passed; ++n) {
            SCOPED_TRACE(std::string(support::call_name(f.call)) + " " + std::to_string(n));
            TempDir dir;
            support::write_file(dir / "Input_Cards", d.deck);
            JclpntSetup setup;
            setup.before = [&] {
                seam_in_child = new FaultSeam(f.call, n, f.err);
                toolkit::set_exit_handler(end_telling);
            };
            auto run = run_jclpnt(dir.path(), setup);
            const support::RunResult& r = run.result;
            ASSERT_FALSE(r.timed_out);
            ASSERT_EQ(r.signal, 0) << r.err;
            const bool fired = run.messages.find("[a call was made to fail]") != std::string::npos;
            const bool warned_unheld = run.messages.find("CANNOT BE LOCKED") != std::string::npos;
            const std::string deck_after = read_file(dir / "Input_Cards");
            const bool handed_over =
                deck_after == d.rest && read_file(dir / "Ftn_Unit_5") == d.own_cards;
            if (r.exit_status == 0) {
                EXPECT_TRUE(handed_over) << deck_after;
            } else {
                // A failure after the hand-over (the report or "Ftn_Unit_5"
                // not written at the end) leaves it made; any earlier one
                // leaves the deck as it was.
                EXPECT_TRUE(r.exit_status == 134 || r.exit_status == 2) << r.exit_status;
                EXPECT_TRUE(handed_over || deck_after == d.deck) << deck_after << run.messages;
                EXPECT_NE(run.messages.find("*** ERROR ***"), std::string::npos) << run.messages;
            }
            if (fired && f.call == Call::flock) {
                EXPECT_EQ(warned_unheld, f.err != EINTR) << run.messages;
            }
            EXPECT_FALSE(fs::exists(dir / "Input_Cards.empty"));
            if (f.err == EINTR || f.call == Call::flock) {
                EXPECT_EQ(r.exit_status, 0) << run.messages;
            }
            any_fired = any_fired || fired;
            passed = !fired;
        }
        EXPECT_TRUE(passed) << "the hand-over makes more than 200 such calls";
    }
    EXPECT_TRUE(any_fired) << "the hand-over makes no such call";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DeckHandOver,
    ::testing::Values(DeckFault{Call::open, EACCES}, DeckFault{Call::read, EIO},
                      DeckFault{Call::write, ENOSPC}, DeckFault{Call::close, EIO},
                      DeckFault{Call::fstat, EIO}, DeckFault{Call::flock, ENOLCK},
                      DeckFault{Call::flock, EINTR}, DeckFault{Call::rename, EXDEV},
                      DeckFault{Call::unlink, EPERM}),
    [](const auto& info) {
        std::string name = support::call_name(info.param.call);
        return name + (info.param.err == EINTR ? "Interrupted" : "Refused");
    });

}  // namespace
