// Channels are independent: splitting X's rows, with the matching rows of the state (filters)
// or of a column operand (broadcast), over several calls gives exactly the rows of one call, bit
// for bit.  This is what lets a caller spread channels over parallel workers.
//
// A channel of a smaller call takes another path (a tail after the last full vector, a narrower
// vector, another thread split), so this is also where the NaN rule shows: every element that is
// not a NaN has the same bits, and a NaN is a NaN on both paths, but where two NaNs meet in one
// operation the one whose sign and payload come out is the hardware's choice by operand order,
// and that order is the compiler's.
#include "support.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

using namespace zqtest;

// The rows of a D x C column-major matrix picked by `rows`, in that order.
Values pick_rows(const Values& m, size_t D, size_t C, const std::vector<size_t>& rows)
{
    Values out(rows.size() * C);
    for (size_t c = 0; c < C; ++c)
        for (size_t i = 0; i < rows.size(); ++i)
            out[i + c * rows.size()] = m[rows[i] + c * D];
    return out;
}

// A random split of rows 0 .. D-1 into groups: shuffled, then cut at random points, so a group
// need not be contiguous, and may be a single row.
std::vector<std::vector<size_t>> random_split(std::mt19937_64& rng, size_t D)
{
    std::vector<size_t> order(D);
    std::iota(order.begin(), order.end(), size_t{0});
    if (rng() % 2 == 0)
        std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::vector<size_t>> groups;
    size_t at = 0;
    while (at < D) {
        const size_t n = 1 + rng() % (D - at);
        groups.emplace_back(order.begin() + static_cast<long>(at), order.begin() + static_cast<long>(at + n));
        at += n;
    }
    return groups;
}

// Random values with the special ones sprinkled in.
Values signal(std::mt19937_64& rng, size_t count)
{
    Values v = random_values(rng, count);
    for (double& x : v)
        if (rng() % 9 == 0)
            x = special_values()[rng() % special_values().size()];
    return v;
}

// For one function: `inputs(rows)` gives the call's inputs for the chosen rows (X's rows and
// the matching rows of the per-channel input), and each output has D rows and `cols[o]`
// columns; the outputs of every group, put back in their rows, must equal one call's outputs.
void expect_channels_independent(const std::string& fn, int nlhs, size_t D, const std::vector<size_t>& cols,
                                 const std::function<std::vector<Array>(const std::vector<size_t>&)>& inputs,
                                 std::mt19937_64& rng)
{
    auto run = [&](const std::vector<size_t>& rows) {
        std::vector<Array> own = inputs(rows);
        std::vector<const mxArray*> args;
        for (const Array& a : own)
            args.push_back(a.get());
        return call_ok(fn, nlhs, args).values;
    };
    std::vector<size_t> all(D);
    std::iota(all.begin(), all.end(), size_t{0});
    const std::vector<Values> whole = run(all);
    ASSERT_EQ(whole.size(), cols.size()) << fn;
    for (int trial = 0; trial < 4; ++trial) {
        const auto groups = random_split(rng, D);
        for (const auto& rows : groups) {
            const std::vector<Values> part = run(rows);
            ASSERT_EQ(part.size(), cols.size()) << fn;
            for (size_t o = 0; o < cols.size(); ++o)
                EXPECT_TRUE(same_bits(part[o], pick_rows(whole[o], D, cols[o], rows)))
                    << fn << ", output " << o + 1 << ", " << rows.size() << " of " << D << " rows";
        }
    }
}

TEST(Channels, SplittingRowsOverCallsGivesTheRowsOfOneCall)
{
    std::mt19937_64 rng(5);
    for (int round = 0; round < 25; ++round) {
        const size_t D = 1 + rng() % 9, T = rng() % 7, K = rng() % 4;

        const Values A = signal(rng, K * K), b = signal(rng, K), c = signal(rng, K), d = signal(rng, 1);
        const Values X = signal(rng, D * T), Zk = signal(rng, D * K), Z1 = signal(rng, D);
        expect_channels_independent("zq_statefilter_stream", 2, D, {T, K}, [&](const std::vector<size_t>& rows) {
            std::vector<Array> in;
            in.push_back(mexhost::matrix(K, K, A));
            in.push_back(mexhost::matrix(1, K, b));
            in.push_back(mexhost::matrix(K, 1, c));
            in.push_back(mexhost::matrix(1, 1, d));
            in.push_back(mexhost::matrix(rows.size(), T, pick_rows(X, D, T, rows)));
            in.push_back(mexhost::matrix(rows.size(), K, pick_rows(Zk, D, K, rows)));
            return in;
        }, rng);

        const int32_t L = 1 + static_cast<int32_t>(rng() % 3);
        Values sos = random_values(rng, 6 * static_cast<size_t>(L));
        for (int32_t s = 0; s < L; ++s) {
            sos[s + 3 * L] = 1.0 + std::fabs(sos[s + 3 * L]);  // a0 never 0, never 1 in most rows
            sos[s + 4 * L] *= 0.5;
            sos[s + 5 * L] *= 0.4;
        }
        const Values Zs = signal(rng, D * 2 * L);
        expect_channels_independent("zq_sosfilter_stream", 2, D, {T, 2 * static_cast<size_t>(L)},
                                    [&](const std::vector<size_t>& rows) {
            std::vector<Array> in;
            in.push_back(mexhost::matrix(L, 6, sos));
            in.push_back(mexhost::matrix(rows.size(), T, pick_rows(X, D, T, rows)));
            in.push_back(mexhost::matrix(rows.size(), 2 * L, pick_rows(Zs, D, 2 * L, rows)));
            return in;
        }, rng);

        const double a = rng() % 5 == 0 ? special_values()[rng() % special_values().size()] : random_values(rng, 1)[0];
        for (const char* fn : {"zq_expsmooth_low", "zq_expsmooth_high"}) {
            expect_channels_independent(fn, 2, D, {T, 1}, [&](const std::vector<size_t>& rows) {
                std::vector<Array> in;
                in.push_back(mexhost::scalar(a));
                in.push_back(mexhost::matrix(rows.size(), T, pick_rows(X, D, T, rows)));
                in.push_back(mexhost::matrix(rows.size(), 1, pick_rows(Z1, D, 1, rows)));
                return in;
            }, rng);
        }

        // A column operand splits with X; a row or a scalar operand goes whole to every call.
        const size_t N = T;
        const Values column = signal(rng, D), row = signal(rng, N), scalar = signal(rng, 1);
        for (const char* fn : {"zq_bcast_plus", "zq_bcast_times"}) {
            for (int operand = 0; operand < 3; ++operand) {
                expect_channels_independent(fn, 1, D, {N}, [&](const std::vector<size_t>& rows) {
                    std::vector<Array> in;
                    in.push_back(mexhost::matrix(rows.size(), N, pick_rows(X, D, N, rows)));
                    if (operand == 0)
                        in.push_back(mexhost::matrix(rows.size(), 1, pick_rows(column, D, 1, rows)));
                    else if (operand == 1)
                        in.push_back(mexhost::matrix(1, N, row));
                    else
                        in.push_back(mexhost::matrix(1, 1, scalar));
                    return in;
                }, rng);
            }
        }
    }
}

}  // namespace
