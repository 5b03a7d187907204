# Makes the Windows release zip: Velmora.exe, LICENSE and README.txt, the
# texts with Windows line ends. Run with cmake -P, given PROGRAM, LICENSE,
# README, STAGING and ZIP.
file(REMOVE_RECURSE "${STAGING}")
file(MAKE_DIRECTORY "${STAGING}")
file(COPY "${PROGRAM}" DESTINATION "${STAGING}")
foreach(text LICENSE README)
  file(READ "${${text}}" content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  get_filename_component(name "${${text}}" NAME)
  file(WRITE "${STAGING}/${name}" "${content}")
endforeach()
file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip
                        Velmora.exe LICENSE README.txt
  WORKING_DIRECTORY "${STAGING}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
