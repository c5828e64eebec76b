# The version that the programs' --version shows: the project's, and the git revision when the
# sources are a git checkout of their own. The revision is looked up at every build; the source
# that holds it is rewritten only when it changes, so a build with nothing new relinks nothing.
set(VOICE_VERSION_SOURCE ${PROJECT_BINARY_DIR}/version/version.cpp)
add_custom_target(voice_version_source
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${VOICE_VERSION_SOURCE}
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/write_version.cmake
  BYPRODUCTS ${VOICE_VERSION_SOURCE}
  COMMENT "The version and git revision"
  VERBATIM)
