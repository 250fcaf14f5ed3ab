# cssfilter.exe with -o OUT on what a user may name on Windows: a new file, the input itself,
# a read-only file, the NUL device and a link. Run under the Win32 build's emulator:
#   cmake -DRUN="wine-run.sh;PREFIX" -DCLI=cssfilter.exe -DWORK=DIR -P output_file_win32.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(sheet ${WORK}/sheet.css)
file(WRITE ${sheet} "p { color: red; margin-left: 1cm }\n")

function(cli expected_status out_var err_var)
  execute_process(COMMAND ${RUN} ${CLI} ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "cssfilter ${ARGN}: status ${status}, expected ${expected_status}\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

function(expect_no_temporary_file)
  file(GLOB left ${WORK}/*.tmp-*)
  if(left)
    message(FATAL_ERROR "temporary files left behind: ${left}")
  endif()
endfunction()

function(expect_contents path expected)
  file(READ ${path} actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${path} holds\n${actual}\ninstead of\n${expected}")
  endif()
endfunction()

# A new OUT, and the bytes every other case compares with.
cli(0 out err roundtrip sheet.css -o new.css)
file(READ ${WORK}/new.css expected)
if(NOT expected MATCHES "^p {")
  message(FATAL_ERROR "roundtrip wrote\n${expected}")
endif()
expect_no_temporary_file()

# The input itself, by its name and by another path, is refused before it is read.
foreach(given sheet.css ./sheet.css ${WORK}/sheet.css)
  cli(5 out err roundtrip sheet.css -o ${given})
  if(NOT err STREQUAL "cssfilter: '${given}' is the input file itself: give another OUT\n")
    message(FATAL_ERROR "-o ${given}: ${err}")
  endif()
  expect_contents(${sheet} "p { color: red; margin-left: 1cm }\n")
endforeach()

# A read-only file is refused and kept.
file(WRITE ${WORK}/readonly.css "kept\n")
file(CHMOD ${WORK}/readonly.css PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
cli(5 out err roundtrip sheet.css -o readonly.css)
if(NOT err MATCHES "^cssfilter: cannot write 'readonly.css': ")
  message(FATAL_ERROR "read-only OUT: ${err}")
endif()
expect_contents(${WORK}/readonly.css "kept\n")
expect_no_temporary_file()

# The NUL device is written, not replaced by a file of that name.
cli(0 out err roundtrip sheet.css -o NUL)
file(GLOB made ${WORK}/NUL ${WORK}/nul)
if(made)
  message(FATAL_ERROR "-o NUL made a file: ${made}")
endif()

# A link stays a link; the file it names gets the output.
file(WRITE ${WORK}/target.css "old\n")
file(CREATE_LINK target.css ${WORK}/link.css SYMBOLIC RESULT linked)
if(linked EQUAL 0)
  cli(0 out err roundtrip sheet.css -o link.css)
  if(NOT IS_SYMLINK ${WORK}/link.css)
    message(FATAL_ERROR "the link was replaced")
  endif()
  expect_contents(${WORK}/target.css "${expected}")
  expect_no_temporary_file()
endif()
