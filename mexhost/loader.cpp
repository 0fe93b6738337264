#include "host.hpp"

#include <setjmp.h>
#include <string.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace mexhost {

using Entry = void (*)(int, mxArray**, int, const mxArray**);

struct Module {
    std::string path;
    Entry entry;
};

namespace {

struct Jump {
    jmp_buf buf;
};

void return_to_caller(void* context)
{
    longjmp(static_cast<Jump*>(context)->buf, 1);
}

// Runs the entry; false when it raised an error.  Kept apart so that nothing with a destructor
// lives in the frame that longjmp returns to.
bool run(Entry entry, int nlhs, mxArray** slots, int nrhs, const mxArray** inputs)
{
    Jump jump;
    zqh_set_error_handler(return_to_caller, &jump);
    if (setjmp(jump.buf) != 0) {
        zqh_set_error_handler(nullptr, nullptr);
        return false;
    }
    entry(nlhs, slots, nrhs, inputs);
    zqh_set_error_handler(nullptr, nullptr);
    return true;
}

}  // namespace

Array matrix(std::size_t rows, std::size_t cols, const std::vector<double>& values)
{
    Array a(zqh_create(ZQH_DOUBLE, rows, cols, 0));
    if (!values.empty()) {
        if (values.size() != rows * cols)
            zqh_fatal("matrix: the value count does not match the shape");
        memcpy(zqh_data(a.get()), values.data(), values.size() * sizeof(double));
    }
    return a;
}

Array scalar(double value)
{
    return matrix(1, 1, {value});
}

std::vector<double> values(const mxArray* array)
{
    if (zqh_class_of(array) != ZQH_DOUBLE || zqh_imag_data(array) != nullptr || mxIsSparse(array))
        zqh_fatal("values: not a real full double matrix");
    const double* data = static_cast<const double*>(zqh_data(array));
    const std::size_t count = mxGetNumberOfElements(array);
    return data == nullptr ? std::vector<double>(count) : std::vector<double>(data, data + count);
}

Module* open_module(const std::string& path, std::string* error)
{
    // Modules stay loaded, and listed, for the life of the process.
    static std::vector<Module*>* opened = new std::vector<Module*>();
    for (Module* m : *opened)
        if (m->path == path)
            return m;
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        *error = "cannot load " + path;
        return nullptr;
    }
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "mexFunction")));
#else
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        *error = dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<Entry>(dlsym(library, "mexFunction"));
#endif
    if (entry == nullptr) {
        *error = path + " has no mexFunction";
        return nullptr;
    }
    opened->push_back(new Module{path, entry});
    return opened->back();
}

Module* open_function(const std::string& folder, const std::string& function, const std::string& extension,
                      std::string* error)
{
    return open_module(folder + "/" + function + extension, error);
}

Module* require_function(const std::string& folder, const std::string& function, const std::string& extension)
{
    std::string error;
    Module* m = open_function(folder, function, extension, &error);
    if (m == nullptr) {
        std::fprintf(stderr, "cannot open %s/%s%s: %s\n", folder.c_str(), function.c_str(), extension.c_str(),
                     error.c_str());
        std::exit(1);
    }
    return m;
}

CallResult call(Module* module, int nlhs, const std::vector<const mxArray*>& inputs)
{
    const int nrhs = static_cast<int>(inputs.size());
    const int slot_count = std::max(nlhs, 1);
    std::vector<mxArray*> slots(static_cast<std::size_t>(slot_count), nullptr);
    std::vector<const mxArray*> args(inputs);

    zqh_begin_invocation(nrhs, args.data());
    bool ok = run(module->entry, nlhs, slots.data(), nrhs, args.data());

    CallResult result;
    if (ok) {
        for (int k = 0; k < nlhs; ++k) {
            if (slots[static_cast<std::size_t>(k)] == nullptr) {
                ok = false;
                result.message = "embedded host: output " + std::to_string(k + 1) + " was not assigned.";
                break;
            }
        }
    } else {
        result.message = zqh_error_message();
    }
    zqh_end_invocation(ok, slot_count, slots.data(), &result.reclaimed);
    result.ok = ok;
    if (ok)
        for (mxArray* slot : slots)
            result.outputs.emplace_back(slot);
    return result;
}

}  // namespace mexhost
