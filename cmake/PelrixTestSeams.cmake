# SPDX-License-Identifier: MIT
# Test seams (declared in the *testing.h headers beside a library's sources)
# exist only in test builds of a library: its sources compiled once more with
# PELRIX_TEST_SEAMS.
# The programs link the library without them, so no seam ships; the tests that
# need one link the variant instead of the library, never both.

# pelrix_add_test_seams_variant(<library>): adds <library>_testseams, built
# from the same sources with the same folders, links and definitions, plus
# PELRIX_TEST_SEAMS. Links to a library that has a variant go to the variant,
# so a test of the client reaches the request-id seam of common below it.
# Call it once <library> is complete, after the libraries it links.
function(pelrix_add_test_seams_variant library)
    if(NOT PELRIX_BUILD_TESTS)
        return()
    endif()
    set(variant ${library}_testseams)
    get_target_property(sources ${library} SOURCES)
    qt_add_library(${variant} STATIC ${sources})
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES
                     LINK_LIBRARIES INTERFACE_LINK_LIBRARIES
                     COMPILE_DEFINITIONS COMPILE_OPTIONS)
        get_target_property(value ${library} ${property})
        if(NOT value)
            continue()
        endif()
        if(property MATCHES "LINK_LIBRARIES")
            set(links)
            foreach(link IN LISTS value)
                if(link MATCHES "^(\\$<LINK_ONLY:)?([A-Za-z0-9_]+)(>?)$")
                    set(name "${CMAKE_MATCH_2}")
                    if(TARGET ${name}_testseams)
                        string(REPLACE "${name}" "${name}_testseams" link "${link}")
                    endif()
                endif()
                list(APPEND links "${link}")
            endforeach()
            set(value "${links}")
        endif()
        set_property(TARGET ${variant} PROPERTY ${property} "${value}")
    endforeach()
    target_compile_definitions(${variant} PRIVATE PELRIX_TEST_SEAMS)
endfunction()
