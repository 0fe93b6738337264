#include "workers.hpp"

#include <algorithm>

#include "cache_lines.h"

Workers::Workers(int count) : count_(count < 1 ? 1 : count)
{
    for (int p = 1; p < count_; ++p)
        threads_.emplace_back([this, p] { loop(p); });
}

Workers::~Workers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Workers::run(const std::function<void(int, int)>& fn)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &fn;
        pending_ = count_ - 1;
        ++generation_;
    }
    wake_.notify_all();
    fn(0, count_);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
}

void Workers::loop(int part)
{
    uint64_t seen = 0;
    for (;;) {
        const std::function<void(int, int)>* job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            job = job_;
        }
        (*job)(part, count_);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--pending_ == 0) done_.notify_one();
    }
}

void Workers::range(int64_t n, int part, int parts, int64_t* begin, int64_t* end)
{
    const int64_t lines = (n + ZQ_LINE_DOUBLES - 1) / ZQ_LINE_DOUBLES;
    *begin = std::min<int64_t>(n, lines * part / parts * ZQ_LINE_DOUBLES);
    *end = std::min<int64_t>(n, lines * (part + 1) / parts * ZQ_LINE_DOUBLES);
}
