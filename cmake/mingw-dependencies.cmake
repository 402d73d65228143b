# Included after project() in the mingw preset: the libraries the Windows
# build needs, built for the target from what Debian ships, so that the
# project's own find_package() calls find them unchanged.
include(FetchContent)

# GoogleTest from Debian's sources (package googletest), built with the
# cross compiler; find_package(GTest) is redirected to it.
set(VARNOK_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
FetchContent_Declare(GTest SOURCE_DIR ${VARNOK_GTEST_SOURCE_DIR} OVERRIDE_FIND_PACKAGE)
FetchContent_MakeAvailable(GTest)

# CLI11 is header-only; Debian's package config would add the host's
# /usr/include to the cross build, so only its CLI/ folder is offered.
set(VARNOK_CLI11_INCLUDE_DIR /usr/include CACHE PATH "Folder holding CLI11's CLI/ headers")
set(cli11_staged ${CMAKE_BINARY_DIR}/_deps/cli11-include)
file(MAKE_DIRECTORY ${cli11_staged})
file(CREATE_LINK ${VARNOK_CLI11_INCLUDE_DIR}/CLI ${cli11_staged}/CLI SYMBOLIC)
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/cli11-config.cmake
  "if(NOT TARGET CLI11::CLI11)\n"
  "  add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
  "  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${cli11_staged}\")\n"
  "endif()\n")
