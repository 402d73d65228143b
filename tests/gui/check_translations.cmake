# Fails when a text of the window has no finished translation: lupdate over
# the sources, into a copy of the catalogue, marks a new text "unfinished"
# and a text gone from the sources "vanished" or "obsolete".
#   cmake -DLUPDATE=... -DSOURCES=<app folder> -DINCLUDE=<repo> -DTS=<.ts>
#         -DWORK=<scratch folder> -P check_translations.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(name "${TS}" NAME)
set(copy "${WORK}/${name}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${TS}" "${copy}")
execute_process(
  COMMAND "${LUPDATE}" -silent -I "${INCLUDE}" -locations none "${SOURCES}" -ts "${copy}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${result})")
endif()

file(READ "${copy}" catalogue)
# Message by message; texts hold ";", so no CMake lists.
set(faults "")
while(TRUE)
  string(FIND "${catalogue}" "<message" start)
  if(start EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${catalogue}" ${start} -1 catalogue)
  string(FIND "${catalogue}" "</message>" end)
  string(SUBSTRING "${catalogue}" 0 ${end} message)
  string(SUBSTRING "${catalogue}" ${end} -1 catalogue)
  if(message MATCHES "type=\"(unfinished|vanished|obsolete)\"" OR
     message MATCHES "<translation>[ \n]*</translation>")
    string(REGEX MATCH "<source>[^\n]*" source "${message}")
    string(APPEND faults "\n  ${source}")
  endif()
endwhile()
if(faults)
  message(FATAL_ERROR "Texts without a finished translation in ${name} "
                      "(build the varnok_lupdate target, then translate):${faults}")
endif()
message(STATUS "Every text of ${name} is translated")
