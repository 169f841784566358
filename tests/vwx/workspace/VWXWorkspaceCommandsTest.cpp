// What the workspace's item nodes do on their own: renaming an unversioned item on disk (and
// the names refused), the last revision of a deleted file regenerated as stored, and a file's
// history from the workspace database with its revisions' columns, menu, save and revert.

#include "VWXWorkspaceTreeFixture.h"
#include "vwx/VWXPspTestSupport.h"

#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrw/VRWLockProxy.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxworkspace/VWXMappingClientNodes.h"
#include "vwxworkspace/VWXMappingDelNodes.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWSFileHistoryNode.h"
#include "vwxworkspace/VWXWSFileHistoryRevNodes.h"

#include <wx/filedlg.h>
#include <wx/stc/stc.h>
#include <wx/textdlg.h>

#include <unistd.h>

#include <filesystem>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace TARNIX::VWX
{
// The editors' start-up: the program's editor the detail views are made with.
void InstallEditorsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

namespace
{

wxStyledTextCtrl* TextOf(wxWindow* window)
{
    if (auto* text = dynamic_cast<wxStyledTextCtrl*>(window))
        return text;
    for (wxWindow* child : window->GetChildren())
        if (wxStyledTextCtrl* text = TextOf(child))
            return text;
    return nullptr;
}

class WorkspaceCommandsTest : public CWorkspaceTreeTest
{
protected:
    // Answers the next text entry box with the text, or cancels it.
    void AnswerName(CModalHook& hook, const wxString& name, bool ok = true)
    {
        hook.m_fAnswer = [name, ok](wxDialog* dialog)
        {
            if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog))
                entry->SetValue(name);
            return ok ? wxID_OK : wxID_CANCEL;
        };
    }
    // A file with three revisions in the parent stream; the first made by the changeset
    // "cs-1" (item 1) recorded in the workspace, the others by changesets it does not know.
    unsigned int FileWithHistory()
    {
        const unsigned int id = AddFileWithRevisions(
            "h.txt", "third\n",
            {{"first\n", REV_FULL}, {"second\n", REV_FULL}, {"third\n", REV_FULL}});
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = L"cs-1";
        change.RefNo = 11;
        change.Client = L"alice@box";
        change.Description = L"first cut";
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> items(&DB().GetChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord item;
        item.ChangeID = change.ID;
        item.Item = 1;
        item.Type = 0;
        item.FileID = id;
        item.Path = PathOf("/h.txt");
        item.MIMEType = L"text/plain";
        items.Add(&item);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        for (unsigned int revision : {1u, 3u})
        {
            VDB::TFileRevRecord rev;
            rev.ID = id;
            rev.StreamID = 1;
            rev.Revision = revision;
            EXPECT_TRUE(revs.GetEqual(&rev, true));
            rev.ChangeRef = revision == 1 ? 11 : 77;
            rev.ChangeItem = 1;
            revs.Update(&rev);
        }
        // The workspace had its first update: changes may be recorded.
        VDB::CIterator<VDB::TReposConfigRecord> config(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord settings;
        EXPECT_TRUE(config.GetFirst(&settings, true));
        settings.Props.SetProperty(0, true);
        settings.NextChangeRef = 100;
        config.Update(&settings);
        config.Close();
        changes.Close();
        items.Close();
        revs.Close();
        txn.Commit();
        return id;
    }
    VWX::CWSFileHistoryNodePtr History(unsigned int id)
    {
        return Factory().GetWSFileHistoryNode(PathOf("/h.txt"), id, VWX::IMAGE_NONE);
    }
};

} // namespace

// A rename takes a plain new name; anything that is no name of this folder, or names an entry
// already there, is refused with a warning and changes nothing on disk.
TEST_P(WorkspaceCommandsTest, RenameOfAnUnversionedItem)
{
    m_tRoots.WriteFile("ws/notes.txt", "mine");
    m_tRoots.WriteFile("ws/taken.txt", "other");
    Children(Root());
    VWX::CMappingClientFileNodePtr notes = Factory().GetMappingClientFileNode(PathOf("/notes.txt"));
    CModalHook hook;
    for (const wchar_t* refused :
         {L"", L".", L"..", L"a/b", L"../escape.txt", L".tarnix", L"_TARNIX", L"taken.txt"})
    {
        SCOPED_TRACE(Narrow(refused));
        m_pNodeFrame->Messages();
        AnswerName(hook, refused);
        EXPECT_TRUE(notes->OnTreeCmd(20165, VWX::CPerspectivePtr()));
        EXPECT_EQ(CTempDir::ReadFile(RootText() + "/notes.txt"), "mine");
        EXPECT_EQ(CTempDir::ReadFile(RootText() + "/taken.txt"), "other");
        EXPECT_FALSE(std::filesystem::exists(m_tRoots.Sub("escape.txt")));
    }
    std::vector<std::string> warnings = m_pNodeFrame->Messages();
    EXPECT_GE(warnings.size(), 8u);
    // Cancel does nothing; a plain name renames and the folder lists it.
    AnswerName(hook, L"other.txt", false);
    notes->OnTreeCmd(20165, VWX::CPerspectivePtr());
    EXPECT_TRUE(std::filesystem::exists(RootText() + "/notes.txt"));
    AnswerName(hook, L"renamed.txt");
    notes->OnTreeCmd(20165, VWX::CPerspectivePtr());
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/renamed.txt"), "mine");
    EXPECT_FALSE(std::filesystem::exists(RootText() + "/notes.txt"));
    EXPECT_NE(Children(Root()).find("renamed.txt:12"), std::string::npos);

    // Without the right to change workspace files nothing is asked.
    UseAccess(0);
    Children(Root());
    VWX::CMappingClientFileNodePtr renamed =
        Factory().GetMappingClientFileNode(PathOf("/renamed.txt"));
    hook.m_aShown.clear();
    EXPECT_FALSE(renamed->OnTreeUpdateUI(20165));
    renamed->OnTreeCmd(20165, VWX::CPerspectivePtr());
    EXPECT_TRUE(hook.m_aShown.empty());
}

// A deleted file's last revision is written out as stored (the digest of the stored text),
// from the stream that holds it.
TEST_P(WorkspaceCommandsTest, ADeletedFileIsRegeneratedAsStored)
{
    const unsigned int id = AddFileWithRevisions(
        "gone.txt", nullptr,
        {{"one\n", REV_FULL}, {"two\nlines\n", REV_DELTA}, {"two\nlines\nthree\n", REV_FULL}});
    VRO::TDeletedFile deleted;
    deleted.m_nID = id;
    deleted.m_strName = L"gone.txt";
    VWX::CMappingDelFileNodePtr node =
        Factory().GetMappingDelFileNode(deleted, m_nRoot, PathOf("/gone.txt"));
    VCM::CString disk;
    VCM::CString type;
    ASSERT_TRUE(node->RegenerateLastRevision(disk, type));
    EXPECT_EQ(Sha1Hex(CTempDir::ReadFile(Narrow(disk))), Sha1Hex("two\nlines\nthree\n"));
    EXPECT_EQ(type, L"text/plain");
    // Not below the workspace: the application's temporary folder.
    EXPECT_EQ(Narrow(disk).find(RootText()), std::string::npos);

    // A file the database has no revision of is reported, and nothing is opened.
    deleted.m_nID = 4242;
    deleted.m_strName = L"never.txt";
    VWX::CMappingDelFileNodePtr never =
        Factory().GetMappingDelFileNode(deleted, m_nRoot, PathOf("/never.txt"));
    m_pNodeFrame->Messages();
    EXPECT_FALSE(never->RegenerateLastRevision(disk, type));
    const std::vector<std::string> shown = m_pNodeFrame->Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "error: Failed to generate head revision for file '/never.txt'");
    // History is always offered; revert only for a delete still pending, reinstate with the
    // right to change files.
    EXPECT_TRUE(node->OnTreeUpdateUI(20110));
    EXPECT_FALSE(node->OnTreeUpdateUI(20174));
    EXPECT_TRUE(node->OnTreeUpdateUI(20192));
}

// The detail view of a workspace item is the program's editor on what is there: an unversioned
// file's disk file, editable; a deleted file's last revision and a versioned file's revision
// when it is gone from disk, both read only. A deleted folder's Revert and Reinstate are its
// own commands.
TEST_P(WorkspaceCommandsTest, DetailViewsShowTheFileThatIsThere)
{
    VWX::InstallEditorsWindows(VWX::Services());
    m_pNodeFrame->SetSize(900, 600);
    CTestPerspective psp(m_pNodeFrame);
    psp.SetSize(880, 560);
    AddFile("missing.txt", nullptr);
    const unsigned int goneID = AddFileWithRevisions(
        "gone.txt", nullptr, {{"one\n", REV_FULL}, {"last of gone\n", REV_FULL}});
    m_tRoots.WriteFile("ws/local.txt", "local text\n");
    VRO::TDeletedFile deleted;
    deleted.m_nID = goneID;
    deleted.m_strName = L"gone.txt";
    CNodePtr gone(Factory().GetMappingDelFileNode(deleted, m_nRoot, PathOf("/gone.txt")));
    CNodePtr local(Factory().GetMappingClientFileNode(PathOf("/local.txt")));
    CNodePtr missing;
    Children(Root());
    for (int i = 0; i < Root()->GetChildren().GetSize(); ++i)
        if (Narrow(Root()->GetChildren()[i]->GetTreeTxt()) == "missing.txt")
            missing = Root()->GetChildren()[i];
    ASSERT_TRUE(gone.IsOk() && local.IsOk() && missing.IsOk());
    const struct
    {
        const char* name;
        CNodePtr node;
        const char* text;
        bool editable;
    } cases[] = {{"unversioned", local, "local text\n", true},
                 {"deleted", gone, "last of gone\n", false},
                 {"missing", missing, "stored missing.txt\n", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->GetDisplayWndType(), 5);
        VWX::IWndDetail* view = c.node->GetDisplayWnd(VWX::CPerspectivePtr(&psp), nullptr, 0);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetWxWnd(), nullptr);
        view->PopulateIfNecessary(true);
        Pump(5);
        wxStyledTextCtrl* text = TextOf(view->GetWxWnd());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText().utf8_string(), c.text);
        EXPECT_EQ(text->GetReadOnly(), !c.editable);
        view->GetWxWnd()->Destroy();
        Pump();
    }

    // A deleted folder takes Revert and Reinstate itself, as its menu offers them.
    VRO::TDeletedFolder folder;
    folder.m_nID = 4343;
    folder.m_strName = L"gonefolder";
    CNodePtr deletedFolder(
        Factory().GetMappingDelFolderNode(folder, m_nRoot, PathOf("/gonefolder")));
    ASSERT_TRUE(deletedFolder.IsOk());
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_CANCEL); };
    for (unsigned int id : {20174u, 20192u})
    {
        EXPECT_TRUE(deletedFolder->OnTreeUpdateUI(id)) << id;
        EXPECT_TRUE(deletedFolder->OnTreeCmd(id, VWX::CPerspectivePtr(&psp))) << id;
    }
}

// The history lists the workspace's revisions newest first, each as a local or a submitted
// revision, with their columns, menus and enabling.
TEST_P(WorkspaceCommandsTest, HistoryFromTheWorkspaceDatabase)
{
    const unsigned int id = FileWithHistory();
    VWX::CWSFileHistoryNodePtr history = History(id);
    EXPECT_EQ(history->GetTitle(), L"History of 'h.txt'");
    history->Refresh(0, true, false);
    const VCM::CArray<CNodePtr>& revs = history->GetChildren();
    ASSERT_EQ(revs.GetSize(), 3);
    // Revision 3: its changeset is not in the workspace (local); 2 made by no changeset; 1 by
    // cs-1.
    EXPECT_EQ(revs[0].GetType(), VWX::NODE_WS_FILE_HISTORY_LOCAL_REV);
    EXPECT_EQ(revs[1].GetType(), VWX::NODE_WS_FILE_HISTORY_LOCAL_REV);
    EXPECT_EQ(revs[2].GetType(), VWX::NODE_WS_FILE_HISTORY_SUBMITTED_REV);
    auto columns = [&](CNodePtr node)
    {
        std::string text;
        for (int column = 0; column < 6; ++column)
            text += Narrow(node->GetListColTxt(column)) + "|";
        return text;
    };
    EXPECT_EQ(columns(revs[0]).substr(0, 8), "Local|||");
    EXPECT_EQ(revs[0]->GetTreeImage(false), static_cast<VWX::EImageId>(9));
    // Its server revision: the parent stream's own number.
    EXPECT_EQ(columns(revs[2]).substr(0, 18), "cs-1|1|alice@box|2");
    EXPECT_NE(columns(revs[2]).find("|/h.txt|text/plain|"), std::string::npos) << columns(revs[2]);
    EXPECT_EQ(revs[2]->GetToolTip(), L"first cut");
    EXPECT_EQ(history->GetListColHeader(0), L"Changeset");
    EXPECT_EQ(history->GetListColHeader(5), L"File Type");

    // The same nodes at the next refresh.
    history->Refresh(0, true, false);
    EXPECT_EQ(history->GetChildren()[2].GetNode(), revs[2].GetNode());

    // Revision 1 has nothing to compare with; only a submitted revision shows its changeset.
    EXPECT_FALSE(revs[2]->OnTreeUpdateUI(20187));
    EXPECT_TRUE(revs[1]->OnTreeUpdateUI(20187));
    EXPECT_TRUE(revs[2]->OnTreeUpdateUI(20268));
    EXPECT_FALSE(revs[1]->OnTreeUpdateUI(20268));
    EXPECT_TRUE(revs[1]->OnTreeUpdateUI(20169));

    VWX::CCommonMenu menu(m_pNodeFrame, false, false, false);
    revs[1]->PopulateTreeMenu(menu);
    std::string items;
    for (wxMenuItem* item : menu.GetMenuItems())
        items += item->IsSeparator() ? "- " : std::to_string(item->GetId()) + " ";
    ASSERT_NE(items.find("20187"), std::string::npos);
    EXPECT_EQ(items.substr(items.find("20187")),
              "20187 20181 - 20268 - 20169 20172 - 20105 - 20210 - ");
    EXPECT_EQ(menu.FindItem(20181)->GetHelp(),
              L"Diff this revision with the local copy in the workspae");

    // Compare is offered for two revisions, not one or three.
    VCM::CArray<CNodePtr> two;
    two.Add(revs[0]);
    two.Add(revs[1]);
    EXPECT_TRUE(history->OnListMultiUpdateUI(20187, two));
    VCM::CArray<CNodePtr> three(two);
    three.Add(revs[2]);
    EXPECT_FALSE(history->OnListMultiUpdateUI(20187, three));
    VCM::CArray<CNodePtr> one;
    one.Add(revs[0]);
    EXPECT_FALSE(history->OnListMultiUpdateUI(20188, one));
}

// Save writes the revision's bytes where the user says and leaves the process's folder alone.
TEST_P(WorkspaceCommandsTest, SaveARevisionAs)
{
    const unsigned int id = FileWithHistory();
    VWX::CWSFileHistoryNodePtr history = History(id);
    history->Refresh(0, true, false);
    CNodePtr second = history->GetChildren()[1];
    const std::string target = m_tRoots.Sub("saved/second.txt");
    std::filesystem::create_directories(m_tRoots.Sub("saved"));
    const std::string before = std::filesystem::current_path().string();
    long style = 0;
    wxString wildcard;
    wxString proposed;
    VWX::Services().Get<VWX::CWSFileHistoryRevHooks>().m_fSavePathAsker =
        [&](wxWindow*, const wxString& name, const wxString& filter, long flags, wxString& path)
    {
        proposed = name;
        wildcard = filter;
        style = flags;
        path = wxString::FromUTF8(target.c_str());
        return true;
    };
    EXPECT_TRUE(second->OnTreeCmd(20105, VWX::CPerspectivePtr()));
    EXPECT_EQ(CTempDir::ReadFile(target), "second\n");
    EXPECT_EQ(std::filesystem::current_path().string(), before);
    EXPECT_EQ(style & wxFD_CHANGE_DIR, 0);
    EXPECT_EQ(wildcard, L"*.txt");
    EXPECT_EQ(proposed, L"h.txt");
    EXPECT_NE(style & wxFD_OVERWRITE_PROMPT, 0);
    // Cancel writes nothing.
    std::filesystem::remove(target);
    VWX::Services().Get<VWX::CWSFileHistoryRevHooks>().m_fSavePathAsker =
        [](wxWindow*, const wxString&, const wxString&, long, wxString&) { return false; };
    second->OnTreeCmd(20105, VWX::CPerspectivePtr());
    EXPECT_FALSE(std::filesystem::exists(target));
    VWX::Services().Get<VWX::CWSFileHistoryRevHooks>().m_fSavePathAsker = {};
}

// Revert back to a revision checks the file out and writes that revision over it.
TEST_P(WorkspaceCommandsTest, RevertBackToARevision)
{
    const unsigned int id = FileWithHistory();
    VWX::CWSFileHistoryNodePtr history = History(id);
    history->Refresh(0, true, false);
    CNodePtr first = history->GetChildren()[2];
    // Offline, the check-out waits for the server (the repository lets changes wait).
    UseAccess(0x482);
    Workspace().SetReposViewProxy(m_pAccessView.GetObject());
    history = History(id);
    history->Refresh(0, true, false);
    first = history->GetChildren()[2];
    m_pNodeFrame->Messages();
    EXPECT_TRUE(first->OnTreeCmd(20169, VWX::CPerspectivePtr()));
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/h.txt"), "first\n");
    const std::vector<std::string> shown = m_pNodeFrame->Messages();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(),
              "ntf: The file '" + RootText() + "/h.txt' has been reverted back to revision '1'");
    VCM::TObjectInvokeRef<VRW::CLockProxy> locks = Workspace().GetLockProxy(nullptr);
    ASSERT_TRUE(locks.IsOk());
    EXPECT_TRUE(locks->IsFileCheckedOut(id));
    locks = VCM::TObjectInvokeRef<VRW::CLockProxy>();
    Workspace().SetReposViewProxy(m_pReposView.GetObject());

    // Without the right to change workspace files neither revert nor rollback runs.
    UseAccess(0);
    VWX::CWSFileHistoryNodePtr again = History(id);
    again->Refresh(0, true, false);
    CNodePtr third = again->GetChildren()[0];
    EXPECT_FALSE(third->OnTreeUpdateUI(20169));
    EXPECT_FALSE(third->OnTreeUpdateUI(20172));
    third->OnTreeCmd(20169, VWX::CPerspectivePtr());
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/h.txt"), "first\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceCommandsTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
