// The figures a benchmark program gives make bench's table (tests/bench/run.py
// reads them from the program's JSON output). Each is a name and
// "VALUE [/ REFERENCE] [OP GOAL]": VALUE and REFERENCE name a benchmark (its
// real time per iteration) or one of its counters ("BM_Name:counter"); OP is
// <=, >= or ==, on the ratio, or on the value when there is no reference.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <string>

struct BenchFigure {
    const char* name;
    const char* formula;
};

inline int RunWithFigures(int argc, char** argv, std::initializer_list<BenchFigure> figures) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Numbered, so that the table keeps the order given here.
    int number = 0;
    for (const BenchFigure& figure : figures) {
        char key[32];
        std::snprintf(key, sizeof key, "figure %02d: ", ++number);
        benchmark::AddCustomContext(key + std::string(figure.name), figure.formula);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
