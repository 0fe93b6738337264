#include "thread_cap.h"

#include <stddef.h>

#if defined(_WIN32)
#  define ZQ_CAP_WIN32 1
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#  define ZQ_CAP_POSIX 1
#  include <sched.h>
#  include <stdlib.h>
#  include <unistd.h>
#endif

int32_t zq_parse_thread_limit(const char* text)
{
    if (text == nullptr) return 0;
    int64_t value = 0;
    int32_t digits = 0;
    for (; text[digits] != '\0'; ++digits) {
        const char c = text[digits];
        if (c < '0' || c > '9' || digits == 10) return 0;
        value = value * 10 + (c - '0');
    }
    if (digits == 0 || value < 1 || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

namespace {

// The set bits of a mask of size bytes.
int32_t count_bits(const unsigned char* mask, size_t size)
{
    int32_t n = 0;
    for (size_t i = 0; i < size; ++i)
        for (unsigned v = mask[i]; v != 0; v &= v - 1) ++n;
    return n;
}

// The value of ZQ_NUM_THREADS as zq_parse_thread_limit reads it; 0 when unset or invalid.
int32_t thread_limit(void)
{
#if defined(ZQ_CAP_WIN32)
    char text[16];
    const DWORD length = GetEnvironmentVariableA("ZQ_NUM_THREADS", text, sizeof text);
    return length > 0 && length < sizeof text ? zq_parse_thread_limit(text) : 0;
#elif defined(ZQ_CAP_POSIX)
    return zq_parse_thread_limit(getenv("ZQ_NUM_THREADS"));
#else
    return 0;
#endif
}

}  // namespace

int32_t zq_available_cpus(void)
{
    int32_t n = 1;
#if defined(ZQ_CAP_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        n = count_bits(reinterpret_cast<const unsigned char*>(&process), sizeof process);
#elif defined(ZQ_CAP_POSIX)
#  if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        n = count_bits(reinterpret_cast<const unsigned char*>(&set), sizeof set);
    } else
#  endif
    {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        n = online > ZQ_MAX_THREADS ? ZQ_MAX_THREADS : static_cast<int32_t>(online);
    }
#endif
    return n < 1 ? 1 : n;
}

int32_t zq_thread_cap(void)
{
    int32_t n = zq_available_cpus();
    const int32_t limit = thread_limit();
    if (limit > 0 && limit < n) n = limit;
    return n > ZQ_MAX_THREADS ? ZQ_MAX_THREADS : n;
}

int32_t zq_thread_cap_for(int32_t wanted)
{
    return wanted > 1 ? zq_thread_cap() : 1;
}
