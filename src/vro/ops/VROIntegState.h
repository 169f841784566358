#pragma once

// The local integration: brings the changesets an update stored for the workspace's server
// stream (stream 1, "Parent") into the workspace's own stream (stream 2, "Local"), one
// transaction per changeset, in RefNo order. Nothing is written to disk here; the sync that
// follows brings the files in line.
//
// Per changeset: LastIntegChangeRef and the Local stream's LastChangeRefNo move to its RefNo,
// then every item is applied:
//   file edit    taken over (the Local stream refers to the incoming revision), merged from a
//                merge file the resolve step saved, merged three ways where the integration
//                type and the user's access allow it, or a conflict
//   file add     a Local revision that refers to the incoming one (or an earlier Local one of
//                the same content re-attributed)
//   file delete  a deletion revision in the Local stream; a pending local change is a conflict
//   folders      the Local folder revision of the change gets the listing change
// A changeset that meets a conflict is rolled back as a whole, marked with property 1 and left
// pending; the walk stops there.
//
// Change item properties written: 3 local base revision, 4 local new revision, 8 the working
// file may hold conflict blocks of a command-line merge.

#include "vcm/VCMMessageTable.h"
#include "vdb/VDBReposConfig.h"
#include "vroops/VROIntegStateBase.h"

#include <string>

namespace TARNIX::VCM
{
class CDiffFile;
class CMergeManager;
} // namespace TARNIX::VCM

namespace TARNIX::VRO
{

struct TEditTexts; // the three texts of a merge (VROIntegStateEdit.cpp)

class CIntegState : public CIntegStateBase
{
public:
    CIntegState(VRM::IConnectionProxyBase* proxy, VCM::TObjectRef<VRW::CWorkspace> workspace,
                bool newChangeset, const VCM::CString& description);
    ~CIntegState() override;

    // Integrates the pending changesets (ref 0) or only the one whose RefNo is ref; with
    // commandLine a merge with conflicts is stored with conflict blocks and a backup of the
    // working file. True when the walk ended normally (also with a changeset left with
    // conflicts); false on failure or cancel.
    bool Start(TIntegType type, bool commandLine, unsigned int ref) override;
    // One changeset of Start, from its progress title to its commit: failed (reported), left
    // with conflicts (its changes undone, the changeset marked), or committed. pos: the
    // progress so far, moved on by the changeset's 200 units when it is committed.
    enum class EIntegrated
    {
        Failed,
        Conflicts,
        Committed,
    };
    EIntegrated IntegrateChangeset(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                                   TIntegType type, bool commandLine, int& pos, bool begun);

    // Client locks marked out of date up to serverRef lose the mark; the Parent stream's
    // property 5 is raised to serverRef.
    void UpdateOutOfDateValues(unsigned int serverRef);
    // User-folder records of the Parent tree below folderID, with sync level level.
    bool CopyUserFolder(unsigned int folderID, unsigned int level);
    // The newest revision not above revision that integrates one of the other stream; 0: none.
    unsigned int GetPrevIntegRev(unsigned int streamID, unsigned int fileID, unsigned int revision);
    // A copy of the working file beside it, named CmdLineBackupName; never overwrites.
    static bool CreateCmdLineTempFile(const VCM::CString& path, unsigned int revision);
    // The backup's name for a working file named name: ".#<name>.<revision>". Where that would
    // pass an item's characters or a file-system name's 255 bytes, the name keeps as much of
    // its beginning as fits, then "~" and eight hexadecimal digits of a checksum of the whole
    // name, so that long names alike at the start still get backups of their own.
    static VCM::CString CmdLineBackupName(const VCM::CString& name, unsigned int revision);
    // The whole content of a file on disk; false when it cannot be read.
    static bool ReadFileBytes(const VCM::CString& path, std::string& bytes);

protected:
    bool ValidateChange(const VDB::TChangeRecord& record) override;
    bool PreProcessChange(const VDB::TChangeRecord& record) override;
    bool ProcessChangesetStart(VDB::TChangeRecord& record) override;
    void ProcessChangeItem() override;
    bool KeepsChangeItems(const VDB::TChangeRecord& record) const override;
    void ProcessChangesetFinish(VDB::TChangeRecord& record, bool conflicts,
                                const int& processed) override;
    void ProcessChange(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                       bool hasConflicts) override;

    // File edits (VROIntegStateEdit.cpp).
    bool PreProcessFileEdit(const VDB::TChangeRecord& record, TIntegType type,
                            bool& conflicts) override;
    // The conflict that the pending change of the user's would meet, from the kind of that
    // change, the two types and, where an automatic merge is allowed, a trial merge of the
    // three texts; failed (reported) when a text cannot be read.
    VDB::TConflictType PreEditConflict(TIntegType type, const VDB::TFileRevRecord& meetParent,
                                       const VDB::TFileRevRecord& local,
                                       const VDB::TFileRevRecord& incoming,
                                       const VCM::CString& disk, bool& failed);
    bool ProcessFileEdit(const VDB::TChangeRecord& record, TIntegType type, bool& conflicts,
                         bool commandLine, CAutoChangesProcessing& walker) override;
    bool ProcessOurFileEdit(const VDB::TChangeRecord& record);
    // The steps of ProcessOurFileEdit: whether the item's Local revision belongs to another
    // changeset of the workspace already; a fresh Local revision checked in from the working
    // file (checked out for it when it is not), false when none could be; the revision the
    // item takes tied to the change and set in the user's folder listing.
    bool RevisionOfOtherChange(const VDB::TChangeRecord& change, const VDB::TFileRevRecord& rev);
    bool CheckinFreshRevision();
    bool ClaimOwnRevision(const VDB::TChangeRecord& change, unsigned int revision,
                          const VCM::CString& disk);

    // The user's working file of a file with a pending edit. An edit of the user's that is only
    // on disk is the local side of a merge (a merge of the stored revisions alone would store a
    // text without it), and the merged text replaces the working file at the commit, so that
    // disk and pending revision agree again.
    struct TWorkingFile
    {
        VCM::CString m_strPath; // on disk
        std::string m_strBytes; // as read before the merge
        bool m_bExists = false; // a regular file was read
        bool m_bEdited = false; // it differs from the pending revision
    };
    void ReadWorkingFile(TWorkingFile& working);
    // The working file's text read into a diff model from the type's encoding; mark: whether
    // it began with a byte-order mark.
    static bool LoadWorkingText(const TWorkingFile& working, VFH::TEncoding encoding,
                                VCM::CDiffFile& out, VFH::TEncoding* read, bool* linux,
                                bool* mark = nullptr);
    // Journals the replacement of the working file by revision rev; false (nothing journaled)
    // when the file changed since it was read or the revision cannot be written.
    bool ReplaceWorkingFile(const TWorkingFile& working, const VDB::TFileRevRecord& rev);

    // Storing merged revisions (VROIntegStateStore.cpp). rev is the current Local revision on
    // entry and the new one on success. byteOrderMark: the merged text begins with a mark
    // (where the stored form of its type keeps one).
    bool MergeChanges(VDB::TFileRevRecord& rev, VCM::CDiffFile& base, VCM::CDiffFile& local,
                      VCM::CDiffFile& incoming, VCM::CMergeManager& merger,
                      const VCM::CString& label, unsigned int number, VFH::TEncoding encoding,
                      bool lineFeedOnly, bool reviewIncoming, bool byteOrderMark = false);
    // The steps of MergeChanges after the merged text is rendered: the text written as the
    // new revision's full text and its digest stored with the record (false when no stream
    // can be opened); the file's Local head moved to the new revision and the item's Local
    // revisions set.
    bool StoreMergedText(VDB::TFileRevRecord& rev, const std::string& merged);
    void SetMergedLocalHead(const VDB::TFileRevRecord& rev);
    bool WriteManualMerge(const TItemState& state, VDB::TFileRevRecord& rev);

    // Where a step of a file edit leaves the item.
    enum class EEditStep
    {
        Failed,        // reported; the changeset is not taken
        Conflict,      // reported; the item waits for the user
        Finished,      // nothing more to do for the item
        TakeEdit,      // the sides are found (or the texts loaded): the next step goes on
        FolderChanges, // the file's revisions are done; its reinstate or move follows
    };
    // The revisions a file edit meets, found once before the edit is taken.
    struct TFileEditSides
    {
        VCM::CString m_strDisk;                    // the item's path on disk, for reports
        VDB::TFileRevRecord m_oIncoming;           // the item's new revision on the server
        VDB::TFileRevRecord m_oLocal;              // the Local head revision
        VDB::TFileRevRecord m_oMeetParent;         // the merge base, as the Parent holds it
        VDB::TFileRevRecord m_oMeetLocal;          // the merge base, as the Local holds it
        unsigned int m_nNewRevision = 0;           // the item's new revision number
        int m_nLocalIndex = -1;                    // the Local stream's head slot; >= 0 once found
        bool m_bHasLocalItem = false;              // a pending local change of the file
        bool m_bModified = false;                  // the Local head differs from the base
        const VDB::TMIMERecord* m_pIncomingType{}; // type of the incoming revision, or null
        const VDB::TMIMERecord* m_pItemType{};     // type the item names, or null
        bool m_bText = false;                      // both types known and not binary
    };
    // The steps of ProcessFileEdit, in their order. FindFileEditSides ends with TakeEdit once
    // every side is read; TakeFileEdit chooses between taking the incoming revision over, the
    // user's saved merge and an automatic merge.
    EEditStep FindFileEditSides(TFileEditSides& sides);
    EEditStep TakeFileEdit(const VDB::TChangeRecord& record, TIntegType type, bool commandLine,
                           const TFileEditSides& sides);
    EEditStep TakeOverIncoming(const VDB::TChangeRecord& record, const TFileEditSides& sides);
    EEditStep TakeManualMerge(const VDB::TChangeRecord& record, const TItemState& state,
                              const TFileEditSides& sides);
    // The three texts of an automatic merge and the working file; TakeEdit when all are read.
    EEditStep LoadMergeTexts(const TFileEditSides& sides, TEditTexts& texts, TWorkingFile& working);
    // The encoding and line ends the merged text is stored with, from the sides' texts.
    void ChooseMergedForm(const TFileEditSides& sides, TEditTexts& texts, VFH::TEncoding& encoding,
                          bool& lineFeedOnly);
    EEditStep MergeFileEdit(const VDB::TChangeRecord& record, TIntegType type, bool commandLine,
                            const TFileEditSides& sides);
    // A merged Local revision rev marked as the change item's, with the incoming type.
    void MarkMergedRevision(const VDB::TChangeRecord& record, const VDB::TFileRevRecord& rev,
                            const VDB::TFileRevRecord& incoming);
    // The folder revisions of a reinstate or move of the item's file.
    bool ApplyEditFolderChanges(const VDB::TChangeRecord& record, const VCM::CString& disk);

    // Adds (VROIntegStateItems.cpp).
    bool ProcessFileAdd(const VDB::TChangeRecord& record, bool& conflicts) override;
    // The steps of ProcessFileAdd: a file with Local revisions takes the one of the same
    // content for the add (false, reported, when none has it); a file new to the Local stream
    // gets its first Local revision, a copy of the added one, and its folder's listing, unless
    // its name is taken there (the item then left out).
    bool ReuseLocalRevision(const VDB::TChangeRecord& change, const VDB::TFileRevRecord& added,
                            unsigned int localHead);
    bool AddNewLocalFile(const VDB::TChangeRecord& change, const VDB::TFileRevRecord& added);
    bool ProcessOurFileAdd(const VDB::TChangeRecord& record);
    // A local add, still pending, of the name the changeset's add takes (file fileID): it
    // gives the name up and the user's file stays on disk as it is, where the sync keeps it
    // and checks it out as the user's change of the incoming file (reported). False, with
    // nothing changed, for any other file of that name.
    bool YieldPendingAdd(unsigned int fileID);
    // The same for the file the Local head revision of the item's folder lists under the
    // item's name, if any.
    void YieldPendingAddOfName();
    // Whether the item's folder, as the local stream sees it, lists another file or a folder
    // under the item's name.
    bool LocalNameTaken();
    bool FindFileAncestry(VDB::TFileRecord& file, VDB::TFileRevRecord& parentRev,
                          VDB::TFileRevRecord& localRev);
    // Where the file's Local and Parent histories last met: the revisions of each side that an
    // integration links (0 until found), and the revision whose walk found them.
    struct TMeeting
    {
        unsigned int m_nParent = 0; // the Parent side's revision
        unsigned int m_nLocal = 0;  // the Local side's revision
        unsigned int m_nStopped = 0;
    };
    // The steps of FindFileAncestry for a file on the local stream: the Local revisions from
    // head down searched for the newest integration, then (none found) the Parent's; false
    // when a revision on the way is missing or the file has no Parent entry (reported). The
    // meeting's two revisions are then read into the sides, unless they hold them already.
    bool FindMeetingInLocal(unsigned int fileID, unsigned int head, const VCM::CString& id,
                            TMeeting& meeting);
    bool FindMeetingInParent(const VDB::TFileRecord& file, const VCM::CString& id,
                             TMeeting& meeting);
    bool LoadMeetingRevisions(unsigned int fileID, const TMeeting& meeting, const VCM::CString& id,
                              VDB::TFileRevRecord& parentRev, VDB::TFileRevRecord& localRev);
    // Deletes and folders (VROIntegStateFolders.cpp).
    bool PreProcessFileDelete(const VDB::TChangeRecord& record, bool& conflicts) override;
    bool ProcessFileDelete(const VDB::TChangeRecord& record, bool& conflicts) override;
    // The steps of ProcessFileDelete once the folder lists the file deleted: the file's Local
    // side gets its deletion revision (or copies of the base stream's revisions); the
    // content of a full-text head is kept in m_strOldContent, the head itself becoming a
    // reverse delta below the delta limit; the deletion revision added, with that content
    // when withText.
    bool DeleteLocalRevision(const VDB::TChangeRecord& change, const VCM::CString& disk);
    bool KeepDeletedText(unsigned int stream, unsigned int head, const VCM::CString& disk);
    bool AddDeletionRevision(const VDB::TChangeRecord& change, const VDB::TFileRevRecord& last,
                             unsigned int revision, bool withText, const VCM::CString& disk);
    bool ProcessFolderAdd(const VDB::TChangeRecord& record, bool& conflicts) override;
    // The steps of ProcessFolderAdd once the parent is read: a parent already on the local
    // stream gets its next revision for the change (add set) unless the change has one, its
    // Local head set; a parent found only in a base stream gets its first Local revision, a
    // copy of its revision before the change (or an empty one), its Local entry added; the
    // parent's revision and record written back.
    bool NextParentRevision(const VDB::TChangeRecord& change, VDB::TFolderRecord& folder,
                            VDB::TFolderRevRecord& rev, bool& add, const VCM::CString& disk);
    bool FirstParentRevision(const VDB::TChangeRecord& change, VDB::TFolderRecord& folder,
                             VDB::TFolderRevRecord& rev, const VCM::CString& disk);
    void WriteParentFolder(VDB::TFolderRecord& folder, VDB::TFolderRevRecord& rev, bool add);
    bool ProcessFolderDelete(const VDB::TChangeRecord& record, bool& conflicts) override;
    // The folder's Local revision for the change in folderRev, made when there is none. With
    // locked, a first Local revision that is already there is read for writing, and *locked
    // tells whether folderRev is that read (then it need not be read for writing again).
    bool CreateNewFolderRevRec(VDB::TFolderRecord& folder, VDB::TFolderRevRecord& folderRev,
                               unsigned int changeRef, bool* locked = nullptr);
    // The steps of CreateNewFolderRevRec: a folder found only in a base stream gets its first
    // Local revision, a copy of its revision before the change; the folder's record, read
    // again for writing, gets its Local head (its Local entry added when add) and is given
    // back in folder.
    bool BranchFolderRevision(VDB::TFolderRecord& folder, VDB::TFolderRevRecord& folderRev,
                              unsigned int stream, unsigned int head, unsigned int changeRef);
    void SetFolderLocalHead(VDB::TFolderRecord& folder, unsigned int revision, bool add);
    // The folder's revision in stream as it was before the change: the newest at or below
    // head whose ChangeRef is lower than changeRef, in before. False when there is none (or it
    // is revision 0); a revision missing on the way is reported, and sets missing.
    bool FolderRevisionBefore(unsigned int folderID, unsigned int stream, unsigned int head,
                              unsigned int changeRef, VDB::TFolderRevRecord& before, bool& missing);
    // A pending local change on the folder or on anything below its path.
    bool HasPendingBelow(const VCM::CFilePath& folderPath, unsigned int folderID);
    // Reads the folder that holds the item a delete removes (the item's FolderID) into
    // m_oFolderRec and checks that its revision in the local stream is stored; each miss is
    // reported with its own message, naming disk (the folder's head revision as the second
    // argument of the last). HOLDER_UNUSED: the folder is on no stream, nothing to delete.
    enum THolder
    {
        HOLDER_FAILED,
        HOLDER_UNUSED,
        HOLDER_READ
    };
    struct THolderCodes
    {
        TMsgID m_nNoFolder;   // no folder record
        TMsgID m_nNotLocal;   // the folder is not in the local stream
        TMsgID m_nNoRevision; // its revision there is not stored
    };
    THolder ReadDeleteHolder(const THolderCodes& codes, const VCM::CString& disk);

    // Helpers shared by the item files.
    void Report(TMsgID id, const VCM::CString& a1 = VCM::CString(),
                const VCM::CString& a2 = VCM::CString(), const VCM::CString& a3 = VCM::CString());
    // The current item's path on disk, for reports.
    VCM::CString ItemDiskPath() const;
    // The content of a stored revision as bytes; false when it cannot be produced.
    bool GenerateBytes(const VDB::TFileRecord& file, unsigned int stream, unsigned int revision,
                       std::string& bytes);
    // A revision read through the transaction; false when missing.
    bool LoadRev(unsigned int file, unsigned int stream, unsigned int revision,
                 VDB::TFileRevRecord& rev, bool forUpdate = false);
    // Reads the current item's file record into m_oFile and the item's new revision on the
    // server's stream into incoming; each miss is reported with its own message (the new
    // revision as second argument of the last). INCOMING_NONE: the file is on no stream.
    enum TIncoming
    {
        INCOMING_FAILED,
        INCOMING_NONE,
        INCOMING_FOUND
    };
    struct TIncomingCodes
    {
        TMsgID m_nNoFile;     // no file record
        TMsgID m_nNotParent;  // the file is not on the server's stream
        TMsgID m_nNoRevision; // the new revision is not stored
    };
    // m_oFile becomes the item's file (locked: m_oFileIt stays on it, locked, for an update
    // of it), incoming its new revision in the server's stream. Reports name the item by disk
    // (null: ItemDiskPath(), made only for a report).
    TIncoming LoadIncoming(const TIncomingCodes& codes, const VCM::CString* disk,
                           VDB::TFileRevRecord& incoming, bool locked = false);
    // The incoming revision of rev's key (ID, StreamID, Revision) read into rev; false when
    // there is none. A changeset's files come in file order, so the rows after the one sought
    // by key are read with it (in key order, as one walk of "filerev", with nothing written
    // between its steps) and a revision found among the next few of them is taken from there;
    // the more are taken, the more are read with the next search (up to 64, and never more
    // than 64 in the transaction beyond those taken, so that files with many revisions between
    // those asked for are read by key as before). Rows read ahead are answers only where
    // they are what a keyed read gives: for a revision of another stream than the Local one,
    // while the transaction has written nothing to the table but Local revisions of adds
    // (AddLocalRevision), and while the table is not fully loaded into the record cache
    // (whose copies of rows a transaction wrote may differ from the stored rows). Everything
    // else is read by key as before.
    bool ReadIncomingRevision(VDB::TFileRevRecord& rev);
    // Adds rev, a new Local revision, through m_oFileRevIt; the rows ReadIncomingRevision read
    // ahead stay its answers.
    void AddLocalRevision(VDB::TFileRevRecord& rev);
    // Leaves m_oFile's row unlocked again after a locked LoadIncoming that does not update it.
    void UnlockFile();
    // Replaces the full text of prev by a reverse delta against newer; false when the delta
    // cannot be made (then *compressFailed, when given, is set) or stored.
    bool StoreReverseDelta(const VDB::TFileRevRecord& prev, const std::string& newer,
                           const std::string& older, bool* compressFailed = nullptr);
    // The messages: the new content not read back, the previous one not produced, the delta
    // not made, the delta not stored.
    bool DeltaStep(const VDB::TFileRevRecord& prev, const VDB::TFileRevRecord& next,
                   TMsgID readBack, TMsgID previous, TMsgID compressed, TMsgID stored);
    // An empty merge file for the user's resolution; empty when none could be made.
    static VCM::CString NewMergeFile();

    VDB::TFolderRecord m_oFolderRec;       // working record of the folder handlers
    VDB::TFolderRevRecord m_oFolderRevRec; // working revision of the folder handlers
    VDB::TReposConfigRecord m_oConfig;     // read and written by ProcessChangesetStart
    std::string m_strNewContent;           // delta step: the new content
    std::string m_strOldContent;           // delta step: the previous content
    VDB::TFileRevRecord m_oIncoming;       // S of the file edit being processed
};

} // namespace TARNIX::VRO
