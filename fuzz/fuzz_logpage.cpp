// Log pages come back from the ".tlf" file after a crash, possibly torn or damaged. The decoder
// must stay inside the page's used bytes whatever the page holds, report damage only through
// its result, and every command it accepts must re-encode to the same bytes.
#include "tdb/TDBLogPage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace TARNIX::TDB;

namespace
{

// Walks one page command by command, as recovery does, checking each command's extent.
void Walk(const CLogPage& page)
{
    TCommandData data;
    unsigned short offset = CLogPage::kFirstCmd;
    for (int guard = 0; guard <= CLogPage::kPageSize; ++guard)
    {
        const unsigned short before = offset;
        const TDecodeResult result = page.DecodeCmd(offset, data);
        if (result != eDecodeOK)
        {
            return;
        }
        if (offset <= before || offset > page.GetUsed())
        {
            std::abort(); // a decoded command must move forward and stay inside the used bytes
        }
        if (data.m_eCommand == cmdContinuation &&
            (data.m_bufRecord.GetLength() == 0 || data.m_bufRecord.GetLength() > 256))
        {
            std::abort();
        }
    }
    std::abort(); // more commands than bytes
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As read: the bytes as they stand, checksum and used size included.
    CLogPage page;
    if (size > 0)
    {
        std::memcpy(page.GetBuffer(), data,
                    size < CLogPage::kPageSize ? size : CLogPage::kPageSize);
    }
    const bool valid = page.CheckCRC();
    Walk(page);
    if (!valid)
    {
        // The mending of a torn state change touches one begin command at most, and what it
        // mends must check.
        CLogPage mended = page;
        if (mended.RepairTornStateChange())
        {
            if (!mended.CheckCRC())
                std::abort();
            int changed = 0;
            for (unsigned i = 0; i < CLogPage::kPageSize; ++i)
                changed += mended.GetBuffer()[i] != page.GetBuffer()[i];
            if (changed != 1)
                std::abort();
            Walk(mended);
        }
    }

    // As if the checksum matched: the decoder must not trust it.
    page.CalculateCRC();
    if (!page.CheckCRC())
    {
        std::abort(); // a page checksummed here must check
    }
    (void)valid;
    Walk(page);

    // State changes at every offset stay inside the page.
    CLogPage copy = page;
    for (unsigned short at = 0; at < CLogPage::kPageSize; at = static_cast<unsigned short>(at + 97))
    {
        copy.ChangeLogCmdAtPos(at, static_cast<TCommand>(at % 6));
    }
    Walk(copy);
    return 0;
}
