# The library for other programs: voicelib_core and the platform_base it needs, installed as
# libvoicelib.a and libvoicelib_platform.a, the headers of voicelib_core under include/voicelib/
# (they include nothing of the platform) and voicelib.pc, which finds them from where it lies, so
# an install to any prefix works.
include(GNUInstallDirs)

set(VOICELIB_PUBLIC_HEADERS
  voicelib/editops.h
  voicelib/endpoint.h
  voicelib/features.h
  voicelib/methods.h
  voicelib/calibration.h
  voicelib/sample_rate.h
  voicelib/templates_file.h
  voicelib/vocfile.h)

install(FILES $<TARGET_FILE:voicelib_core> DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RENAME libvoicelib.a COMPONENT library)
install(FILES $<TARGET_FILE:platform_base> DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RENAME libvoicelib_platform.a COMPONENT library)
install(FILES ${VOICELIB_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/voicelib
        COMPONENT library)
# voicelib.pc lies in the architecture's own folder where the system has one (Debian's
# lib/x86_64-linux-gnu/pkgconfig, which pkg-config searches, cross builds too), and finds the
# prefix from there.
set(VOICE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(VOICE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig)
endif()
file(RELATIVE_PATH VOICE_PKGCONFIG_PREFIX /${VOICE_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" VOICE_PKGCONFIG_PREFIX "${VOICE_PKGCONFIG_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/voicelib.pc.in ${PROJECT_BINARY_DIR}/voicelib.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/voicelib.pc DESTINATION ${VOICE_PKGCONFIG_DIR}
        COMPONENT library)
