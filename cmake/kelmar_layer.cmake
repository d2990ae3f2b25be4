# kelmar_layer(<name> SOURCES <files> HEADERS <files> USES <layers>)
#
# One layer of the library: a static library of the listed sources, linked
# to the layers it may use and to nothing else. The build also checks every
# `#include "folder/..."` line of the layer's sources and headers: a header
# of the project that is neither the layer's own nor one of a layer below it
# (through USES, at any depth) fails the build, naming the file and the line.
# Paths are relative to KELMAR_ROOT, the top of the source tree.

set(KELMAR_LAYER_CHECK "${CMAKE_CURRENT_LIST_DIR}/check_layer_includes.cmake")

function(kelmar_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES;HEADERS;USES")
  set(sources)
  foreach(file IN LISTS layer_SOURCES layer_HEADERS)
    list(APPEND sources "${KELMAR_ROOT}/${file}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${KELMAR_ROOT}")
  target_link_libraries(${name} PUBLIC ${layer_USES})

  # The headers this layer may include: its own and every one that a layer
  # it uses may include.
  set(reachable ${layer_HEADERS})
  foreach(used IN LISTS layer_USES)
    get_target_property(below ${used} KELMAR_REACHABLE_HEADERS)
    list(APPEND reachable ${below})
  endforeach()
  list(REMOVE_DUPLICATES reachable)
  set_target_properties(${name} PROPERTIES KELMAR_REACHABLE_HEADERS "${reachable}")

  set(config "${CMAKE_CURRENT_BINARY_DIR}/layers/${name}.cmake")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/layers/${name}.checked")
  file(GENERATE OUTPUT "${config}" CONTENT
"set(LAYER \"${name}\")
set(USES \"${layer_USES}\")
set(ROOT \"${KELMAR_ROOT}\")
set(FILES \"${layer_SOURCES};${layer_HEADERS}\")
set(REACHABLE \"${reachable}\")
")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" -DCONFIG=${config} -DSTAMP=${stamp} -P "${KELMAR_LAYER_CHECK}"
    DEPENDS ${sources} "${config}" "${KELMAR_LAYER_CHECK}"
    COMMENT "Checking the includes of layer ${name}"
    VERBATIM)
  add_custom_target(${name}_includes DEPENDS "${stamp}")
  add_dependencies(${name} ${name}_includes)
endfunction()
