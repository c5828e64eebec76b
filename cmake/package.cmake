# The Debian package of everything cmake --install puts in place (./run package): the programs,
# their manual pages, the library with its headers and voicelib.pc, and the Python module, under
# /usr. The libraries the programs link are found by dpkg-shlibdeps, those they open when first
# called below; the Python module adds the interpreter it was built for and numpy.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME voicebench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "speech workbench: recogniser, voice editor and scorer")
# The extended description, under the summary (the synopsis).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tamrin trains ten spoken words and recognises them from the microphone, brisel
records and edits a voice, tameval scores the recogniser over a folder of
labelled recordings, and tamview shows every stage of one decision as a picture
and an exact trace. The library voicelib (C++, with pkg-config) and the Python
module voicelib hold the same routines.")
set(VOICE_MAINTAINER "voicebench developers <voicebench@users.noreply.github.com>")
set(CPACK_PACKAGE_CONTACT "${VOICE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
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
# The package's changelog and copyright file, where Debian keeps them.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog
               @ONLY)
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND ${GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(voice_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/voicebench COMPONENT programs)
list(JOIN voice_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
