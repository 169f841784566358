#pragma once

// The workspace-database side of an update: the update operation hands every piece of change
// data the server sends to one of these operations, which write it into one transaction of
// the workspace database (lock wait 60000 ms). Commit makes it durable; a proxy released
// without Commit abandons it, so nothing of a failed update reaches the database.
//
// Everything the server sends is written into the parent stream (stream 1); the local stream
// (stream 2, BaseStreams [1]) changes only where the workspace's own submitted changes are
// paired with their local revisions, and where an edit gives the local stream copies of the
// revisions it saw through the parent stream.
//
// Identifiers: "file" and "folder" records keep the server's identifier in ParentID (index 1,
// (ParentID, ID)). A server identifier is looked up once per update and kept in a map; server
// identifier 0 maps to local 0 and never makes a record. A folder seen for the first time gets
// a record (Streams [1], HeadRevisions [1]) and an empty revision 1 in the parent stream; a new
// file gets a record (Streams [1], HeadRevisions [1]) and no revision.
//
// File-revision Options bits written here: 0x02 full text stored in "revision", 0x04 reverse
// delta in "revdelta", 0x10 content is that of the revision named by property 2 (integrated
// revision), 0x20 content held only by the server, 0x40 local revision of the workspace's own
// add or edit. Without historic downloads only the parent stream's head keeps its full text:
// a revision that stops being the head gives up its stored text and takes 0x20.
//
// Change items, per call sequence:
//   AddChangeItem  records the item and applies it by type (0 add file, 1 edit file, 2 add
//                  folder, 3 delete file, 4 delete folder; above 4: stored as received)
//   BeginChangeData, FileData blocks (only when content is expected; blocks that come when
//                  none is expected are dropped)
//   EndChangeData  verifies the content (SHA-1 against the item's hash; a delta is expanded
//                  against the previous revision first), adds the revision, stores the item
// In first-update mode (the initial update is not done) items are only recorded; the
// revisions arrive through AddFileRev, the content sections and EndFileRev.
//
// Names from the server (listing entries, the items of an item's Path and RenamePath) become
// disk paths at the sync. A name that could not be a plain item under a root (empty, ".",
// "..", a separator or NUL inside it, a drive, the database folder ".tarnix"/"_tarnix") leaves
// its listing entry out, and an item with such a name or one longer than an item holds leaves
// the item out (VRWRefusedItems.h); each is reported, and the update goes on.
//
// Deltas are the one content held in memory: the received delta and its expansion are each
// bounded by CWSDatabase::GetMaxRevisionSize(); an edit whose delta is larger, or expands to
// more, is left out and reported (VRWRefusedItems.h).
//
// Operations returning bool: false is a failure already reported through the workspace's
// connection; the caller then fails the update. Database exceptions pass to the caller.

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWWorkspacePtr.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace TARNIX::VDB
{
class CTransaction;
class CChangeIntegrations;
} // namespace TARNIX::VDB

namespace TARNIX::VCM
{
class CDirectoryData;
class CIdentity;
class CProperties;
class TIntegrations;
} // namespace TARNIX::VCM

namespace TARNIX::VFH
{
class CWriteStream;
}

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRW
{

class CChangeItemProxy;

// Message numbers of the update proxy that the server's own numbering has none for.
enum TUpdateProxyMsg : unsigned int
{
    MSG_UPDATE_BAD_NAME = 0x800003C0,        // a name from the server is not a plain item
    MSG_UPDATE_DELTA_TOO_LARGE = 0x800003C2, // a delta or its expansion is over the bound
    MSG_UPDATE_LISTING_CYCLE = 0x800003C3,   // the folder tree loops back on itself
    // revision, file: the revision's content is not as announced; it is left to the server
    MSG_UPDATE_REV_CONTENT_LEFT = 0x400003D4,
};

class CUpdateProxy : public VCM::CRefCounted
{
public:
    explicit CUpdateProxy(CWorkspacePtr workspace);
    ~CUpdateProxy() override;
    CUpdateProxy(const CUpdateProxy&) = delete;
    CUpdateProxy& operator=(const CUpdateProxy&) = delete;

    VRM::IConnectionProxyBase* GetConnection() const;
    VDB::CTransaction* GetTransaction() const { return m_pTransaction.get(); }
    bool IsFirstUpdate() const { return m_bFirstUpdate; }
    bool IsOnDemand() const { return m_bOnDemand; }
    const CWorkspacePtr& GetWorkspace() const { return m_workspace; }

    // Server identifiers to local ones (VRWUpdateProxy.cpp).
    unsigned int GetLocalFolderID(unsigned int serverID);
    // The same number; m_folder is left as it is for a folder known in this update.
    unsigned int GetLocalFolderNumber(unsigned int serverID);
    // *readNow (when given): m_file is the file's row as this call just read or wrote it (false
    // when it came from the proxy's own map of files seen in this update). *made (when given):
    // this call made the file's record, under a number never used before.
    unsigned int GetLocalFileID(unsigned int serverID, bool addParent, bool* readNow = nullptr,
                                bool* made = nullptr);
    // The same number, the record made or read as GetLocalFileID would, m_file left as it is.
    unsigned int GetLocalFileNumber(unsigned int serverID, bool addParent);
    unsigned int GetChangeRefFromServerRef(unsigned int serverRef);
    unsigned int AllocNextChangeRef();

    // Changesets.
    void AddChange(const VCM::CString& changeID, unsigned int serverRef, unsigned int clientID,
                   unsigned int mappingID, unsigned int nextItem, const VCM::CTimestamp& timestamp,
                   const VCM::CString& description, const VCM::CString& client, bool ownChange,
                   bool baseChange, const VDB::CChangeIntegrations& integrations);
    bool AddChangeItem(unsigned int item, unsigned int options, unsigned short type,
                       unsigned int serverFolderID, unsigned int serverItemID,
                       unsigned int baseRevision, unsigned int newRevision,
                       const VCM::CFilePath& path, const VCM::CFilePath& renamePath, bool reinstate,
                       bool unused, const VCM::CTimestamp& timestamp, const unsigned char* hash,
                       const VCM::CString& mimeType, const VCM::TIntegrations& integrations);
    bool BeginChangeData(bool delta, bool newProtocol);
    bool EndChangeData();

    // Folders, files, revisions and their content.
    void AddFolder(unsigned int serverID);
    bool AddFolderRev(unsigned int serverID, unsigned int revision, unsigned int serverRef,
                      const VCM::CDirectoryData& files, const VCM::CDirectoryData& subFolders,
                      const VCM::CDirectoryData& deletedFiles,
                      const VCM::CDirectoryData& deletedSubFolders,
                      const VCM::CProperties& properties);
    bool ResolveDirectoryEntries(const VCM::CDirectoryData& received, VCM::CDirectoryData& target,
                                 bool files);
    void AddFile(unsigned int serverID);
    bool AddFileRev(unsigned int serverID, unsigned int revision, unsigned int serverRef,
                    unsigned int item, unsigned int options, const unsigned char* hash,
                    const VCM::CString& mimeType, const VCM::CTimestamp& timestamp,
                    const VCM::TIntegrations& integrations);
    bool EndFileRev();
    bool BeginRevData(bool storeAsReceived, unsigned int serverFileID, unsigned int revision);
    bool BeginRevDeltaData(unsigned int serverFileID, unsigned int revision);
    bool BeginFwdDeltaData(unsigned int serverFileID, unsigned int revision);
    void FileData(const VCM::CBinaryData& block);
    bool EndFileData();

    // Items the server is to send again.
    void AddMissingFolder(unsigned int serverID);
    void AddMissingFile(unsigned int serverID);
    void GetMissingItems(VCM::CArray<unsigned int>& folders, VCM::CArray<unsigned int>& files);

    // Closing steps: stream records in line with the last change reference allocated, then
    // the commit. Commit answers false (reported, nothing committed) when the server's locks
    // could not be refreshed; a commit failure is raised.
    void EnsureStreamsUpToDate();
    bool Commit();

    // Applying change items by type (VRWUpdateProxyItems.cpp).
    bool ModifyFolderRev();
    // *locked (when given): revision is the change's own one as read just now, locked, by
    // m_folderRevIt (false: a revision was added, or the caller reads it again itself).
    bool CreateNewFolderRevRec(VDB::TFolderRecord& folder, VDB::TFolderRevRecord& revision,
                               unsigned int changeRef, bool* locked = nullptr);
    bool ProcessAddFile(const unsigned char* hash, const VCM::CTimestamp& timestamp,
                        const VCM::CString& mimeType, const VCM::TIntegrations& integrations);
    bool ProcessEditFile(const unsigned char* hash, const VCM::CTimestamp& timestamp,
                         const VCM::CString& mimeType, const VCM::TIntegrations& integrations);
    // The steps of ProcessEditFile: the edit's base revision read into m_revision (false
    // without it: ApplyChangeItem has left such an edit out before); the local stream given its own
    // revisions of the file when it still shares a base stream's; the file's parent head set to the
    // new revision, read again for writing. StoreLockedFile writes such a record back as m_file and
    // into the cache of listed files.
    bool ReadEditBase(unsigned int baseRevision);
    // The writes of an add or an edit whose content is checked first (m_bApplyAtEnd): the
    // file's listing for an add, a reinstate or a new path, and for an edit the local side
    // kept and the parent head moved on. False (reported) when the update cannot go on.
    bool ApplyCheckedItem();
    bool KeepLocalSideOfEdit();
    bool SetEditedHead(unsigned int newRevision);
    void StoreLockedFile(VDB::TFileRecord& locked);
    bool ProcessDeleteFile();
    // The steps of ProcessDeleteFile: the file found by its server identifier and its parent
    // head read into m_revision, head its number; the head's content kept as the full text of
    // the deleted revision; the file's parent head moved on past it, head as the record read
    // for writing gives it, and the item's revisions set.
    // ReadDeletedHead answers 0 or the message of what the workspace lacks for the delete,
    // reporting nothing; CheckDeletedFolder the same for the folder it lies in.
    unsigned int ReadDeletedHead(unsigned int& head);
    unsigned int CheckDeletedFolder();
    bool StoreDeletedText();
    bool SetDeletedHead(unsigned int& head);
    bool ProcessAddFolder();
    bool ProcessDeleteFolder();
    // The revision regenerated in its stored form into the previous-text buffer.
    bool GetFileRevisionData(const VDB::TFileRecord& file, const VDB::TStreamRecord& stream,
                             const unsigned int& revision);
    bool UpdateFileRevNonHead(unsigned int streamID, unsigned int fileID, unsigned int revision);

    // The workspace's own submitted changes (VRWUpdateProxyOwn.cpp).
    bool IntegrateOurAdd();
    bool IntegrateOurEdit();
    bool IntegrateOurDelete();
    // A submit cut off between the server keeping its changeset and the workspace's commit
    // leaves the change of m_item pending here while the server holds it. The pending item
    // that is the one the server took leaves its changeset as the submit would have made it
    // leave: an edit (hash: the content the server recorded) still checked out with that
    // content is checked in, a move to the same place (not checked out) and a delete (hash
    // null) only go. False when there is no such pending item.
    bool AdoptPendingItem(const unsigned char* hash);
    // The same for an own add of the file or folder serverID names that the workspace has no
    // record of: the pending add of m_item's path (a file not checked out) is the one the
    // server took; its record takes the server's identifier, as the submit's mapping would
    // have given it.
    bool AdoptPendingAdd(unsigned int serverID, bool folder);
    // Whether the workspace has a pending item of the file (adds: of the path) that the two
    // above could take; the pending items are read once per update, so that own changes of a
    // submit that went through cost nothing more.
    bool MayAdoptPending(unsigned int fileID, const VCM::CFilePath* addPath);
    // Submits in doubt (VRWSubmitDoubt.h, VRWUpdateProxyDoubt.cpp). An own item of the change
    // being received (m_item, its local ID resolved; hash: an edit's content) that is one a
    // submit in doubt sent marks that submit as come back.
    void NoteOwnItemBack(const unsigned char* hash);
    // An add of the change being received (m_item, before its local ID is resolved) whose
    // server identifier a submit in doubt gave to a file or folder it added, other than that
    // add coming back: the server dropped that submit and handed the number out again, so the
    // local record lets go of it before the number is resolved (the add makes a record of its
    // own) and the submit's items become pending again at the commit.
    void ForgetReusedDoubtID(unsigned int serverID, bool folder, bool own);
    // At the commit of the update: every submit in doubt of the workspace's stream that came
    // back is dropped, every other one's items become pending again.
    void SettleSubmitsInDoubt();
    void ResetPendingFile(unsigned int serverID, unsigned int localID, VCM::CIdentity& identity);
    void ResetPendingFolder(unsigned int serverID, unsigned int localID, VCM::CIdentity& identity);
    void SetFileMapping(unsigned int localID, unsigned int serverID);
    void SetFolderMapping(unsigned int localID, unsigned int serverID);

    // Stream settings, path maps and user folders (VRWUpdateProxySettings.cpp).
    bool InitialUpdateDone();
    void SetInitialUpdateDone();
    unsigned int GetLastChangeRef();
    unsigned int CreateRootFolder();
    void UpdateStreamSettings(unsigned int lastRef, unsigned int& rootFolderID,
                              unsigned int streamID);
    // False: the folder or its head revision is missing, the folder is not in the parent
    // stream, or (reported) the listings loop back on a folder of the walk.
    bool CopyUserFolder(unsigned int folderID, unsigned int syncLevel);
    void SetRequiredIssueTypes(const VCM::CArray<unsigned int>& types);
    bool CheckForNewPathMap(const VCM::CFilePath& path, VCM::CArray<unsigned int>& ids);
    void UpdatePathMap(const VCM::CFilePath& path);
    // The step of UpdatePathMap for a folder of the map's path that the server has and the
    // database knows under another parent listing: the folder listed under name in the user
    // folder of parentID and in the head revisions of that folder on both streams.
    void LinkMappedFolder(VDB::CIterator<VDB::TUserFolderRecord>& it, unsigned int parentID,
                          const VCM::CString& name, unsigned int local);
    void UpdateSCCPaths(const VCM::CString& text);
    void UpdateIgnorePaths(const VCM::CString& text);

    // The working records, for the operation object above and for tests.
    const VDB::TChangeRecord& GetCurrentChange() const { return m_change; }
    const VDB::TChangeItemRecord& GetCurrentItem() const { return m_item; }
    const VDB::TFileRevRecord& GetCurrentRevision() const { return m_revision; }

private:
    // The step of EndChangeData for an edit sent as a delta: the previous revision's text
    // expanded by the delta into the new revision's full text and checked against its digest
    // (good false: the delta does not expand, or not to that digest; or, with refusal set to
    // its message and argument, the previous text is not here). False (reported) when the
    // update cannot go on.
    bool ExpandEditDelta(bool& good, unsigned int& refusal, VCM::CString& argument);
    // The full text written for m_revision removed.
    void RemoveWrittenText();
    // The file record the current add made (m_nNewFileID) deleted and forgotten.
    void ForgetNewFile();
    // The parent-stream entry the current add gave a file already known (m_nEntryAddedID)
    // taken out again: the record stands as it stood before the add.
    void ForgetAddedEntry();
    // The step of AddChangeItem once the item's local IDs are known: its names checked, then
    // the folder add, file delete or folder delete applied, or the file's listing changed and
    // its revision begun for an add or an edit. False (reported) when the update cannot go on.
    bool ApplyChangeItem(unsigned short type, unsigned int serverItemID,
                         const VCM::CFilePath& renamePath, bool reinstate, bool fileReadNow,
                         const VCM::CTimestamp& timestamp, const unsigned char* hash,
                         const VCM::CString& mimeType, const VCM::TIntegrations& integrations);
    // The record of the server's file that m_files keeps, read or made first (null: server
    // identifier 0); the outputs as GetLocalFileID gives them.
    VDB::TFileRecord* FindFileRecord(unsigned int serverID, bool addParent, bool* readNow,
                                     bool* made);
    // The records of submits in doubt, read once per update.
    void ReadSubmitsInDoubtOnce();
    // The items of a submit in doubt made pending again; false when one could not be.
    bool RestoreSubmitInDoubt(const TSubmitInDoubt& doubt);
    // The steps of RestoreSubmitInDoubt: the server identifier a restored add was given,
    // forgotten; the items placed since in a folder whose add is pending again moved behind
    // that add, false when one of them could not be.
    void ForgetSentAddID(const VDB::TChangeItemRecord& sent);
    bool MoveBehindFolderAdds(CChangeItemProxy& items, unsigned int changeID,
                              const std::vector<VCM::CFilePath>& folders,
                              const std::set<unsigned int>& restored);
    // Every table iterator of the update closed, before the commit and on destruction.
    void CloseIterators();
    // The codes OpenParentFolderRev reports under; each caller has its own.
    struct TParentFolderCodes
    {
        unsigned int Folder;   // the folder is missing or cannot be read for writing
        unsigned int Entry;    // the folder has no entry in the parent stream; 0: it is given one
        unsigned int Revision; // the folder's head revision in the parent stream is missing
    };
    // m_folder and m_folderRev become the folder m_item lies in and the revision of it that the
    // current change alters. A head revision of another change is followed by a new one in the
    // parent stream (insert: the caller adds m_folderRev rather than updating it), and the
    // folder's head already names it when this returns true.
    bool OpenParentFolderRev(const TParentFolderCodes& codes, bool& insert);
    // The codes FindOwnLocalRevision reports under; each caller has its own.
    struct TOwnRevisionCodes
    {
        unsigned int Stream; // m_file has no entry in the local stream
        unsigned int Empty;  // m_file has no revision in the local stream
        unsigned int Read;   // a local revision of m_file cannot be read for writing
    };
    // The newest local revision of m_file with m_revision's content, searched from the local
    // head k down, a missing hash computed and stored on the way: its number m (0: none) and
    // its record local. False (reported) when the search cannot be made.
    bool FindOwnLocalRevision(const TOwnRevisionCodes& codes, unsigned int& k, unsigned int& m,
                              VDB::TFileRevRecord& local);
    // Local revision m (record local) and m_revision name each other as integrated.
    void PairOwnRevision(VDB::TFileRevRecord& local, unsigned int m);
    // Whether the current item (m_item, recorded, its local IDs not resolved yet) is one the
    // workspace cannot take (VRWRefusedItems.h): then it is reported once, noted, kept as a
    // change item that names the message which left it out, and nothing else of it is
    // applied; its content is dropped as it comes (VRWUpdateProxyRefusals.cpp).
    bool LeaveOutItem(unsigned short type, unsigned int serverItemID, bool own);
    // Leaves out the current edit, whose base revision the workspace does not have (an edit
    // applied without it would leave the file's revisions wrong), as LeaveOutItem leaves an
    // item out: reported once with the path and the base revision, noted, and nothing of it
    // applied. Answers true: the update goes on.
    bool LeaveOutEditWithoutBase(unsigned int serverItemID, unsigned int baseRevision);
    // Leaves out the current add or edit, whose content is not what the server announced,
    // or the current delete, which the workspace's records of the file cannot take: nothing
    // of it has been applied. A change of a file left out earlier is noted as such; a delete
    // of one forgets it quietly. A message other than 0 names why, with its second argument.
    // True: the update goes on.
    bool LeaveOutCheckedItem(unsigned int message = 0, const VCM::CString& argument = {});
    // The steps of a refusal: the current item marked with the message and made to name no
    // file, the entry noted (or, with forget, the server ID's entry forgotten), and the report
    // made unless quiet or noted before.
    void RefuseCurrentItem(unsigned int serverItemID, unsigned int message,
                           const VCM::CFilePath& named, bool quiet, bool forget,
                           const VCM::CString& a2, const VCM::CString& a3);
    // The current item's paths in a form every store holds: an item whose bytes do not decode
    // (which no store of text can take, and which was refused above when it was to be
    // applied) is kept with each byte of a malformed sequence read as U+FFFD.
    void KeepHoldablePaths();
    // Whether a name of a folder listing can be a plain item under a root (a name beyond the
    // length an item holds is kept: the sync refuses to write it).
    static bool IsPlainListedName(const VCM::CString& name);
    // Whether the server's file is one the workspace has a record of; nothing is made, and a
    // record found is kept in m_files as GetLocalFileID keeps the records it reads.
    bool KnowsServerFile(unsigned int serverID);
    // The item's Path as report text, and its last item.
    VCM::CString ItemPath() const;
    VCM::CString ItemName() const;
    // True for a name that can be a plain item under a root; else reported (folder: the
    // server folder the name was listed in, 0 for an item path). below: the name is placed in
    // a folder under the root, where a drive-like name ("C:") is an ordinary one.
    bool CheckName(const VCM::CString& name, unsigned int folder, bool below = false);
    void Report(unsigned int id, const VCM::CString& a1 = VCM::CString(),
                const VCM::CString& a2 = VCM::CString(), const VCM::CString& a3 = VCM::CString(),
                const VCM::CString& a4 = VCM::CString());
    // Writes the current change's item count into its stored record.
    void FlushChangeCount();
    // Opens the full-text stream on the current revision, hashing; null when it can't.
    bool OpenFullText(bool compress);
    void DropDataStream();
    // Adds the current revision record, or writes over the stored one. absent: none can be
    // stored (its file's record was made for the current item), so none is looked for.
    void AddRevision(bool absent = false);
    // The parent-stream entry of a record: index or -1, with stream and head.
    template <typename T>
    int FindParentEntry(const T& record, unsigned int& stream, unsigned int& head) const
    {
        return record.FindStreamInfo(m_parentStream, stream, head);
    }
    bool BeginCommon(unsigned int serverFileID, unsigned int revision, unsigned int message);
    struct TCopyHeads;
    void ReadCopyHeads(TCopyHeads& heads);
    // The file and revision rows of a database whose two tables were empty when the update
    // began, as the update's own writes left them: what ReadCopyHeads and the update's look-ups
    // of revisions need of each row (a file's stream entries, a revision's key, options and
    // digest). They hold while each table's write count stands where the update's own writes, each
    // noted as it is made (NoteFileWritten, NoteRevisionWritten, one count each), brought it: any
    // other write, a rollback or a write not noted moves it past them, and the tables are read
    // instead.
    struct TWrittenRows
    {
        static constexpr int kEntries = 2; // stream entries a file row is kept with
        static constexpr size_t kNone = static_cast<size_t>(-1);
        struct TFile
        {
            unsigned int m_nID = 0;
            int m_nEntries = 0;
            unsigned int m_aStreams[kEntries] = {0, 0};
            unsigned int m_aHeads[kEntries] = {0, 0};
            size_t m_nLastRevision = kNone; // in m_aRevisions; each names the one before
        };
        struct TRevision
        {
            unsigned int m_nID = 0, m_nStream = 0, m_nRevision = 0;
            unsigned int m_nOptions = 0;
            unsigned char m_aHash[20] = {0};
            size_t m_nPrevious = kNone; // the file's revision added before this one
        };
        bool m_bHolds = false;
        const VDB::CTable* m_pFiles = nullptr;     // the tables written
        const VDB::CTable* m_pRevisions = nullptr; // "
        unsigned long m_nFileWrites = 0;           // their write counts as the update left them
        unsigned long m_nRevisionWrites = 0;       // "
        std::vector<TFile> m_aFiles;               // by ID
        std::vector<TRevision> m_aRevisions;       // as added
        size_t m_nLastFound = 0;                   // in m_aFiles, by FindFile

        // The table's write count moved by exactly the write just made, which seen now
        // counts; false when anything else wrote it too.
        static bool MovedByOne(const VDB::CTable& table, unsigned long& seen);
        TFile* FindFile(unsigned int id);
        const TRevision* FindRevision(unsigned int id, unsigned int stream, unsigned int revision);
        bool PutFile(const VDB::TFileRecord& file, bool added);
        bool PutRevision(const VDB::TFileRevRecord& revision, bool added);
        void Drop();
    };
    TWrittenRows m_oWritten;
    // Begins m_oWritten when the file and revision tables are empty.
    void BeginWrittenRows();
    // Each right after the write of the row through one of the update's cursors (added: an
    // insert, else an update of the row with the record's key).
    void NoteFileWritten(const VDB::TFileRecord& file, bool added);
    void NoteRevisionWritten(const VDB::TFileRevRecord& revision, bool added);
    // Whether the tables still hold m_oWritten's rows and no others; ReadCopyHeads from them.
    bool WrittenRowsHold() const;
    void ReadWrittenHeads(TCopyHeads& heads);
    bool CopyUserFolderAt(unsigned int folderID, unsigned int syncLevel,
                          std::unordered_set<unsigned int>& walk, int depth,
                          const TCopyHeads* heads);
    struct TCopyCursors;
    // Takes a folder (0: the parent stream's root) into a CopyUserFolder walk; false when the
    // parent stream has no record, or, with the walk marked a cycle, when the folder is
    // already on the walk or lies too deep.
    bool EnterCopyFolder(unsigned int& folderID, std::unordered_set<unsigned int>& walk, int depth);
    // The file entries of a user folder from its folder's head revision record: a file with
    // no parent-stream entry is listed with revision 0, one whose head revision is stored
    // with that head (1 when the head is a base stream's), others are left as they are.
    void CopyUserFolderFiles(VDB::TFolderRevRecord& revision, VDB::TUserFolderRecord& user,
                             unsigned int syncLevel, TCopyCursors& cursors,
                             const TCopyHeads* heads);
    // The server identifier of a sub-folder from the server's listing of the stream folder:
    // -1 offline, 0 no listing to be had, 1 listed (serverID 0 when the name is not there).
    int FindServerFolder(const VCM::CFilePath& parent, const VCM::CString& name,
                         unsigned int& serverID);

    CWorkspacePtr m_workspace;                         // attached while the proxy lives
    std::unique_ptr<VDB::CTransaction> m_pTransaction; // the update's; null after Commit

    VDB::CIterator<VDB::TReposConfigRecord> m_configIt;    // config, index 0
    VDB::CIterator<VDB::TFolderRecord> m_folderByServerIt; // folder, index 1
    VDB::CIterator<VDB::TFolderRecord> m_folderIt;         // folder, index 0
    VDB::CIterator<VDB::TFolderRevRecord> m_folderRevIt;   // folder_rev, index 0
    VDB::CIterator<VDB::TFileRecord> m_fileByServerIt;     // file, index 1
    VDB::CIterator<VDB::TFileRecord> m_fileIt;             // file, index 0
    VDB::CIterator<VDB::TFileRevRecord> m_fileRevIt;       // filerev, index 0
    VDB::CIterator<VDB::TStreamRecord> m_streamIt;         // stream, index 0
    VDB::CIterator<VDB::TChangeRecord> m_changeByServerIt; // change, index 4 (ParentRefNo)
    VDB::CIterator<VDB::TChangeItemRecord> m_changeItemIt; // citems, index 0
    VDB::CIterator<VDB::TMissingRecord> m_missingIt;       // missing, index 0

    VDB::TChangeRecord m_change;          // the last change received
    VDB::TChangeItemRecord m_item;        // the current item; ChangeID 0 once stored
    VDB::TFolderRecord m_folder;          // folder buffer
    VDB::TFolderRevRecord m_folderRev;    // folder revision buffer
    VDB::TFileRecord m_file;              // file buffer
    VDB::TFileRevRecord m_revision;       // the current revision
    unsigned int m_nRevisionServerID = 0; // server identifier of the current revision's file
    bool m_bRevisionPrepared = false;     // m_revision was made for the current item
    // The current add or edit is applied by EndChangeData once its content is checked.
    bool m_bApplyAtEnd = false;
    bool m_bTextWritten = false; // a full text was written for m_revision by the current item
    // The file whose record the current add item made (0: none): no revision of it is stored
    // until the item's own one is added.
    unsigned int m_nNewFileID = 0;
    // The file known before the current add, to whose record the add gave its parent-stream
    // entry; 0: none.
    unsigned int m_nEntryAddedID = 0;

    VDB::TStreamRecord m_parentStream; // stream 1, read at construction
    VDB::TStreamRecord m_localStream;  // stream 2, read at construction

    VCM::CBinaryData m_oDelta;                  // delta collected while no stream is open
    bool m_bDeltaOverflow = false;              // a block was dropped: over the bound
    bool m_bDropData = false;                   // the item's content is not wanted
    std::unique_ptr<VFH::CWriteStream> m_pData; // the open (or closed, kept) data stream
    bool m_bDataCompressed = true;              // the data stream compresses what it stores
    VCM::CBinaryData m_oPrevText;               // a regenerated revision's stored form
    unsigned int m_nDataKind = 0;               // 0 full text, 1 reverse delta, 2 forward

    VCM::CArray<unsigned int> m_aReceivedMissingFolders; // local IDs, in arrival order
    VCM::CArray<unsigned int> m_aReceivedMissingFiles;   // local IDs, in arrival order

    // Server identifier to the local record (null, none: server identifier 0). Files are kept
    // in the map's own nodes: an update may make one for each file of the stream.
    std::unordered_map<unsigned int, std::unique_ptr<VDB::TFolderRecord>> m_folders;
    std::unordered_map<unsigned int, std::optional<VDB::TFileRecord>> m_files;
    // The pending items MayAdoptPending knows of: file IDs of edits and deletes, paths of adds.
    bool m_bPendingRead = false;
    std::set<unsigned int> m_pendingFiles;
    std::set<std::wstring> m_pendingAdds;
    // The submits in doubt, the numbers of those whose changeset came back and of those the
    // server has shown it dropped (it gave one of their numbers to another add).
    bool m_bDoubtRead = false;
    std::vector<TSubmitInDoubt> m_aDoubts;
    std::set<unsigned int> m_doubtsBack;
    std::set<unsigned int> m_doubtsDropped;
    // Every stored file record with a server identifier above m_nFileServerBound is one this
    // update made, which m_files holds: only a server identifier up to the bound is looked up
    // in the database. Read with the first file looked up (m_bFileBoundRead); a local file
    // mapped to a server identifier raises it to that identifier.
    unsigned int m_nFileServerBound = 0;
    bool m_bFileBoundRead = false;
    void ReadFileServerBoundOnce();
    // The server identifier of the file whose record KnowsServerFile has just read into
    // m_files (0: none), for the look-up of the same item that follows.
    unsigned int m_nFileJustRead = 0;
    // Local IDs of the file records this update made while m_oWritten did not hold (those made
    // while it held are its own rows), and the keys (ID, stream, revision) of the revision
    // records it added for them: any other revision of such a file is absent.
    struct TRevisionKey
    {
        unsigned int m_nID, m_nStream, m_nRevision;
        bool operator==(const TRevisionKey& o) const
        {
            return m_nID == o.m_nID && m_nStream == o.m_nStream && m_nRevision == o.m_nRevision;
        }
    };
    struct TRevisionKeyHash
    {
        size_t operator()(const TRevisionKey& k) const
        {
            return (size_t{k.m_nID} * 0x9E3779B1u) ^ (size_t{k.m_nStream} << 40) ^
                   (size_t{k.m_nRevision} * 0x85EBCA77u);
        }
    };
    std::unordered_set<unsigned int> m_newFiles;
    std::unordered_set<TRevisionKey, TRevisionKeyHash> m_newFileRevisions;
    // The missing table: 0 not looked at yet, 1 empty, 2 may hold rows (MayBeMissing).
    int m_nMissingState = 0;
    bool MayBeMissing();
    // The answers of GetChangeRefFromServerRef by the reference looked for, found or not:
    // only AddChange adds to the change table in an update, and it empties them.
    std::unordered_map<unsigned int, unsigned int> m_changeRefs;

    bool m_bListingCycle = false;      // the running CopyUserFolder met a loop
    bool m_bStreamCacheSet = false;    // the database's stream cache holds uncommitted values
    bool m_bCommitted = false;         // Commit committed the transaction
    bool m_bChangeCountDirty = false;  // the stored change lags behind m_change's count
    bool m_bRepeatedChange = false;    // m_change was recorded before: its items are passed over
    unsigned int m_nCreatedRoot = 0;   // 0 until CreateRootFolder
    unsigned int m_nBaseChangeRef = 0; // server reference of the last base change; only grows
    bool m_bFirstUpdate = false;       // the initial update is not done (fixed at construction)
    bool m_bOnDemand = false;          // revisions of changes are stored without content
};

} // namespace TARNIX::VRW
