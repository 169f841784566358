#pragma once

// The mode object of a workspace's local changeset: viewing an integrated change (action 0),
// amending a local changeset's description (1), submitting it (2), shelving it (7) and shelving
// and reverting it (8). Stream 2 of a workspace database holds its local revisions (every local
// changeset carries it), stream 1 is the stream the workspace is mapped to.
//
// Long work runs on background tasks (VWXWindowTaskWorker.h): the submit and the shelve copy
// what they need of the window on the GUI thread, talk to the server through a clone of the
// workspace's connection, and come back in a completion part that reaches the window only
// while it still exists. The window refuses to close while a task runs.
//
// What holds:
// 1. A submit or shelve that fails or is refused leaves the window open with its description,
//    its checks and the workspace's own repository view; nothing is reported as done.
// 2. Nothing checked: nothing is submitted or shelved and the window stays open.
// 3. Shelve and revert deletes the local changeset only after the server took the shelveset.

#include "vdb/VDBWSStreamTables.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VFH
{
class CReadStream;
}
namespace TARNIX::VRW
{
class CGenFileRevParams;
class CWorkspacePtr;
} // namespace TARNIX::VRW

namespace TARNIX::VWX
{

class CDiffHeaders;

class CChangesetDlgWorkspaceData : public CChangesetDlgData
{
public:
    CChangesetDlgWorkspaceData(const TChangesetDlgAction& action, const VRO::TChange& change,
                               CMappingNodeFactory* factory,
                               const VCM::CArray<unsigned int>& selectFileIDs);
    ~CChangesetDlgWorkspaceData() override;

    bool EnableChecks() const override;
    // The description has the keyboard where a changeset is written (submit and shelve), by
    // this class's own rule: a window that resolves or merges, whose checks follow its
    // integration, opens with the keyboard in its list.
    bool SetFocusDescription() const override { return CChangesetDlgWorkspaceData::EnableChecks(); }
    bool SetFocusOnDescription() const override
    {
        return CChangesetDlgWorkspaceData::EnableChecks();
    }
    bool SaveDescription(const VCM::CString& description) override;
    bool CanSave() const override;
    bool CanSubmit() const override;
    bool CanShelve() const override;
    bool CanAddItems() const override;
    bool CanCheckConsistency() const override;
    bool CanEditDescription() const override { return IsLocalAction(); }
    bool CanViewIssues() const override;
    void Submit() override;
    void Shelve(const VCM::CString& description) override;
    void AddItems() override;
    void CheckConsistency() override;
    void ViewIssues() override;
    VCM::CString GetDisplayChange() const override;
    VCM::CString GetDisplayStream() const override;
    CChangesetMyTasksNodePtr GetMyTasksNode() override;
    CNodePtr GetMyTasksRow() override;
    CChangesetLinkedTasksNodePtr GetLinkedTasksNode() override;
    CNodePtr GetNode(bool& enableChecks) override;
    CReposNodeFactory* GetReposFactory() const override;
    VRM::IConnectionProxyBase* GetConnectionProxy() const override;
    void DoInitialise() override;
    bool GetFileOptions(unsigned short& options) const override;
    wxWindow* CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                            const unsigned short& options) override;
    wxWindow* CreateWindowFromEditChangeItem(const VRO::TChangeItem& item,
                                             const unsigned short& options) override;
    wxWindow* CreateWindowFromDeleteChangeItem(const VRO::TChangeItem& item,
                                               const unsigned short& options) override;
    void FormatTitle(VCM::CString& title) const override;

    virtual VDB::TMIMERecord GetMIMERecordFromType(const VCM::CString& type,
                                                   VRW::CWorkspacePtr& workspace);
    virtual void PopulateMIMEType(VRW::CGenFileRevParams&, const VDB::TMIMERecord&) {}

    // The item's merge file (base or new version) as a new read stream, or null.
    VFH::CReadStream* GetMergeFileStream(const VRO::TChangeItem& item, bool base);
    bool GetMappingHeadRevInfo(const VRO::TChangeItem& item, unsigned int& headRevision,
                               VCM::CString& mimeType);

    CMappingNodeFactory* GetMappingFactory() const { return m_pFactory; }
    const VDB::TStreamRecord& GetChangeStream() const { return m_oChangeStream; }
    const VDB::TStreamRecord& GetWorkspaceStream() const { return m_oWorkspaceStream; }

    // The parts of the background tasks (public for the task object that calls them).
    struct TSubmitWorkerParams;
    struct TShelveWorkerParams;
    // The work parts use their record alone, never this object (which may go meanwhile).
    static void OnSubmitWorker(void* params);
    void OnSubmitWorkerCompleted(void* params);
    static void OnShelveWorker(void* params);
    void OnShelveWorkerCompleted(void* params);

protected:
    bool IsLocalAction() const;
    // The repository exists, has a connection and that connection works online.
    virtual bool IsOnline() const;
    // The maker's editor on the file (a path on disk), or null without a maker.
    wxWindow* MakeEditor(const VCM::CString& file, const VCM::CString& title,
                         const VDB::TMIMERecord* type, bool editable);
    wxWindow* MakeDiff(VFH::CReadStream* left, const VCM::CString& leftName,
                       VFH::CReadStream* right, const VCM::CString& rightName,
                       const VDB::TMIMERecord* leftType, const VDB::TMIMERecord* rightType,
                       const CDiffHeaders& headers);
    // Writes the stream into the temporary folder under the item's name; empty on failure.
    VCM::CString WriteTempFile(VFH::CReadStream* stream, const VCM::CString& itemPath);

    CMappingNodeFactory* m_pFactory;       // the workspace's node factory; not owned; may be null
    VDB::TStreamRecord m_oChangeStream;    // the stream the change belongs to
    VDB::TStreamRecord m_oWorkspaceStream; // stream 1, the workspace's own
    bool m_bLimitWarned = false;           // the cut list was told once
};

} // namespace TARNIX::VWX
