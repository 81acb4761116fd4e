# Shared build settings and the helpers every folder uses.

set(VELVANE_WARNINGS -Wall -Wextra -Wno-multichar -Wno-unused-parameter)
if(VELVANE_WERROR)
  list(APPEND VELVANE_WARNINGS -Werror)
endif()

if(VELVANE_SANITIZE)
  add_compile_options(-fsanitize=${VELVANE_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${VELVANE_SANITIZE})
  if(VELVANE_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# velvane_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A kit or program library whose folder is its public include directory.
function(velvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${VELVANE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

function(velvane_test_executable name sources deps)
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${VELVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${deps} GTest::gtest GTest::gmock GTest::gtest_main)
endfunction()

# velvane_test(NAME SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT seconds] [RESOURCE_LOCK name])
# One GoogleTest executable registered as one ctest test. Tests labelled "threaded" also
# run under ThreadSanitizer in CI, which builds only them (the target tests_threaded). The
# timeout is the watchdog that turns a hang into a failure.
function(velvane_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;RESOURCE_LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  velvane_test_executable(${name} "${ARG_SOURCES}" "${ARG_DEPS}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  foreach(label ${ARG_LABELS})
    set_property(GLOBAL APPEND PROPERTY VELVANE_TESTS_${label} ${name})
  endforeach()
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
endfunction()

# velvane_vm_test(NAME SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT seconds])
# A GoogleTest executable that needs a real ALSA sequencer: ctest runs it inside the small
# virtual machine of tests/vm/run-in-vm, never on this machine directly, so it is reported
# once. Where no machine can run, the harness exits 77 and ctest reports the test as skipped
# with the harness's reason (under CI=true the harness fails instead). The timeout is the
# harness's watchdog; ctest's own is a little longer so that the harness's message is seen.
function(velvane_vm_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  velvane_test_executable(${name} "${ARG_SOURCES}" "${ARG_DEPS}")
  math(EXPR ctest_timeout "${ARG_TIMEOUT} + 30")
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/vm/run-in-vm --timeout ${ARG_TIMEOUT}
            -- $<TARGET_FILE:${name}> --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ctest_timeout} LABELS "vm;${ARG_LABELS}" SKIP_RETURN_CODE 77)
endfunction()
