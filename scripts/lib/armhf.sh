# SPDX-License-Identifier: MIT
# The armhf configure step, shared by the scripts that cross-build for the
# device. Source it; it needs bash.

# armhf_configure: the body of a bash -c that runs in the trixie build root
# of scripts/in-root and configures /src into /build for armhf with
# Debian's flags for an armhf package, every hardening feature on (FORTIFY,
# stack protector and clash protection, read-only relocations bound at
# start, position-independent executables). CMake takes the flags from the
# environment when it first configures a build folder; the build type "None"
# adds nothing of its own. The arguments of the bash -c go to CMake.
armhf_configure='
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=armhf dpkg-buildflags --export=sh)"
    export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
    cmake -S /src -B /build -G Ninja -DCMAKE_TOOLCHAIN_FILE=/src/cmake/toolchain-armhf.cmake \
        -DCMAKE_BUILD_TYPE=None "$@"
'
