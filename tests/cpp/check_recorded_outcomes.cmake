# Fails when the search table's outcomes differ from the recorded ones: every
# change of a result bit is a change of behaviour and must be deliberate. After
# such a change, record the new digest (sha256sum of the dump's output) in
# dump/expected_outcomes.sha256.
execute_process(COMMAND "${DUMP}" OUTPUT_VARIABLE outcomes RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DUMP} failed: ${status}")
endif()
string(SHA256 actual "${outcomes}")
file(READ "${EXPECTED}" expected)
string(STRIP "${expected}" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "search outcomes changed: digest ${actual}, recorded ${expected}")
endif()
message(STATUS "search outcomes match the recorded digest ${expected}")
