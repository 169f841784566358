// Any stream list the server might send (IDs, parents, folder flags, hierarchy lists), through
// the stream picker's page builders and the stream browser's walks over the list: every walk
// ends, lists each stream at most once, and every item of a page names an earlier item as its
// parent; a page's selection and scroll target are items of the page.
//
// Input: records of one byte each for ID, parent and flags (bit 0: a stream folder), then a
// byte count and that many IDs of the hierarchy ancestor list, the same for the hierarchy
// child list. IDs are kept small so that records meet.

#include "FuzzReader.h"
#include "vwxstreams/VWXStreamLists.h"

#include <cstdint>
#include <cstdlib>
#include <set>

namespace
{

using TARNIX::VWX::TStreamList;
using TARNIX::VWX::TStreamPage;

void Check(const TStreamPage& page)
{
    if (page.items.empty() || page.items[0].parent != -1)
        std::abort();
    std::set<unsigned int> ids;
    for (size_t i = 1; i < page.items.size(); ++i)
    {
        const TARNIX::VWX::TStreamPageItem& item = page.items[i];
        if (item.parent < 0 || static_cast<size_t>(item.parent) >= i)
            std::abort();
        if (!item.hasData || item.id == 0 || !ids.insert(item.id).second)
            std::abort();
    }
    const int count = static_cast<int>(page.items.size());
    if (page.selected >= count || page.scrollTo >= count)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARNIX::FUZZ::TReader in{data, size};
    TStreamList list;
    while (in.More() && list.size() < 200)
    {
        TARNIX::VRO::TStream stream;
        stream.m_nID = in.Byte() % 16;
        stream.m_nParentID = in.Byte() % 16;
        stream.m_bIsFolder = (in.Byte() & 1) != 0;
        stream.m_strName = L"s";
        for (size_t n = in.Byte() % 6; n > 0; --n)
            stream.m_aExtra1.Add(in.Byte() % 16);
        for (size_t n = in.Byte() % 6; n > 0; --n)
            stream.m_aExtra2.Add(in.Byte() % 16);
        list.push_back(stream);
    }
    auto pathOf = [&](unsigned int id) { return TARNIX::VWX::StreamPathIn(list, id); };
    for (unsigned int base = 0; base < 16; base += 5)
        for (auto mode :
             {TARNIX::VWX::TStreamPickMode::STREAM, TARNIX::VWX::TStreamPickMode::FOLDER,
              TARNIX::VWX::TStreamPickMode::RELATIVE})
        {
            bool made = false;
            Check(TARNIX::VWX::BuildNormalPage(list, mode, base, L"R", made));
            Check(TARNIX::VWX::BuildHierarchyPage(list, mode, base, L"R", pathOf, made));
            Check(TARNIX::VWX::BuildFoldersPage(list, mode, base, L"R", made));
            Check(TARNIX::VWX::BuildAncestorsPage(list, base, L"R", pathOf, made));
            Check(TARNIX::VWX::BuildChildrenPage(list, base, L"R", pathOf, made));
        }
    for (unsigned int parent = 0; parent < 16; ++parent)
    {
        std::set<unsigned int> seen;
        for (const TARNIX::VRO::TStream* stream : TARNIX::VWX::ChildrenIn(list, parent))
            if (stream->m_nID == 0 || stream->m_nID == parent || !seen.insert(stream->m_nID).second)
                std::abort();
        (void)pathOf(parent);
    }
    return 0;
}
