// The built MEX files as a host sees them: what they export, import and need.
#include "mex_symbols.hpp"
#include "support.hpp"
#include "tool_output.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

using zqtest::command_lines;

std::vector<std::string> functions()
{
    return zqtest::split_list(ZQ_MEX_FUNCTIONS);
}

std::string mex_file(const std::string& function)
{
    return std::string(ZQ_MEX_DIR) + "/" + function + ZQ_MEX_EXTENSION;
}

// Every built copy of a function's MEX file: the one of ZQ_MEX_DIR and those capped at the lower
// instruction-set levels (ZQ_MEX_DIR-<level>).
std::vector<std::string> mex_copies(const std::string& function)
{
    std::vector<std::string> files = {mex_file(function)};
    for (const std::string& level : zqtest::split_list(ZQ_ISA_CAPS))
        files.push_back(std::string(ZQ_MEX_DIR) + "-" + level + "/" + function + ZQ_MEX_EXTENSION);
    return files;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) out += "\n  " + line;
    return out;
}

const bool kSanitized = std::string(ZQ_SANITIZE).size() > 0;

// Host calls a MEX file of this project may import.
const std::set<std::string> kHostCalls = {
    "mxGetPr", "mxGetM", "mxGetN", "mxGetScalar", "mxCreateNumericMatrix_700", "mxSetM_700",
    "mxSetN_700", "mxRealloc", "mxSetPr", "mexErrMsgTxt", "mxIsDouble", "mxIsComplex",
    "mxIsSparse", "mxGetNumberOfElements", "mxIsNumeric", "mxIsLogical", "mxIsChar",
};
// The C library calls a MEX file may import: what the compiler makes of copies and fills, and
// the thread layer's (threads/thread_cap.cpp, threads/run_parts.cpp), which every one imports.
const std::set<std::string> kThreadCalls = {
    "pthread_create", "pthread_join", "pthread_attr_init", "pthread_attr_setstacksize", "pthread_attr_destroy",
    "pthread_sigmask", "sigfillset", "sigdelset", "sched_getaffinity", "sysconf", "getenv",
};
// Copies and fills, and the filters' question whether an output's pages are mapped (memory/pages.h).
const std::set<std::string> kMemoryCalls = {"memset", "memcpy", "memmove", "mincore"};
// Those that alloc_real_matrix and the error path need in every one.
const std::set<std::string> kEveryone = {
    "mxGetPr", "mxGetM", "mxGetN", "mxCreateNumericMatrix_700", "mxSetM_700", "mxSetN_700",
    "mxRealloc", "mxSetPr", "mexErrMsgTxt", "mxIsDouble", "mxIsComplex", "mxIsSparse",
};

TEST(Binaries, EveryFunctionIsBuilt)
{
    EXPECT_FALSE(functions().empty());
    for (const std::string& f : functions())
        EXPECT_EQ(f.rfind("zq_", 0), 0u) << f;
}

TEST(Binaries, ExportMexFunctionOnly)
{
    for (const std::string& f : functions()) {
        std::vector<std::string> names;
        for (const std::string& line : command_lines("nm -D --defined-only " + mex_file(f)))
            names.push_back(line.substr(line.rfind(' ') + 1));
        EXPECT_EQ(names, std::vector<std::string>{"mexFunction"}) << f;
    }
}

TEST(Binaries, NeedTheHostLibrariesAndTheCLibraryOnly)
{
    const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[(.*)\])");
    for (const std::string& f : functions()) {
        std::set<std::string> libs;
        for (const std::string& line : command_lines("readelf -d " + mex_file(f))) {
            std::smatch m;
            if (std::regex_search(line, m, needed)) libs.insert(m[1]);
        }
        EXPECT_EQ(libs.count("libmx.so"), 1u) << f;
        EXPECT_EQ(libs.count("libmex.so"), 1u) << f;
        for (const std::string& lib : libs) {
            const bool host = lib == "libmx.so" || lib == "libmex.so";
            const bool system = lib == "libc.so.6" || lib == "libm.so.6" || lib == "libpthread.so.0";
            const bool sanitizer = kSanitized && (lib.rfind("libasan", 0) == 0 || lib.rfind("libubsan", 0) == 0 ||
                                                  lib.rfind("libtsan", 0) == 0);
            EXPECT_TRUE(host || system || sanitizer) << f << " needs " << lib;
        }
    }
}

TEST(Binaries, ImportOnlyTheDocumentedHostCallsAndCLibraryCalls)
{
    for (const std::string& f : functions()) {
        std::set<std::string> host_calls, libc_calls;
        for (const std::string& line : command_lines("nm -D --undefined-only " + mex_file(f))) {
            std::istringstream fields(line);
            std::string type, name;
            fields >> type >> name;
            const std::string bare = name.substr(0, name.find('@'));
            if (bare.rfind("mx", 0) == 0 || bare.rfind("mex", 0) == 0) {
                EXPECT_EQ(name, bare) << f << ": host call with a version";
                EXPECT_EQ(kHostCalls.count(bare), 1u) << f << " imports " << bare;
                host_calls.insert(bare);
            } else {
                const bool weak = type == "w" || type == "v";
                // Under a sanitizer, the calls it intercepts come from its runtime, unversioned.
                const bool known = kThreadCalls.count(bare) + kMemoryCalls.count(bare) == 1;
                const bool libc = name.find("@GLIBC_") != std::string::npos || (kSanitized && known);
                const bool sanitizer = kSanitized && (bare.rfind("__asan", 0) == 0 || bare.rfind("__ubsan", 0) == 0 ||
                                                      bare.rfind("__tsan", 0) == 0 || bare.rfind("__sanitizer", 0) == 0);
                EXPECT_TRUE(weak || libc || sanitizer) << f << " imports " << name;
                if (libc && !weak) libc_calls.insert(bare);
            }
        }
        for (const std::string& call : kEveryone)
            EXPECT_EQ(host_calls.count(call), 1u) << f << " does not import " << call;
        // A sanitizer's instrumentation calls more of the C library.
        if (!kSanitized) {
            for (const std::string& call : libc_calls)
                EXPECT_EQ(kThreadCalls.count(call) + kMemoryCalls.count(call), 1u) << f << " imports " << call;
        }
        for (const std::string& call : kThreadCalls)
            EXPECT_EQ(libc_calls.count(call), 1u) << f << " does not import " << call;
    }
}

// "2.2.5" as {2, 2, 5}, to compare versions part by part.
std::vector<int> version_parts(const std::string& text)
{
    std::vector<int> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, '.');) parts.push_back(std::stoi(part));
    return parts;
}

// A MEX file loads where the C library defines every version it requires: on x86-64 Linux, glibc
// ZQ_GLIBC_MINIMUM and later.  Listed for each file are the versions of its imports (objdump -T)
// and the versions it requires of each library (objdump -p), which the loader checks before any
// symbol; the thread calls, bound to their first versions (threads/glibc_compat.h), need
// libpthread.so.0 where glibc defines them there.
TEST(Binaries, LoadOnTheOldestSupportedGlibc)
{
#if !(defined(__x86_64__) && defined(__GLIBC__))
    GTEST_SKIP() << "the minimum is that of the x86-64 Linux bundle";
#endif
    if (kSanitized) GTEST_SKIP() << "a sanitized MEX file is never handed out";
    const std::vector<int> minimum = version_parts(ZQ_GLIBC_MINIMUM);
    const std::regex import(R"(\((GLIBC_([0-9.]+))\)\s+(\S+)$)");
    const std::regex required(R"(^\s+0x[0-9a-f]+ 0x[0-9a-f]+ [0-9]+ (GLIBC_([0-9.]+))$)");
    for (const std::string& f : functions()) {
        std::set<std::string> versions;
        bool threads = false;
        for (const std::string& line : command_lines("objdump -T " + mex_file(f))) {
            std::smatch m;
            if (!std::regex_search(line, m, import)) continue;
            versions.insert(m[1]);
            threads = threads || m[3] == "pthread_create";
            EXPECT_LE(version_parts(m[2]), minimum) << f << " imports " << m[3] << "@" << m[1];
        }
        for (const std::string& line : command_lines("objdump -p " + mex_file(f))) {
            std::smatch m;
            if (!std::regex_search(line, m, required)) continue;
            versions.insert(m[1]);
            EXPECT_LE(version_parts(m[2]), minimum) << f << " requires " << m[1];
        }
        EXPECT_TRUE(threads) << f << " imports no pthread_create";
        bool pthread = false;
        for (const std::string& line : command_lines("readelf -d " + mex_file(f)))
            pthread = pthread || (line.find("(NEEDED)") != std::string::npos &&
                                  line.find("[libpthread.so.0]") != std::string::npos);
        EXPECT_TRUE(pthread) << f << " does not name libpthread.so.0, which defines its thread calls before glibc 2.34";
        std::string list;
        for (const std::string& v : versions) list += " " + v;
        std::printf("%s:%s\n", f.c_str(), list.c_str());
    }
}

// A MEX file holds its entry and the kernels the entry reaches: none of the tests' entry points
// into the kernels, none of the documented kernels that only the reference runs, no other
// function's kernel (mex_symbols.hpp).
TEST(Binaries, HoldOnlyWhatTheirEntryReaches)
{
    for (const std::string& f : functions())
        for (const std::string& file : mex_copies(f)) {
            const std::vector<std::string> faults = zqtest::symbol_faults(zqtest::defined_symbols("nm", file), f);
            EXPECT_TRUE(faults.empty()) << file << joined(faults);
        }
}

// The scan itself: in the kernels' own test binary, which links all of them and the tests' entry
// points, it finds every name it looks for; in a file without symbols, it finds the entry and the
// kernels missing.
TEST(Binaries, SymbolScanFindsWhatAMexFileMustNotHold)
{
    const std::vector<std::string> symbols = zqtest::defined_symbols("nm", ZQ_KERNEL_TESTS);
    const std::vector<std::string> faults = zqtest::symbol_faults(symbols, "zq_statefilter_stream");
    const auto found = [&](const std::string& name) {
        for (const std::string& fault : faults)
            if (zqtest::names(fault, name)) return true;
        return false;
    };
    for (const std::string& name : zqtest::never_shipped()) EXPECT_TRUE(found(name)) << name;
    for (const auto& [owner, kernels] : zqtest::own_kernels())
        for (const std::string& name : kernels)
            EXPECT_EQ(found(name), owner != "zq_statefilter_stream") << owner << ": " << name;
    EXPECT_EQ(zqtest::symbol_faults({}, "zq_bcast_plus"),
              (std::vector<std::string>{"lacks its own op_plus", "lacks mexFunction"}));
}

// The Octave builds' files (run as octave.symbols, which names them in ZQ_OCTAVE_BUILDS as
// "folder|extension,..."): no test entry point, no kernel that only the reference runs.  mkoctfile
// links every function of an object, so a subsystem's other function's kernels stay.
TEST(Binaries, OctaveBuildsHoldNoTestEntryPoint)
{
    const char* builds = std::getenv("ZQ_OCTAVE_BUILDS");
    if (builds == nullptr) GTEST_SKIP() << "run as octave.symbols, with the Octave builds";
    for (const std::string& build : zqtest::split_list(builds)) {
        const std::string folder = build.substr(0, build.find('|')), extension = build.substr(build.find('|') + 1);
        for (const std::string& f : functions()) {
            const std::string file = folder + "/" + f + extension;
            const std::vector<std::string> faults =
                zqtest::symbol_faults(zqtest::defined_symbols("nm", file), f, false);
            EXPECT_TRUE(faults.empty()) << file << joined(faults);
        }
    }
}

TEST(Binaries, HostLibrariesHaveTheHostSonames)
{
    for (const std::string lib : {"mx", "mex"}) {
        bool found = false;
        for (const std::string& line : command_lines(std::string("readelf -d ") + ZQ_HOST_LIB_DIR + "/lib" + lib + ".so"))
            found = found || (line.find("(SONAME)") != std::string::npos &&
                                 line.find("[lib" + lib + ".so]") != std::string::npos);
        EXPECT_TRUE(found) << "lib" << lib << ".so";
    }
}

TEST(Binaries, NoFusedMultiplyAdd)
{
    const std::regex fused(R"(\bv?fn?m(add|sub)[0-9]*[ps][sd]\b)");
    for (const std::string& f : functions()) {
        int count = 0;
        for (const std::string& line : command_lines("objdump -d --no-show-raw-insn " + mex_file(f)))
            count += std::regex_search(line, fused) ? 1 : 0;
        EXPECT_EQ(count, 0) << f << " has fused multiply-add instructions";
    }
}

// The plain build (ZQ_PLAIN) compiles only the standard C++ path of simd/simd.h, for the base
// instruction set: its MEX files name no AVX register (ymm, zmm, the AVX-512 masks) and hold no
// VEX- or EVEX-encoded instruction (an AVX form of an SSE one, on xmm registers).  An x86-64 GCC
// build of the GNU path carries the AVX2 and AVX-512 variants, so there the same search finds them.
TEST(Binaries, AvxInstructionsOnlyWhereTheWideVariantsAreBuilt)
{
#if defined(ZQ_PLAIN)
    const bool wide = false;
#elif defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    const bool wide = true;
#else
    const bool wide = false;
    GTEST_SKIP() << "no wide variants to look for in this build";
#endif
    const std::regex avx(R"(%[yz]mm[0-9]|%k[0-7]\b|^\s*[0-9a-f]+:\s+v[a-z])");
    for (const std::string& f : functions()) {
        int count = 0;
        for (const std::string& line : command_lines("objdump -d --no-show-raw-insn " + mex_file(f)))
            count += std::regex_search(line, avx) ? 1 : 0;
        if (wide)
            EXPECT_GT(count, 0) << f << " has no AVX instruction; the wide variants are missing";
        else
            EXPECT_EQ(count, 0) << f << " has AVX instructions";
    }
}

TEST(Binaries, EveryDeliverableSourceIsCompiledWithoutContractionOrFastMath)
{
    // compile_commands.json holds one "command" line followed by its "file" line per source.
    std::ifstream in(ZQ_COMPILE_COMMANDS);
    ASSERT_TRUE(in) << ZQ_COMPILE_COMMANDS;
    const std::string root = std::string(ZQ_SOURCE_DIR) + "/";
    int checked = 0;
    std::string command;
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"command\":") != std::string::npos) command = line;
        if (line.find("\"file\":") == std::string::npos) continue;
        bool deliverable = false;
        for (const char* dir : {"host/", "statespace/", "expsmooth/", "sosfilter/", "bcast/"})
            deliverable = deliverable || line.find(root + dir) != std::string::npos;
        if (!deliverable) continue;
        ++checked;
        EXPECT_NE(command.find("-ffp-contract=off"), std::string::npos) << line;
        for (const char* flag : {"-ffast-math", "-Ofast", "-funsafe-math-optimizations", "-ffinite-math-only",
                                 "-ffp-contract=fast", "-mdaz-ftz"})
            EXPECT_EQ(command.find(flag), std::string::npos) << flag << " in " << line;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
