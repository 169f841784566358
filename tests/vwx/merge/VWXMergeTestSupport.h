#pragma once

// What the merge wizards' tests stand on: stream pickers of the test's own (the stream
// browser's family brings the real ones, tested with it), a workspace node factory over a real
// workspace whose integration of a pending changeset runs at once on the calling thread, and
// the stateful test server's repository logged in to through the server tree.

#include "vcm/VCMRefCounted.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"

#include <string>
#include <utility>
#include <vector>

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::TEST
{

// The streams the pickers list: ID and repository path.
using TPickerStreams = std::vector<std::pair<unsigned int, std::string>>;
// Registers list-box pickers of these streams as the selection panel and the stream tree;
// the second call takes them back.
void InstallTestPickers(const TPickerStreams& streams);
void RemoveTestPickers();

// Registers a stream node factory with no stream node of its own (the stream browser brings
// the real one): its table still makes the changeset rows. The second call takes it back.
void InstallTestStreamFactories();
void RemoveTestStreamFactories();

// A workspace's node factory with no nodes of its own: it records what the wizard asks of it.
class CTestMappingFactory : public VWX::CMappingNodeFactory
{
public:
    CTestMappingFactory(VWX::CReposNodeFactory* repos, VCM::TObjectRef<VRW::CWorkspace> workspace);
    ~CTestMappingFactory() override;

    std::vector<std::string> m_aCalls; // "refresh", "reset", "integrate <ref>"
    bool m_bIntegrate = true;          // the integration runs (else it is only recorded)
    bool m_bConflicts = false;         // the last integration left conflicts

    void RemoveNode(VWX::CNode* node) override;
    VWX::CConnectionNodeFactory* GetConnectionFactory() override;
    void SetWorkspace(VCM::TObjectRef<VRW::CWorkspace>& workspace) override;
    VCM::TObjectRef<VRW::CWorkspace> GetWorkspace() const override;
    VWX::CReposNodeFactory* GetReposFactory() override { return m_pRepos; }
    VRO::CReposViewProxy* GetRepos() override;
    VRM::IConnectionProxyBase* GetConnection() override;
    VWX::CStreamNodeFactory* GetStreamFactory() override { return nullptr; }
    unsigned int GetSynchronisedChangesetRef() override { return 0; }
    void ResetSynchronisedChangesetRef() override { m_aCalls.push_back("reset"); }
    VWX::CMappingFolderNodePtr GetMappingNode() override { return {}; }
    VWX::CNodePtr GetMappingRootNode() override { return {}; }
    VWX::CMappingFileNodePtr GetMappingFileNode(const VRO::TFile&, unsigned int,
                                                const VCM::CFilePath&, bool) override
    {
        return {};
    }
    VWX::CMappingFolderNodePtr GetMappingFolderNode(const VRO::TFolder&, unsigned int,
                                                    const VCM::CFilePath&) override
    {
        return {};
    }
    VWX::CMappingClientFileNodePtr GetMappingClientFileNode(const VCM::CFilePath&) override
    {
        return {};
    }
    VWX::CMappingClientFolderNodePtr GetMappingClientFolderNode(const VCM::CFilePath&) override
    {
        return {};
    }
    VWX::CMappingDelFileNodePtr GetMappingDelFileNode(const VRO::TDeletedFile&, unsigned int,
                                                      const VCM::CFilePath&) override
    {
        return {};
    }
    VWX::CMappingDelFolderNodePtr GetMappingDelFolderNode(const VRO::TDeletedFolder&, unsigned int,
                                                          const VCM::CFilePath&) override
    {
        return {};
    }
    VWX::CWSFileHistoryNodePtr GetWSFileHistoryNode(const VCM::CFilePath&, unsigned int,
                                                    VWX::EImageId) override
    {
        return {};
    }
    VWX::CWSFileHistorySubmittedRevNodePtr
    GetFileHistorySubmittedRevNode(const VDB::TFileRevRecord&, const VCM::CFilePath&, unsigned int,
                                   const VDB::TChangeRecord&,
                                   const VDB::TChangeItemRecord&) override
    {
        return {};
    }
    VWX::CWSFileHistoryLocalRevNodePtr GetFileHistoryLocalRevNode(const VDB::TFileRevRecord&,
                                                                  const VCM::CFilePath&) override
    {
        return {};
    }
    VWX::CCurrentChangesetNodePtr GetCurrentChangesetNode(const VRO::TChange&) override
    {
        return {};
    }
    VWX::CCurrentChangesetFileItemNodePtr
    GetCurrentChangesetFileItemNode(const VRO::TChangeItem&) override
    {
        return {};
    }
    VWX::CCurrentChangesetDelFileItemNodePtr
    GetCurrentChangesetDelFileItemNode(const VRO::TChangeItem&) override
    {
        return {};
    }
    VWX::CCurrentChangesetFolderItemNodePtr
    GetCurrentChangesetFolderItemNode(const VRO::TChangeItem&) override
    {
        return {};
    }
    VWX::CCurrentChangesetDelFolderItemNodePtr
    GetCurrentChangesetDelFolderItemNode(const VRO::TChangeItem&) override
    {
        return {};
    }
    VWX::CIntegChangesetNodePtr GetIntegChangesetNode(const VRO::TChange&) override { return {}; }
    VWX::CIntegChangesetItemNodePtr GetIntegChangesetItemNode(const VRO::TChangeItem&) override
    {
        return {};
    }
    VWX::CPendingChangesetNodePtr
    GetPendingChangesetNode(const VRO::TChange&, VWX::CChangesetDlgResolveData*, bool) override
    {
        return {};
    }
    // Records the request; no node.
    VWX::CNodePtr GetPendingChangesetRow(const VRO::TChange& change) override;
    VWX::CPendingChangesetItemNodePtr
    GetPendingChangesetItemNode(const VRO::TChangeItem&, VWX::CChangesetDlgResolveData*) override
    {
        return {};
    }
    VWX::CWSChangesetDlgNodePtr GetWSChangesetDlgNode(const VRO::TChange&, int,
                                                      const VCM::CArray<unsigned int>&) override
    {
        return {};
    }
    VWX::CChangesetMyTasksNodePtr GetChangesetMyTasksNode(unsigned int) override { return {}; }
    VWX::CMyChangesetsNodePtr GetMyChangesetsNode() override { return {}; }
    VWX::CIntegChangesetsNodePtr GetIntegChangesetsNode() override { return {}; }
    VWX::CPendingChangesetsNodePtr GetPendingChangesetsNode() override { return {}; }
    VWX::CActiveIssuesNodePtr GetActiveIssuesNode() override { return {}; }
    VWX::CWorkspaceIssuesNodePtr GetWorkspaceIssuesNode() override { return {}; }
    VWX::CWorkspaceChangesNodePtr GetWorkspaceChangesNode() override { return {}; }
    bool IsEmpty() const override { return true; }
    void Refresh(bool) override { m_aCalls.push_back("refresh"); }
    void RefreshParentNodes(VWX::CNodePtr) override {}
    void RefreshParentNodes(const VCM::CArray<VWX::CNodePtr>&) override {}
    void ExcludeFolderPath(VWX::CPerspectivePtr, const VCM::CFilePath&) override {}
    // Integrates the pending changeset of the reference number at once, then brings the disk
    // up to date, as the workspace's own integration does on its task.
    void IntegratePendingChanges(VWX::CPerspectivePtr psp, unsigned int changeID,
                                 bool synchronous) override;
    bool LaunchConflictDlg(VWX::CPerspectivePtr) override { return false; }
    void PopulateMappingItemMenu(VWX::CCommonMenu&) override {}
    bool OnMappingItemMultiUpdateUI(unsigned int, const VCM::CArray<VWX::CNodePtr>&) override
    {
        return false;
    }

private:
    VWX::CReposNodeFactory* m_pRepos;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
};

} // namespace TARNIX::TEST
