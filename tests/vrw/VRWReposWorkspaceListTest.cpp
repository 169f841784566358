#include "VRWWorkspaceListFixture.h"

#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::TEST
{

namespace
{

// The repository proxy's own workspace list: made on first use, kept, reloaded by Refresh,
// given back by Closedown.
class CReposWorkspaceListTest : public CWorkspaceListFixture
{
protected:
    void TearDown() override
    {
        m_pReposView->Closedown();
        CWorkspaceListFixture::TearDown();
    }
    VRO::CReposViewProxy& Repos() { return *m_pReposView.GetObject(); }
    // The connection database goes away (no list can be read) and comes back.
    void DropConnectDB() { m_pConnectDB.reset(); }
    void RestoreConnectDB()
    {
        MakeConnectDB();
        ASSERT_TRUE(m_pConnectDB->Initialise());
        m_pConnectDB->Detach();
    }
};

TEST_F(CReposWorkspaceListTest, MadeOnceKeptReloadedAndGivenBack)
{
    const VDB::TMappingRecord alpha = AddDefinition(m_tRoots.Sub("a"), L"Alpha");
    const unsigned int unlisted = m_pReposView->GetRefCount();

    VRW::CWorkspaceEnum* list = Repos().GetWorkspaceEnum();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Repos().GetWorkspaceEnum(), list);
    ASSERT_EQ(list->GetCount(), 1);
    VCM::TObjectRef<VRW::CWorkspace> first = list->GetWorkspaceByID(alpha.ID);
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(first.GetObject()->GetReposViewProxy(), m_pReposView.GetObject());

    // Refresh reads the definitions again: known workspaces keep their objects.
    const VDB::TMappingRecord beta = AddDefinition(m_tRoots.Sub("b"), L"beta");
    Repos().Refresh();
    ASSERT_EQ(Repos().GetWorkspaceEnum(), list);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetWorkspaceByID(alpha.ID), first);
    EXPECT_TRUE(list->GetWorkspaceByID(beta.ID).IsOk());

    // Closedown gives back the list and with it the workspaces' references on the proxy.
    first = VCM::TObjectRef<VRW::CWorkspace>();
    Repos().Closedown();
    EXPECT_EQ(m_pReposView->GetRefCount(), unlisted);
    VRW::CWorkspaceEnum* again = Repos().GetWorkspaceEnum();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCount(), 2);
}

TEST_F(CReposWorkspaceListTest, AListThatCannotBeReadIsNotKept)
{
    AddDefinition(m_tRoots.Sub("a"), L"Alpha");
    const unsigned int unlisted = m_pReposView->GetRefCount();
    DropConnectDB();
    EXPECT_EQ(Repos().GetWorkspaceEnum(), nullptr);
    RestoreConnectDB();
    VRW::CWorkspaceEnum* list = Repos().GetWorkspaceEnum();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 1);

    // A reload that fails drops the list; the next call builds a fresh one.
    DropConnectDB();
    Repos().Refresh();
    EXPECT_EQ(m_pReposView->GetRefCount(), unlisted);
    EXPECT_EQ(Repos().GetWorkspaceEnum(), nullptr);
    RestoreConnectDB();
    list = Repos().GetWorkspaceEnum();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 1);
}

// A proxy destroyed while its list still holds workspaces leaves them without a proxy.
TEST_F(CReposWorkspaceListTest, ADestroyedProxyLeavesItsWorkspacesWithoutOne)
{
    const VDB::TMappingRecord alpha = AddDefinition(m_tRoots.Sub("a"), L"Alpha");
    VDB::TUserReposRecord row;
    row.ConnectionID = 1;
    row.ReposID = 7;
    row.Name = L"repo";
    auto* repos = new VRO::CReposViewProxy(m_pConnection.GetObject(), row);
    repos->AddRef();
    VRW::CWorkspaceEnum* list = repos->GetWorkspaceEnum();
    ASSERT_NE(list, nullptr);
    VCM::TObjectRef<VRW::CWorkspace> kept = list->GetWorkspaceByID(alpha.ID);
    ASSERT_TRUE(kept.IsOk());
    // The workspaces' references are given back by hand, as a connection that never closed
    // down would leave them, so that the last reference destroys the proxy.
    const unsigned int held = repos->GetRefCount();
    for (unsigned int i = 1; i < held; ++i)
        repos->ReleaseRef();
    repos->ReleaseRef();
    EXPECT_EQ(kept.GetObject()->GetReposViewProxy(), nullptr);
}

} // namespace

} // namespace TARNIX::TEST
