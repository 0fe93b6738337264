// The embedded host: a small MEX host of the project's own.
//
// libmx implements the array calls that MEX files import (see host/mex_api.h; libmx.cpp) and,
// below, the host's side of them: making arrays for a caller, and opening and closing
// invocations (host_calls.cpp).  Both work through the registry of arrays and blocks, which
// keeps the call trace (registry.h), and it takes its blocks from one of two allocators behind
// one interface (allocator.h): the checking allocator in checking mode, the pooled one outside
// it.  libmex implements mexErrMsgTxt.  The loader (mexhost_loader) opens a MEX file and calls it.
//
// Checking mode, for tests, makes faults loud:
//   - every block handed out is filled with ZQH_POISON first, so an element left unwritten shows;
//   - mxRealloc always moves the block and poisons the old one, which stays unusable (no access)
//     until the invocation ends, so a stale data pointer faults;
//   - every block ends at a page boundary followed by an inaccessible page, so reading or writing
//     past the end of any array faults;
//   - during a call every input's data is read-only and its header frozen, so a write into an
//     input faults, and a shape or data change of an input aborts the process;
//   - a resize to 0 bytes gives a null block or, with zero_null off, a non-null block that
//     faults on any access.
// Outside checking mode blocks come from an aligned allocator (64 bytes; 2 MiB with transparent
// huge pages from 4 MiB on), a resize keeps the contents, and released blocks of 256 KiB or more
// are kept for reuse, up to 1 GiB in all (past that, the earliest kept are freed).  The kept
// blocks are handed out in this order: a new block of 256 KiB or more is the earliest released
// of the kept blocks whose size is at least its own (the block offset included) and at most a
// quarter of its own more; when there is none, a fresh block.  So calls that each release a
// block and make one of the same size take the kept blocks of that size in turn, earliest first,
// and a block comes back only after every block of its size kept before it.
#ifndef ZQ_MEXHOST_H
#define ZQ_MEXHOST_H

#include <stddef.h>
#include <stdint.h>

#include "mex_api.h"

#if defined(_WIN32)
#  define ZQH_API __declspec(dllexport)
#else
#  define ZQH_API __attribute__((visibility("default")))
#endif

extern "C" {

// Bits of the poison that fills new blocks in checking mode: a signalling NaN that no arithmetic
// produces (arithmetic on it gives a quiet NaN).
#define ZQH_POISON_BITS 0x7ff4dead0badf00dULL

typedef enum {
    ZQH_DOUBLE,
    ZQH_SINGLE,
    ZQH_INT32,
    ZQH_LOGICAL,
    ZQH_CHAR,
    ZQH_CELL,    // containers: their data is handles, never numbers
    ZQH_STRUCT,
} zqh_class;

// Settings; read once from the environment (ZQ_HOST_CHECKING=1, ZQ_HOST_ZERO_NULL=0/1) and
// changeable at any time outside a call.
ZQH_API void zqh_set_checking(int on);
ZQH_API int zqh_checking(void);
ZQH_API void zqh_set_zero_null(int on);
ZQH_API int zqh_zero_null(void);
// Outside checking mode, the data of every block made from now on starts `bytes` past an aligned
// start (0 by default; 16 places it as a C library's malloc places a large block).
ZQH_API void zqh_set_block_offset(size_t bytes);

// Arrays made by the caller, outside any invocation, and owned by it until zqh_destroy.
// A full array's data is rows * cols elements of the class's width, zero-filled; a complex one
// has an imaginary block of the same size; a sparse one holds nonzero_capacity values (doubles
// or logicals only).
ZQH_API mxArray* zqh_create(zqh_class cls, size_t rows, size_t cols, int complex_data);
ZQH_API mxArray* zqh_create_sparse(zqh_class cls, size_t rows, size_t cols, size_t nonzero_capacity);
// A double array whose shape is given but whose data is only its first `backed` elements
// (followed by an inaccessible page in checking mode): for shapes too large to allocate.
ZQH_API mxArray* zqh_create_unbacked(size_t rows, size_t cols, size_t backed);
ZQH_API void zqh_destroy(mxArray* array);

ZQH_API zqh_class zqh_class_of(const mxArray* array);
// The real data block, and the imaginary one (null unless complex).
ZQH_API void* zqh_data(const mxArray* array);
ZQH_API void* zqh_imag_data(const mxArray* array);
// Number of elements stored in the data block (rows * cols, or a sparse array's capacity).
ZQH_API size_t zqh_stored(const mxArray* array);

// Arrays and blocks the host has alive now, whoever owns them.
ZQH_API long zqh_live_arrays(void);
ZQH_API long zqh_live_blocks(void);

// What the host reclaimed when an invocation ended.
typedef struct {
    long arrays;  // arrays made during the call and not handed to the caller
    long blocks;  // blocks made during the call and not handed to the caller
} zqh_reclaimed;

// Invocation bracket, used by the loader.  zqh_begin_invocation freezes the inputs (checking
// mode).  zqh_end_invocation thaws them; when ok, the arrays in outputs[0 .. count-1] pass to the
// caller, and every other array and block made during the call is reclaimed; when not ok,
// everything made during the call is reclaimed and the outputs are set to null.
ZQH_API void zqh_begin_invocation(int nrhs, const mxArray* const* inputs);
ZQH_API void zqh_end_invocation(int ok, int count, mxArray** outputs, zqh_reclaimed* reclaimed);

// Call trace: while on, every libmx call a MEX file makes during an invocation is recorded as
// "name(array)", where array is in1, in2, ... for the inputs and new1, new2, ... for the arrays
// made during the call, in the order made (for mxRealloc, the array whose data block it was
// given).  zqh_trace gives the calls of the last invocation, separated by single spaces.
ZQH_API void zqh_set_trace(int on);
ZQH_API const char* zqh_trace(void);

// libmex: where mexErrMsgTxt returns to, and the message it was given.
typedef void (*zqh_error_handler)(void* context);
ZQH_API void zqh_set_error_handler(zqh_error_handler handler, void* context);
ZQH_API const char* zqh_error_message(void);

// Ends the process with a message on stderr: the MEX file broke the host's rules.
[[noreturn]] ZQH_API void zqh_fatal(const char* what);

}  // extern "C"

#endif
