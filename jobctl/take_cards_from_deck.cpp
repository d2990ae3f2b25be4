// The card deck "Input_Cards" holds the parameter cards of the programs of a
// job one after another, each program's cards ended by a separator card.
// This program's cards go to "Ftn_Unit_5", which stays connected to unit 5;
// the deck keeps what follows the separator.
//
// The hand-over changes the deck only by renaming a complete file onto it
// (the rest of the deck, or an empty deck), after "Ftn_Unit_5" is complete:
// a step that fails ends the run naming its file, and the deck is then as
// it was. "Ftn_Unit_5" and "Scratch" are never written through a symbolic
// link, and a deck that is a link is replaced, never written through.
#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "io/forms.h"
#include "io/system_calls.h"
#include "io/unit.h"
#include "jobctl/jclpnt_steps.h"
#include "jobctl/jobctl.h"
#include "termination/xit.h"

namespace toolkit {

namespace {

constexpr std::int64_t own_cards_unit = 5;
constexpr std::int64_t deck_unit = 97;
constexpr std::int64_t scratch_unit = 98;
constexpr const char* own_cards_file = "Ftn_Unit_5";
constexpr const char* deck_file = "Input_Cards";
constexpr const char* scratch_file = "Scratch";
// The empty deck that replaces a deck used up whole, made under this name.
constexpr const char* empty_deck_file = "Input_Cards.empty";

constexpr std::size_t card_width = 80;
using Card = std::array<char, card_width>;

std::string_view text_of(const Card& card) { return {card.data(), card.size()}; }

bool is_separator(const Card& card) {
    return text_of(card).starts_with("+W 00") || text_of(card).starts_with("*EOR");
}

// Reads the next deck line as a card: its first 80 characters (without the
// carriage return of a Windows line end), blank-padded. False at the end of
// the deck.
bool read_card(std::string& buffer, Card& card) {
    const io::ReadStatus status = io::read_line(deck_unit, buffer);
    if (status == io::ReadStatus::end_of_file) return false;
    if (status == io::ReadStatus::failure)
        io_error_end("*** ERROR *** JCLPNT: THE CARD DECK \"Input_Cards\" COULD NOT BE READ");
    const std::string_view line = io::card_line(buffer);
    card.fill(' ');
    std::copy_n(line.begin(), std::min(line.size(), card.size()), card.begin());
    return true;
}

[[noreturn]] void end_unwritten(const char* file) {
    std::string message = "*** ERROR *** JCLPNT: THE CARDS COULD NOT BE WRITTEN TO \"";
    message.append(file).append("\"");
    io_error_end(message);
}

[[noreturn]] void end_unreplaced(const char* what, int err) {
    std::string message = "*** ERROR *** JCLPNT: THE CARD DECK \"Input_Cards\" COULD NOT BE ";
    message.append(what).append(": ").append(std::strerror(err)).append("; IT IS LEFT AS IT WAS");
    io_error_end(message);
}

void write_card(std::int64_t u, const char* file, const Card& card) {
    if (!io::write_line(u, text_of(card))) end_unwritten(file);
}

// "Ftn_Unit_5" ends after the last card written and is read from its start.
void close_own_cards() {
    if (!io::end_file(own_cards_unit) || !io::rewind(own_cards_unit)) end_unwritten(own_cards_file);
}

// The cards after the separator become the whole deck. "Scratch" is ended
// after them, so that an older, longer "Scratch" leaves nothing behind.
void replace_deck_by_rest(std::string& buffer, Card& card) {
    while (read_card(buffer, card)) write_card(scratch_unit, scratch_file, card);
    io::disconnect(deck_unit);
    if (!io::end_file(scratch_unit) || !io::disconnect(scratch_unit)) end_unwritten(scratch_file);
    if (io::system_calls().rename(scratch_file, deck_file) != 0)
        end_unreplaced("REPLACED BY ITS REST IN \"Scratch\"", errno);
}

// Every card of the deck was this program's: the deck is replaced by an
// empty file (a deck that had no card is left as it is).
void empty_deck(bool had_cards) {
    io::disconnect(deck_unit);
    io::disconnect(scratch_unit);
    if (!had_cards) return;
    const io::SystemCalls& calls = io::system_calls();
    if (calls.unlink(empty_deck_file) != 0 && errno != ENOENT) end_unreplaced("EMPTIED", errno);
    const int fd =
        calls.open(empty_deck_file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) end_unreplaced("EMPTIED", errno);
    const bool closed = calls.close(fd) == 0;
    if (!closed || calls.rename(empty_deck_file, deck_file) != 0) {
        const int err = errno;
        calls.unlink(empty_deck_file);
        end_unreplaced("EMPTIED", err);
    }
}

void connect_own_or_end(std::int64_t u, const char* name) {
    const int err = io::connect_own(u, name, io::Form::text);
    if (err != 0) end_on_failed_open(u, name, err);
}

}  // namespace

bool card_deck_is_standard_output(std::string& name) {
    for (const char* file : {own_cards_file, deck_file, scratch_file}) {
        if (io::names_standard_output(file)) {
            name = file;
            return true;
        }
    }
    return false;
}

void take_cards_from_deck() {
    hold_card_deck();
    connect_own_or_end(own_cards_unit, own_cards_file);
    connect_or_end(deck_unit, deck_file, io::Form::text, io::Position::start);
    connect_own_or_end(scratch_unit, scratch_file);

    std::string buffer;
    Card card;
    bool had_cards = false;
    while (read_card(buffer, card)) {
        had_cards = true;
        if (is_separator(card)) {
            close_own_cards();
            replace_deck_by_rest(buffer, card);
            return;
        }
        write_card(own_cards_unit, own_cards_file, card);
    }
    close_own_cards();
    empty_deck(had_cards);
}

}  // namespace toolkit
