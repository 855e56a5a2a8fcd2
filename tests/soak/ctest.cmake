# The soak: whole-program runs of millions of idle passes, on the hardening
# tests' harness. Label soak: `make test` leaves it out, `make soak` runs it.
add_executable(soak_tests ${CMAKE_CURRENT_LIST_DIR}/soak_test.cpp
                          ${PROJECT_SOURCE_DIR}/tests/unit/hardening/harness.cpp)
pelavo_tooling(soak_tests)
target_link_libraries(soak_tests PRIVATE app linkfile simrun GTest::gtest_main)
gtest_discover_tests(soak_tests DISCOVERY_TIMEOUT 30
  PROPERTIES LABELS soak TIMEOUT 900 ENVIRONMENT "PELAVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
