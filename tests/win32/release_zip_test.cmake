# The release zip holds what a Windows user expects to unpack, and nothing
# else: one folder, Velmora-<VERSION>, with the program, the licence and the
# README, whose lines end as Notepad expects. The program carries no debug
# information, declares the Windows versions it supports and says whose it
# is. Run with cmake -P, given ZIP, VERSION, OBJDUMP and SCRATCH.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${ZIP}" WORKING_DIRECTORY "${SCRATCH}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
file(GLOB_RECURSE members LIST_DIRECTORIES true RELATIVE "${SCRATCH}" "${SCRATCH}/*")
list(SORT members)
set(folder "Velmora-${VERSION}")
if(NOT members STREQUAL "${folder};${folder}/LICENSE.txt;${folder}/README.txt;${folder}/Velmora.exe")
  message(FATAL_ERROR "the zip holds ${members}")
endif()

file(READ "${SCRATCH}/${folder}/README.txt" readme)
foreach(said "exiftool(-k).exe" "exiftool.exe" "exiftool_files" "NO BACKUP COPY IS KEPT"
             "content, not its name" "stays as it was" "hidden attribute" "SmartScreen" "lower case"
             "Extract All" "exiftool.exe.exe" "File name extensions" "beside Velmora.exe"
             "Work done!" "still in the list" "nul.jpg" "Nothing is installed" "Windows 10")
  string(FIND "${readme}" "${said}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt does not say ${said}")
  endif()
endforeach()
# Byte by byte, as CMake's strings drop carriage returns.
foreach(text README.txt LICENSE.txt)
  file(READ "${SCRATCH}/${folder}/${text}" bytes HEX)
  string(REGEX MATCHALL ".." bytes "${bytes}")
  set(previous "")
  set(lines 0)
  foreach(byte IN LISTS bytes)
    if(byte STREQUAL "0a")
      if(NOT previous STREQUAL "0d")
        message(FATAL_ERROR "${text} has a line that does not end in CR LF")
      endif()
      math(EXPR lines "${lines} + 1")
    endif()
    set(previous "${byte}")
  endforeach()
  if(lines LESS 10)
    message(FATAL_ERROR "${text} has ${lines} lines")
  endif()
endforeach()

set(program "${SCRATCH}/${folder}/Velmora.exe")
execute_process(COMMAND "${OBJDUMP}" -h "${program}" OUTPUT_VARIABLE sections
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} cannot read Velmora.exe")
endif()
if(sections MATCHES "\\.debug_")
  message(FATAL_ERROR "Velmora.exe carries debug sections:\n${sections}")
endif()
file(READ "${program}" image HEX)
function(expect_in_program label text)
  string(HEX "${text}" hex)
  string(FIND "${image}" "${hex}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Velmora.exe lacks ${label}")
  endif()
endfunction()
# The manifest is kept as it is written; the version strings are UTF-16.
foreach(id 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38
           1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a)
  expect_in_program("the supportedOS ${id}" "<supportedOS Id=\"{${id}}\"/>")
endforeach()
string(HEX "LegalCopyright" ascii)
string(REGEX REPLACE "(..)" "\\100" utf16 "${ascii}")
string(FIND "${image}" "${utf16}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "Velmora.exe has no LegalCopyright in its version information")
endif()
