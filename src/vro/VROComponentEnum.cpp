/*
 * Turns stored stream links into records seen from one end, and keeps a list of them that can be
 * filtered, sorted, searched and changed on the server. Bit 0 of a record's flags tells which end
 * of the stored link is this one. One of three setters picks the query, which GetFilterSet and
 * Sort then follow. The lookups call GetDataFromServer and scan m_aCache, while the create, delete
 * and update calls return the server's result and don't touch m_aCache themselves.
 */
#include "vro/VROComponentEnum.h"

#include "vdb/VDBFilterSet.h"
#include "vdb/VDBServerTables.h"

#include <cwchar>

namespace TARNIX::VRO
{

wxIMPLEMENT_CLASS(CComponentEnum, CEnumBaseCore);

namespace
{
// Compares instead of subtracting, since unsigned values wrap: 1 - 2 is 4294967295, while
// Compare(1u, 2u) gives -1.
template <class T>
int Compare(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

// ---- one link ----

TComponent::TComponent(const VDB::TStreamComponentRecord& record, const unsigned& flags)
{
    Populate(record, flags);
}

bool TComponent::Populate(const VDB::TStreamComponentRecord& record, const unsigned& flags)
{
    ID = record.ID;
    // Has to be set before the test below, because IsReversed reads it. Flags 1 make the record's
    // source this end, flags 0 its destination.
    LinkFlags = flags;
    if (IsReversed())
    {
        StreamID = record.SrcStreamID;
        FolderPath = record.SrcStreamPath;
        LinkedStreamID = record.DstStreamID;
        LinkedFolderPath = record.DstStreamPath;
    }
    else
    {
        StreamID = record.DstStreamID;
        FolderPath = record.DstStreamPath;
        LinkedStreamID = record.SrcStreamID;
        LinkedFolderPath = record.SrcStreamPath;
    }
    // Zeroed first so that a reused object doesn't keep earlier options if GetProperty leaves the
    // value unwritten.
    Options = 0;
    record.Props.GetProperty(0, Options);
    return IsOk();
}

// Of the flags just the reversed bit counts: links that differ in nothing but the link type
// compare equal.
bool TComponent::operator==(const TComponent& other) const
{
    return ID == other.ID && StreamID == other.StreamID && FolderPath == other.FolderPath &&
           LinkedStreamID == other.LinkedStreamID && LinkedFolderPath == other.LinkedFolderPath &&
           Options == other.Options && IsReversed() == other.IsReversed();
}

void TComponent::SetReversed(bool reversed)
{
    LinkFlags = reversed ? (LinkFlags | 1u) : (LinkFlags & ~1u);
}

void TComponent::Reverse()
{
    std::swap(StreamID, LinkedStreamID);
    std::swap(FolderPath, LinkedFolderPath);
    LinkFlags ^= 1u;
}

// Clears bits 1-2 first, so that two types don't mix and the reversed bit survives. From flags 5,
// LINK_CONTAINS_LINKED gives 5 & ~6 = 1, then 1 | 2 = 3.
void TComponent::SetLinkType(const TComponentOptions& type)
{
    LinkFlags = (LinkFlags & ~6u) | (static_cast<unsigned int>(type) & 6u);
}

TComponent::TComponentOptions TComponent::GetLinkType() const
{
    if (LinkFlags & 2u)
        return LINK_CONTAINS_LINKED;
    return (LinkFlags & 4u) ? LINK_CONTAINED_IN_LINKED : LINK_SAME;
}

unsigned int TComponent::GetOptionsFlag(bool reversed, const TComponentOptions& type)
{
    return (reversed ? 1u : 0u) + static_cast<unsigned int>(type);
}

// Writes the type just when the result is true. "a" and "a/b" pass the first test with 1 item
// against 2, so LINK_CONTAINS_LINKED; swapped, they give LINK_CONTAINED_IN_LINKED. Equal paths
// pass the first test too, and their equal item counts make them LINK_SAME.
bool TComponent::ArePathsLinked(const VCM::CFilePath& first, VCM::CFilePath second,
                                TComponentOptions& type)
{
    if (second.IsSupersetOf(first)) // the first path contains the second
    {
        type = first.GetItemCount() == second.GetItemCount() ? LINK_SAME : LINK_CONTAINS_LINKED;
        return true;
    }
    if (first.IsSupersetOf(second))
    {
        type = LINK_CONTAINED_IN_LINKED;
        return true;
    }
    return false;
}

void TComponent::GetDisplayPath(const VCM::CFilePath& path, VCM::CString& text)
{
    text = path.GeneratePath(L'/', true);
    if (text.empty())
        text = L"/";
}

VCM::CString TComponent::Path() const
{
    VCM::CString text;
    GetDisplayPath(FolderPath, text);
    return text;
}

VCM::CString TComponent::LinkedPath() const
{
    VCM::CString text;
    GetDisplayPath(LinkedFolderPath, text);
    return text;
}

int TComponent::CompareStreamIDs(unsigned a, unsigned b)
{
    return Compare(a, b);
}

// Orders by character code, so case matters. The result is folded to -1, 0 or 1 because wcscmp
// promises no more than a sign.
int TComponent::CompareFilePaths(const VCM::CFilePath& a, const VCM::CFilePath& b)
{
    const int order = std::wcscmp(a.GeneratePath().wc_str(), b.GeneratePath().wc_str());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int TComponent::CompareComponentsByStream(const TComponent* a, const TComponent* b)
{
    if (const int byStream = CompareStreamIDs(a->StreamID, b->StreamID))
        return byStream;
    return CompareComponentsByPath(a, b);
}

// Leaves out StreamID, which is enough for the list of a single stream; CompareComponentsByStream
// puts it in front for the other queries. The linked end breaks ties when one folder has several
// links.
int TComponent::CompareComponentsByPath(const TComponent* a, const TComponent* b)
{
    if (const int byPath = CompareFilePaths(a->FolderPath, b->FolderPath))
        return byPath;
    if (const int byLinked = CompareStreamIDs(a->LinkedStreamID, b->LinkedStreamID))
        return byLinked;
    return CompareFilePaths(a->LinkedFolderPath, b->LinkedFolderPath);
}

// ---- the list ----

CComponentEnum::CComponentEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TComponent>(proxy, handle)
{
}

// The setters store the query and leave m_aCache as it is, so choose the query before the list is
// fetched.
void CComponentEnum::SetStream(const unsigned& streamID)
{
    m_nQueryKind = 0;
    m_nStreamID = streamID;
}

void CComponentEnum::SetFolder(const VCM::CFilePath& folder, const unsigned& streamID)
{
    m_nQueryKind = 1;
    m_oFolder = folder;
    m_nStreamID = streamID;
}

void CComponentEnum::SetParentComponent(const TComponent& parent)
{
    m_nQueryKind = 2;
    m_tParent = parent;
}

void CComponentEnum::GetFilterSet(VDB::CFilterSet& filter)
{
    switch (m_nQueryKind)
    {
    case 0:
        filter.SetStreamID(m_nStreamID);
        break;
    case 1:
        filter.SetPath(m_oFolder);
        filter.SetStreamID(m_nStreamID);
        break;
    // Kind 2. The direction goes along with the ID because both ends of a link carry the same ID.
    default:
        filter.SetComponentInfo(m_tParent.ID, m_tParent.IsReversed());
        break;
    }
}

void CComponentEnum::Sort(VCM::CArray<TComponent>& cache)
{
    cache.Sort(m_nQueryKind == 0 ? TComponent::CompareComponentsByPath
                                 : TComponent::CompareComponentsByStream);
}

// The order of these seven fields is the wire format. PopulateTypeFromMsg reads them in the same
// order, so one side can't change without the other.
bool CComponentEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TComponent& rec)
{
    msg.Add(rec.ID);
    msg.Add(rec.StreamID);
    msg.Add(rec.FolderPath);
    msg.Add(rec.LinkedStreamID);
    msg.Add(rec.LinkedFolderPath);
    msg.Add(rec.Options);
    msg.Add(rec.LinkFlags);
    return true;
}

bool CComponentEnum::PopulateTypeFromMsg(TComponent& rec, VCM::CBuffer& msg)
{
    msg.Get(rec.ID);
    msg.Get(rec.StreamID);
    msg.Get(rec.FolderPath);
    msg.Get(rec.LinkedStreamID);
    msg.Get(rec.LinkedFolderPath);
    msg.Get(rec.Options);
    msg.Get(rec.LinkFlags);
    return true;
}

// Matches are appended and the result tests the whole array. Pass an empty one, or earlier entries
// make the result true without a match.
bool CComponentEnum::GetByPath(const VCM::CFilePath& path, VCM::CArray<TComponent>& found)
{
    if (!GetDataFromServer())
        return false;
    for (int i = 0; i < m_aCache.GetCount(); ++i)
        if (m_aCache[i].FolderPath.IsEqualTo(path, false))
            found.Add(m_aCache[i]);
    return found.GetCount() > 0;
}

bool CComponentEnum::GetByID(const unsigned& id, VCM::CArray<TComponent>& found)
{
    if (!GetDataFromServer())
        return false;
    for (int i = 0; i < m_aCache.GetCount(); ++i)
        if (m_aCache[i].ID == id)
            found.Add(m_aCache[i]);
    return found.GetCount() > 0;
}

bool CComponentEnum::GetByPathNoReverse(const VCM::CFilePath& path, TComponent& found)
{
    if (!GetDataFromServer())
        return false;
    for (int i = 0; i < m_aCache.GetCount(); ++i)
        if (!m_aCache[i].IsReversed() && m_aCache[i].FolderPath.IsEqualTo(path, false))
        {
            found = m_aCache[i];
            return true;
        }
    return false;
}

bool CComponentEnum::GetByIDNoReverse(const unsigned& id, TComponent& found)
{
    if (!GetDataFromServer())
        return false;
    for (int i = 0; i < m_aCache.GetCount(); ++i)
        if (!m_aCache[i].IsReversed() && m_aCache[i].ID == id)
        {
            found = m_aCache[i];
            return true;
        }
    return false;
}

// For a link inside one stream both ends share the ID and the stream, so the folder path is needed
// to tell them apart.
bool CComponentEnum::Get(const unsigned& streamID, const unsigned& id, const VCM::CFilePath& path,
                         TComponent& found)
{
    if (!GetDataFromServer())
        return false;
    for (int i = 0; i < m_aCache.GetCount(); ++i)
    {
        const TComponent& link = m_aCache[i];
        if (link.ID == id && link.StreamID == streamID && link.FolderPath.IsEqualTo(path, false))
        {
            found = link;
            return true;
        }
    }
    return false;
}

unsigned char CComponentEnum::CreateComponent(const unsigned& streamID, const VCM::CFilePath& path,
                                              const unsigned& linkedStreamID,
                                              const VCM::CFilePath& linkedPath)
{
    TComponent::TComponentOptions type = TComponent::LINK_SAME;
    // Inside one stream a folder can't be linked to itself, a parent or a subfolder. "a" with
    // "a/b" in stream 5 stops here; "a" in stream 5 with "a" in stream 6 goes to the server.
    if (streamID == linkedStreamID && TComponent::ArePathsLinked(path, linkedPath, type))
        return kResultNotSent;
    VCM::CBuffer msg;
    msg.Add(streamID);
    msg.Add(path);
    msg.Add(linkedStreamID);
    msg.Add(linkedPath);
    return ReadResult(MethodCall(CALL_CREATE_COMPONENT, msg, true));
}

unsigned char CComponentEnum::DeleteComponent(const TComponent& component, bool flag)
{
    VCM::CBuffer msg;
    msg.Add(component.ID);
    msg.Add(component.IsReversed());
    msg.Add(flag);
    return ReadResult(MethodCall(CALL_DELETE_COMPONENT, msg, true));
}

// Sends a new linked end for the link. This end's stream and path, the options and the link type
// are not sent.
unsigned char CComponentEnum::UpdateComponent(const TComponent& component)
{
    VCM::CBuffer msg;
    msg.Add(component.ID);
    msg.Add(component.IsReversed());
    msg.Add(component.LinkedStreamID);
    msg.Add(component.LinkedFolderPath);
    return ReadResult(MethodCall(CALL_UPDATE_COMPONENT, msg, true));
}

bool CComponentEnum::CanModify(const unsigned& streamID)
{
    VCM::CBuffer msg;
    msg.Add(streamID);
    VCM::CBuffer& reply = MethodCall(CALL_CAN_MODIFY, msg);
    // IsServerReply goes first so that ReadResult isn't applied to anything else. Result 0 means
    // yes; another result, or no server reply, means no.
    return VRM::CMsgTarget::IsServerReply(reply) && ReadResult(reply) == 0;
}

} // namespace TARNIX::VRO
