#include "vro/VROFileEnum.h"

#include "vcm/VCMBuffer.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CFileEnum, CListTarget);
wxIMPLEMENT_ABSTRACT_CLASS(CFileRevnEnum, CListTarget);

namespace
{

template <class T>
bool MatchesID(const T& rec, unsigned int id)
{
    return rec.m_nID == id;
}

} // namespace

bool TFile::operator==(const TFile& other) const
{
    return m_nID == other.m_nID && m_strName == other.m_strName &&
           m_nHeadRevision == other.m_nHeadRevision && m_nRevision == other.m_nRevision &&
           m_tModified == other.m_tModified && m_nState == other.m_nState &&
           m_strLockedBy == other.m_strLockedBy &&
           m_nConflictRevision == other.m_nConflictRevision && m_strMIMEType == other.m_strMIMEType;
}

CFileEnum::CFileEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle), m_bComplete(proxy == nullptr)
{
}

template <class T>
bool CFileEnum::NextOf(const VCM::CArray<T>& records, unsigned int& cursor, T& rec)
{
    // Waits only until the record at the cursor is there.
    if (!WaitForList(
            [&] { return m_bComplete || cursor < static_cast<unsigned int>(records.GetCount()); }))
        return false;
    const bool found = cursor < static_cast<unsigned int>(records.GetCount());
    if (found)
        rec = records[static_cast<int>(cursor)];
    ++cursor;
    return found;
}

bool CFileEnum::GetFirstFile(TFile& rec)
{
    m_nFileCursor = 0;
    return GetNextFile(rec);
}

bool CFileEnum::GetNextFile(TFile& rec)
{
    return NextOf(m_aFiles, m_nFileCursor, rec);
}

bool CFileEnum::GetFileByID(unsigned int id, TFile& rec)
{
    for (bool more = GetFirstFile(rec); more; more = GetNextFile(rec))
        if (rec.m_nID == id)
            return true;
    return false;
}

bool CFileEnum::GetFileByName(const wchar_t* name, TFile& rec)
{
    for (bool more = GetFirstFile(rec); more; more = GetNextFile(rec))
        if (rec.m_strName.CompareNoCase(name) == 0)
            return true;
    return false;
}

bool CFileEnum::GetFirstFolder(TFolder& rec)
{
    m_nFolderCursor = 0;
    return GetNextFolder(rec);
}

bool CFileEnum::GetNextFolder(TFolder& rec)
{
    return NextOf(m_aFolders, m_nFolderCursor, rec);
}

bool CFileEnum::GetFolderByID(unsigned int id, TFolder& rec)
{
    for (bool more = GetFirstFolder(rec); more; more = GetNextFolder(rec))
        if (rec.m_nID == id)
            return true;
    return false;
}

bool CFileEnum::GetFolderByName(const wchar_t* name, TFolder& rec)
{
    for (bool more = GetFirstFolder(rec); more; more = GetNextFolder(rec))
        if (rec.m_strName.CompareNoCase(name) == 0)
            return true;
    return false;
}

bool CFileEnum::GetFirstDeletedFile(TDeletedFile& rec)
{
    m_nFileCursor = 0;
    return GetNextDeletedFile(rec);
}

bool CFileEnum::GetNextDeletedFile(TDeletedFile& rec)
{
    return NextOf(m_aDeletedFiles, m_nFileCursor, rec);
}

bool CFileEnum::GetDeletedFileByID(unsigned int id, TDeletedFile& rec)
{
    for (bool more = GetFirstDeletedFile(rec); more; more = GetNextDeletedFile(rec))
        if (MatchesID(rec, id))
            return true;
    return false;
}

bool CFileEnum::GetDeletedFileByName(const wchar_t* name, TDeletedFile& rec)
{
    for (bool more = GetFirstDeletedFile(rec); more; more = GetNextDeletedFile(rec))
        if (rec.m_strName.CompareNoCase(name) == 0)
            return true;
    return false;
}

bool CFileEnum::GetFirstDeletedFolder(TDeletedFolder& rec)
{
    m_nFolderCursor = 0;
    return GetNextDeletedFolder(rec);
}

bool CFileEnum::GetNextDeletedFolder(TDeletedFolder& rec)
{
    return NextOf(m_aDeletedFolders, m_nFolderCursor, rec);
}

bool CFileEnum::GetDeletedFolderByID(unsigned int id, TDeletedFolder& rec)
{
    for (bool more = GetFirstDeletedFolder(rec); more; more = GetNextDeletedFolder(rec))
        if (MatchesID(rec, id))
            return true;
    return false;
}

void CFileEnum::Empty()
{
    m_aFolders.RemoveAll();
    m_aFiles.RemoveAll();
    m_aDeletedFolders.RemoveAll();
    m_aDeletedFiles.RemoveAll();
}

unsigned char CFileEnum::UnlockFile(unsigned int streamID, unsigned int fileID)
{
    if (!IsServerAtLeast(2008, 1))
        return 1;
    VCM::CBuffer msg;
    msg.Add(streamID);
    msg.Add(fileID);
    VCM::CBuffer& reply = MethodCall(CALL_UNLOCK, msg);
    unsigned char result = VRM::kResultClientFailure;
    reply.Get(result);
    return result;
}

void CFileEnum::Release()
{
    if (!GetConnection())
    {
        ReleaseProxyless();
        return;
    }
    VCM::CBuffer msg;
    SendMsg(MSG_RELEASE, msg);
}

void CFileEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_EMPTIED:
        Empty();
        m_bComplete = false;
        break;
    case RX_PAIRS:
    {
        VCM::CArray<unsigned int> first;
        VCM::CArray<unsigned int> second;
        ReadPairs(msg, first, second);
        m_aPairs1 = first;
        m_aPairs2 = second;
        break;
    }
    case RX_FOLDER:
    {
        TFolder folder;
        msg.Get(folder.m_nID);
        msg.Get(folder.m_strName);
        ReadPairs(msg, folder.m_aOwnPairs1, folder.m_aOwnPairs2);
        if (IsServerAtLeast(2008, 3))
            msg.Get(folder.m_bFlag);
        folder.m_aInheritedPairs1 = m_aPairs1;
        folder.m_aInheritedPairs2 = m_aPairs2;
        m_aFolders.Add(folder);
        break;
    }
    case RX_FILE:
    {
        TFile file;
        msg.Get(file.m_nID);
        msg.Get(file.m_strName);
        msg.Get(file.m_nHeadRevision);
        msg.Get(file.m_nRevision);
        msg.Get(file.m_tModified);
        msg.Get(file.m_nState);
        msg.Get(file.m_strLockedBy);
        msg.Get(file.m_nConflictRevision);
        msg.Get(file.m_strMIMEType);
        ReadPairs(msg, file.m_aOwnPairs1, file.m_aOwnPairs2);
        file.m_aInheritedPairs1 = m_aPairs1;
        file.m_aInheritedPairs2 = m_aPairs2;
        m_aFiles.Add(file);
        break;
    }
    case RX_COMPLETE:
    case RX_COMPLETE_2:
    case RX_COMPLETE_3:
        m_bComplete = true;
        break;
    case RX_DELETED_FOLDER:
    {
        TDeletedFolder folder;
        msg.Get(folder.m_nID);
        msg.Get(folder.m_strName);
        m_aDeletedFolders.Add(folder);
        break;
    }
    case RX_DELETED_FILE:
    {
        TDeletedFile file;
        msg.Get(file.m_nID);
        msg.Get(file.m_strName);
        m_aDeletedFiles.Add(file);
        break;
    }
    default:
        CListTarget::OnListMsg(msg);
        break;
    }
}

CFileRevnEnum::CFileRevnEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

bool CFileRevnEnum::GetFirst(TFileRevn& rec)
{
    if (!WaitForList([this] { return m_bComplete; }))
        return false;
    m_nIndex = 0;
    return GetNext(rec);
}

bool CFileRevnEnum::GetNext(TFileRevn& rec)
{
    if (m_nIndex < 0 || m_nIndex >= m_aRevisions.GetCount())
        return false;
    rec = m_aRevisions[m_nIndex++];
    return true;
}

void CFileRevnEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_EMPTIED:
        m_bComplete = false;
        m_aRevisions.RemoveAll();
        break;
    case RX_REVISION:
    {
        TFileRevn rec;
        msg.Get(rec.m_strChangeID);
        msg.Get(rec.m_nRevision);
        msg.Get(rec.m_tTime);
        msg.Get(rec.m_strMIMEType);
        msg.Get(rec.m_aIntegrations);
        if (IsServerAtLeast(2006, 3))
        {
            msg.Get(rec.m_strClientName);
            msg.Get(rec.m_nItemType);
            msg.Get(rec.m_oPath);
        }
        m_aRevisions.Add(rec);
        break;
    }
    case RX_COMPLETE:
        m_bComplete = true;
        break;
    default:
        // Replies still complete calls; nothing else is taken.
        if ((msg.GetMsgCode() & VRM::kReplyBit) != 0)
            CListTarget::OnListMsg(msg);
        break;
    }
}

} // namespace TARNIX::VRO
