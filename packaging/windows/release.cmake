# Makes the Windows release zip: one folder, Velmora-<VERSION>, holding
# Velmora.exe, LICENSE.txt and README.txt, the texts with Windows line ends
# and the names Notepad opens. Run with cmake -P, given PROGRAM, LICENSE,
# README, VERSION, STAGING and ZIP.
set(folder "Velmora-${VERSION}")
file(REMOVE_RECURSE "${STAGING}")
file(MAKE_DIRECTORY "${STAGING}/${folder}")
file(COPY "${PROGRAM}" DESTINATION "${STAGING}/${folder}")
foreach(text LICENSE README)
  file(READ "${${text}}" content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE "${STAGING}/${folder}/${text}.txt" "${content}")
endforeach()
file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip "${folder}"
  WORKING_DIRECTORY "${STAGING}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
