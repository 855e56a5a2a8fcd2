// linkcheck's entry: the arguments to the tool, its output to the console.
#include <iostream>

#include "tools/linkcheck/linkcheck.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return linkcheck::LinkcheckMain(args, std::cout, std::cerr);
}
