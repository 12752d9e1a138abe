# SPDX-License-Identifier: MIT
# Build settings of the tool, all in one place. Each one is checked here so
# that a bad value stops the configure step with a clear message instead of a
# broken binary, and all of them reach the code through one generated header,
# pelrixsettings.h, which targets get by linking pelrix_settings.
#
# Run as a script, it checks a settings file without building anything:
#   cmake -C <settings file> -P cmake/PelrixSettings.cmake

# The service's settings: development placeholders that no real service
# knows. docs/provisioning.md says how to make real ones.
set(_pelrix_placeholder_PELRIX_ACCESS_CODE "7c0f2a9e4d61b3f8a07")
set(_pelrix_placeholder_PELRIX_CLIENT_ID_KEY "0xb48a346c2c081349")
set(_pelrix_placeholder_PELRIX_CLIENT_ID_TEXT "AwW0SnKlfIIxLf263/1ydxCv+/rqGnhMxnIbcKKF4Jo7opz9O+Onnb8DYIdFnN7apzk7Jh45fOCm4mBcX3IelQW6Xw==")
set(_pelrix_placeholder_PELRIX_CLIENT_SECRET_KEY "0x59d5d8d275da2bf0")
set(_pelrix_placeholder_PELRIX_CLIENT_SECRET_TEXT "AwU9h8+xIH7U/QxER1sfziI5yk6r/EScSRDQg4PdIfPoQ32j1AmrhaDS7otnWKEwb8I7YwuKUUe5yciWhn6k8dZEmx7sVM/kucy3VrjLGW/SmuI=")

set(PELRIX_ACCESS_CODE "${_pelrix_placeholder_PELRIX_ACCESS_CODE}" CACHE STRING
    "Access code of the service endpoint: 19 lowercase hexadecimal digits")
if(NOT PELRIX_ACCESS_CODE MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "PELRIX_ACCESS_CODE must be 19 lowercase hexadecimal digits, got '${PELRIX_ACCESS_CODE}'")
endif()
string(LENGTH "${PELRIX_ACCESS_CODE}" _pelrix_code_length)
if(NOT _pelrix_code_length EQUAL 19)
    message(FATAL_ERROR "PELRIX_ACCESS_CODE must be 19 lowercase hexadecimal digits, got ${_pelrix_code_length} characters")
endif()

# The endpoint path carries the access code chosen for this build; the client
# and the stand-in service both take it from here.
set(PELRIX_ENDPOINT_PREFIX "/com.morvik.")
set(PELRIX_ENDPOINT_PATH "${PELRIX_ENDPOINT_PREFIX}${PELRIX_ACCESS_CODE}")

set(PELRIX_WAIT_TIMEOUT_MS "30000" CACHE STRING
    "How long the tool waits for the connection and then for the answer, in milliseconds")
if(NOT PELRIX_WAIT_TIMEOUT_MS MATCHES "^[1-9][0-9]*$" OR PELRIX_WAIT_TIMEOUT_MS GREATER 2147483647)
    message(FATAL_ERROR "PELRIX_WAIT_TIMEOUT_MS must be a positive whole number of milliseconds, got '${PELRIX_WAIT_TIMEOUT_MS}'")
endif()

# The largest message the client takes from the service, in UTF-8 bytes. A
# run keeps its memory under ten times the cap plus 48 MiB whatever the
# service sends; a 1,000,000-address list is about 14.5 MB. A 32-bit program
# cannot find ten times more than 64 MiB in its address space.
set(PELRIX_MAX_ANSWER_BYTES "16777216" CACHE STRING
    "Largest message taken from the service, in bytes: 65536 to 268435456 (67108864 on 32-bit targets)")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_pelrix_cap_limit 67108864)
else()
    set(_pelrix_cap_limit 268435456)
endif()
if(NOT PELRIX_MAX_ANSWER_BYTES MATCHES "^[1-9][0-9]*$"
   OR PELRIX_MAX_ANSWER_BYTES LESS 65536 OR PELRIX_MAX_ANSWER_BYTES GREATER _pelrix_cap_limit)
    message(FATAL_ERROR "PELRIX_MAX_ANSWER_BYTES must be a whole number from 65536 to ${_pelrix_cap_limit} for this target, got '${PELRIX_MAX_ANSWER_BYTES}'")
endif()

# Built-in client credentials: each one enciphered under a key of its own, in
# the Base64 text form that `morvikcrypt encrypt` prints.
set(PELRIX_CLIENT_ID_KEY "${_pelrix_placeholder_PELRIX_CLIENT_ID_KEY}" CACHE STRING
    "Key of the client id: unsigned 64-bit number, decimal or 0x-hexadecimal")
set(PELRIX_CLIENT_ID_TEXT "${_pelrix_placeholder_PELRIX_CLIENT_ID_TEXT}" CACHE STRING
    "Client id enciphered under PELRIX_CLIENT_ID_KEY, Base64 text")
set(PELRIX_CLIENT_SECRET_KEY "${_pelrix_placeholder_PELRIX_CLIENT_SECRET_KEY}" CACHE STRING
    "Key of the client secret: unsigned 64-bit number, decimal or 0x-hexadecimal")
set(PELRIX_CLIENT_SECRET_TEXT "${_pelrix_placeholder_PELRIX_CLIENT_SECRET_TEXT}" CACHE STRING
    "Client secret enciphered under PELRIX_CLIENT_SECRET_KEY, Base64 text")

# Checks the key setting <name> and sets <name>_LITERAL to it as a C++
# unsigned 64-bit literal. The value itself is not echoed: keys are secrets.
function(pelrix_check_key name)
    set(value "${${name}}")
    if(value MATCHES "^0[xX]0*([0-9a-fA-F]+)$")
        set(digits "${CMAKE_MATCH_1}")
        string(LENGTH "${digits}" length)
        set(literal "0x${digits}ULL")
        set(fits TRUE)
        if(length GREATER 16)
            set(fits FALSE)
        endif()
    elseif(value MATCHES "^0*([0-9]+)$")
        # Leading zeros go: a C++ literal starting with 0 would be octal.
        set(digits "${CMAKE_MATCH_1}")
        string(LENGTH "${digits}" length)
        set(literal "${digits}ULL")
        set(fits TRUE)
        if(length GREATER 20 OR (length EQUAL 20 AND digits STRGREATER "18446744073709551615"))
            set(fits FALSE)
        endif()
    else()
        message(FATAL_ERROR "${name} must be an unsigned 64-bit number, decimal or 0x-hexadecimal; the value given is not a number of that form")
    endif()
    if(NOT fits)
        message(FATAL_ERROR "${name} must be an unsigned 64-bit number, decimal or 0x-hexadecimal; the value given is larger than 18446744073709551615")
    endif()
    set(${name}_LITERAL "${literal}" PARENT_SCOPE)
endfunction()

# Checks that the text setting <name> is Base64 text (standard alphabet, padded
# with = to a multiple of four characters).
function(pelrix_check_base64 name)
    set(value "${${name}}")
    string(LENGTH "${value}" length)
    math(EXPR remainder "${length} % 4")
    if(NOT value MATCHES "^[A-Za-z0-9+/]+=?=?$" OR NOT remainder EQUAL 0)
        message(FATAL_ERROR "${name} must be Base64 text (A-Z, a-z, 0-9, + and /, padded with = to a multiple of four characters), as printed by morvikcrypt encrypt")
    endif()
endfunction()

pelrix_check_key(PELRIX_CLIENT_ID_KEY)
pelrix_check_key(PELRIX_CLIENT_SECRET_KEY)
pelrix_check_base64(PELRIX_CLIENT_ID_TEXT)
pelrix_check_base64(PELRIX_CLIENT_SECRET_TEXT)

# A build for a real service needs all of its settings: one that mixes them
# with placeholders builds and installs fine and then fails to reach the
# service. Keys count as equal in any letter case.
set(_pelrix_placeholders)
set(_pelrix_real)
foreach(_pelrix_setting PELRIX_ACCESS_CODE PELRIX_CLIENT_ID_KEY PELRIX_CLIENT_ID_TEXT
                        PELRIX_CLIENT_SECRET_KEY PELRIX_CLIENT_SECRET_TEXT)
    set(_pelrix_value "${${_pelrix_setting}}")
    if(_pelrix_setting MATCHES "_KEY$")
        string(TOLOWER "${_pelrix_value}" _pelrix_value)
    endif()
    if(_pelrix_value STREQUAL _pelrix_placeholder_${_pelrix_setting})
        list(APPEND _pelrix_placeholders ${_pelrix_setting})
    else()
        list(APPEND _pelrix_real ${_pelrix_setting})
    endif()
endforeach()
if(_pelrix_placeholders AND _pelrix_real)
    list(JOIN _pelrix_placeholders "\n  " _pelrix_placeholders)
    message(FATAL_ERROR "The build settings mix a real service's values with development placeholders. "
            "Still at the placeholder:\n  ${_pelrix_placeholders}\n"
            "Give all five service settings, or none for a development build (docs/provisioning.md).")
endif()

if(CMAKE_SCRIPT_MODE_FILE)
    # A check of a settings file alone: nothing to build.
    return()
endif()

# The version the programs report: the project's version and its pre-release
# label, as in 4.8.51.37-beta.
set(PELRIX_VERSION_TEXT "${PROJECT_VERSION}")
if(PELRIX_PRE_RELEASE)
    string(APPEND PELRIX_VERSION_TEXT "-${PELRIX_PRE_RELEASE}")
endif()

# pelrix_configure_settings_header(<folder>): writes pelrixsettings.h with the
# settings as they stand in the calling scope. Tests that need a build with
# other credentials call it with their own values.
function(pelrix_configure_settings_header folder)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/pelrixsettings.h.in ${folder}/pelrixsettings.h @ONLY)
endfunction()

pelrix_configure_settings_header(${PROJECT_BINARY_DIR}/settings)
add_library(pelrix_settings INTERFACE)
target_include_directories(pelrix_settings INTERFACE ${PROJECT_BINARY_DIR}/settings)
