// What a fuzz target is: one file, fuzz_<family>.cpp, defining target() for one function or a
// pair that differ only in their arithmetic.  The rest is shared: the libFuzzer entry points and
// the replay (replay_main.cpp), which runs the committed seeds and past findings under ctest.
//
// An input is decoded in this order, every byte through Bytes (fuzz_call.hpp): the host byte,
// the two count bytes, the family's own bytes (Target::decode), the inputs past the function's
// count, the alias byte.  Every seed is written by that same decoding from its choices, so the
// layout is stated once, by the decoder.
#ifndef ZQ_FUZZ_FUZZ_TARGET_HPP
#define ZQ_FUZZ_FUZZ_TARGET_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_call.hpp"

namespace zqfuzz {

// A seed of the corpus, corpus/<family>/<name>, and the outcome its name promises: a name
// "ok_<case>" that every function accepts the call; a name "msg_<case>" that every function
// refuses it with `refusal`.  The call is the canonical one but for its choices.
struct Seed {
    const char* name;
    const char* refusal;  // null for an ok_ seed
    Choices choices;
};

struct Target {
    std::vector<std::string> functions;  // each called on every input, in this order
    int inputs, outputs;                 // the functions' exact counts
    // Reads the family's own bytes (the dimensions, then the inputs in order) into call.inputs.
    void (*decode)(Bytes& in, Call& call);
    // The documented outcome of functions[function] for call: the refusal, or the reference's outputs.
    Expected (*expect)(const Call& call, size_t function);
    std::vector<Seed> seeds;
};

// Defined by the family's file.
const Target& target();

// Decodes one input of the fuzzer, calls each function on it and holds it to its expected
// outcome (aborting on a finding); gives what each function did.
std::vector<Outcome> run_input(const uint8_t* data, size_t size);

// The bytes of a seed.  Ends the process when a choice names a field that no read took, or a
// byte outside 0 to 255, or when the name's prefix and the refusal disagree.
std::vector<uint8_t> seed_bytes(const Seed& seed);

}  // namespace zqfuzz

#endif
