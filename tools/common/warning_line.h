// What counts as a warning line on a program's standard error, for the
// companions that run kelmar and judge its run (kelmar-batch's warnings
// column and --strict, kelmar-model's --strict): kelmar's "*** WARNING ***"
// (after any blanks), or a program's "NAME: warning: " with no blank in
// NAME.
#pragma once

#include <string_view>

namespace companion {

bool warning_line(std::string_view line);

}  // namespace companion
