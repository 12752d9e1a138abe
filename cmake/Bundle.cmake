# SPDX-License-Identifier: MIT
# The device bundle: a folder that runs pelrixaccess on a system with no Qt
# and no OpenSSL of its own.
#
#   <bundle>/tools/bin/pelrixaccess   the program
#   <bundle>/tools/bin/qt.conf        points Qt at <bundle>/lib/plugins
#   <bundle>/tools/bin/pelrix-bundle  installs, switches and checks versions
#   <bundle>/lib/                     every library the program loads but the C library's,
#                                     the program's libproxy stand-in (noproxy/) in place of Debian's
#   <bundle>/lib/plugins/tls/         Qt's OpenSSL TLS backend
#   <bundle>/etc/ssl/openssl.cnf      OpenSSL's configuration: the default provider alone
#   <bundle>/share/doc/pelrixaccess/copyright
#
# The program is sealed against the device's own Qt and OpenSSL
# (packaging/bundle/sealedenvironment.cpp): before main it points Qt's plugin
# search, OpenSSL's configuration and OpenSSL's modules at the bundle,
# whatever the environment says.
#
# The program searches $ORIGIN/../../lib first. It is written as DT_RPATH, not
# DT_RUNPATH: the loader applies an RPATH to the libraries the program's
# libraries need and to what they load at run time, as Qt loads its TLS
# plugin and the plugin OpenSSL; a RUNPATH covers only the program's own
# direct dependencies.
#
#   cmake -DPELRIX_DEVICE_BUNDLE=ON ... && cmake --build <build>
#   cmake --install <build> --component bundle --prefix <bundle>
#
# The bundle is its own install component, left out of a plain install.
# scripts/check-bundle adds the copyright files of the Debian packages, the
# C.UTF-8 locale and the MANIFEST.

option(PELRIX_DEVICE_BUNDLE "Give pelrixaccess the device bundle's library search path and install rules" OFF)
if(NOT PELRIX_DEVICE_BUNDLE)
    return()
endif()

target_link_options(pelrixaccess PRIVATE "LINKER:--disable-new-dtags")
target_sources(pelrixaccess PRIVATE ${PROJECT_SOURCE_DIR}/packaging/bundle/sealedenvironment.cpp)

pelrix_install_noproxy_user(pelrixaccess tools/bin "$ORIGIN/../../lib" COMPONENT bundle EXCLUDE_FROM_ALL)

# The program's libproxy stand-in (noproxy/), beside the other libraries.
install(TARGETS pelrix_noproxy LIBRARY DESTINATION lib NAMELINK_SKIP COMPONENT bundle EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/bundle/qt.conf DESTINATION tools/bin COMPONENT bundle EXCLUDE_FROM_ALL)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/bundle/pelrix-bundle DESTINATION tools/bin COMPONENT bundle EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/bundle/openssl.cnf DESTINATION etc/ssl COMPONENT bundle EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION share/doc/${PROJECT_NAME} COMPONENT bundle EXCLUDE_FROM_ALL)
# Qt's plugin folder of the target system (Debian's Qt has no CMake target
# for the plugin in every release).
set(_pelrix_tls_plugin ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/tls/libqopensslbackend.so)
if(NOT EXISTS ${_pelrix_tls_plugin})
    message(FATAL_ERROR "Qt's OpenSSL TLS plugin is not at ${_pelrix_tls_plugin}")
endif()
install(FILES ${_pelrix_tls_plugin} DESTINATION lib/plugins/tls COMPONENT bundle EXCLUDE_FROM_ALL)

# The TLS plugin loads OpenSSL by its file name at run time, so no link
# dependency names it.
set(_pelrix_openssl)
foreach(_pelrix_name libssl.so.3 libcrypto.so.3)
    find_library(PELRIX_BUNDLE_${_pelrix_name} NAMES ${_pelrix_name} REQUIRED)
    list(APPEND _pelrix_openssl ${PELRIX_BUNDLE_${_pelrix_name}})
endforeach()

# The folders the target system's libraries are in, for the dependency search
# (of a cross build too).
set(_pelrix_library_dirs)
foreach(_pelrix_dir lib usr/lib)
    list(APPEND _pelrix_library_dirs ${CMAKE_SYSROOT}/${_pelrix_dir}/${CMAKE_LIBRARY_ARCHITECTURE} ${CMAKE_SYSROOT}/${_pelrix_dir})
endforeach()

install(CODE "
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM linux+elf)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")
    file(GET_RUNTIME_DEPENDENCIES
        EXECUTABLES \"$<TARGET_FILE:pelrixaccess>\"
        MODULES ${_pelrix_tls_plugin} ${_pelrix_openssl}
        DIRECTORIES ${_pelrix_library_dirs}
        RESOLVED_DEPENDENCIES_VAR libraries
        UNRESOLVED_DEPENDENCIES_VAR unresolved
        # The C library comes with the system, and must match its loader.
        # libproxy's stand-in is the bundle's own, and what Debian's needs is
        # left out with it.
        PRE_EXCLUDE_REGEXES [[^(ld-linux.*|libc|libm|libdl|libpthread|librt|libresolv|libutil)\\.so]] [[^libproxy\\.so]]
    )
    if(unresolved)
        message(FATAL_ERROR \"The bundle's libraries need what was not found: \${unresolved}\")
    endif()
    file(INSTALL \${libraries} ${_pelrix_openssl} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib\"
         FOLLOW_SYMLINK_CHAIN)
    # A library's own RUNPATH (Debian's libproxy names its backend folder) would send
    # the loader to the system for that library's dependencies: without it,
    # the program's RPATH applies to them too.
    foreach(library IN LISTS libraries)
        file(REAL_PATH \"\${library}\" real)
        get_filename_component(name \"\${real}\" NAME)
        file(RPATH_REMOVE FILE \"\${CMAKE_INSTALL_PREFIX}/lib/\${name}\")
    endforeach()
" COMPONENT bundle EXCLUDE_FROM_ALL)
