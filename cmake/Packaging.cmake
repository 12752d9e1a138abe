# Debian package of the tool: `cpack -G DEB` in a build folder packs the two
# programs with their manual pages, the bash completion, the copyright and the
# changelog. scripts/package builds, packs and checks the result with lintian.

set(_pelrix_packaging_source ${PROJECT_SOURCE_DIR}/packaging)
set(_pelrix_packaging_binary ${PROJECT_BINARY_DIR}/packaging)
set(_pelrix_contact "The pelrixaccess developers <pelrixaccess@example.org>")

# The package version comes from the project; the changelog must have an entry
# for it, or the package would describe another release.
file(STRINGS ${_pelrix_packaging_source}/changelog _pelrix_changelog_head LIMIT_COUNT 1)
if(NOT _pelrix_changelog_head MATCHES "^${PROJECT_NAME} \\(([^)]+)\\) ")
    message(FATAL_ERROR "packaging/changelog must start with a '${PROJECT_NAME} (<version>) ...' line")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog starts with version ${CMAKE_MATCH_1}, the project is "
            "${PROJECT_VERSION}: add a changelog entry for ${PROJECT_VERSION}")
endif()

# Debian ships manual pages and changelogs compressed at the highest level and
# without the file name and time stamp (-n), so that rebuilds are identical.
find_program(PELRIX_GZIP gzip REQUIRED)
set(_pelrix_gzipped_files)
foreach(_pelrix_file pelrixaccess.1 morvikcrypt.1 changelog)
    set(_pelrix_copy ${_pelrix_packaging_binary}/${_pelrix_file})
    add_custom_command(OUTPUT ${_pelrix_copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${_pelrix_packaging_source}/${_pelrix_file} ${_pelrix_copy}
        COMMAND ${PELRIX_GZIP} -9nf ${_pelrix_copy}
        DEPENDS ${_pelrix_packaging_source}/${_pelrix_file}
        COMMENT "Compressing ${_pelrix_file}"
        VERBATIM)
    list(APPEND _pelrix_gzipped_files ${_pelrix_copy}.gz)
endforeach()
add_custom_target(pelrix_packaging_files ALL DEPENDS ${_pelrix_gzipped_files})

install(FILES ${_pelrix_packaging_binary}/pelrixaccess.1.gz ${_pelrix_packaging_binary}/morvikcrypt.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_pelrix_packaging_source}/pelrixaccess.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME pelrixaccess)
# The version has no Debian revision (the package is native), so the
# changelog goes in as changelog.gz rather than changelog.Debian.gz.
install(FILES ${_pelrix_packaging_source}/copyright ${_pelrix_packaging_binary}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The pelrixaccess developers")
set(CPACK_PACKAGE_CONTACT ${_pelrix_contact})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Extended description: lines of at most 80 characters, as the control file
# shows them (CPack indents each one).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "pelrixaccess adds, removes and lists the IP addresses whose connections"
    "the Pelrix service on the same machine allows. Each run opens one secure"
    "WebSocket connection to the service, sends one request with the built-in"
    "client credentials, prints the answer and exits; it keeps no state and"
    "writes no files."
    ""
    "The package also holds morvikcrypt, which makes and checks the enciphered"
    "client credentials that are given to a build of pelrixaccess.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Programs go in stripped as Debian's own packaging strips them: no symbols
# and no compiler notes (.comment).
set(CPACK_PELRIX_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackagingStrip.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${_pelrix_contact})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The service's certificate is checked against the system's trust store.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A cross build packs for the architecture it builds for, not the build machine's.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

include(CPack)
