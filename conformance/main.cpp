// zq_conformance: runs the table of conformance cases through the built MEX files and writes
// every result as bits, for comparison with the same program built for another platform.
//
//   zq_conformance run <mex folder> <mex extension> <output file>
//       Writes, per case, the outputs (shape and the bits of every element, in hex; "nan" for a
//       NaN made by arithmetic; a digest of those for an output of more than 4096 elements) or
//       the error message, and what the host reclaimed.  Also checks
//       the host itself: in checking mode new blocks hold the poison and a refused call leaves
//       nothing behind, and no case leaves an array alive.  Exit status 0 when every check held.
//   zq_conformance probe <past_end | input_write | stale_block>
//       Makes one access that the checking host must turn into a fault; exit status 0 only when
//       that access faulted.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cases.hpp"
#include "host.hpp"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <signal.h>
#  include <unistd.h>
#endif

namespace {

using conformance::Case;
using conformance::Input;

int g_failures = 0;

// Outputs of more elements than this are written as a digest.
const std::size_t kListedElements = 4096;
// The one word that every NaN made by arithmetic counts as in a digest.
const uint64_t kNanWord = 0x7ff8dead0000beefULL;

void fail(const std::string& what)
{
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    ++g_failures;
}

mxArray* make(const Input& in)
{
    if (in.backed > 0)
        return zqh_create_unbacked(in.rows, in.cols, in.backed);
    if (in.sparse)
        return zqh_create_sparse(in.cls, in.rows, in.cols, 1);
    mxArray* a = zqh_create(in.cls, in.rows, in.cols, in.complex_data ? 1 : 0);
    if (!in.bits.empty()) {
        if (in.cls != ZQH_DOUBLE || in.bits.size() != in.rows * in.cols)
            zqh_fatal("conformance table: values do not fit the input");
        std::memcpy(zqh_data(a), in.bits.data(), in.bits.size() * sizeof(uint64_t));
    }
    return a;
}

// In checking mode: a new block is all poison, and an invocation that fails takes back what it
// made.  Written to the output too, so that every platform is seen to run checked.
void check_host(FILE* out)
{
    const int checking = zqh_checking();
    std::fprintf(out, "host checking %d zero_null %d\n", checking, zqh_zero_null());
    if (!checking)
        return;
    zqh_begin_invocation(0, nullptr);
    mxArray* a = mxCreateNumericMatrix_700(3, 2, ZQ_CLASS_DOUBLE, ZQ_REAL);
    const double* data = mxGetPr(a);
    int poisoned = 0;
    for (int i = 0; i < 6; ++i) {
        uint64_t u;
        std::memcpy(&u, &data[i], sizeof u);
        poisoned += u == ZQH_POISON_BITS ? 1 : 0;
    }
    void* loose = mxRealloc(nullptr, 24);
    zqh_reclaimed reclaimed{0, 0};
    mxArray* slot = a;
    zqh_end_invocation(0, 1, &slot, &reclaimed);
    std::fprintf(out, "host poisoned %d of 6, reclaimed %ld arrays %ld blocks\n", poisoned,
                 reclaimed.arrays, reclaimed.blocks);
    if (poisoned != 6) fail("a new block is not all poison");
    if (loose == nullptr || reclaimed.arrays != 1 || reclaimed.blocks != 2)
        fail("a failed invocation did not take back its array and blocks");
}

void run_case(FILE* out, const Case& c, const std::string& mex_dir, const std::string& extension)
{
    std::string error;
    mexhost::Module* module = mexhost::open_function(mex_dir, c.function, extension, &error);
    if (module == nullptr) {
        fail(c.name + ": " + error);
        return;
    }
    const long live_before = zqh_live_arrays();
    std::vector<mexhost::Array> inputs;
    std::vector<const mxArray*> args;
    for (const Input& in : c.inputs) {
        inputs.emplace_back(make(in));
        args.push_back(inputs.back().get());
    }
    mexhost::CallResult r = mexhost::call(module, c.nlhs, args);
    if (r.ok) {
        std::fprintf(out, "%s ok, reclaimed %ld arrays %ld blocks\n", c.name.c_str(), r.reclaimed.arrays,
                     r.reclaimed.blocks);
        for (std::size_t k = 0; k < r.outputs.size(); ++k) {
            const mxArray* a = r.outputs[k].get();
            std::fprintf(out, "  output %zu: %zu x %zu", k + 1, static_cast<std::size_t>(mxGetM(a)),
                         static_cast<std::size_t>(mxGetN(a)));
            const std::vector<double> values = mexhost::values(a);
            // Large outputs as a digest of the same words: FNV-1a over each element's bits, a
            // NaN made by arithmetic counting as one fixed word.
            const bool digest = values.size() > kListedElements;
            uint64_t hash = 0xcbf29ce484222325ULL;
            bool unwritten = false;
            for (double v : values) {
                uint64_t u;
                std::memcpy(&u, &v, sizeof u);
                const bool any_nan = v != v && !c.copies_values;
                if (digest) {
                    const uint64_t word = any_nan ? kNanWord : u;
                    for (int byte = 0; byte < 8; ++byte)
                        hash = (hash ^ ((word >> (8 * byte)) & 0xff)) * 0x100000001b3ULL;
                } else if (any_nan) {
                    std::fprintf(out, " nan");
                } else {
                    std::fprintf(out, " %016" PRIx64, u);
                }
                unwritten = unwritten || (zqh_checking() && u == ZQH_POISON_BITS);
            }
            if (digest)
                std::fprintf(out, " digest %016" PRIx64, hash);
            if (unwritten)
                fail(c.name + ": an output element was left unwritten");
            std::fprintf(out, "\n");
        }
    } else {
        std::fprintf(out, "%s error \"%s\", reclaimed %ld arrays %ld blocks\n", c.name.c_str(),
                     r.message.c_str(), r.reclaimed.arrays, r.reclaimed.blocks);
    }
    r.outputs.clear();
    inputs.clear();
    if (zqh_live_arrays() != live_before)
        fail(c.name + ": arrays left alive");
}

// --- fault probes ------------------------------------------------------------------------------

volatile int g_armed = 0;

void faulted()
{
    static const char armed[] = "faulted as expected\n";
    static const char early[] = "faulted before the probe's access\n";
    if (g_armed) {
        (void)!fwrite(armed, 1, sizeof armed - 1, stderr);
        std::fflush(stderr);
        _exit(0);
    }
    (void)!fwrite(early, 1, sizeof early - 1, stderr);
    _exit(2);
}

#if defined(_WIN32)
LONG CALLBACK on_exception(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
        faulted();
    return EXCEPTION_CONTINUE_SEARCH;
}
void catch_faults() { AddVectoredExceptionHandler(1, on_exception); }
#else
void on_signal(int) { faulted(); }
void catch_faults()
{
    signal(SIGSEGV, on_signal);
    signal(SIGBUS, on_signal);
}
#endif

int probe(const std::string& which)
{
    zqh_set_checking(1);
    catch_faults();
    volatile double sink = 0.0;
    if (which == "past_end") {
        mxArray* a = zqh_create(ZQH_DOUBLE, 3, 1, 0);
        const volatile double* data = static_cast<const double*>(zqh_data(a));
        g_armed = 1;
        sink = data[3];
    } else if (which == "input_write") {
        mxArray* a = zqh_create(ZQH_DOUBLE, 4, 2, 0);
        const mxArray* inputs[] = {a};
        volatile double* data = static_cast<double*>(zqh_data(a));
        zqh_begin_invocation(1, inputs);
        g_armed = 1;
        data[0] = 1.0;
    } else if (which == "stale_block") {
        zqh_begin_invocation(0, nullptr);
        mxArray* a = mxCreateNumericMatrix_700(1, 1, ZQ_CLASS_DOUBLE, ZQ_REAL);
        const volatile double* stale = mxGetPr(a);
        mxSetPr(a, static_cast<double*>(mxRealloc(mxGetPr(a), 64)));
        g_armed = 1;
        sink = stale[0];
    } else {
        std::fprintf(stderr, "unknown probe %s\n", which.c_str());
        return 2;
    }
    g_armed = 0;
    std::fprintf(stderr, "FAIL: probe %s: the access did not fault (read %g)\n", which.c_str(), sink);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "probe" && argc == 3)
        return probe(argv[2]);
    if (mode != "run" || argc != 5) {
        std::fprintf(stderr,
                     "usage: %s run <mex folder> <mex extension> <output file>\n"
                     "       %s probe <past_end|input_write|stale_block>\n",
                     argv[0], argv[0]);
        return 2;
    }
    // Binary mode: the same bytes on every platform, with no carriage returns.
    FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 2;
    }
    check_host(out);
    for (const Case& c : conformance::cases())
        run_case(out, c, argv[2], argv[3]);
    std::fprintf(out, "%zu cases\n", conformance::cases().size());
    std::fclose(out);
    if (g_failures != 0)
        std::fprintf(stderr, "%d checks failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
