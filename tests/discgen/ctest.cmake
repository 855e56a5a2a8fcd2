# discgen's tests: the generated discs and the decoders that read their place back.
add_executable(discgen_tests ${CMAKE_CURRENT_LIST_DIR}/disc_test.cpp)
pelavo_tooling(discgen_tests)
target_link_libraries(discgen_tests PRIVATE discgen_core GTest::gtest_main)
gtest_discover_tests(discgen_tests DISCOVERY_TIMEOUT 30 TEST_PREFIX discgen.
  PROPERTIES LABELS unit)

# An ident that is no number of frames is refused, not written as ident 0.
foreach(ident abc 12x 0)
  add_test(NAME discgen_refuses_ident_${ident}
    COMMAND discgen --ident ${ident} ${CMAKE_CURRENT_BINARY_DIR}/refused-ident)
  set_tests_properties(discgen_refuses_ident_${ident} PROPERTIES LABELS unit
    PASS_REGULAR_EXPRESSION "discgen: --ident (takes a number of frames|0 names any disc)")
endforeach()
