# SPDX-License-Identifier: MIT
# What a system install needs besides the programs: the manual pages, whose
# title line carries the version of this build. debian/ packs them together
# with the bash completions of packaging/.

# The Debian package's version is this project's version with its pre-release
# label after a tilde (sorting before the release itself), and a revision:
# 4.8.51.37-beta is packaged as 4.8.51.37~beta-<n>. scripts/package adds an
# entry for the release it builds for (~deb12u1, ~deb13u1) on top.
set(PELRIX_DEBIAN_UPSTREAM_VERSION "${PROJECT_VERSION}")
if(PELRIX_PRE_RELEASE)
    string(APPEND PELRIX_DEBIAN_UPSTREAM_VERSION "~${PELRIX_PRE_RELEASE}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog _pelrix_changelog_head LIMIT_COUNT 1)
if(NOT _pelrix_changelog_head MATCHES "^${PROJECT_NAME} \\(([^)]+)\\) ")
    message(FATAL_ERROR "debian/changelog must start with a '${PROJECT_NAME} (<version>) ...' line")
endif()
string(REPLACE "." "\\." _pelrix_version_pattern "${PELRIX_DEBIAN_UPSTREAM_VERSION}")
if(NOT CMAKE_MATCH_1 MATCHES "^${_pelrix_version_pattern}-[0-9]+(~deb[0-9]+u[0-9]+)?$")
    message(FATAL_ERROR "debian/changelog starts with version ${CMAKE_MATCH_1}, the project is "
            "${PELRIX_VERSION_TEXT}: add a changelog entry for ${PELRIX_DEBIAN_UPSTREAM_VERSION}-1")
endif()

set(PELRIX_MAN_DIR ${PROJECT_BINARY_DIR}/man)
foreach(_pelrix_page pelrixaccess.1 morvikcrypt.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${_pelrix_page}.in ${PELRIX_MAN_DIR}/${_pelrix_page} @ONLY)
    install(FILES ${PELRIX_MAN_DIR}/${_pelrix_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
