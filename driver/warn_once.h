// The once-per-run warnings of the program's plausibility checks, on
// standard error.
#pragma once

#include <string>
#include <string_view>

enum class Implausible {
    card,
    lapse_rate,
    level,
    temperature,
    surface_pressure,
    sea_level_pressure
};

// True when the warning of this kind has been given in this run.
bool warned(Implausible kind);

// Writes "*** WARNING *** KELMAR: " and the text as one line on standard
// error, the first time only for each kind.
void warn_once(Implausible kind, std::string_view text);

// v in the exponent form of the report, without its leading blanks:
// 0.0065 as 0.650E-02.
std::string exp_text(double v);
