# End-to-end tests of the cross-built pelavo.exe under Wine and Xvfb: one
# ctest entry a test file, wine.<file> (ctest -R wine.test_shown runs one
# again), each a pytest session of its own with its own Xvfb, prefix and work
# folder (build/host/tests/wine/<file less test_>). Files run side by side, each taking
# as many of ctest's job slots as the Wine prefixes it runs at once, so that a
# small machine runs them one after the other. Their timings are make bench's;
# a time-out only ends a session that hangs, with room for a slow machine.
find_program(PELAVO_PYTEST NAMES pytest-3 pytest)

set(PELAVO_WINE_WORK ${CMAKE_CURRENT_BINARY_DIR}/wine)
set(pelavo_wine_env
  PELAVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  PELAVO_WIN32_DIR=${PELAVO_WIN32_DIR}
  PELAVO_HOME_PAGE=${PELAVO_HOME_PAGE}
  PYTHONDONTWRITEBYTECODE=1)

# The simwin side of the playback tests: the same run on the simulated drive.
add_executable(simlog ${CMAKE_CURRENT_LIST_DIR}/simlog.cpp)
pelavo_tooling(simlog)
target_link_libraries(simlog PRIVATE simrun)
list(APPEND pelavo_wine_env PELAVO_SIMLOG=$<TARGET_FILE:simlog>)
# The sound tests make their discs with discgen and read recordings back with it.
list(APPEND pelavo_wine_env PELAVO_DISCGEN=$<TARGET_FILE:discgen>
  PELAVO_LINKCHECK=$<TARGET_FILE:linkcheck>)

# The prefixes a file runs at once, beyond its session's one; 1 when not named.
set(PELAVO_WINE_PREFIXES_test_heard 6)
set(PELAVO_WINE_PREFIXES_test_playback 6)
set(PELAVO_WINE_PREFIXES_test_sound 4)
# Files whose recordings are compared sample by sample run one at a time: side
# by side on a busy machine they starve each other's sound.
set(PELAVO_WINE_SOUND_FILES test_heard test_sound test_pelavo_wine test_pelavo_wine_flac
  test_pelavo_wine_run test_release)
file(GLOB PELAVO_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
foreach(file ${PELAVO_WINE_TESTS})
  get_filename_component(name ${file} NAME_WE)
  # A short folder: sockets and the paths Wine is given have short limits.
  string(REGEX REPLACE "^test_" "" folder ${name})
  set(work ${PELAVO_WINE_WORK}/${folder})
  file(MAKE_DIRECTORY ${work})
  if(PELAVO_PYTEST)
    add_test(NAME wine.${name}
      COMMAND ${PELAVO_PYTEST} -q -rfE -p no:cacheprovider --rootdir ${CMAKE_CURRENT_LIST_DIR}
              ${file})
  else()
    add_test(NAME wine.${name} COMMAND sh -c
      "echo 'the Wine tests need pytest: run scripts/install-deps.sh (python3-pytest)'; exit 1")
  endif()
  set(prefixes 1)
  if(DEFINED PELAVO_WINE_PREFIXES_${name})
    set(prefixes ${PELAVO_WINE_PREFIXES_${name}})
  endif()
  math(EXPR slots "${prefixes} + 1")
  set_tests_properties(wine.${name} PROPERTIES LABELS wine PROCESSORS ${slots} TIMEOUT 900
    ENVIRONMENT "${pelavo_wine_env};PELAVO_WINE_WORK=${work}")
  if(name IN_LIST PELAVO_WINE_SOUND_FILES)
    set_tests_properties(wine.${name} PROPERTIES RESOURCE_LOCK wine_sound)
  endif()
endforeach()

# The quick request sequences with sound, many times over (make soak, which
# needs the win32 build too; not in make test).
if(PELAVO_PYTEST)
  set(soak_env ${pelavo_wine_env} PELAVO_WINE_WORK=${PELAVO_WINE_WORK}/sound_soak PELAVO_SOUND_SOAK=20)
  add_test(NAME wine_sound_soak
    COMMAND ${PELAVO_PYTEST} -q -rfE -p no:cacheprovider --rootdir ${CMAKE_CURRENT_LIST_DIR}
            ${CMAKE_CURRENT_LIST_DIR}/test_heard.py)
  set_tests_properties(wine_sound_soak PROPERTIES LABELS soak RUN_SERIAL ON RESOURCE_LOCK wine
    TIMEOUT 1800
    ENVIRONMENT "${soak_env}")
endif()
