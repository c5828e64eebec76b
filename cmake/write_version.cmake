cmake_minimum_required(VERSION 3.20)
# Writes OUTPUT, the definition of platform::version(): VERSION, and "(git REVISION)" after it
# when SOURCE_DIR is the top of a git checkout (not a folder inside some other one). Run with
# cmake -P at every build; the file is written only when its text changes.
set(version "${VERSION}")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel --short=7 HEAD
                  OUTPUT_VARIABLE answer RESULT_VARIABLE status ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    string(REPLACE "\n" ";" answer "${answer}")
    list(LENGTH answer parts)
    if(parts EQUAL 2)
      list(GET answer 0 top)
      list(GET answer 1 revision)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${SOURCE_DIR}" source)
      if(top STREQUAL source)
        set(version "${VERSION} (git ${revision})")
      endif()
    endif()
  endif()
endif()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT
"// Written by cmake/write_version.cmake at build time.
#include \"platform/version.h\"

const char* platform::version() {
    return \"@version@\";
}
" @ONLY)
