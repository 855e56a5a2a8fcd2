# linkcheck's tests: its checks and --play on the simulated platform, and the
# built tool itself on the shipped examples (every one loads clean).
file(GLOB LINKCHECK_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(linkcheck_tests ${LINKCHECK_TESTS})
pelavo_tooling(linkcheck_tests)
target_include_directories(linkcheck_tests PRIVATE ${PELAVO_VERSION_DIR})
target_link_libraries(linkcheck_tests PRIVATE linkcheck_core discgen_core GTest::gtest_main)
gtest_discover_tests(linkcheck_tests DISCOVERY_TIMEOUT 30 TEST_PREFIX linkcheck.
  PROPERTIES LABELS unit ENVIRONMENT "PELAVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")

file(GLOB LINKCHECK_EXAMPLES ${PROJECT_SOURCE_DIR}/examples/*.link)
add_test(NAME linkcheck_examples COMMAND linkcheck -Werror --quiet ${LINKCHECK_EXAMPLES})
set_tests_properties(linkcheck_examples PROPERTIES LABELS unit)
