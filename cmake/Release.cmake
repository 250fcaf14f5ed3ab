# The date a build stands for, and release builds: binaries stripped into separate debug files,
# built so that any checkout of the same commit, in any directory and at any time, gives the
# same bytes.

# CSSFILTER_SOURCE_DATE_EPOCH: SOURCE_DATE_EPOCH from the environment, else the time of the
# commit checked out, else 1980-01-01 (the earliest date a ZIP member can carry). The man page's
# date and the times of the package members come from it.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(CSSFILTER_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(CSSFILTER_SOURCE_DATE_EPOCH 315532800)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_rc ERROR_QUIET)
    if(git_rc EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(CSSFILTER_SOURCE_DATE_EPOCH ${commit_time})
      # A new commit configures anew, so the date follows it.
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --symbolic-full-name HEAD
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE git_ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-common-dir
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE git_common_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      get_filename_component(git_common_dir "${git_common_dir}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      foreach(file "${git_dir}/HEAD" "${git_common_dir}/${git_ref}" "${git_common_dir}/packed-refs")
        if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
        endif()
      endforeach()
    endif()
  endif()
endif()

option(CSSFILTER_RELEASE
  "Release build: strip the DLL and the programs into separate debug files, build reproducibly, package with CPack" OFF)

if(CSSFILTER_RELEASE)
  # No path of the checkout or the build directory in any object: both read as ".". The
  # build directory comes last, as the last matching map wins and it may lie inside the source.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
  if(WIN32)
    # A PE header carries the link time unless told not to; the stripping step below then
    # stamps it with the source date.
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "CSSFILTER_RELEASE needs objcopy (CMAKE_OBJCOPY)")
  endif()
endif()

# The platform part of the package names: cssfilter-VERSION-PLATFORM.zip or .tar.gz.
if(WIN32)
  set(CSSFILTER_PACKAGE_PLATFORM win32)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CSSFILTER_PACKAGE_PLATFORM)
endif()

# cssfilter_split_debug(<target>)
# In a release build, moves the target's debug information into <file>.debug beside it and
# leaves the target stripped, with a .gnu_debuglink naming that file (gdb and winedbg follow
# it). Call it in the directory that creates the target.
function(cssfilter_split_debug target)
  if(NOT CSSFILTER_RELEASE)
    return()
  endif()
  # objcopy writes a PE header anew, with the time it runs unless SOURCE_DATE_EPOCH is set.
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CSSFILTER_SOURCE_DATE_EPOCH} ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Splitting the debug information of ${target} into a file of its own"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES $<TARGET_FILE:${target}>.debug)
endfunction()
