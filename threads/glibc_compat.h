// The versions of the GNU C library's thread calls that a MEX file binds to, on x86-64 Linux.
//
// A MEX file built on a recent glibc binds each call to the newest version of its symbol:
// pthread_create, pthread_join and pthread_attr_setstacksize to GLIBC_2.34 (where they moved
// from libpthread into libc) and pthread_sigmask to GLIBC_2.32, which an older glibc does not
// have, so the file would not load there.  Bound to GLIBC_2.2.5, the version of every glibc for
// x86-64, the same calls resolve in libpthread.so.0 before 2.34 and in libc.so.6 from 2.34 on
// (libpthread.so.0 then stays as an empty library): the MEX rule names libpthread.so.0 as needed
// (cmake/modules/ZqMex.cmake), and a test reads the versions a built file requires
// (tests/test_binaries.cpp).  Other targets bind as their toolchain does.
//
// Included once, by the source that makes these calls, after <pthread.h> and <signal.h>.
#ifndef ZQ_THREADS_GLIBC_COMPAT_H
#define ZQ_THREADS_GLIBC_COMPAT_H

#if defined(__linux__) && defined(__GLIBC__) && defined(__x86_64__) && defined(__LP64__)
asm(".symver pthread_create,pthread_create@GLIBC_2.2.5");
asm(".symver pthread_join,pthread_join@GLIBC_2.2.5");
asm(".symver pthread_attr_setstacksize,pthread_attr_setstacksize@GLIBC_2.2.5");
asm(".symver pthread_sigmask,pthread_sigmask@GLIBC_2.2.5");
#endif

#endif
