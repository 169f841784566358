// The file commands of the workspace tree through the item router: add, check-out, undo of a
// check-out, check-in and delete, each recorded and committed once; what the disk holds after
// each answer of their questions.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrw/VRWLockProxy.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxworkspace/VWXFileCommandParts.h"
#include "vwxworkspace/VWXFileMoveDlg.h"
#include "vwxworkspace/VWXMappingClientNodes.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

class WorkspaceFileCommandsTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        // The workspace had its first update, and the repository lets changes wait for the
        // server: commands record offline.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> config(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord settings;
        ASSERT_TRUE(config.GetFirst(&settings, true));
        settings.Props.SetProperty(0, true);
        settings.NextChangeRef = 100;
        config.Update(&settings);
        config.Close();
        txn.Commit();
        UseAccess(0x482);
        Workspace().SetReposViewProxy(m_pAccessView.GetObject());
    }
    void TearDown() override
    {
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        CWorkspaceTreeTest::TearDown();
    }
    // The root's child of that name after a refresh.
    CNodePtr Child(const std::string& name)
    {
        Children(Root());
        const VCM::CArray<CNodePtr>& children = Root()->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (Narrow(children[i]->GetTreeTxt()) == name)
                return children[i];
        return CNodePtr();
    }
    // The local change items recorded, as "type:path" in table order.
    std::vector<std::string> Items()
    {
        std::vector<std::string> out;
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            out.push_back(std::to_string(row.Type) + ":" + Narrow(row.Path.GeneratePath()));
        it.Close();
        txn.Commit();
        return out;
    }
    bool CheckedOut(unsigned int id)
    {
        VCM::TObjectInvokeRef<VRW::CLockProxy> locks = Workspace().GetLockProxy(nullptr);
        return locks.IsOk() && locks->IsFileCheckedOut(id);
    }
    bool Run(unsigned int id, CNodePtr node)
    {
        return Factory().OnMappingItemCmd(id, node, VWX::CPerspectivePtr());
    }
    static VCM::CArray<CNodePtr> List(std::initializer_list<CNodePtr> nodes)
    {
        VCM::CArray<CNodePtr> out;
        for (const CNodePtr& node : nodes)
            out.Add(node);
        return out;
    }
};

} // namespace

// Add records an unversioned file once; a path gone from the disk is refused with nothing
// recorded; a folder in the selection goes to the consistency wizard with mask 1.
TEST_P(WorkspaceFileCommandsTest, AddRoads)
{
    m_tRoots.WriteFile("ws/new.txt", "new\n");
    m_tRoots.WriteFile("ws/gone.txt", "gone\n");
    std::filesystem::create_directories(m_tRoots.Sub("ws/sub"));
    CNodePtr added = Child("new.txt");
    CNodePtr gone = Child("gone.txt");
    CNodePtr sub = Child("sub");
    ASSERT_EQ(added.GetType(), VWX::NODE_MAPPING_CLIENT_FILE);
    ASSERT_EQ(sub.GetType(), VWX::NODE_MAPPING_CLIENT_FOLDER);
    const size_t before = Items().size();

    std::filesystem::remove(m_tRoots.Sub("ws/gone.txt"));
    m_pNodeFrame->Messages();
    EXPECT_FALSE(Factory().FileAdd(List({gone}), false));
    const std::vector<std::string> warnings = m_pNodeFrame->Messages();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("gone.txt'. The file does not exist."), std::string::npos);
    EXPECT_EQ(Items().size(), before);

    // A folder hands the whole selection over; nothing is recorded here.
    std::vector<std::string> handed;
    unsigned int mask = 0;
    VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fConsistencyWizard =
        [&](wxWindow*, const VCM::CArray<VCM::CFilePath>& paths, VWX::CMappingNodeFactory*,
            const VCM::CString&, unsigned int m)
    {
        for (int i = 0; i < paths.GetCount(); ++i)
            handed.push_back(Narrow(paths[i].GeneratePath()));
        mask = m;
        return false;
    };
    EXPECT_FALSE(Factory().FileAdd(List({Child("new.txt"), Child("sub")}), false));
    VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fConsistencyWizard = nullptr;
    EXPECT_EQ(handed, (std::vector<std::string>{"/new.txt", "/sub"}));
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(Items().size(), before);

    EXPECT_TRUE(Run(20104, Child("new.txt")));
    std::vector<std::string> items = Items();
    ASSERT_EQ(items.size(), before + 1);
    EXPECT_NE(items.back().find("/new.txt"), std::string::npos);
    EXPECT_EQ(Child("new.txt").GetType(), VWX::NODE_MAPPING_FILE);
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/new.txt"), "new\n");
}

// An add of many files: the disk is looked at for all of them before anything is recorded, so
// one gone from the disk refuses the whole add with its warning; once it is back every file is
// recorded, in path order, through the look-ahead of the files.
TEST_P(WorkspaceFileCommandsTest, AddOfManyFilesLooksAtTheDiskFirst)
{
    const int count = 600;
    auto name = [](int i)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "f%03d.txt", i);
        return std::string(text);
    };
    for (int i = count - 1; i >= 0; --i)
        m_tRoots.WriteFile("ws/" + name(i), "file " + std::to_string(i) + "\n");
    Children(Root());
    VCM::CArray<CNodePtr> nodes;
    const VCM::CArray<CNodePtr>& children = Root()->GetChildren();
    for (int i = children.GetSize() - 1; i >= 0; --i)
        if (children[i].GetType() == VWX::NODE_MAPPING_CLIENT_FILE &&
            Narrow(children[i]->GetTreeTxt()).compare(0, 1, "f") == 0)
            nodes.Add(children[i]);
    ASSERT_EQ(nodes.GetCount(), count);
    const size_t before = Items().size();

    std::filesystem::remove(m_tRoots.Sub("ws/" + name(417)));
    const size_t shown = m_pNodeFrame->Messages().size();
    EXPECT_FALSE(Factory().FileAdd(nodes, false));
    const std::vector<std::string> warnings = m_pNodeFrame->Messages();
    ASSERT_EQ(warnings.size(), shown + 1);
    EXPECT_NE(warnings.back().find(name(417) + "'. The file does not exist."), std::string::npos);
    EXPECT_EQ(Items().size(), before);

    m_tRoots.WriteFile("ws/" + name(417), "back\n");
    EXPECT_TRUE(Factory().FileAdd(nodes, false));
    EXPECT_EQ(m_pNodeFrame->Messages().size(), shown + 1);
    const std::vector<std::string> items = Items();
    ASSERT_EQ(items.size(), before + count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(items[before + static_cast<size_t>(i)], "0:/" + name(i));
}

// Check-out, then undo: an unchanged file is undone without a question; a changed one asks,
// No keeps the check-out and the edits, Yes undoes it. A remembered answer asks nothing.
TEST_P(WorkspaceFileCommandsTest, CheckoutAndUndo)
{
    const unsigned int id = AddFile("e.txt", "stored e.txt\n");
    CModalHook hook;
    EXPECT_TRUE(Run(20169, Child("e.txt")));
    EXPECT_TRUE(CheckedOut(id));
    EXPECT_TRUE(hook.m_aShown.empty());

    EXPECT_TRUE(Run(20172, Child("e.txt")));
    EXPECT_FALSE(CheckedOut(id));
    EXPECT_TRUE(hook.m_aShown.empty());

    EXPECT_TRUE(Run(20169, Child("e.txt")));
    m_tRoots.WriteFile("ws/e.txt", "my edits\n");
    hook.m_fAnswer = [](wxDialog*) { return wxID_NO; };
    EXPECT_TRUE(Run(20172, Child("e.txt")));
    ASSERT_EQ(hook.m_aShown.size(), 1u);
    EXPECT_TRUE(CheckedOut(id));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/e.txt"), "my edits\n");

    hook.m_fAnswer = [](wxDialog*) { return wxID_YES; };
    EXPECT_TRUE(Factory().FileUndo(List({Child("e.txt")}), true));
    EXPECT_EQ(hook.m_aShown.size(), 2u);
    EXPECT_FALSE(CheckedOut(id));

    // Check-in of a file not checked out records nothing.
    const size_t before = Items().size();
    EXPECT_FALSE(Factory().FileCheckin(List({Child("e.txt")}), true));
    EXPECT_EQ(Items().size(), before);
}

// The reasons a refused file is told with, by call and result code.
TEST(WorkspaceFileRefusals, EachCallTellsItsReasons)
{
    using VWX::FileCmd::TRefusedCall;
    struct TCase
    {
        TRefusedCall m_eCall;
        unsigned int m_nResult;
        const char* m_pszText;
    };
    const TCase cases[] = {
        {TRefusedCall::ADD_FILE, 2, "Failed to add file '/w/a' - the file has already been added"},
        {TRefusedCall::ADD_FILE, 4, "Failed to add file '/w/a' - the local file does not exist"},
        {TRefusedCall::ADD_FILE, 1, "Failed to add file '/w/a' - an unexpected error occurred"},
        {TRefusedCall::ADD_FOLDER, 2,
         "Failed to add folder '/w/a' - the folder has already been added"},
        {TRefusedCall::ADD_FOLDER, 4,
         "Failed to add folder '/w/a' - the folder file does not exist"},
        {TRefusedCall::EDIT, 3,
         "Failed to edit file '/w/a' - the file is not under source control"},
        {TRefusedCall::EDIT, 4, "Failed to edit file '/w/a' - the local file does not exist"},
        {TRefusedCall::EDIT, 5, "Failed to edit file '/w/a' - the file is already checked out"},
        {TRefusedCall::EDIT, 12,
         "Failed to edit file '/w/a' - the file has a pending review on the server"},
        {TRefusedCall::EDIT, 13,
         "Failed to edit file '/w/a' - the file is part of a static shared folder"},
        {TRefusedCall::EDIT, 7, "Failed to edit file '/w/a' - an unexpected error occurred"},
        {TRefusedCall::CHECKIN, 3,
         "Failed to checkin file '/w/a' - the file is not under source control"},
        {TRefusedCall::CHECKIN, 4, "Failed to checkin file '/w/a' - the local file does not exist"},
        {TRefusedCall::CHECKIN, 7, "Failed to checkin file '/w/a' - the file is not checked out"},
        {TRefusedCall::CHECKIN, 8,
         "Failed to checkin file '/w/a' - unable to resolve one or more conflicts"},
        {TRefusedCall::CHECKIN, 5, "Failed to checkin file '/w/a' - an unexpected error occurred"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(
            std::string(VWX::FileCmd::RefusalText(c.m_eCall, c.m_nResult, L"/w/a").utf8_str()),
            c.m_pszText);
}

// Commands given through nodes that no longer say what the workspace holds: each refusal is
// told with its reason.
TEST_P(WorkspaceFileCommandsTest, RefusalsAreToldWithTheirReason)
{
    // What the main window was told since the last call.
    size_t seen = m_pNodeFrame->Messages().size();
    auto told = [&]
    {
        const std::vector<std::string> all = m_pNodeFrame->Messages();
        const std::vector<std::string> since(all.begin() + static_cast<long>(seen), all.end());
        seen = all.size();
        return since;
    };
    m_tRoots.WriteFile("ws/new.txt", "new\n");
    CNodePtr unversioned = Child("new.txt");
    EXPECT_TRUE(Factory().FileAdd(List({unversioned}), false));
    told();
    EXPECT_FALSE(Factory().FileAdd(List({unversioned}), false));
    EXPECT_EQ(told(), std::vector<std::string>{"warning: Failed to add file '" + RootText() +
                                               "/new.txt' - the file has already been added"});

    AddFile("e.txt", "stored e.txt\n");
    CNodePtr file = Child("e.txt");
    EXPECT_TRUE(Factory().FileEdit(List({file}), false));
    told();
    EXPECT_FALSE(Factory().FileEdit(List({file}), false));
    EXPECT_EQ(told(), std::vector<std::string>{"warning: Failed to edit file '" + RootText() +
                                               "/e.txt' - the file is already checked out"});

    CNodePtr out = Child("e.txt");
    EXPECT_TRUE(Factory().FileUndo(List({out}), false));
    told();
    Factory().FileCheckin(List({out}), false);
    EXPECT_EQ(told(), std::vector<std::string>{"warning: Failed to checkin file '" + RootText() +
                                               "/e.txt' - the file is not checked out"});
    Factory().FileUndo(List({out}), false);
    EXPECT_EQ(told(), std::vector<std::string>{"warning: Failed to undo checkout for '/e.txt'"});
}

// Delete: Cancel does nothing; No records the deletion and keeps the disk; Yes removes the
// unversioned items too, a link as a link (its target stays).
TEST_P(WorkspaceFileCommandsTest, DeleteAnswers)
{
    AddFile("keep.txt", "keep\n");
    AddFile("drop.txt", "drop\n");
    m_tRoots.WriteFile("outside.txt", "not ours\n");
    ASSERT_EQ(::symlink(m_tRoots.Sub("outside.txt").c_str(), (RootText() + "/link.txt").c_str()),
              0);
    m_tRoots.WriteFile("ws/loose.txt", "loose\n");
    const size_t before = Items().size();
    CModalHook hook;

    hook.m_fAnswer = [](wxDialog*) { return wxID_CANCEL; };
    EXPECT_FALSE(Run(20166, Child("keep.txt")) && Items().size() != before);
    EXPECT_EQ(Items().size(), before);
    ASSERT_EQ(hook.m_aShown.size(), 1u);

    hook.m_fAnswer = [](wxDialog*) { return wxID_NO; };
    EXPECT_TRUE(Factory().FileDelete(List({Child("keep.txt"), Child("loose.txt")}), true));
    EXPECT_EQ(Items().size(), before + 1);
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/keep.txt"), "keep\n");
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/loose.txt"), "loose\n");

    hook.m_fAnswer = [](wxDialog*) { return wxID_YES; };
    EXPECT_TRUE(Factory().FileDelete(
        List({Child("drop.txt"), Child("link.txt"), Child("loose.txt")}), true));
    EXPECT_EQ(Items().size(), before + 2);
    EXPECT_FALSE(std::filesystem::exists(RootText() + "/drop.txt"));
    EXPECT_FALSE(std::filesystem::is_symlink(RootText() + "/link.txt"));
    EXPECT_FALSE(std::filesystem::exists(RootText() + "/loose.txt"));
    EXPECT_EQ(CTempDir::ReadFile(m_tRoots.Sub("outside.txt")), "not ours\n");
}

// Several files chosen in the folder's list: enabled only while each file allows it, checked
// out together through the router; without the right to change files nothing is enabled.
TEST_P(WorkspaceFileCommandsTest, SeveralFilesThroughTheFolderList)
{
    const unsigned int a = AddFile("a.txt", "stored a.txt\n");
    const unsigned int b = AddFile("b.txt", "stored b.txt\n");
    VCM::CArray<CNodePtr> both = List({Child("a.txt"), Child("b.txt")});
    EXPECT_TRUE(Root()->OnListMultiUpdateUI(20169, both));
    EXPECT_FALSE(Root()->OnListMultiUpdateUI(20172, both));
    EXPECT_FALSE(Root()->OnListMultiUpdateUI(20110, both));
    EXPECT_TRUE(Root()->OnListMultiUpdateUI(20169, VCM::CArray<CNodePtr>()));
    EXPECT_TRUE(Root()->OnListMultiCmd(20169, both, VWX::CPerspectivePtr()));
    EXPECT_TRUE(CheckedOut(a));
    EXPECT_TRUE(CheckedOut(b));
    both = List({Child("a.txt"), Child("b.txt")});
    EXPECT_FALSE(Root()->OnListMultiUpdateUI(20169, both));
    EXPECT_TRUE(Root()->OnListMultiUpdateUI(20172, both));
    // One file checked out, one not: neither command for both.
    CModalHook hook;
    EXPECT_TRUE(Child("a.txt")->OnTreeCmd(20172, VWX::CPerspectivePtr()));
    EXPECT_FALSE(CheckedOut(a));
    both = List({Child("a.txt"), Child("b.txt")});
    EXPECT_FALSE(Root()->OnListMultiUpdateUI(20169, both));
    EXPECT_FALSE(Root()->OnListMultiUpdateUI(20172, both));

    UseAccess(0x402);
    Workspace().SetReposViewProxy(m_pAccessView.GetObject());
    for (unsigned int id : {20166u, 20169u, 20170u, 20172u})
        EXPECT_FALSE(Child("a.txt")->OnTreeUpdateUI(id)) << id;
}

// Revert: a changed file asks first (No keeps it all); Yes brings the stored revision back in
// a background task, the window going on meanwhile. An added file asks whether it goes from
// the disk too.
TEST_P(WorkspaceFileCommandsTest, RevertInTheBackground)
{
    const unsigned int id = AddFile("r.txt", "stored r.txt\n");
    CModalHook hook;
    EXPECT_TRUE(Run(20169, Child("r.txt")));
    m_tRoots.WriteFile("ws/r.txt", "edits\n");
    hook.m_fAnswer = [](wxDialog*) { return wxID_NO; };
    EXPECT_TRUE(Run(20174, Child("r.txt")));
    ASSERT_EQ(hook.m_aShown.size(), 1u);
    EXPECT_TRUE(CheckedOut(id));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/r.txt"), "edits\n");

    hook.m_fAnswer = [](wxDialog*) { return wxID_YES; };
    EXPECT_TRUE(Run(20174, Child("r.txt")));
    EXPECT_TRUE(
        PumpUntil([&] { return !VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()); }));
    EXPECT_FALSE(CheckedOut(id));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/r.txt"), "stored r.txt\n");

    // An added file: No keeps it on disk, Yes removes it.
    m_tRoots.WriteFile("ws/added.txt", "added\n");
    ASSERT_TRUE(Factory().FileAdd(List({Child("added.txt")}), false));
    hook.m_aShown.clear();
    hook.m_fAnswer = [](wxDialog*) { return wxID_NO; };
    EXPECT_TRUE(Factory().FileRevert(List({Child("added.txt")}), true, true));
    EXPECT_EQ(hook.m_aShown.size(), 1u);
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/added.txt"), "added\n");
    EXPECT_EQ(Child("added.txt").GetType(), VWX::NODE_MAPPING_CLIENT_FILE);
    ASSERT_TRUE(Factory().FileAdd(List({Child("added.txt")}), false));
    hook.m_fAnswer = [](wxDialog*) { return wxID_YES; };
    EXPECT_TRUE(Factory().FileRevert(List({Child("added.txt")}), true, true));
    EXPECT_FALSE(std::filesystem::exists(RootText() + "/added.txt"));
}

// The revert of a folder asks only when a file of it changed: an unchanged check-out is
// reverted without a question, an edited one asks first, and an added file asks whether to
// delete what was added, naming the folder.
TEST_P(WorkspaceFileCommandsTest, RevertOfAFolderAsksOnlyWhenItsContentChanged)
{
    const unsigned int dir = AddFolder("dir");
    const unsigned int id = AddFile("f.txt", "stored f.txt\n", dir);
    CModalHook hook;
    auto folder = [&] { return List({Child("dir")}); };
    auto checkout = [&]
    {
        VCM::CArray<CNodePtr> nodes = folder();
        hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
        ASSERT_TRUE(Factory().FileEdit(nodes, true));
        ASSERT_TRUE(CheckedOut(id));
        hook.m_aShown.clear();
    };
    checkout();
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_NO); };
    EXPECT_TRUE(Factory().FileRevert(folder(), true, true));
    EXPECT_TRUE(hook.m_aShown.empty());
    EXPECT_FALSE(CheckedOut(id));

    checkout();
    m_tRoots.WriteFile("ws/dir/f.txt", "edits\n");
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_NO); };
    EXPECT_FALSE(Factory().FileRevert(folder(), true, true));
    EXPECT_EQ(hook.m_aShown.size(), 1u);
    EXPECT_TRUE(CheckedOut(id));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/dir/f.txt"), "edits\n");
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_YES); };
    EXPECT_TRUE(Factory().FileRevert(folder(), true, true));
    EXPECT_FALSE(CheckedOut(id));

    m_tRoots.WriteFile("ws/dir/new.txt", "new\n");
    Children(Child("dir"));
    VWX::CMappingFolderNodePtr sub(Child("dir"));
    ASSERT_TRUE(sub.IsOk());
    CNodePtr added;
    for (int i = 0; i < sub->GetChildren().GetSize(); ++i)
        if (Narrow(sub->GetChildren()[i]->GetTreeTxt()) == "new.txt")
            added = sub->GetChildren()[i];
    ASSERT_TRUE(added.IsOk());
    ASSERT_TRUE(Factory().FileAdd(List({added}), false));
    hook.m_aShown.clear();
    std::vector<wxString> texts;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        texts.push_back(dialog->GetTitle());
        return static_cast<int>(wxID_NO);
    };
    EXPECT_TRUE(Factory().FileRevert(folder(), true, true));
    EXPECT_EQ(texts, std::vector<wxString>{L"Revert Files"});
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/dir/new.txt"), "new\n");
}

// Up to 500 nodes the revert looks at each file before it asks: one edited file among them
// asks the revert question alone, and no question about added files follows. Above 500 it asks both
// questions without looking, and Cancel at the second reverts nothing.
TEST_P(WorkspaceFileCommandsTest, RevertQuestionsAt500And501Nodes)
{
    for (int i = 0; i < 501; ++i)
    {
        const std::string name = "q" + std::to_string(i) + ".txt";
        AddFile(name, ("stored " + name + "\n").c_str());
    }
    m_tRoots.WriteFile("ws/q0.txt", "edits\n");
    Children(Root());
    VCM::CArray<CNodePtr> nodes;
    const VCM::CArray<CNodePtr>& children = Root()->GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
        if (children[i].GetType() == VWX::NODE_MAPPING_FILE &&
            Narrow(children[i]->GetTreeTxt()) != "q500.txt")
            nodes.Add(children[i]);
    ASSERT_EQ(nodes.GetCount(), 500);
    CModalHook hook;
    std::vector<wxString> titles;
    std::vector<int> answers;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        titles.push_back(dialog->GetTitle());
        const int answer = answers.empty() ? static_cast<int>(wxID_CANCEL) : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    };
    // Yes to the revert question; no file was added, so nothing else is asked.
    answers = {wxID_YES, wxID_CANCEL};
    Factory().FileRevert(nodes, false, true);
    EXPECT_EQ(titles.size(), 1u);
    EXPECT_FALSE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()));

    titles.clear();
    nodes.Add(Child("q500.txt"));
    answers = {wxID_YES, wxID_CANCEL};
    EXPECT_FALSE(Factory().FileRevert(nodes, false, true));
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[1], L"Revert Files");
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/q0.txt"), "edits\n");
    EXPECT_FALSE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()));

    // While another task holds the workspace the revert says so and asks nothing.
    std::vector<std::string> texts;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        texts.push_back(BoxText(dialog));
        return static_cast<int>(wxID_OK);
    };
    ASSERT_TRUE(VWX::CWorkspaceNodeFactory::BeginLongTask(&Workspace()));
    EXPECT_FALSE(Factory().FileRevert(nodes, false, true));
    VWX::CWorkspaceNodeFactory::EndLongTask(&Workspace());
    EXPECT_EQ(texts, std::vector<std::string>{"Another task is still running on this workspace."});
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/q0.txt"), "edits\n");
}

// Lock and unlock a checked-out file through its own node; a deleted file is reinstated as a
// versioned one without a question.
TEST_P(WorkspaceFileCommandsTest, LockUnlockAndReinstate)
{
    AddFile("l.txt", "stored l.txt\n");
    CModalHook hook;
    ASSERT_TRUE(Run(20169, Child("l.txt")));
    VWX::CMappingFileNodePtr file(Child("l.txt"));
    ASSERT_TRUE(file.IsOk());
    EXPECT_FALSE(file->IsLockedByMe());
    EXPECT_TRUE(file->OnTreeUpdateUI(20189));
    EXPECT_FALSE(file->OnTreeUpdateUI(20190));
    EXPECT_TRUE(file->OnTreeCmd(20189, VWX::CPerspectivePtr()));
    file = Child("l.txt");
    EXPECT_TRUE(file->IsLockedByMe());
    EXPECT_FALSE(file->OnTreeUpdateUI(20189));
    EXPECT_TRUE(file->OnTreeUpdateUI(20190));
    EXPECT_TRUE(file->OnTreeCmd(20190, VWX::CPerspectivePtr()));
    file = Child("l.txt");
    EXPECT_FALSE(file->IsLockedByMe());

    AddFile("gone.txt", "stored gone.txt\n");
    hook.m_fAnswer = [](wxDialog*) { return wxID_YES; };
    ASSERT_TRUE(Factory().FileDelete(List({Child("gone.txt")}), true));
    EXPECT_FALSE(std::filesystem::exists(RootText() + "/gone.txt"));
    CNodePtr deleted = Child("gone.txt");
    ASSERT_EQ(deleted.GetType(), VWX::NODE_MAPPING_DEL_FILE);
    hook.m_aShown.clear();
    EXPECT_TRUE(deleted->OnTreeCmd(20192, VWX::CPerspectivePtr()));
    EXPECT_TRUE(hook.m_aShown.empty());
    EXPECT_EQ(Child("gone.txt").GetType(), VWX::NODE_MAPPING_FILE);
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/gone.txt"), "stored gone.txt\n");
}

// Move: into a folder node, a rename of one item, and the refusals that change nothing: an
// existing target, "." and "..", a folder into its own subfolder.
TEST_P(WorkspaceFileCommandsTest, MoveAndItsRefusals)
{
    AddFile("m.txt", "stored m.txt\n");
    AddFile("taken.txt", "stored taken.txt\n");
    const unsigned int dir = AddFolder("dir");
    AddFolder("inner", dir);
    m_tRoots.WriteFile("ws/loose.txt", "loose\n");
    const size_t before = Items().size();
    for (const wchar_t* refused : {L"/taken.txt", L"/dir/../x.txt", L"/./x.txt", L"/m.txt/.."})
    {
        SCOPED_TRACE(Narrow(refused));
        EXPECT_FALSE(Factory().FileMoveTo(List({Child("m.txt")}), true, refused));
        EXPECT_EQ(Items().size(), before);
        EXPECT_EQ(CTempDir::ReadFile(RootText() + "/m.txt"), "stored m.txt\n");
        EXPECT_EQ(CTempDir::ReadFile(RootText() + "/taken.txt"), "stored taken.txt\n");
    }
    EXPECT_FALSE(Factory().FileMoveTo(List({Child("dir")}), true, L"/dir/inner/dir"));
    EXPECT_EQ(Items().size(), before);

    EXPECT_TRUE(Factory().FileMoveTo(List({Child("m.txt")}), true, L"/renamed.txt"));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/renamed.txt"), "stored m.txt\n");
    EXPECT_FALSE(std::filesystem::exists(RootText() + "/m.txt"));
    EXPECT_EQ(Child("renamed.txt").GetType(), VWX::NODE_MAPPING_FILE);

    // Two items into the folder: the versioned one recorded, the unversioned one on disk.
    EXPECT_TRUE(
        Factory().FileMove(List({Child("renamed.txt"), Child("loose.txt")}), true, Child("dir")));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/dir/renamed.txt"), "stored m.txt\n");
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/dir/loose.txt"), "loose\n");
    EXPECT_FALSE(std::filesystem::exists(RootText() + "/loose.txt"));
}

// The move dialog of the file's own command: preset with the file's path, shown whole; Cancel
// moves nothing; a typed name renames.
TEST_P(WorkspaceFileCommandsTest, MoveDialog)
{
    AddFile("d.txt", "stored d.txt\n");
    CModalHook hook;
    std::string preset, cut = "not shown";
    hook.m_fAnswer = [](wxDialog* dialog)
    { return dynamic_cast<VWX::CFileMoveDlg*>(dialog) ? int(wxID_NONE) : int(wxID_OK); };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* move = dynamic_cast<VWX::CFileMoveDlg*>(dialog);
        ASSERT_NE(move, nullptr);
        preset = Narrow(move->GetValue());
        SettleScreen();
        cut = CutShort(move);
        Screenshot(move, "workspace-move-dialog");
        dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_TRUE(Child("d.txt")->OnTreeCmd(20208, VWX::CPerspectivePtr()));
    EXPECT_EQ(preset, "/d.txt");
    EXPECT_EQ(cut, "");
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/d.txt"), "stored d.txt\n");

    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("edtDirectory")));
        ASSERT_NE(field, nullptr);
        field->SetValue(L"/e.txt");
        dialog->EndModal(wxID_OK);
    };
    EXPECT_TRUE(Child("d.txt")->OnTreeCmd(20208, VWX::CPerspectivePtr()));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/e.txt"), "stored d.txt\n");
    EXPECT_FALSE(std::filesystem::exists(RootText() + "/d.txt"));
}

// More than 10 paths show the progress of the records on the workspace's connection, ended
// when the command ends; 10 show none.
TEST_P(WorkspaceFileCommandsTest, ProgressForMoreThanTenPaths)
{
    for (int count : {10, 11})
    {
        SCOPED_TRACE(count);
        VCM::CArray<CNodePtr> nodes;
        for (int i = 0; i < count; ++i)
            m_tRoots.WriteFile("ws/p" + std::to_string(count) + "_" + std::to_string(i) + ".txt",
                               "new\n");
        Children(Root());
        const VCM::CArray<CNodePtr>& children = Root()->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (children[i].GetType() == VWX::NODE_MAPPING_CLIENT_FILE &&
                Narrow(children[i]->GetTreeTxt()).rfind("p" + std::to_string(count) + "_", 0) == 0)
                nodes.Add(children[i]);
        ASSERT_EQ(nodes.GetCount(), count);
        m_pConnection->m_aTitles.clear();
        EXPECT_TRUE(Factory().FileAdd(nodes, true));
        EXPECT_EQ(m_pConnection->m_aTitles,
                  count > 10 ? std::vector<std::wstring>{L"Creating change records"}
                             : std::vector<std::wstring>{});
        EXPECT_EQ(m_pConnection->m_nBegun, 0);
        EXPECT_EQ(m_pConnection->m_nMultiBegun, 0);
    }
}

// Copy and cut put the nodes that allow it on the node clipboard, cut marked; a selection
// of which none may be copied empties it.
TEST_P(WorkspaceFileCommandsTest, CopyAndCutFillTheNodeClipboard)
{
    AddFile("c.txt", "stored c.txt\n");
    AddFile("d.txt", "stored d.txt\n");
    CNodePtr c = Child("c.txt"), d = Child("d.txt");
    CNodePtr root(Root());
    ASSERT_TRUE(c->CanCopy());
    ASSERT_FALSE(root->CanCopy());
    VCM::CArray<CNodePtr> clip;
    bool cut = true;
    EXPECT_TRUE(Factory().OnMappingItemMultiCmd(20171, List({c, root, d}), VWX::CPerspectivePtr()));
    m_pNodeFrame->GetCopyNodes(clip, cut);
    ASSERT_EQ(clip.GetSize(), 2);
    EXPECT_TRUE(clip[0] == c && clip[1] == d);
    EXPECT_FALSE(cut);
    EXPECT_TRUE(Factory().OnMappingItemMultiCmd(20301, List({d}), VWX::CPerspectivePtr()));
    m_pNodeFrame->GetCopyNodes(clip, cut);
    ASSERT_EQ(clip.GetSize(), 1);
    EXPECT_TRUE(cut);
    EXPECT_TRUE(m_pNodeFrame->IsNodeBeingCut(d));
    EXPECT_TRUE(Factory().OnMappingItemMultiCmd(20171, List({root}), VWX::CPerspectivePtr()));
    EXPECT_FALSE(m_pNodeFrame->HaveCopiedItems());
}

// The router answers only for the commands it carries out.
TEST_P(WorkspaceFileCommandsTest, RouterPassesOthersOn)
{
    AddFile("r.txt", "stored r.txt\n");
    for (unsigned int id : {20110u, 20111u, 20130u, 20165u, 20195u, 1u})
        EXPECT_FALSE(Run(id, Child("r.txt"))) << id;
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceFileCommandsTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
