// The revert of a local changeset's items: a file item reverts the workspace file its change
// item names (its rename path when it has one), asking first when the file changed; an item
// whose change item cannot be read stops the revert with nothing reverted, whatever its kind; a
// cancel of its progress reverts nothing.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vro/VROChangeEnum.h"
#include "vrw/VRWLockProxy.h"
#include "vwx/VWXTestSupport.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/msgdlg.h>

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

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceRevertItemsTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
