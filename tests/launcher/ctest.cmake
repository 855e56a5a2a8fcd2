# scripts/pelavo-wine's own decisions (command line, the running copy, the
# names an ANSI program cannot hold), run without Wine.
add_test(NAME launcher_pelavo_wine
  COMMAND python3 -m unittest discover -s ${CMAKE_CURRENT_LIST_DIR} -p "test_*.py")
set_tests_properties(launcher_pelavo_wine PROPERTIES LABELS "unit;host"
  ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
