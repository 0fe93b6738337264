// The host calls over Octave's own values (native_bridge.h), and the call of the entry.
//
// Inputs are the caller's octave_values, read where they are: an array of doubles is reached
// through its own block, and only a value with no block of doubles (a range, a diagonal matrix,
// the real part of a complex array) is made into one, once per call, and only as far as the entry
// can read it (see input_data).  Each query answers as Octave's MEX layer answers it for the same
// value, with the one difference the project's MEX build has too (host/octave_mx.cpp): the scalar
// of an empty array is 0.
//
// Arrays and blocks made during a call belong to the call.  A block is allocated with
// std::allocator<double>, uninitialised, which is the allocator of Octave's Array<double>: an
// output whose block holds exactly its elements is adopted by an Array<double> as it is, without
// a copy.  Everything not handed over, and everything of a refused call, is released when the
// call ends.
//
// mexErrMsgTxt, an Octave error inside a host call and an allocation failure all end the call
// the same way: the host call records what happened and jumps (longjmp) back to the wrapper
// below, past the entry's frames, which hold nothing that needs unwinding; the wrapper then
// raises Octave's error, so no exception ever passes through the entry.
#include "native_host.h"

#include <stdint.h>
#if defined(__linux__)
#  include <sys/mman.h>
#endif

#include <algorithm>
#include <exception>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <octave/oct.h>
#include <octave/parse.h>

#include "native_bridge.h"

struct mxArray_tag {
    // An input: the caller's value.  Null for an array made during the call.
    const octave_value* input = nullptr;
    // An input's values as doubles, made on the first mxGetPr when it has no block of doubles.
    NDArray doubles;
    bool has_doubles = false;

    // An array made during the call: its shape and data block.
    octave_idx_type rows = 0;
    octave_idx_type cols = 0;
    double* data = nullptr;
    // What it became when handed to Octave, so that a second slot holding it gets the same value.
    octave_value handed;
};

namespace {

// A block of the call: count doubles from std::allocator<double>.
struct Block {
    double* data;
    size_t count;
};

// One call of the entry.  Lives in the wrapper's frame; releases what it still owns when it ends.
struct Call {
    const char* name = nullptr;
    std::jmp_buf jump;

    // How a call that did not return ended: a refusal's message, or an exception caught inside a
    // host call (Octave's error, an interrupt, an allocation failure), raised again by the wrapper.
    std::string message;
    std::exception_ptr failure;

    std::vector<mxArray_tag> inputs;
    std::vector<std::unique_ptr<mxArray_tag>> made;
    std::vector<Block> blocks;

    Call() = default;
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call()
    {
        std::allocator<double> allocator;
        for (const Block& b : blocks)
            allocator.deallocate(b.data, b.count);
    }
};

// The call in progress.  Host calls come from the calling thread only.
Call* current = nullptr;

[[noreturn]] void end_call()
{
    std::longjmp(current->jump, 1);
}

// Runs f(); an exception it throws is kept for the wrapper and ends the call.  Nothing with a
// destructor is alive in this frame when it jumps.
template <typename F>
auto guarded(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        current->failure = std::current_exception();
    }
    end_call();
}

std::vector<Block>::iterator find_block(Call& call, const void* data)
{
    return std::find_if(call.blocks.begin(), call.blocks.end(),
                        [data](const Block& b) { return b.data == data; });
}

// A large block is backed by huge pages where the system has them: a page fault then zeroes
// 2 MiB at once instead of 4 KiB, which for an output of many megabytes costs more than the work
// that fills it.  Only advice: the block stays std::allocator's, released by Octave as any other.
// Linux alone takes this advice (madvise with MADV_HUGEPAGE); elsewhere a block is left as it is.
#if defined(__linux__) && defined(MADV_HUGEPAGE)
void advise_huge_pages(double* data, size_t count)
{
    const uintptr_t page = 4096;
    const uintptr_t min_bytes = uintptr_t(4) << 20;
    if (count * sizeof(double) < min_bytes)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data + count)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
#else
void advise_huge_pages(double*, size_t) {}
#endif

// A new block of count doubles, uninitialised, owned by the call.
double* new_block(Call& call, size_t count)
{
    call.blocks.reserve(call.blocks.size() + 1);
    double* data = std::allocator<double>().allocate(count);
    advise_huge_pages(data, count);
    call.blocks.push_back({data, count});
    return data;
}

octave_idx_type dimension(int n)
{
    return n < 0 ? 0 : n;
}

// Whether the entries' shape read (read_shape in host/gateway.cpp) accepts an input of count
// elements: at most INT32_MAX of them, and their bytes counted in size_t.
bool within_entry_limits(octave_idx_type count)
{
    return count <= INT32_MAX && static_cast<uint64_t>(count) <= SIZE_MAX / sizeof(double);
}

// The most values an entry reads from an input that it refuses as too large, or never shapes:
// the state-space gains, input_gain and output_gain, are only counted, and the entry reads their
// first K values, K the order of transition, whose K * K elements have passed the shape read.  So
// K * K <= INT32_MAX, and K is at most 46340.  (direct_gain gives its first value; the smoothing
// coefficient comes through mxGetScalar, not mxGetPr.)
constexpr octave_idx_type unshaped_read_limit = 46340;
static_assert(unshaped_read_limit * unshaped_read_limit <= INT32_MAX &&
                  (unshaped_read_limit + 1) * (unshaped_read_limit + 1) > INT32_MAX,
              "the largest K with K * K in an int32_t");

// The first n values of v as doubles, in storage order, taken one element at a time (a complex
// element gives its real part), so that the whole value is never made.  A kind of value that
// gives no single element is made whole instead, as the MEX layer makes it.
NDArray first_values(const octave_value& v, octave_idx_type n)
{
    NDArray values(dim_vector(n, 1));
    double* out = values.fortran_vec();
    for (octave_idx_type k = 0; k < n; ++k) {
        const octave_value e = v.fast_elem_extract(k);
        if (!e.is_defined())
            return v.iscomplex() ? real(v.complex_array_value(true)) : v.array_value(true);
        out[k] = e.iscomplex() ? e.complex_value().real() : e.double_value(true);
    }
    return values;
}

// The real double data of an input, as Octave's MEX layer gives it: the value's own block when it
// has one, otherwise (a range, a diagonal or permutation matrix, the lazy index of find, a complex
// array's real parts) its values made into doubles once.  Null for a value without numeric data.
//
// The entries fetch every data pointer before they read any shape, so the size of what is made
// is settled here, before an entry's own size test, and never by making what the test would
// refuse.  A value of at most INT32_MAX elements (what the shape read accepts) is made whole: the
// entry may read all of it.  A larger one is made no further than unshaped_read_limit values,
// element by element, without the whole ever being made (a range of 2^31 values, eye(50000) as a
// diagonal matrix): the entry either refuses it at its shape read, with its "too large for 32-bit
// indexing" message, or reads at most that many values of it, the first K of a gain.  Its own
// block, when it has one, is left unread (a lazy index would make its whole value to give one).
// So no entry reads past what was made, and what it reads is the value's own.  The element count
// that mxGetNumberOfElements gives stays the value's, so a gain's count test is unchanged.
double* input_data(mxArray_tag& a)
{
    const octave_value& v = *a.input;
    const bool whole = within_entry_limits(v.numel());
    if (whole && !v.iscomplex()) {
        if (const void* data = v.mex_get_data())
            return static_cast<double*>(const_cast<void*>(data));
    }
    if (!a.has_doubles) {
        if (!(v.isnumeric() || v.islogical() || v.is_string()))
            return nullptr;
        if (!whole)
            a.doubles = first_values(v, std::min(v.numel(), unshaped_read_limit));
        else if (v.iscomplex())
            a.doubles = real(v.complex_array_value(true));
        else
            a.doubles = v.array_value(true);
        a.has_doubles = true;
    }
    return const_cast<double*>(a.doubles.data());
}

// What a made array becomes in Octave: its block adopted when it holds exactly its elements,
// otherwise its elements copied.
octave_value hand_over(Call& call, mxArray_tag& a)
{
    if (a.input)
        return *a.input;
    if (a.handed.is_defined())
        return a.handed;
    const dim_vector dims(a.rows, a.cols);
    const size_t count = static_cast<size_t>(a.rows) * static_cast<size_t>(a.cols);
    auto block = find_block(call, a.data);
    if (block != call.blocks.end() && block->count == count) {
        Array<double> values(a.data, dims);
        call.blocks.erase(block);
        a.handed = NDArray(values);
    } else {
        NDArray values(dims, 0.0);
        if (a.data && count > 0)
            std::copy_n(a.data, count, values.fortran_vec());
        a.handed = values;
    }
    return a.handed;
}

// Restores the call in progress when a call ends, however it ends.
struct CurrentCall {
    Call* saved;
    explicit CurrentCall(Call* call) : saved(current) { current = call; }
    ~CurrentCall() { current = saved; }
    CurrentCall(const CurrentCall&) = delete;
    CurrentCall& operator=(const CurrentCall&) = delete;
};

}  // namespace

octave_value_list zq_native_call(const char* name, const octave_value_list& args, int nargout)
{
    Call call;
    call.name = name;
    const int nrhs = args.length();
    call.inputs.resize(nrhs);
    std::vector<const mxArray_tag*> prhs(nrhs);
    for (int i = 0; i < nrhs; ++i) {
        call.inputs[i].input = &args(i);
        prhs[i] = &call.inputs[i];
    }
    // The scratch matrices of the state-space filter and two outputs: room for all of them, so
    // that a host call seldom has to grow a list.
    call.made.reserve(8);
    call.blocks.reserve(8);
    std::vector<mxArray_tag*> plhs(std::max(nargout, 1), nullptr);

    bool returned;
    {
        CurrentCall in_progress(&call);
        returned = zq_native::run_entry(&call.jump, nargout, plhs.data(), nrhs, prhs.data());
    }

    if (!returned) {
        if (call.failure)
            std::rethrow_exception(call.failure);
        // As Octave's MEX layer raises a MEX file's message.
        const std::string& m = call.message;
        if (m.empty())
            error(" ");
        if (m.back() == '\n')
            error("%s: %s\n", name, m.substr(0, m.size() - 1).c_str());
        error("%s: %s", name, m.c_str());
    }

    int count = std::max(nargout, 0);
    if (count == 0 && plhs[0])
        count = 1;
    octave_value_list out(count);
    for (int i = 0; i < count; ++i) {
        if (plhs[i])
            out(i) = hand_over(call, *plhs[i]);
    }
    return out;
}

std::string zq_native_help(const std::string& oct_path, const char* name)
{
    const size_t slash = oct_path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : oct_path.substr(0, slash);
    const std::string file = folder + "/" + name + ".m";
    if (!std::ifstream(file))
        return "";
    try {
        const octave_value_list text = octave::feval("get_help_text_from_file", octave_value(file), 1);
        return text.length() > 0 && text(0).is_string() ? text(0).string_value() : "";
    } catch (const octave::execution_exception&) {
        return "";   // the function then has no help, as with no help file
    }
}

// ---------------------------------------------------------------------------------------------
// The host calls.

namespace zq_native {

double* get_pr(const mxArray_tag* array)
{
    mxArray_tag& a = const_cast<mxArray_tag&>(*array);
    if (!a.input)
        return a.data;
    return guarded([&] { return input_data(a); });
}

size_t get_m(const mxArray_tag* array)
{
    if (!array->input)
        return static_cast<size_t>(array->rows);
    return guarded([&] { return static_cast<size_t>(array->input->rows()); });
}

size_t get_n(const mxArray_tag* array)
{
    if (!array->input)
        return static_cast<size_t>(array->cols);
    return guarded([&] {
        // The columns run on through the later dimensions, as the MEX layer counts them.
        const dim_vector dims = array->input->dims();
        int64_t n = 1;
        for (int k = 1; k < dims.ndims(); ++k)
            n *= dims(k);
        return static_cast<size_t>(n);
    });
}

size_t get_number_of_elements(const mxArray_tag* array)
{
    if (!array->input)
        return static_cast<size_t>(array->rows) * static_cast<size_t>(array->cols);
    return guarded([&] { return static_cast<size_t>(array->input->numel()); });
}

double get_scalar(const mxArray_tag* array)
{
    if (!array->input)
        return array->rows > 0 && array->cols > 0 ? array->data[0] : 0.0;
    return guarded([&] {
        const octave_value& v = *array->input;
        if (v.numel() == 0)
            return 0.0;
        if (v.issparse()) {
            // The first stored element, as the MEX layer reads a sparse array (its real part when
            // complex); none stored gives 0.
            if (v.nnz() == 0)
                return 0.0;
            const void* data = v.mex_get_data();
            if (v.islogical())
                return static_cast<const bool*>(data)[0] ? 1.0 : 0.0;
            return static_cast<const double*>(data)[0];
        }
        return v.scalar_value(true);
    });
}

// A test of an array's class or kind: made answers it for an array this host made (a real double
// matrix), test(value) for an input.
template <typename Test>
bool input_is(const mxArray_tag* array, bool made, Test test)
{
    if (!array->input)
        return made;
    return guarded([&] { return test(*array->input); });
}

bool is_double(const mxArray_tag* array)
{
    return input_is(array, true, [](const octave_value& v) { return v.is_double_type(); });
}

bool is_complex(const mxArray_tag* array)
{
    return input_is(array, false, [](const octave_value& v) { return v.iscomplex(); });
}

bool is_sparse(const mxArray_tag* array)
{
    return input_is(array, false, [](const octave_value& v) { return v.issparse(); });
}

bool is_numeric(const mxArray_tag* array)
{
    return input_is(array, true, [](const octave_value& v) { return v.isnumeric(); });
}

bool is_logical(const mxArray_tag* array)
{
    return input_is(array, false, [](const octave_value& v) { return v.islogical(); });
}

bool is_char(const mxArray_tag* array)
{
    return input_is(array, false, [](const octave_value& v) { return v.is_string(); });
}

mxArray_tag* create_numeric_matrix(int rows, int cols, int class_id, int complexity)
{
    if (class_id != class_double || complexity != complexity_real)
        refuse("the native Octave host makes real double arrays only.");
    return guarded([&] {
        Call& call = *current;
        call.made.reserve(call.made.size() + 1);
        auto array = std::make_unique<mxArray_tag>();
        array->rows = dimension(rows);
        array->cols = dimension(cols);
        const size_t count = static_cast<size_t>(array->rows) * static_cast<size_t>(array->cols);
        // Zeros, as a new array of the MEX layer holds.
        array->data = new_block(call, count);
        std::fill_n(array->data, count, 0.0);
        call.made.push_back(std::move(array));
        return call.made.back().get();
    });
}

void set_m(mxArray_tag* array, int rows)
{
    if (!array->input)
        array->rows = dimension(rows);
}

void set_n(mxArray_tag* array, int cols)
{
    if (!array->input)
        array->cols = dimension(cols);
}

void* realloc_block(void* block, size_t bytes)
{
    return guarded([&] {
        Call& call = *current;
        const size_t count = bytes / sizeof(double) + (bytes % sizeof(double) != 0);
        auto old = find_block(call, block);
        if (old == call.blocks.end())
            return static_cast<void*>(new_block(call, count));
        // A block of the call: its contents carried over as far as both hold them.
        const Block before = *old;
        double* data = new_block(call, count);
        std::copy_n(before.data, std::min(before.count, count), data);
        call.blocks.erase(find_block(call, before.data));
        std::allocator<double>().deallocate(before.data, before.count);
        return static_cast<void*>(data);
    });
}

void set_pr(mxArray_tag* array, double* block)
{
    if (!array->input)
        array->data = block;
}

void refuse(const char* message)
{
    try {
        current->message = message ? message : "";
    } catch (...) {
        current->failure = std::current_exception();
    }
    end_call();
}

}  // namespace zq_native
