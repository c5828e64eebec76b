# Fails when a source of a target outside platform_host includes a header of a host library
# (SDL2, libpulse, zlib, libpng, libsndfile, libsoxr, chafa and its glib, cairo, FFTW), directly
# or through another header. The compiler lists every header that each source includes (-M), a
# header it cannot find too (-MG).
#   cmake -DCXX=COMPILER -DINCLUDE_DIR=DIR [-DSYSTEM_DIRS=DIRS] -DSOURCES_FILE=FILE \
#         -P host_includes.cmake
# SYSTEM_DIRS: folders of headers that are no host library's (Python's, for pybind11).
# SOURCES_FILE holds one source a line, each as TARGET:PATH.
set(host_header
    "^(SDL[A-Za-z0-9_]*\\.h|zlib\\.h|zconf\\.h|png\\.h|pngconf\\.h|sndfile\\.hh?|soxr(-lsr)?\\.h|chafa[A-Za-z0-9_-]*\\.h|glib\\.h|cairo[A-Za-z0-9_-]*\\.h|fftw3\\.h)$")
# libpulse's headers are known by their folder (pulse/simple.h, pulse/pulseaudio.h).
set(host_folder "(^|/)pulse/[^/]*\\.h$")

set(system_flags "")
foreach(dir ${SYSTEM_DIRS})
  list(APPEND system_flags -isystem ${dir})
endforeach()
file(STRINGS ${SOURCES_FILE} sources)
set(found "")
foreach(entry ${sources})
  string(REGEX REPLACE "^([^:]*):(.*)$" "\\1" target "${entry}")
  string(REGEX REPLACE "^([^:]*):(.*)$" "\\2" source "${entry}")
  execute_process(
    COMMAND ${CXX} -std=c++20 -I${INCLUDE_DIR} ${system_flags} -M -MG ${source}
    OUTPUT_VARIABLE deps ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${source}: the compiler could not list its headers:\n${errors}")
  endif()
  string(REPLACE "\\\n" " " deps "${deps}")
  string(REGEX REPLACE "[ \t\r\n]+" ";" deps "${deps}")
  foreach(header ${deps})
    get_filename_component(name "${header}" NAME)
    string(FIND "${header}" "${INCLUDE_DIR}/" in_tree)
    if(in_tree EQUAL 0)
      continue()  # a header of ours (platform/bgi/png.h)
    endif()
    if(name MATCHES "${host_header}" OR header MATCHES "${host_folder}")
      string(APPEND found "  ${target}: ${source} includes ${header}\n")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "A host library's header outside platform_host:\n${found}"
                      "Only platform_host uses the host's libraries (platform/README.md).")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources include no host library's header")
