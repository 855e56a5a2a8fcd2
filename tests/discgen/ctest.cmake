# discgen's tests: the generated discs and the decoders that read their place back.
add_executable(discgen_tests ${CMAKE_CURRENT_LIST_DIR}/disc_test.cpp)
pelavo_tooling(discgen_tests)
target_link_libraries(discgen_tests PRIVATE discgen_core GTest::gtest_main)
gtest_discover_tests(discgen_tests DISCOVERY_TIMEOUT 30 TEST_PREFIX discgen.
  PROPERTIES LABELS unit)
