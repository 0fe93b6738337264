// C++ side of the embedded host for programs that drive MEX files: arrays owned by the caller,
// and the loader, which opens a MEX file by path and calls its mexFunction as a host does.
#ifndef ZQ_MEXHOST_HOST_HPP
#define ZQ_MEXHOST_HOST_HPP

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "mexhost.h"

namespace mexhost {

struct ArrayDeleter {
    void operator()(mxArray* array) const { zqh_destroy(array); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// A real double rows x cols matrix holding `values` in column-major order (zeros if empty).
Array matrix(std::size_t rows, std::size_t cols, const std::vector<double>& values = {});
// A 1 x 1 real double.
Array scalar(double value);
// The data of a real double matrix, in storage order.
std::vector<double> values(const mxArray* array);

struct Module;

// Opens a MEX file; null, with *error set, when it cannot be loaded or has no mexFunction.
// The file stays loaded for the life of the process, and opening the same path again gives the
// same module.
Module* open_module(const std::string& path, std::string* error);

// The MEX file of a function, <folder>/<function><extension>, opened as open_module opens it.
Module* open_function(const std::string& folder, const std::string& function, const std::string& extension,
                      std::string* error);

// open_function for a program that cannot go on without the function: when the file cannot be
// opened it says why on stderr and ends the process with exit status 1.
Module* require_function(const std::string& folder, const std::string& function, const std::string& extension);

struct CallResult {
    bool ok = false;
    std::string message;           // the error raised, when not ok
    std::vector<Array> outputs;    // when ok: the output slots, max(nlhs, 1) of them
    zqh_reclaimed reclaimed{0, 0}; // what the host reclaimed when the call ended
};

// Calls mexFunction with nlhs output slots and the given inputs, as the host does: an error
// raised by mexErrMsgTxt comes back as the message, with everything the call made reclaimed.
// A slot below nlhs that the call left empty is an error too.
CallResult call(Module* module, int nlhs, const std::vector<const mxArray*>& inputs);

}  // namespace mexhost

#endif
