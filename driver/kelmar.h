// KELMAR: reduces a model's surface pressure to mean sea level, one field
// per time step, from the temperature on model levels (unit 1), the log of
// surface pressure (unit 2) and the surface geopotential (unit 3), writing
// the fields "PMSL" to unit 4. Ends through xit.
#pragma once

[[noreturn]] void kelmar();
