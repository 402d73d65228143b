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
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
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
endif()

include(CPack)
