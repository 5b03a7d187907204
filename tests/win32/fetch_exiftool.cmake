# Fetches the real Windows exiftool once into DEST: the npm package
# exiftool-vendored.exe, which carries the 64-bit launcher exiftool.exe and
# its exiftool_files folder as exiftool.org ships them. The download must
# have the checksum recorded here and say the version asked for, or
# nothing is unpacked: no code is run unchecked.
#   cmake -DDEST=<folder> -P fetch_exiftool.cmake
set(version 13.59.3)
set(sha512 179869935c951994831e348ab32ba6ca7898e7a20cdf36b028e7a33aab724f6af8efa7ef5ab531a419964fb1276b5d384c63edff6fb8e3c43fbeb56dfb23b3c1)
set(url "https://registry.npmjs.org/exiftool-vendored.exe/-/exiftool-vendored.exe-${version}.tgz")

if(EXISTS "${DEST}/exiftool.exe" AND EXISTS "${DEST}/exiftool_files/perl.exe")
  return()
endif()
set(archive "${DEST}.tgz")
if(EXISTS "${archive}")
  file(SHA512 "${archive}" got)
endif()
if(NOT got STREQUAL sha512)
  # The download's own status first, and the checksum only of what arrived:
  # a failed download would otherwise read as a checksum mismatch (of an
  # empty file), which looks like tampering and hides the cause.
  file(DOWNLOAD "${url}" "${archive}" TLS_VERIFY ON STATUS status)
  list(GET status 0 code)
  if(NOT code EQUAL 0)
    file(REMOVE "${archive}")
    list(GET status 1 reason)
    message(FATAL_ERROR "Could not download the Windows exiftool from ${url}: ${reason} "
      "(error ${code}). Check the network, a proxy and its certificate authority; "
      "nothing was unpacked.")
  endif()
  file(SHA512 "${archive}" got)
  if(NOT got STREQUAL sha512)
    file(REMOVE "${archive}")
    message(FATAL_ERROR "The Windows exiftool downloaded from ${url} is not the one recorded "
      "here: its SHA-512 is ${got}, not ${sha512}. Nothing was unpacked.")
  endif()
endif()
set(unpacked "${DEST}.unpacked")
file(REMOVE_RECURSE "${unpacked}")
file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${unpacked}")
file(READ "${unpacked}/package/package.json" manifest)
string(JSON said GET "${manifest}" version)
if(NOT said STREQUAL version)
  message(FATAL_ERROR "The Windows exiftool package says version ${said}, not ${version}")
endif()
file(REMOVE_RECURSE "${DEST}")
file(MAKE_DIRECTORY "${DEST}")
file(COPY "${unpacked}/package/bin/exiftool.exe" "${unpacked}/package/bin/exiftool_files"
  DESTINATION "${DEST}")
file(REMOVE_RECURSE "${unpacked}")
