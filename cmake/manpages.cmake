# The manual pages of the programs, made from their own --help by help2man at build time and
# installed under share/man/man1; help2man takes the version from the programs' --version. Off
# in the sanitizer builds, whose programs may fail at exit.
find_program(HELP2MAN help2man)
set(voice_manpages_default OFF)
if(HELP2MAN AND NOT VOICE_SANITIZE AND NOT VOICE_TSAN)
  set(voice_manpages_default ON)
endif()
option(VOICE_MANPAGES "Make the manual pages with help2man" ${voice_manpages_default})

if(VOICE_MANPAGES)
  if(NOT HELP2MAN)
    message(FATAL_ERROR "VOICE_MANPAGES needs help2man")
  endif()
  set(VOICE_MAN_DIR ${PROJECT_BINARY_DIR}/man)
  set(voice_man_pages)
  set(voice_man_tamrin "speech recogniser of ten spoken templates")
  set(voice_man_brisel "voice recorder and editor")
  set(voice_man_tameval "score the recogniser over a folder of labelled recordings")
  set(voice_man_tamview "show how the recogniser heard and decided one take")
  foreach(program tamrin brisel tameval tamview)
    if(TARGET ${program})
      set(page ${VOICE_MAN_DIR}/${program}.1)
      add_custom_command(
        OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VOICE_MAN_DIR}
        COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name=${voice_man_${program}}
                --output=${page} $<TARGET_FILE:${program}>
        DEPENDS ${program}
        COMMENT "Manual page of ${program}"
        VERBATIM)
      list(APPEND voice_man_pages ${page})
    endif()
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${voice_man_pages})
  install(FILES ${voice_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endif()
