// libmex of the embedded host: the error call.
#include <string.h>

#include "mexhost.h"

namespace {

zqh_error_handler g_handler = nullptr;
void* g_context = nullptr;
char g_message[4096];

}  // namespace

extern "C" {

void zqh_set_error_handler(zqh_error_handler handler, void* context)
{
    g_handler = handler;
    g_context = context;
}

const char* zqh_error_message(void)
{
    return g_message;
}

void mexErrMsgTxt(const char* message)
{
    // Copied first: the text may live in memory that the host reclaims when the call ends.
    strncpy(g_message, message != nullptr ? message : "", sizeof g_message - 1);
    g_message[sizeof g_message - 1] = '\0';
    if (g_handler == nullptr)
        zqh_fatal("mexErrMsgTxt was called outside an invocation");
    g_handler(g_context);
    zqh_fatal("the error handler returned");
}

}  // extern "C"
