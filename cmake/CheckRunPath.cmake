# SPDX-License-Identifier: MIT
# Fails when a program has an empty or relative entry in its run-time search
# path (DT_RPATH or DT_RUNPATH): the loader reads an empty entry as the
# current folder, a relative one from it. The programs checked are those in
# BUILD_DIR/bin and those a plain install of BUILD_DIR puts into
# INSTALL_DIR/bin (made afresh). FLAWED is a program linked
# with such entries on purpose, which the check must flag, and so shows that
# it reads the search paths at all. The installed SEARCHER must search
# exactly SEARCH_PATH.
# Usage: cmake -DREADELF=<readelf> -DBUILD_DIR=<dir> -DINSTALL_DIR=<dir> -DFLAWED=<program>
#              -DSEARCHER=<name> -DSEARCH_PATH=<path> -P CheckRunPath.cmake
if(NOT READELF)
    message(FATAL_ERROR "no readelf program to read the search paths with")
endif()

# pelrix_search_paths(<program> <out>): its search paths, as readelf gives them.
function(pelrix_search_paths program out)
    execute_process(COMMAND ${READELF} -d ${program} RESULT_VARIABLE status OUTPUT_VARIABLE dynamic ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${READELF} -d ${program} failed: ${errors}")
    endif()
    string(REGEX MATCHALL "Library r(un)?path: \\[[^]\n]*\\]" paths "${dynamic}")
    set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# pelrix_bad_entries(<program> <out>): the offending entries, each quoted.
function(pelrix_bad_entries program out)
    pelrix_search_paths(${program} paths)
    set(bad)
    foreach(path IN LISTS paths)
        string(REGEX REPLACE "^Library r(un)?path: \\[(.*)\\]$" "\\2" path "${path}")
        # An empty list item is lost in CMake; mark each entry first.
        string(REPLACE ":" ">;<" entries "<${path}>")
        foreach(entry IN LISTS entries)
            string(REGEX REPLACE "^<(.*)>$" "\\1" entry "${entry}")
            if(NOT entry MATCHES "^/")
                list(APPEND bad "'${entry}'")
            endif()
        endforeach()
    endforeach()
    set(${out} "${bad}" PARENT_SCOPE)
endfunction()

pelrix_bad_entries(${FLAWED} bad)
if(NOT bad MATCHES "''" OR NOT bad MATCHES "'lib'")
    message(FATAL_ERROR "${FLAWED} has an empty and a relative entry, yet the check sees: ${bad}")
endif()

file(REMOVE_RECURSE ${INSTALL_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${INSTALL_DIR}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "installing ${BUILD_DIR} into ${INSTALL_DIR} failed: ${errors}")
endif()
file(GLOB PROGRAMS ${BUILD_DIR}/bin/* ${INSTALL_DIR}/bin/*)
set(failed FALSE)
foreach(program IN LISTS PROGRAMS)
    pelrix_bad_entries(${program} bad)
    if(bad)
        string(REPLACE ";" ", " bad "${bad}")
        message(SEND_ERROR "${program} searches folders relative to the current one: ${bad}")
        set(failed TRUE)
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "run-time search path check failed")
endif()
pelrix_search_paths(${INSTALL_DIR}/bin/${SEARCHER} paths)
if(NOT paths MATCHES "^Library r(un)?path: \\[${SEARCH_PATH}\\]$")
    message(FATAL_ERROR "the installed ${SEARCHER} should search ${SEARCH_PATH} alone; it has: ${paths}")
endif()
list(LENGTH PROGRAMS count)
message(STATUS "${count} programs: no empty or relative search path entry")
