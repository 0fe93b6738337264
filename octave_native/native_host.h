// The native Octave host: the host calls of host/mex_api.h implemented over Octave's own values,
// and the call of an entry from an Octave built-in function.  Compiled, with the entry and its
// kernels, into one .oct file per function (cmake/modules/ZqOctave.cmake, matlab/zq_build.m, the
// package Makefile) and into nothing else.
#ifndef ZQ_OCTAVE_NATIVE_HOST_H
#define ZQ_OCTAVE_NATIVE_HOST_H

#include <string>

#include <octave/oct.h>

// Calls the entry of this .oct file, mexFunction, as Octave's MEX layer calls a MEX file's: the
// input count is args.length(), the output count nargout as Octave gives it (0 for a bare call),
// with at least one output slot.  Inputs are read in place.  On return the arrays in the first
// nargout slots (the first one, for a bare call that filled it) are handed to Octave without a
// copy; everything else the call made is reclaimed.  When the entry ends the call through
// mexErrMsgTxt, the call's arrays are reclaimed and Octave's error is raised from here with the
// message after "name: ", as Octave's MEX layer raises it; an Octave error or an allocation
// failure inside a host call is raised from here as it was.  No exception passes through the
// entry's frames.
octave_value_list zq_native_call(const char* name, const octave_value_list& args, int nargout);

// The help text of the help file <name>.m in the folder of the .oct file at oct_path, as Octave's
// help gives it for that file; empty when there is no such file.
std::string zq_native_help(const std::string& oct_path, const char* name);

#endif
