# Read by cpack for each package it makes, so that the packages are the same wherever and
# whenever it runs. The archive writer takes every member's time from SOURCE_DATE_EPOCH
# (without it the times would be those of the build), and a ZIP stores that time as local
# time, so the time zone is UTC.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SOURCE_DATE_EPOCH}")
endif()
set(ENV{TZ} UTC0)
