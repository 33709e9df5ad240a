# hemline_module(NAME SOURCES... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per folder of platform/, prototype/ and game/.
function(hemline_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE hemline_warnings ${M_PRIVATE_DEPS})
endfunction()

# hemline_test(NAME SOURCES... [DEPS ...]) — a GoogleTest binary registered with ctest,
# with the tests' shared scaffolding (tests/support) linked in.
function(hemline_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} test_support GTest::gtest GTest::gtest_main hemline_warnings)
  target_compile_definitions(${name} PRIVATE HEMLINE_ASSETS_DIR="${HEMLINE_ASSETS_DIR}"
    HEMLINE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${T_LABELS}")
endfunction()
