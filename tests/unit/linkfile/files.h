// Test helpers: a fresh folder of real files for each test, on a fresh simwin.
#pragma once

#include "simwin/sim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace linkfile_test {

// A folder of its own under the test temp folder, emptied after the test; simwin
// reset before and checked for open handles after.
class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::Reset();
        std::string pattern = ::testing::TempDir() + "linkfile-XXXXXX";
        std::string buffer = pattern;
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        dir = buffer;
    }
    void TearDown() override {
        EXPECT_EQ(sim::OpenFileHandles(), 0u) << "a file handle leaked";
        sim::Reset();
        std::filesystem::remove_all(dir);
    }
    // Writes bytes to a file in the folder and gives its path.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Folder(const std::string& name) {
        std::string path = dir + "/" + name;
        std::filesystem::create_directory(path);
        return path;
    }
    std::string dir;
};

// Bytes i % 251 for i from 0: no two neighbours and no block boundary alike.
inline std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

} // namespace linkfile_test
