// A fixed set of threads for the all-core limits: started once, woken for each pass, so that a
// pass measures the machine and not the start of its threads.
#ifndef ZQ_BENCH_WORKERS_HPP
#define ZQ_BENCH_WORKERS_HPP

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Workers {
public:
    // count threads in all, the calling thread included (count >= 1).
    explicit Workers(int count);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int count() const { return count_; }

    // fn(part, count) for part = 0 .. count - 1 at once, part 0 on the calling thread; returns
    // when all have returned.
    void run(const std::function<void(int part, int count)>& fn);

    // [begin, end) of part p of n items split into `parts`, in whole cache lines of doubles.
    static void range(int64_t n, int part, int parts, int64_t* begin, int64_t* end);

private:
    void loop(int part);

    int count_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int, int)>* job_ = nullptr;
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool stop_ = false;
};

#endif
