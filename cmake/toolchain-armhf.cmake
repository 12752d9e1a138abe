# SPDX-License-Identifier: MIT
# Cross build for 32-bit ARM with hardware floating point (Debian armhf) on a
# Debian build machine with the armhf architecture added (multiarch): the ARM
# libraries live in /usr/lib/arm-linux-gnueabihf, Qt's build tools (moc, rcc)
# come from the build machine's own Qt.
#   cmake -S . -B build-armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
# Multiarch: the searches for libraries and packages look in the ARM folders.
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# GCC notes on every Qt container iterator that its ARM argument passing
# changed in GCC 7.1; everything here is built by one compiler, so it is noise.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

set(QT_HOST_PATH "/usr" CACHE PATH "Prefix of the build machine's Qt, whose tools the build runs")
set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake" CACHE PATH
    "CMake packages of the build machine's Qt")

# Tests start ARM programs through user-mode emulation when it is installed.
# The CPU is an ARMv7-A model, as on the boards, not the emulator's default
# "max", which accepts instructions a board would refuse. A STRING entry keeps
# the extra arguments intact (a FILEPATH entry would mangle them).
find_program(PELRIX_QEMU_ARM qemu-arm-static)
if(PELRIX_QEMU_ARM)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${PELRIX_QEMU_ARM};-cpu;cortex-a7" CACHE STRING
        "Command that runs the built ARM programs on the build machine")
endif()
