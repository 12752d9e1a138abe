# SPDX-License-Identifier: MIT
# PELRIX_SANITIZE=ON builds everything here (libraries, programs, tests) with
# AddressSanitizer and UndefinedBehaviorSanitizer. Undefined behaviour stops
# the program instead of being reported and passed over, so a test that hits
# it fails. scripts/sanitize builds this way with clang and runs the tests.
#
# PELRIX_FUZZ=ON (clang only) adds the libFuzzer targets in fuzz/; the
# project's libraries then also carry the coverage instrumentation that
# guides the fuzzer, and the sanitizers are on. scripts/fuzz runs them.
option(PELRIX_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PELRIX_FUZZ "Build the libFuzzer targets (clang only; implies PELRIX_SANITIZE)" OFF)

if(PELRIX_SANITIZE OR PELRIX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
        message(FATAL_ERROR "PELRIX_SANITIZE needs clang or g++, not ${CMAKE_CXX_COMPILER_ID}")
    endif()
    if(CMAKE_CROSSCOMPILING)
        message(FATAL_ERROR "PELRIX_SANITIZE and PELRIX_FUZZ are for native builds only")
    endif()
    set(_pelrix_sanitizer_flags
        -fsanitize=address,undefined
        -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined
    )
    add_compile_options(${_pelrix_sanitizer_flags})
    add_link_options(${_pelrix_sanitizer_flags})
endif()

if(PELRIX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "PELRIX_FUZZ needs clang (libFuzzer), not ${CMAKE_CXX_COMPILER_ID}: "
                "configure with CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
