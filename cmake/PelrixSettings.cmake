# Build settings of the tool. Each one is checked here so that a bad value
# stops the configure step with a clear message instead of a broken binary.

set(PELRIX_ACCESS_CODE "7c0f2a9e4d61b3f8a07" CACHE STRING
    "Access code of the service endpoint: 19 lowercase hexadecimal digits")
if(NOT PELRIX_ACCESS_CODE MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "PELRIX_ACCESS_CODE must be 19 lowercase hexadecimal digits, got '${PELRIX_ACCESS_CODE}'")
endif()
string(LENGTH "${PELRIX_ACCESS_CODE}" _pelrix_code_length)
if(NOT _pelrix_code_length EQUAL 19)
    message(FATAL_ERROR "PELRIX_ACCESS_CODE must be 19 lowercase hexadecimal digits, got ${_pelrix_code_length} characters")
endif()

set(PELRIX_WAIT_TIMEOUT_MS "30000" CACHE STRING
    "How long the tool waits for the connection and then for the answer, in milliseconds")
if(NOT PELRIX_WAIT_TIMEOUT_MS MATCHES "^[1-9][0-9]*$" OR PELRIX_WAIT_TIMEOUT_MS GREATER 2147483647)
    message(FATAL_ERROR "PELRIX_WAIT_TIMEOUT_MS must be a positive whole number of milliseconds, got '${PELRIX_WAIT_TIMEOUT_MS}'")
endif()
