# Debian's hardening flags, as dpkg-buildflags gives them to every package:
# fortified string and memory functions, the stack protector, and relocations
# made read-only and bound at start-up (relro, bindnow). The build type keeps
# choosing optimisation and debug information.
find_program(VARNOK_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VARNOK_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found: the release is built without Debian's hardening")
  return()
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${VARNOK_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9sz]?)$")
  if(kind STREQUAL "LDFLAGS")
    add_link_options(${flags})
  else()
    add_compile_options(${flags})
  endif()
endforeach()
