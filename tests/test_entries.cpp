// What the entries do alike, one table across the functions: the refusal of every input read
// as a matrix that is not a real double matrix, or whose counts pass 32 bits; and the host calls
// an accepted call makes, in their order.
#include "support.hpp"

#include <sstream>

namespace {

using namespace zqtest;

struct Function {
    const char* name;
    int nlhs;
    // The inputs read as real double matrices: position and name, in input order.
    std::vector<std::pair<size_t, std::string>> matrices;
    // Those whose shape is read (and so is refused past 32 bits).
    std::vector<size_t> shaped;
};

const std::vector<Function>& functions()
{
    static const std::vector<Function> all = {
        {"zq_statefilter_stream", 2,
         {{0, "transition"}, {1, "input_gain"}, {2, "output_gain"}, {3, "direct_gain"}, {4, "X"}, {5, "Z"}},
         {0, 4, 5}},
        {"zq_sosfilter_stream", 2, {{0, "sos"}, {1, "X"}, {2, "Z"}}, {0, 1, 2}},
        {"zq_expsmooth_low", 2, {{1, "X"}, {2, "Z"}}, {1, 2}},
        {"zq_expsmooth_high", 2, {{1, "X"}, {2, "Z"}}, {1, 2}},
        {"zq_bcast_plus", 1, {{0, "X"}, {1, "V"}}, {0, 1}},
        {"zq_bcast_times", 1, {{0, "X"}, {1, "V"}}, {0, 1}},
    };
    return all;
}

std::vector<const mxArray*> args_of(const std::vector<Array>& own)
{
    std::vector<const mxArray*> args;
    for (const Array& a : own)
        args.push_back(a.get());
    return args;
}

// Every way an input can fail to be a real full double matrix, in its place: refused with that
// input's message.  With every such input of a call bad at once, the first one's.
TEST(Entries, InputsThatAreNotRealDoubleMatricesAreRefused)
{
    for (const Function& f : functions())
        for (BadKind kind : bad_kinds()) {
            std::vector<Array> all_bad = passing_inputs(f.name);
            for (const auto& [position, name] : f.matrices) {
                std::vector<Array> own = passing_inputs(f.name);
                const size_t r = rows(own[position].get()), c = cols(own[position].get());
                own[position] = bad_array(kind, r, c);
                all_bad[position] = bad_array(kind, r, c);
                EXPECT_EQ(call_refused(f.name, f.nlhs, args_of(own)), name + " must be a real double matrix.")
                    << f.name << ": " << name << " as " << bad_kind_name(kind);
            }
            EXPECT_EQ(call_refused(f.name, f.nlhs, args_of(all_bad)),
                      f.matrices.front().second + " must be a real double matrix.")
                << f.name << ": every input as " << bad_kind_name(kind);
        }
}

// Every input whose shape is read, given a row, column or element count past 2^31 - 1 (made
// without its data): refused with its message before anything is made, and nothing left behind.
TEST(Entries, ShapesPastThirtyTwoBitsAreRefusedBeforeAnythingIsMade)
{
    const size_t big = size_t{1} << 31;
    const struct { size_t rows, cols; } shapes[] = {
        {big, 1}, {1, big}, {big, 2}, {3, big}, {big - 1, 2}, {2 * big, 2}, {3000000000u, 0}, {big, big},
        {46341, 46341}, {65536, 65536}, {65536, 32768}, {3, size_t{1} << 30},
    };
    for (const Function& f : functions())
        for (size_t position : f.shaped)
            for (const auto& shape : shapes) {
                std::string name;
                for (const auto& m : f.matrices)
                    if (m.first == position) name = m.second;
                std::vector<Array> own = passing_inputs(f.name);
                own[position] = Array(zqh_create_unbacked(shape.rows, shape.cols, 0));
                std::ostringstream where;
                where << f.name << ", " << name << " " << shape.rows << " x " << shape.cols;
                const long arrays = zqh_live_arrays(), blocks = zqh_live_blocks();
                mexhost::CallResult r = mexhost::call(module(f.name), f.nlhs, args_of(own));
                EXPECT_FALSE(r.ok) << where.str();
                EXPECT_EQ(r.message, name + " is too large for 32-bit indexing.") << where.str();
                EXPECT_EQ(r.reclaimed.arrays, 0) << where.str() << ": arrays were made";
                EXPECT_EQ(r.reclaimed.blocks, 0) << where.str() << ": blocks were made";
                EXPECT_EQ(zqh_live_arrays(), arrays) << where.str();
                EXPECT_EQ(zqh_live_blocks(), blocks) << where.str();
            }
}

// "name(in<k>)" for each k, in order, separated by spaces.
std::string each(const char* name, std::initializer_list<int> inputs)
{
    std::string out;
    for (int k : inputs)
        out += std::string(out.empty() ? "" : " ") + name + "(in" + std::to_string(k) + ")";
    return out;
}

// The class test of require_real_double, for each input.
std::string classes(std::initializer_list<int> inputs)
{
    std::string out;
    for (int k : inputs) {
        const std::string in = "(in" + std::to_string(k) + ")";
        out += std::string(out.empty() ? "" : " ") + "mxIsDouble" + in + " mxIsComplex" + in + " mxIsSparse" + in;
    }
    return out;
}

// The shape of an input, as read_shape reads it.
std::string shape(int k)
{
    return each("mxGetM", {k}) + " " + each("mxGetN", {k});
}

// The calls that make output or scratch matrix n (alloc_real_matrix up to its fetch), and that
// fetch of its data pointer.
std::string made(int n)
{
    const std::string a = "(new" + std::to_string(n) + ")";
    return "mxCreateNumericMatrix_700" + a + " mxSetM_700" + a + " mxSetN_700" + a + " mxGetPr" + a + " mxRealloc" + a +
           " mxSetPr" + a;
}

std::string fetched(int n)
{
    return "mxGetPr(new" + std::to_string(n) + ")";
}

std::string join(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : " ") + p;
    return out;
}

// The host calls of an accepted call, all of them, in their order: every class tested before any
// data pointer or shape is read, the counts after the shapes, and the outputs (and the state-space
// filter's four scratch matrices) made one after another as alloc_real_matrix makes them; the
// smoothing entry fetches its outputs' data pointers only after both exist.
TEST(Entries, HostCallsOfAnAcceptedCallInTheirOrder)
{
    const std::string statefilter =
        join({classes({1, 2, 3, 4, 5, 6}), each("mxGetPr", {1, 2, 3, 4, 5, 6}), shape(1), shape(5), shape(6),
              each("mxGetNumberOfElements", {2, 3, 4}), made(1), fetched(1), made(2), fetched(2), made(3), fetched(3),
              made(4), fetched(4), made(5), fetched(5), made(6), fetched(6)});
    const std::string sosfilter = join({classes({1, 2, 3}), each("mxGetPr", {1, 2, 3}), shape(1), shape(2), shape(3),
                                        made(1), fetched(1), made(2), fetched(2)});
    const std::string expsmooth = join({"mxIsNumeric(in1)", classes({2, 3}), "mxGetScalar(in1)", each("mxGetPr", {2, 3}),
                                        shape(2), shape(3), made(1), made(2), fetched(1), fetched(2)});
    const std::string bcast = join({classes({1, 2}), "mxGetPr(in1)", shape(1), "mxGetPr(in2)", shape(2), made(1),
                                    fetched(1)});
    const struct {
        const char* function;
        int nlhs;
        std::string trace;
    } cases[] = {
        {"zq_statefilter_stream", 2, statefilter},
        {"zq_sosfilter_stream", 2, sosfilter},
        {"zq_expsmooth_low", 2, expsmooth},
        {"zq_expsmooth_high", 2, expsmooth},
        {"zq_bcast_plus", 1, bcast},
        {"zq_bcast_times", 1, bcast},
    };
    zqh_set_trace(1);
    for (const auto& c : cases) {
        const std::vector<Array> own = passing_inputs(c.function);
        call_ok(c.function, c.nlhs, args_of(own));
        EXPECT_EQ(zqh_trace(), c.trace) << c.function;
    }
    zqh_set_trace(0);
}

}  // namespace
