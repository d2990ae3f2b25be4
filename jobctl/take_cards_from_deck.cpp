// The card deck "Input_Cards" holds the parameter cards of the programs of a
// job one after another, each program's cards ended by a separator card.
// This program's cards go to "Ftn_Unit_5", which stays connected to unit 5;
// the deck keeps what follows the separator.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "io/unit.h"
#include "jobctl/jclpnt_steps.h"
#include "jobctl/xit.h"

namespace {

constexpr std::int64_t own_cards_unit = 5;
constexpr std::int64_t deck_unit = 97;
constexpr std::int64_t scratch_unit = 98;
constexpr const char* own_cards_file = "Ftn_Unit_5";
constexpr const char* deck_file = "Input_Cards";
constexpr const char* scratch_file = "Scratch";

constexpr std::size_t card_width = 80;
using Card = std::array<char, card_width>;

std::string_view text_of(const Card& card) { return {card.data(), card.size()}; }

bool is_separator(const Card& card) {
    return text_of(card).starts_with("+W 00") || text_of(card).starts_with("*EOR");
}

// Reads the next deck line as a card: its first 80 characters, blank-padded.
// False at the end of the deck.
bool read_card(std::string& buffer, Card& card) {
    const io::ReadStatus status = io::read_line(deck_unit, buffer);
    if (status == io::ReadStatus::end_of_file) return false;
    if (status == io::ReadStatus::failure)
        io_error_end("*** ERROR *** JCLPNT: THE CARD DECK \"Input_Cards\" COULD NOT BE READ");
    card.fill(' ');
    std::copy_n(buffer.begin(), std::min(buffer.size(), card.size()), card.begin());
    return true;
}

[[noreturn]] void end_unwritten(const char* file) {
    std::string message = "*** ERROR *** JCLPNT: THE CARDS COULD NOT BE WRITTEN TO \"";
    message.append(file).append("\"");
    io_error_end(message);
}

void write_card(std::int64_t u, const char* file, const Card& card) {
    if (!io::write_line(u, text_of(card))) end_unwritten(file);
}

// "Ftn_Unit_5" ends after the last card written and is read from its start.
void close_own_cards() {
    if (!io::end_file(own_cards_unit) || !io::rewind(own_cards_unit))
        end_unwritten(own_cards_file);
}

// The cards after the separator become the whole deck. "Scratch" is ended
// after them, so that an older, longer "Scratch" leaves nothing behind.
void replace_deck_by_rest(std::string& buffer, Card& card) {
    while (read_card(buffer, card)) write_card(scratch_unit, scratch_file, card);
    io::disconnect(deck_unit);
    if (!io::end_file(scratch_unit) || !io::disconnect(scratch_unit)) end_unwritten(scratch_file);
    std::rename(scratch_file, deck_file);
}

// Every card of the deck was this program's: the deck is left empty.
void empty_deck() {
    if (!io::rewind(deck_unit) || !io::end_file(deck_unit))
        io_error_end("*** ERROR *** JCLPNT: THE CARD DECK \"Input_Cards\" COULD NOT BE EMPTIED");
    io::disconnect(deck_unit);
    io::disconnect(scratch_unit);
}

}  // namespace

void take_cards_from_deck() {
    connect_or_end(own_cards_unit, own_cards_file, io::Form::text, io::Position::start);
    connect_or_end(deck_unit, deck_file, io::Form::text, io::Position::start);
    connect_or_end(scratch_unit, scratch_file, io::Form::text, io::Position::start);

    std::string buffer;
    Card card;
    while (read_card(buffer, card)) {
        if (is_separator(card)) {
            close_own_cards();
            replace_deck_by_rest(buffer, card);
            return;
        }
        write_card(own_cards_unit, own_cards_file, card);
    }
    close_own_cards();
    empty_deck();
}
