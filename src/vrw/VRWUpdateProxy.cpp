// The update proxy: life cycle, identifier mapping, changesets, folder and file revisions with
// their content, missing items and the closing steps.

#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWUpdateProxyProps.h"

#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMIntegration.h"
#include "vdb/VDBBinaryTable.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vdb/VDBDBWriteStream.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vrw/VRWRefusedItems.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstring>
#include <string>

namespace TARNIX::VRW
{

using UPD::CHANGE_PROP_OWN;
using UPD::CONFIG_PROP_INITIAL_UPDATE_DONE;
using UPD::Dec;
using VCM::CString;

namespace
{
constexpr unsigned int kLockTimeoutMs = 60000;
constexpr unsigned short CHANGE_PROP_BASE = 3;
constexpr unsigned short CHANGE_PROP_ITEM_COUNT = 4;
constexpr unsigned short CHANGE_PROP_INTEGRATIONS = 1000;
} // namespace

VCM::TObjectInvokeRef<CUpdateProxy> CWorkspace::GetUpdateProxy()
{
    try
    {
        CWorkspacePtr attached(this);
        if (!attached.IsOk())
            return VCM::TObjectInvokeRef<CUpdateProxy>();
        return VCM::TObjectInvokeRef<CUpdateProxy>(new CUpdateProxy(attached));
    }
    catch (EWorkspaceNotInitialised&)
    {
        return VCM::TObjectInvokeRef<CUpdateProxy>();
    }
}

CUpdateProxy::CUpdateProxy(CWorkspacePtr workspace) : m_workspace(workspace)
{
    CWSDatabase* const db = m_workspace->GetDB();
    m_pTransaction = std::make_unique<VDB::CTransaction>(db->GetDB(), kLockTimeoutMs);
    VDB::CTransaction* const txn = m_pTransaction.get();
    m_configIt = VDB::CIterator<VDB::TReposConfigRecord>(&db->GetConfigTable(), 0, txn);
    m_folderByServerIt = VDB::CIterator<VDB::TFolderRecord>(&db->GetFolderTable(), 1, txn);
    m_folderIt = VDB::CIterator<VDB::TFolderRecord>(&db->GetFolderTable(), 0, txn);
    m_folderRevIt = VDB::CIterator<VDB::TFolderRevRecord>(&db->GetFolderRevTable(), 0, txn);
    m_fileByServerIt = VDB::CIterator<VDB::TFileRecord>(&db->GetFileTable(), 1, txn);
    m_fileIt = VDB::CIterator<VDB::TFileRecord>(&db->GetFileTable(), 0, txn);
    m_fileRevIt = VDB::CIterator<VDB::TFileRevRecord>(&db->GetFileRevTable(), 0, txn);
    m_streamIt = VDB::CIterator<VDB::TStreamRecord>(&db->GetStreamTable(), 0, txn);
    m_changeByServerIt = VDB::CIterator<VDB::TChangeRecord>(&db->GetChangeTable(), 4, txn);
    m_changeItemIt = VDB::CIterator<VDB::TChangeItemRecord>(&db->GetChangeItemTable(), 0, txn);
    m_missingIt = VDB::CIterator<VDB::TMissingRecord>(&db->GetMissingTable(), 0, txn);
    m_folders.reserve(16);
    m_files.reserve(16);

    m_parentStream.ID = WS_STREAM_PARENT;
    if (!m_streamIt.GetEqual(&m_parentStream))
        m_parentStream = VDB::TStreamRecord();
    m_localStream.ID = WS_STREAM_LOCAL;
    if (!m_streamIt.GetEqual(&m_localStream))
        m_localStream = VDB::TStreamRecord();

    VDB::TReposConfigRecord config;
    if (m_configIt.GetFirst(&config))
    {
        bool done = false;
        config.Props.GetProperty(CONFIG_PROP_INITIAL_UPDATE_DONE, done);
        m_bFirstUpdate = !done;
    }
    if (m_bFirstUpdate)
        BeginWrittenRows();
    VRM::IConnectionProxyBase* const connection = GetConnection();
    m_bOnDemand = connection && connection->IsServerVersionAtLeast(2008, 4, false) &&
                  !m_workspace->ShouldDownloadHistoric();
}

void CUpdateProxy::CloseIterators()
{
    m_configIt.Close();
    m_folderByServerIt.Close();
    m_folderIt.Close();
    m_folderRevIt.Close();
    m_fileByServerIt.Close();
    m_fileIt.Close();
    m_fileRevIt.Close();
    m_streamIt.Close();
    m_changeByServerIt.Close();
    m_changeItemIt.Close();
    m_missingIt.Close();
}

CUpdateProxy::~CUpdateProxy()
{
    CloseIterators();
    m_files.clear();
    m_folders.clear();
    m_pData.reset();
    m_pTransaction.reset(); // abandons the update unless Commit ran
    // The stream records cached for the database were this update's: read them again.
    if (m_bStreamCacheSet && !m_bCommitted && m_workspace.GetObject())
        if (CWSDatabase* const db = m_workspace->GetDB())
            db->FlushStreamCache();
}

VRM::IConnectionProxyBase* CUpdateProxy::GetConnection() const
{
    return m_workspace.GetObject() ? m_workspace->GetConnection() : nullptr;
}

void CUpdateProxy::Report(unsigned int id, const CString& a1, const CString& a2, const CString& a3,
                          const CString& a4)
{
    if (VRM::IConnectionProxyBase* const connection = GetConnection())
        connection->ReportMessage(id, a1, a2, a3, a4);
}

CString CUpdateProxy::ItemPath() const
{
    return ReportText(m_item.Path);
}

CString CUpdateProxy::ItemName() const
{
    if (m_item.Path.GetItemCount() == 0)
        return CString();
    return CString(m_item.Path.GetLastItemText());
}

bool CUpdateProxy::IsPlainListedName(const CString& name)
{
    // Printable ASCII, as nearly every listed name is, is its own stored form: its one item is
    // checked in place, as the path check below would check it.
    const wchar_t* const chars = name.wc_str();
    const size_t count = name.length();
    char bytes[256];
    if (count > 0 && count <= sizeof bytes)
    {
        size_t i = 0;
        for (; i < count && chars[i] >= 0x20 && chars[i] < 0x7F; ++i)
            bytes[i] = static_cast<char>(chars[i]);
        if (i == count)
            return VCM::CFilePath::IsSafeOutsideItemAnywhere(
                bytes, count, VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER);
    }
    try
    {
        VCM::CFilePath item;
        item.AddItem(name.wc_str());
        return !name.empty() && PathRefusal(item) != MSG_REFUSED_BAD_NAME;
    }
    catch (EBaseException&)
    {
        return false;
    }
}

bool CUpdateProxy::CheckName(const CString& name, unsigned int folder, bool below)
{
    bool safe = false;
    try
    {
        // Checked where it goes: only a path's first item can make it absolute.
        VCM::CFilePath item;
        if (below)
            item.AddItem(L"folder");
        item.AddItem(name.wc_str());
        VCM::CFilePath placed;
        safe =
            !name.empty() && placed.AssignUnderRoot(VCM::CFilePath(), item,
                                                    VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER);
    }
    catch (EBaseException&)
    {
        safe = false;
    }
    if (!safe)
        Report(MSG_UPDATE_BAD_NAME, name, folder ? Dec(folder) : ItemPath());
    return safe;
}

unsigned int CUpdateProxy::GetLocalFolderID(unsigned int serverID)
{
    auto found = m_folders.find(serverID);
    if (found != m_folders.end())
    {
        if (!found->second)
            return 0;
        m_folder = *found->second;
        return m_folder.ID;
    }
    if (serverID == 0)
    {
        m_folders.emplace(0u, nullptr);
        return 0;
    }
    m_folder = VDB::TFolderRecord();
    m_folder.ParentID = serverID;
    m_folder.ID = 0;
    if (!m_folderByServerIt.GetGTE(&m_folder) || m_folder.ParentID != serverID)
    {
        m_folder = VDB::TFolderRecord();
        m_folder.ParentID = serverID;
        m_folder.Streams.Add(m_parentStream.ID);
        m_folder.HeadRevisions.Add(1);
        m_folderByServerIt.Add(&m_folder);
        // Its own record: the folder revision buffer may hold a listing being resolved.
        VDB::TFolderRevRecord first;
        first.ID = m_folder.ID;
        first.Stream = m_parentStream.ID;
        first.Revision = 1;
        first.ChangeRef = m_change.RefNo;
        m_folderRevIt.Add(&first);
    }
    m_folders.emplace(serverID, std::make_unique<VDB::TFolderRecord>(m_folder));
    return m_folder.ID;
}

unsigned int CUpdateProxy::GetLocalFolderNumber(unsigned int serverID)
{
    const auto found = m_folders.find(serverID);
    if (found == m_folders.end())
        return GetLocalFolderID(serverID);
    return found->second ? found->second->ID : 0;
}

namespace
{

// The file gets an entry in the parent stream, head revision 1, unless it has one.
void AddParentEntry(VDB::TFileRecord& file, unsigned int parentStreamID)
{
    if (file.Streams.Find(parentStreamID))
        return;
    file.Streams.Add(parentStreamID);
    file.HeadRevisions.Add(1);
}

// The highest server identifier stored, into bound: the last entry of the (ParentID, ID)
// index; bound is left as it is when the table is empty.
void ReadServerBound(CWSDatabase& db, VDB::CTransaction* transaction, unsigned int& bound)
{
    VDB::CIterator<VDB::TFileRecord> byServer(&db.GetFileTable(), 1, transaction);
    VDB::TFileRecord last;
    if (byServer.GetLast(&last))
        bound = last.ParentID;
}

} // namespace

void CUpdateProxy::ReadFileServerBoundOnce()
{
    if (m_bFileBoundRead)
        return;
    ReadServerBound(*m_workspace->GetDB(), m_pTransaction.get(), m_nFileServerBound);
    m_bFileBoundRead = true;
}

unsigned int CUpdateProxy::GetLocalFileID(unsigned int serverID, bool addParent, bool* readNow,
                                          bool* made)
{
    const VDB::TFileRecord* const file = FindFileRecord(serverID, addParent, readNow, made);
    if (!file)
        return 0;
    m_file = *file;
    return m_file.ID;
}

unsigned int CUpdateProxy::GetLocalFileNumber(unsigned int serverID, bool addParent)
{
    const VDB::TFileRecord* const file = FindFileRecord(serverID, addParent, nullptr, nullptr);
    return file ? file->ID : 0;
}

VDB::TFileRecord* CUpdateProxy::FindFileRecord(unsigned int serverID, bool addParent, bool* readNow,
                                               bool* made)
{
    if (readNow)
        *readNow = false;
    if (made)
        *made = false;
    // The record KnowsServerFile read a moment ago, with no file written since, is the row as
    // it stands.
    const bool justRead = m_nFileJustRead != 0 && m_nFileJustRead == serverID;
    m_nFileJustRead = 0;
    auto found = m_files.find(serverID);
    if (found != m_files.end())
    {
        VDB::TFileRecord* const known = found->second ? &*found->second : nullptr;
        if (readNow && known && justRead && !addParent)
            *readNow = true;
        if (known && addParent && !known->Streams.Find(m_parentStream.ID))
        {
            // Known in this update without the parent stream: the add brings it in.
            VDB::TFileRecord locked;
            locked.ID = known->ID;
            if (m_fileIt.GetEqual(&locked, true))
            {
                m_nEntryAddedID = locked.ID;
                AddParentEntry(locked, m_parentStream.ID);
                m_fileIt.Update(&locked);
                NoteFileWritten(locked, false);
                *known = std::move(locked);
            }
        }
        return known;
    }
    if (serverID == 0)
    {
        m_files.emplace(0u, std::nullopt);
        return nullptr;
    }
    ReadFileServerBoundOnce();
    // The record is read or made where the map keeps it, and taken out of it again when
    // that fails.
    VDB::TFileRecord* file = nullptr;
    try
    {
        file = &m_files.try_emplace(serverID).first->second.emplace();
        file->ParentID = serverID;
        // Locked only when it is written: a page lock held by this cursor would keep the
        // other cursors of the transaction from writing the same page. Above the bound there
        // is no record to find: a new file of the update is made without a look.
        const bool looked = serverID <= m_nFileServerBound;
        if (looked && m_fileByServerIt.GetGTE(file, addParent) && file->ParentID == serverID)
        {
            if (addParent)
            {
                if (!file->Streams.Find(m_parentStream.ID))
                    m_nEntryAddedID = file->ID;
                AddParentEntry(*file, m_parentStream.ID);
                m_fileByServerIt.Update(file);
                NoteFileWritten(*file, false);
            }
        }
        else
        {
            if (looked)
                *file = VDB::TFileRecord();
            file->ParentID = serverID;
            file->Streams.Add(m_parentStream.ID);
            file->HeadRevisions.Add(1);
            m_fileByServerIt.Add(file);
            NoteFileWritten(*file, true);
            // While the rows the update wrote are all the tables hold, they tell which
            // revisions a file has (AddRevision).
            if (!m_oWritten.m_bHolds)
                m_newFiles.insert(file->ID);
            if (made)
                *made = true;
        }
    }
    catch (...)
    {
        m_files.erase(serverID);
        throw;
    }
    // Read, or written, just now: the record is the row as it stands.
    if (readNow)
        *readNow = true;
    return file;
}

unsigned int CUpdateProxy::GetChangeRefFromServerRef(unsigned int serverRef)
{
    VDB::TChangeRecord change;
    change.ParentRefNo = serverRef > m_nBaseChangeRef ? serverRef : m_nBaseChangeRef;
    // The revisions of one changeset, and those of a tree whose changesets this update does
    // not bring, ask for the same few references again and again.
    const auto known = m_changeRefs.find(change.ParentRefNo);
    if (known != m_changeRefs.end())
        return known->second;
    const unsigned int ref = m_changeByServerIt.GetEqual(&change) ? change.RefNo : 0;
    m_changeRefs.emplace(change.ParentRefNo, ref);
    return ref;
}

unsigned int CUpdateProxy::AllocNextChangeRef()
{
    VDB::TReposConfigRecord config;
    if (!m_configIt.GetFirst(&config, true))
        return 0;
    const unsigned int ref = config.NextChangeRef;
    config.NextChangeRef = ref + 1;
    if (m_bFirstUpdate)
        config.LastIntegChangeRef = ref;
    m_configIt.Update(&config);
    return ref;
}

void CUpdateProxy::FlushChangeCount()
{
    if (!m_bChangeCountDirty || m_change.ID == 0)
        return;
    m_bChangeCountDirty = false;
    unsigned int count = 0;
    m_change.Props.GetProperty(CHANGE_PROP_ITEM_COUNT, count);
    VDB::CIterator<VDB::TChangeRecord> byID(&m_workspace->GetDB()->GetChangeTable(), 0,
                                            m_pTransaction.get());
    VDB::TChangeRecord stored;
    stored.ID = m_change.ID;
    if (byID.GetEqual(&stored, true))
    {
        stored.Props.SetProperty(CHANGE_PROP_ITEM_COUNT, count);
        byID.Update(&stored);
    }
}

void CUpdateProxy::AddChange(const CString& changeID, unsigned int serverRef, unsigned int clientID,
                             unsigned int mappingID, unsigned int nextItem,
                             const VCM::CTimestamp& timestamp, const CString& description,
                             const CString& client, bool ownChange, bool baseChange,
                             const VDB::CChangeIntegrations& integrations)
{
    FlushChangeCount();
    // A changeset recorded before, which a server sends again, is passed over whole: its
    // items were applied, or left out, when it first came.
    VDB::TChangeRecord known;
    known.ParentRefNo = serverRef;
    m_bRepeatedChange = serverRef != 0 && m_changeByServerIt.GetEqual(&known);
    if (m_bRepeatedChange)
    {
        m_change = known;
        return;
    }
    m_change = VDB::TChangeRecord();
    m_change.ChangeID = changeID;
    m_change.StreamID = m_parentStream.ID;
    m_change.RefNo = AllocNextChangeRef();
    m_change.ParentRefNo = serverRef;
    m_change.ClientID = clientID;
    m_change.MappingID = mappingID;
    m_change.NextItem = nextItem;
    m_change.Timestamp = timestamp;
    m_change.Description = description;
    m_change.Client = client;
    m_change.Props.SetProperty(CHANGE_PROP_OWN, ownChange);
    m_change.Props.SetProperty(CHANGE_PROP_BASE, baseChange);
    if (baseChange && serverRef > m_nBaseChangeRef)
        m_nBaseChangeRef = serverRef;
    if (integrations != VDB::CChangeIntegrations())
        integrations.SerialiseToProperties(m_change.Props, CHANGE_PROP_INTEGRATIONS);
    m_changeRefs.clear();
    m_changeByServerIt.Add(&m_change);
}

bool CUpdateProxy::AddChangeItem(unsigned int item, unsigned int options, unsigned short type,
                                 unsigned int serverFolderID, unsigned int serverItemID,
                                 unsigned int baseRevision, unsigned int newRevision,
                                 const VCM::CFilePath& path, const VCM::CFilePath& renamePath,
                                 bool reinstate, bool, const VCM::CTimestamp& timestamp,
                                 const unsigned char* hash, const CString& mimeType,
                                 const VCM::TIntegrations& integrations)
{
    m_bRevisionPrepared = false;
    m_bApplyAtEnd = false;
    m_bTextWritten = false;
    m_nNewFileID = 0;
    m_nEntryAddedID = 0;
    m_nFileJustRead = 0;
    // The properties' room is kept from item to item: each item sets the same few.
    VCM::CProperties props(std::move(m_item.Props));
    props.GetBufferForWrite(0);
    m_item = VDB::TChangeItemRecord();
    m_item.Props = std::move(props);
    if (m_bRepeatedChange)
        return true;
    m_item.ChangeID = m_change.ID;
    m_item.Item = item;
    m_item.Options = options;
    m_item.Type = type;
    m_item.Path = path;
    m_item.RenamePath = renamePath;
    m_item.SetBaseRevision(baseRevision);
    m_item.SetNewRevision(newRevision);
    m_item.SetReinstate(reinstate);
    m_item.MIMEType = mimeType;
    if (m_bFirstUpdate)
    {
        m_item.SetLocalBaseRevision(baseRevision);
        m_item.SetLocalNewRevision(newRevision);
    }
    unsigned int count = 0;
    m_change.Props.GetProperty(CHANGE_PROP_ITEM_COUNT, count);
    m_change.Props.SetProperty(CHANGE_PROP_ITEM_COUNT, count + 1);
    m_bChangeCountDirty = true;

    bool fileReadNow = false; // m_file holds the item's file row as just read
    bool own = false;
    m_change.Props.GetProperty(CHANGE_PROP_OWN, own);
    // An item left out makes no record of its folder either: a folder the workspace does not
    // know would be asked for again and brought in whole.
    const bool leftOut = !m_bFirstUpdate && type <= CHANGE_ITEM_FOLDER_DELETE &&
                         LeaveOutItem(type, serverItemID, own);
    KeepHoldablePaths();
    if (leftOut)
        return true;
    // The items' code reads the folder records it works on itself.
    m_item.FolderID = GetLocalFolderNumber(serverFolderID);
    const bool adds = type == CHANGE_ITEM_FILE_ADD || type == CHANGE_ITEM_FOLDER_ADD;
    if (adds && serverItemID != 0 && !m_bFirstUpdate)
        ForgetReusedDoubtID(serverItemID, type == CHANGE_ITEM_FOLDER_ADD, own);
    if (own && adds)
        AdoptPendingAdd(serverItemID, type == CHANGE_ITEM_FOLDER_ADD);
    switch (type)
    {
    case CHANGE_ITEM_FOLDER_ADD:
    case CHANGE_ITEM_FOLDER_DELETE:
        m_item.FileID = GetLocalFolderID(serverItemID);
        break;
    case CHANGE_ITEM_FILE_DELETE:
        m_item.FileID = GetLocalFileID(serverItemID, false);
        m_nRevisionServerID = serverItemID;
        break;
    case CHANGE_ITEM_FILE_ADD:
    case CHANGE_ITEM_FILE_EDIT:
    {
        bool made = false;
        // The file buffer is read only by an item that is applied, which the initial update
        // does not do.
        const VDB::TFileRecord* const file =
            FindFileRecord(serverItemID, type == CHANGE_ITEM_FILE_ADD, &fileReadNow, &made);
        if (file && !m_bFirstUpdate)
            m_file = *file;
        m_item.FileID = file ? file->ID : 0;
        m_nRevisionServerID = serverItemID;
        if (made && type == CHANGE_ITEM_FILE_ADD)
            m_nNewFileID = m_item.FileID;
        break;
    }
    default:
        return true; // an item of a kind this client does not apply is only stored
    }
    if (type >= CHANGE_ITEM_FOLDER_ADD && serverItemID == 0)
        return true;
    if (m_bFirstUpdate)
        return true;
    if (own)
        NoteOwnItemBack(hash);
    return ApplyChangeItem(type, serverItemID, renamePath, reinstate, fileReadNow, timestamp, hash,
                           mimeType, integrations);
}

bool CUpdateProxy::ApplyChangeItem(unsigned short type, unsigned int serverItemID,
                                   const VCM::CFilePath& renamePath, bool reinstate,
                                   bool fileReadNow, const VCM::CTimestamp& timestamp,
                                   const unsigned char* hash, const CString& mimeType,
                                   const VCM::TIntegrations& integrations)
{
    // Names that enter a listing become disk paths at the sync.
    const bool renamed = renamePath.GetItemCount() > 0;
    if (type != CHANGE_ITEM_FILE_EDIT || reinstate || renamed)
    {
        if (!CheckName(ItemName(), 0, m_item.Path.GetItemCount() > 1))
            return false;
        if (renamed &&
            !CheckName(CString(renamePath.GetLastItemText()), 0, renamePath.GetItemCount() > 1))
            return false;
    }

    switch (type)
    {
    case CHANGE_ITEM_FOLDER_ADD:
        return ProcessAddFolder();
    case CHANGE_ITEM_FILE_DELETE:
        return ProcessDeleteFile();
    case CHANGE_ITEM_FOLDER_DELETE:
        return ProcessDeleteFolder();
    default:
        break;
    }
    // The row GetLocalFileID read or wrote a moment ago, with no file written since, is not
    // read again.
    if (!fileReadNow)
    {
        m_file = VDB::TFileRecord();
        m_file.ParentID = serverItemID;
        m_file.ID = m_item.FileID;
        if (!m_fileByServerIt.GetEqual(&m_file))
        {
            Report(0x80000010, ItemPath());
            return false;
        }
    }
    // An edit of a revision the workspace does not have is left out before anything of it
    // (a rename, say) is applied; failing the update would fail every update after it.
    if (type == CHANGE_ITEM_FILE_EDIT)
    {
        unsigned int baseRevision = 0;
        m_item.Props.GetProperty(1, baseRevision);
        if (!ReadEditBase(baseRevision))
            return LeaveOutEditWithoutBase(serverItemID, baseRevision);
    }
    // The content of another workspace's add or edit comes after the item: it is checked
    // before anything of the item is written, so that content other than the announced one
    // leaves the item out whole (EndChangeData).
    bool own = false;
    m_change.Props.GetProperty(CHANGE_PROP_OWN, own);
    m_bApplyAtEnd = !own && !m_bOnDemand;
    // ModifyFolderRev writes folders and their revisions only: m_file stays as it was.
    if (!m_bApplyAtEnd && (type == CHANGE_ITEM_FILE_ADD || reinstate || renamed) &&
        !ModifyFolderRev())
        return false;
    if (type == CHANGE_ITEM_FILE_EDIT)
        return ProcessEditFile(hash, timestamp, mimeType, integrations);
    return ProcessAddFile(hash, timestamp, mimeType, integrations);
}

void CUpdateProxy::AddFolder(unsigned int serverID)
{
    const unsigned int local = GetLocalFolderID(serverID);
    if (serverID == 0)
        return;
    if (!MayBeMissing())
        return;
    VDB::TMissingRecord missing;
    missing.IsFolder = 1;
    missing.FileOrFolderID = serverID;
    if (m_missingIt.GetEqual(&missing, true))
    {
        m_aReceivedMissingFolders.Add(local);
        m_missingIt.Delete(&missing);
    }
}

bool CUpdateProxy::AddFolderRev(unsigned int serverID, unsigned int revision,
                                unsigned int serverRef, const VCM::CDirectoryData& files,
                                const VCM::CDirectoryData& subFolders,
                                const VCM::CDirectoryData& deletedFiles,
                                const VCM::CDirectoryData& deletedSubFolders,
                                const VCM::CProperties& properties)
{
    const unsigned int local = GetLocalFolderID(serverID);
    if (local == 0)
    {
        Report(0x80000042, Dec(serverID));
        return false;
    }
    m_folderRev = VDB::TFolderRevRecord();
    m_folderRev.ID = local;
    m_folderRev.Stream = m_parentStream.ID;
    m_folderRev.Revision = revision;
    const bool stored = m_folderRevIt.GetEqual(&m_folderRev, true);
    if (!stored)
    {
        m_folderRev = VDB::TFolderRevRecord();
        m_folderRev.ID = local;
        m_folderRev.Stream = m_parentStream.ID;
        m_folderRev.Revision = revision;
    }
    m_folderRev.Props = properties;
    if (!ResolveDirectoryEntries(files, m_folderRev.Files, true) ||
        !ResolveDirectoryEntries(subFolders, m_folderRev.SubFolders, false) ||
        !ResolveDirectoryEntries(deletedFiles, m_folderRev.DeletedFiles, true) ||
        !ResolveDirectoryEntries(deletedSubFolders, m_folderRev.DeletedSubFolders, false))
        return false;

    VDB::TFolderRecord folder;
    folder.ID = local;
    if (!m_folderIt.GetEqual(&folder, true))
        return true;
    const int index = folder.Streams.FindIdx(m_parentStream.ID);
    if (index < 0)
    {
        folder.Streams.Add(m_parentStream.ID);
        folder.HeadRevisions.Add(revision);
    }
    else
        folder.HeadRevisions[index] = revision;
    m_folderRev.ChangeRef = GetChangeRefFromServerRef(serverRef);
    if (stored)
    {
        // Resolving the listings moved the cursor: back onto the revision first.
        VDB::TFolderRevRecord current;
        current.ID = m_folderRev.ID;
        current.Stream = m_folderRev.Stream;
        current.Revision = m_folderRev.Revision;
        m_folderRevIt.GetEqual(&current, true);
        m_folderRevIt.Update(&m_folderRev);
    }
    else
        m_folderRevIt.Add(&m_folderRev);
    m_folderIt.Update(&folder);
    m_folder = folder;
    if (auto cached = m_folders.find(serverID); cached != m_folders.end() && cached->second)
        *cached->second = folder;
    return true;
}

bool CUpdateProxy::ResolveDirectoryEntries(const VCM::CDirectoryData& received,
                                           VCM::CDirectoryData& target, bool files)
{
    VCM::CDirectoryData listing(received);
    const unsigned int folderServerID = m_folder.ParentID;
    const unsigned int revision = m_folderRev.Revision;
    __POSITION* position = listing.GetStartPosition();
    while (position)
    {
        CString name;
        unsigned int id = 0;
        listing.GetNextItem(position, name, id);
        // A name that can be no item under a root is left out of the listing, reported.
        if (!IsPlainListedName(name))
        {
            Report(MSG_REFUSED_BAD_NAME, name);
            continue;
        }
        const unsigned int local = files ? GetLocalFileNumber(id, false) : GetLocalFolderID(id);
        if (local == 0)
        {
            Report(0x8000002a, Dec(folderServerID), Dec(revision), name);
            return false;
        }
        // A name listed again replaces its entry, so a listing never names one item twice.
        target.RemoveItem(name);
        target.AddItem(name, local);
    }
    return true;
}

void CUpdateProxy::AddFile(unsigned int serverID)
{
    const unsigned int local = GetLocalFileNumber(serverID, true);
    if (local == 0)
        return;
    if (!MayBeMissing())
        return;
    VDB::TMissingRecord missing;
    missing.IsFolder = 0;
    missing.FileOrFolderID = serverID;
    if (m_missingIt.GetEqual(&missing, true))
    {
        m_missingIt.Delete(&missing);
        m_aReceivedMissingFiles.Add(local);
    }
}

bool CUpdateProxy::AddFileRev(unsigned int serverID, unsigned int revision, unsigned int serverRef,
                              unsigned int item, unsigned int options, const unsigned char* hash,
                              const CString& mimeType, const VCM::CTimestamp& timestamp,
                              const VCM::TIntegrations& integrations)
{
    m_nNewFileID = 0; // revisions sent on their own may store one of the item's file
    const unsigned int local = GetLocalFileNumber(serverID, false);
    if (local == 0)
    {
        Report(0x8000002f, Dec(serverID));
        return false;
    }
    m_revision = VDB::TFileRevRecord();
    m_revision.ID = local;
    m_revision.StreamID = m_parentStream.ID;
    m_revision.Revision = revision;
    m_revision.ChangeRef = GetChangeRefFromServerRef(serverRef);
    m_revision.ChangeItem = item;
    m_revision.Options = options;
    if (hash)
        std::memcpy(m_revision.RevHash, hash, sizeof m_revision.RevHash);
    m_revision.MIMEType = mimeType;
    m_revision.Timestamp = timestamp;
    m_revision.Integrations = integrations;
    m_nRevisionServerID = serverID;
    return true;
}

void CUpdateProxy::AddRevision(bool absent)
{
    // While the rows the update wrote are all the revision table holds, they tell whether
    // this one is stored; else a file this update made has no revision records but those it
    // added.
    bool made = false;
    const TRevisionKey key{m_revision.ID, m_revision.StreamID, m_revision.Revision};
    if (WrittenRowsHold())
        absent = absent ||
                 !m_oWritten.FindRevision(m_revision.ID, m_revision.StreamID, m_revision.Revision);
    else
    {
        made = m_newFiles.count(m_revision.ID) != 0;
        if (made && m_newFileRevisions.count(key) == 0)
            absent = true;
    }
    VDB::TFileRevRecord existing;
    if (!absent)
    {
        existing.ID = m_revision.ID;
        existing.StreamID = m_revision.StreamID;
        existing.Revision = m_revision.Revision;
    }
    if (!absent && m_fileRevIt.GetEqual(&existing, true))
    {
        m_fileRevIt.Update(&m_revision);
        NoteRevisionWritten(m_revision, false);
    }
    else
    {
        m_fileRevIt.Add(&m_revision);
        NoteRevisionWritten(m_revision, true);
        if (made)
            m_newFileRevisions.insert(key);
    }
}

bool CUpdateProxy::EndFileRev()
{
    m_nNewFileID = 0;
    AddRevision();
    // The row as this update last read or wrote it, which m_files keeps: SQLite's transaction
    // holds its write lock from the start and updates by key, so the row need not be read
    // again, and the kept record is brought up to date where it lies. The native engine
    // updates the row its cursor stands on, locked.
    const bool native = m_workspace->GetDB()->IsNative();
    const auto known = native ? m_files.end() : m_files.find(m_nRevisionServerID);
    VDB::TFileRecord* const kept =
        known != m_files.end() && known->second && known->second->ID == m_revision.ID
            ? &*known->second
            : nullptr;
    VDB::TFileRecord read;
    read.ID = m_revision.ID;
    if (kept || m_fileIt.GetEqual(&read, native))
    {
        VDB::TFileRecord& file = kept ? *kept : read;
        const int index = file.Streams.FindIdx(m_parentStream.ID);
        bool raised = true;
        if (index < 0)
        {
            file.Streams.Add(m_parentStream.ID);
            file.HeadRevisions.Add(m_revision.Revision);
        }
        else if (file.HeadRevisions[index] < m_revision.Revision)
            file.HeadRevisions[index] = m_revision.Revision;
        else
            raised = false;
        // A head already at the revision (the first revision of a file just made) leaves
        // the row as it stands.
        if (raised)
        {
            m_fileIt.Update(&file);
            NoteFileWritten(file, false);
        }
        if (!kept)
            if (auto cached = m_files.find(file.ParentID);
                cached != m_files.end() && cached->second)
                *cached->second = file;
    }
    if (m_revision.Revision >= 2)
        return UpdateFileRevNonHead(m_revision.StreamID, m_revision.ID, m_revision.Revision - 1);
    return true;
}

bool CUpdateProxy::BeginCommon(unsigned int serverFileID, unsigned int revision,
                               unsigned int message)
{
    m_bDropData = false;
    m_nNewFileID = 0;
    if (serverFileID == 0 || revision == 0 ||
        (serverFileID == m_nRevisionServerID && revision == m_revision.Revision))
        return true;
    const unsigned int local = GetLocalFileID(serverFileID, false);
    m_nRevisionServerID = serverFileID;
    m_revision = VDB::TFileRevRecord();
    m_revision.StreamID = m_parentStream.ID;
    m_revision.ID = local;
    m_revision.Revision = revision;
    if (local == 0 || !m_fileRevIt.GetEqual(&m_revision))
    {
        Report(message, Dec(revision), Dec(local));
        return false;
    }
    return true;
}

bool CUpdateProxy::OpenFullText(bool compress)
{
    m_pData.reset();
    CWSDatabase* const db = m_workspace->GetDB();
    if (compress)
        m_pData.reset(db->GetWriteFileStream(m_revision, false, false, m_pTransaction.get()));
    else if (VDB::CBinWritePeer* const peer = db->GetRevisionTable().WriteFile(
                 m_pTransaction.get(), m_revision.ID, m_revision.StreamID, m_revision.Revision))
    {
        // Stored exactly as it arrives: the server sent it compressed already.
        auto stream = std::make_unique<VFH::CDBWriteStream>();
        stream->Open(peer, VFH::STREAM_RAW);
        m_pData = std::move(stream);
    }
    if (!m_pData)
        return false;
    m_bDataCompressed = compress;
    m_pData->SetCalcHash(true);
    return true;
}

void CUpdateProxy::DropDataStream()
{
    m_pData.reset();
}

bool CUpdateProxy::BeginRevData(bool storeAsReceived, unsigned int serverFileID,
                                unsigned int revision)
{
    if (!BeginCommon(serverFileID, revision, 0x8000031b))
        return false;
    if (!OpenFullText(!storeAsReceived))
    {
        Report(0x80000032, Dec(m_revision.Revision), Dec(m_revision.ID));
        return false;
    }
    m_nDataKind = 0;
    return true;
}

bool CUpdateProxy::BeginRevDeltaData(unsigned int serverFileID, unsigned int revision)
{
    if (!BeginCommon(serverFileID, revision, 0x8000031c))
        return false;
    m_revision.Options |= 0x04;
    m_pData.reset(
        m_workspace->GetDB()->GetWriteFileStream(m_revision, true, false, m_pTransaction.get()));
    if (!m_pData)
    {
        Report(0x80000034, Dec(m_revision.Revision), Dec(m_revision.ID));
        return false;
    }
    m_bDataCompressed = false;
    m_nDataKind = 1;
    return true;
}

bool CUpdateProxy::BeginFwdDeltaData(unsigned int serverFileID, unsigned int revision)
{
    if (!BeginCommon(serverFileID, revision, 0x8000031d))
        return false;
    m_pData.reset();
    m_nDataKind = 2;
    Report(0x80000036, Dec(m_revision.Revision), Dec(m_revision.ID));
    return false;
}

void CUpdateProxy::FileData(const VCM::CBinaryData& block)
{
    if (m_bDropData)
        return;
    if (m_pData && m_pData->IsOpen())
    {
        m_pData->Write(block.GetData(), block.GetSize());
        return;
    }
    if (m_pData)
        return; // a closed stream kept after a failed check takes nothing more
    if (m_bDeltaOverflow ||
        m_oDelta.GetSize() + block.GetSize() > CWSDatabase::GetMaxRevisionSize())
    {
        m_bDeltaOverflow = true;
        return;
    }
    m_oDelta.Append(block.GetData(), block.GetSize());
}

bool CUpdateProxy::EndFileData()
{
    if (!m_pData)
        return true;
    if (m_pData->IsOpen())
        m_pData->Close();
    const bool differs = m_nDataKind == 0 && m_bDataCompressed &&
                         std::memcmp(m_pData->GetHash().GetData(), m_revision.RevHash,
                                     sizeof m_revision.RevHash) != 0;
    m_pData.reset();
    if (!differs)
        return true;
    // The revision's record came before its content: the content is not kept, and the
    // revision is left to the server, which the workspace fetches it from (and checks it
    // again) when it needs it. Failing the update would fail every update after it.
    RemoveWrittenText();
    VDB::TFileRevRecord locked;
    locked.ID = m_revision.ID;
    locked.StreamID = m_revision.StreamID;
    locked.Revision = m_revision.Revision;
    if (m_fileRevIt.GetEqual(&locked, true))
    {
        locked.Options = (locked.Options & ~0x12u) | 0x20u;
        m_fileRevIt.Update(&locked);
        NoteRevisionWritten(locked, false);
        m_revision.Options = locked.Options;
    }
    Report(MSG_UPDATE_REV_CONTENT_LEFT, Dec(m_revision.Revision), Dec(m_revision.ID));
    return true;
}

void CUpdateProxy::RemoveWrittenText()
{
    std::unique_ptr<VFH::CWriteStream> stream(
        m_workspace->GetDB()->GetWriteFileStream(m_revision, false, false, m_pTransaction.get()));
    if (stream)
        stream->RemoveData();
}

bool CUpdateProxy::MayBeMissing()
{
    // Only this update adds missing items while its transaction holds the database: a table
    // empty at its first look stays so until one of them.
    if (m_nMissingState == 0)
    {
        VDB::CIterator<VDB::TMissingRecord> it(&m_workspace->GetDB()->GetMissingTable(), 0,
                                               m_pTransaction.get());
        VDB::TMissingRecord first;
        m_nMissingState = it.GetFirst(&first) ? 2 : 1;
    }
    return m_nMissingState == 2;
}

void CUpdateProxy::AddMissingFolder(unsigned int serverID)
{
    if (GetLocalFolderID(serverID) == 0)
        return;
    VDB::TMissingRecord missing;
    missing.IsFolder = 1;
    missing.FileOrFolderID = serverID;
    m_nMissingState = 2;
    if (!m_missingIt.GetEqual(&missing))
        m_missingIt.Add(&missing);
}

void CUpdateProxy::AddMissingFile(unsigned int serverID)
{
    if (GetLocalFileNumber(serverID, false) == 0)
        return;
    VDB::TMissingRecord missing;
    missing.IsFolder = 0;
    missing.FileOrFolderID = serverID;
    m_nMissingState = 2;
    if (!m_missingIt.GetEqual(&missing))
        m_missingIt.Add(&missing);
}

void CUpdateProxy::GetMissingItems(VCM::CArray<unsigned int>& folders,
                                   VCM::CArray<unsigned int>& files)
{
    VDB::CIterator<VDB::TMissingRecord> it(&m_workspace->GetDB()->GetMissingTable(), 0,
                                           m_pTransaction.get());
    VDB::TMissingRecord missing;
    for (bool more = it.GetFirst(&missing); more; more = it.GetNext(&missing))
        (missing.IsFolder ? folders : files).Add(missing.FileOrFolderID);
}

void CUpdateProxy::EnsureStreamsUpToDate()
{
    FlushChangeCount();
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::CIterator<VDB::TStreamRecord> streams(&db->GetStreamTable(), 0, m_pTransaction.get());
    VDB::CIterator<VDB::TReposConfigRecord> configs(&db->GetConfigTable(), 0, m_pTransaction.get());
    VDB::TReposConfigRecord config;
    if (!configs.GetFirst(&config))
        return;
    const unsigned int last = config.NextChangeRef - 1;
    VDB::TStreamRecord parent;
    parent.ID = WS_STREAM_PARENT;
    if (streams.GetEqual(&parent, true))
    {
        if (parent.LastChangeRefNo != last)
        {
            parent.LastChangeRefNo = last;
            streams.Update(&parent);
        }
        m_parentStream = parent;
    }
    VDB::TStreamRecord local;
    local.ID = WS_STREAM_LOCAL;
    if (streams.GetEqual(&local, true))
    {
        if (local.LastChangeRefNo != last)
        {
            local.LastChangeRefNo = last;
            streams.Update(&local);
        }
        m_localStream = local;
    }
    if (m_bFirstUpdate && config.LastIntegChangeRef != last && configs.GetFirst(&config, true))
    {
        config.LastIntegChangeRef = last;
        configs.Update(&config);
    }
    streams.Close();
    configs.Close();
    db->UpdateStreamCache(m_localStream, m_parentStream);
    m_bStreamCacheSet = true;
}

bool CUpdateProxy::Commit()
{
    FlushChangeCount();
    SettleSubmitsInDoubt();
    {
        VDB::TReposConfigRecord config;
        m_configIt.GetFirst(&config);
        for (int i = 0; i < m_aReceivedMissingFolders.GetCount(); ++i)
            CopyUserFolder(m_aReceivedMissingFolders[i], config.LastIntegChangeRef);
        // Whatever the workspace submitted has come back with this update (or was dropped by
        // the server, which the settling above has made pending again).
        unsigned int ownSubmits = 0;
        if (m_configIt.GetFirst(&config, true) &&
            GetConfigProperty32(config, WSCONFIG_OWN_SUBMITS, ownSubmits) && ownSubmits != 0)
        {
            SetConfigProperty32(config, WSCONFIG_OWN_SUBMITS, 0);
            m_configIt.Update(&config);
        }
    }
    CloseIterators();
    m_pData.reset();

    VRM::IConnectionProxyBase* const connection = GetConnection();
    if (connection)
        connection->OnProgressUpdate(0, nullptr);
    VRM::CProgressHelper progress(connection, 0, 500);

    // The locks are refreshed inside the update's transaction. A pull that fails puts the
    // lock table back as it was before it (RestoreLocks), so the update commits with the old
    // locks, as it does without a synchronisation object; offline the step is skipped.
    VRO::CReposViewProxy* const repos = m_workspace->GetReposViewProxy();
    if (connection && repos && connection->IsServerVersionAtLeast(2006, 1, false))
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (view.IsOk())
        {
            CChangeItemSyncProxy::TSyncObjectSource source =
                CChangeItemSyncProxy::GetSyncObjectSource();
            IChangeItemSync* const sync = source ? source(*view.GetObject()) : nullptr;
            if (!sync || sync->PullLocksFromServer(m_workspace, m_pTransaction.get(), 0, false))
                Report(0x8000030a);
        }
    }
    m_pTransaction->Commit(false, &progress, nullptr);
    m_bCommitted = true;
    return true;
}

} // namespace TARNIX::VRW
