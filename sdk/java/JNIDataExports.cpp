// The two option values of TNX_CreateConnection as read-only data of the library, for callers
// that look them up by symbol. The header defines the same names as macros: their values are
// taken first and the macros put aside for the definitions.

#include "tarnix_sdk.h"

#include <jni.h>

#include <cstdint>

namespace
{

constexpr uint32_t kAllocUsingCom = TNX_CONNOPT_ALLOC_USING_COM;
constexpr uint32_t kUseUserDB = TNX_CONNOPT_USE_USERDB;

} // namespace

#undef TNX_CONNOPT_ALLOC_USING_COM
#undef TNX_CONNOPT_USE_USERDB

extern "C"
{
    JNIEXPORT extern const uint32_t TNX_CONNOPT_ALLOC_USING_COM;
    JNIEXPORT extern const uint32_t TNX_CONNOPT_USE_USERDB;
    const uint32_t TNX_CONNOPT_ALLOC_USING_COM = kAllocUsingCom;
    const uint32_t TNX_CONNOPT_USE_USERDB = kUseUserDB;
}
