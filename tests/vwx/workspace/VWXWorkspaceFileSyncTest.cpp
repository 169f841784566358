// The sync commands of the workspace tree: the details dialog's Cancel syncs nothing and
// shows no progress; a sync the workspace cannot do (a changeset it does not know) is reported
// by the sync, ends its progress and commits nothing, the detailed sync refreshing all the
// same.

#include "VWXWorkspaceTreeFixture.h"

#include "vwx/VWXTestSupport.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXSyncDetailsDlg.h"

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

class WorkspaceFileSyncTest : public CWorkspaceTreeTest
{
protected:
    VCM::CArray<CNodePtr> RootList()
    {
        VCM::CArray<CNodePtr> out;
        out.Add(CNodePtr(Root()));
        return out;
    }
};

} // namespace

TEST_P(WorkspaceFileSyncTest, CancelSyncsNothing)
{
    AddFile("a.txt", "stored a.txt\n");
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog* dialog)
    {
        return dynamic_cast<VWX::CSyncDetailsDlg*>(dialog) ? static_cast<int>(wxID_CANCEL)
                                                           : static_cast<int>(wxID_OK);
    };
    const size_t titles = m_pConnection->m_aTitles.size();
    EXPECT_FALSE(Factory().FileSyncDetailed(RootList(), true, VCM::CString()));
    ASSERT_EQ(hook.m_aShown.size(), 1u);
    EXPECT_EQ(hook.m_aShown[0], L"Synchronise Details");
    EXPECT_EQ(m_pConnection->m_aTitles.size(), titles);
    EXPECT_EQ(m_pConnection->m_nMultiBegun, 0);
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/a.txt"), "stored a.txt\n");
}

TEST_P(WorkspaceFileSyncTest, AnUnknownChangesetCommitsNothing)
{
    AddFile("a.txt", "stored a.txt\n");
    ForgetShown();
    EXPECT_FALSE(Factory().FileSyncDetailed(RootList(), true, L"no such changeset"));
    EXPECT_EQ(m_pConnection->m_nMultiBegun, 0);
    EXPECT_EQ(m_pConnection->m_nBegun, 0);
    EXPECT_FALSE(m_pConnection->m_aMessages.empty());
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/a.txt"), "stored a.txt\n");
    EXPECT_FALSE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()));
}

// A file's own sync commands are offered while it is not checked out, and reach the sync.
TEST_P(WorkspaceFileSyncTest, AFileOffersSyncWhileNotCheckedOut)
{
    UseAccess(0x482);
    AddFile("a.txt", "stored a.txt\n");
    auto file = [&]
    {
        Root()->Refresh(0, true, false);
        const VCM::CArray<CNodePtr>& children = Root()->GetChildren();
        return children.GetSize() > 0 ? children[0] : CNodePtr();
    };
    ASSERT_TRUE(file().IsOk());
    EXPECT_TRUE(file()->OnTreeUpdateUI(20100));
    EXPECT_TRUE(file()->OnTreeUpdateUI(20101));
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog* dialog)
    {
        return dynamic_cast<VWX::CSyncDetailsDlg*>(dialog) ? static_cast<int>(wxID_CANCEL)
                                                           : static_cast<int>(wxID_OK);
    };
    EXPECT_TRUE(file()->OnTreeCmd(20101, VWX::CPerspectivePtr()));
    EXPECT_EQ(hook.m_aShown, std::vector<wxString>{L"Synchronise Details"});
    VCM::CArray<CNodePtr> nodes;
    nodes.Add(file());
    Workspace().SetReposViewProxy(m_pAccessView.GetObject());
    ASSERT_TRUE(Factory().FileEdit(nodes, true));
    EXPECT_FALSE(file()->OnTreeUpdateUI(20100));
    EXPECT_FALSE(file()->OnTreeUpdateUI(20101));
    Workspace().SetReposViewProxy(m_pReposView.GetObject());
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceFileSyncTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
