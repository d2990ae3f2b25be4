// The units the module reads and writes through. The toolkit numbers its
// connections 1 to 100, one table for the process; the module takes its
// units from 10 to 99 and, when all of them hold files, takes the one used
// longest ago back from its holder, which connects again when next read.
// Every call into the toolkit's units is made under unit_lock().
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace kelmar_python {

// Something that holds a unit between calls and can give it up.
class UnitHolder {
public:
    virtual ~UnitHolder() = default;
    // Disconnects the unit; the holder connects again when it needs it.
    virtual void give_up_unit() = 0;
};

std::mutex& unit_lock();

// A file the system refused to open or write: its error number and name.
struct FileFault {
    int err = 0;
    std::string path;
};

// A free unit for `holder`, taken from another holder where none is free.
std::int64_t take_unit(UnitHolder& holder);

// Marks the unit as just used.
void note_use(std::int64_t unit);

// The unit goes back to the free ones (the caller has disconnected it).
void return_unit(std::int64_t unit);

// Connects `unit` to the dataset file at path, at its start. A file that
// another holder's unit has open (the toolkit holds a file on one unit at
// a time) is taken from it. Throws FileFault.
void connect_dataset(std::int64_t unit, const std::string& path, bool create);

}  // namespace kelmar_python
