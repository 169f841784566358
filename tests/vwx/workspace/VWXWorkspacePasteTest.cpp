// Paste into a workspace folder: copied files land on disk and are recorded as adds or edits
// of the targets by each answer of the replace question; a file is never copied onto itself,
// whatever spelling or link leads to it; links at targets are replaced, never written through;
// a cut moves the items inside their own workspace only.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrw/VRWLockProxy.h"
#include "vwx/VWXTestSupport.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXYesToAllDlg.h"

#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <unistd.h>

#include <deque>
#include <filesystem>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

// What the paste logs, errors only.
class CPasteLog : public wxLog
{
public:
    std::vector<std::string> m_aErrors;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        if (level <= wxLOG_Error)
            m_aErrors.push_back(text.ToStdString());
    }
};

class WorkspacePasteTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        m_pOuterLog = wxLog::SetActiveTarget(&m_oLog);
        // The workspace had its first update: commands record offline.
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
        wxLog::SetActiveTarget(m_pOuterLog);
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        CWorkspaceTreeTest::TearDown();
    }
    // The child of that name after a refresh (the root's by default).
    CNodePtr Child(const std::string& name, CNodePtr parent = CNodePtr())
    {
        if (!parent.IsOk())
            parent = CNodePtr(Root());
        Children(parent);
        const VCM::CArray<CNodePtr>& children = parent->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
        {
            const std::string text = Narrow(children[i]->GetTreeTxt());
            if (text == name || text.rfind(name + " [", 0) == 0)
                return children[i];
        }
        return CNodePtr();
    }
    // The local change items, "type:path", in table order.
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
    void Copy(std::initializer_list<CNodePtr> nodes, bool cut = false)
    {
        VCM::CArray<CNodePtr> list;
        for (const CNodePtr& node : nodes)
            list.Add(node);
        wxGetApp().GetFrame()->SetCopyNodes(list, cut);
    }
    // Pastes into the folder node, answering the questions in turn; the questions asked.
    std::vector<std::string> Paste(CNodePtr folder, std::deque<int> answers)
    {
        CModalHook hook;
        std::vector<std::string> asked;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("txtMsg"))))
                asked.push_back(text->GetLabel().ToStdString());
            if (!dynamic_cast<VWX::CYesToAllDlg*>(dialog))
                return static_cast<int>(wxID_YES);
            if (answers.empty())
            {
                ADD_FAILURE() << "an unexpected question";
                return static_cast<int>(VWX::CYesToAllDlg::ANSWER_NO);
            }
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        };
        folder->DoEditPaste();
        EXPECT_TRUE(answers.empty()) << answers.size() << " answers left";
        return asked;
    }
    std::string Disk(const std::string& path) { return CTempDir::ReadFile(RootText() + path); }
    // The errors logged since the last call.
    std::vector<std::string> Errors()
    {
        wxLog::FlushActive();
        std::vector<std::string> errors;
        errors.swap(m_oLog.m_aErrors);
        return errors;
    }
    CPasteLog m_oLog;
    wxLog* m_pOuterLog = nullptr;
    static VCM::CArray<CNodePtr> One(const CNodePtr& node)
    {
        VCM::CArray<CNodePtr> list;
        list.Add(node);
        return list;
    }
};

} // namespace

// The targets of one paste in every state, each question answered in turn: a versioned one
// checked out and overwritten, a checked-out one checked in first, a deleted one reinstated,
// an unversioned one added and overwritten, an absent one added. No leaves a target alone.
TEST_P(WorkspacePasteTest, EveryTargetStateAndAnswer)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "n.txt"})
        AddFile(name, (std::string("new ") + name + "\n").c_str());
    const unsigned int dest = AddFolder("dest");
    const unsigned int a = AddFile("a.txt", "old a\n", dest);
    const unsigned int b = AddFile("b.txt", "old b\n", dest);
    AddFile("c.txt", "old c\n", dest);
    AddFile("n.txt", "old n\n", dest);
    m_tRoots.WriteFile("ws/dest/e.txt", "loose e\n");
    CNodePtr destNode = Child("dest");
    ASSERT_TRUE(destNode.IsOk());
    // b checked out with edits of its own; c deleted.
    ASSERT_TRUE(Factory().FileEdit(One(Child("b.txt", destNode)), true));
    m_tRoots.WriteFile("ws/dest/b.txt", "b edited\n");
    CModalHook deleting;
    deleting.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_NO); };
    ASSERT_TRUE(Factory().FileDelete(One(Child("c.txt", destNode)), true));
    ASSERT_EQ(Child("c.txt", destNode).GetType(), VWX::NODE_MAPPING_DEL_FILE);
    const size_t before = Items().size();

    Copy({Child("a.txt"), Child("b.txt"), Child("c.txt"), Child("d.txt"), Child("e.txt"),
          Child("n.txt")});
    // a: Yes; b: Yes to all (replace); c: Yes (reinstate); e: Yes (adopt); n: replaced without
    // a question (Yes to all); d is new.
    const std::vector<std::string> asked =
        Paste(Child("dest"), {VWX::CYesToAllDlg::ANSWER_YES, VWX::CYesToAllDlg::ANSWER_YES_TO_ALL,
                              VWX::CYesToAllDlg::ANSWER_YES, VWX::CYesToAllDlg::ANSWER_YES});
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "The file '/dest/a.txt' already exists. Would you like to replace it?",
                         "The file '/dest/b.txt' already exists. Would you like to replace it?",
                         "The file '/dest/c.txt' already exists but is deleted. Would you like "
                         "to reinstate it?",
                         "The file '/dest/e.txt' already exists but is not controlled by Tarnix. "
                         "Would you like to replace it?"}));
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "n.txt"})
        EXPECT_EQ(Disk(std::string("/dest/") + name), std::string("new ") + name + "\n") << name;
    EXPECT_TRUE(CheckedOut(a));
    EXPECT_TRUE(CheckedOut(b));
    // The sources stay as they were, and the clipboard keeps them for another paste.
    EXPECT_EQ(Disk("/a.txt"), "new a.txt\n");
    EXPECT_EQ(wxGetApp().GetFrame()->GetCopyNodes().GetCount(), 6);
    const std::vector<std::string> items = Items();
    EXPECT_GT(items.size(), before);
    for (const char* added : {"/dest/d.txt", "/dest/e.txt"})
        EXPECT_NE(std::find_if(items.begin(), items.end(),
                               [&](const std::string& item)
                               { return item.find(added) != std::string::npos; }),
                  items.end())
            << added;

    // No and No to all leave every target as it is.
    m_tRoots.WriteFile("a.txt", "newer a\n");
    m_tRoots.WriteFile("ws/a.txt", "newer a\n");
    m_tRoots.WriteFile("ws/n.txt", "newer n\n");
    Copy({Child("a.txt"), Child("n.txt")});
    Paste(Child("dest"), {VWX::CYesToAllDlg::ANSWER_NO, VWX::CYesToAllDlg::ANSWER_NO_TO_ALL});
    EXPECT_EQ(Disk("/dest/a.txt"), "new a.txt\n");
    EXPECT_EQ(Disk("/dest/n.txt"), "new n.txt\n");
}

// Never onto itself: the same folder, another spelling through a link to the folder, a hard
// link; a symbolic link at the target is replaced, its target outside untouched.
TEST_P(WorkspacePasteTest, NeverOntoItselfNorThroughALink)
{
    AddFile("s.txt", "source\n");
    const unsigned int dest = AddFolder("dest");
    AddFile("h.txt", "hard\n", dest);
    AddFile("l.txt", "old l\n", dest);
    AddFile("h.txt", "hard\n");
    AddFile("l.txt", "new l\n");
    // dest/h.txt is the same file as /h.txt; dest/l.txt a link to a file outside.
    std::filesystem::remove(RootText() + "/dest/h.txt");
    ASSERT_EQ(::link((RootText() + "/h.txt").c_str(), (RootText() + "/dest/h.txt").c_str()), 0);
    m_tRoots.WriteFile("outside.txt", "not ours\n");
    std::filesystem::remove(RootText() + "/dest/l.txt");
    ASSERT_EQ(::symlink(m_tRoots.Sub("outside.txt").c_str(), (RootText() + "/dest/l.txt").c_str()),
              0);
    Errors();

    Copy({Child("s.txt")});
    Paste(CNodePtr(Root()), {});
    EXPECT_EQ(Disk("/s.txt"), "source\n");
    std::vector<std::string> errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("You cannot copy a file onto itself."), std::string::npos);

    Copy({Child("h.txt"), Child("l.txt")});
    Paste(Child("dest"), {VWX::CYesToAllDlg::ANSWER_YES_TO_ALL});
    errors = Errors();
    EXPECT_NE(std::find_if(errors.begin(), errors.end(),
                           [](const std::string& e) {
                               return e.find(
                                          "'/dest/h.txt'. You cannot copy a file onto itself.") !=
                                      std::string::npos;
                           }),
              errors.end());
    EXPECT_EQ(Disk("/h.txt"), "hard\n");
    EXPECT_EQ(CTempDir::ReadFile(m_tRoots.Sub("outside.txt")), "not ours\n");
    EXPECT_FALSE(std::filesystem::is_symlink(RootText() + "/dest/l.txt"));
    EXPECT_EQ(Disk("/dest/l.txt"), "new l\n");
}

// A copied folder comes with its versioned files as adds; a file that lies in the new folder
// on disk already is replaced only when the user says so.
TEST_P(WorkspacePasteTest, AFolderIntoANewPlace)
{
    const unsigned int src = AddFolder("src");
    AddFile("one.txt", "one\n", src);
    AddFile("two.txt", "two\n", src);
    const unsigned int dest = AddFolder("dest");
    (void)dest;
    m_tRoots.WriteFile("ws/dest/src/two.txt", "mine, unversioned\n");
    Copy({Child("src")});
    const std::vector<std::string> asked = Paste(Child("dest"), {VWX::CYesToAllDlg::ANSWER_NO});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("'/dest/src/two.txt' already exists but is not controlled"),
              std::string::npos);
    EXPECT_EQ(Disk("/dest/src/one.txt"), "one\n");
    EXPECT_EQ(Disk("/dest/src/two.txt"), "mine, unversioned\n");
    const std::vector<std::string> items = Items();
    EXPECT_NE(std::find_if(items.begin(), items.end(),
                           [](const std::string& item)
                           { return item.find("/dest/src/one.txt") != std::string::npos; }),
              items.end());
}

// A cut moves inside its own workspace; an empty clipboard does nothing; another kind of
// node ends the paste before anything changes.
TEST_P(WorkspacePasteTest, CutMovesAndOtherNodesAreRefused)
{
    AddFile("m.txt", "move me\n");
    AddFolder("dest");
    wxGetApp().GetFrame()->EmptyCopyNodes();
    Paste(Child("dest"), {});
    Copy({Child("m.txt"), CNodePtr(Root())}, false);
    Errors();
    // The root is a folder node too, but the clipboard holding a foreign kind refuses all.
    VCM::CArray<CNodePtr> foreign;
    foreign.Add(Child("m.txt"));
    CTestNodeFactory others;
    foreign.Add(CNodePtr(others.Make(L"other")));
    wxGetApp().GetFrame()->SetCopyNodes(foreign, false);
    Paste(Child("dest"), {});
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Cannot paste this type of item here."), std::string::npos);
    EXPECT_FALSE(CTempDir::Exists(RootText() + "/dest/m.txt"));
    wxGetApp().GetFrame()->EmptyCopyNodes();

    Copy({Child("m.txt")}, true);
    Paste(Child("dest"), {});
    EXPECT_EQ(Disk("/dest/m.txt"), "move me\n");
    EXPECT_FALSE(CTempDir::Exists(RootText() + "/m.txt"));
    EXPECT_EQ(wxGetApp().GetFrame()->GetCopyNodes().GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspacePasteTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
