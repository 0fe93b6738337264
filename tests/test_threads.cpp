// The thread layer: the count a call uses, how its work is split, and the running of the parts
// (every part once, part 0 and the parts of threads that could not start on the calling thread).
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bcast_thread_count.h"
#include "channel_parts.h"
#include "filter_thread_count.h"
#include "first_touch.h"
#include "parts.h"
#include "run_parts.h"
#include "smooth_thread_count.h"
#include "sos_thread_count.h"
#include "thread_cap.h"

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

// A filter's parts over its channels: every channel in exactly one part; where columns are
// whole lines, no line of any column written by two parts, whatever the output's place in its
// line (part 0 taking the channels that share a line with the next column).
TEST(Threads, RowPartsOwnWholeLines)
{
    alignas(64) static double out[64];
    for (int32_t D : {1, 7, 8, 16, 19, 24, 64, 128, 200, 384, 1000, 1024})
        for (int32_t parts : {1, 2, 3, 8, 15})
            for (int32_t phase : {0, 1, 2, 7}) {
                if (parts > D) continue;
                SCOPED_TRACE("D=" + std::to_string(D) + " over " + std::to_string(parts) + ", phase " +
                             std::to_string(phase));
                std::vector<int> owner(size_t(D), -1);
                for (int32_t p = 0; p < parts; ++p) {
                    int32_t first, end, wrap;
                    zq_row_part(D, parts, p, out + phase, &first, &end, &wrap);
                    EXPECT_LE(first, end);
                    EXPECT_LE(wrap, D);
                    if (p > 0) {
                        EXPECT_EQ(wrap, D);
                    }
                    for (int32_t r = first; r < end; ++r) {
                        EXPECT_EQ(owner[size_t(r)], -1) << "channel " << r;
                        owner[size_t(r)] = p;
                    }
                    for (int32_t r = wrap; r < D; ++r) {
                        EXPECT_EQ(owner[size_t(r)], -1) << "channel " << r;
                        owner[size_t(r)] = p;
                    }
                }
                for (int32_t r = 0; r < D; ++r) EXPECT_NE(owner[size_t(r)], -1) << "channel " << r;
                if (D % ZQ_LINE_DOUBLES != 0 || parts == 1 || (D - 7) / ZQ_THREAD_GRAIN < parts) continue;
                // The flat output's lines over two columns: each written by one part.
                for (int64_t line = 0; line * 8 < 2 * int64_t(D) + phase; ++line) {
                    int who = -1;
                    for (int64_t e = line * 8 - phase; e < line * 8 - phase + 8; ++e) {
                        if (e < 0 || e >= 2 * int64_t(D)) continue;
                        const int o = owner[size_t(e % D)];
                        if (who == -1) who = o;
                        EXPECT_EQ(o, who) << "line " << line;
                    }
                }
            }
}

// The strips of an output's line view over the parts: the rows in order, each part whole strips
// (the last also the rows past them), each row's channel a different one; and over two columns of
// the flat output at any place in its line, no line written by two parts.
TEST(Threads, StripPartsOwnWholeLines)
{
    for (int32_t D : {8, 16, 24, 64, 72, 128, 136, 384, 1024})
        for (int32_t strip : {int32_t(ZQ_LINE_DOUBLES), int32_t(ZQ_THREAD_GRAIN)})
            for (int32_t parts : {1, 2, 3, 4, 8, 15})
                for (int32_t phase = 0; phase < ZQ_LINE_DOUBLES; ++phase) {
                    SCOPED_TRACE("D=" + std::to_string(D) + ", strips of " + std::to_string(strip) + " over " +
                                 std::to_string(parts) + ", phase " + std::to_string(phase));
                    std::vector<int> part_of_row(size_t(D), -1), row_of_channel(size_t(D), -1);
                    int32_t next = 0;
                    for (int32_t p = 0; p < parts; ++p) {
                        int32_t first, end;
                        zq_strip_part(D, strip, parts, p, &first, &end);
                        EXPECT_EQ(first, next) << "part " << p;
                        EXPECT_LE(first, end) << "part " << p;
                        if (p + 1 < parts) {
                            EXPECT_EQ(end % strip, 0) << "part " << p;
                        }
                        for (int32_t r = first; r < end; ++r) part_of_row[size_t(r)] = p;
                        next = end;
                    }
                    EXPECT_EQ(next, D);
                    for (int32_t r = 0; r < D; ++r) {
                        const int32_t c = zq_view_channel(D, phase, r);
                        ASSERT_TRUE(c >= 0 && c < D) << "row " << r;
                        EXPECT_EQ(row_of_channel[size_t(c)], -1) << "channel " << c;
                        row_of_channel[size_t(c)] = r;
                    }
                    for (int64_t line = 0; line * 8 < 2 * int64_t(D) + phase; ++line) {
                        int who = -1;
                        for (int64_t e = line * 8 - phase; e < line * 8 - phase + 8; ++e) {
                            if (e < 0 || e >= 2 * int64_t(D)) continue;
                            const int o = part_of_row[size_t(row_of_channel[size_t(e % D)])];
                            if (who == -1) who = o;
                            EXPECT_EQ(o, who) << "line " << line;
                        }
                    }
                }
}

// The count a call's work gives, over a grid of shapes and caps: at least one thread, no more
// than the cap or the parts the work splits into (the columns of a broadcast; for a filter,
// FILTER_MIN_ROWS_SHARED channels when D is not a multiple of a line, ZQ_THREAD_GRAIN for K >= 5,
// and for the others a strip when x and y match in their lines, FILTER_MIN_ROWS when they do not,
// at most FILTER_MAX_PARTS; a filter on one thread or at least FILTER_MIN_THREADS), at least
// BCAST_MIN_WORK (FILTER_MIN_WORK) of work per thread, and every thread those allow; never fewer
// threads for more work, nor where x and y match than where they do not.
TEST(Threads, CountFromTheWork)
{
    const int32_t caps[] = {1, 2, 3, 15, ZQ_MAX_THREADS};
    const int32_t sizes[] = {0, 1, 3, 255, 256, 511, 512, 724, 725, 1024, 4096, 1 << 20, 1 << 22};
    for (int32_t cap : caps)
        for (int32_t M : sizes)
            for (int32_t N : sizes) {
                if (int64_t(M) * N > INT32_MAX) continue;
                SCOPED_TRACE("broadcast " + std::to_string(M) + " x " + std::to_string(N) + ", cap " +
                             std::to_string(cap));
                const int32_t n = zq_bcast_threads(M, N, cap);
                const int64_t work = int64_t(M) * N;
                EXPECT_GE(n, 1);
                EXPECT_LE(n, std::max(1, std::min(cap, N)));
                if (n > 1) {
                    EXPECT_GE(work / n, BCAST_MIN_WORK);
                }
                if (n < cap && n < N) {
                    EXPECT_LT(work, (n + 1) * int64_t(BCAST_MIN_WORK));
                }
                if (int64_t(2) * M * N <= INT32_MAX) {
                    EXPECT_LE(n, zq_bcast_threads(2 * M, N, cap));
                    EXPECT_LE(n, zq_bcast_threads(M, 2 * N, cap));
                }
            }
    // A filter's count n: no more than its parts of `rows` channels (at most max_parts), enough
    // work per thread, one thread or enough to gain, and no more than for any of the larger calls
    // `more`.
    const auto check_filter = [](int32_t n, int32_t cap, int32_t D, int32_t rows, int32_t max_parts, int64_t work,
                                 int64_t min_work, int32_t min_threads, std::initializer_list<int32_t> more) {
        const int32_t parts = std::min(D / rows, max_parts);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, std::max(1, std::min(cap, parts)));
        if (n > 1) {
            EXPECT_GE(work / n, min_work);
        }
        EXPECT_TRUE(n == 1 || n >= min_threads) << n;
        if (n < cap && n < parts && n > 1) {
            EXPECT_LT(work, (n + 1) * min_work);
        }
        for (int32_t larger : more) EXPECT_LE(n, larger);
    };
    const int32_t channels[] = {0, 1, 7, 8, 15, 16, 17, 19, 32, 60, 64, 100, 128, 512, 1000, 1024, 4100};
    const int32_t columns[] = {0, 1, 1000, 8192, 8193, 1 << 16, 1 << 20};
    const int32_t orders[] = {0, 1, 2, 3, 4, 5, 16, 64};
    for (int32_t cap : caps)
        for (int32_t D : channels)
            for (int32_t T : columns)
                for (bool match : {true, false}) {
                    if (int64_t(D) * T > INT32_MAX / 2) continue;
                    const bool whole_lines = D % ZQ_LINE_DOUBLES == 0;
                    const std::string where = match ? "" : ", x off y's place in its lines";
                    for (int32_t K : orders) {
                        SCOPED_TRACE("filter D=" + std::to_string(D) + " T=" + std::to_string(T) + " K=" +
                                     std::to_string(K) + ", cap " + std::to_string(cap) + where);
                        const int32_t rows = !whole_lines ? int32_t(FILTER_MIN_ROWS_SHARED)
                                             : K >= 5     ? int32_t(ZQ_THREAD_GRAIN)
                                             : !match     ? int32_t(FILTER_MIN_ROWS)
                                             : K >= 3     ? int32_t(ZQ_LINE_DOUBLES)
                                                          : int32_t(ZQ_THREAD_GRAIN);
                        const int32_t n = zq_filter_threads(D, K, T, cap, match);
                        // Past K = 4 a part is pairs of vectors, wider than the lines of K = 3 and 4.
                        check_filter(n, cap, D, rows, whole_lines && K <= 4 ? int32_t(FILTER_MAX_PARTS) : D,
                                     int64_t(D) * T * (1 + int64_t(K) * K / 4), FILTER_MIN_WORK, FILTER_MIN_THREADS,
                                     {K == 4 ? n : zq_filter_threads(D, K + 1, T, cap, match),
                                      zq_filter_threads(D, K, 2 * T, cap, match),
                                      zq_filter_threads(2 * D, K, T, cap, match)});
                        if (!match) {
                            EXPECT_LE(n, zq_filter_threads(D, K, T, cap, true));
                        }
                    }
                    // Smoothing: one step an element, its own constants.
                    SCOPED_TRACE("smoothing D=" + std::to_string(D) + " T=" + std::to_string(T) + ", cap " +
                                 std::to_string(cap) + where);
                    const int32_t n = zq_smooth_threads(D, T, cap, match);
                    check_filter(n, cap, D,
                                 !whole_lines ? int32_t(SMOOTH_MIN_ROWS_SHARED)
                                 : match      ? int32_t(ZQ_THREAD_GRAIN)
                                              : int32_t(SMOOTH_MIN_ROWS),
                                 whole_lines ? int32_t(SMOOTH_MAX_PARTS) : D, int64_t(D) * T, SMOOTH_MIN_WORK,
                                 SMOOTH_MIN_THREADS,
                                 {zq_smooth_threads(D, 2 * T, cap, match), zq_smooth_threads(2 * D, T, cap, match)});
                    if (!match) {
                        EXPECT_LE(n, zq_smooth_threads(D, T, cap, true));
                    }
                }
}

// The cascade: an element weighs 1 + L steps; one section splits as the memory-bound filters do,
// two or more as the compute-bound orders; the same rules as the filters' otherwise, and no
// overflow for any L that sos can hold.
TEST(Threads, SectionCountFromTheWork)
{
    const int32_t channels[] = {0, 1, 8, 16, 19, 32, 60, 64, 128, 512, 1000, 1024};
    const int32_t columns[] = {0, 1, 1024, 8192, 1 << 16, 1 << 20};
    const int32_t sections[] = {1, 2, 4, 8, 100, INT32_MAX / 6};
    for (int32_t cap : {1, 3, 15, int32_t(ZQ_MAX_THREADS)})
        for (int32_t D : channels)
            for (int32_t T : columns)
                for (int32_t L : sections) {
                    if (int64_t(D) * T > INT32_MAX / 2) continue;
                    SCOPED_TRACE("sections D=" + std::to_string(D) + " T=" + std::to_string(T) + " L=" +
                                 std::to_string(L) + ", cap " + std::to_string(cap));
                    const int32_t n = zq_sos_threads(D, L, T, cap);
                    const int32_t rows = D % ZQ_LINE_DOUBLES != 0 ? int32_t(SOS_MIN_ROWS_SHARED)
                                         : L >= 2                 ? int32_t(ZQ_THREAD_GRAIN)
                                                                  : int32_t(SOS_MIN_ROWS);
                    const int64_t work = int64_t(D) * T * (1 + int64_t(L));
                    EXPECT_GE(n, 1);
                    EXPECT_LE(n, std::max(1, std::min(cap, D / rows)));
                    EXPECT_TRUE(n == 1 || n >= SOS_MIN_THREADS) << n;
                    if (n > 1) {
                        EXPECT_GE(work / n, SOS_MIN_WORK);
                    }
                    if (L < INT32_MAX / 6) {
                        EXPECT_LE(n, zq_sos_threads(D, L + 1, T, cap));
                    }
                    EXPECT_LE(n, zq_sos_threads(D, L, 2 * T, cap));
                }
    // A block of 64 channels and 1024 samples, the length a stream's blocks often have, stays on
    // the calling thread at any order; a long one of order 8 (L = 4) takes the four parts.
    EXPECT_EQ(zq_sos_threads(64, 8, 1024, 15), 1);
    EXPECT_EQ(zq_sos_threads(64, 4, 1 << 17, 15), 4);
}

TEST(Threads, SmallCallsStayOnTheCallingThread)
{
    const int32_t many = ZQ_MAX_THREADS;
    // A 256 x 256 broadcast; a filter of fewer than two groups of channels, however long and of
    // whatever order; no work at all.
    EXPECT_EQ(zq_bcast_threads(256, 256, many), 1);
    for (int32_t D : {int32_t(1), int32_t(ZQ_THREAD_GRAIN), int32_t(2 * ZQ_THREAD_GRAIN - 1)}) {
        EXPECT_EQ(zq_smooth_threads(D, 1 << 24, many, true), 1);
        EXPECT_EQ(zq_filter_threads(D, 64, 1 << 20, many, true), 1);
    }
    EXPECT_EQ(zq_bcast_threads(1000, 0, many), 1);
    EXPECT_EQ(zq_filter_threads(0, 4, 100, many, true), 1);
    EXPECT_EQ(zq_threads_for(-5, BCAST_MIN_WORK, 10, 10), 1);
    // The cap is asked for only when the work would use more than one thread.
    EXPECT_EQ(zq_thread_cap_for(1), 1);
    EXPECT_EQ(zq_thread_cap_for(0), 1);
    EXPECT_EQ(zq_thread_cap_for(2), zq_thread_cap());
}

TEST(Threads, AnyOrderGivesACountWithoutOverflow)
{
    // Orders past 1024 count as 1024, where the count is already that of the parts or the cap.
    for (int32_t K : {1024, 46340, INT32_MAX})
        for (int32_t T : {1, 1 << 16}) {
            EXPECT_EQ(zq_filter_threads(1024, K, T, 15, true), 15) << "K=" << K << " T=" << T;
            EXPECT_EQ(zq_filter_threads(1 << 14, K, T, 15, true), 15) << "K=" << K << " T=" << T;
        }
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

// zq_first_touch writes +0.0 at the output's first element and at every page boundary inside it,
// and nothing else, nothing outside it, and nothing at all for a one-thread kernel.  The block is
// fresh pages of 4 KiB each time (mapped anew, huge pages refused), so that outputs of 512 pages
// and more take the touch on threads, and smaller ones, and the block already written, the touch
// on the calling thread.
TEST(Threads, FirstTouchWritesPageStartsOnly)
{
    const int per_page = 4096 / sizeof(double);
    const size_t pages = 1100;
    const size_t bytes = pages * 4096;
    for (int threads : {1, 2, 3, 7})
        for (int skew : {0, 1, 100})
            for (int count : {1, 5, per_page, 3 * per_page + 17, 4 * per_page - 1, 600 * per_page + 3,
                              1024 * per_page}) {
                for (bool fresh : {true, false}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads, skew " + std::to_string(skew) + ", count " +
                                 std::to_string(count) + (fresh ? ", fresh" : ", written"));
                    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                    ASSERT_NE(map, MAP_FAILED);
                    madvise(map, bytes, MADV_NOHUGEPAGE);
                    double* block = static_cast<double*>(map);
                    const size_t size = bytes / sizeof(double);
                    // A written block holds 7.0 everywhere; a fresh one is read only after the
                    // touch, where every value but the touched ones must still be +0.0 from the
                    // system.
                    const double mark = fresh ? 0.0 : 7.0;
                    if (!fresh) std::fill(block, block + size, mark);
                    double* out = block + skew;
                    zq_first_touch(out, count, threads);
                    std::vector<size_t> written;
                    if (fresh) {
                        // Which pages were faulted in: those holding a touched element only.
                        std::vector<unsigned char> resident(pages);
                        ASSERT_EQ(mincore(map, bytes, resident.data()), 0);
                        for (size_t p = 0; p < pages; ++p)
                            if (resident[p] & 1) written.push_back(p);
                        std::vector<size_t> expected;
                        if (threads > 1)
                            for (size_t p = 0; p < pages; ++p)
                                if (p * per_page + per_page > static_cast<size_t>(skew) &&
                                    p * per_page < static_cast<size_t>(skew + count))
                                    expected.push_back(p);
                        EXPECT_EQ(written, expected);
                    } else {
                        for (size_t i = 0; i < size; ++i)
                            if (block[i] != mark) {
                                EXPECT_EQ(block[i], 0.0);
                                written.push_back(i);
                            }
                        std::vector<size_t> expected;
                        if (threads > 1) {
                            expected.push_back(skew);
                            for (int i = 1; i < count; ++i)
                                if ((skew + i) % per_page == 0) expected.push_back(skew + i);
                        }
                        EXPECT_EQ(written, expected);
                    }
                    munmap(map, bytes);
                }
            }
}

// A started thread takes no asynchronous signal meant for the host's threads, but the fault
// signals stay open on it, so that a fault in a kernel reaches the host's handler.
struct Masks {
    int blocked[4][3];  // per part: SIGINT, SIGSEGV, SIGFPE blocked
};

void record_mask(void* context, int32_t part, int32_t)
{
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    int* row = static_cast<Masks*>(context)->blocked[part];
    row[0] = sigismember(&now, SIGINT);
    row[1] = sigismember(&now, SIGSEGV);
    row[2] = sigismember(&now, SIGFPE);
}

TEST(Threads, StartedThreadsBlockSignalsButNotFaults)
{
    Masks m = {};
    zq_run_parts(4, record_mask, &m);
    for (int p = 1; p < 4; ++p) {
        EXPECT_EQ(m.blocked[p][0], 1) << "part " << p << ": SIGINT open";
        EXPECT_EQ(m.blocked[p][1], 0) << "part " << p << ": SIGSEGV blocked";
        EXPECT_EQ(m.blocked[p][2], 0) << "part " << p << ": SIGFPE blocked";
    }
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    EXPECT_EQ(sigismember(&now, SIGINT), 0) << "the caller's mask was not restored";
}

}  // namespace
