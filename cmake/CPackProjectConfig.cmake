# Read by cpack for each package it makes. The archive writer takes every member's time from
# SOURCE_DATE_EPOCH; without it the times would be those of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SOURCE_DATE_EPOCH}")
endif()
