// Each simulated start builds a registry whose name copies live, as in the
// product, until the process ends; the test program outlives many such
// processes, so the sanitizer's leak check is told about them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:CopyName\n";
}
