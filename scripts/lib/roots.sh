# SPDX-License-Identifier: MIT
# The packages each kind of isolated root is made with (scripts/in-root
# options), in one place for the scripts that use the roots and for CI, which
# makes the same roots ahead of time. Source it; it needs bash.

# The build root of a release, with what a package build needs.
roots_package=(--with build-essential --with debhelper --with bash-completion --with lintian)
# The clean root in which the packages are tested as installed.
roots_installed_test=(--clean --with autopkgtest --with dpkg-dev)
# The device-like root: the bundle's program runs there on nothing but these.
roots_device=(--minimal --with libqt6network6 --with openssl --with openssl-provider-legacy)
