// The deliverables' sources as a compiler without GNU extensions reads them: a GNU-only construct
// may appear only inside a conditional branch that GNU compilers alone take, and only in the
// three files that keep such branches (the vector layer, simd/simd.h; the export declaration of
// host/mex_api.h; the thread entry's stack alignment in threads/run_parts.cpp).  Everything else has
// to compile from standard C++17 alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What only GNU compilers accept.  _Pragma is standard, but the pragmas it carries here are
// not, and it would hide them from the line-start form.
const std::vector<std::string> kGnuOnly = {"__attribute__", "__builtin_", "vector_size", "#pragma GCC", "_Pragma"};

// Per file, the conditional lines that open a branch for GNU compilers alone.  Everything up to
// that branch's #elif, #else or #endif is exempt, nested conditionals included.
const std::map<std::string, std::set<std::string>> kGnuBranches = {
    {"simd/simd.h", {"#if ZQ_GNU"}},
    {"host/mex_api.h", {"#elif defined(__GNUC__)"}},
    {"threads/run_parts.cpp", {"#if defined(__GNUC__) && defined(__i386__) && !defined(ZQ_PLAIN)"}},
};

// The folders whose sources go into the MEX files: the host binding, the vector, thread and memory
// layers, and the subsystems.  The host bindings stay outside: the embedded
// host (mexhost/) and the native Octave host (octave_native/), which is compiled only by
// mkoctfile, with the compiler Octave itself was built with, and uses Octave's C++ interface.
const char* const kDeliverableDirs[] = {"host", "simd", "threads", "memory", "statespace",
                                        "expsmooth", "sosfilter", "bcast"};

// A line with the spaces after a leading '#' removed and every run of blanks made one space.
std::string normalised(const std::string& line)
{
    std::string out;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) return out;
    if (line[i] == '#') {
        out = "#";
        i = line.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos) return out;
    }
    bool blank = false;
    for (; i < line.size(); ++i) {
        const bool b = line[i] == ' ' || line[i] == '\t' || line[i] == '\r';
        if (b && !blank) out.push_back(' ');
        if (!b) out.push_back(line[i]);
        blank = b;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool starts(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// "line N: construct" for each GNU-only construct of text outside the branches opened by one of
// guards.
std::vector<std::string> gnu_constructs(const std::string& text, const std::set<std::string>& guards)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    int depth = 0;   // conditional nesting
    int exempt = 0;  // the depth of the exempt branch, 0 outside one
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        const std::string line = normalised(raw);
        const bool guard = guards.count(line) > 0;
        if (starts(line, "#if")) {
            ++depth;
            if (exempt == 0 && guard) exempt = depth;
            continue;
        }
        if (starts(line, "#elif") || starts(line, "#else")) {
            if (exempt == depth) exempt = 0;
            if (exempt == 0 && guard) exempt = depth;
            continue;
        }
        if (starts(line, "#endif")) {
            if (exempt == depth) exempt = 0;
            --depth;
            continue;
        }
        if (exempt != 0) continue;
        for (const std::string& construct : kGnuOnly)
            if (line.find(construct) != std::string::npos)
                found.push_back("line " + std::to_string(number) + ": " + construct);
    }
    return found;
}

TEST(Sources, GnuConstructsOnlyInTheirBranches)
{
    const fs::path root(ZQ_SOURCE_DIR);
    std::set<std::string> scanned;
    for (const char* dir : kDeliverableDirs) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / dir)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc"))
                continue;
            const std::string name = entry.path().lexically_relative(root).generic_string();
            std::ifstream file(entry.path(), std::ios::binary);
            ASSERT_TRUE(file) << name;
            std::ostringstream text;
            text << file.rdbuf();
            const auto guards = kGnuBranches.find(name);
            for (const std::string& finding :
                 gnu_constructs(text.str(), guards == kGnuBranches.end() ? std::set<std::string>{} : guards->second))
                ADD_FAILURE() << name << ", " << finding;
            scanned.insert(name);
        }
    }
    for (const char* name : {"simd/simd.h", "host/mex_api.h", "host/gateway.cpp", "threads/run_parts.cpp",
                             "threads/channel_parts.cpp", "memory/pages.cpp", "statespace/fused_columns.cpp",
                             "expsmooth/smooth_kernels.cpp", "sosfilter/sos_kernels.cpp", "bcast/bcast_kernels.cpp"})
        EXPECT_EQ(scanned.count(name), 1u) << name << " was not scanned";
}

// The scan itself, on small texts: what it must find and what it must let through.
TEST(Sources, ScanFindsWhatLiesOutsideAGnuBranch)
{
    const std::set<std::string> simd = {"#if ZQ_GNU"};
    const std::set<std::string> none;
    struct Case {
        const char* what;
        const char* text;
        const std::set<std::string>& guards;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"an attribute", "inline __attribute__((always_inline)) int f();", none, {"line 1: __attribute__"}},
        {"a builtin", "int n = __builtin_popcount(x);", none, {"line 1: __builtin_"}},
        {"a vector type", "typedef double v2 __attribute__((vector_size(16)));", none,
         {"line 1: __attribute__", "line 1: vector_size"}},
        {"an unroll hint, indented, spaced after #", "int a;\n  #  pragma  GCC unroll 4\n", none,
         {"line 2: #pragma GCC"}},
        {"a pragma operator", "_Pragma(\"GCC unroll 4\")", none, {"line 1: _Pragma"}},
        {"standard code", "#pragma once\nint f(int x) { return x; }\n", none, {}},
        {"inside the branch, nested conditionals too",
         "#if ZQ_GNU\n#  if ZQ_X86\n__builtin_ia32_sfence();\n#  endif\n#pragma GCC unroll 2\n#endif\n", simd, {}},
        {"the branch's #else", "#if ZQ_GNU\n#pragma GCC unroll 2\n#else\n#pragma GCC unroll 2\n#endif\n", simd,
         {"line 4: #pragma GCC"}},
        {"after the branch", "#if ZQ_GNU\n#  if A\n#  endif\n#endif\n__attribute__((cold)) void f();\n", simd,
         {"line 5: __attribute__"}},
        {"a negated guard", "#if !ZQ_GNU\n__builtin_trap();\n#endif\n", simd, {"line 2: __builtin_"}},
        {"a guard in a file without branches", "#if ZQ_GNU\n__builtin_trap();\n#endif\n", none,
         {"line 2: __builtin_"}},
        {"the export declaration",
         "#if defined(_WIN32)\n#  define E __declspec(dllexport)\n#elif defined(__GNUC__)\n"
         "#  define E __attribute__((visibility(\"default\")))\n#else\n#  define E\n#endif\n",
         kGnuBranches.at("host/mex_api.h"), {}},
        {"before the export guard", "#if defined(_WIN32)\n#  define E __attribute__((dllexport))\n"
         "#elif defined(__GNUC__)\n#endif\n",
         kGnuBranches.at("host/mex_api.h"), {"line 2: __attribute__"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gnu_constructs(c.text, c.guards), c.want) << c.what;
}

}  // namespace
