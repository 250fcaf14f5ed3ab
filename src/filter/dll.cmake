# cssfilter.dll: the filter as the host loads it. Exports and ordinals come from
# cssfilter.def; the runtime is linked in statically (top-level link options).
enable_language(RC)

set(CSSFILTER_VERSION_HEADER_DIR ${CMAKE_CURRENT_BINARY_DIR}/version)
file(CONFIGURE OUTPUT ${CSSFILTER_VERSION_HEADER_DIR}/cssfilter_version.h CONTENT [[
#pragma once
#define CSSFILTER_VERSION_MAJOR @PROJECT_VERSION_MAJOR@
#define CSSFILTER_VERSION_MINOR @PROJECT_VERSION_MINOR@
#define CSSFILTER_VERSION_PATCH @PROJECT_VERSION_PATCH@
#define CSSFILTER_VERSION_STRING "@PROJECT_VERSION@"
]] @ONLY)

add_library(cssfilter_dll SHARED
  ${CMAKE_CURRENT_SOURCE_DIR}/cssfilter.def
  ${CMAKE_CURRENT_SOURCE_DIR}/version.rc)
target_include_directories(cssfilter_dll PRIVATE ${CSSFILTER_VERSION_HEADER_DIR})
# Every object of cf_filter goes in, so the exports named in the .def file are defined.
target_link_libraries(cssfilter_dll PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,cf_filter>")
# Only what the .def file names is exported, never a symbol of the runtime or the filter.
target_link_options(cssfilter_dll PRIVATE -Wl,--exclude-all-symbols)
set_target_properties(cssfilter_dll PROPERTIES
  OUTPUT_NAME cssfilter
  PREFIX ""
  LINKER_LANGUAGE CXX
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
cssfilter_split_debug(cssfilter_dll)
