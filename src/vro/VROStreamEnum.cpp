/*
 * Keeps a client-side copy of the server's stream tree in one flat array, which messages fill and
 * the read methods search. Reads by id, by path or by parent first wait for completion, while
 * GetPathFromID and GetStreamPathRecords work on what is already held. Arriving records are
 * appended, then sorted when the server reports the end, and only then is the list marked
 * complete. A write the server accepts clears that mark and asks for the tree again, so the local
 * array is not edited by the write itself.
 */
#include "vro/VROStreamEnum.h"

#include "vcm/VCMBuffer.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CStreamEnum, CListTarget);

namespace
{

// Tested ahead of the parent comparison in GetNext, so a walk over all streams never meets the
// early stop for sorted lists.
constexpr unsigned int kAnyParent = 0xFFFFFFFF;

} // namespace

CStreamEnum::CStreamEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

int CStreamEnum::CompareStreams(const TStream* a, const TStream* b)
{
    // Compared rather than subtracted: the ids are unsigned, and a difference such as 1 - 2 would
    // wrap to a huge number instead of turning negative.
    if (a->m_nParentID != b->m_nParentID)
        return a->m_nParentID < b->m_nParentID ? -1 : 1;
    if (a->m_bIsFolder != b->m_bIsFolder)
        return a->m_bIsFolder ? -1 : 1;
    return a->m_strName.CompareNoCase(b->m_strName.wc_str());
}

// Returns at once when the list is complete. Without a connection of its own it fails instead of
// waiting; otherwise it waits until OnListMsg has handled RX_COMPLETE.
bool CStreamEnum::GetDataFromServer()
{
    if (m_bComplete)
        return true;
    if (!HasOwnConnection())
        return false;
    return WaitForList([this] { return m_bComplete; });
}

// A null position is index 0, so the first step is an ordinary GetNext.
bool CStreamEnum::GetFirst(POSITION& pos, unsigned int parentID, TStream& rec)
{
    GetDataFromServer();
    pos = nullptr;
    return GetNext(pos, parentID, rec);
}

bool CStreamEnum::GetNext(POSITION& pos, unsigned int parentID, TStream& rec)
{
    // The position is the index of the next entry; one past the end (or made up) ends the walk.
    const int count = m_aStreams.GetCount();
    const uintptr_t start = reinterpret_cast<uintptr_t>(pos);
    // The range check is made on the unsigned value, before the cast to int, so an oversized
    // position becomes count and the loop doesn't run.
    for (int i = start < static_cast<uintptr_t>(count) ? static_cast<int>(start) : count; i < count;
         ++i)
    {
        const TStream& stream = m_aStreams[i];
        if (parentID == kAnyParent || stream.m_nParentID == parentID)
        {
            rec = stream;
            // Stores the index after the hit: a match at index 2 leaves 3, where the next call
            // resumes. The value is at least 1, so it isn't mistaken for the null that starts a
            // walk.
            pos = reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 1));
            return true;
        }
        // Sorted by parent: no child of parentID follows a larger parent.
        if (m_bComplete && stream.m_nParentID > parentID)
            return false;
    }
    // Parks the position at the end, so another call on an unchanged list fails again.
    pos = reinterpret_cast<POSITION>(static_cast<uintptr_t>(count));
    return false;
}

// A linear search that neither waits nor relies on the sort order, so it also works while the list
// is filling.
int CStreamEnum::IndexOf(unsigned int id) const
{
    for (int i = 0; i < m_aStreams.GetCount(); ++i)
        if (m_aStreams[i].m_nID == id)
            return i;
    return -1;
}

// The result of the wait is ignored on purpose of reading what is held: a failed wait may still
// find the id. On a miss rec stays untouched.
bool CStreamEnum::GetByID(unsigned int id, TStream& rec)
{
    GetDataFromServer();
    const int index = IndexOf(id);
    if (index < 0)
        return false;
    rec = m_aStreams[index];
    return true;
}

// An unknown id gives false too, so false alone doesn't prove that the id is a stream.
bool CStreamEnum::IsStreamFolder(unsigned int id)
{
    TStream rec;
    return GetByID(id, rec) && rec.m_bIsFolder;
}

// Searches only what is loaded; callers wait for the tree first. On a miss rec stays untouched.
bool CStreamEnum::FindChild(unsigned int parent, const wchar_t* item, TStream& rec) const
{
    if (!item || !*item)
        return false;
    for (int i = 0; i < m_aStreams.GetCount(); ++i)
    {
        const TStream& stream = m_aStreams[i];
        if (stream.m_nParentID == parent && stream.m_strName.CompareNoCase(item) == 0)
        {
            rec = stream;
            return true;
        }
    }
    return false;
}

// Descends one level per path item, starting at parent 0. rec is overwritten at each level, so
// after a failure it may hold the deepest ancestor that matched; check the result before using it.
bool CStreamEnum::GetStreamFromPath(const VCM::CFilePath& path, TStream& rec)
{
    GetDataFromServer();
    unsigned int parent = 0;
    TStream found;
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
    {
        const VCM::CString item(path.GetItemText(i));
        if (!FindChild(parent, item.wc_str(), found))
            return false;
        parent = found.m_nID;
        rec = found;
    }
    return true;
}

bool CStreamEnum::GetByPath(const VCM::CString& path, TStream& rec)
{
    GetDataFromServer();
    VCM::CString text(path);
    text.Replace(L"\\", L"/");
    unsigned int parent = 0;
    TStream found;
    size_t start = 0;
    // For "main/dev", start 0 gives "main" and start 5 gives "dev", then start 9 ends the loop.
    // For "main/", start becomes 5, the length, so no empty piece is looked up; a leading "/" does
    // yield one, and the lookup fails.
    while (start < text.length())
    {
        size_t end = text.find(L'/', start);
        if (end == VCM::CString::npos)
            end = text.length();
        const VCM::CString item(text.substr(start, end - start));
        if (!FindChild(parent, item.wc_str(), found))
            return false;
        parent = found.m_nID;
        rec = found;
        start = end + 1;
    }
    return true;
}

// An empty path also gives 0, since GetByPath succeeds without filling rec.
unsigned int CStreamEnum::GetStreamID(const VCM::CString& path)
{
    TStream rec;
    return GetByPath(path, rec) ? rec.m_nID : 0;
}

VCM::CString CStreamEnum::GetPathFromID(unsigned int id, bool alternative)
{
    VCM::CString cached;
    if ((alternative ? m_oAltPaths : m_oPaths).Lookup(id, cached) && !cached.IsEmpty())
        return cached;
    int index = IndexOf(id);
    if (index < 0)
        return VCM::CString();
    const TStream& stream = m_aStreams[index];
    // Needs both the switch and a non-empty alternative path; otherwise the path is built from the
    // tree even when the alternative was asked for.
    if (alternative && stream.m_nAltPathSwitch != 0 && stream.m_oAltPath.GetItemCount() > 0)
    {
        const VCM::CString text = stream.m_oAltPath.GeneratePath(L'/', false);
        m_oAltPaths.SetAt(id, text);
        return text;
    }
    // Built from the leaf upwards: "fix", then "dev/fix", then "main/dev/fix".
    VCM::CString result = stream.m_strName;
    unsigned int parent = stream.m_nParentID;
    // A parent chain that loops ends after as many steps as there are streams.
    for (int steps = 0; parent != 0 && steps < m_aStreams.GetCount(); ++steps)
    {
        index = IndexOf(parent);
        // A parent not in the list ends the walk, and the path then starts at the highest ancestor
        // found.
        if (index < 0)
            break;
        VCM::CString joined;
        joined.Format(L"%s/%s", m_aStreams[index].m_strName.wc_str(), result.wc_str());
        result = joined;
        parent = m_aStreams[index].m_nParentID;
    }
    m_oPaths.SetAt(id, result);
    return result;
}

bool CStreamEnum::GetStreamPathRecords(const TStream& stream, VCM::CArray<TStream>& out)
{
    out.RemoveAll();
    unsigned int parent = stream.m_nParentID;
    for (int steps = 0; parent != 0 && steps < m_aStreams.GetCount(); ++steps)
    {
        const int index = IndexOf(parent);
        if (index < 0)
            break;
        // The walk goes upwards, so inserting at the front puts the top-level entry first.
        out.InsertAt(0, m_aStreams[index]);
        parent = m_aStreams[index].m_nParentID;
    }
    return true;
}

// The cached paths are derived from the streams' names and parents, so they go together with the
// list.
void CStreamEnum::Empty()
{
    m_aStreams.RemoveAll();
    ResetCachedNames();
}

void CStreamEnum::ResetCachedNames()
{
    m_oPaths.RemoveAll();
    m_oAltPaths.RemoveAll();
}

// The flag is cleared before the request goes out, so the next read waits for the new tree. The
// old entries stay until RX_EMPTIED arrives.
void CStreamEnum::Reset()
{
    m_bComplete = false;
    VCM::CBuffer msg;
    SendMsg(MSG_RESET, msg);
}

// The result starts as a client failure, so success has to come from the reply itself.
unsigned char CStreamEnum::Write(unsigned short code, VCM::CBuffer& msg, bool noTimeLimit)
{
    VCM::CBuffer& reply = MethodCall(code, msg, noTimeLimit);
    unsigned char result = VRM::kResultClientFailure;
    reply.Get(result);
    if (result == 0)
        Reset();
    return result;
}

unsigned char
CStreamEnum::Create(unsigned char kind, unsigned int parentID, unsigned int second,
                    unsigned int third, const VCM::CString& name, const VCM::CString& description,
                    const VCM::CArray<unsigned int>& p1a, const VCM::CArray<unsigned int>& p1b,
                    const VCM::CArray<unsigned int>& p2a, const VCM::CArray<unsigned int>& p2b,
                    bool flag, unsigned int* newID)
{
    VCM::CBuffer msg;
    msg.Add(kind);
    msg.Add(parentID);
    msg.Add(second);
    msg.Add(third);
    msg.Add(name);
    msg.Add(description);
    // Pair lists that can't be written end the call here, before anything is sent.
    if (!WritePairs(msg, p1a, p1b) || !WritePairs(msg, p2a, p2b))
        return 1;
    // An older server isn't sent the flag, and the caller isn't told that it was left out.
    if (IsServerAtLeast(2009, 1))
        msg.Add(flag);
    VCM::CBuffer& reply = MethodCall(CALL_CREATE, msg);
    unsigned char result = VRM::kResultClientFailure;
    reply.Get(result);
    // The id is read only if the caller wants it and the reply has bytes left; otherwise *newID
    // keeps its value, so callers should initialise it.
    if (newID && !reply.IsEndOfBuffer())
        reply.Get(*newID);
    if (result == 0)
        Reset();
    return result;
}

unsigned char CStreamEnum::CreateStream(
    unsigned int parentID, unsigned int second, unsigned int third, const VCM::CString& name,
    const VCM::CString& description, const VCM::CArray<unsigned int>& pairs1a,
    const VCM::CArray<unsigned int>& pairs1b, const VCM::CArray<unsigned int>& pairs2a,
    const VCM::CArray<unsigned int>& pairs2b, bool flag, unsigned int* newID)
{
    return Create(0, parentID, second, third, name, description, pairs1a, pairs1b, pairs2a, pairs2b,
                  flag, newID);
}

// Shares Create with CreateStream, with kind 1 instead of 0. The new folder's id isn't handed
// back.
unsigned char CStreamEnum::CreateStreamFolder(unsigned int parentID, const VCM::CString& name,
                                              const VCM::CString& description,
                                              const VCM::CArray<unsigned int>& pairs1a,
                                              const VCM::CArray<unsigned int>& pairs1b,
                                              const VCM::CArray<unsigned int>& pairs2a,
                                              const VCM::CArray<unsigned int>& pairs2b)
{
    return Create(1, parentID, 0, 0, name, description, pairs1a, pairs1b, pairs2a, pairs2b, false,
                  nullptr);
}

unsigned char CStreamEnum::DeleteStream(unsigned int streamID)
{
    VCM::CBuffer msg;
    msg.Add(streamID);
    return Write(CALL_DELETE, msg, true);
}

// The name is part of the request even when only the parent changes.
unsigned char CStreamEnum::MoveStream(unsigned int streamID, unsigned int newParentID,
                                      const VCM::CString& name)
{
    VCM::CBuffer msg;
    msg.Add(streamID);
    msg.Add(newParentID);
    msg.Add(name);
    return Write(CALL_MOVE, msg);
}

unsigned char CStreamEnum::DeleteStreamFolder(unsigned int folderID)
{
    VCM::CBuffer msg;
    msg.Add(folderID);
    return Write(CALL_DELETE_FOLDER, msg);
}

unsigned char CStreamEnum::UpdateStream(unsigned int streamID, const VCM::CString& description,
                                        unsigned int lockUserID, unsigned int fourth)
{
    if (!IsServerAtLeast(2005, 4))
        return 1;
    VCM::CBuffer msg;
    msg.Add(streamID);
    msg.Add(description);
    msg.Add(lockUserID);
    // Servers from 2005.4 up to 2008.4 get the update without this number, and the result doesn't
    // show it.
    if (IsServerAtLeast(2008, 4))
        msg.Add(fourth);
    return Write(CALL_UPDATE, msg);
}

unsigned char CStreamEnum::LockStream(unsigned int streamID, bool lock)
{
    if (!IsServerAtLeast(2006, 1))
        return 1;
    VCM::CBuffer msg;
    msg.Add(streamID);
    msg.Add(static_cast<unsigned char>(lock ? 1 : 0));
    return Write(CALL_LOCK, msg);
}

// Fields must be read in exactly this order. The message may end after certain groups, and the
// fields not reached then keep the defaults of TStream, so rec should be freshly constructed.
void CStreamEnum::ReadStream(VCM::CBuffer& msg, TStream& rec)
{
    msg.Get(rec.m_nID);
    msg.Get(rec.m_nParentID);
    msg.Get(rec.m_strName);
    msg.Get(rec.m_strDescription);
    msg.Get(rec.m_nRootFolderID);
    unsigned char folder = 0;
    msg.Get(folder);
    rec.m_bIsFolder = folder != 0;
    ReadPairs(msg, rec.m_aPairs1a, rec.m_aPairs1b);
    ReadPairs(msg, rec.m_aPairs2a, rec.m_aPairs2b);
    ReadPairs(msg, rec.m_aPairs3a, rec.m_aPairs3b);
    ReadPairs(msg, rec.m_aPairs4a, rec.m_aPairs4b);
    if (msg.IsEndOfBuffer())
        return;
    msg.Get(rec.m_aExtra1);
    msg.Get(rec.m_aExtra2);
    if (msg.IsEndOfBuffer())
        return;
    msg.Get(rec.m_nLastParentRefNo);
    if (msg.IsEndOfBuffer())
        return;
    const bool longComponents = IsServerAtLeast(2007, 3);
    unsigned int components = 0;
    msg.Get(components);
    // The entries are read only to move past them to the lock user id. Skipping one value, or the
    // extra number from 2007.3 on, would shift every later field.
    for (unsigned int i = 0; i < components; ++i)
    {
        unsigned int number = 0;
        VCM::CFilePath path;
        bool flag = false;
        msg.Get(number);
        msg.Get(path);
        msg.Get(path);
        msg.Get(flag);
        msg.Get(number);
        if (longComponents)
            msg.Get(number);
    }
    if (msg.IsEndOfBuffer())
        return;
    msg.Get(rec.m_nLockUserID);
    if (msg.IsEndOfBuffer())
        return;
    msg.Get(rec.m_nAfterLock);
    const bool late = IsServerAtLeast(2011, 1);
    // Both conditions count: leftover bytes from a server before 2011.1 aren't read as these
    // fields.
    if (msg.IsEndOfBuffer() || !late)
        return;
    msg.Get(rec.m_bFlag);
    msg.Get(rec.m_oAltPath);
    msg.Get(rec.m_nAltPathSwitch);
    if (msg.IsEndOfBuffer())
        return;
    msg.Get(rec.m_nLast);
}

// A refill runs as RX_EMPTIED, any number of RX_STREAM, then RX_COMPLETE.
void CStreamEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_EMPTIED:
        m_bComplete = false;
        Empty();
        break;
    case RX_STREAM:
    {
        TStream rec;
        ReadStream(msg, rec);
        // Appended unsorted and without a check for a duplicate id; if one occurs, IndexOf finds
        // the first.
        m_aStreams.Add(rec);
        break;
    }
    case RX_COMPLETE:
        // Sorted before the flag is set, because GetNext stops early on a complete list and would
        // miss children in an unsorted one.
        m_aStreams.Sort(&CompareStreams);
        m_bComplete = true;
        break;
    default:
        CListTarget::OnListMsg(msg);
        break;
    }
}

} // namespace TARNIX::VRO
