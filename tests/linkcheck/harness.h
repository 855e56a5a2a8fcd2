// Running linkcheck in the test process: files in a folder of their own, the
// tool's entry called with arguments, its output and exit status compared.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/linkcheck/linkcheck.h"
#include "tools/simrun/program.h"

namespace linkchecktest {

using simrun::Example;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The lines of a text, without their line ends.
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

inline Outcome RunTool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = linkcheck::LinkcheckMain(args, out, err);
    return {status, out.str(), err.str()};
}

// A fresh folder as the working directory, so paths in the output stay short.
class Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/linkcheck-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    static void Write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }

    std::filesystem::path folder, previous;
};

} // namespace linkchecktest
