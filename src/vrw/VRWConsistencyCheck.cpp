// The database side of the consistency check, the merge of the two views and the result
// lists.
//
// Order of Analyse: start the scan thread (normal mode); load the file information (force
// mode, or when a file type keeps files writable); walk the database's listings; in the force
// mode scan the disk now; mark the items of local changesets; wait for the scan; merge files,
// then folders; sort the lists; in the force mode pair new and missing files as moves.
//
// The file information of a file is that of the revision its listing says the disk holds (the
// local stream's copy first, then the parent stream's), else its last revision record in key
// order; a workspace synchronised to an older changeset is compared with what it holds.

#include "vrw/VRWConsistencyCheck.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBWSFileTables.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWRefusedItems.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <unordered_map>

namespace TARNIX::VRW
{

using VCM::CArray;
using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr int kShare = 1000;          // progress units of one checked folder on each side
constexpr int kMaxMoveList = 999;     // longest new or missing list that moves are sought in
constexpr int kMergeReportEvery = 64; // merge steps between two progress reports
// Revision mark of a listed file whose download has not finished.
constexpr unsigned int kDownloadPending = 0x80000000;

// Revision data kept per file by the file-information load.
struct TRevData
{
    unsigned int m_nStream = 0;   // stream of the record
    unsigned int m_nRevision = 0; // revision number
    CConsistencyCheck::TFileInfo m_oInfo;
};

void EndDisplay(VRM::CProgressBarAuto& bar)
{
    if (bar.m_bBegun && bar.m_poProxy)
        bar.m_poProxy->OnProgressEnd();
    bar.m_bBegun = false;
}

bool IsFileItem(unsigned short type)
{
    return type == 0 || type == 1;
}
bool IsFolderItem(unsigned short type)
{
    return type == 2 || type == 4;
}

} // namespace

// The file information of one analysis, per file ID and revision.
struct CConsistencyCheckRevisions
{
    std::unordered_map<unsigned int, std::vector<TRevData>> m_oRevs;
};

CConsistencyCheck::CConsistencyCheck(CWorkspacePtr workspace)
    : wxThread(wxTHREAD_JOINABLE), m_workspace(workspace),
      m_oProgress(workspace.IsOk() ? workspace->GetConnection() : nullptr),
      m_oActionProgress(workspace.IsOk() ? workspace->GetConnection() : nullptr)
{
}

CConsistencyCheck::~CConsistencyCheck()
{
    m_bStop = true;
    if (m_bThreadRunning)
    {
        Wait();
        m_bThreadRunning = false;
    }
    EndDisplay(m_oProgress);
    EndDisplay(m_oActionProgress);
}

void CConsistencyCheck::StepProgress()
{
    ++m_nProgressPosition;
    if (m_nProgressPosition % kMergeReportEvery == 0)
        m_oProgress.UpdateCheck(m_nProgressPosition, nullptr);
}

bool CConsistencyCheck::Analyse(const CArray<CFilePath>& folders, unsigned int flags, bool force,
                                const CArray<CFilePath>& includeFilters,
                                const CArray<CFilePath>& excludeFilters)
{
    ResetAnalysis(folders, flags, force, includeFilters, excludeFilters);
    m_bFailureTold = false;
    if (folders.GetCount() == 0 || !m_workspace.IsOk() || !m_workspace->GetDB())
        return false;

    VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
    m_oProgress.BeginCheck(L"Scanning folders", 2 * kShare * folders.GetCount());
    {
        VCM::CAutoMutex lock(m_oMutex);
        m_nScanProgress = 0;
    }
    m_bStop = false;
    m_bCancelled = false;
    m_bAnalysisCancelled = false;
    m_bScanStoppedFirst = false;
    m_bScanFailed = false;

    bool firstWalked = false;
    try
    {
        if (!WalkAndScan(folders, force, firstWalked))
            return false;
        EndDisplay(m_oProgress);
        MergeViews(flags);
        ListUnreadable(folders);
        SortResults(force);
        return true;
    }
    catch (VRM::EProgressCancel&)
    {
        m_bStop = true;
        WaitForScan();
        EndDisplay(m_oProgress);
        m_bFailureTold = true;
        if (m_bScanFailed)
        {
            if (connection)
                connection->DisplayInfoMsg(L"Unhandled exception during Consistency Check");
            return false;
        }
        m_bAnalysisCancelled = true;
        if (connection)
            connection->DisplayInfoMsg(L"Cancelled Consistency Check");
        // A cancel of the scan leaves the walk's answer standing; the walk stopped for it.
        return firstWalked || m_bCancelled;
    }
    catch (EBaseException&)
    {
        // Nothing was analysed: a failure, never an empty success.
        m_bStop = true;
        WaitForScan();
        EndDisplay(m_oProgress);
        m_bFailureTold = true;
        if (connection)
            connection->DisplayInfoMsg(L"Unhandled exception during Consistency Check");
        return false;
    }
}

void CConsistencyCheck::ResetAnalysis(const CArray<CFilePath>& folders, unsigned int flags,
                                      bool force, const CArray<CFilePath>& includeFilters,
                                      const CArray<CFilePath>& excludeFilters)
{
    for (TWorkList& list : m_aWork)
        list.clear();
    // Both views start empty, also when an object is asked twice.
    for (CPathMap* map : {&m_oDiskFiles, &m_oDiskFolders, &m_oDBFiles, &m_oDBFolders})
        map->Clear();
    m_aUnreadableFolders.clear();
    m_aScanUnreadable.clear();
    m_aScanUnreadableDB.clear();
    m_aNewParents.clear();
    m_pRevisions.reset();
    m_aFolders = folders;
    m_nFlags = flags;
    m_bForce = force;
    m_aIncludeFilters.RemoveAll();
    m_aExcludeFilters.RemoveAll();
    for (int i = 0; i < includeFilters.GetCount(); ++i)
        m_aIncludeFilters.Add(includeFilters[i].InitPatternForMatchWild(true));
    for (int i = 0; i < excludeFilters.GetCount(); ++i)
        m_aExcludeFilters.Add(excludeFilters[i].InitPatternForMatchWild(true));
}

void CConsistencyCheck::WaitForScan()
{
    if (m_bThreadRunning)
    {
        Wait();
        m_bThreadRunning = false;
    }
}

bool CConsistencyCheck::WalkAndScan(const CArray<CFilePath>& folders, bool force, bool& firstWalked)
{
    CWSDatabase& db = *m_workspace->GetDB();
    if (!force && Create() == wxTHREAD_NO_ERROR && Run() == wxTHREAD_NO_ERROR)
        m_bThreadRunning = true;
    if (force || db.HasWritableMIMEType())
        LoadFileRevs();
    for (int i = 0; i < folders.GetCount(); ++i)
    {
        const bool walked = AnalyseFolder(folders[i], folders[i].GeneratePath(), kShare);
        if (i == 0)
        {
            if (!walked && !m_bStop)
            {
                m_bStop = true;
                WaitForScan();
                EndDisplay(m_oProgress);
                return false;
            }
            firstWalked = true;
        }
    }
    if (!m_bThreadRunning)
        Scan(); // the force mode, or no thread could be started
    LoadLocalChanges();
    // Sorted here while the scan may still run; the scan sorts its own maps.
    m_oDBFiles.Sort();
    m_oDBFolders.Sort();
    WaitForScan();
    if (m_bCancelled)
        throw VRM::EProgressCancel();
    if (m_bScanFailed)
        throw VRM::EProgressCancel(); // told apart by the caller through m_bScanFailed
    TARNIX_INVARIANT(!m_bThreadRunning);
    // The new parents of a new folder checked are on disk above what the scan listed.
    for (const CString& text : m_aNewParents)
        if (!m_oDiskFolders.LookupInfo(text.wc_str(), static_cast<int>(text.length())))
            m_oDiskFolders.Insert(text.wc_str(), static_cast<int>(text.length()), 0, 0, nullptr, 0,
                                  VFH::ENC_UNKNOWN, VFH::ENC_UNKNOWN);
    m_aNewParents.clear();
    m_oDiskFolders.Sort();
    return true;
}

void CConsistencyCheck::MergeViews(unsigned int flags)
{
    const bool folderChecks = (flags & (CHECK_NEW | CHECK_MISSING)) != 0;
    int range = m_oDiskFiles.GetCount() + m_oDBFiles.GetCount();
    if (folderChecks)
        range += m_oDiskFolders.GetCount() + m_oDBFolders.GetCount();
    m_oProgress.BeginCheck(L"Analysing files", range);
    m_nProgressPosition = 0;
    m_oDBFiles.MergeWith(
        m_oDiskFiles, [this](TPathInfo* a, TPathInfo* b) { OnProcessFile(a, b); },
        [this] { StepProgress(); });
    if (folderChecks)
    {
        m_oProgress.UpdateCheck(m_nProgressPosition, L"Analysing folders");
        m_oDBFolders.MergeWith(
            m_oDiskFolders, [this](TPathInfo* a, TPathInfo* b) { OnProcessFolder(a, b); },
            [this] { StepProgress(); });
    }
}

void CConsistencyCheck::ListUnreadable(const CArray<CFilePath>& folders)
{
    CWSDatabase& db = *m_workspace->GetDB();
    for (const CString& text : m_aScanUnreadable)
        m_aWork[WL_UNREADABLE].push_back(text.wc_str());
    // What the workspace left out of the server's changesets is no item here to judge: listed
    // with the items that cannot be examined, below the folders checked.
    for (const TRefusedItem& item : LoadRefusedItems(db, nullptr))
    {
        const CString text = ReportText(item.m_oPath);
        for (int i = 0; i < folders.GetCount(); ++i)
        {
            const CString folder = ReportText(folders[i]);
            if (text == folder ||
                (text.length() > folder.length() && text.compare(0, folder.length(), folder) == 0 &&
                 text[folder.length()] == L'/'))
            {
                m_aScanUnreadableDB.push_back(text);
                break;
            }
        }
    }
    for (const CString& text : m_aScanUnreadableDB)
        m_aWork[WL_UNREADABLE].push_back(text.wc_str());
}

void CConsistencyCheck::SortResults(bool force)
{
    m_oProgress.UpdateCheck(m_nProgressPosition, L"Sorting lists");
    SortAndCopy(m_aWork[WL_NEW_FILES], m_aNewFiles, false);
    SortAndCopy(m_aWork[WL_NEW_FOLDERS], m_aNewFolders, false);
    SortAndCopy(m_aWork[WL_EDITED], m_aEditedFiles, false);
    SortAndCopy(m_aWork[WL_MISSING_FILES], m_aMissingFiles, false);
    SortAndCopy(m_aWork[WL_MISSING_FOLDERS], m_aMissingFolders, true);
    SortAndCopy(m_aWork[WL_UNCHANGED], m_aUnchangedFiles, false);
    SortAndCopy(m_aWork[WL_READONLY], m_aReadonlyFiles, false);
    SortAndCopy(m_aWork[WL_WRITABLE], m_aWritableFiles, false);
    TWorkList& unreadable = m_aWork[WL_UNREADABLE];
    std::sort(unreadable.begin(), unreadable.end(),
              [](const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b) < 0; });
    for (const wchar_t* text : unreadable)
        m_aUnreadable.Add(CString(text));
    unreadable.clear();
    // Every working list went into its answer: the texts they point at may go with the maps.
    for (const TWorkList& list : m_aWork)
        TARNIX_INVARIANT(list.empty());
    if (force)
        FindMovedFiles();
    EndDisplay(m_oProgress);
}

bool CConsistencyCheck::AnalyseFolder(const CFilePath& path, const CString& text, int share)
{
    ThrowIfStopped();
    CWSDatabase& db = *m_workspace->GetDB();
    VDB::CIterator<VDB::TUserFolderRecord> it(&db.GetUserFolderTable(), 0, nullptr);
    VDB::TUserFolderRecord record;
    const VDB::TStreamRecord* local = db.GetLocalStreamRecord();
    if (!local || (path.GetItemCount() == 0 && local->RootFolderID == 0))
    {
        IncrementProgress(share);
        return local != nullptr; // a workspace not yet updated lists nothing
    }
    if (db.GetUserFolder(it, record, path, true, false, false, nullptr, CString()) == 0)
    {
        IncrementProgress(share);
        return NoteNewFolder(path);
    }
    WalkUserFolder(it, record, path.GetItemCount() == 0, text, share);
    return true;
}

bool CConsistencyCheck::NoteNewFolder(const CFilePath& path)
{
    // A folder (or a file) on disk that the workspace does not hold yet: the scan lists it and
    // what it holds, and the database side has nothing of it, so all of it is new. Its parents
    // the workspace does not hold either are new with it, or its add would have no folder to
    // go in.
    struct stat st;
    const wxCharBuffer disk = m_workspace->MakeExternalPath(path).mb_str(wxConvLibc);
    if (path.GetItemCount() == 0 || !disk.data() || ::lstat(disk.data(), &st) != 0)
        return false;
    CWSDatabase& db = *m_workspace->GetDB();
    VDB::CIterator<VDB::TUserFolderRecord> it(&db.GetUserFolderTable(), 0, nullptr);
    VDB::TUserFolderRecord record;
    CFilePath parent(path);
    parent.RemoveLastItem();
    while (parent.GetItemCount() > 0 &&
           db.GetUserFolder(it, record, parent, true, false, false, nullptr, CString()) == 0)
    {
        m_aNewParents.insert(parent.GeneratePath());
        parent.RemoveLastItem();
    }
    return true;
}

void CConsistencyCheck::WalkUserFolder(VDB::CIterator<VDB::TUserFolderRecord>& it,
                                       VDB::TUserFolderRecord& record, bool root,
                                       const CString& text, int share)
{
    ThrowIfStopped();
    if (!root)
        m_oDBFolders.Insert(text.wc_str(), static_cast<int>(text.length()), 0, 0, nullptr, 0,
                            VFH::ENC_UNKNOWN, VFH::ENC_UNKNOWN);

    std::vector<std::pair<CString, unsigned int>> subfolders;
    CString name;
    unsigned int id = 0;
    for (__POSITION* pos = record.SubFolders.GetStartPosition(); pos;)
    {
        record.SubFolders.GetNextItem(pos, name, id);
        subfolders.emplace_back(name, id);
    }
    const int subShare = share / (static_cast<int>(subfolders.size()) + 1);

    // The files' texts are built in one buffer: the folder's text, "/", the name.
    std::wstring child(text.wc_str(), text.length());
    child += L'/';
    const size_t base = child.size();
    unsigned int revision = 0;
    unsigned int syncLevel = 0;
    long modTime = 0;
    for (__POSITION* pos = record.Files.GetStartPosition(); pos;)
    {
        record.Files.GetNextItem(pos, name, id, revision, syncLevel, modTime);
        if (revision == kDownloadPending)
            continue; // not written to disk yet
        child.resize(base);
        child.append(name.wc_str(), name.length());
        if (!IsPlainItem(name))
        {
            // A name no disk item can have: never judged, never acted on.
            m_aScanUnreadableDB.push_back(CString(child));
            continue;
        }
        AnalyseFile(child.c_str(), static_cast<int>(child.size()), id,
                    (revision & kDownloadPending) ? 0 : revision, modTime);
    }
    CString folderText;
    for (const auto& [folderName, folderID] : subfolders)
    {
        folderText = text;
        folderText += L'/';
        folderText += folderName;
        if (!IsPlainItem(folderName))
        {
            m_aScanUnreadableDB.push_back(folderText);
            continue;
        }
        VDB::TUserFolderRecord sub;
        sub.FolderID = folderID;
        if (it.GetEqual(&sub))
            WalkUserFolder(it, sub, false, folderText, subShare);
        else
            IncrementProgress(subShare); // no listing: its share alone
    }
    IncrementProgress(subShare);
}

void CConsistencyCheck::AnalyseFile(const wchar_t* text, int length, unsigned int fileID,
                                    unsigned int revision, long recorded)
{
    // Checked-in files are writable in a workspace that does not keep them read-only.
    unsigned int status = m_workspace->IsReadOnly() ? 0 : STATUS_EXPECT_WRITABLE;
    const TFileInfo* info = nullptr;
    if (m_pRevisions)
    {
        const auto found = m_pRevisions->m_oRevs.find(fileID);
        if (found != m_pRevisions->m_oRevs.end() && !found->second.empty())
        {
            const std::vector<TRevData>& revs = found->second;
            info = &revs.back().m_oInfo;
            const TRevData* parentMatch = nullptr;
            for (const TRevData& rev : revs)
                if (revision != 0 && rev.m_nRevision == revision)
                {
                    if (rev.m_nStream == WS_STREAM_LOCAL)
                    {
                        info = &rev.m_oInfo;
                        parentMatch = nullptr;
                        break;
                    }
                    if (rev.m_nStream == WS_STREAM_PARENT)
                        parentMatch = &rev;
                }
            if (parentMatch)
                info = &parentMatch->m_oInfo;
        }
    }
    if (info)
    {
        if (info->m_bWriteable)
            status |= STATUS_EXPECT_WRITABLE;
        if (info->m_bLink)
            status |= STATUS_LINK_TYPE;
        m_oDBFiles.Insert(text, length, recorded, status, info->m_aHash, info->m_nOptions,
                          info->m_eEncoding, info->m_eStorage);
    }
    else
        m_oDBFiles.Insert(text, length, recorded, status, nullptr, 0, VFH::ENC_UNKNOWN,
                          VFH::ENC_UNKNOWN);
}

void CConsistencyCheck::LoadFileRevs()
{
    CWSDatabase& db = *m_workspace->GetDB();
    m_pRevisions = std::make_unique<CConsistencyCheckRevisions>();
    VDB::CIterator<VDB::TFileRevRecord> it(&db.GetFileRevTable(), 0, nullptr);
    VDB::TFileRevRecord rev;
    for (bool more = it.GetFirst(&rev); more; more = it.GetNext(&rev))
    {
        TRevData data;
        data.m_nStream = rev.StreamID;
        data.m_nRevision = rev.Revision;
        const VDB::TMIMERecord* found = db.GetMIMERecordFromType(rev.MIMEType);
        const VDB::TMIMERecord type = found ? *found : VDB::TMIMERecord();
        std::memcpy(data.m_oInfo.m_aHash, rev.RevHash, sizeof data.m_oInfo.m_aHash);
        data.m_oInfo.m_nOptions = db.GetFileRevOptions(type);
        if (type.IsBinary())
        {
            data.m_oInfo.m_eEncoding = VFH::ENC_BINARY;
            data.m_oInfo.m_eStorage = VFH::ENC_BINARY;
        }
        else
        {
            data.m_oInfo.m_eEncoding = type.GetEncodingType();
            data.m_oInfo.m_eStorage = type.GetStorageEncoding();
        }
        data.m_oInfo.m_bWriteable = type.IsWriteable();
        data.m_oInfo.m_bLink = type.IsSymbolicLink();
        m_pRevisions->m_oRevs[rev.ID].push_back(data);
    }
}

void CConsistencyCheck::LoadLocalChanges()
{
    VCM::TObjectInvokeRef<CChangeEnum> changes = m_workspace->GetAllLocalChanges();
    if (!changes.IsOk())
        return;
    const VCM::CIdentity* me = m_workspace->GetDB()->GetClientIdentity(nullptr);
    for (bool more = changes->GetFirst(); more; more = changes->GetNext())
    {
        const bool mine = me && changes->GetRecord().GetClientIdentity() == *me;
        VCM::TObjectInvokeRef<CChangeItemEnum> items = changes->GetItems(nullptr);
        if (!items.IsOk())
            continue;
        for (bool item = items->GetFirst(); item; item = items->GetNext())
        {
            const VRO::TChangeItem* value = items->GetItem();
            if (!value)
                continue;
            const CFilePath& target =
                value->m_oRenamePath.GetItemCount() > 0 ? value->m_oRenamePath : value->m_oPath;
            CString text;
            try
            {
                text = target.GeneratePath();
            }
            catch (EBaseException&)
            {
                continue; // a stored path that does not decode names no scanned item
            }
            const int length = static_cast<int>(text.length());
            if (IsFileItem(value->m_nType))
            {
                unsigned int bits =
                    mine ? STATUS_LOCAL_CHANGE | (value->m_nLockFlags & 0x04) : STATUS_OTHER_CLIENT;
                if (value->m_nType == 0)
                    bits |= STATUS_ADDED;
                if (mine && value->m_oRenamePath.GetItemCount() > 0)
                    bits |= STATUS_MOVED;
                m_oDBFiles.UpdateStatus(text.wc_str(), length, bits);
            }
            else if (IsFolderItem(value->m_nType))
                m_oDBFolders.UpdateStatus(text.wc_str(), length,
                                          mine ? STATUS_LOCAL_CHANGE : STATUS_OTHER_CLIENT);
        }
    }
}

template <typename TCallback, typename TStep>
void CConsistencyCheck::CPathMap::MergeWith(CPathMap& other, TCallback&& callback, TStep&& step)
{
    Sort();
    other.Sort();
    size_t i = 0;
    size_t j = 0;
    while (i < m_aIndex.size() || j < other.m_aIndex.size())
    {
        int order = 0;
        if (i == m_aIndex.size())
            order = 1;
        else if (j == other.m_aIndex.size())
            order = -1;
        else if (m_aIndex[i].m_nKey != other.m_aIndex[j].m_nKey)
            order = m_aIndex[i].m_nKey < other.m_aIndex[j].m_nKey ? -1 : 1;
        else
            order = std::memcmp(m_aIndex[i].m_pInfo->m_aPathDigest,
                                other.m_aIndex[j].m_pInfo->m_aPathDigest, 20);
        if (order == 0)
            callback(m_aIndex[i++].m_pInfo, other.m_aIndex[j++].m_pInfo);
        else if (order < 0)
            callback(m_aIndex[i++].m_pInfo, nullptr);
        else
            callback(nullptr, other.m_aIndex[j++].m_pInfo);
        step();
    }
}

bool CConsistencyCheck::IsBelowUnreadableFolder(const wchar_t* path) const
{
    if (m_aUnreadableFolders.empty())
        return false;
    const size_t length = std::wcslen(path);
    for (const CString& folder : m_aUnreadableFolders)
        if (folder.length() < length && std::wmemcmp(folder.wc_str(), path, folder.length()) == 0 &&
            path[folder.length()] == L'/')
            return true;
    return false;
}

bool CConsistencyCheck::DoesMatchFilters(const wchar_t* path) const
{
    if (m_aIncludeFilters.GetCount() == 0 && m_aExcludeFilters.GetCount() == 0)
        return true;
    CFilePath parsed;
    if (!parsed.Parse(path))
        return false;
    const CFilePath prepared = parsed.InitFileForMatchWild(true);
    if (m_aIncludeFilters.GetCount() > 0)
    {
        bool included = false;
        for (int i = 0; i < m_aIncludeFilters.GetCount() && !included; ++i)
            included = VCM::MatchWild(m_aIncludeFilters[i], prepared, false);
        if (!included)
            return false;
    }
    for (int i = 0; i < m_aExcludeFilters.GetCount(); ++i)
        if (VCM::MatchWild(m_aExcludeFilters[i], prepared, false))
            return false;
    return true;
}

void CConsistencyCheck::OnProcessFile(TPathInfo* db, TPathInfo* disk)
{
    if (disk && (disk->m_nStatus & STATUS_UNREADABLE))
    {
        m_aWork[WL_UNREADABLE].push_back(m_oDiskFiles.PathOf(*disk));
        return;
    }
    if (!db)
    {
        FileIfNew(m_oDiskFiles.PathOf(*disk));
        return;
    }
    const wchar_t* path = m_oDBFiles.PathOf(*db);
    if (!disk)
    {
        // Below a folder that could not be opened nothing is known of the file.
        if ((m_nFlags & CHECK_MISSING) && !IsBelowUnreadableFolder(path))
            m_aWork[WL_MISSING_FILES].push_back(path);
        return;
    }
    // A file goes into one list at most: the first check that finds something files it.
    if (FileIfEdited(*db, *disk, path) || FileIfModeWrong(*db, *disk, path))
        return;
    FileIfUnchanged(*db, *disk, path);
}

void CConsistencyCheck::FileIfNew(const wchar_t* path)
{
    if ((m_nFlags & CHECK_NEW) && DoesMatchFilters(path))
    {
        CFilePath parsed;
        if (parsed.Parse(path) && !m_workspace->GetDB()->ShouldFileBeIgnored(parsed, false))
            m_aWork[WL_NEW_FILES].push_back(path);
    }
}

bool CConsistencyCheck::FileIfEdited(const TPathInfo& db, const TPathInfo& disk,
                                     const wchar_t* path)
{
    const unsigned int dbStatus = db.m_nStatus;
    const unsigned int diskStatus = disk.m_nStatus;
    if (!(m_nFlags & CHECK_EDITED) || (dbStatus & (STATUS_LOCAL_CHANGE | STATUS_OTHER_CLIENT)))
        return false;
    bool edited = false;
    if (m_bForce)
        edited = std::memcmp(db.m_aContentDigest, disk.m_aContentDigest, 20) != 0 ||
                 ((dbStatus & STATUS_LINK_TYPE) != 0) != ((diskStatus & STATUS_DISK_LINK) != 0);
    else if (db.m_nTime != disk.m_nTime)
    {
        if (!IsDiskFileReadable(path))
        {
            m_aWork[WL_UNREADABLE].push_back(path);
            return true;
        }
        CFilePath parsed;
        edited = parsed.Parse(path) &&
                 m_workspace->IsFileChanged(parsed, tnxCheckDigest, nullptr) == tnxFileChanged;
    }
    if (edited)
        m_aWork[WL_EDITED].push_back(path);
    return edited;
}

bool CConsistencyCheck::FileIfModeWrong(const TPathInfo& db, const TPathInfo& disk,
                                        const wchar_t* path)
{
    const unsigned int dbStatus = db.m_nStatus;
    const unsigned int diskStatus = disk.m_nStatus;
    // A link's mode is not the file's: the mode of what it leads to is none of ours.
    const bool link = (diskStatus & STATUS_DISK_LINK) != 0;
    if ((m_nFlags & CHECK_READONLY_STATE) && !link)
    {
        const bool expectWritable = (dbStatus & STATUS_EXPECT_WRITABLE) != 0;
        const bool writable = (diskStatus & STATUS_OWNER_WRITE) != 0;
        if (!expectWritable && writable)
        {
            m_aWork[WL_WRITABLE].push_back(path);
            return true;
        }
        if (expectWritable && !writable)
        {
            m_aWork[WL_READONLY].push_back(path);
            return true;
        }
    }
    if ((m_nFlags & CHECK_CHECKOUT_RO) && !link && (dbStatus & STATUS_LOCAL_CHANGE) &&
        !(diskStatus & STATUS_OWNER_WRITE))
    {
        m_aWork[WL_READONLY].push_back(path);
        return true;
    }
    return false;
}

void CConsistencyCheck::FileIfUnchanged(const TPathInfo& db, const TPathInfo& disk,
                                        const wchar_t* path)
{
    const unsigned int dbStatus = db.m_nStatus;
    // A move is a change of its own, whatever the content. Undoing the check-out of an
    // unchanged file puts the revision back, so an equal time is no proof: an edit within the
    // second of the check-out keeps it. The content decides in both modes.
    if (!(m_nFlags & CHECK_UNCHANGED) || !(dbStatus & STATUS_LOCAL_CHANGE) ||
        (dbStatus & (STATUS_ADDED | STATUS_MOVED)))
        return;
    bool unchanged = false;
    if (m_bForce)
        unchanged = std::memcmp(db.m_aContentDigest, disk.m_aContentDigest, 20) == 0;
    else
    {
        CFilePath parsed;
        unchanged = parsed.Parse(path) && m_workspace->IsLocalFileChangedFromServer(
                                              parsed, nullptr, true) == tnxFileUnchanged;
    }
    if (unchanged)
        m_aWork[WL_UNCHANGED].push_back(path);
}

void CConsistencyCheck::OnProcessFolder(TPathInfo* db, TPathInfo* disk)
{
    if (disk && (disk->m_nStatus & STATUS_UNREADABLE))
    {
        m_aWork[WL_UNREADABLE].push_back(m_oDiskFolders.PathOf(*disk));
        return;
    }
    if (!db)
    {
        const wchar_t* path = m_oDiskFolders.PathOf(*disk);
        if ((m_nFlags & CHECK_NEW) && DoesMatchFilters(path))
        {
            CFilePath parsed;
            if (parsed.Parse(path) && !m_workspace->GetDB()->ShouldFileBeIgnored(parsed, true))
                m_aWork[WL_NEW_FOLDERS].push_back(path);
        }
        return;
    }
    if (!disk && (m_nFlags & CHECK_MISSING) &&
        !(db->m_nStatus & (STATUS_LOCAL_CHANGE | STATUS_OTHER_CLIENT)))
    {
        const wchar_t* path = m_oDBFolders.PathOf(*db);
        if (!IsBelowUnreadableFolder(path))
            m_aWork[WL_MISSING_FOLDERS].push_back(path);
    }
}

void CConsistencyCheck::SortAndCopy(TWorkList& list, CArray<CFilePath>& result, bool reverse)
{
    std::sort(list.begin(), list.end(),
              [reverse](const wchar_t* a, const wchar_t* b)
              {
                  const int order = std::wcscmp(a, b);
                  return reverse ? order > 0 : order < 0;
              });
    for (const wchar_t* text : list)
    {
        CFilePath path;
        if (path.Parse(text))
            result.Add(path);
    }
    list.clear();
}

void CConsistencyCheck::FindMovedFiles()
{
    const int newCount = m_aNewFiles.GetCount();
    const int missingCount = m_aMissingFiles.GetCount();
    if (newCount < 1 || missingCount < 1 || newCount > kMaxMoveList || missingCount > kMaxMoveList)
        return;
    // The database entry of every missing file, in list order.
    std::vector<TPathInfo*> missing;
    for (int i = 0; i < missingCount; ++i)
    {
        const CString text = m_aMissingFiles[i].GeneratePath();
        missing.push_back(m_oDBFiles.LookupInfo(text.wc_str(), static_cast<int>(text.length())));
    }
    for (int n = 0; n < m_aNewFiles.GetCount();)
    {
        const CString text = m_aNewFiles[n].GeneratePath();
        TPathInfo* disk = m_oDiskFiles.LookupInfo(text.wc_str(), static_cast<int>(text.length()));
        int partner = -1;
        // The new file's content as each candidate's type reads it; computed once per way.
        struct THashed
        {
            unsigned short m_nOptions;
            VFH::TEncoding m_eEncoding;
            VFH::TEncoding m_eStorage;
            unsigned char m_aDigest[20];
            bool m_bOk;
        };
        std::vector<THashed> hashed;
        for (size_t m = 0; disk && m < missing.size() && partner < 0; ++m)
        {
            const TPathInfo* candidate = missing[m];
            if (!candidate || candidate->m_nTime != disk->m_nTime)
                continue;
            const THashed* digest = nullptr;
            for (const THashed& h : hashed)
                if (h.m_nOptions == candidate->m_nOptions &&
                    h.m_eEncoding == candidate->m_eEncoding &&
                    h.m_eStorage == candidate->m_eStorage)
                    digest = &h;
            if (!digest)
            {
                THashed h{candidate->m_nOptions,
                          candidate->m_eEncoding,
                          candidate->m_eStorage,
                          {},
                          false};
                bool unreadable = false;
                CString error;
                h.m_bOk = HashDiskFile(DiskPathOf(text.wc_str()),
                                       (disk->m_nStatus & STATUS_DISK_LINK) != 0, h.m_nOptions,
                                       h.m_eEncoding, h.m_eStorage, h.m_aDigest, unreadable, error);
                hashed.push_back(h);
                digest = &hashed.back();
            }
            if (digest->m_bOk &&
                std::memcmp(digest->m_aDigest, candidate->m_aContentDigest, 20) == 0 &&
                ((candidate->m_nStatus & STATUS_LINK_TYPE) != 0) ==
                    ((disk->m_nStatus & STATUS_DISK_LINK) != 0))
                partner = static_cast<int>(m);
        }
        if (partner < 0)
        {
            ++n;
            continue;
        }
        m_aMovedOrigFiles.Add(m_aMissingFiles[partner]);
        m_aMovedNewFiles.Add(m_aNewFiles[n]);
        m_aMissingFiles.RemoveAt(partner);
        missing.erase(missing.begin() + partner);
        m_aNewFiles.RemoveAt(n);
    }
}

} // namespace TARNIX::VRW
