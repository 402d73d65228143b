# Run by the windows_setup target (cmake -P): installs the build into a
# staging folder with its programs stripped, lists what it holds for the
# setup script, and runs makensis.
#   BINARY_DIR, SOURCE_DIR, MAKENSIS, VERSION, PRODUCT_VERSION, OUTFILE
set(stage ${BINARY_DIR}/setup/stage)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${stage} --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE files RELATIVE ${stage} ${stage}/*)
list(SORT files)
set(install_lines "")
set(remove_lines "")
set(folders "")
set(last_folder "-")
foreach(file IN LISTS files)
  get_filename_component(folder ${file} DIRECTORY)
  string(REPLACE "/" "\\" win_file "${file}")
  string(REPLACE "/" "\\" win_folder "${folder}")
  if(NOT folder STREQUAL last_folder)
    if(folder STREQUAL "")
      string(APPEND install_lines "SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install_lines "SetOutPath \"$INSTDIR\\${win_folder}\"\n")
      list(APPEND folders ${win_folder})
    endif()
    set(last_folder ${folder})
  endif()
  string(APPEND install_lines "File \"${stage}/${file}\"\n")
  string(APPEND remove_lines "Delete \"$INSTDIR\\${win_file}\"\n")
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
  string(APPEND remove_lines "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
file(WRITE ${BINARY_DIR}/setup/files.nsh "${install_lines}")
file(WRITE ${BINARY_DIR}/setup/remove.nsh "${remove_lines}")

get_filename_component(outdir ${OUTFILE} DIRECTORY)
file(MAKE_DIRECTORY ${outdir})
execute_process(
  COMMAND ${MAKENSIS} -V2 -NOCD
          -DVERSION=${VERSION} -DPRODUCT_VERSION=${PRODUCT_VERSION}
          -DFILES=${BINARY_DIR}/setup/files.nsh -DREMOVE=${BINARY_DIR}/setup/remove.nsh
          -DICON=${SOURCE_DIR}/app/icons/varnok.ico -DOUTFILE=${OUTFILE}
          ${SOURCE_DIR}/packaging/windows/varnok.nsi
  COMMAND_ERROR_IS_FATAL ANY)
