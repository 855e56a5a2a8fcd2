# The cross-built exe as shipped: format, subsystem, imports, resources, size.
# Skipped (not failed) when the win32 build has not been made.
add_test(NAME exe_pelavo
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_exe.py ${PELAVO_WIN32_DIR}/app/pelavo.exe)
set_tests_properties(exe_pelavo PROPERTIES SKIP_RETURN_CODE 77 LABELS exe)
