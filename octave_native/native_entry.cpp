// The Octave built-in function of one .oct file: the function ZQ_FUNCTION (a compile definition,
// the name of the entry this file is linked with), whose calls go to the entry through the native
// host, and whose help text is the help file beside the .oct file.
//
// Octave loads a .oct file by calling its installer G<name>, the one symbol the file exports;
// everything else, the entry's mexFunction and the host calls included, stays inside the file.
// Each platform's linker is told so in its own form: a version script for GNU ld on ELF systems
// (octave_native/oct_exports.map), an exported-symbols list for Apple's (oct_exports.exp), and on
// Windows the installer's own dllexport below, which leaves every symbol not so marked unexported
// (the native build defines ZQ_MEX_ENTRY empty there, so that mexFunction is not marked).
#include <octave/oct.h>
#include <octave/defun-int.h>
#include <octave/ov-dld-fcn.h>

#include "native_host.h"

#ifndef ZQ_FUNCTION
#  error "ZQ_FUNCTION must name the function of this .oct file"
#endif

#define ZQ_STRING_(x) #x
#define ZQ_STRING(x) ZQ_STRING_(x)
#define ZQ_JOIN_(a, b) a##b
#define ZQ_JOIN(a, b) ZQ_JOIN_(a, b)

namespace {

const char* const function_name = ZQ_STRING(ZQ_FUNCTION);

octave_value_list call_entry(const octave_value_list& args, int nargout)
{
    return zq_native_call(function_name, args, nargout);
}

}  // namespace

// Octave's headers leave OCTAVE_EXPORT empty where its own libraries are built without visibility
// flags, and everything here is compiled with hidden visibility: the installer says so itself.
#if defined(_WIN32) || defined(__CYGWIN__)
#  define ZQ_INSTALLER_EXPORT __declspec(dllexport)
#else
#  define ZQ_INSTALLER_EXPORT __attribute__((visibility("default")))
#endif

extern "C" ZQ_INSTALLER_EXPORT octave_function*
ZQ_JOIN(G, ZQ_FUNCTION)(const octave::dynamic_library& shl, bool relative)
{
    check_version(OCTAVE_API_VERSION, function_name);
    octave_dld_function* fcn = octave_dld_function::create(
        call_entry, shl, function_name, zq_native_help(shl.file_name(), function_name));
    if (relative)
        fcn->mark_relative();
    return fcn;
}
