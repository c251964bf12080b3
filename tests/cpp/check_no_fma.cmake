# Fails when any library in LIBRARIES, built with contraction explicitly
# allowed, contains a fused multiply-add instruction.
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND "${OBJDUMP}" -d "${library}" OUTPUT_VARIABLE code RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${library}")
  endif()
  string(REGEX MATCHALL "[^\n]*(vfn?m(add|sub)|fn?m(add|sub) )[^\n]*" fused "${code}")
  if(fused)
    list(JOIN fused "\n" shown)
    message(FATAL_ERROR "${library} contains fused multiply-add:\n${shown}")
  endif()
  message(STATUS "${library}: no fused multiply-add")
endforeach()
