# Packages made by CPack from the install rules: a zip of the command line
# for Windows (mingw preset), a .deb of both programs on Debian.
include(GNUInstallDirs)

set(VARNOK_PACKAGE_CONTACT "Varnok maintainers <varnok@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME varnok)
set(CPACK_PACKAGE_VENDOR "Dravinel")
set(CPACK_PACKAGE_CONTACT "${VARNOK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lithuanian text converter between legacy charsets and UTF-8")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(VARNOK_VERSION_SHOWN "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")

# The online version's page (issue 29), when the wasm preset has made it:
# the .deb installs it in /usr/share/varnok/web, the Windows zip in web\.
set(VARNOK_WEB_DIR "${PROJECT_SOURCE_DIR}/build/wasm/web" CACHE PATH
    "The online version's page to ship (made by cmake --preset wasm)")
if(EXISTS ${VARNOK_WEB_DIR}/index.html)
  if(WIN32)
    set(web_destination web)
  else()
    set(web_destination ${CMAKE_INSTALL_DATADIR}/varnok/web)
  endif()
  install(FILES ${VARNOK_WEB_DIR}/index.html ${VARNOK_WEB_DIR}/varnok.mjs
          DESTINATION ${web_destination})
endif()

if(WIN32)
  # One folder: varnok-cli.exe (linked statically), varnok.exe with the DLLs
  # and plugins it needs, and the README.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  foreach(licence LICENSE LICENSE.txt COPYING)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${licence})
      install(FILES ${PROJECT_SOURCE_DIR}/${licence} DESTINATION .)
    endif()
  endforeach()
  # The setup program, from the same files as the zip.
  find_program(VARNOK_MAKENSIS makensis)
  if(VARNOK_BUILD_GUI AND VARNOK_MAKENSIS)
    set(VARNOK_SETUP ${CPACK_PACKAGE_DIRECTORY}/varnok-${CPACK_PACKAGE_VERSION}-setup.exe)
    add_custom_target(windows_setup
      COMMAND ${CMAKE_COMMAND} -DBINARY_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
              -DMAKENSIS=${VARNOK_MAKENSIS} -DVERSION=${PROJECT_VERSION}
              -DPRODUCT_VERSION=${VARNOK_VERSION_SHOWN} -DOUTFILE=${VARNOK_SETUP}
              -P ${PROJECT_SOURCE_DIR}/cmake/make-windows-setup.cmake
      COMMAND ${CMAKE_COMMAND} -E echo ${VARNOK_SETUP}
      DEPENDS varnok varnok-cli
      VERBATIM)
  endif()
elseif(UNIX AND NOT APPLE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_VERSION "${CPACK_PACKAGE_VERSION}")
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Qt's own Lithuanian texts for the window's file dialogs.
  if(VARNOK_BUILD_GUI)
    set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS qt6-translations-l10n)
  endif()
  # The synopsis is the summary above; this is the text below it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Varnok converts plain-text files holding Lithuanian letters between the\n"
      "encodings they have been stored in (ASCII transliteration, DOS code pages\n"
      "770 to 775, Windows-1257 / ISO-8859-13, ISO-8859-4 / ISO-8859-10) and\n"
      "UTF-8. It detects a file's charset from its bytes and converts one file\n"
      "or a whole directory tree.\n"
      ".\n"
      "The package holds the window (varnok) and the command line (varnok-cli).")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")

  # The programs' package, and beside it the engine for other programs
  # (issue 27): libvarnok2 (the shared library), libvarnok-dev (header, .so
  # link, CMake and pkg-config files) and python3-varnok. Install rules that
  # name no component belong to the programs.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME varnok)
  set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  set(packages varnok)
  set(engine_text
      "Varnok's engine detects the charset of text holding Lithuanian letters\n"
      "(ASCII, DOS code pages 770 to 775, Windows-1257, ISO-8859-13/4/10, UTF-8,\n"
      "UTF-16) and converts it whole between them.\n"
      ".\n")
  if(VARNOK_BUILD_SHARED_LIB)
    set(lib_package libvarnok${PROJECT_VERSION_MAJOR})
    set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${lib_package})
    set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
    set(CPACK_DEBIAN_LIB_DESCRIPTION ${engine_text} "This package holds the shared library.")
    # ldconfig runs by a trigger, as Debian asks, and not from maintainer
    # scripts, which CPack writes and deb-ldconfig-trigger.cmake takes out.
    set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-ldconfig-trigger.cmake)
    set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvarnok-dev)
    set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
    set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${lib_package} (= ${CPACK_DEBIAN_PACKAGE_VERSION})")
    set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_DEV_DESCRIPTION ${engine_text}
        "This package holds what C++ programs build with: the header\n"
        "<varnok/varnok.h>, the CMake package Varnok (target Varnok::varnok) and\n"
        "varnok.pc for pkg-config.")
    list(APPEND packages ${lib_package} libvarnok-dev)
    set(components lib dev)
  endif()
  if(VARNOK_BUILD_PYTHON)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-varnok)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    # The extension is built for this minor version of Python only.
    string(REPLACE "." ";" version "${VARNOK_PYTHON_VERSION}")
    list(GET version 0 major)
    list(GET version 1 minor)
    math(EXPR next_minor "${minor} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "python3 (>= ${major}.${minor}~), python3 (<< ${major}.${next_minor})")
    set(CPACK_DEBIAN_PYTHON_DESCRIPTION ${engine_text}
        "This package holds the Python module varnok (detect, decode, encode,\n"
        "convert_file), which also registers codecs for the code pages 770 to 774.")
    list(APPEND packages python3-varnok)
    list(APPEND components python)
  endif()
  foreach(var LIB DEV PYTHON)
    string(REPLACE ";" "" CPACK_DEBIAN_${var}_DESCRIPTION "${CPACK_DEBIAN_${var}_DESCRIPTION}")
  endforeach()

  # Debian wants man pages, the changelog and the copyright notice in place,
  # compressed reproducibly.
  set(staged ${PROJECT_BINARY_DIR}/packaging)
  file(MAKE_DIRECTORY ${staged})
  set(VARNOK_VERSION ${VARNOK_VERSION_SHOWN})
  foreach(page varnok-cli varnok)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${page}.1 ${staged}/${page}.1 @ONLY)
    execute_process(COMMAND gzip -9nc ${staged}/${page}.1 OUTPUT_FILE ${staged}/${page}.1.gz
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  install(FILES ${staged}/varnok-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(VARNOK_BUILD_GUI)
    install(FILES ${staged}/varnok.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${staged}/changelog @ONLY)
  execute_process(COMMAND gzip -9nc ${staged}/changelog OUTPUT_FILE ${staged}/changelog.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${staged}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varnok)
  # Each package carries its own copy, as Debian asks.
  list(REMOVE_AT packages 0)
  foreach(component package IN ZIP_LISTS components packages)
    install(FILES ${staged}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

include(CPack)
