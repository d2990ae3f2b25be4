# The layers of the library, each a static library that may use only the
# public headers of the layers below it (cmake/kelmar_layer.cmake checks
# every include; so it does for each folder of tools/, at the end):
#
#   io           the unit layer: files, record framing, report forms
#   termination  the end of the process (xit) and the report of lost output
#   packing      machine descriptor, label words, bit fields, codec, IEEE words
#   dataset      the record format, search, reading, writing, fields, levels
#   jobctl       command line, unit connection, card deck, directory test,
#                the one reset of the process-wide records
#   kelmar_driver  the sea-level pressure program (every layer)
#
# `toolkit` stands for the whole library. Included by the top-level
# CMakeLists.txt and by fuzz/CMakeLists.txt with KELMAR_ROOT set.

include("${CMAKE_CURRENT_LIST_DIR}/kelmar_layer.cmake")

kelmar_layer(io
  SOURCES io/connect.cpp io/contract_broken.cpp io/field_capacity.cpp io/forms.cpp
    io/record_framing.cpp io/system_calls.cpp io/unit.cpp io/unit_buffer.cpp
  HEADERS io/contract.h io/field_capacity.h io/forms.h io/system_calls.h io/unit.h
  # The unit table and the read window: io's own.
  PRIVATE_HEADERS io/unit_buffer.h)

kelmar_layer(termination
  SOURCES termination/end_process.cpp termination/termination_signals.cpp
    termination/write_error_line.cpp
    termination/xit.cpp
  HEADERS termination/status_codes.h termination/xit.h
  USES io)

kelmar_layer(packing
  SOURCES packing/decodr2.cpp packing/encodr2.cpp packing/format_label.cpp packing/gbytesb.cpp
    packing/ieeepk.cpp packing/ieeeup.cpp packing/inteflt.cpp packing/label_text.cpp
    packing/lendian.cpp packing/level_code_text.cpp packing/lvdcode.cpp packing/me32o64.cpp
    packing/narrow32.cpp packing/nc4to8.cpp packing/pavodl.cpp packing/prtlab.cpp
    packing/reverse.cpp packing/sbytesb.cpp packing/set_machine_descriptor.cpp
    packing/widen32.cpp
  HEADERS packing/bit_layout.h packing/detail.h packing/ieee_words.h packing/label_word.h
    packing/level_code_text.h packing/packing.h packing/records.h packing/widest_lanes.h
  USES termination io)

kelmar_layer(dataset
  SOURCES dataset/fbuffin.cpp dataset/filev.cpp dataset/flip_data.cpp dataset/getfld2.cpp
    dataset/lblchk.cpp dataset/putfld2.cpp dataset/rdbuf.cpp dataset/rdskip.cpp
    dataset/recget.cpp dataset/recpk2.cpp dataset/recput.cpp dataset/recup2.cpp
    dataset/reset_dataset_records.cpp dataset/scan_dataset.cpp
    dataset/swap_characters.cpp dataset/take_label.cpp dataset/wrtbuf.cpp dataset/wrtent.cpp
  HEADERS dataset/dataset.h dataset/host_form.h dataset/label.h dataset/limits.h
    dataset/records.h dataset/scan_dataset.h
  USES packing termination io)

kelmar_layer(jobctl
  SOURCES jobctl/card_deck_lock.cpp jobctl/connect_or_end.cpp jobctl/dirtst.cpp jobctl/jclpnt.cpp
    jobctl/ofappnd.cpp jobctl/print_command_line.cpp jobctl/records.cpp
    jobctl/reset_process_records.cpp jobctl/set_command_line.cpp
    jobctl/take_cards_from_deck.cpp
  HEADERS jobctl/jclpnt_steps.h jobctl/jobctl.h jobctl/records.h jobctl/text128.h
  USES dataset packing termination io)

add_library(toolkit INTERFACE)
target_link_libraries(toolkit INTERFACE jobctl dataset packing termination io)

kelmar_layer(kelmar_driver
  SOURCES driver/allocate_records.cpp driver/card.cpp driver/check_card.cpp driver/check_fields.cpp driver/check_lapse_rate.cpp driver/check_sea_level_pressures.cpp
    driver/check_level.cpp driver/check_surface_pressures.cpp driver/check_temperatures.cpp
    driver/count_outside.cpp driver/exact_exponential.cpp driver/exponential.cpp
    driver/exponential_avx2.cpp driver/exponential_avx512.cpp driver/file_contents.cpp
    driver/help_or_version.cpp driver/input_faults.cpp driver/kelmar.cpp driver/reduction.cpp
    driver/warn_once.cpp
  HEADERS driver/card.h driver/count_outside.h driver/exponential.h
    driver/exponential_constants.h driver/exponential_lanes.h driver/file_contents.h
    driver/help_or_version.h
    driver/input_faults.h driver/kelmar.h driver/plausibility.h driver/plausible_ranges.h
    driver/records.h driver/reduction.h driver/warn_once.h
  USES jobctl dataset packing termination io)

# The sources of every layer the program kelmar is made of, into `out`: for
# the builds that compile them again (unoptimised, position-independent).
function(kelmar_program_layer_sources out)
  set(sources)
  foreach(layer io termination packing dataset jobctl kelmar_driver)
    get_target_property(layer_sources ${layer} SOURCES)
    list(APPEND sources ${layer_sources})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The reduction's arithmetic is IEEE double precision with every operation
# rounded on its own, whatever flags a build adds before these: no
# contraction into fused multiply-adds, nothing of fast-math. The two files
# of the wider instruction sets are compiled for them (and called only on
# processors that have them); their operations are the same. A target that
# compiles these files again calls this with its name.
function(kelmar_reduction_source_options target)
  set(sources driver/reduction.cpp driver/exponential.cpp driver/exact_exponential.cpp
    driver/exponential_avx2.cpp driver/exponential_avx512.cpp)
  foreach(file IN LISTS sources)
    set_property(SOURCE "${KELMAR_ROOT}/${file}" TARGET_DIRECTORY ${target} APPEND
      PROPERTY COMPILE_OPTIONS -ffp-contract=off -fno-fast-math -fno-unsafe-math-optimizations
        -fno-associative-math -fno-reciprocal-math -fno-finite-math-only)
  endforeach()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set_property(SOURCE "${KELMAR_ROOT}/driver/exponential_avx2.cpp" TARGET_DIRECTORY ${target}
      APPEND PROPERTY COMPILE_OPTIONS -mavx2)
    set_property(SOURCE "${KELMAR_ROOT}/driver/exponential_avx512.cpp" TARGET_DIRECTORY ${target}
      APPEND PROPERTY COMPILE_OPTIONS -mavx512f -mavx512dq)
  endif()
endfunction()
kelmar_reduction_source_options(kelmar_driver)

# The companions (tools/): each folder may include its own headers, the
# public headers of the library (not the driver's) and, but for
# tools/common itself, what the companions share in tools/common. A
# companion built on another's core library includes that one's headers
# too: kelmar_tool_uses_<folder> lists such folders.
set(kelmar_tool_uses_tools/model tools/nc2ds)
get_target_property(kelmar_library_headers jobctl KELMAR_REACHABLE_HEADERS)
file(GLOB_RECURSE kelmar_companion_common_headers CONFIGURE_DEPENDS RELATIVE "${KELMAR_ROOT}"
  "${KELMAR_ROOT}/tools/common/*.h")
file(GLOB kelmar_tool_folders LIST_DIRECTORIES true RELATIVE "${KELMAR_ROOT}"
  "${KELMAR_ROOT}/tools/*")
foreach(folder IN LISTS kelmar_tool_folders)
  if(NOT IS_DIRECTORY "${KELMAR_ROOT}/${folder}")
    continue()
  endif()
  if(folder STREQUAL "tools/common")
    kelmar_folder_includes(${folder} MAY_INCLUDE ${kelmar_library_headers} USES toolkit)
    continue()
  endif()
  set(used_headers)
  foreach(used IN LISTS kelmar_tool_uses_${folder})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${KELMAR_ROOT}"
      "${KELMAR_ROOT}/${used}/*.h")
    list(APPEND used_headers ${headers})
  endforeach()
  kelmar_folder_includes(${folder}
    MAY_INCLUDE ${kelmar_library_headers} ${kelmar_companion_common_headers} ${used_headers}
    USES toolkit tools/common ${kelmar_tool_uses_${folder}})
endforeach()
