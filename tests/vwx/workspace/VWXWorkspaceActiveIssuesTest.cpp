// The active-issue question before local changes are recorded: asked only where the repository
// tracks issues, the option asks for it and the repository requires an issue type the
// workspace has no active issue of; never stopping the command; Cancel switching it off.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWLockProxy.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/services/VWXActiveIssueOpeners.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

// Drives the check-out and add commands of the node factory against a workspace whose database is
// set up to require an issue type. The selection window is replaced by a callback that notes each
// workspace ID in m_aAsked and returns m_nAnswer, so a test picks the answer before a command and
// counts the questions after it. Access decides which rights the workspace sees, and File turns a
// name into the node list the commands take.
class WorkspaceActiveIssuesTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> config(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord settings;
        ASSERT_TRUE(config.GetFirst(&settings, true));
        settings.Props.SetProperty(0, true);
        settings.NextChangeRef = 100;
        settings.RequiredIssueTypes.Add(3);
        config.Update(&settings);
        config.Close();
        txn.Commit();
        Access(0x480);
        // The test ends with this option off, so every run has to turn it on again.
        VRO::COptionsConfig().SetPromptActiveIssueCreate(true);
        // The issue array is left untouched: whatever the answer, no issue becomes selected here.
        VWX::Services().Get<VWX::CActiveIssueOpeners>().m_fSelection =
            [this](wxWindow*, VWX::CReposNodeFactory*, unsigned int workspace,
                   VCM::CArray<unsigned int>&)
        {
            m_aAsked.push_back(workspace);
            return m_nAnswer;
        };
    }
    void TearDown() override
    {
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        CWorkspaceTreeTest::TearDown();
    }
    // The fixture's own view goes back in before UseAccess runs; the view then found in
    // m_pAccessView is installed last.
    void Access(unsigned int access)
    {
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        UseAccess(access);
        Workspace().SetReposViewProxy(m_pAccessView.GetObject());
    }
    // Lists the root first, so files added since the last listing are found. An unknown name gives
    // an empty array.
    VCM::CArray<CNodePtr> File(const std::string& name)
    {
        Children(Root());
        VCM::CArray<CNodePtr> out;
        const VCM::CArray<CNodePtr>& children = Root()->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (Narrow(children[i]->GetTreeTxt()) == name)
                out.Add(children[i]);
        return out;
    }
    // Also false when no lock proxy can be had.
    bool CheckedOut(unsigned int id)
    {
        VCM::TObjectInvokeRef<VRW::CLockProxy> locks = Workspace().GetLockProxy(nullptr);
        return locks.IsOk() && locks->IsFileCheckedOut(id);
    }

    std::vector<unsigned int> m_aAsked;
    int m_nAnswer = wxID_CANCEL;
};

} // namespace

TEST_P(WorkspaceActiveIssuesTest, AskedWhereIssuesAreRequiredAndCancelSwitchesItOff)
{
    const unsigned int a = AddFile("a.txt", "a\n");
    const unsigned int b = AddFile("b.txt", "b\n");
    // Without issue tracking nothing is asked.
    EXPECT_TRUE(Factory().CheckActiveIssues());
    EXPECT_TRUE(m_aAsked.empty());

    // Bit 0x2 is the only change since the quiet check above: the option and required type 3 were
    // already in place.
    Access(0x480 | 0x2);
    m_nAnswer = wxID_ABORT; // closed otherwise: nothing changes
    ASSERT_TRUE(Factory().FileEdit(File("a.txt"), true));
    EXPECT_EQ(m_aAsked, std::vector<unsigned int>{Workspace().GetID()});
    EXPECT_TRUE(CheckedOut(a));
    EXPECT_TRUE(VRO::COptionsConfig().PromptActiveIssueCreate());

    // Cancel: the command goes on, and the option is off from then on.
    m_nAnswer = wxID_CANCEL;
    ASSERT_TRUE(Factory().FileEdit(File("b.txt"), true));
    // One question for a.txt and one for b.txt; the add below must leave the count at 2.
    EXPECT_EQ(m_aAsked.size(), 2u);
    EXPECT_TRUE(CheckedOut(b));
    EXPECT_FALSE(VRO::COptionsConfig().PromptActiveIssueCreate());
    m_tRoots.WriteFile("ws/new.txt", "new\n");
    Factory().FileAdd(File("new.txt"), true);
    EXPECT_EQ(m_aAsked.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceActiveIssuesTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);
