#ifndef TNX_TEST_SDK_LAYOUT_H
#define TNX_TEST_SDK_LAYOUT_H

/* One field of a record: its name, the record's size and the field's offset. */

#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct TTNXLayoutRow
    {
        const char* pszField;
        size_t nSize;
        size_t nOffset;
    } TTNXLayoutRow;

    /* The rows as the C compiler sees them. */
    const TTNXLayoutRow* tnxtest_c_layout(size_t* count);

#ifdef __cplusplus
}
#endif

#endif
