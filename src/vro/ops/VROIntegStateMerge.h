#pragma once

// The merge integration: brings one merge changeset (change property 5) into the workspace, as
// a stream merge, an unshelve or the pending-changes proxy left it in the workspace database.
// Every item becomes a local change of the workspace (in its current local changeset, or in a
// new one) and its disk change is journaled in the changeset's transaction; text edits are
// merged three ways where allowed; any conflict rolls the whole changeset back, marks it with
// property 1 and leaves it pending.
//
// Merge data of a file item (the "merge" table, keyed by the item's ChangeID and Item):
//   slot 1  the new content the changeset brings (adds and edits)
//   slot 2  the content of the merge base (edits)
// Change item properties read here: 3 local base revision (the workspace-stream revision the
// merge base corresponds to, 0 unknown), 4 local new revision (the number written into
// conflict markers), 5 SHA-1 of the merge base.
//
// A merge changeset leaves the pending list by having its change row deleted once committed;
// LastIntegChangeRef never moves. A changeset whose commit failed stays pending. Once an
// unshelve changeset whose shelveset the user takes over is committed, the shelveset's
// ownership is given up on the server through a new unshelve object of the online view; a
// view or object that cannot be had, or a refusal, is reported (0x80000300), the commit kept.
//
// File edits, by the first rule that holds (no failures):
//   A  the item has a state the resolve step saved, free of conflict markers: that file
//   B  the workspace file is still at the merge base: the new content
//   C  base known, automatic merge allowed, not binary: merge(base, head, new)
//   D  base not known, automatic merge allowed, not binary: merge(stored base, new, head)
//   E  otherwise: a conflict
// Before any edit is journaled the disk file must still equal the head revision; a file that
// holds unrecorded edits, or is pending delete in the workspace, is a conflict.

#include "vroops/VROIntegStateBase.h"

#include <memory>
#include <string>

namespace TARNIX::VRO
{

class CIntegStateMerge : public CIntegStateBase
{
public:
    CIntegStateMerge(VRM::IConnectionProxyBase* proxy, VCM::TObjectRef<VRW::CWorkspace> workspace,
                     bool newChangeset, const VCM::CString& description);
    ~CIntegStateMerge() override;

    // Integrates the merge changeset whose RefNo is ref, or with 0 the first pending one with
    // property 5 or 9. True: committed, left pending with conflicts, or not there.
    bool Start(TIntegType type, bool flag, unsigned int ref) override;
    // The merge changeset of Start integrated: false when it is no merge, fails or cannot be
    // committed (it then stays pending); true when committed or left with its conflicts.
    bool IntegrateMerge(CAutoChangesProcessing& walker, VDB::TChangeRecord& record, TIntegType type,
                        bool flag, bool begun);

    // The shelvesets waiting for their ownership to be given up.
    const VCM::CArray<unsigned int>& GetShelvesetList() const { return m_aShelvesets; }

protected:
    bool ValidateChange(const VDB::TChangeRecord& record) override;
    bool PreProcessChange(const VDB::TChangeRecord&) override { return true; }
    bool ProcessChangesetStart(VDB::TChangeRecord&) override { return true; }
    void ProcessChangeItem() override;
    void ProcessChangesetFinish(VDB::TChangeRecord& record, bool conflicts,
                                const int& processed) override;
    void RemovePendingShelvesetDeletions() override;
    void ProcessChange(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                       bool hasConflicts) override;

    // Adds, deletes and folders (VROIntegStateMergeItems.cpp).
    bool ProcessFileAdd(const VDB::TChangeRecord& record, bool& conflicts) override;
    bool ProcessFolderAdd(const VDB::TChangeRecord& record, bool& conflicts) override;
    bool ProcessFileDelete(const VDB::TChangeRecord& record, bool& conflicts) override;
    bool ProcessFolderDelete(const VDB::TChangeRecord& record, bool& conflicts) override;
    bool PreProcessFileDelete(const VDB::TChangeRecord& record, bool& conflicts) override;
    // Writes the current item's new content to the disk path; false without merge data or
    // when the file can't be written.
    bool WriteMergeFile(const VCM::CString& diskPath, const VCM::CString& fileType);
    // The add's content written to diskPath, text converted as the file type asks, a type
    // whose text the content is not becoming the generic one; false when nothing was written.
    bool WriteAddedFile(const VCM::CString& diskPath);
    // The regular file at diskPath holds exactly what the add writes.
    bool HoldsAddedContent(const VCM::CString& diskPath);

    // File edits (VROIntegStateMergeEdit.cpp).
    bool PreProcessFileEdit(const VDB::TChangeRecord& record, TIntegType type,
                            bool& conflicts) override;
    // The steps of PreProcessFileEdit: the conflict the item meets recorded as its state
    // (always true, conflicts set); the trial merge of the three texts, true when they merge
    // without conflict, failed (reported) when an input cannot be had.
    bool NotePreConflict(VDB::TConflictType conflict, unsigned int head,
                         const VCM::CString& mergeType, const VDB::TMIMERecord& headType,
                         bool& conflicts);
    bool TrialMergeEdit(bool baseKnown, unsigned int headStream, unsigned int localBase,
                        unsigned int head, const VCM::CString& mergeType,
                        const VDB::TMIMERecord& headType, const VCM::CString& disk, bool& failed);
    bool ProcessFileEdit(const VDB::TChangeRecord& record, TIntegType type, bool& conflicts,
                         bool flag, CAutoChangesProcessing& walker) override;
    // The steps of ProcessFileEdit, in their order: the Local head found (branched into the
    // Local stream first when it lies in a base stream), the file checked out, then one of a
    // link made, the user's saved merge (rule A), the new content (rule B) or a text merge
    // (rules C and D) written over it, and the file renamed as the edit asks.
    struct TMergeEdit;
    enum class EMergeEditStart
    {
        Failed,      // reported
        LocalDelete, // a pending local delete of the file: a conflict
        Ready,       // checked out; the content comes next
    };
    bool FindMergeEditHead(TMergeEdit& edit);
    bool BranchMergeEditFile(TMergeEdit& edit);
    EMergeEditStart CheckOutMergeEdit(TMergeEdit& edit);
    bool DiskAtHead(const TMergeEdit& edit);
    void JournalMergeEdit(const TMergeEdit& edit, const VCM::CString& temp);
    bool ReadIncomingBytes(const TMergeEdit& edit, std::string& bytes);
    bool RenameMergeEdit(const TMergeEdit& edit);
    // True when the link step settled the item, with ProcessFileEdit's answer in result;
    // false when the target leads out of the root and the edit is taken as text.
    bool MakeLinkEdit(const TMergeEdit& edit, bool& conflicts, bool& result);
    void DescribeMergeEdit(TMergeEdit& edit, TIntegType type);
    bool TakeSavedMerge(const TMergeEdit& edit, bool& conflicts);
    bool TakeNewContent(const TMergeEdit& edit, bool& conflicts);
    bool MergeTextEdit(const TMergeEdit& edit, bool& conflicts);
    // The current item's local base revision (0 none) is in headStream with the item's
    // merge base digest: a merge takes its base from there (rule C), not from the stored one.
    bool IsMergeBaseKnown(unsigned int headStream, unsigned int localBase);
    // Opens the three inputs of a text merge of the current item into in (base, file 1,
    // file 2): with the base known, the local base and head revisions of headStream and the
    // new content; otherwise the stored merge base, the new content and the head of the local
    // stream. -1, or the step (0 to 2, in that order) whose input could not be had.
    int OpenMergeInputs(bool baseKnown, unsigned int headStream, unsigned int localBase,
                        unsigned int head, const VCM::CString& mergeType,
                        std::unique_ptr<VFH::CReadStream> (&in)[3]);

    // Reads the merge file at path as text in encoding for the conflict blocks of the item at
    // itemPath, into markers; false when the file cannot be opened.
    static bool ReadConflictMarkers(const VCM::CString& path, VFH::TEncoding encoding,
                                    const VCM::CFilePath& itemPath, bool& markers);
    // The disk path of a workspace path, refused (empty) unless writing there stays under the
    // workspace root. With followLast false the path's own name is acted on itself (deleted),
    // never through: a link there may point anywhere, only the folders on its way must stay
    // inside the root.
    VCM::CString SafeDiskPath(const VCM::CFilePath& path, bool followLast = true) const;
    // This client of this workspace has the file in its client locks.
    bool IsFileBeingChangedHere(unsigned int fileID);
    // The workspace has a pending local change of this type to the current item's file, and
    // the user has not saved a resolution of the item: a conflict.
    bool HasUnresolvedLocalChange(TIntegItemType type);

private:
    VCM::CArray<unsigned int> m_aShelvesets; // to be released after the commit, in order
};

} // namespace TARNIX::VRO
