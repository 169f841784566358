/* The sizes and field offsets of the SDK's records as a C compiler lays them out; the suites
   compare them with the C++ view of the same header. */

#include "SDKLayout.h"
#include "tarnix_sdk.h"

#include <stddef.h>

#define ROW(T, f)                                                                                  \
    {                                                                                              \
#T "." #f, sizeof(T), offsetof(T, f)                                                       \
    }

static const TTNXLayoutRow kRows[] = {
#include "SDKLayoutRows.h"
};

const TTNXLayoutRow* tnxtest_c_layout(size_t* count)
{
    *count = sizeof kRows / sizeof kRows[0];
    return kRows;
}
