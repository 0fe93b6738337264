// The report of a run: every benchmark's result collected as it is printed, and at the end the
// tables of ratios against the baseline and against the machine's limits.
#ifndef ZQ_BENCH_REPORT_HPP
#define ZQ_BENCH_REPORT_HPP

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "cases.hpp"

namespace bench {

// One benchmark's result: of repeated runs, the fastest, the least disturbed by the rest of the
// machine.
struct Result {
    double ns = 0;  // real time per iteration
    std::map<std::string, double> counters;
};
// Prints as the console does, and keeps each result by its benchmark's name.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
};

// The result of the benchmark of that name, or null.
const Result* result(const std::string& name);

// The tables, after the run.
void print_tables(const std::vector<Case>& all);

}  // namespace bench

#endif
