// Caller contracts: what a routine asks of the program that calls it (a
// label buffer of at least eight words, say), as opposed to what it must
// check in file data. KELMAR_EXPECTS(condition) checks one in debug builds
// (NDEBUG not defined) and in sanitizer builds, naming the routine and the
// condition on standard error and aborting; release builds compile it away.
// Data read from files is validated at the boundary in every build and
// never through this.
#pragma once

namespace io {
[[noreturn]] void contract_broken(const char* condition, const char* file, int line,
                                  const char* routine);
}  // namespace io

#if !defined(NDEBUG) || defined(KELMAR_SANITIZE)
#define KELMAR_CONTRACTS 1
#define KELMAR_EXPECTS(condition) \
    ((condition) ? void(0) : ::io::contract_broken(#condition, __FILE__, __LINE__, __func__))
#else
#define KELMAR_CONTRACTS 0
#define KELMAR_EXPECTS(condition) void(0)
#endif
