#pragma once

// The database of one workspace: its tables, the two stream records, the file types, the
// ignore patterns and the client details of the client working in it.
//
// Files (%s: the database path the workspace worked out, absolute, no extension):
//   "%s.db", "%s_blob.db", "%s.db-wal", "%s.db-shm"   SQLite (the default)
//   "%s.tdf", "%s.tbf", "%s.tlf", "%s.tpf"            native engine
// Engine, by the files present (connection strings):
//   "%s.db" exists                 "type=sqlite;path=%s;client=1"
//   else "%s.tdf" exists           "type=native;path=%s;create=1;truncatelog=1"
//   else, a multi-user workspace   "type=native;path=%s;create=1;truncatelog=1"
//   else                           "type=sqlite;path=%s;create=1;client=1"
// A path holding ";", "," or "=" is refused: a connection string cannot carry it, and such a
// path would add keys of its own.
//
// Tables, in the order they are opened and closed: 1 "change", 2 "citems", 3 "lchanges",
// 4 "lcitems", 5 "citem_action", 6 "folder", 7 "folder_rev", 8 "file", 9 "filerev",
// 10 "config", 11 "stream", 12 "ufolder", 13 "MIME", 14 "script", 15 "missing", 16 "wsclient",
// 17 "clientlocks", 18 "revision", 19 "revdelta", 20 "merge", 21 "schanges", 22 "scitems"
// (submits in doubt, VRWSubmitDoubt.h: the schemas of "lchanges" and "lcitems"; a database
// made before them gets them, empty, when it is opened). Records of "folder",
// "folder_rev", "file", "filerev", "missing", "ufolder", "stream" and "citems" are cached.
//
// A new database gets one "config" record (NextChangeNo 1, NextChangeRef 1, a new identity)
// with these properties (big-endian), and the stream records 1 "Parent" (ChildStreams {2})
// and 2 "Local" (BaseStreams {1}), both with RootFolderID 0:
//   id  width  value
//   1   2      version of the file-type table last taken from the server
//   8   4      repository ID of the workspace
//   9   4      ID of the server stream the database holds
//   10  2      the workspace's line ending (VDBLineEnding.h)
//   12  4      } values of the last lock pull from the server, sent back by the next
//   13  4      }
//   14  var    the record of a stream switch under way (VRWSwitchRecord.h); absent otherwise
//
// In the "file" and "folder" records, ParentID is the server's ID of the item; ID is the
// item's own number in this database. Stream IDs double as kinds: 1 parent, 2 local.
//
// Client record ("wsclient", key: the client identity of the connection): Name is the
// connection-database key "user@server" of the connection's server entry, property 1 the
// client's default change ID; without one the default is "default:" followed by the 20 bytes
// of the client identity as 40 lower-case hexadecimal digits (not written back).

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMMap.h"
#include "vcm/VCMString.h"
#include "vdb/VDBBinaryTable.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"

#include <memory>

namespace TARNIX::VDB
{
class CDatabase;
class CTransaction;
template <typename T>
class CIterator;
} // namespace TARNIX::VDB

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VFH
{
class CFileReadStream;
class CReadStream;
class CWriteStream;
class CFileWriteStream;
} // namespace TARNIX::VFH

namespace TARNIX::VRW
{

class CWorkspace;
class CExcludeFileMgr;
class IFolderCreator;
class CGenFileRevParams;

// Property ids of the "config" record that the workspace uses.
enum TWSConfigProperty : unsigned short
{
    WSCONFIG_MIME_VERSION = 1,    // 16 bits
    WSCONFIG_REPOS_ID = 8,        // 32 bits
    WSCONFIG_STREAM_ID = 9,       // 32 bits
    WSCONFIG_LINE_ENDING = 10,    // 16 bits
    WSCONFIG_LOCK_PULL_A = 12,    // 32 bits
    WSCONFIG_LOCK_PULL_B = 13,    // 32 bits
    WSCONFIG_NEXT_UNSHELVE = 14,  // 32 bits: the number of the next unshelve changeset
    WSCONFIG_OWN_SUBMITS = 20,    // 32 bits: own submits no update has brought back yet
    WSCONFIG_SWITCH = 21,         // a stream switch's record (VRWSwitchRecord.h)
    WSCONFIG_REFUSED_ITEMS = 22,  // the server's items left out (VRWRefusedItems.h)
    WSCONFIG_SWITCH_EARLIER = 14, // where earlier builds kept it, over the unshelve count
};

// The two streams of every workspace database.
enum TWSStream : unsigned int
{
    WS_STREAM_PARENT = 1, // the server stream the workspace is mapped to
    WS_STREAM_LOCAL = 2,  // the workspace's own stream
};

// 16- and 32-bit properties, big-endian; false (value untouched) when absent or of another
// width.
bool GetConfigProperty16(const VDB::TReposConfigRecord& config, unsigned short id,
                         unsigned short& value);
bool GetConfigProperty32(const VDB::TReposConfigRecord& config, unsigned short id,
                         unsigned int& value);
void SetConfigProperty16(VDB::TReposConfigRecord& config, unsigned short id, unsigned short value);
void SetConfigProperty32(VDB::TReposConfigRecord& config, unsigned short id, unsigned int value);

// The "/"-text of a path for a report: an item that does not decode shows as "?", so a
// report about a damaged path never fails itself.
VCM::CString ReportText(const VCM::CFilePath& path);

// The longest name a workspace holds: an item of a path parses up to
// VCM::CFilePath::kMaxItemChars characters, and the platform names up to kMaxNameBytes bytes.
constexpr size_t kMaxNameBytes = 255;
// The index of the first item of the path that no workspace can hold (too many characters or
// bytes), or -1 when it holds them all.
long UnholdableItem(const VCM::CFilePath& path);
// The sync writes a file's new content to a temporary beside it: this stem followed by an
// attempt number from 0 to 999. The stem is the folder of real, the name (name: the file's last
// item), cut to its first VCM::FittingNameChars(name, kSyncTemporarySuffix) characters where
// the whole would not fit the limits above, and the temporaries' mark (VCM::kTemporaryMark).
constexpr size_t kSyncTemporarySuffix = VCM::kTemporaryMarkChars + 3;
VCM::CString SyncTemporaryStem(const VCM::CString& real, const VCM::CString& name);

class CWSDatabase
{
public:
    // Stores the workspace and parses the path; touches no file.
    CWSDatabase(CWorkspace* workspace, const wchar_t* path);
    ~CWSDatabase();
    CWSDatabase(const CWSDatabase&) = delete;
    CWSDatabase& operator=(const CWSDatabase&) = delete;

    // Opens or creates the database, or re-attaches a detached one; false on failure (reported
    // through the workspace's connection).
    bool Init();
    void Close();
    VDB::CDatabase* GetDB() const { return m_pDatabase; }
    operator VDB::CDatabase*() const { return m_pDatabase; }
    // No opening from scratch was attempted yet, or the last one succeeded.
    bool IsOk() const { return !m_bInitAttempted || m_bInitSucceeded; }
    // The file operations of every commit ran, so no copy of new content waits for one.
    bool IsJournalSettled() const { return m_bJournalSettled; }
    bool IsInitialised() const;
    VRM::IConnectionProxyBase* GetConnection() const;
    void DetachFromDatabase();
    CWorkspace* GetWorkspace() const { return m_pWorkspace; }
    const VCM::CFilePath& GetDatabasePath() const { return m_oPath; }
    // The engine a database made from scratch gets, overriding the choice by the workspace
    // (a stream switch builds its new database on the old one's engine).
    void SetEngineForNew(bool native) { m_nEngineForNew = native ? 1 : 0; }
    // A database made by Init is thrown away unless it is finished: until its owner ends the
    // deferral (VDB::CDatabase::SetDeferredDurability), its commits need not wait for the disk.
    void SetNewDeferredDurability() { m_bNewDeferred = true; }
    // A new SQLite database is written from the process's image of an empty workspace
    // database (made by the first one) unless this is off: then it is made table by table.
    void SetNewFromImage(bool image) { m_bNewFromImage = image; }
    // The database's file holds the image's tables, as HoldsImageTables of the object that had
    // it open last said: Init does not read them from the file.
    void SetTablesOfImage() { m_bTablesOfImage = true; }
    // The open database's file holds the image's tables, unchanged by this object (SQLite).
    bool HoldsImageTables() const;
    // The opened database is on the native engine.
    bool IsNative() const { return m_bNative; }

    // Stream records, read once and cached.
    VDB::TStreamRecord* GetParentStreamRecord();
    VDB::TStreamRecord* GetLocalStreamRecord();
    // 1: the parent record, else the local one. Opens the database first when it has not
    // been opened; a database this call opened is detached again before returning.
    VDB::TStreamRecord* GetStreamRecord(unsigned int kind);
    void FlushStreamCache();
    void UpdateStreamCache(const VDB::TStreamRecord& local, const VDB::TStreamRecord& parent);

    void LoadClientDetails(VDB::CTransaction* transaction);
    VCM::CIdentity* GetClientIdentity(VDB::CTransaction* transaction);
    VCM::CString GetClientName();
    VCM::CString GetClientDefaultChangeID(VDB::CTransaction* transaction);
    void SetClientDefaultChangeID(const VCM::CString& id, VDB::CTransaction* transaction);
    static VCM::CString GetChangeIDDisplayName(const VCM::CString& id);
    // The identity of this workspace database (its "config" record).
    const VCM::CIdentity& GetWorkspaceIdentity() const { return m_oWorkspaceIdentity; }

    // File types. The list is read once and kept until ClearMIMEEntries; a table read empty
    // is read again once this process wrote or closed it (CTable::GetWriteCount) since.
    void LoadMIMEConfig();
    void ClearMIMEEntries();
    int GetMIMERecordCount() const { return m_aMIMETypes.GetCount(); }
    VDB::TMIMERecord* GetMIMERecord(int index) const;
    bool HasWritableMIMEType();
    // The loaded type of that name with fallbacks; valid until the list is emptied.
    VDB::TMIMERecord* GetMIMERecordFromType(const VCM::CString& type);
    // Moves each time the loaded list is emptied (ClearMIMEEntries), to a number no list of
    // any workspace database had before: a record found while it stays the same is still the
    // one this list holds.
    unsigned long GetMIMEGeneration() const { return m_nMIMEGeneration; }
    unsigned short GetMIMETypeOptions(const VCM::CString& type);
    // The type of a workspace file: its local revision's, else the disk file's.
    VCM::CString GetMIMETypeOfFile(const VCM::CFilePath& path, bool readAll,
                                   unsigned int tolerance);
    // The type chosen for a disk file. A handle >= 0 is a descriptor of that regular file,
    // opened without following a link: its content and mode are read through it (the
    // descriptor's offset does not move) instead of opening and looking at the path again;
    // mode, when not -1, is its mode as the caller read it from the descriptor.
    VCM::CString GetMIMETypeOfFile(const VCM::CString& diskPath, bool readAll,
                                   unsigned int tolerance, int handle = -1, long mode = -1);
    // A copy of the loaded types, for typing files on another thread (TypeOfOpenedFile) with
    // answers kept of its own; filled by SnapshotTypes.
    struct TTypeSnapshot
    {
        VCM::CArray<VDB::TMimeRecordHelper> m_aTypes; // the loaded list, in its order
        VCM::CMap<VCM::CString, int> m_oExact;        // extension -> definite type index
        VCM::CMap<VCM::CString, int> m_oCandidate;    // extension -> candidate or -1
        bool m_bPathPatterns = false;                 // a type has a path pattern: no caches
        bool m_bPlainTextDetects = false;             // as the database's flag
        unsigned long m_nGeneration = 0;              // GetMIMEGeneration of the list copied
    };
    void SnapshotTypes(TTypeSnapshot& snapshot) const;
    // The type GetMIMETypeOfFile chooses for the regular file open at handle (opened without
    // following a link; mode as GetMIMETypeOfFile takes it), chosen from the snapshot's types:
    // the same answer while the database's list is of the snapshot's generation.
    static VCM::CString TypeOfOpenedFile(TTypeSnapshot& types, const VCM::CString& diskPath,
                                         bool readAll, unsigned int tolerance, int handle,
                                         long mode);
    static int CompareMimeRecs(const VDB::TMimeRecordHelper* a, const VDB::TMimeRecordHelper* b);
    // 0x0004 for CRLF, 0x0008 for LF, else 0 (read-stream line-end flags).
    unsigned short GetLineEndingOptions() const;

    // Ignore rules and source-control status files.
    void LoadIgnorePaths(bool reload);
    bool ShouldFileBeIgnored(const VCM::CFilePath& path, bool isFolder);
    // ShouldFileBeIgnored's answer from the patterns given (as GetIgnorePatterns holds them)
    // and that manager of the workspace's ignore files (null: none), reporting to the
    // connection when one is given. Reads nothing of the database: a thread of its own may
    // ask it with a manager of its own.
    static bool IsPathIgnored(const VCM::CArray<VCM::CString>& patterns,
                              const CWorkspace* workspace, CExcludeFileMgr* manager,
                              const VCM::CFilePath& path, bool isFolder,
                              VRM::IConnectionProxyBase* connection);
    const VCM::CArray<VCM::CString>& GetIgnorePatterns() const { return m_astrIgnorePatterns; }
    void LoadSCCPaths(bool reload);
    bool ShouldCreateSCCFile(const wchar_t* folder);
    void CreateMSSCCPROJFile(const wchar_t* folder);
    // Removes the status file of a folder given as a workspace path.
    void DeleteMSSCCPROJFile(const wchar_t* folder);

    // Lookups of folders and files (the iterators are the caller's, on its transaction).
    bool GetFolderHeadRevRec(const VDB::TStreamRecord& stream, unsigned int folderID,
                             VDB::TFolderRecord& folder, VDB::TFolderRevRecord& revision,
                             VDB::CIterator<VDB::TFolderRecord>& folderIt,
                             VDB::CIterator<VDB::TFolderRevRecord>& revisionIt, bool forUpdate);
    bool GetFileHeadRevRec(const VDB::TStreamRecord& stream, unsigned int fileID,
                           VDB::TFileRecord& file, VDB::TFileRevRecord& revision,
                           VDB::CIterator<VDB::TFileRecord>& fileIt,
                           VDB::CIterator<VDB::TFileRevRecord>& revisionIt, bool forUpdate);
    unsigned int GetStreamFolder(VDB::CIterator<VDB::TFolderRecord>& folderIt,
                                 VDB::CIterator<VDB::TFolderRevRecord>& revisionIt,
                                 VDB::TFolderRecord& folder, VDB::TFolderRevRecord& revision,
                                 const VCM::CFilePath& path, unsigned int streamID,
                                 unsigned int changeRef, bool folderPath, bool forUpdate,
                                 bool withDeleted);
    unsigned int GetStreamSubFolder(VDB::TFolderRecord& folder, VDB::TFolderRevRecord& revision,
                                    const VCM::CFilePath& path, int depth,
                                    const VDB::TStreamRecord& stream, unsigned int changeRef,
                                    VDB::CIterator<VDB::TFolderRecord>& folderIt,
                                    VDB::CIterator<VDB::TFolderRevRecord>& revisionIt,
                                    bool folderPath, bool forUpdate, bool, bool withDeleted);
    unsigned int GetStreamFile(VDB::CIterator<VDB::TFolderRecord>& folderIt,
                               VDB::CIterator<VDB::TFolderRevRecord>& revisionIt,
                               VDB::TFileRecord& file, VDB::TFileRevRecord& revision,
                               const VCM::CFilePath& path, unsigned int streamID,
                               unsigned int changeRef, bool withDeleted);
    // The non-constant path form corrects the spelling of the path's items to the stored
    // names; creator (may be null) records created folders. A 0 is either no such folder or
    // a read of the database that failed (reported): readFailed, when given, tells which.
    unsigned int GetUserFolder(VDB::CIterator<VDB::TUserFolderRecord>& it,
                               VDB::TUserFolderRecord& record, VCM::CFilePath& path,
                               bool folderPath, bool create, bool forUpdate,
                               IFolderCreator* creator, const VCM::CString& changeID,
                               bool* readFailed = nullptr);
    unsigned int GetUserFolder(VDB::CIterator<VDB::TUserFolderRecord>& it,
                               VDB::TUserFolderRecord& record, const VCM::CFilePath& path,
                               bool folderPath, bool create, bool forUpdate,
                               IFolderCreator* creator, const VCM::CString& changeID,
                               bool* readFailed = nullptr);
    unsigned int GetRootFolderID();
    // A local file showing the workspace file: the disk file itself, or for a symbolic link a
    // temporary file holding "Symbolic link: <target>" (then read-only).
    bool GetLocalFile(const VDB::TStreamRecord& stream, unsigned int fileID,
                      const VCM::CFilePath& path, VCM::CString& name, bool& readOnly);

    // Revision storage and regeneration (VRWWSDatabaseRevisions.cpp). Streams handed out
    // belong to the caller.
    VFH::CReadStream* GetReadFileStream(const VDB::TFileRevRecord& rev, bool delta, bool forward,
                                        VDB::CTransaction* transaction);
    VFH::CWriteStream* GetWriteFileStream(const VDB::TFileRevRecord& rev, bool delta, bool forward,
                                          VDB::CTransaction* transaction);
    // Write options of a file type: 0 for a binary type, else text with the keyword, mark and
    // line-end options of the type and the workspace.
    unsigned short GetFileRevOptions(const VDB::TMIMERecord& type) const;
    unsigned short GetFileRevOptions(const VDB::TFileRevRecord& rev);
    bool ResolveGenFileParams(CGenFileRevParams& params);
    // The revision's content as a read stream, or null (reported).
    VFH::CReadStream* GenerateFileRev(CGenFileRevParams& params);
    VFH::CReadStream* GetFileRevisionStream(const VDB::TStreamRecord& stream, unsigned int fileID,
                                            unsigned int revision, const VCM::CFilePath& path);
    // Revision 0: the head revision of the stream.
    bool GetFileRevRec(unsigned int kind, unsigned int fileID, unsigned int revision,
                       VDB::TFileRevRecord& rev);
    bool GetFileRevRec(const VDB::TStreamRecord& stream, unsigned int fileID, unsigned int revision,
                       VDB::TFileRevRecord& rev);
    unsigned int FindLatestIntegratedRev(const VDB::TFileRecord& file,
                                         VDB::CTransaction* transaction);
    VCM::CString GetKeywordFileID(const VCM::CFilePath& path) const;
    // Merge data of a change item, slot 1 or 2 (VRWWSDatabaseViewing.cpp). A read stream of a
    // text type delivers UTF-32 converted from the type's storage encoding.
    VFH::CWriteStream* GetWriteMergeStream(const VDB::TChangeItemRecord& item, bool second,
                                           VDB::CTransaction* transaction);
    VFH::CReadStream* GetReadMergeStream(unsigned int changeID, unsigned int item,
                                         const VCM::CString& mimeType, bool second,
                                         VDB::CTransaction* transaction);
    // The file record and the record of the revision to view (the given revision when the
    // stream itself holds the file, else the holder's head); it is set to an iterator over
    // "filerev". False (reported) when either is missing.
    bool GetFileRevData(const VDB::TStreamRecord& stream, VDB::TFileRecord& file,
                        const unsigned int& revision, VDB::TFileRevRecord& rev,
                        VDB::CIterator<VDB::TFileRevRecord>& it, const VCM::CFilePath& path);
    // Revision files for viewing: "<folder>/<mapping>-<stream>-<file>#<revision>.<extension>".
    // CheckRevisionFileExists builds the name and tells whether a file that may be reused is
    // there (a regular file of this user's, not a link).
    bool CheckRevisionFileExists(const unsigned int& fileID, unsigned int streamID,
                                 const unsigned int& revision, const VCM::CFilePath& path,
                                 const VCM::CString& folder, VCM::CString& name);
    // Writes the regenerated revision into the file name, which the caller created.
    bool WriteFileRevisionToTempFile(CGenFileRevParams& params, const VCM::CFilePath& path,
                                     const VCM::CString& name);
    // The revision file for viewing in folder: an existing one reused, else a new one created
    // exclusively and written; name receives it.
    bool GetFileRevisionFile(CGenFileRevParams& params, const VCM::CFilePath& path,
                             VCM::CString& name, const VCM::CString& folder);
    // Largest revision rebuilt in memory from deltas; a delta that would make a larger one is
    // refused as damaged.
    static unsigned long long GetMaxRevisionSize();
    static void SetMaxRevisionSize(unsigned long long bytes);

    // Local revisions, deltas and revision files on disk (VRWWSDatabaseLocalRevs.cpp).
    bool CreateLocalFileRevisions(VDB::TFileRecord& file, unsigned int sourceStream,
                                  unsigned int count, const VDB::TStreamRecord& target,
                                  VDB::TFileRevRecord& rev, VDB::CIterator<VDB::TFileRecord>& files,
                                  VDB::CIterator<VDB::TFileRevRecord>& revisions);
    bool GenerateDeltaFor(const VCM::CFilePath& path, const VDB::TFileRecord& file,
                          unsigned int revision, VFH::CReadStream* content,
                          const VDB::TStreamRecord& stream,
                          VDB::CIterator<VDB::TFileRevRecord>& revisions, VCM::CBinaryData* reverse,
                          VCM::CBinaryData* forward, VDB::CTransaction* transaction);
    bool GenerateFileRevFile(const VCM::CFilePath& path, const VDB::TFileRecord& file,
                             const VDB::TFileRevRecord& rev, const VDB::TStreamRecord& stream,
                             VDB::CIterator<VDB::TFileRevRecord>& revisions,
                             VDB::CTransaction* transaction, bool readOnly);
    // The revision written to name. Its mode is that of the file it replaces: replaces, the
    // file a copy at name is renamed over at commit, else name itself (VCM::ReplacementFileMode).
    bool GenerateFileRevFile(const VCM::CString& name, const VCM::CFilePath& path,
                             const VDB::TFileRecord& file, const VDB::TFileRevRecord& rev,
                             const VDB::TStreamRecord& stream,
                             VDB::CIterator<VDB::TFileRevRecord>& revisions,
                             VDB::CTransaction* transaction, bool readOnly,
                             const VCM::CString& replaces = VCM::CString());
    VFH::CFileWriteStream* GetTempFile(VCM::CString& name, bool text, VFH::TEncoding source,
                                       VFH::TEncoding target);
    // The per-process folder of the core's temporary files (mode 0700, this user's own),
    // made on first use and removed at the process's exit if empty; empty when it cannot be
    // made.
    static VCM::CString GetCoreTempFolder();

    VDB::CChangeTable& GetChangeTable() { return m_oChangeTable; }
    VDB::CChangeItemTable& GetChangeItemTable() { return m_oChangeItemTable; }
    VDB::CChangeTable& GetLocalChangeTable() { return m_oLocalChangeTable; }
    VDB::CChangeItemTable& GetLocalChangeItemTable() { return m_oLocalChangeItemTable; }
    VDB::CChangeItemActionTable& GetChangeItemActionTable() { return m_oChangeItemActionTable; }
    VDB::CFolderTable& GetFolderTable() { return m_oFolderTable; }
    VDB::CFolderRevTable& GetFolderRevTable() { return m_oFolderRevTable; }
    VDB::CFileTable& GetFileTable() { return m_oFileTable; }
    VDB::CFileRevTable& GetFileRevTable() { return m_oFileRevTable; }
    VDB::CReposConfigTable& GetConfigTable() { return m_oConfigTable; }
    VDB::CStreamTable& GetStreamTable() { return m_oStreamTable; }
    VDB::CUserFolderTable& GetUserFolderTable() { return m_oUserFolderTable; }
    VDB::CMIMETable& GetMIMETable() { return m_oMIMETable; }
    VDB::CScriptTable& GetScriptTable() { return m_oScriptTable; }
    VDB::CMissingTable& GetMissingTable() { return m_oMissingTable; }
    VDB::CWSClientTable& GetWSClientTable() { return m_oWSClientTable; }
    VDB::CClientLocksTable& GetClientLocksTable() { return m_oClientLocksTable; }
    VDB::CBinaryTable& GetRevisionTable() { return m_oRevisionTable; }
    VDB::CBinaryTable& GetRevDeltaTable() { return m_oRevDeltaTable; }
    VDB::CBinaryTable& GetMergeTable() { return m_oMergeTable; }
    VDB::CChangeTable& GetDoubtChangeTable() { return m_oDoubtChangeTable; }
    VDB::CChangeItemTable& GetDoubtChangeItemTable() { return m_oDoubtChangeItemTable; }

private:
    // The steps of GetMIMETypeOfFile after the link check: the type the name decides (true,
    // in decided) or the candidate it offers; the type of the content detected.
    struct TNameMatch;
    // The types a typing reads, and the answers it keeps for extensions (null: none kept).
    struct TTypeView
    {
        VCM::CArray<VDB::TMimeRecordHelper>& m_aTypes;
        VCM::CMap<VCM::CString, int>* m_pExact;
        VCM::CMap<VCM::CString, int>* m_pCandidate;
        bool m_bPlainTextDetects;
    };
    static VCM::CString TypeOfDiskFile(TTypeView& view, const VCM::CString& diskPath, bool readAll,
                                       unsigned int tolerance, int handle, long mode);
    static bool MatchMIMETypeByName(TTypeView& view, const VCM::CFilePath& path, TNameMatch& match,
                                    VCM::CString& decided);
    static VCM::CString MIMETypeOfContent(TTypeView& view, const VCM::CFilePath& path,
                                          VFH::TEncoding detected, bool hasMark, bool executable);
    // A new number for a loaded type list (GetMIMEGeneration).
    static unsigned long NextMIMEGeneration();
    // Every table in opening order.
    VDB::CTable* TableAt(int index);
    const wchar_t* TableNameAt(int index) const;
    bool OpenFromScratch();
    // Makes the process's image of an empty workspace database beside path (none when it
    // fails: new databases are then made table by table).
    static void MakeFileImage(const VCM::CString& path);
    // Names the workspace root to the engine, which completes stored file operations in it.
    void NameJournalRoot();
    VDB::TStreamRecord* ReadStreamCache(VDB::TStreamRecord& cache, unsigned int id);
    unsigned int GetUserSubFolder(IFolderCreator* creator, VDB::TUserFolderRecord& record,
                                  VCM::CFilePath& path, int depth,
                                  VDB::CIterator<VDB::TUserFolderRecord>& it, bool folderPath,
                                  bool create, bool forUpdate, bool isNew,
                                  const VCM::CString& changeID, bool correctSpelling,
                                  bool& readFailed);
    unsigned int UserFolderLookup(VDB::CIterator<VDB::TUserFolderRecord>& it,
                                  VDB::TUserFolderRecord& record, VCM::CFilePath& path,
                                  bool folderPath, bool create, bool forUpdate,
                                  IFolderCreator* creator, const VCM::CString& changeID,
                                  bool correctSpelling, bool* readFailed);
    // Walks a folder revision back to the newest one not above the change reference limit.
    void WalkBackFolder(VDB::CIterator<VDB::TFolderRevRecord>& revisionIt,
                        VDB::TFolderRevRecord& revision, bool& found, unsigned int changeRef,
                        bool forUpdate);
    int FindMIMEIndex(const VCM::CString& type) const;
    // Regeneration after depth references between revisions were followed.
    VFH::CReadStream* GenerateFileRevAt(CGenFileRevParams& params, int depth);
    VFH::CReadStream* OpenDiskRevision(CGenFileRevParams& params);
    VFH::CReadStream* RebuildFromDeltas(CGenFileRevParams& params, int depth);
    // The steps of RebuildFromDeltas: the chain's base, the first later revision of the
    // target's stream that holds or names a content; the base's text, checked by its digest;
    // the reverse deltas from the base down to the target applied to it. Each answers false,
    // reported, when the rebuild cannot go on.
    bool FindDeltaChainBase(VDB::CIterator<VDB::TFileRevRecord>& revisions,
                            const VDB::TFileRevRecord& target, VDB::TFileRevRecord& base);
    bool ReadDeltaChainBase(CGenFileRevParams& params, const VDB::TFileRevRecord& base, int depth,
                            unsigned long long limit, VCM::CBinaryData& current);
    bool ApplyReverseDeltas(CGenFileRevParams& params,
                            VDB::CIterator<VDB::TFileRevRecord>& revisions,
                            const VDB::TFileRevRecord& base, unsigned long long limit,
                            VCM::CBinaryData& current);
    // A revision held only by the server, downloaded and checked (VRWWSDatabaseServerRev.cpp).
    // The step of GenerateDeltaFor that reads both sides whole: the stored revision into
    // m_oDeltaStored, the new content into m_oDeltaNew; the message of the side that could
    // not be read, 0 when both were.
    unsigned int ReadDeltaSides(const VCM::CFilePath& path, const VDB::TFileRecord& file,
                                unsigned int revision, VFH::CReadStream* content,
                                const VDB::TStreamRecord& stream, VDB::CTransaction* transaction);
    VFH::CReadStream* FetchServerRevision(CGenFileRevParams& params);
    // The steps of FetchServerRevision once the file is downloaded into temp: whether its
    // bytes, read as the type reads them, have the revision's digest; and the stream that
    // hands them out and deletes the file when closed (null when it cannot be opened).
    bool FetchedMatchesDigest(const VCM::CString& temp, const VDB::TMIMERecord& type,
                              const VDB::TFileRevRecord& rev) const;
    std::unique_ptr<VFH::CFileReadStream> OpenFetchedFile(const VCM::CString& temp,
                                                          const VDB::TMIMERecord& type);

    VDB::CDatabase* m_pDatabase = nullptr;         // owned; null until Init, again after Close
    int m_nEngineForNew = -1;                      // -1 by the workspace, 0 SQLite, 1 native
    bool m_bNewDeferred = false;                   // a new file starts with deferred durability
    bool m_bNewFromImage = true;                   // a new SQLite file starts from the image
    bool m_bImageMaker = false;                    // makes the image: tables without rows
    bool m_bTablesOfImage = false;                 // SetTablesOfImage
    bool m_bNative = false;                        // set when Init opened the database
    CWorkspace* m_pWorkspace;                      // the owner
    VDB::CChangeTable m_oChangeTable;              // 1 "change"
    VDB::CChangeItemTable m_oChangeItemTable;      // 2 "citems"
    VDB::CChangeTable m_oLocalChangeTable;         // 3 "lchanges"
    VDB::CChangeItemTable m_oLocalChangeItemTable; // 4 "lcitems"
    VDB::CChangeItemActionTable m_oChangeItemActionTable;   // 5 "citem_action"
    VDB::CFolderTable m_oFolderTable;                       // 6 "folder"
    VDB::CFolderRevTable m_oFolderRevTable;                 // 7 "folder_rev"
    VDB::CFileTable m_oFileTable;                           // 8 "file"
    VDB::CFileRevTable m_oFileRevTable;                     // 9 "filerev"
    VDB::CReposConfigTable m_oConfigTable;                  // 10 "config"
    VDB::CStreamTable m_oStreamTable;                       // 11 "stream"
    VDB::CUserFolderTable m_oUserFolderTable;               // 12 "ufolder"
    VDB::CMIMETable m_oMIMETable;                           // 13 "MIME"
    VDB::CScriptTable m_oScriptTable;                       // 14 "script"
    VDB::CMissingTable m_oMissingTable;                     // 15 "missing"
    VDB::CWSClientTable m_oWSClientTable;                   // 16 "wsclient"
    VDB::CClientLocksTable m_oClientLocksTable;             // 17 "clientlocks"
    VDB::CBinaryTable m_oRevisionTable;                     // 18 "revision"
    VDB::CBinaryTable m_oRevDeltaTable;                     // 19 "revdelta"
    VDB::CBinaryTable m_oMergeTable;                        // 20 "merge"
    VDB::CChangeTable m_oDoubtChangeTable;                  // 21 "schanges"
    VDB::CChangeItemTable m_oDoubtChangeItemTable;          // 22 "scitems"
    VCM::CFilePath m_oPath;                                 // the database path, no extension
    VCM::CBinaryData m_oDeltaStored;                        // stored text of a delta, reused
    VCM::CBinaryData m_oDeltaNew;                           // new text of a delta, reused
    VCM::CArray<VDB::TMimeRecordHelper> m_aMIMETypes;       // loaded types; empty: not loaded
    unsigned long m_nMIMEGeneration = NextMIMEGeneration(); // m_aMIMETypes' generation
    VCM::CMap<VCM::CString, int> m_oExactTypeCache;         // extension -> definite type index
    VCM::CMap<VCM::CString, int> m_oCandidateTypeCache;     // extension -> candidate or -1
    VCM::CArray<VCM::CString> m_astrSCCPaths;               // status-file paths
    VCM::CArray<VCM::CString> m_astrIgnorePatterns;         // stream ignore patterns
    VDB::TStreamRecord m_oLocalStream;                      // stream 2; ID 0: not read yet
    VDB::TStreamRecord m_oParentStream;                     // stream 1; ID 0: not read yet
    VCM::CIdentity m_oWorkspaceIdentity;                    // of the "config" record
    VCM::CIdentity m_oClientIdentity;                       // of the connection
    VCM::CString m_strClientName;                           // Name of this client's record
    VCM::CString m_strDefaultChangeID;                      // this client's default change ID
    bool m_bClientDetailsLoaded = false;                    // the three above are loaded
    bool m_bInitAttempted = false;                          // an opening from scratch began
    bool m_bInitSucceeded = false;                          // that opening committed
    bool m_bJournalSettled = false;                         // see IsJournalSettled
    bool m_bSCCPathsLoaded = false;                         // m_astrSCCPaths is current
    bool m_bIgnorePatternsLoaded = false;                   // m_astrIgnorePatterns is current
    bool m_bWritableTypePresent = false;                    // a writable type was loaded
    bool m_bPlainTextDetects = false;                       // "text/plain" has encoding 6
    // Some loaded type has a path pattern; the caches are keyed by extension alone, so they
    // are used only while none has one.
    bool m_bTypesHavePathPatterns = false;
    // The table was read and held no type, and its write count was m_nMIMEEmptyWrites then.
    bool m_bMIMELoadedEmpty = false;
    unsigned long m_nMIMEEmptyWrites = 0;
};

} // namespace TARNIX::VRW
