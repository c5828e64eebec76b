# Fails when a source of platform_core or voicelib includes a header of a host library (SDL2,
# zlib, libpng, libsndfile, libsoxr, chafa), directly or through another header. The compiler
# lists every header that each source includes (-M), a header it cannot find too (-MG).
#   cmake -DCXX=COMPILER -DINCLUDE_DIR=DIR -DSOURCES_FILE=FILE -P host_includes.cmake
# SOURCES_FILE holds one source a line, each as TARGET:PATH.
set(host_header
    "^(SDL[A-Za-z0-9_]*\\.h|zlib\\.h|zconf\\.h|png\\.h|pngconf\\.h|sndfile\\.hh?|soxr(-lsr)?\\.h|chafa[A-Za-z0-9_-]*\\.h)$")

file(STRINGS ${SOURCES_FILE} sources)
set(found "")
foreach(entry ${sources})
  string(REGEX REPLACE "^([^:]*):(.*)$" "\\1" target "${entry}")
  string(REGEX REPLACE "^([^:]*):(.*)$" "\\2" source "${entry}")
  execute_process(
    COMMAND ${CXX} -std=c++20 -I${INCLUDE_DIR} -M -MG ${source}
    OUTPUT_VARIABLE deps ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${source}: the compiler could not list its headers:\n${errors}")
  endif()
  string(REPLACE "\\\n" " " deps "${deps}")
  string(REGEX REPLACE "[ \t\r\n]+" ";" deps "${deps}")
  foreach(header ${deps})
    get_filename_component(name "${header}" NAME)
    if(name MATCHES "${host_header}")
      string(APPEND found "  ${target}: ${source} includes ${header}\n")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "A host library's header in the emulated machine or the library:\n${found}"
                      "Their sources use no host library; platform_host does (platform/README.md).")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources include no host library's header")
