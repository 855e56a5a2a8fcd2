// linkcheck's entry: the arguments to the tool, its output to the console.
// On Windows the arguments are read wide and written as UTF-8 (names in any
// script), and the console gets its text through the wide calls.
#include <iostream>

#include "tools/linkcheck/linkcheck.h"
#if defined(_WIN32)
#include "tools/winconsole/arguments.h"
#include "tools/winconsole/console.h"

int main() {
    winconsole::ConsoleBuffer outBuffer(STD_OUTPUT_HANDLE), errBuffer(STD_ERROR_HANDLE);
    std::ostream out(&outBuffer), err(&errBuffer);
    const int status = linkcheck::LinkcheckMain(winconsole::Arguments(), out, err);
    out.flush();
    err.flush();
    return status;
}
#else
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return linkcheck::LinkcheckMain(args, std::cout, std::cerr);
}
#endif
