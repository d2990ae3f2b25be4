# Run by the build for each layer and each folder of tools/ (see
# kelmar_layer.cmake): fails when a source or header includes a header of
# the project that it may not use. CONFIG names the file with the layer's
# or folder's name, its files, the headers it may reach and the private
# headers of every layer (named as such in the message); STAMP is touched
# when every include is allowed.
cmake_minimum_required(VERSION 3.25)
include("${CONFIG}")

set(folders io termination jobctl packing dataset driver tools)
set(wrong)
foreach(file IN LISTS FILES)
  if(file STREQUAL "")
    continue()
  endif()
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    string(REGEX REPLACE "/.*" "" folder "${header}")
    if(NOT folder IN_LIST folders OR header STREQUAL folder)
      continue()
    endif()
    if(header IN_LIST REACHABLE)
      continue()
    endif()
    if(header IN_LIST PRIVATE)
      list(APPEND wrong "  ${file} includes \"${header}\", a private header of its layer")
    else()
      list(APPEND wrong "  ${file} includes \"${header}\"")
    endif()
  endforeach()
endforeach()

if(wrong)
  list(JOIN wrong "\n" listing)
  string(REPLACE ";" ", " uses "${USES}")
  if(uses STREQUAL "")
    set(uses "none")
  endif()
  if(NOT DEFINED KIND OR KIND STREQUAL "layer")
    message(FATAL_ERROR "layer ${LAYER} may include only its own headers and the public ones of "
      "the layers it uses (${uses}):\n${listing}\n"
      "A new header is listed with its layer in cmake/kelmar_layers.cmake.")
  endif()
  message(FATAL_ERROR "folder ${LAYER} may include only its own headers and the public ones of "
    "${uses}:\n${listing}\n"
    "What a folder of tools/ may include is set in cmake/kelmar_layers.cmake.")
endif()
file(TOUCH "${STAMP}")
