// The link-file reference's examples run through linkcheck: each ```link
// block is written as the file that the ```text block after it names, and
// the command shown there must print what the page says it prints.
#include <fstream>

#include "tests/linkcheck/harness.h"

namespace linkchecktest {
namespace {

using Reference = Folder;

struct PageExample {
    std::string file;  // the link block
    std::string shown; // the text block: "$ linkcheck ARGS" and the output
};

// The fenced blocks of one kind ("link", "text") in page order.
std::vector<PageExample> Examples(const std::string& page) {
    std::vector<PageExample> examples;
    std::string* into = nullptr;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (into) {
            if (line == "```")
                into = nullptr;
            else
                *into += line + "\n";
        } else if (line == "```link") {
            examples.emplace_back();
            into = &examples.back().file;
        } else if (line == "```text" && !examples.empty()) {
            into = &examples.back().shown;
        }
    }
    return examples;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

TEST_F(Reference, EveryExampleSaysWhatThePageShows) {
    std::ifstream in(Example("../docs/linkfiles.md"), std::ios::binary);
    ASSERT_TRUE(in) << "docs/linkfiles.md";
    std::string page(std::istreambuf_iterator<char>(in), {});
    std::vector<PageExample> examples = Examples(page);
    ASSERT_GE(examples.size(), 5u);
    for (const PageExample& example : examples) {
        size_t end = example.shown.find('\n');
        std::string command = example.shown.substr(0, end);
        SCOPED_TRACE(command);
        ASSERT_EQ(command.rfind("$ linkcheck ", 0), 0u);
        std::vector<std::string> args = Words(command.substr(12));
        Write(args.back(), example.file);
        Outcome run = RunTool(args);
        EXPECT_EQ(run.out, example.shown.substr(end + 1)) << run.err;
        const bool refused = run.out.find(": error: ") != std::string::npos;
        EXPECT_EQ(run.status, refused ? 1 : 0);
    }
}

} // namespace
} // namespace linkchecktest
