# What `cmake --install` puts under a prefix, and in a release build the packages CPack makes of
# it: component "runtime" is what a user gets, component "debug" the debug files beside it.
#   Win32: cssfilter-VERSION-win32.zip         cssfilter.dll, cssfilter.exe, README.md, LICENSE,
#                                              CHANGELOG.md, SHA256SUMS (of those files)
#          cssfilter-VERSION-win32-debug.zip   cssfilter.dll.debug, cssfilter.exe.debug
#   Linux: cssfilter-VERSION-linux-ARCH.tar.gz bin/cssfilter, share/man/man1/cssfilter.1,
#                                              share/doc/cssfilter/{README.md,LICENSE,CHANGELOG.md}
#          cssfilter-VERSION-linux-ARCH-debug.tar.gz  bin/.debug/cssfilter.debug
# Each package gets a .sha256 file beside it.
include(GNUInstallDirs)

# Directories the installation creates get these modes whatever the umask, so packages made
# under different umasks are the same.
set(CSSFILTER_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CSSFILTER_DIRECTORY_PERMISSIONS})

set(CSSFILTER_DOCS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

if(WIN32 AND TARGET cssfilter_dll AND TARGET cssfilter)
  # Flat, as the files go into the host's folder side by side.
  set(sums ${CMAKE_BINARY_DIR}/SHA256SUMS)
  set(shipped $<TARGET_FILE:cssfilter_dll> $<TARGET_FILE:cssfilter> ${CSSFILTER_DOCS})
  add_custom_command(OUTPUT ${sums}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${sums} -P ${PROJECT_SOURCE_DIR}/cmake/sha256sums.cmake ${shipped}
    DEPENDS cssfilter_dll cssfilter ${CSSFILTER_DOCS} ${PROJECT_SOURCE_DIR}/cmake/sha256sums.cmake
    COMMENT "Writing SHA256SUMS of the package's files"
    VERBATIM)
  add_custom_target(cssfilter_sha256sums ALL DEPENDS ${sums})
  install(FILES $<TARGET_FILE:cssfilter_dll> DESTINATION . COMPONENT runtime)
  install(PROGRAMS $<TARGET_FILE:cssfilter> DESTINATION . COMPONENT runtime)
  install(FILES ${CSSFILTER_DOCS} ${sums} DESTINATION . COMPONENT runtime)
  if(CSSFILTER_RELEASE)
    install(FILES $<TARGET_FILE:cssfilter_dll>.debug $<TARGET_FILE:cssfilter>.debug
            DESTINATION . COMPONENT debug EXCLUDE_FROM_ALL)
  endif()
  set(CSSFILTER_PACKAGE_GENERATOR ZIP)
elseif(NOT WIN32 AND TARGET cssfilter)
  install(TARGETS cssfilter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  if(TARGET cssfilter_man_page)
    install(FILES ${CSSFILTER_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
  endif()
  install(FILES ${CSSFILTER_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
  if(CSSFILTER_RELEASE)
    # gdb looks for the file a debuglink names in .debug beside the program.
    install(FILES $<TARGET_FILE:cssfilter>.debug DESTINATION ${CMAKE_INSTALL_BINDIR}/.debug
            COMPONENT debug EXCLUDE_FROM_ALL)
  endif()
  set(CSSFILTER_PACKAGE_GENERATOR TGZ)
endif()

if(CSSFILTER_RELEASE AND CSSFILTER_PACKAGE_GENERATOR)
  set(CPACK_GENERATOR ${CSSFILTER_PACKAGE_GENERATOR})
  set(CPACK_PACKAGE_NAME cssfilter)
  set(CPACK_PACKAGE_VENDOR "the cssfilter authors")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME cssfilter-${PROJECT_VERSION}-${CSSFILTER_PACKAGE_PLATFORM})
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime debug)
  set(CPACK_ARCHIVE_RUNTIME_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
  set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)
  set(CPACK_PACKAGE_CHECKSUM SHA256)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
  # The binaries are stripped already, into the debug files the second archive holds.
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CSSFILTER_DIRECTORY_PERMISSIONS})
  # Members owned by root rather than by whoever builds; cpack before CMake 4.3 ignores these
  # and records the building user's ids.
  set(CPACK_ARCHIVE_UID 0)
  set(CPACK_ARCHIVE_GID 0)
  set(CPACK_SOURCE_DATE_EPOCH ${CSSFILTER_SOURCE_DATE_EPOCH})
  # Read by cpack itself: member times from the source date, whatever the calling shell has.
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)
  include(CPack)
endif()
