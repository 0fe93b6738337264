// What a shipped MEX file may hold, read from its symbols (nm -C --defined-only): its entry and
// what the entry reaches, never the tests' entry points into the kernels (kernel_variants.hpp),
// the documented kernels that only the reference runs (dense_kernels.hpp), or another function's
// kernels.  For the Linux and the Windows suites alike.
#ifndef ZQ_TESTS_MEX_SYMBOLS_HPP
#define ZQ_TESTS_MEX_SYMBOLS_HPP

#include <cctype>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tool_output.hpp"

namespace zqtest {

// Names no MEX file may hold.
inline const std::vector<std::string>& never_shipped()
{
    static const std::vector<std::string> names = {
        "filter_columns_isa", "filter_columns_threads", "filter_block_isa", "filter_form_isa", "smooth_block_isa",
        "smooth_block_threads", "sos_block_isa", "sos_block_threads", "sos_block_form", "bcast_isa", "bcast_threads",
        "mat_mul", "mat_vec", "vec_scale", "vec_add", "vec_copy",
    };
    return names;
}

// Each function's own kernels: its MEX file must hold them, and the others none of them.
inline const std::map<std::string, std::vector<std::string>>& own_kernels()
{
    static const std::map<std::string, std::vector<std::string>> kernels = {
        {"zq_statefilter_stream", {"filter_columns", "filter_channels"}},
        {"zq_expsmooth_low", {"smooth_block_low", "smooth_channels<false>"}},
        {"zq_expsmooth_high", {"smooth_block_high", "smooth_channels<true>"}},
        {"zq_sosfilter_stream", {"sos_block", "sos_channels"}},
        {"zq_bcast_plus", {"op_plus"}},
        {"zq_bcast_times", {"op_times"}},
    };
    return kernels;
}

// The demangled names of the functions and data that `nm` (a command taking nm's options) finds
// defined in file.
inline std::vector<std::string> defined_symbols(const std::string& nm, const std::string& file)
{
    std::vector<std::string> names;
    const std::regex entry(R"(^[0-9a-fA-F]*\s+[A-Za-z]\s+(.*)$)");
    for (const std::string& line : command_lines(nm + " -C --defined-only \"" + file + "\"")) {
        std::smatch m;
        if (std::regex_match(line, m, entry)) names.push_back(m[1]);
    }
    return names;
}

// Whether a demangled symbol names `name` as a whole identifier (smooth_block_low is not in
// smooth_block_low_x; op_plus is in bcast_by_row<&(op_plus(double, double))>).
inline bool names(const std::string& symbol, const std::string& name)
{
    for (size_t at = symbol.find(name); at != std::string::npos; at = symbol.find(name, at + 1)) {
        const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        const bool before = at > 0 && word(symbol[at - 1]);
        const bool after = at + name.size() < symbol.size() && word(symbol[at + name.size()]);
        if (!before && !after) return true;
    }
    return false;
}

// What the symbols of function's MEX file hold that they must not, and what they lack that they
// must hold (mexFunction and the function's own kernels), one line each.  others: whether the
// other functions' kernels count as faults (not where the linker keeps every function of an
// object, as for Windows, whose unwind data keeps them all).
inline std::vector<std::string> symbol_faults(const std::vector<std::string>& symbols, const std::string& function,
                                              bool others = true)
{
    std::vector<std::string> faults;
    const auto holds = [&](const std::string& name) {
        for (const std::string& s : symbols)
            if (names(s, name)) return s;
        return std::string();
    };
    for (const std::string& name : never_shipped())
        if (!holds(name).empty()) faults.push_back("holds " + holds(name));
    for (const auto& [owner, kernels] : own_kernels())
        for (const std::string& name : kernels) {
            const std::string found = holds(name);
            if (owner != function && others && !found.empty()) faults.push_back("holds " + owner + "'s " + found);
            if (owner == function && found.empty()) faults.push_back("lacks its own " + name);
        }
    if (holds("mexFunction").empty()) faults.push_back("lacks mexFunction");
    return faults;
}

}  // namespace zqtest

#endif
