# SPDX-License-Identifier: MIT
# Compiler warnings for everything this project compiles (its libraries,
# programs, tests and fuzz targets; Qt's headers come in as system headers and
# stay quiet). PELRIX_WERROR=ON makes every warning an error: CI builds that
# way on each Qt version so that the clean state holds; users building on a
# newer compiler are not stopped by a new warning.
option(PELRIX_WERROR "Treat compiler warnings as errors" OFF)

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    add_compile_options(-Wall -Wextra -Wpedantic)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # QTest's *_MAIN macros pass an empty variadic argument, which clang's
        # pedantic mode reports in C++17 at every use.
        add_compile_options(-Wno-gnu-zero-variadic-macro-arguments)
    endif()
    if(PELRIX_WERROR)
        add_compile_options(-Werror)
    endif()
endif()
