# Makes the release packages with cpack into OUT_DIR, unpacks them and checks them as a user
# would: the files each holds and nothing else, the .sha256 beside each package, SHA256SUMS
# inside the Win32 one, the DLL (under 1 MB, the file the tests ran, its export and import
# tables), the debug files that the debuglinks name, and one version in the package names, the
# DLL's version resource, `cssfilter --version`, the man page and the changelog.
# cmake -DCPACK=<cpack> -DBINARY_DIR=<build> -DOUT_DIR=<dir> -DVERSION=<x.y.z> -DPLATFORM=<p> -DCLI=<cssfilter>
#       [-DDLL=<dll> -DVERSION_OF=<exe> -DOBJDUMP=<objdump> -DOBJCOPY=<objcopy> -DCHECK_TABLES=<script> -DEMULATOR=<cmd|arg...>]
#       [-DGDB=<gdb>] -P check_packages.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")

set(failures "")
macro(fail text)
  list(APPEND failures "${text}")
endmacro()

function(run_or_die)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The files under DIR, relative to it, sorted.
function(files_under dir out)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  list(SORT found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(expect_files dir expected what)
  files_under(${dir} found)
  list(SORT expected)
  if(NOT found STREQUAL expected)
    fail("${what} holds [${found}], expected [${expected}]")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

function(unpack archive dir)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  run_or_die(${CMAKE_COMMAND} -E chdir ${dir} ${CMAKE_COMMAND} -E tar xf ${archive})
endfunction()

file(REMOVE_RECURSE ${OUT_DIR})
run_or_die(${CPACK} --config ${BINARY_DIR}/CPackConfig.cmake -B ${OUT_DIR})

set(name cssfilter-${VERSION}-${PLATFORM})
if(DLL)
  set(extension zip)
else()
  set(extension tar.gz)
endif()
set(runtime_archive ${OUT_DIR}/${name}.${extension})
set(debug_archive ${OUT_DIR}/${name}-debug.${extension})
file(GLOB made RELATIVE ${OUT_DIR} ${OUT_DIR}/*.${extension} ${OUT_DIR}/*.sha256)
list(SORT made)
set(expected_made ${name}-debug.${extension} ${name}-debug.${extension}.sha256 ${name}.${extension} ${name}.${extension}.sha256)
if(NOT made STREQUAL expected_made)
  message(FATAL_ERROR "cpack made [${made}], expected [${expected_made}]")
endif()
foreach(archive ${runtime_archive} ${debug_archive})
  file(READ ${archive}.sha256 line)
  file(SHA256 ${archive} hash)
  get_filename_component(archive_name ${archive} NAME)
  if(NOT line STREQUAL "${hash}  ${archive_name}\n")
    fail("${archive_name}.sha256 reads '${line}', the package's SHA-256 is ${hash}")
  endif()
endforeach()

set(runtime ${OUT_DIR}/runtime)
set(debug ${OUT_DIR}/debug)
unpack(${runtime_archive} ${runtime})
unpack(${debug_archive} ${debug})

if(DLL)
  expect_files(${runtime} "CHANGELOG.md;LICENSE;README.md;SHA256SUMS;cssfilter.dll;cssfilter.exe" "${name}.zip")
  expect_files(${debug} "cssfilter.dll.debug;cssfilter.exe.debug" "${name}-debug.zip")
  set(packaged_dll ${runtime}/cssfilter.dll)
  set(packaged_cli ${runtime}/cssfilter.exe)

  # SHA256SUMS names every other file of the package, with its sum.
  file(STRINGS ${runtime}/SHA256SUMS lines)
  set(summed "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      fail("SHA256SUMS: malformed line '${line}'")
      continue()
    endif()
    list(APPEND summed ${CMAKE_MATCH_2})
    file(SHA256 ${runtime}/${CMAKE_MATCH_2} hash)
    if(NOT hash STREQUAL CMAKE_MATCH_1)
      fail("SHA256SUMS gives ${CMAKE_MATCH_2} ${CMAKE_MATCH_1}, the file's SHA-256 is ${hash}")
    endif()
  endforeach()
  if(NOT summed STREQUAL "CHANGELOG.md;LICENSE;README.md;cssfilter.dll;cssfilter.exe")
    fail("SHA256SUMS names [${summed}]")
  endif()

  # The DLL the tests ran is the one shipped, small, with its exports and imports as ever.
  file(SIZE ${packaged_dll} dll_size)
  if(NOT dll_size LESS 1048576)
    fail("cssfilter.dll is ${dll_size} bytes, 1 MB or more")
  endif()
  file(SHA256 ${packaged_dll} packaged_hash)
  file(SHA256 ${DLL} built_hash)
  if(NOT packaged_hash STREQUAL built_hash)
    fail("the packaged cssfilter.dll is not the one built and tested (${DLL})")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} -DDLL=${packaged_dll} -P ${CHECK_TABLES}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("the packaged DLL's tables: ${out}${err}")
  endif()

  # The version resource as Windows reads it.
  run_or_die(${EMULATOR} ${VERSION_OF} ${packaged_dll})
  string(REPLACE "\r" "" resource "${run_output}")
  foreach(field FILEVERSION PRODUCTVERSION)
    if(NOT resource MATCHES "(^|\n)${field} ${VERSION}\\.0\n")
      fail("the DLL's ${field} is not ${VERSION}.0:\n${resource}")
    endif()
  endforeach()
  foreach(field FileVersion ProductVersion)
    if(NOT resource MATCHES "(^|\n)${field} ${VERSION}\n")
      fail("the DLL's ${field} string is not ${VERSION}:\n${resource}")
    endif()
  endforeach()
  if(NOT resource MATCHES "\nOriginalFilename cssfilter.dll\n")
    fail("the DLL's OriginalFilename is not cssfilter.dll:\n${resource}")
  endif()

  # The program beside the DLL, run from the package: it loads that DLL.
  run_or_die(${EMULATOR} ${packaged_cli} info)
  if(NOT run_output MATCHES "1900")
    fail("cssfilter.exe info from the package does not show the DLL's highest version 1900:\n${run_output}")
  endif()

  # The debuglinks name the files of the debug package.
  foreach(binary cssfilter.dll cssfilter.exe)
    execute_process(COMMAND ${OBJCOPY} --dump-section .gnu_debuglink=${OUT_DIR}/${binary}.link
                            ${runtime}/${binary} ${OUT_DIR}/${binary}.copy
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    set(link "")
    if(rc EQUAL 0)
      file(STRINGS ${OUT_DIR}/${binary}.link link LIMIT_COUNT 1)
    endif()
    if(NOT link STREQUAL "${binary}.debug")
      fail("${binary} has no .gnu_debuglink naming ${binary}.debug: '${link}' ${err}")
    endif()
  endforeach()
  # gdb follows the debuglink to the debug package's file beside the DLL and finds lines.
  if(GDB)
    file(COPY ${debug}/cssfilter.dll.debug DESTINATION ${runtime})
    execute_process(COMMAND ${GDB} -nx -batch -ex "info line QV_Import@24" ${packaged_dll}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    file(REMOVE ${runtime}/cssfilter.dll.debug)
    if(NOT out MATCHES "Line [0-9]+ of \"[^\"]*exports\\.cpp\"")
      fail("gdb finds no line of QV_Import in the packaged DLL with its debug file:\n${out}${err}")
    endif()
  endif()
else()
  expect_files(${runtime}
    "bin/cssfilter;share/doc/cssfilter/CHANGELOG.md;share/doc/cssfilter/LICENSE;share/doc/cssfilter/README.md;share/man/man1/cssfilter.1"
    "${name}.tar.gz")
  expect_files(${debug} "bin/.debug/cssfilter.debug" "${name}-debug.tar.gz")
  set(packaged_cli ${runtime}/bin/cssfilter)
  file(STRINGS ${runtime}/share/man/man1/cssfilter.1 title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"cssfilter ${VERSION}\"")
    fail("the man page's title line does not name cssfilter ${VERSION}: ${title}")
  endif()

  # gdb follows the debuglink to the debug package's file (checking its CRC) and finds lines.
  if(GDB)
    file(COPY ${debug}/bin/.debug DESTINATION ${runtime}/bin)
    execute_process(COMMAND ${GDB} -nx -batch -ex "info line main" ${packaged_cli}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT out MATCHES "Line [0-9]+ of \"")
      fail("gdb finds no line of main in the packaged cssfilter with its debug file:\n${out}${err}")
    endif()
  endif()
endif()

# The changelog the package holds has a section for this version.
if(DLL)
  set(changelog ${runtime}/CHANGELOG.md)
else()
  set(changelog ${runtime}/share/doc/cssfilter/CHANGELOG.md)
endif()
string(REPLACE "." "\\." version_pattern "${VERSION}")
file(STRINGS ${changelog} release_heading REGEX "^## \\[${version_pattern}\\] - [0-9]+-[0-9]+-[0-9]+$")
if(NOT release_heading)
  fail("CHANGELOG.md has no section '## [${VERSION}] - DATE'")
endif()

# The version cssfilter prints, from the package.
run_or_die(${EMULATOR} ${packaged_cli} --version)
string(STRIP "${run_output}" printed)
if(NOT printed STREQUAL "cssfilter ${VERSION}")
  fail("cssfilter --version from the package prints '${printed}', expected 'cssfilter ${VERSION}'")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "release packages:\n  ${text}")
endif()
file(SIZE ${runtime_archive} runtime_size)
file(SIZE ${debug_archive} debug_size)
message(STATUS "${name}.${extension} (${runtime_size} bytes) and ${name}-debug.${extension} (${debug_size} bytes) check out")
