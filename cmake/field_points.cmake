# Checks the setting KELMAR_FIELD_POINTS and gives it, without blanks or
# leading zeros, in kelmar_field_points; a setting that is not a whole number
# from 8192 to 16777216 stops the configure step with a message. The least
# is the sample grid dsgen writes by default (128 x 64); the most is the 2^24
# values the companions decode. Also runs on its own, as the tests run it:
#   cmake -DKELMAR_FIELD_POINTS=VALUE -P cmake/field_points.cmake
set(kelmar_least_field_points 8192)
set(kelmar_most_field_points 16777216)
string(STRIP "${KELMAR_FIELD_POINTS}" kelmar_field_points)
string(LENGTH "${kelmar_field_points}" kelmar_field_digits)
if(NOT kelmar_field_points MATCHES "^[0-9]+$")
  message(FATAL_ERROR "KELMAR_FIELD_POINTS is \"${KELMAR_FIELD_POINTS}\": give a whole number "
    "of values from ${kelmar_least_field_points} to ${kelmar_most_field_points}, for instance "
    "-DKELMAR_FIELD_POINTS=1048576 (a 1440 x 721 grid fits)")
endif()
# More than 9 digits are beyond the range, and beyond what math() takes.
if(NOT kelmar_field_digits GREATER 9)
  math(EXPR kelmar_field_points "${kelmar_field_points}")
endif()
if(kelmar_field_digits GREATER 9 OR kelmar_field_points LESS kelmar_least_field_points OR
   kelmar_field_points GREATER kelmar_most_field_points)
  message(FATAL_ERROR "KELMAR_FIELD_POINTS is ${KELMAR_FIELD_POINTS}: it must lie from "
    "${kelmar_least_field_points} (the sample grid of dsgen, 128 x 64) to "
    "${kelmar_most_field_points} (2^24, the most values the companions decode)")
endif()
if(CMAKE_SCRIPT_MODE_FILE)
  message(STATUS "KELMAR_FIELD_POINTS ${kelmar_field_points}")
endif()
