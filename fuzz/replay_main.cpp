// A main for the fuzz targets where libFuzzer is not linked in, so that the seed corpus and every
// past finding run as ordinary tests under any compiler.
//
//     fuzz_<family> [--corpus FOLDER] [FILE | FOLDER]...
//         Runs the target once on every file given, and on every file in every folder given.
//         A file named for a seed of the target's table must do what its name promises (be
//         accepted, or refused with the seed's message) and hold the bytes the seed writes; any
//         other file (a past finding) must run clean.  The --corpus folder must hold exactly the
//         table's seeds.
//     fuzz_<family> --write-seeds FOLDER
//         Writes the table's seeds into FOLDER, replacing every file there.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zqfuzz;

const Seed* seed_named(const std::string& name)
{
    for (const Seed& s : target().seeds)
        if (name == s.name)
            return &s;
    return nullptr;
}

std::vector<fs::path> files_in(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

int write_seeds(const fs::path& folder)
{
    fs::create_directories(folder);
    for (const fs::path& old : files_in(folder))
        fs::remove(old);
    for (const Seed& s : target().seeds) {
        const std::vector<uint8_t> bytes = seed_bytes(s);
        std::ofstream(folder / s.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::printf("%zu seeds written to %s\n", target().seeds.size(), folder.string().c_str());
    return 0;
}

// What a seed's name promises against what each function did; the difference, or empty.
std::string broken_promise(const Seed& seed, const std::vector<Outcome>& outcomes)
{
    for (size_t k = 0; k < outcomes.size(); ++k) {
        const Outcome& got = outcomes[k];
        const std::string who = target().functions[k];
        if (seed.refusal == nullptr && !got.ok)
            return who + " refused it with \"" + got.message + "\", but its name promises acceptance";
        if (seed.refusal != nullptr && got.ok)
            return who + " accepted it, but its name promises the refusal \"" + seed.refusal + "\"";
        if (seed.refusal != nullptr && got.message != seed.refusal)
            return who + " refused it with \"" + got.message + "\", but its name promises \"" + seed.refusal + "\"";
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0)
        return write_seeds(argv[2]);

    std::vector<fs::path> files;
    int faults = 0;
    const auto fault = [&](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        ++faults;
    };
    for (int i = 1; i < argc; ++i) {
        const bool corpus = std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc;
        const fs::path p(argv[corpus ? ++i : i]);
        if (fs::is_directory(p)) {
            const std::vector<fs::path> found = files_in(p);
            files.insert(files.end(), found.begin(), found.end());
            for (const fs::path& f : found)
                if (corpus && seed_named(f.filename().string()) == nullptr)
                    fault(f.string() + ": not a seed of the target's table");
            for (const Seed& s : target().seeds)
                if (corpus && !fs::exists(p / s.name))
                    fault((p / s.name).string() + ": the seed is missing");
        } else if (fs::exists(p)) {
            files.push_back(p);
        } else {
            fault(p.string() + ": no such file or folder");
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream s(f, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
        const std::vector<Outcome> outcomes = run_input(bytes.data(), bytes.size());
        const Seed* seed = seed_named(f.filename().string());
        if (seed == nullptr)
            continue;
        const std::string broken = broken_promise(*seed, outcomes);
        if (!broken.empty())
            fault(f.string() + ": " + broken);
        else if (seed_bytes(*seed) != bytes)
            fault(f.string() + ": not the bytes its seed writes (--write-seeds writes them again)");
    }
    if (files.empty())
        fault("no inputs");
    if (faults != 0)
        return 1;
    std::printf("%zu inputs ran clean\n", files.size());
    return 0;
}
