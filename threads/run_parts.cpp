#include "run_parts.h"

#include <stddef.h>

#if defined(_WIN32)
#  define ZQ_THREADS_WIN32 1
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#  define ZQ_THREADS_POSIX 1
#  include <pthread.h>
#  include <signal.h>

#  include "glibc_compat.h"
#endif

namespace {

// What a started thread runs: one part.
struct Part {
    zq_part_fn fn;
    void* context;
    int32_t part;
    int32_t parts;
};

void run(const Part& p)
{
    p.fn(p.context, p.part, p.parts);
}

}  // namespace

#if defined(ZQ_THREADS_WIN32)

// 32-bit Windows starts a thread with its stack aligned to 4 bytes only, and the kernels' SSE2
// spills need 16: the thread's entry aligns the stack itself, whatever the build's flags.
#  if defined(__GNUC__) && defined(__i386__) && !defined(ZQ_PLAIN)
#    define ZQ_REALIGNS_STACK __attribute__((force_align_arg_pointer))
#  else
#    define ZQ_REALIGNS_STACK
#  endif

namespace {

ZQ_REALIGNS_STACK DWORD WINAPI thread_main(LPVOID argument)
{
    run(*static_cast<const Part*>(argument));
    return 0;
}

}  // namespace

void zq_run_parts(int32_t parts, zq_part_fn fn, void* context)
{
    if (parts < 1) parts = 1;
    if (parts > ZQ_MAX_THREADS) parts = ZQ_MAX_THREADS;
    Part part[ZQ_MAX_THREADS];
    HANDLE thread[ZQ_MAX_THREADS];
    for (int32_t p = 0; p < parts; ++p) {
        part[p] = Part{fn, context, p, parts};
        thread[p] = nullptr;
    }
    for (int32_t p = 1; p < parts; ++p)
        thread[p] = CreateThread(nullptr, ZQ_THREAD_STACK_BYTES, thread_main, &part[p],
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    run(part[0]);
    for (int32_t p = 1; p < parts; ++p)
        if (thread[p] == nullptr) run(part[p]);
    for (int32_t p = 1; p < parts; ++p)
        if (thread[p] != nullptr) {
            WaitForSingleObject(thread[p], INFINITE);
            CloseHandle(thread[p]);
        }
}

#elif defined(ZQ_THREADS_POSIX)

extern "C" {
static void* zq_thread_main(void* argument)
{
    run(*static_cast<const Part*>(argument));
    return nullptr;
}
}

void zq_run_parts(int32_t parts, zq_part_fn fn, void* context)
{
    if (parts < 1) parts = 1;
    if (parts > ZQ_MAX_THREADS) parts = ZQ_MAX_THREADS;
    Part part[ZQ_MAX_THREADS];
    pthread_t thread[ZQ_MAX_THREADS];
    bool started[ZQ_MAX_THREADS];
    for (int32_t p = 0; p < parts; ++p) {
        part[p] = Part{fn, context, p, parts};
        started[p] = false;
    }
    if (parts > 1) {
        pthread_attr_t attr;
        const bool have_attr = pthread_attr_init(&attr) == 0;
        if (have_attr) pthread_attr_setstacksize(&attr, ZQ_THREAD_STACK_BYTES);
        // Started threads inherit the mask: they take no signal meant for the host's threads.
        // The synchronous fault signals stay open: a fault in a kernel must reach the host's
        // handler (a blocked one is undefined behaviour when raised by the fault itself).
        sigset_t all, previous;
        sigfillset(&all);
        const int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
        for (int fault : faults)
            sigdelset(&all, fault);
        const bool masked = pthread_sigmask(SIG_SETMASK, &all, &previous) == 0;
        for (int32_t p = 1; p < parts; ++p)
            started[p] = pthread_create(&thread[p], have_attr ? &attr : nullptr, zq_thread_main, &part[p]) == 0;
        if (masked) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (have_attr) pthread_attr_destroy(&attr);
    }
    run(part[0]);
    for (int32_t p = 1; p < parts; ++p)
        if (!started[p]) run(part[p]);
    for (int32_t p = 1; p < parts; ++p)
        if (started[p]) pthread_join(thread[p], nullptr);
}

#else

void zq_run_parts(int32_t parts, zq_part_fn fn, void* context)
{
    if (parts < 1) parts = 1;
    if (parts > ZQ_MAX_THREADS) parts = ZQ_MAX_THREADS;
    for (int32_t p = 0; p < parts; ++p) fn(context, p, parts);
}

#endif
