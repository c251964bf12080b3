# Builds the optimiser core and the search dump with a given set of flags.
# Shared by this project and by the sub-build that uses a second compiler.
get_filename_component(PLEXOR_SRC_DIR "${CMAKE_CURRENT_LIST_DIR}/../../src" ABSOLUTE)
file(GLOB PLEXOR_CORE_SOURCES CONFIGURE_DEPENDS "${PLEXOR_SRC_DIR}/core/*/*.cpp")

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
# GNU mode, as R builds packages: the mode in which g++ contracts a*b+c.
set(CMAKE_CXX_EXTENSIONS ON)

set(PLEXOR_WARNINGS -Wall -Wextra -pedantic -Werror)

include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-march=native PLEXOR_HAS_MARCH_NATIVE)
check_cxx_compiler_flag(-ffp-contract=fast PLEXOR_HAS_FP_CONTRACT_FAST)
# The most aggressive flags a user might build with that keep IEEE semantics.
set(PLEXOR_AGGRESSIVE_FLAGS -O3)
if(PLEXOR_HAS_MARCH_NATIVE)
  list(APPEND PLEXOR_AGGRESSIVE_FLAGS -march=native)
endif()
if(PLEXOR_HAS_FP_CONTRACT_FAST)
  list(APPEND PLEXOR_AGGRESSIVE_FLAGS -ffp-contract=fast)
endif()

# plexor_core_<variant>: a static core library compiled with FLAGS.
function(plexor_core variant)
  set(target plexor_core_${variant})
  add_library(${target} STATIC ${PLEXOR_CORE_SOURCES})
  target_include_directories(${target} PUBLIC "${PLEXOR_SRC_DIR}")
  target_compile_options(${target} PRIVATE ${PLEXOR_WARNINGS} ${ARGN})
endfunction()

# search_dump_<variant>: prints every outcome of the search table, doubles in
# hex, run on plexor_core_<variant>. The dump's own objectives stand for user
# code and are always built the same way, so that only the core varies.
function(plexor_search_dump variant)
  set(target search_dump_${variant})
  add_executable(${target} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dump/search_dump.cpp")
  target_compile_options(${target} PRIVATE ${PLEXOR_WARNINGS} -O1 -ffp-contract=off)
  target_link_libraries(${target} PRIVATE plexor_core_${variant})
endfunction()

# independent_dump_<variant>: the same for the table of independent-complex
# searches, kept apart so that each table has its own recorded digest.
function(plexor_independent_dump variant)
  set(target independent_dump_${variant})
  add_executable(${target} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dump/independent_dump.cpp")
  target_compile_options(${target} PRIVATE ${PLEXOR_WARNINGS} -O1 -ffp-contract=off)
  target_link_libraries(${target} PRIVATE plexor_core_${variant})
endfunction()

# strategy_dump_<variant>: the same for the table of runs under restarts,
# stagnation and the polish.
function(plexor_strategy_dump variant)
  set(target strategy_dump_${variant})
  add_executable(${target} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dump/strategy_dump.cpp")
  target_compile_options(${target} PRIVATE ${PLEXOR_WARNINGS} -O1 -ffp-contract=off)
  target_link_libraries(${target} PRIVATE plexor_core_${variant})
endfunction()
