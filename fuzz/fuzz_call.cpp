#include "fuzz_call.hpp"

#include "double_bits.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zqfuzz {

namespace {

using zqtest::bits;
using zqtest::from_bits;

const double kSpecials[32] = {
    0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0,
    0.1, -0.1, 1.0 / 3.0, 0.9,
    std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
    std::numeric_limits<double>::min(), -std::numeric_limits<double>::min(),
    std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
    from_bits(0x000fffffffffffffULL),                      // the largest subnormal
    from_bits(0x8000000000000003ULL),
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    from_bits(0x7ff0000000000001ULL),                      // a signalling NaN
    from_bits(0x7ff8deadbeef0001ULL),                      // a quiet NaN with a payload
    1.0 + std::numeric_limits<double>::epsilon(), 1.0 - std::numeric_limits<double>::epsilon() / 2,
    1e300, -1e-300, 1e154, 3.0,
};

const int32_t kInt32Max = std::numeric_limits<int32_t>::max();

size_t element_size(Kind kind)
{
    switch (kind) {
    case Kind::single: case Kind::int32: return 4;
    case Kind::logical: case Kind::sparse_logical: return 1;
    case Kind::char16: return 2;
    default: return 8;
    }
}

zqh_class class_of(Kind kind)
{
    switch (kind) {
    case Kind::single: return ZQH_SINGLE;
    case Kind::int32: return ZQH_INT32;
    case Kind::logical: case Kind::sparse_logical: return ZQH_LOGICAL;
    case Kind::char16: return ZQH_CHAR;
    default: return ZQH_DOUBLE;
    }
}

const char* kind_name(Kind kind)
{
    switch (kind) {
    case Kind::real_double: return "double";
    case Kind::single: return "single";
    case Kind::int32: return "int32";
    case Kind::logical: return "logical";
    case Kind::char16: return "char";
    case Kind::complex_double: return "complex";
    case Kind::sparse_double: return "sparse";
    case Kind::sparse_logical: return "sparse logical";
    case Kind::unbacked: return "unbacked";
    }
    return "?";
}

void fill(Bytes& in, Input& a)
{
    const size_t width = element_size(a.kind);
    a.data.assign(a.stored * width, 0);
    if (width == 8) {
        for (size_t i = 0; i < a.stored; ++i) {
            const double v = in.value();
            std::memcpy(&a.data[i * 8], &v, 8);
        }
    } else {
        for (uint8_t& b : a.data)
            b = in.raw();
    }
    if (a.kind == Kind::complex_double) {
        a.imag.assign(a.stored * 8, 0);
        for (size_t i = 0; i < a.stored; ++i) {
            const double v = in.value();
            std::memcpy(&a.imag[i * 8], &v, 8);
        }
    }
}

Input make(Bytes& in, const char* name, Kind kind, size_t rows, size_t cols)
{
    Input a;
    a.kind = kind;
    a.rows = rows;
    a.cols = cols;
    if (kind == Kind::sparse_double || kind == Kind::sparse_logical)
        a.stored = in.field(name, "stored", 0) % 3;
    else if (kind == Kind::unbacked)
        a.stored = 16;
    else
        a.stored = rows * cols;
    fill(in, a);
    return a;
}

[[noreturn]] void finding(const std::string& function, const Call& call, const std::string& what)
{
    std::fprintf(stderr, "\n*** %s: %s\n    nlhs %d, checking %d, zero_null %d, %zu inputs:\n", function.c_str(),
                 what.c_str(), call.nlhs, call.checking ? 1 : 0, call.zero_null ? 1 : 0, call.inputs.size());
    for (const Input& a : call.inputs) {
        std::fprintf(stderr, "      %s %zu x %zu%s:", kind_name(a.kind), a.rows, a.cols,
                     a.same_as >= 0 ? (" (input " + std::to_string(a.same_as + 1) + " again)").c_str() : "");
        if (a.real_double())
            for (size_t i = 0; i < a.stored && i < 12; ++i)
                std::fprintf(stderr, " %.17g", a.at(i));
        std::fprintf(stderr, "\n");
    }
    std::fflush(stderr);
    std::abort();
}

// An element matches when its bits are the reference's, or when both are NaN, the reference's
// made by arithmetic and the function's not the poison of an unwritten element.
bool same(double got, double want, bool copied)
{
    if (bits(got) == bits(want))
        return true;
    return !copied && got != got && want != want && bits(got) != ZQH_POISON_BITS;
}

}  // namespace

uint8_t Bytes::next(uint8_t wanted)
{
    if (seed_ != nullptr) {
        out_.push_back(wanted);
        return wanted;
    }
    return pos_ < size_ ? data_[pos_++] : 0;
}

// A seed's value and data bytes step through every byte but 255 in a fixed order, whatever they
// stand for: about one in eight picks a special value.
uint8_t Bytes::generated()
{
    return static_cast<uint8_t>((40 + 97 * out_.size()) % 255);
}

uint8_t Bytes::field(const char* scope, const char* name, uint8_t canonical)
{
    if (seed_ == nullptr)
        return next(0);
    const std::string key = scope != nullptr ? std::string(scope) + "." + name : std::string(name);
    const auto it = seed_->find(key);
    if (it == seed_->end())
        return next(canonical);
    read_.insert(key);
    return next(static_cast<uint8_t>(it->second));
}

uint64_t Bytes::u64()
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<uint64_t>(next(0)) << (8 * i);
    return u;
}

double Bytes::value()
{
    const uint8_t b = next(seed_ != nullptr ? generated() : 0);
    if (b < 32)
        return kSpecials[b];
    if (b == 255)
        return from_bits(u64());
    return (static_cast<int>(b) - 144) / 8.0;
}

uint8_t Bytes::raw()
{
    return next(seed_ != nullptr ? generated() : 0);
}

std::vector<std::string> Bytes::unread() const
{
    std::vector<std::string> keys;
    if (seed_ != nullptr)
        for (const auto& choice : *seed_)
            if (read_.count(choice.first) == 0)
                keys.push_back(choice.first);
    return keys;
}

bool Input::too_large() const
{
    const uint64_t limit = static_cast<uint64_t>(kInt32Max);
    return rows > limit || cols > limit || static_cast<uint64_t>(rows) * cols > limit;
}

double Input::at(size_t i) const
{
    double v;
    std::memcpy(&v, &data[i * 8], 8);
    return v;
}

std::vector<double> Input::first(size_t n) const
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = at(i);
    return v;
}

double Input::scalar() const
{
    if (stored == 0 || rows == 0 || cols == 0)
        return 0.0;
    switch (kind) {
    case Kind::single: { float f; std::memcpy(&f, data.data(), 4); return f; }
    case Kind::int32: { int32_t i; std::memcpy(&i, data.data(), 4); return i; }
    case Kind::logical: case Kind::sparse_logical: return data[0] != 0 ? 1.0 : 0.0;
    case Kind::char16: { uint16_t c; std::memcpy(&c, data.data(), 2); return c; }
    default: return at(0);
    }
}

const std::vector<Shape>& huge_shapes()
{
    const size_t big = size_t{1} << 31;
    static const std::vector<Shape> shapes = {
        {46341, 46341},            // both counts fit, their product does not
        {big, 1}, {1, big},        // one count just past
        {big - 1, 2}, {2, big - 1},
        {65536, 32768},
        {3000000000u, 0}, {0, 3000000000u},   // no elements, but a count past 32 bits
        {big, big},
    };
    return shapes;
}

Input decode_input(Bytes& in, const char* name, size_t rows, size_t cols)
{
    const uint8_t kind = in.field(name, "kind", AS_DOUBLE) % 32;
    if (kind < AS_SINGLE)
        return make(in, name, Kind::real_double, rows, cols);
    switch (kind) {
    case AS_SINGLE: return make(in, name, Kind::single, rows, cols);
    case AS_INT32: return make(in, name, Kind::int32, rows, cols);
    case AS_LOGICAL: return make(in, name, Kind::logical, rows, cols);
    case AS_CHAR: return make(in, name, Kind::char16, rows, cols);
    case AS_COMPLEX: return make(in, name, Kind::complex_double, rows, cols);
    case AS_SPARSE: return make(in, name, Kind::sparse_double, rows, cols);
    case AS_SPARSE_LOGICAL: return make(in, name, Kind::sparse_logical, rows, cols);
    case AS_HUGE: {
        const Shape s = huge_shapes()[in.field(name, "huge", 0) % huge_shapes().size()];
        return make(in, name, Kind::unbacked, s.rows, s.cols);
    }
    case ONE_ROW_MORE: return make(in, name, Kind::real_double, rows + 1, cols);
    case ONE_COL_MORE: return make(in, name, Kind::real_double, rows, cols + 1);
    default: {
        const size_t r = in.field(name, "rows", 0) % 5, c = in.field(name, "cols", 0) % 5;
        return make(in, name, Kind::real_double, r, c);
    }
    }
}

void decode_host(Bytes& in, Call& call)
{
    const uint8_t b = in.field(nullptr, "host", 0);
    call.zero_null = (b & HOST_NONNULL_EMPTY) == 0;
    call.checking = (b & HOST_ORDINARY) != HOST_ORDINARY;
}

void decode_counts(Bytes& in, int exact_inputs, int exact_outputs, int* nrhs, int* nlhs)
{
    const uint8_t i = in.field(nullptr, "inputs", 1), o = in.field(nullptr, "outputs", 1);
    *nrhs = (i & 7) != 0 ? exact_inputs : (i >> 3) % 9;
    *nlhs = (o & 7) != 0 ? exact_outputs : (o >> 3) % 4;
}

void fit_inputs(Bytes& in, Call& call, int nrhs)
{
    if (call.inputs.size() > static_cast<size_t>(nrhs))
        call.inputs.resize(static_cast<size_t>(nrhs));
    while (call.inputs.size() < static_cast<size_t>(nrhs)) {
        const std::string name = "input" + std::to_string(call.inputs.size() + 1);
        const size_t r = in.field(name.c_str(), "rows", 0) % 4, c = in.field(name.c_str(), "cols", 0) % 4;
        call.inputs.push_back(decode_input(in, name.c_str(), r, c));
    }
}

void decode_alias(Bytes& in, Call& call)
{
    const size_t n = call.inputs.size();
    if (in.field(nullptr, "alias", 0) % 8 != ALIAS_EARLIER || n < 2)
        return;
    const size_t to = 1 + in.field(nullptr, "alias_to", 0) % (n - 1);
    const size_t from = in.field(nullptr, "alias_from", 0) % to;
    const int source = call.inputs[from].same_as >= 0 ? call.inputs[from].same_as : static_cast<int>(from);
    call.inputs[to] = call.inputs[static_cast<size_t>(source)];
    call.inputs[to].same_as = source;
}

Expected Expected::refused(std::string message, long arrays_made)
{
    Expected e;
    e.ok = false;
    e.message = std::move(message);
    e.arrays_made = arrays_made;
    return e;
}

Expected Expected::success(std::vector<Output> outputs)
{
    Expected e;
    e.ok = true;
    e.outputs = std::move(outputs);
    return e;
}

mexhost::Module* module(const std::string& function)
{
    return mexhost::require_function(ZQ_MEX_DIR, function, ZQ_MEX_EXTENSION);
}

Outcome check_call(const std::string& function, const Call& call, const Expected& want)
{
    mexhost::Module* m = module(function);
    static const bool trace = std::getenv("ZQ_FUZZ_TRACE") != nullptr;
    if (trace)
        std::printf("%s: %s\n", function.c_str(), want.ok ? "ok" : want.message.c_str());
    zqh_set_checking(call.checking ? 1 : 0);
    zqh_set_zero_null(call.zero_null ? 1 : 0);
    const long arrays_before = zqh_live_arrays();
    const long blocks_before = zqh_live_blocks();
    Outcome got;
    {
        std::vector<mexhost::Array> own;
        std::vector<const mxArray*> args;
        for (const Input& a : call.inputs) {
            if (a.same_as >= 0) {
                args.push_back(args[static_cast<size_t>(a.same_as)]);
                continue;
            }
            mxArray* array;
            if (a.kind == Kind::sparse_double || a.kind == Kind::sparse_logical)
                array = zqh_create_sparse(class_of(a.kind), a.rows, a.cols, a.stored);
            else if (a.kind == Kind::unbacked)
                array = zqh_create_unbacked(a.rows, a.cols, a.stored);
            else
                array = zqh_create(class_of(a.kind), a.rows, a.cols, a.kind == Kind::complex_double);
            if (!a.data.empty())
                std::memcpy(zqh_data(array), a.data.data(), a.data.size());
            if (!a.imag.empty())
                std::memcpy(zqh_imag_data(array), a.imag.data(), a.imag.size());
            own.emplace_back(array);
            args.push_back(array);
        }

        mexhost::CallResult r = mexhost::call(m, call.nlhs, args);
        got = Outcome{r.ok, r.message};

        for (size_t k = 0; k < call.inputs.size(); ++k) {
            const Input& a = call.inputs[k];
            const bool same_shape = mxGetM(args[k]) == a.rows && mxGetN(args[k]) == a.cols;
            const bool same_real = a.data.empty() || std::memcmp(zqh_data(args[k]), a.data.data(), a.data.size()) == 0;
            const bool same_imag = a.imag.empty() || std::memcmp(zqh_imag_data(args[k]), a.imag.data(), a.imag.size()) == 0;
            if (!same_shape || !same_real || !same_imag)
                finding(function, call, "input " + std::to_string(k + 1) + " was changed");
        }

        if (!want.ok) {
            if (r.ok)
                finding(function, call, "accepted a call it must refuse with \"" + want.message + "\"");
            if (r.message != want.message)
                finding(function, call, "refused with \"" + r.message + "\", expected \"" + want.message + "\"");
            if (r.reclaimed.arrays != want.arrays_made)
                finding(function, call, "made " + std::to_string(r.reclaimed.arrays) + " arrays before refusing, expected " +
                                            std::to_string(want.arrays_made));
        } else {
            if (!r.ok)
                finding(function, call, "refused a call it must accept: \"" + r.message + "\"");
            if (r.outputs.size() != want.outputs.size())
                finding(function, call, "returned " + std::to_string(r.outputs.size()) + " outputs");
            for (size_t k = 0; k < want.outputs.size(); ++k) {
                const mxArray* got = r.outputs[k].get();
                const Output& w = want.outputs[k];
                const std::string which = "output " + std::to_string(k + 1);
                if (zqh_class_of(got) != ZQH_DOUBLE || zqh_imag_data(got) != nullptr || mxIsSparse(got))
                    finding(function, call, which + " is not a real double matrix");
                if (mxGetM(got) != w.rows || mxGetN(got) != w.cols)
                    finding(function, call, which + " is " + std::to_string(mxGetM(got)) + " x " +
                                                std::to_string(mxGetN(got)) + ", expected " +
                                                std::to_string(w.rows) + " x " + std::to_string(w.cols));
                if (w.values.empty())
                    continue;
                if (zqh_stored(got) < w.values.size())
                    finding(function, call, which + " has too small a data block");
                const double* data = static_cast<const double*>(zqh_data(got));
                for (size_t i = 0; i < w.values.size(); ++i) {
                    if (!same(data[i], w.values[i], w.copied[i])) {
                        char text[160];
                        std::snprintf(text, sizeof text, "%s element %zu is %.17g (0x%016" PRIx64 "), expected %.17g (0x%016" PRIx64 ")",
                                      which.c_str(), i, data[i], bits(data[i]), w.values[i], bits(w.values[i]));
                        finding(function, call, text);
                    }
                }
            }
        }
    }
    if (zqh_live_arrays() != arrays_before || zqh_live_blocks() != blocks_before)
        finding(function, call, "the host's live arrays or blocks did not return to their count before the call");
    return got;
}

}  // namespace zqfuzz
