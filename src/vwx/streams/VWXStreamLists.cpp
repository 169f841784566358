#include "vwxstreams/VWXStreamLists.h"

#include <wx/log.h>

#include <set>

namespace TARNIX::VWX
{

namespace
{

constexpr unsigned int ANY_PARENT = 0xFFFFFFFFu;

void TraceSkipped(const VRO::TStream& stream, const wchar_t* why)
{
    wxLogTrace(L"tarnix", L"Stream %u ('%ls') left out of the stream list: %ls", stream.m_nID,
               stream.m_strName.wc_str(), why);
}

// Whether the walk may list the record below parentID; marks it listed.
bool Admit(const VRO::TStream& stream, unsigned int parentID, std::set<unsigned int>& seen)
{
    if (stream.m_nID == 0)
    {
        TraceSkipped(stream, L"it has ID 0");
        return false;
    }
    if (stream.m_nID == parentID)
    {
        TraceSkipped(stream, L"it is its own parent");
        return false;
    }
    if (!seen.insert(stream.m_nID).second)
    {
        TraceSkipped(stream, L"it is listed more than once");
        return false;
    }
    return true;
}

// One page under construction: its items, and the IDs it holds (each once).
class CPageBuilder
{
public:
    CPageBuilder(const TStreamList& list, const VCM::CString& rootText) : m_oList(list)
    {
        TStreamPageItem root;
        root.text = rootText;
        root.image = STREAM_IMAGE_ROOT;
        root.expand = true;
        m_oPage.items.push_back(root);
    }

    int Add(int parent, const VRO::TStream& stream, const VCM::CString& text, int image)
    {
        TStreamPageItem item;
        item.parent = parent;
        item.hasData = true;
        item.id = stream.m_nID;
        item.folder = stream.m_bIsFolder;
        item.text = text;
        item.image = image;
        m_oPage.items.push_back(item);
        return static_cast<int>(m_oPage.items.size()) - 1;
    }
    // True the first time the ID is met on the page.
    bool Visit(const VRO::TStream& stream)
    {
        if (stream.m_nID == 0)
        {
            TraceSkipped(stream, L"it has ID 0");
            return false;
        }
        if (!m_oSeen.insert(stream.m_nID).second)
        {
            TraceSkipped(stream, L"it is reached more than once");
            return false;
        }
        return true;
    }
    // The streams of the hierarchy child list whose hierarchy parent is the stream.
    std::vector<const VRO::TStream*> HierarchyChildren(const VRO::TStream& stream) const
    {
        std::vector<const VRO::TStream*> children;
        for (int i = 0; i < stream.m_aExtra2.GetSize(); ++i)
        {
            const VRO::TStream* child = FindIn(m_oList, stream.m_aExtra2[i]);
            if (child && child->m_aExtra1.GetSize() > 0 && child->m_aExtra1[0] == stream.m_nID)
                children.push_back(child);
        }
        return children;
    }

    const TStreamList& m_oList;
    TStreamPage m_oPage;
    std::set<unsigned int> m_oSeen;
};

bool Holds(const VCM::CArray<unsigned int>& ids, unsigned int id)
{
    for (int i = 0; i < ids.GetSize(); ++i)
        if (ids[i] == id)
            return true;
    return false;
}

void Select(CPageBuilder& page, int item, bool& selectionMade)
{
    page.m_oPage.selected = item;
    selectionMade = true;
}

void ProcessTreeStream(CPageBuilder& page, int parent, const VRO::TStream& stream,
                       TStreamPickMode mode, unsigned int baseID, bool& selectionMade)
{
    if (!page.Visit(stream))
        return;
    const int item = page.Add(parent, stream, stream.m_strName, STREAM_IMAGE_STREAM);
    if (stream.m_bIsFolder)
    {
        for (const VRO::TStream* child : ChildrenIn(page.m_oList, stream.m_nID))
            ProcessTreeStream(page, item, *child, mode, baseID, selectionMade);
        page.m_oPage.items[item].expand = true;
        page.m_oPage.items[item].image = STREAM_IMAGE_FOLDER;
        return;
    }
    if (selectionMade)
        return;
    if (mode == TStreamPickMode::RELATIVE &&
        (Holds(stream.m_aExtra1, baseID) || Holds(stream.m_aExtra2, baseID)))
        Select(page, item, selectionMade);
    else if (mode == TStreamPickMode::STREAM && (baseID == 0 || baseID == stream.m_nID))
        Select(page, item, selectionMade);
}

void ProcessHierarchyStream(CPageBuilder& page, int parent, const VRO::TStream& stream,
                            TStreamPickMode mode, unsigned int baseID, const TStreamPathOf& pathOf,
                            bool& selectionMade)
{
    if (!page.Visit(stream))
        return;
    const int item = page.Add(parent, stream, pathOf(stream.m_nID), STREAM_IMAGE_STREAM);
    if (mode == TStreamPickMode::RELATIVE && !selectionMade && stream.m_nID == baseID &&
        parent != 0)
        Select(page, parent, selectionMade);
    if (mode == TStreamPickMode::STREAM && !selectionMade &&
        (baseID == 0 || baseID == stream.m_nID))
        Select(page, item, selectionMade);
    for (const VRO::TStream* child : page.HierarchyChildren(stream))
        ProcessHierarchyStream(page, item, *child, mode, baseID, pathOf, selectionMade);
    page.m_oPage.items[item].expand = true;
}

void ProcessAncestorStream(CPageBuilder& page, int parent, const VRO::TStream& stream,
                           unsigned int baseID, const TStreamPathOf& pathOf, bool& selectionMade)
{
    if (!page.Visit(stream))
        return;
    const int item = page.Add(parent, stream, pathOf(stream.m_nID), STREAM_IMAGE_STREAM);
    if (stream.m_nID == baseID)
    {
        page.m_oPage.scrollTo = item;
        Select(page, parent, selectionMade);
        return;
    }
    for (const VRO::TStream* child : page.HierarchyChildren(stream))
        ProcessAncestorStream(page, item, *child, baseID, pathOf, selectionMade);
}

void ProcessChildrenStream(CPageBuilder& page, int parent, const VRO::TStream& stream,
                           unsigned int baseID, const TStreamPathOf& pathOf, bool& selectionMade)
{
    if (!page.Visit(stream))
        return;
    const int item = page.Add(parent, stream, pathOf(stream.m_nID), STREAM_IMAGE_STREAM);
    if (!selectionMade && stream.m_nID != baseID)
        Select(page, item, selectionMade);
    for (const VRO::TStream* child : page.HierarchyChildren(stream))
        ProcessChildrenStream(page, item, *child, baseID, pathOf, selectionMade);
    page.m_oPage.items[item].expand = true;
}

void ProcessFolderStream(CPageBuilder& page, int parent, const VRO::TStream& stream,
                         TStreamPickMode mode, unsigned int baseID, bool& selectionMade)
{
    if (!stream.m_bIsFolder || !page.Visit(stream))
        return;
    const int item = page.Add(parent, stream, stream.m_strName, STREAM_IMAGE_FOLDER);
    for (const VRO::TStream* child : ChildrenIn(page.m_oList, stream.m_nID))
        ProcessFolderStream(page, item, *child, mode, baseID, selectionMade);
    if (mode == TStreamPickMode::FOLDER && stream.m_nID == baseID)
        Select(page, item, selectionMade);
}

} // namespace

TStreamList ReadStreamList(VRO::CStreamEnum& streams)
{
    TStreamList list;
    VRO::POSITION pos = nullptr;
    VRO::TStream stream;
    for (bool more = streams.GetFirst(pos, ANY_PARENT, stream); more;
         more = streams.GetNext(pos, ANY_PARENT, stream))
        list.push_back(stream);
    return list;
}

std::vector<VRO::TStream> ChildStreams(VRO::CStreamEnum& streams, unsigned int parentID)
{
    std::vector<VRO::TStream> children;
    std::set<unsigned int> seen;
    VRO::POSITION pos = nullptr;
    VRO::TStream stream;
    for (bool more = streams.GetFirst(pos, parentID, stream); more;
         more = streams.GetNext(pos, parentID, stream))
        if (Admit(stream, parentID, seen))
            children.push_back(stream);
    return children;
}

std::vector<const VRO::TStream*> ChildrenIn(const TStreamList& list, unsigned int parentID)
{
    std::vector<const VRO::TStream*> children;
    std::set<unsigned int> seen;
    for (const VRO::TStream& stream : list)
        if (stream.m_nParentID == parentID && Admit(stream, parentID, seen))
            children.push_back(&stream);
    return children;
}

const VRO::TStream* FindIn(const TStreamList& list, unsigned int id)
{
    for (const VRO::TStream& stream : list)
        if (stream.m_nID == id)
            return &stream;
    return nullptr;
}

VCM::CString StreamPathIn(const TStreamList& list, unsigned int id)
{
    const VRO::TStream* stream = id ? FindIn(list, id) : nullptr;
    if (!stream)
        return VCM::CString();
    VCM::CString path = stream->m_strName;
    std::set<unsigned int> seen{stream->m_nID};
    for (const VRO::TStream* up = FindIn(list, stream->m_nParentID);
         up && up->m_nID != 0 && seen.insert(up->m_nID).second; up = FindIn(list, up->m_nParentID))
        path = up->m_strName + L"/" + path;
    return path;
}

TStreamPage BuildNormalPage(const TStreamList& list, TStreamPickMode mode, unsigned int baseID,
                            const VCM::CString& rootText, bool& selectionMade)
{
    CPageBuilder page(list, rootText);
    for (const VRO::TStream* stream : ChildrenIn(list, 0))
        ProcessTreeStream(page, 0, *stream, mode, baseID, selectionMade);
    return page.m_oPage;
}

TStreamPage BuildHierarchyPage(const TStreamList& list, TStreamPickMode mode, unsigned int baseID,
                               const VCM::CString& rootText, const TStreamPathOf& pathOf,
                               bool& selectionMade)
{
    CPageBuilder page(list, rootText);
    for (const VRO::TStream& stream : list)
        if (!stream.m_bIsFolder && stream.m_aExtra1.GetSize() == 0)
            ProcessHierarchyStream(page, 0, stream, mode, baseID, pathOf, selectionMade);
    return page.m_oPage;
}

TStreamPage BuildAncestorsPage(const TStreamList& list, unsigned int baseID,
                               const VCM::CString& rootText, const TStreamPathOf& pathOf,
                               bool& selectionMade)
{
    CPageBuilder page(list, rootText);
    const VRO::TStream* base = FindIn(list, baseID);
    if (base && base->m_aExtra1.GetSize() > 0)
        if (const VRO::TStream* top = FindIn(list, base->m_aExtra1[base->m_aExtra1.GetSize() - 1]))
            ProcessAncestorStream(page, 0, *top, baseID, pathOf, selectionMade);
    return page.m_oPage;
}

TStreamPage BuildChildrenPage(const TStreamList& list, unsigned int baseID,
                              const VCM::CString& rootText, const TStreamPathOf& pathOf,
                              bool& selectionMade)
{
    CPageBuilder page(list, rootText);
    if (const VRO::TStream* base = FindIn(list, baseID))
        ProcessChildrenStream(page, 0, *base, baseID, pathOf, selectionMade);
    return page.m_oPage;
}

TStreamPage BuildFoldersPage(const TStreamList& list, TStreamPickMode mode, unsigned int baseID,
                             const VCM::CString& rootText, bool& selectionMade)
{
    CPageBuilder page(list, rootText);
    page.m_oPage.items[0].hasData = true;
    page.m_oPage.items[0].folder = true;
    Select(page, 0, selectionMade);
    for (const VRO::TStream* stream : ChildrenIn(list, 0))
        ProcessFolderStream(page, 0, *stream, mode, baseID, selectionMade);
    return page.m_oPage;
}

VCM::CString JudgeStreamChoice(TStreamPickMode mode, const TStreamPageItem* item,
                               unsigned int baseID, bool allowBaseStream)
{
    const wchar_t* select = mode == TStreamPickMode::FOLDER
                                ? L"You must select a stream folder for this operation"
                                : L"You must select a stream for this operation";
    if (!item || !item->hasData)
        return select;
    switch (mode)
    {
    case TStreamPickMode::STREAM:
        return item->folder ? L"A stream folder is not valid for this operation" : L"";
    case TStreamPickMode::FOLDER:
        return item->folder ? L"" : L"You must select a stream folder for this operation";
    case TStreamPickMode::RELATIVE:
        if (item->folder)
            return L"A stream folder is not valid for this operation";
        if (!allowBaseStream && item->id == baseID)
            return L"The source stream must not be the destination stream";
        return L"";
    }
    return select;
}

} // namespace TARNIX::VWX
