# The Debian package of everything cmake --install puts in place (./run package): the programs,
# their manual pages, the library with its headers and voicelib.pc, and the Python module, under
# /usr. The libraries the programs link are found by dpkg-shlibdeps, those they open when first
# called below; the Python module adds the interpreter it was built for and numpy.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME voicebench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "speech workbench: recogniser, voice editor, scorer, and their library for C++ and Python")
set(CPACK_PACKAGE_CONTACT "voicebench developers <voicebench@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(voice_package_depends)
# The libraries the programs open when first called (platform/host) are no link of theirs, so
# dpkg-shlibdeps does not see them: each is the package that holds the file it builds against.
foreach(library SDL2 PULSE SNDFILE SOXR CHAFA CAIRO FFTW3F)
  foreach(file IN LISTS ${library}_LINK_LIBRARIES)
    file(REAL_PATH "${file}" real_file)
    get_filename_component(real_name "${real_file}" NAME)
    execute_process(COMMAND dpkg-query -S "*/${real_name}" OUTPUT_VARIABLE owners
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX MATCH "^[^:,]+" owner "${owners}")
    if(owner)
      list(APPEND voice_package_depends ${owner})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES voice_package_depends)
if(TARGET voicelib_python)
  string(REPLACE "." ";" voice_python_parts ${VOICE_PYTHON_VERSION})
  list(GET voice_python_parts 0 voice_python_major)
  list(GET voice_python_parts 1 voice_python_minor)
  math(EXPR voice_python_next "${voice_python_minor} + 1")
  list(APPEND voice_package_depends "python3 (>= ${VOICE_PYTHON_VERSION})"
       "python3 (<< ${voice_python_major}.${voice_python_next})" python3-numpy)
endif()
list(JOIN voice_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
