# Fails when libvoicelib_core.a, the library that is installed, defines a global variable a
# program could write: an object of external linkage in a writable section (.data or .bss, not
# .data.rel.ro). The library keeps no state; what the programs keep is in voicelib (the card
# side: recognizer.h, program_sound.h). The compiler's own DW.ref.* words and the sanitizers'
# are not the API.
#   cmake -DNM=NM -DLIBRARY=FILE -P core_globals.cmake
execute_process(COMMAND ${NM} -f sysv -C --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not list ${LIBRARY}:\n${errors}")
endif()
string(REPLACE ";" "," symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
set(found "")
foreach(line ${lines})
  # name|value|class|type|size|line|section
  if(NOT line MATCHES "^([^|]*)\\|[^|]*\\|[ ]*([A-Za-z])[ ]*\\|[ ]*OBJECT\\|[^|]*\\|[^|]*\\|(.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(class "${CMAKE_MATCH_2}")
  set(section "${CMAKE_MATCH_3}")
  string(STRIP "${name}" name)
  if(class MATCHES "^[a-tv-z]$" OR name MATCHES "^(DW\\.ref\\.|__odr_asan|__asan|__tsan)")
    continue()  # local to its object (u, a unique global, is not)
  endif()
  if(section MATCHES "^\\.(bss|data)" AND NOT section MATCHES "^\\.data\\.rel\\.ro")
    string(APPEND found "  ${name} (${class}, ${section})\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "libvoicelib_core.a defines writable globals:\n${found}")
endif()
message(STATUS "libvoicelib_core.a defines no writable global")
