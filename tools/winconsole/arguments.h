// The command line of a console tool on Windows as the user typed it: the
// wide arguments as UTF-8 (the ANSI ones lose every letter outside the code
// page), and file names with wildcards expanded, which cmd leaves to the tool.
#pragma once

#include <string>
#include <vector>

namespace winconsole {

// The arguments after the program's name.
std::vector<std::string> Arguments();

// Replaces each name holding * or ? by the files it matches (sorted, folders
// left out), the pattern's folder kept before each. False, with the pattern
// named in error, when one matches nothing.
bool ExpandWildcards(std::vector<std::string>& names, std::string& error);

} // namespace winconsole
