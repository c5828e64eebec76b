# The manual pages of the programs, made from their own --help by help2man at build time and
# installed under share/man/man1, compressed; help2man takes the version from the programs'
# --version, the synopsis and the menu keys from cmake/man_sections.cmake. Off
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
  # The key that quits each menu program, for the page's list of menu keys.
  set(voice_man_quit_tamrin 0)
  set(voice_man_quit_brisel 1)
  find_program(GZIP gzip REQUIRED)
  set(voice_compressed_pages)
  foreach(program tamrin brisel tameval tamview)
    if(TARGET ${program})
      set(page ${VOICE_MAN_DIR}/${program}.1)
      set(sections ${VOICE_MAN_DIR}/${program}.h2m)
      set(quit)
      if(DEFINED voice_man_quit_${program})
        set(quit -DQUIT=${voice_man_quit_${program}})
      endif()
      add_custom_command(
        OUTPUT ${page} ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VOICE_MAN_DIR}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DOUTPUT=${sections}
                ${quit} -P ${PROJECT_SOURCE_DIR}/cmake/man_sections.cmake
        COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name=${voice_man_${program}}
                --include=${sections} --output=${page} $<TARGET_FILE:${program}>
        # Compressed for the package, without a name or time stamp, so it is the same each time.
        COMMAND ${GZIP} -9 -n -f -k ${page}
        DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/man_sections.cmake
        COMMENT "Manual page of ${program}"
        VERBATIM)
      list(APPEND voice_man_pages ${page})
      list(APPEND voice_compressed_pages ${page}.gz)
    endif()
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${voice_man_pages})
  install(FILES ${voice_compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT programs)
endif()
