/*
 * Supplies an AppMain that ignores both arguments and returns 0.
 */
#include "app/app.h"

int AppMain(HINSTANCE, const char*) { return 0; }
