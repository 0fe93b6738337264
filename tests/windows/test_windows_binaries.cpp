// The Windows MEX files as a Windows host sees them: the DLLs and calls they import, what they
// export, what they hold, and, for 32-bit Windows, the doubles and stack alignment their code
// relies on.
#include <gtest/gtest.h>

#include "mex_symbols.hpp"
#include "tool_output.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zqtest::command_lines;

using Names = std::set<std::string>;

std::vector<std::string> functions()
{
    return zqtest::split_list(ZQ_MEX_FUNCTIONS);
}

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The names a module-definition file exports.
Names def_exports(const std::string& file)
{
    std::ifstream in(file);
    EXPECT_TRUE(in.good()) << file;
    Names names;
    bool exports = false;
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find(';'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "EXPORTS") exports = true;
        else if (word == "LIBRARY") exports = false;
        else if (exports) names.insert(word);
    }
    return names;
}

struct PeTables {
    std::map<std::string, Names> imports;  // by DLL name, lower case
    Names exports;
};

// The import and export tables as objdump -p prints them.
PeTables pe_tables(const std::string& objdump, const std::string& file)
{
    PeTables t;
    const std::regex dll(R"(^\s*DLL Name: (\S+))");
    const std::regex import(R"(^\s+[0-9a-f]+\s+[0-9]+\s+(\S+))");
    const std::regex export_entry(R"(^\s+\[\s*[0-9]+\] (\S+))");
    std::string current;
    bool in_exports = false;
    for (const std::string& line : command_lines(objdump + " -p " + file)) {
        std::smatch m;
        if (line.empty()) {
            current.clear();
            in_exports = false;
        } else if (std::regex_search(line, m, dll)) {
            current = lower(m[1]);
            t.imports[current];
        } else if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            in_exports = true;
        } else if (!current.empty() && std::regex_search(line, m, import)) {
            t.imports[current].insert(m[1]);
        } else if (in_exports && std::regex_search(line, m, export_entry)) {
            t.exports.insert(m[1]);
        }
    }
    return t;
}

// The host calls that the Linux build of a function imports.
Names linux_host_calls(const std::string& function)
{
    Names calls;
    const std::string file = std::string(ZQ_LINUX_MEX) + "/" + function + ZQ_LINUX_EXTENSION;
    for (const std::string& line : command_lines("nm -D --undefined-only " + file)) {
        std::istringstream fields(line);
        std::string type, name;
        fields >> type >> name;
        name = name.substr(0, name.find('@'));
        if (name.rfind("mx", 0) == 0 || name.rfind("mex", 0) == 0) calls.insert(name);
    }
    return calls;
}

struct Width {
    std::string dir;
    std::string extension;
    std::string objdump;
    std::string nm;
};

const Width kWin64{ZQ_WIN64_DIR, ".mexw64", ZQ_OBJDUMP64, ZQ_NM64};
const Width kWin32{ZQ_WIN32_DIR, ".mexw32", ZQ_OBJDUMP32, ZQ_NM32};

std::string mex_file(const Width& w, const std::string& function)
{
    return w.dir + "/mex/" + function + w.extension;
}

// What a MEX file takes from KERNEL32: the thread layer's calls (threads/), in every one, and
// those of the statically linked C and GCC runtimes' start-up and thread-local storage.
const Names kThreadCalls = {"CreateThread", "WaitForSingleObject", "CloseHandle", "GetCurrentProcess",
                            "GetProcessAffinityMask", "GetEnvironmentVariableA"};
const Names kRuntimeCalls = {"DeleteCriticalSection", "EnterCriticalSection", "LeaveCriticalSection",
                             "InitializeCriticalSection", "GetLastError", "Sleep", "TlsGetValue",
                             "VirtualProtect", "VirtualQuery", "FreeLibrary", "GetModuleHandleA",
                             "GetProcAddress", "LoadLibraryA"};

// Each MEX file imports the host calls its Linux build imports, every one of them listed in
// libmx.def or libmex.def and taken from that DLL, and otherwise only the KERNEL32 calls above
// and the C runtime; it exports mexFunction only.
void check_tables(const Width& w)
{
    const Names mx_calls = def_exports(std::string(ZQ_DEF_DIR) + "/libmx.def");
    const Names mex_calls = def_exports(std::string(ZQ_DEF_DIR) + "/libmex.def");
    ASSERT_FALSE(mx_calls.empty());
    ASSERT_EQ(mex_calls, Names{"mexErrMsgTxt"});
    // KERNEL32 and the C runtime: msvcrt.dll, or the universal C runtime where the toolchain
    // targets it.
    auto system_dll = [](const std::string& dll) {
        return dll == "kernel32.dll" || dll == "msvcrt.dll" || dll == "ucrtbase.dll" ||
               dll.rfind("api-ms-win-crt-", 0) == 0;
    };
    ASSERT_EQ(functions().size(), 6u);
    for (const std::string& f : functions()) {
        const PeTables t = pe_tables(w.objdump, mex_file(w, f));
        EXPECT_EQ(t.exports, Names{"mexFunction"}) << f;
        Names host_calls;
        for (const auto& [dll, names] : t.imports) {
            if (dll == "libmx.dll" || dll == "libmex.dll") {
                const Names& allowed = dll == "libmx.dll" ? mx_calls : mex_calls;
                for (const std::string& name : names) {
                    EXPECT_EQ(allowed.count(name), 1u) << f << " imports " << name << " from " << dll;
                    host_calls.insert(name);
                }
            } else {
                EXPECT_TRUE(system_dll(dll)) << f << " needs " << dll;
            }
        }
        const auto kernel32 = t.imports.find("kernel32.dll");
        ASSERT_NE(kernel32, t.imports.end()) << f;
        for (const std::string& name : kernel32->second)
            EXPECT_EQ(kThreadCalls.count(name) + kRuntimeCalls.count(name), 1u) << f << " imports " << name;
        for (const std::string& name : kThreadCalls)
            EXPECT_EQ(kernel32->second.count(name), 1u) << f << " does not import " << name;
        EXPECT_EQ(t.imports.count("libmx.dll"), 1u) << f;
        EXPECT_EQ(t.imports.count("libmex.dll"), 1u) << f;
        EXPECT_EQ(host_calls, linux_host_calls(f)) << f << ": not the host calls of the Linux build";
    }
}

// The embedded host's DLLs export every host call a MEX file may import, by the same names.
void check_host_dlls(const Width& w)
{
    for (const std::string lib : {"mx", "mex"}) {
        const PeTables t = pe_tables(w.objdump, w.dir + "/bin/lib" + lib + ".dll");
        for (const std::string& name : def_exports(std::string(ZQ_DEF_DIR) + "/lib" + lib + ".def"))
            EXPECT_EQ(t.exports.count(name), 1u) << "lib" << lib << ".dll does not export " << name;
        for (const auto& entry : t.imports) {
            const std::string& dll = entry.first;
            EXPECT_TRUE(dll == "kernel32.dll" || dll == "msvcrt.dll" || dll == "libmx.dll")
                << "lib" << lib << ".dll needs " << dll;
        }
    }
}

// What the 32-bit code of one file does that it must not: x87 arithmetic, and aligned SSE
// accesses through the stack in a function that does not align the stack itself.
struct Findings {
    std::vector<std::string> x87;
    std::vector<std::string> unaligned_stack;
    std::vector<std::string> realigning;  // the functions that align the stack themselves
    int sse2_arithmetic = 0;
};

Findings scan_i386(const std::string& file)
{
    const std::regex header(R"(^[0-9a-f]+ <(.+)>:$)");
    const std::regex insn(R"(^\s*[0-9a-f]+:\s+(\S+)\s*(.*)$)");
    const std::regex x87(R"(^(fi?(add|sub|subr|mul|div|divr)[pslt]?|fsqrt|fprem1?|fscale|frndint|fsin|fcos|fsincos|fptan|fpatan|fyl2x|fyl2xp1|f2xm1)$)");
    const std::regex aligned(R"(^(v?mova(ps|pd)|v?movdqa|movnt(ps|pd|dq)|(add|sub|mul|div|min|max|and|andn|or|xor|sqrt|unpck[lh]|shuf|cmp[a-z]*)p[sd])$)");
    const std::regex realign(R"(^\$0xf+[ec8]?0,%esp$)");
    const std::regex sse2(R"(^(add|sub|mul|div)(sd|pd)$)");
    Findings out;
    std::string function;
    std::vector<std::string> pending;  // aligned stack accesses of the current function
    bool realigned = false;
    auto close = [&] {
        if (realigned) out.realigning.push_back(function);
        if (!realigned)
            for (const std::string& p : pending) out.unaligned_stack.push_back(function + ": " + p);
        pending.clear();
        realigned = false;
    };
    for (const std::string& line : command_lines("\"" ZQ_OBJDUMP32 "\" -d --no-show-raw-insn " + file)) {
        std::smatch m;
        if (std::regex_search(line, m, header)) {
            close();
            function = m[1];
            continue;
        }
        if (!std::regex_search(line, m, insn)) continue;
        const std::string op = m[1], args = m[2];
        if (std::regex_match(op, x87)) out.x87.push_back(function + ": " + op + " " + args);
        if (std::regex_match(op, sse2)) ++out.sse2_arithmetic;
        if (op == "and" && std::regex_match(args, realign)) realigned = true;
        if (std::regex_match(op, aligned) &&
            (args.find("(%esp") != std::string::npos || args.find("(%ebp") != std::string::npos))
            pending.push_back(op + " " + args);
    }
    close();
    return out;
}

std::string first(const std::vector<std::string>& v)
{
    return v.empty() ? "" : v.front();
}

TEST(CodegenChecks, TellFaultyCodeFromTheProjects)
{
    const Findings faulty = scan_i386(ZQ_PROBE_FAULTY);
    EXPECT_FALSE(faulty.x87.empty()) << "x87 arithmetic not seen";
    EXPECT_FALSE(faulty.unaligned_stack.empty()) << "aligned stack access without realignment not seen";
    const Findings project = scan_i386(ZQ_PROBE_PROJECT);
    EXPECT_TRUE(project.x87.empty()) << first(project.x87);
    EXPECT_TRUE(project.unaligned_stack.empty()) << first(project.unaligned_stack);
    EXPECT_GT(project.sse2_arithmetic, 0);
}

TEST(Windows64, ImportAndExportTables) { check_tables(kWin64); }
TEST(Windows64, HostDllsExportTheHostCalls) { check_host_dlls(kWin64); }
TEST(Windows32, ImportAndExportTables) { check_tables(kWin32); }
TEST(Windows32, HostDllsExportTheHostCalls) { check_host_dlls(kWin32); }

TEST(Windows32, SseDoublesAndNoStackAlignmentAssumed)
{
    for (const std::string& f : functions()) {
        const Findings code = scan_i386(mex_file(kWin32, f));
        EXPECT_TRUE(code.x87.empty()) << f << ": x87 arithmetic, " << code.x87.size() << " like " << first(code.x87);
        EXPECT_TRUE(code.unaligned_stack.empty())
            << f << ": aligned SSE access through a stack that is not realigned, " << first(code.unaligned_stack);
        EXPECT_GT(code.sse2_arithmetic, 0) << f << ": no SSE2 double arithmetic";
        // The entry of the threads it starts, which the system calls on a 4-byte aligned stack,
        // aligns it whether or not anything in it needs that today.
        const auto entry = std::find_if(code.realigning.begin(), code.realigning.end(),
                                        [](const std::string& name) { return name.find("thread_main") != std::string::npos; });
        EXPECT_TRUE(entry != code.realigning.end()) << f << ": the thread entry does not realign the stack";
    }
}

void check_no_fused_multiply_add(const Width& w)
{
    const std::regex fused(R"(\bv?fn?m(add|sub)[0-9]*[ps][sd]\b)");
    for (const std::string& f : functions()) {
        int count = 0;
        for (const std::string& line : command_lines(w.objdump + " -d --no-show-raw-insn " + mex_file(w, f)))
            count += std::regex_search(line, fused) ? 1 : 0;
        EXPECT_EQ(count, 0) << mex_file(w, f) << " has fused multiply-add instructions";
    }
}

// No test entry point and no kernel that only the reference runs (mex_symbols.hpp).  The other
// function of a subsystem's kernels stay: the linker keeps every function that has unwind data.
void check_symbols(const Width& w)
{
    for (const std::string& f : functions()) {
        const std::vector<std::string> faults =
            zqtest::symbol_faults(zqtest::defined_symbols(w.nm, mex_file(w, f)), f, false);
        std::string lines;
        for (const std::string& fault : faults) lines += "\n  " + fault;
        EXPECT_TRUE(faults.empty()) << mex_file(w, f) << lines;
    }
}

TEST(Windows64, HoldNoTestEntryPoint) { check_symbols(kWin64); }
TEST(Windows32, HoldNoTestEntryPoint) { check_symbols(kWin32); }

TEST(Windows64, NoFusedMultiplyAdd) { check_no_fused_multiply_add(kWin64); }
TEST(Windows32, NoFusedMultiplyAdd) { check_no_fused_multiply_add(kWin32); }

}  // namespace
