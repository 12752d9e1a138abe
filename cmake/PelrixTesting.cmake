# SPDX-License-Identifier: MIT
# What every test of tests/ is built and run with: the test certificates,
# pelrix_add_test, which adds one Qt Test executable as one CTest test, and
# pelrix_add_tool_copy, which builds the tool once more with other bounds.

set(PELRIX_TEST_CERT_DIR ${CMAKE_BINARY_DIR}/test-certs)
# Exit status of a test that cannot isolate itself here: CTest reports it skipped.
set(PELRIX_TEST_SKIP_EXIT_CODE 77)

# Fresh test certificates (or ones still valid for a day) before any test runs.
add_test(NAME pelrix_test_certificates
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-test-certs ${PELRIX_TEST_CERT_DIR})
set_tests_properties(pelrix_test_certificates PROPERTIES FIXTURES_SETUP pelrix_certificates)

# pelrix_add_tool_copy(<name> WAIT_MS <ms> [CAP_BYTES <bytes>])
# The tool with another wait bound and, if given, another answer cap, for
# tests of runs that end only at a bound or at the cap.
function(pelrix_add_tool_copy name)
    cmake_parse_arguments(ARG "" "WAIT_MS;CAP_BYTES" "" ${ARGN})
    if(NOT ARG_WAIT_MS)
        message(FATAL_ERROR "pelrix_add_tool_copy(${name}): WAIT_MS is missing")
    endif()
    qt_add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/support/toolcopymain.cpp)
    target_link_libraries(${name} PRIVATE pelrix_app)
    target_compile_definitions(${name} PRIVATE PELRIX_COPY_WAIT_MS=${ARG_WAIT_MS})
    if(ARG_CAP_BYTES)
        target_compile_definitions(${name} PRIVATE PELRIX_COPY_CAP_BYTES=${ARG_CAP_BYTES})
    endif()
endfunction()

# pelrix_add_test(<name> SOURCES <files> [LIBRARIES <libs>] [PROGRAMS <targets>] [NET] [LOAD])
# One Qt Test executable per unit, linked with the shared support
# (tests/support). PROGRAMS are built programs the test starts.
# NET: the test enters network and mount namespaces of its own
# (PELRIX_ISOLATED_TEST_MAIN), through a user namespace when it does not run
# as root; where none can be made it is skipped. Labelled "net".
# LOAD: the test fills the machine on purpose; labelled "load" and run with
# nothing beside it (RUN_SERIAL), so that no other test's bounded waits
# starve, and it starves no one.
function(pelrix_add_test name)
    cmake_parse_arguments(ARG "NET;LOAD" "" "SOURCES;LIBRARIES;PROGRAMS" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test pelrix_testsupport ${ARG_LIBRARIES})
    if(ARG_PROGRAMS)
        add_dependencies(${name} ${ARG_PROGRAMS})
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED pelrix_certificates
                         SKIP_RETURN_CODE ${PELRIX_TEST_SKIP_EXIT_CODE})

    # NET must say what the test's main does.
    set(isolated FALSE)
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(source "${source}" ABSOLUTE)
        file(READ "${source}" text)
        if(text MATCHES "PELRIX_ISOLATED_TEST_MAIN")
            set(isolated TRUE)
        endif()
    endforeach()
    if(NOT isolated STREQUAL ARG_NET)
        message(FATAL_ERROR "pelrix_add_test(${name}): give NET exactly when the test uses PELRIX_ISOLATED_TEST_MAIN")
    endif()

    set(labels)
    if(ARG_NET)
        list(APPEND labels net)
    endif()
    if(ARG_LOAD)
        list(APPEND labels load)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(labels)
        set_tests_properties(${name} PROPERTIES LABELS "${labels}")
    endif()
endfunction()
