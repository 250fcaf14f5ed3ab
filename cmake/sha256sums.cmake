# Writes OUTPUT in the form sha256sum -c reads: one line "HASH  NAME" per file, by name, with
# the file's name only (the files lie side by side in the package).
# cmake -DOUTPUT=<file> -P sha256sums.cmake <file>...
cmake_minimum_required(VERSION 3.25)

# The files are the arguments after the script's name.
set(entries "")
set(first_file "")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  if(first_file STREQUAL "" AND CMAKE_ARGV${i} STREQUAL "-P")
    math(EXPR first_file "${i} + 2")
  elseif(NOT first_file STREQUAL "" AND i GREATER_EQUAL first_file)
    get_filename_component(name "${CMAKE_ARGV${i}}" NAME)
    file(SHA256 "${CMAKE_ARGV${i}}" hash)
    list(APPEND entries "${name}  ${hash}")
  endif()
endforeach()
if(NOT OUTPUT OR NOT entries)
  message(FATAL_ERROR "usage: cmake -DOUTPUT=<file> -P sha256sums.cmake <file>...")
endif()

list(SORT entries)
set(text "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^(.*)  ([0-9a-f]+)$" _ "${entry}")
  string(APPEND text "${CMAKE_MATCH_2}  ${CMAKE_MATCH_1}\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
