# Runs cssfilter on one example sheet and compares its output with the files kept beside it:
#   examples/NAME.roundtrip.css   cssfilter roundtrip examples/NAME.css
#   examples/NAME.dropped.txt     cssfilter explain --dropped examples/NAME.css
# cmake -DCLI=cssfilter -DSOURCE_DIR=... -DOUT_DIR=... -DNAME=NAME [-DUPDATE=ON] -P check_example.cmake
# With UPDATE=ON the kept files are written anew instead.
foreach(var CLI SOURCE_DIR OUT_DIR NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_example: ${var} is not set")
  endif()
endforeach()
file(MAKE_DIRECTORY ${OUT_DIR})

set(failed FALSE)
foreach(kind roundtrip dropped)
  if(kind STREQUAL "roundtrip")
    set(args roundtrip examples/${NAME}.css)
    set(golden examples/${NAME}.roundtrip.css)
  else()
    set(args explain --dropped examples/${NAME}.css)
    set(golden examples/${NAME}.dropped.txt)
  endif()
  set(actual ${OUT_DIR}/${NAME}.${kind}.out)
  list(JOIN args " " shown)
  execute_process(COMMAND ${CLI} ${args}
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_FILE ${actual}
    ERROR_VARIABLE err
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "cssfilter ${shown} exited with ${status}: ${err}")
    set(failed TRUE)
    continue()
  endif()
  if(UPDATE)
    file(COPY_FILE ${actual} ${SOURCE_DIR}/${golden})
    message(STATUS "wrote ${golden}")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE_DIR}/${golden} ${actual} RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    find_program(DIFF diff)
    if(DIFF)
      execute_process(COMMAND ${DIFF} -u ${golden} ${actual} WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE shown)
      message("${shown}")
    endif()
    message(SEND_ERROR "cssfilter ${shown} no longer gives ${golden} (output in ${actual})")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "example ${NAME} differs")
endif()
