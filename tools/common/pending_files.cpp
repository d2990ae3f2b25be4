/*
 * Keeps the names of unfinished output files in a static table, where a signal handler can reach
 * them without allocating. add fills a slot, promise gives it a target and remove empties it.
 * finish goes through the table, renames the promised files, unlinks the rest and clears what it
 * has handled. The handler shares the table and the journal name, so they must change only while
 * SignalsHeld blocks the signals.
 */
#include "tools/common/pending_files.h"

#include <unistd.h>
#include <cstdio>
#include <cstring>

namespace companion::pending {
namespace {

struct Slot {
    char temporary[name_room];
    char target[name_room];  // empty unless promised
};

Slot table[slots];
char journal[name_room];
constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP};
bool handlers_in_place = false;

void on_signal(int signal) {
    finish();
    // The signal is blocked while its handler runs, so the raised one waits until the handler
    // returns and then ends the process by the default action.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool copy(char (&to)[name_room], const std::string& from) {
    if (from.size() >= name_room) return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

}  // namespace

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : watched) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

void watch_signals() {
    if (handlers_in_place) return;
    handlers_in_place = true;
    for (int s : watched) {
        struct sigaction now {
        }, before{};
        if (sigaction(s, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        now.sa_handler = on_signal;
        sigemptyset(&now.sa_mask);
        // Holds back the other watched signals too, so that a second one cannot start finish again
        // halfway through.
        for (int other : watched) sigaddset(&now.sa_mask, other);
        sigaction(s, &now, nullptr);
    }
}

bool add(const std::string& temporary) {
    for (Slot& slot : table) {
        if (slot.temporary[0] != '\0') continue;
        slot.target[0] = '\0';
        return copy(slot.temporary, temporary);
    }
    return false;
}

void remove(const std::string& temporary) {
    for (Slot& slot : table)
        if (temporary == slot.temporary) slot.temporary[0] = slot.target[0] = '\0';
}

void promise(const std::string& temporary, const std::string& target) {
    for (Slot& slot : table)
        if (temporary == slot.temporary && !copy(slot.target, target)) slot.target[0] = '\0';
}

void set_journal(const std::string& name) {
    if (!copy(journal, name)) journal[0] = '\0';
}

void finish() noexcept {
    bool complete = true;
    for (Slot& slot : table) {
        if (slot.temporary[0] == '\0') continue;
        // The rename stands left of && so that it is still tried after an earlier one failed.
        if (slot.target[0] != '\0')
            complete = std::rename(slot.temporary, slot.target) == 0 && complete;
        else
            ::unlink(slot.temporary);
        slot.temporary[0] = slot.target[0] = '\0';
    }
    // A set not complete keeps its journal: the next run completes it.
    if (journal[0] != '\0' && complete) ::unlink(journal);
    journal[0] = '\0';
}

}  // namespace companion::pending
