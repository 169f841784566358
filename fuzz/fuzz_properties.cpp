// Property list blobs arrive from database records and server messages. Every walk over a
// copied-in blob must stay inside it and report damage only by EPropertiesFormatError.
#include "vcm/VCMDigest.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMProperties.h"

#include <cstdint>
#include <cstring>

using namespace TARNIX::VCM;

// Loads the input as the raw blob of a property list, takes CheckFormat's verdict on it, then
// walks, queries, searches and edits the list whatever that verdict was. The verdict only decides
// what a later EPropertiesFormatError means: expected for a damaged blob, a trap for one that
// passed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CProperties list;
    unsigned char* blob = list.GetBufferForWrite(size);
    // Empty input may come with a null pointer, which memcpy must not get even for zero bytes.
    if (size > 0)
        std::memcpy(blob, data, size);
    bool valid = true;
    try
    {
        list.CheckFormat();
    }
    catch (const EPropertiesFormatError&)
    {
        valid = false;
    }
    try
    {
        unsigned short id = 0;
        void* value = nullptr;
        size_t n = 0;
        // Position 0 starts the walk and, when returned, ends it.
        for (int pos = list.FindPropertyPos(0, id, value, n); pos != 0;
             pos = list.FindPropertyPos(pos, id, value, n))
        {
        }
        for (unsigned short probe : {0, 1, 7, 0xFFFF})
        {
            bool b;
            unsigned int u;
            short s;
            CString text;
            wchar_t small[8];
            CFilePath path;
            CIdentity identity;
            list.GetProperty(probe, b);
            list.GetProperty(probe, u);
            list.GetProperty(probe, s);
            list.GetProperty(probe, text);
            list.GetProperty(probe, path);
            list.GetProperty(probe, identity);
            try
            {
                // An encoding error is caught here so that the remaining probes still run.
                list.GetProperty(probe, small, 8);
            }
            catch (const EBufferEncodingError&)
            {
            }
        }
        list.FindStringInProperties(CString(L"a"), false, true);
        list.FindStringInProperties(CString(L"b"), true, false);
        CProperties copy(list);
        copy.SetProperty(1, L"changed");
        copy.SetProperty(2, true);
        copy.RemoveProperty(7);
        // Shares the try block, so a valid blob that the edits above leave malformed traps too.
        copy.CheckFormat();
    }
    catch (const EPropertiesFormatError&)
    {
        if (valid)
            __builtin_trap(); // a valid blob must never be reported as damaged
    }
    return 0;
}
