# End-to-end tests of the cross-built pelavo.exe under Wine and Xvfb. One
# pytest session runs them all, so one prefix and one display serve every
# check; it runs alone (RUN_SERIAL), so that no other test of the same ctest
# competes with its six prefixes side by side. Its timings are make bench's; its
# time-out only ends a session that hangs, with room for a slow machine (the
# suite takes 6 to 8 minutes on 15 cores).
find_program(PELAVO_PYTEST NAMES pytest-3 pytest)

set(PELAVO_WINE_WORK ${CMAKE_CURRENT_BINARY_DIR}/wine)
set(pelavo_wine_env
  PELAVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  PELAVO_WIN32_DIR=${PELAVO_WIN32_DIR}
  PELAVO_HOME_PAGE=${PELAVO_HOME_PAGE}
  PELAVO_WINE_WORK=${PELAVO_WINE_WORK}
  PYTHONDONTWRITEBYTECODE=1)

# The simwin side of the playback tests: the same run on the simulated drive.
add_executable(simlog ${CMAKE_CURRENT_LIST_DIR}/simlog.cpp)
pelavo_tooling(simlog)
target_link_libraries(simlog PRIVATE simrun)
list(APPEND pelavo_wine_env PELAVO_SIMLOG=$<TARGET_FILE:simlog>)
# The sound tests make their discs with discgen and read recordings back with it.
list(APPEND pelavo_wine_env PELAVO_DISCGEN=$<TARGET_FILE:discgen>
  PELAVO_LINKCHECK=$<TARGET_FILE:linkcheck>)

file(MAKE_DIRECTORY ${PELAVO_WINE_WORK})
if(PELAVO_PYTEST)
  add_test(NAME wine_e2e
    COMMAND ${PELAVO_PYTEST} -q -rfE -p no:cacheprovider --rootdir ${CMAKE_CURRENT_LIST_DIR}
            ${CMAKE_CURRENT_LIST_DIR})
else()
  add_test(NAME wine_e2e COMMAND sh -c
    "echo 'the Wine tests need pytest: run scripts/install-deps.sh (python3-pytest)'; exit 1")
endif()
set_tests_properties(wine_e2e PROPERTIES LABELS wine RUN_SERIAL ON RESOURCE_LOCK wine TIMEOUT 1500
  ENVIRONMENT "${pelavo_wine_env}")

# The quick request sequences with sound, many times over (make soak, which
# needs the win32 build too; not in make test).
if(PELAVO_PYTEST)
  add_test(NAME wine_sound_soak
    COMMAND ${PELAVO_PYTEST} -q -rfE -p no:cacheprovider --rootdir ${CMAKE_CURRENT_LIST_DIR}
            ${CMAKE_CURRENT_LIST_DIR}/test_heard.py)
  set_tests_properties(wine_sound_soak PROPERTIES LABELS soak RUN_SERIAL ON RESOURCE_LOCK wine
    TIMEOUT 1800 ENVIRONMENT "${pelavo_wine_env};PELAVO_SOUND_SOAK=20")
endif()
