#include "report.hpp"

#include <cstdio>

#include "limit_loops.hpp"
#include "limits.hpp"
#include "runners.hpp"

namespace bench {

namespace {

std::map<std::string, Result> g_results;

double scale(benchmark::TimeUnit u)
{
    switch (u) {
    case benchmark::kNanosecond: return 1;
    case benchmark::kMicrosecond: return 1e3;
    case benchmark::kMillisecond: return 1e6;
    case benchmark::kSecond: return 1e9;
    }
    return 1;
}

double gbs(double bytes, const Result* r) { return r ? bytes / r->ns : 0; }

}  // namespace

void Collector::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& r : runs) {
        if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
        Result res;
        res.ns = r.GetAdjustedRealTime() * scale(r.time_unit);
        for (const auto& kv : r.counters) res.counters[kv.first] = kv.second.value;
        // Of repeated runs, the fastest: the least disturbed by the rest of the machine.
        auto it = g_results.find(r.run_name.function_name);
        if (it == g_results.end() || res.ns < it->second.ns)
            g_results[r.run_name.function_name] = res;
    }
    ConsoleReporter::ReportRuns(runs);
}


const Result* result(const std::string& name)
{
    auto it = g_results.find(name);
    return it == g_results.end() ? nullptr : &it->second;
}

void print_tables(const std::vector<Case>& all)
{
    printf("\nOne thread (ZQ_NUM_THREADS=1), blocks reused (widest vectors %s; ns per element of X)\n",
           limits::vector_name());
    printf("%-34s %9s  %-28s %9s %9s %9s %9s\n", "case", "ns/el", "binding limit, one core", "limit", "fraction",
           "plain", "speed-up");
    for (const Case& c : all) {
        const Result* ours = result("ours/1/" + c.name);
        if (ours == nullptr) continue;
        const double ns = ours->ns / c.elements();
        const Bound bind = binding(c, Scope::one_core);
        const Result* pl = result("plain/" + c.name);
        char plain_ns[32] = "-", speedup[32] = "-";
        if (pl != nullptr) {
            snprintf(plain_ns, sizeof plain_ns, "%.4f", pl->ns / c.elements());
            snprintf(speedup, sizeof speedup, "%.2fx", pl->ns / ours->ns);
        }
        printf("%-34s %9.4f  %-28s %9.4f %9.2f %9s %9s\n", c.name.c_str(), ns, bind.what.c_str(), bind.ns,
               bind.ns > 0 ? bind.ns / ns : 0.0, plain_ns, speedup);
    }

    printf("\nThe threads each call chooses (thr), ZQ_NUM_THREADS %s; warm: blocks reused, cold: fresh pages each "
           "call\n", user_thread_limit() ? user_thread_limit() : "unset");
    printf("%-34s %3s %8s %6s  %-24s %7s %5s  %8s  %-22s %7s %5s\n", "case", "thr", "warm", "1-core",
           "binding limit, all cores", "limit", "frac", "cold", "binding limit, cold", "limit", "frac");
    for (const Case& c : all) {
        const Result* warm = result("ours/warm/" + c.name);
        const Result* cold = result("ours/cold/" + c.name);
        if (warm == nullptr || cold == nullptr) continue;
        const double w = warm->ns / c.elements(), k = cold->ns / c.elements();
        const Bound one = binding(c, Scope::one_core), allc = binding(c, Scope::all_cores),
                    fresh = binding(c, Scope::fresh_pages);
        const auto frac = [](const Bound& b, double ns) { return b.ns > 0 ? b.ns / ns : 0.0; };
        printf("%-34s %3d %8.4f %6.2f  %-24s %7.4f %5.2f  %8.4f  %-22s %7.4f %5.2f\n", c.name.c_str(),
               static_cast<int>(warm->counters.at("threads")), w, frac(one, w), allc.what.c_str(), allc.ns,
               frac(allc, w), k, fresh.what.c_str(), fresh.ns, frac(fresh, k));
    }
    printf("(warm and cold: ns per element; 1-core: the one-core binding limit over warm; frac: the limit over the "
           "time)\n");

    printf("\nSections (zq_sosfilter_stream): ns per element of X, and per element and section (/sec), beside the "
           "binding limit per element and section\n");
    printf("%-22s %3s | %8s %7s %7s %5s  %-26s | %8s %7s %7s %5s  %-22s | %8s %7s | %8s %7s\n", "case", "thr",
           "1 thread", "/sec", "limit", "frac", "binding limit, one core", "threads", "/sec", "limit", "frac",
           "binding limit, all cores", "cold", "/sec", "plain", "/sec");
    for (const Case& c : all) {
        if (c.family != Family::sections) continue;
        const Result* one = result("ours/1/" + c.name);
        const Result* warm = result("ours/warm/" + c.name);
        const Result* cold = result("ours/cold/" + c.name);
        const Result* pl = result("plain/" + c.name);
        if (one == nullptr || warm == nullptr || cold == nullptr) continue;
        const double el = static_cast<double>(c.elements()), L = static_cast<double>(c.L);
        const double o = one->ns / el, w = warm->ns / el, k = cold->ns / el, p = pl ? pl->ns / el : 0.0;
        const Bound b1 = binding(c, Scope::one_core), ba = binding(c, Scope::all_cores);
        const auto frac = [](const Bound& b, double ns) { return b.ns > 0 ? b.ns / ns : 0.0; };
        printf("%-22s %3d | %8.4f %7.4f %7.4f %5.2f  %-26s | %8.4f %7.4f %7.4f %5.2f  %-22s | %8.4f %7.4f | %8.4f %7.4f\n",
               c.name.c_str(), static_cast<int>(warm->counters.at("threads")), o, o / L, b1.ns / L, frac(b1, o),
               b1.what.c_str(), w, w / L, ba.ns / L, frac(ba, w), ba.what.c_str(), k, k / L, p, p / L);
    }
    printf("(1 thread: ZQ_NUM_THREADS=1; threads: as each call chooses, blocks reused; cold: fresh pages each call; "
           "plain: the reference; frac: the limit over the time)\n");

    printf("\nLimits measured: ");
    for (const char* w : {"", "_wide"}) {
        const std::string s = w;
        if (const Result* r = result("limit/latency/mul_then_add" + s))
            printf("mul-then-add latency%s %.3f ns; ", s.empty() ? "" : " (vectors)", r->ns / r->counters.at("steps"));
        if (const Result* r = result("limit/latency/add" + s))
            printf("add latency%s %.3f ns; ", s.empty() ? "" : " (vectors)", r->ns / r->counters.at("steps"));
    }
    printf("\n");
    for (const char* scope : {"peak", "peak_all"}) {
        const std::string p = std::string("limit/") + scope + "/";
        printf("  %-26s", scope == std::string("peak") ? "peak rate, one core:" :
                          ("peak rate, " + std::to_string(cpus()) + " cores:").c_str());
        if (const Result* r = result(p + "mul")) printf("  %7.2f mul/ns", r->counters.at("muls") / r->ns);
        if (const Result* r = result(p + "add")) printf("  %7.2f add/ns", r->counters.at("adds") / r->ns);
        if (const Result* r = result(p + "mul_and_add"))
            printf("  %7.2f mul+add/ns together", (r->counters.at("muls") + r->counters.at("adds")) / r->ns);
        printf("\n");
    }
    const int64_t big = limit_size(int64_t(4096) * 4096);
    printf("  128 MiB by thread count, GB/s   ");
    for (int p : thread_counts()) printf(" %7d", p);
    printf("\n");
    const struct { const char* what; bool fresh, stream; double bytes; } rows[] = {
        {"copy, ordinary stores (read + written)", false, false, 16.0},
        {"copy, streaming stores (read + written)", false, true, 16.0},
        {"streaming write into fresh pages", true, true, 8.0},
    };
    for (const auto& row : rows) {
        printf("    %-40s", row.what);
        for (int p : thread_counts())
            printf(" %7.2f", gbs(row.bytes * big, row.fresh ? fastest_fresh_write(big, p) : fastest_copy(big, row.stream, p)));
        printf("\n");
    }

    printf("\nGrowth over doublings, one thread (time per call, and its ratio to the first of the series)\n");
    struct Series { const char* title; std::vector<std::string> names; };
    const std::vector<Series> series = {
        {"expsmooth_low D=64, T doubling", {"expsmooth_low/D=64", "series/expsmooth_low/D=64/T=2T0",
                                             "series/expsmooth_low/D=64/T=4T0"}},
        {"statespace K=4, D doubling", {"statespace/D=64/K=4", "series/statespace/D=128/K=4",
                                         "series/statespace/D=256/K=4"}},
        {"statespace D=64, K doubling", {"statespace/D=64/K=4", "series/statespace/D=64/K=8",
                                          "series/statespace/D=64/K=16"}},
    };
    for (const Series& s : series) {
        printf("  %-30s", s.title);
        double first = 0;
        for (const std::string& n : s.names) {
            const Result* r = result("ours/1/" + n);
            if (r == nullptr) { printf("  (missing)"); continue; }
            if (first == 0) first = r->ns;
            printf("  %9.2f ms (x%.2f)", r->ns / 1e6, r->ns / first);
        }
        printf("\n");
    }
    printf("  (D*K^2 grows x4 and x16 over the K series; the adds per element, K^2+3K+1, x3.07 and x10.5)\n");
}

}  // namespace bench
