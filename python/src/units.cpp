/*
 * Keeps a process-wide table of who holds each unit and when, by a running count, it was last
 * used. take_unit fills the first free slot or evicts the holder with the lowest count, and
 * connect_dataset makes all other holders let go before its single retry. Nothing here locks, so
 * callers hold unit_lock() throughout.
 */
#include "python/src/units.h"

#include <array>

#include "io/unit.h"

namespace kelmar_python {
namespace {

constexpr std::int64_t first_unit = 10;
constexpr std::int64_t last_unit = 99;

struct Slot {
    UnitHolder* holder = nullptr;
    std::uint64_t last_use = 0;
};

std::array<Slot, last_unit + 1> slots;
std::uint64_t uses = 0;

Slot& slot(std::int64_t unit) { return slots[static_cast<std::size_t>(unit)]; }

// Every holder but `keeper` gives its unit up.
void free_all_but(std::int64_t keeper) {
    for (std::int64_t u = first_unit; u <= last_unit; ++u)
        if (u != keeper && slot(u).holder != nullptr) slot(u).holder->give_up_unit();
}

}  // namespace

std::mutex& unit_lock() {
    static std::mutex lock;
    return lock;
}

std::int64_t take_unit(UnitHolder& holder) {
    std::int64_t oldest = first_unit;
    for (std::int64_t u = first_unit; u <= last_unit; ++u) {
        if (slot(u).holder == nullptr) {
            slot(u) = Slot{&holder, ++uses};
            return u;
        }
        if (slot(u).last_use < slot(oldest).last_use) oldest = u;
    }
    // The old holder lets go while the slot still names it; storing the new entry first would lose
    // that pointer, and a return_unit() made during the call would wipe the entry.
    slot(oldest).holder->give_up_unit();
    slot(oldest) = Slot{&holder, ++uses};
    return oldest;
}

void note_use(std::int64_t unit) { slot(unit).last_use = ++uses; }

void return_unit(std::int64_t unit) {
    if (unit >= first_unit && unit <= last_unit) slot(unit) = Slot{};
}

void connect_dataset(std::int64_t unit, const std::string& path, bool create) {
    int error = io::connect(unit, path, io::Form::dataset, io::Position::start, create);
    if (error == io::already_connected) {
        free_all_but(unit);
        error = io::connect(unit, path, io::Form::dataset, io::Position::start, create);
    }
    if (error != 0) throw FileFault{error, path};
}

}  // namespace kelmar_python
