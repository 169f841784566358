#pragma once

// The integration engine of a slow merge: a merge integration whose workspace is the slow
// merge's temporary workspace, whose revisions are the ones the server sent, whose file types
// come from the server, and whose result is not written anywhere locally but sent back to the
// server item by item. Nothing it does in the temporary workspace while uploading is kept.
//
// Item states are made for file edits only, keyed by the item number (the file ID):
// | field              | value                                                         |
// |--------------------|---------------------------------------------------------------|
// | conflict type      | 0 the destination kept the common base; 1 text changed on     |
// |                    | both sides; 2 either file type binary and changed on both     |
// | merge temp path    | a new file in the slow merge's temporary folder               |
// | encoding           | of the destination revision's file type                       |
// | revisions          | common base (2, 1), destination (2, 2); the incoming one is   |
// |                    | (1, 1)                                                        |
//
// Upload (ContinueIntegration), one message per selected item in change-item order:
//   file add 3; file edit without conflict 7; file edit with conflict 4, the merge file's data
//   as 5 and its digest as 6; file delete 8; folder add 9; folder delete 12. Call 1 before
//   them, call 2 (Finalise) after them. An edit with a conflict is sent only from a merge file
//   the resolve step marked saved and (for text) free of conflict blocks; any other fails the
//   upload there, and the server is never asked to complete it.

#include "vcm/VCMMessageTable.h"
#include "vroops/VROIntegStateMerge.h"

namespace TARNIX::VRO
{

class CSlowMergeState;

// Reported when the merge file of an item with a conflict is not a saved resolution.
constexpr TMsgID kMsgRemoteMergeNotResolved = 0x800003bc;

class CIntegStateRemote : public CIntegStateMerge
{
public:
    // The slow merge after a successful Start; it is held until Cleanup or a lost connection.
    CIntegStateRemote(VRM::IConnectionProxyBase* proxy, CSlowMergeState* slowMerge,
                      bool newChangeset, const VCM::CString& description);
    ~CIntegStateRemote() override;

    // Uploads the selected items (all when null) and completes the merge on the server.
    bool ContinueIntegration(VCM::CArray<unsigned int>* items) override;

    VFH::CReadStream* GetCmnBaseRevision(unsigned int item) override;
    VFH::CReadStream* GetServerRevision(unsigned int item) override;
    VFH::CReadStream* GetServerRevision(VRW::CWorkspacePtr& workspace,
                                        const VDB::TStreamRecord& stream,
                                        const TChangeItem& item) override;
    VFH::CReadStream* GetLocalRevision(unsigned int item) override;
    VFH::CReadStream* GetLocalFile(VRW::CWorkspacePtr& workspace, const VDB::TStreamRecord& stream,
                                   const TChangeItem& item, unsigned short flags,
                                   VCM::CString& path, VFH::TEncoding encoding) override;
    bool GetFileRevRec(const TChangeItem& item, VDB::TFileRevRecord& rev) override;
    void Cleanup() override;
    VDB::TMIMERecord GetMIMERecordFromType(const VCM::CString& type,
                                           VRW::CWorkspacePtr& workspace) override;
    bool LoadMIMERecFromWorkspace() const override { return false; }
    bool GetFileOptions(VRW::CWorkspacePtr& workspace, TChangeItem& item, int& options) override;
    bool EnablePartialInteg(bool) override { return true; }
    bool EnableNonConflictingResolve() const override { return true; }
    bool IsMerge() const override { return true; }

    CSlowMergeState* GetSlowMerge() const;

protected:
    bool ProcessChangesetStart(VDB::TChangeRecord&) override { return true; }
    void ProcessChangeItem() override {}
    void ProcessChangesetFinish(VDB::TChangeRecord&, bool, const int&) override {}
    bool ProcessFileAdd(const VDB::TChangeRecord& record, bool& conflicts) override;
    bool ProcessFileEdit(const VDB::TChangeRecord& record, TIntegType type, bool& conflicts,
                         bool flag, CAutoChangesProcessing& walker) override;
    bool ProcessFolderAdd(const VDB::TChangeRecord& record, bool& conflicts) override;
    bool ProcessFileDelete(const VDB::TChangeRecord& record, bool& conflicts) override;
    bool ProcessFolderDelete(const VDB::TChangeRecord& record, bool& conflicts) override;
    bool PreProcessFileEdit(const VDB::TChangeRecord& record, TIntegType type,
                            bool& conflicts) override;
    bool PreProcessFileDelete(const VDB::TChangeRecord&, bool&) override { return true; }
    void CheckForCheckout(unsigned int, VCM::CFilePath&) override {}
    bool ValidateChange(const VDB::TChangeRecord&) override { return true; }

private:
    // A revision slot of the item prepared for reading: text as UTF-32, or raw.
    VFH::CReadStream* SlotStream(unsigned int item, unsigned int stream, unsigned int revision,
                                 bool raw);
    // The revision record of a slot, read outside any transaction.
    bool FindRevision(unsigned int fileID, unsigned int stream, unsigned int revision,
                      VDB::TFileRevRecord& rev);
    // Whether the item's merge file may be sent as its merged result (header comment).
    bool IsResolvedMergeFile(const TItemState& state, const VDB::TMIMERecord& type);

    VCM::TObjectInvokeRef<CSlowMergeState> m_oSlowMerge; // null after Cleanup or a lost connection
};

} // namespace TARNIX::VRO
