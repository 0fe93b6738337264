#include "fuzz_target.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zqfuzz {

namespace {

Call decode_call(Bytes& in)
{
    const Target& t = target();
    Call call;
    decode_host(in, call);
    int nrhs;
    decode_counts(in, t.inputs, t.outputs, &nrhs, &call.nlhs);
    t.decode(in, call);
    fit_inputs(in, call, nrhs);
    decode_alias(in, call);
    return call;
}

[[noreturn]] void bad_seed(const Seed& seed, const std::string& what)
{
    std::fprintf(stderr, "seed %s: %s\n", seed.name, what.c_str());
    std::exit(1);
}

}  // namespace

std::vector<Outcome> run_input(const uint8_t* data, size_t size)
{
    const Target& t = target();
    Bytes in(data, size);
    const Call call = decode_call(in);
    std::vector<Outcome> outcomes;
    for (size_t k = 0; k < t.functions.size(); ++k)
        outcomes.push_back(check_call(t.functions[k], call, t.expect(call, k)));
    return outcomes;
}

std::vector<uint8_t> seed_bytes(const Seed& seed)
{
    const bool ok_name = std::strncmp(seed.name, "ok_", 3) == 0;
    const bool msg_name = std::strncmp(seed.name, "msg_", 4) == 0;
    if (!(ok_name && seed.refusal == nullptr) && !(msg_name && seed.refusal != nullptr))
        bad_seed(seed, "an ok_ name goes with no refusal, a msg_ name with one");
    for (const auto& choice : seed.choices)
        if (choice.second < 0 || choice.second > 255)
            bad_seed(seed, choice.first + " is not a byte");
    Bytes out(seed.choices);
    decode_call(out);
    for (const std::string& key : out.unread())
        bad_seed(seed, "no field " + key + " was read");
    return out.written();
}

}  // namespace zqfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Opened before fuzzing starts, so that their coverage counters are known from the first input.
    for (const std::string& function : zqfuzz::target().functions)
        zqfuzz::module(function);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zqfuzz::run_input(data, size);
    return 0;
}
