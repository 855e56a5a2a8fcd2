# Tests of the user commands in scripts/, run by pytest.
find_program(PELAVO_PYTEST NAMES pytest-3 pytest)
if(PELAVO_PYTEST)
  add_test(NAME scripts_flac_cache
    COMMAND ${PELAVO_PYTEST} -q -rfE -p no:cacheprovider ${CMAKE_CURRENT_LIST_DIR}/test_flac_cache.py)
else()
  add_test(NAME scripts_flac_cache COMMAND sh -c
    "echo 'the script tests need pytest: run scripts/install-deps.sh (python3-pytest)'; exit 1")
endif()
set_tests_properties(scripts_flac_cache PROPERTIES LABELS unit
  ENVIRONMENT "PELAVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1")
