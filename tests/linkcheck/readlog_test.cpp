// linkcheck --read-log: the driver's log listed in the words of --play.
#include <regex>

#include "tests/linkcheck/harness.h"
#include "tools/linkcheck/readlog.h"

namespace linkchecktest {
namespace {

using ReadLog = Folder;

// The same run read two ways: --play's requests in JSON, one a line as the
// driver writes them, read back give --play's own listing of them, the
// positions in the time format each device had at the time.
TEST_F(ReadLog, ListsARunAsPlayListsIt) {
    Write("p.link", "[cd]\nident=300\n[commands]\nplay 1 0 0 0 2 0 1 0\nwait\n"
                    "play 2 0 0 0 2 0 0 10\nstop\n");
    const std::vector<std::string> run = {"--play", "--every-request", "--disc", "0:02.00,0:02.00",
                                          "p.link"};
    Outcome text = RunTool(run);
    std::vector<std::string> json = run;
    json.insert(json.begin(), "--format=json");
    Outcome objects = RunTool(json);
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(objects.status, 0) << objects.err;

    std::string requests = objects.out.substr(objects.out.find("\"requests\""));
    std::string log;
    const std::regex object(R"(\{[^{}]*\})");
    for (auto it = std::sregex_iterator(requests.begin(), requests.end(), object);
         it != std::sregex_iterator(); ++it)
        log += it->str() + "\n";
    Write("run.jsonl", log);
    Outcome read = RunTool({"--read-log", "run.jsonl"});
    ASSERT_EQ(read.status, 0) << read.err;

    std::vector<std::string> listed;
    for (const std::string& line : LinesOf(text.out))
        if (line.rfind("  ", 0) == 0 && line.find(" [") != std::string::npos)
            listed.push_back(line);
    ASSERT_GT(listed.size(), 10u);
    EXPECT_EQ(LinesOf(read.out), listed);
    EXPECT_NE(read.out.find("format=TMSF"), std::string::npos);
    EXPECT_NE(read.out.find("to=T2 0:00.10"), std::string::npos) << read.out;
}

// The driver's own lines (a run of repeats of a request or a block counted
// once, its notes) are listed as the run goes; a line that is none of them
// is said with its number, and the rest is still listed.
TEST_F(ReadLog, TheDriversLinesAndOnesThatAreNone) {
    struct Case {
        std::string line;
        std::string listed; // empty: refused
    } cases[] = {
        {R"({"ms": 10, "device": 0, "msg": 2051, "flags": 8448, "result": 0, "return": 1})",
         "  0.010s [0] MCI_OPEN flags=0x2100 -> 0 = device 1"},
        {R"({"ms": 20, "device": 1, "msg": 2068, "flags": 256, "item": 2, "result": 0, "return": 66050})",
         "  0.020s [1] MCI_STATUS flags=0x0100 item=POSITION -> 0 = 2:02.01"},
        {R"({"ms": 31, "repeat": 500, "until": 9000})", "  (the same again 500 times, to 9.000s)"},
        {R"({"ms": 32, "repeat": 7, "until": 9500, "block": 3})",
         "  (the same 3 requests again 7 times, to 9.500s)"},
        {R"({"ms": 32, "repeat": 1, "until": 9500})", "  (the same again once, to 9.500s)"},
        {R"({"ms": 33, "repeat": 7, "until": 9500, "block": 0})", ""},
        {R"({"ms": 33, "repeat": 7, "until": 9500, "block": "two"})", ""},
        {R"({"ms": 40, "note": "no sound device: the drive plays in silence \"here\""})",
         "0.040s the drive: no sound device: the drive plays in silence \"here\""},
        {R"({"ms": 50, "note": "sound figures", "queue_ran_dry": 2, "worker_ms": 900})",
         "0.050s the drive: sound figures queue_ran_dry=2 worker_ms=900"},
        {R"({"ms": 41, "note": "caf\u00e9 \u0041"})", "0.041s the drive: caf\\xE9 A"},
        {R"({"ms": 43, "note": "a\u001b[2Jb"})", "0.043s the drive: a\\x1B[2Jb"},
        {R"({"ms": 42, "note": "a\uZZZZb"})", ""},
        {R"({"ms": 42, "note": "a\u00g1b"})", ""},
        {"garbage", ""},
        {R"({"ms": 60, "device": 1, "msg": 2054)", ""},
        {R"({"ms": 60, "device": 1, "flags": 0, "result": 0})", ""},
        {R"({"ms": 60, "device": 1, "msg": 2054, "flags": 0, "result": 4294967296})", ""},
        {R"({"ms": 60, "device": "one", "msg": 2054, "flags": 0, "result": 0})", ""},
        {R"({"ms": 60, "device": 1, "msg": 2054, "flags": 0, "result": 0} trailing)", ""},
        {R"({"ms": 70, "device": 1, "msg": 2052, "flags": 2, "result": 0})",
         "  0.070s [1] MCI_CLOSE flags=0x0002 -> 0"},
    };
    std::string log, expected;
    std::vector<std::string> said;
    for (const Case& c : cases) {
        log += c.line + "\n";
        if (!c.listed.empty())
            expected += c.listed + "\n";
        else
            said.push_back("(standard input):" + std::to_string(&c - cases + 1) +
                           ": not a line of the drive's log: " + c.line.substr(0, 40));
    }
    std::istringstream in(log);
    std::ostringstream out, err;
    EXPECT_EQ(linkcheck::ReadLog(in, "(standard input)", out, err), 1);
    EXPECT_EQ(out.str(), expected);
    std::vector<std::string> errors = LinesOf(err.str());
    ASSERT_EQ(errors.size(), said.size()) << err.str();
    for (size_t i = 0; i < said.size(); ++i)
        EXPECT_EQ(errors[i].substr(0, said[i].size()), said[i]);
}

// A refused line is quoted escaped: a file that is no log sends no control
// bytes to the terminal.
TEST_F(ReadLog, ARefusedLineIsQuotedEscaped) {
    std::istringstream in("\x1b[2Jx\n");
    std::ostringstream out, err;
    EXPECT_EQ(linkcheck::ReadLog(in, "x.jsonl", out, err), 1);
    EXPECT_EQ(err.str(), "x.jsonl:1: not a line of the drive's log: \\x1B[2Jx\n");
}

TEST_F(ReadLog, ItsCommandLine) {
    Outcome gone = RunTool({"--read-log", "gone.jsonl"});
    EXPECT_EQ(gone.status, 2);
    EXPECT_NE(gone.err.find("gone.jsonl: cannot read the log"), std::string::npos) << gone.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--read-log", "x.jsonl", "p.link"},
          {"--read-log", "x.jsonl", "--play"},
          {"--read-log", "x.jsonl", "--disc", "1:00.00"}}) {
        Outcome refused = RunTool(args);
        EXPECT_EQ(refused.status, 2) << args.back();
        EXPECT_NE(refused.err.find("--read-log lists a log"), std::string::npos) << refused.err;
    }
}

} // namespace
} // namespace linkchecktest
