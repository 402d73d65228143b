# Included after project() in the mingw preset: the libraries the Windows
# build needs, built for the target from what Debian ships, so that the
# project's own find_package() calls find them unchanged.
include(FetchContent)

# A Windows program finds its DLLs beside it: everything installs into one folder.
set(CMAKE_INSTALL_BINDIR .)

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

# Qt for Windows is not among Debian's packages. The window is built when an
# unpacked one is named by VARNOK_QT_WINDOWS (environment), or when the
# project's neighbour folder shared/qt6-windows/ holds the tarball, which is
# unpacked into the build tree once. Elsewhere only the command line is built.
set(VARNOK_QT_WINDOWS_TARBALL_DIR ${PROJECT_SOURCE_DIR}/../shared/qt6-windows
    CACHE PATH "Folder holding qt6-*-windows-x86_64.tar.xz")
set(qt_windows "")
if(DEFINED ENV{VARNOK_QT_WINDOWS})
  set(qt_windows "$ENV{VARNOK_QT_WINDOWS}")
else()
  file(GLOB qt_tarball ${VARNOK_QT_WINDOWS_TARBALL_DIR}/qt6-*-windows-x86_64.tar.xz)
  if(qt_tarball)
    list(GET qt_tarball 0 qt_tarball)
    get_filename_component(qt_name ${qt_tarball} NAME)
    string(REGEX REPLACE "\\.tar\\.xz$" "" qt_name ${qt_name})
    set(qt_unpacked ${CMAKE_BINARY_DIR}/_deps/${qt_name})
    if(NOT EXISTS ${qt_unpacked}/lib/cmake/Qt6/Qt6Config.cmake)
      message(STATUS "Unpacking ${qt_tarball}")
      file(ARCHIVE_EXTRACT INPUT ${qt_tarball} DESTINATION ${CMAKE_BINARY_DIR}/_deps)
    endif()
    set(qt_windows ${qt_unpacked})
  endif()
endif()
if(qt_windows AND EXISTS ${qt_windows}/lib/cmake/Qt6/Qt6Config.cmake)
  set(VARNOK_QT_WINDOWS_DIR ${qt_windows} CACHE INTERNAL "Qt for Windows in use")
  # The toolchain finds packages only under its find roots.
  list(APPEND CMAKE_FIND_ROOT_PATH ${qt_windows})
  # moc, rcc and uic are the host's (Debian's qt6-base-dev-tools).
  if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "Where Qt's host tools live")
  endif()
  if(NOT DEFINED CACHE{VARNOK_BUILD_GUI})
    set(VARNOK_BUILD_GUI ON)
  endif()
else()
  unset(VARNOK_QT_WINDOWS_DIR CACHE)
  if(qt_windows)
    message(WARNING "VARNOK_QT_WINDOWS (${qt_windows}) holds no Qt 6: the window is left out")
  else()
    message(STATUS "No Qt for Windows (VARNOK_QT_WINDOWS or ../shared/qt6-windows/): "
                   "the window is left out, only varnok-cli.exe is built")
  endif()
  set(VARNOK_BUILD_GUI OFF)
endif()
