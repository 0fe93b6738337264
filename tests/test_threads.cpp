// The thread layer: the count a call uses, how its work is split, and the running of the parts
// (every part once, part 0 and the parts of threads that could not start on the calling thread).
#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "first_touch.h"
#include "threads.h"

namespace {

TEST(Threads, ParseThreadLimit)
{
    const struct {
        const char* text;
        int32_t want;
    } cases[] = {
        {"1", 1}, {"4", 4}, {"007", 7}, {"2147483647", INT32_MAX}, {"0000000064", 64},
        {nullptr, 0}, {"", 0}, {"0", 0}, {"-1", 0}, {"+2", 0}, {" 2", 0}, {"2 ", 0}, {"2x", 0},
        {"1.5", 0}, {"abc", 0}, {"2147483648", 0}, {"99999999999", 0}, {"00000000001", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zq_parse_thread_limit(c.text), c.want) << (c.text ? c.text : "(null)");
}

// The count is the affinity mask's: narrowed to one CPU, then to two where there are two, it
// follows, and with the mask given back it is what it was.
TEST(Threads, AvailableCpusAreTheAffinityMasks)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int32_t before = zq_available_cpus();
    EXPECT_EQ(before, CPU_COUNT(&all));
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
    for (size_t n = 1; n <= cpus.size(); ++n) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(zq_available_cpus(), static_cast<int32_t>(n));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(zq_available_cpus(), before);
}

// Sets ZQ_NUM_THREADS (or unsets it, for null) for the life of the object.
struct ThreadLimit {
    std::string saved;
    bool had;
    explicit ThreadLimit(const char* value) : had(getenv("ZQ_NUM_THREADS") != nullptr)
    {
        if (had) saved = getenv("ZQ_NUM_THREADS");
        if (value) setenv("ZQ_NUM_THREADS", value, 1);
        else unsetenv("ZQ_NUM_THREADS");
    }
    ~ThreadLimit()
    {
        if (had) setenv("ZQ_NUM_THREADS", saved.c_str(), 1);
        else unsetenv("ZQ_NUM_THREADS");
    }
};

TEST(Threads, CapIsTheCpusUnderTheLimit)
{
    const int cpus = std::min(zq_available_cpus(), int32_t(ZQ_MAX_THREADS));
    const struct {
        const char* value;
        int want;
    } cases[] = {
        {nullptr, cpus}, {"1", 1}, {"2", std::min(cpus, 2)}, {"100000", cpus},
        {"0", cpus}, {"", cpus}, {"-3", cpus}, {"two", cpus}, {"3 ", cpus},
    };
    for (const auto& c : cases) {
        ThreadLimit limit(c.value);
        EXPECT_EQ(zq_thread_cap(), c.want) << "ZQ_NUM_THREADS=" << (c.value ? c.value : "(unset)");
    }
}

// The part boundaries cover [0, count) in order, every part non-empty when count >= parts, and
// start where start + phase is a multiple of ZQ_THREAD_GRAIN (a line of the output) when every
// part can have that many.
TEST(Threads, PartsCoverTheCountInOrder)
{
    for (int count : {1, 2, 7, 13, 16, 17, 64, 69, 100, 1000, 4096, 100003})
        for (int parts : {1, 2, 3, 5, 7, 15, 64})
            for (int phase : {0, 1, 7}) {
                if (parts > count) continue;
                SCOPED_TRACE(std::to_string(count) + " over " + std::to_string(parts) + ", phase " +
                             std::to_string(phase));
                EXPECT_EQ(zq_part_start(count, parts, 0, phase), 0);
                EXPECT_EQ(zq_part_start(count, parts, parts, phase), count);
                for (int p = 0; p < parts; ++p) {
                    const int start = zq_part_start(count, parts, p, phase);
                    const int end = zq_part_start(count, parts, p + 1, phase);
                    EXPECT_LT(start, end) << "part " << p;
                    if (count >= parts * ZQ_THREAD_GRAIN && p > 0) {
                        EXPECT_EQ((start + phase) % ZQ_THREAD_GRAIN, 0) << "part " << p;
                    }
                }
            }
}

TEST(Threads, CountFromTheWork)
{
    const int32_t many = 15;
    // Calls as small as a 256 x 256 broadcast, a short block or one channel stay on one thread.
    EXPECT_EQ(zq_bcast_threads(256, 256, many), 1);
    EXPECT_EQ(zq_bcast_threads(724, 724, many), 1);
    EXPECT_EQ(zq_smooth_threads(64, 8191, many), 1);
    EXPECT_EQ(zq_smooth_threads(64, 1024, many), 1);
    EXPECT_EQ(zq_smooth_threads(1, 1 << 26, many), 1);
    EXPECT_EQ(zq_filter_threads(1, 4, 1 << 24, many), 1);
    EXPECT_EQ(zq_filter_threads(15, 16, 1 << 20, many), 1);  // one group of channels
    // Large ones use the cap, but never more threads than parts.
    EXPECT_EQ(zq_bcast_threads(4096, 4096, many), many);
    EXPECT_EQ(zq_bcast_threads(4096, 4096, 1), 1);
    EXPECT_EQ(zq_bcast_threads(1 << 22, 3, many), 3);
    EXPECT_EQ(zq_smooth_threads(64, 1 << 20, many), 8);
    EXPECT_EQ(zq_filter_threads(512, 16, 4096, many), many);
    // In between, one thread per ZQ_THREAD_MIN_WORK (broadcasts) or ZQ_THREAD_MIN_ROW_WORK
    // (filters); arithmetic counts for the state-space filter.
    EXPECT_EQ(zq_bcast_threads(512, 1024, many), 2);
    EXPECT_EQ(zq_bcast_threads(1024, 1024, many), 4);
    EXPECT_EQ(zq_smooth_threads(64, 8192, many), 1);
    EXPECT_EQ(zq_smooth_threads(64, 3 * 8192, many), 3);
    EXPECT_EQ(zq_filter_threads(64, 0, 8192, many), 1);
    EXPECT_EQ(zq_filter_threads(64, 4, 8192, many), 5);
    EXPECT_EQ(zq_threads_for(-5, ZQ_THREAD_MIN_WORK, 10, 10), 1);
    EXPECT_EQ(zq_filter_threads(0, 4, 100, many), 1);
    EXPECT_EQ(zq_bcast_threads(1000, 0, many), 1);
    // The cap is asked for only when the work would use more than one thread.
    EXPECT_EQ(zq_thread_cap_for(1), 1);
    EXPECT_EQ(zq_thread_cap_for(0), 1);
    EXPECT_EQ(zq_thread_cap_for(2), zq_thread_cap());
}

struct Record {
    std::atomic<int> runs[ZQ_MAX_THREADS + 1];
    std::thread::id id[ZQ_MAX_THREADS + 1];
    std::atomic<int> bad_parts{0};
    int want_parts = 0;
    Record()
    {
        for (auto& r : runs) r = 0;
    }
};

void record(void* context, int32_t part, int32_t parts)
{
    Record& r = *static_cast<Record*>(context);
    if (parts != r.want_parts || part < 0 || part >= parts) {
        ++r.bad_parts;
        return;
    }
    r.id[part] = std::this_thread::get_id();
    ++r.runs[part];
}

TEST(Threads, EveryPartOnceEachOnItsOwnThread)
{
    const struct {
        int32_t asked, run;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {15, 15}, {ZQ_MAX_THREADS, ZQ_MAX_THREADS},
                 {ZQ_MAX_THREADS + 5, ZQ_MAX_THREADS}, {0, 1}, {-2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + " parts");
        Record r;
        r.want_parts = c.run;
        zq_run_parts(c.asked, record, &r);
        EXPECT_EQ(r.bad_parts, 0);
        for (int p = 0; p <= ZQ_MAX_THREADS; ++p) EXPECT_EQ(r.runs[p], p < c.run ? 1 : 0) << "part " << p;
        EXPECT_EQ(r.id[0], std::this_thread::get_id()) << "part 0 off the calling thread";
        for (int p = 1; p < c.run; ++p) EXPECT_NE(r.id[p], std::this_thread::get_id()) << "part " << p;
    }
}

// With no address space left for a thread's stack, no thread starts: every part still runs,
// once, on the calling thread.  (In a child process: the limit would stop everything else too.
// Sanitizers reserve address space of their own, so there the limit cannot be set this way.)
TEST(ThreadsDeathTest, PartsOfThreadsThatCannotStartRunOnTheCaller)
{
    if (std::string(ZQ_SANITIZE).size() > 0) GTEST_SKIP() << "address-space limit under a sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [] {
        Record r;
        r.want_parts = 6;
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        if (pages <= 0) _exit(2);
        const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
        const rlimit limit = {now + (64 << 10), now + (64 << 10)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        zq_run_parts(6, record, &r);
        bool ok = r.bad_parts == 0;
        for (int p = 0; p < 6; ++p) ok = ok && r.runs[p] == 1 && r.id[p] == std::this_thread::get_id();
        _exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// zq_first_touch writes +0.0 at the start of each part's range and at every page boundary inside
// the output, and nothing else, nothing outside it, and nothing at all on one thread.
TEST(Threads, FirstTouchWritesPageStartsOnly)
{
    const int per_page = 4096 / sizeof(double);
    std::vector<double> block(6 * per_page + 64);
    // The output starts past a page boundary of the block by `skew` doubles.
    const uintptr_t base = reinterpret_cast<uintptr_t>(block.data());
    const int lead = static_cast<int>((4096 - base % 4096) % 4096 / sizeof(double));
    for (int threads : {1, 2, 3, 7})
        for (int skew : {0, 1, 100})
            for (int count : {1, 5, per_page, 3 * per_page + 17, 4 * per_page - 1}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, skew " + std::to_string(skew) + ", count " +
                             std::to_string(count));
                std::fill(block.begin(), block.end(), 7.0);
                double* out = block.data() + lead + skew;
                zq_first_touch(out, count, threads);
                int written = 0;
                for (size_t i = 0; i < block.size(); ++i) {
                    const double* p = block.data() + i;
                    if (*p == 7.0) continue;
                    ++written;
                    EXPECT_EQ(*p, 0.0);
                    EXPECT_TRUE(p >= out && p < out + count) << "outside the output at " << i;
                }
                if (threads == 1) {
                    EXPECT_EQ(written, 0);
                    continue;
                }
                EXPECT_EQ(out[0], 0.0);
                for (int i = 0; i < count; ++i) {
                    if (reinterpret_cast<uintptr_t>(out + i) % 4096 == 0) {
                        EXPECT_EQ(out[i], 0.0) << "page boundary at " << i;
                    }
                }
            }
}

}  // namespace
