// A changeset's integrations are read from property lists that come from workspace database
// records and server messages. Reading must stay bounded whatever the counts say, report
// damage only by EPropertiesFormatError or EBufferEncodingError, and whatever it reads must
// store and read back as itself.
#include "vcm/VCMException.h"
#include "vcm/VCMProperties.h"
#include "vdb/VDBChangeIntegTree.h"
#include "vdb/VDBChangeIntegrations.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace TARNIX::VCM;
using namespace TARNIX::VDB;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CProperties props;
    unsigned char* blob = props.GetBufferForWrite(size);
    if (size > 0)
        std::memcpy(blob, data, size);
    bool valid = true;
    try
    {
        props.CheckFormat();
    }
    catch (const EPropertiesFormatError&)
    {
        valid = false;
    }
    // The changesets' base, and one whose ids run into the end of the id range.
    for (unsigned short base :
         {static_cast<unsigned short>(1000), static_cast<unsigned short>(65000)})
    {
        CChangeIntegrations read;
        try
        {
            read.SerialiseFromProperties(props, base);
        }
        catch (const EPropertiesFormatError&)
        {
            if (valid)
                __builtin_trap(); // a valid list must never be reported as damaged
            continue;
        }
        catch (const EBufferEncodingError&)
        {
            continue;
        }
        // The tree the changeset window shows ends whatever the parents say: every entry
        // placed once at most, below a parent placed before it, never deeper than the bound.
        const std::vector<TChangeIntegTreeEntry> tree = WalkChangeIntegTree(read);
        for (size_t i = 0; i < tree.size(); ++i)
        {
            const TChangeIntegTreeEntry& entry = tree[i];
            if (entry.m_nParent >= static_cast<int>(i) || entry.m_nDepth < 1 ||
                entry.m_nDepth > kChangeIntegTreeMaxDepth)
                __builtin_trap();
            if (entry.m_nParent >= 0 && (tree[entry.m_nParent].m_bIssue ||
                                         tree[entry.m_nParent].m_nDepth + 1 != entry.m_nDepth))
                __builtin_trap();
        }
        // A text without its zero byte could fill a whole value; with it added it no longer
        // fits, so only smaller lists must store again.
        if (size > 0xFFFF)
            continue;
        CProperties stored;
        read.SerialiseToProperties(stored, base);
        CChangeIntegrations again;
        again.SerialiseFromProperties(stored, base);
        if (again != read)
            __builtin_trap();
    }
    return 0;
}
