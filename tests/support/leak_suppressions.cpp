// Registered names live, as in the product, until the process ends; a test
// program outlives many simulated processes and resets the platform between
// tests, so the leak checker is told about them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:CopyName\n";
}
