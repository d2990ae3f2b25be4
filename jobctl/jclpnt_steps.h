// The parts of the unit connection (jclpnt) that live in files of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/unit.h"

namespace toolkit {

// Connects unit u to the file `name`, or ends the run as an unrecoverable
// input/output error naming the file, the unit and the system's reason.
void connect_or_end(std::int64_t u, std::string_view name, io::Form form, io::Position pos);

// Why a file could not be connected, for the messages: the system's reason
// for its error number, or that another unit holds the file.
std::string connection_failure(int err);

// Ends the run for a file that could not be connected to unit u (`err` the
// system's error number).
[[noreturn]] void end_on_failed_open(std::int64_t u, std::string_view name, int err);

// Rebuilds the command line from the program name and the stored arguments
// 1 ... nargs and prints it on the report (unit 6). Ends the run through xit
// when a stored argument fills all 128 characters.
void print_command_line(std::int64_t nargs);

// Copies this program's cards, those ahead of the first separator card of
// the deck "Input_Cards", into "Ftn_Unit_5", leaves the deck holding the
// cards after the separator, and leaves unit 5 at the start of "Ftn_Unit_5".
void take_cards_from_deck();

// Takes the exclusive hold of the card deck's directory (the working
// directory), waiting while another program holds it; on a file system
// without locks, warns once and goes on unheld.
void hold_card_deck();

// True, with `name` the file, when one of the deck's files is the file the
// process's standard output writes to.
bool card_deck_is_standard_output(std::string& name);

}  // namespace toolkit
