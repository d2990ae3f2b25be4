# kelmar_layer(<name> SOURCES <files> HEADERS <files> [PRIVATE_HEADERS <files>]
#              USES <layers>)
#
# One layer of the library: a static library of the listed sources, linked
# to the layers it may use and to nothing else. The build also checks every
# `#include "folder/..."` line of the layer's sources and headers: a header
# of the project that is neither the layer's own nor a public one of a
# layer below it (through USES, at any depth) fails the build, naming the
# file and the line. PRIVATE_HEADERS are the layer's own, for its files
# only: no other layer, and no companion, may include them.
#
# kelmar_folder_includes(<folder> MAY_INCLUDE <headers> USES <names>)
#
# The same check, run with every build, for a folder of sources that is no
# layer (a companion of tools/): every .cpp and .h file in it, and in the
# folders below it, may include the headers of the folder (and of the
# folders below it) and those listed; USES names where those come from,
# for the message.
#
# Paths are relative to KELMAR_ROOT, the top of the source tree.

set(KELMAR_LAYER_CHECK "${CMAKE_CURRENT_LIST_DIR}/check_layer_includes.cmake")
set_property(GLOBAL PROPERTY KELMAR_PRIVATE_HEADERS "")

# The check of `files` (relative paths) against `reachable`, run by the
# build before `before` (a target), or with every build when `before` is
# empty. The configuration it reads is layers/<name>.cmake in the build.
function(kelmar_check_includes kind name files reachable uses before)
  get_property(private GLOBAL PROPERTY KELMAR_PRIVATE_HEADERS)
  string(REPLACE "/" "_" id "${name}")
  set(config "${CMAKE_CURRENT_BINARY_DIR}/layers/${id}.cmake")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/layers/${id}.checked")
  file(GENERATE OUTPUT "${config}" CONTENT
"set(KIND \"${kind}\")
set(LAYER \"${name}\")
set(USES \"${uses}\")
set(ROOT \"${KELMAR_ROOT}\")
set(FILES \"${files}\")
set(REACHABLE \"${reachable}\")
set(PRIVATE \"${private}\")
")
  set(paths)
  foreach(file IN LISTS files)
    list(APPEND paths "${KELMAR_ROOT}/${file}")
  endforeach()
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" -DCONFIG=${config} -DSTAMP=${stamp} -P "${KELMAR_LAYER_CHECK}"
    DEPENDS ${paths} "${config}" "${KELMAR_LAYER_CHECK}"
    COMMENT "Checking the includes of ${kind} ${name}"
    VERBATIM)
  if(before)
    add_custom_target(${id}_includes DEPENDS "${stamp}")
    add_dependencies(${before} ${id}_includes)
  else()
    add_custom_target(${id}_includes ALL DEPENDS "${stamp}")
  endif()
endfunction()

function(kelmar_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES;HEADERS;PRIVATE_HEADERS;USES")
  set(sources)
  foreach(file IN LISTS layer_SOURCES layer_HEADERS layer_PRIVATE_HEADERS)
    list(APPEND sources "${KELMAR_ROOT}/${file}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${KELMAR_ROOT}")
  target_link_libraries(${name} PUBLIC ${layer_USES})

  # The headers a layer above may include: this layer's public ones and
  # every one that a layer it uses lets through.
  set(reachable ${layer_HEADERS})
  foreach(used IN LISTS layer_USES)
    get_target_property(below ${used} KELMAR_REACHABLE_HEADERS)
    list(APPEND reachable ${below})
  endforeach()
  list(REMOVE_DUPLICATES reachable)
  set_target_properties(${name} PROPERTIES KELMAR_REACHABLE_HEADERS "${reachable}")
  set_property(GLOBAL APPEND PROPERTY KELMAR_PRIVATE_HEADERS ${layer_PRIVATE_HEADERS})

  kelmar_check_includes(layer ${name}
    "${layer_SOURCES};${layer_HEADERS};${layer_PRIVATE_HEADERS}"
    "${reachable};${layer_PRIVATE_HEADERS}" "${layer_USES}" ${name})
endfunction()

function(kelmar_folder_includes folder)
  cmake_parse_arguments(PARSE_ARGV 1 folder "" "" "MAY_INCLUDE;USES")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${KELMAR_ROOT}"
    "${KELMAR_ROOT}/${folder}/*.cpp" "${KELMAR_ROOT}/${folder}/*.h")
  file(GLOB_RECURSE own CONFIGURE_DEPENDS RELATIVE "${KELMAR_ROOT}" "${KELMAR_ROOT}/${folder}/*.h")
  set(reachable ${own} ${folder_MAY_INCLUDE})
  list(REMOVE_DUPLICATES reachable)
  kelmar_check_includes(folder ${folder} "${files}" "${reachable}" "${folder_USES}" "")
endfunction()
