// Any two file-hash lists (a feature stream's and its parent's, as a broken or hostile server
// might send them: entries out of their folders, parent cycles, duplicate names and IDs that
// files and folders share) through the comparison into the changeset that would clobber the
// parent: it ends; every item has a known type, a path and the positions of entries of its
// sides; every shown move names its new path and was an add's; no add is shown twice.
//
// Input: the first byte splits the rest into the source and the destination list; every entry
// takes four bytes: kind (low bit), ID and parent ID (each below 16), and the name (one of
// eight) with the digest's first byte in its high bits.

#include "vwccore/VWCCompareChangeItems.h"

#include "fuzz_file_hash_lists.h"

#include <cstdint>
#include <cstdlib>

namespace
{

using namespace TARNIX;
using TList = FUZZ::TFileHashList;

bool Within(unsigned int position, const TList& list)
{
    return position == VWC::CCompareChangeItems::kAbsent ||
           position < static_cast<unsigned int>(list.GetCount());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto [source, destination] = FUZZ::ReadFileHashLists(data, size);
    VWC::CCompareChangeItems items(L"dst");
    items.Compare(source, destination);
    const VCM::CArray<VRO::TChangeItem>& all = items.GetAllItems();
    int hidden = 0, moves = 0;
    for (int i = 0; i < all.GetSize(); ++i)
    {
        const VRO::TChangeItem& item = all[i];
        if (item.m_nType > 4 || item.m_nItemNo != static_cast<unsigned int>(i) ||
            !Within(item.m_nLocalBaseRevision, source) ||
            !Within(item.m_nServerBaseRevision, destination) || item.m_strChangeID != L"dst")
            std::abort();
        if (items.IsHidden(i))
        {
            ++hidden;
            if (item.m_nType != 0 && item.m_nType != 2)
                std::abort();
        }
        if (item.m_oRenamePath.GetItemCount() > 0)
        {
            ++moves;
            if (item.m_nType != 1 || item.m_nLocalBaseRevision == VWC::CCompareChangeItems::kAbsent)
                std::abort();
        }
    }
    // Each move hides exactly the add it took.
    if (hidden != moves || static_cast<int>(items.GetShownItems().size()) != all.GetSize() - hidden)
        std::abort();
    return 0;
}
