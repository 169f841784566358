// The revert of a local changeset's items: a file item reverts the workspace file its change
// item names (its rename path when it has one), asking first when the file changed; an item
// whose change item cannot be read stops the revert with nothing reverted, whatever its kind; a
// cancel of its progress reverts nothing.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vro/VROChangeEnum.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWLockProxy.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/services/VWXServices.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/msgdlg.h>

namespace TARNIX::VWX
{
// The changesets family's start-up: the local changeset nodes of the Delete case.
void InstallChangesetsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

// A local changeset's item as the changeset windows make it.
class CItemNode : public VWX::CNode, public VWX::IMappingLinkedItem
{
public:
    CItemNode(VWX::CNodeFactory* factory, VWX::TNodeType type, const char* path)
        : CNode(type, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"item", VWX::NODE_PROP_TREE_LEAF),
          m_pPath(path)
    {
    }
    CNodePtr GetLinkNode() override { return CNodePtr(); }
    bool GetChangeItem(VRO::TChangeItem& item) override
    {
        if (!m_pPath)
            return false;
        item.m_oPath.Parse(VCM::CString(m_pPath));
        return true;
    }

private:
    const char* m_pPath; // null: the change item cannot be read
};

class WorkspaceRevertItemsTest : public CWorkspaceTreeTest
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
        config.Update(&settings);
        config.Close();
        txn.Commit();
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        UseAccess(0x480);
        Workspace().SetReposViewProxy(m_pAccessView.GetObject());
    }
    void TearDown() override
    {
        m_aItems.clear();
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        CWorkspaceTreeTest::TearDown();
    }
    CNodePtr Item(VWX::TNodeType type, const char* path)
    {
        m_aItems.push_back(std::make_unique<CItemNode>(&Factory(), type, path));
        return CNodePtr(m_aItems.back().get());
    }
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
    bool CheckedOut(unsigned int id)
    {
        VCM::TObjectInvokeRef<VRW::CLockProxy> locks = Workspace().GetLockProxy(nullptr);
        return locks.IsOk() && locks->IsFileCheckedOut(id);
    }

    std::vector<std::unique_ptr<CItemNode>> m_aItems;
};

} // namespace

TEST_P(WorkspaceRevertItemsTest, AFileItemRevertsItsFileAndAnUnreadableItemStopsTheRevert)
{
    const unsigned int id = AddFile("a.txt", "stored a.txt\n");
    CModalHook hook;
    std::vector<wxString> told;
    int answer = wxID_YES;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        told.push_back(box ? box->GetMessage() : dialog->GetTitle());
        return answer;
    };
    ASSERT_TRUE(Factory().FileEdit(File("a.txt"), true));
    ASSERT_TRUE(CheckedOut(id));
    m_tRoots.WriteFile("ws/a.txt", "edits\n");
    told.clear();

    // Unreadable items of every kind stop it, the file item among them.
    for (VWX::TNodeType type :
         {VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, VWX::NODE_CURRENT_CHANGESET_DEL_FILE_ITEM,
          VWX::NODE_CURRENT_CHANGESET_FOLDER_ITEM, VWX::NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM})
    {
        VCM::CArray<CNodePtr> nodes;
        nodes.Add(Item(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, "/a.txt"));
        nodes.Add(Item(type, nullptr));
        told.clear();
        EXPECT_FALSE(Factory().FileRevert(nodes, true, true)) << type;
        ASSERT_EQ(told.size(), 1u) << type;
        EXPECT_NE(told[0].Find(L"cannot be reverted"), wxNOT_FOUND) << told[0];
        EXPECT_TRUE(CheckedOut(id));
    }

    // The file item: the changed file asks first; No keeps it, Yes reverts it.
    VCM::CArray<CNodePtr> item;
    item.Add(Item(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, "/a.txt"));
    told.clear();
    answer = wxID_NO;
    EXPECT_FALSE(Factory().FileRevert(item, true, true));
    EXPECT_EQ(told.size(), 1u);
    EXPECT_TRUE(CheckedOut(id));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/a.txt"), "edits\n");
    answer = wxID_YES;

    // A cancel of the progress: said so, nothing reverted.
    m_pConnection->m_aMessages.clear();
    m_pConnection->m_bCancelRequested = true;
    EXPECT_FALSE(Factory().FileRevert(item, true, true));
    m_pConnection->m_bCancelRequested = false;
    ASSERT_FALSE(m_pConnection->m_aMessages.empty());
    EXPECT_EQ(m_pConnection->m_aMessages.back().m_strText, L"File revert cancelled.");
    EXPECT_TRUE(CheckedOut(id));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/a.txt"), "edits\n");

    // The display's do-cancel setting, which the progress dialog turns on for every step that
    // may be cancelled, is no cancel: the revert goes through.
    m_pConnection->m_bCancel = true;
    EXPECT_TRUE(Factory().FileRevert(item, true, true));
    m_pConnection->m_bCancel = false;
    EXPECT_FALSE(CheckedOut(id));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/a.txt"), "stored a.txt\n");
}

// Delete of a local changeset, its files to be reverted: they go through the workspace's own
// revert, which asks its own question about a changed file, and then the changeset goes.
TEST_P(WorkspaceRevertItemsTest, DeletingAChangesetRevertsItsFilesThroughTheWorkspacesRevert)
{
    VWX::InstallChangesetsWindows(VWX::Services());
    const unsigned int id = AddFile("a.txt", "stored a.txt\n");
    VCM::CString changeID;
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        ASSERT_EQ(0u, proxy->CreateLocalChangeset(L"to go", changeID, VCM::CIdentity()));
        VCM::CFilePath path;
        path.Parse(VCM::CString(L"/a.txt"));
        ASSERT_EQ(0u,
                  proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr, changeID, false));
        ASSERT_EQ(0, proxy->Commit());
    }
    ASSERT_TRUE(CheckedOut(id));
    m_tRoots.WriteFile("ws/a.txt", "edits\n");
    const auto local = [&](VRO::TChange* found)
    {
        VCM::TObjectInvokeRef<VRW::CChangeEnum> changes = Workspace().GetLocalChanges();
        for (bool more = changes.IsOk() && changes->GetFirst(); more; more = changes->GetNext())
            if (changes->GetChange()->m_strChangeID == changeID)
            {
                if (found)
                    *found = *changes->GetChange();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(local(nullptr));
    // The changeset as My Changesets lists it.
    CNodePtr mine = Factory().GetMyChangesetsRow();
    ASSERT_TRUE(mine.IsOk());
    mine->Refresh(0, true, false);
    CNodePtr changeset;
    std::string listed;
    for (int i = 0; i < mine->GetChildren().GetSize(); ++i)
    {
        const CNodePtr& child = mine->GetChildren()[i];
        listed += Narrow(child->GetTreeTxt()) + ";";
        if (child.GetType() == VWX::NODE_CURRENT_CHANGESET &&
            Narrow(child->GetTreeTxt()).find("to go") != std::string::npos)
            changeset = child;
    }
    ASSERT_TRUE(changeset.IsOk()) << listed;
    changeset->Refresh(0, true, false);
    ASSERT_EQ(changeset->GetChildCount(), 1);

    CModalHook hook;
    std::vector<std::string> told;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        told.push_back(BoxText(dialog));
        return static_cast<int>(wxID_YES);
    };
    EXPECT_TRUE(changeset->OnTreeCmd(20166, VWX::CPerspectivePtr()));
    EXPECT_TRUE(WaitUntil([&] { return !local(nullptr); }, 30)) << ::testing::PrintToString(told);
    ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
    EXPECT_NE(told[0].find("Do you want to revert all files belonging to this current changeset?"),
              std::string::npos)
        << told[0];
    EXPECT_NE(told[1].find("contents have changed.  Proceed with Revert?"), std::string::npos)
        << told[1];
    EXPECT_FALSE(CheckedOut(id));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/a.txt"), "stored a.txt\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceRevertItemsTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
