// The consistency check wizard on a real workspace of either engine: one item of each kind
// the check finds on disk, the pages walked both ways (a page whose rows are all unticked is
// skipped), the farewell text, the choices stored, and the correction recorded: a second
// comparison afterwards finds only what was left unticked. The lists the pages show equal
// "git status" of the same files. The wizard cannot be closed while its task runs.

#include "vrw/VRWConsistencyFixture.h"

#include "vro/VROOptionsConfig.h"
#include "vroops/VROConsistencyRestorer.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXListView.h"
#include "vwxworkspace/VWXConsistencyResults.h"
#include "vwxworkspace/VWXConsistencyWizard.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <gtest/gtest.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CConsistencyWizard;
constexpr long kEdited = 1700000500; // a modification time after the sync

class ConsistencyWizardTest : public CConsistencyFixture
{
protected:
    void SetUp() override
    {
        CConsistencyFixture::SetUp();
        TakeLoggedErrors();
        VWX::CApplication& app = wxGetApp();
        app.SetFrame(nullptr);
        ASSERT_TRUE(app.OnInit());
        m_pFrame = new CRecordingFrame;
        app.SetFrame(m_pFrame);
        app.SetTopWindow(m_pFrame);
        m_pFrame->Show();
        Pump();
        VWX::InstallWorkspaceWindows(VWX::Services());
        m_pRepos = std::make_unique<VWX::CReposNodeFactory>(nullptr, m_pReposView.GetObject());
    }
    void TearDown() override
    {
        VWX::CApplication& app = wxGetApp();
        Pump();
        app.SetFrame(nullptr);
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        Pump();
        m_pRepos.reset();
        VWX::EmptyServerNodeFactory();
        CConsistencyFixture::TearDown();
    }
    VWX::CWorkspaceNodeFactory* Factory()
    {
        VWX::CMappingFolderNodePtr root = m_pRepos->GetMappingNode(m_oWorkspace);
        return root.IsOk() ? root->GetFactory() : nullptr;
    }
    // a.txt edited without check-out, b.txt unchanged, gone.txt missing, new.txt and newdir/
    // new on disk.
    void Items()
    {
        Controlled("a.txt", "alpha\n");
        Controlled("b.txt", "beta\n");
        Controlled("gone.txt", "gone\n");
        GitInit();
        Rewrite(L"a.txt", "alpha, edited\n", kEdited);
        ::unlink(Abs("gone.txt").c_str());
        Write("new.txt", "new\n");
        Write("newdir/x.txt", "x\n");
    }
    static std::vector<std::string> Rows(VWX::CConsistencyWizPageBase* page)
    {
        std::vector<std::string> rows;
        VWX::CConsistencyResultsNode* results = page->GetResultsNode();
        if (!results)
            return rows;
        VCM::CArray<VCM::CFilePath> files, folders;
        results->GetSelectedFiles(files);
        results->GetSelectedFolders(folders);
        for (int i = 0; i < files.GetCount(); ++i)
            rows.push_back(Narrow(files[i].GeneratePath()));
        for (int i = 0; i < folders.GetCount(); ++i)
            rows.push_back(Narrow(folders[i].GeneratePath()) + "/");
        return rows;
    }
    static void Tick(wxWindow* page, const char* name, bool value)
    {
        auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(XRCID(name)));
        ASSERT_NE(box, nullptr) << name;
        box->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetInt(value);
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    }
    static VCM::CArray<VCM::CFilePath> Whole()
    {
        VCM::CArray<VCM::CFilePath> paths;
        paths.Add(VCM::CFilePath());
        return paths;
    }

    CRecordingFrame* m_pFrame = nullptr;
    std::unique_ptr<VWX::CReposNodeFactory> m_pRepos;
};

TEST_P(ConsistencyWizardTest, PagesFollowTheTickedRowsAndFinishRecordsTheChoice)
{
    Items();
    TPaths gitNew, gitEdited, gitMissing;
    GitStatus(gitNew, gitEdited, gitMissing);
    VRO::COptionsConfig().SetConsistencyCheckFlags(0); // reads back as the default
    VWX::CWorkspaceNodeFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);

    CModalHook hook;
    std::vector<std::string> walk;
    std::string farewell, welcome, closeRefused, cut;
    std::vector<std::string> newRows, editedRows, missingRows;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CConsistencyWizard*>(dialog);
        if (!wizard)
            return;
        VWX::CConsistencyWelcomeWizPage* first = wizard->GetWelcomePage();
        welcome = std::string(first->IsNewCheck() ? "n" : "-") +
                  (first->IsEditedCheck() ? "e" : "-") + (first->IsMissingCheck() ? "m" : "-") +
                  (first->IsUnchangedCheck() ? "u" : "-") + (first->IsReadonlyCheck() ? "r" : "-") +
                  (first->IsForceCheck() ? "f" : "-");
        Tick(first, "chkNew", true);
        Tick(first, "chkForce", false); // a forced comparison sees every edit
        SettleScreen(200);
        Screenshot(wizard, "consistency-welcome");
        auto page = [&] { return wizard->GetCurrentPage(); };
        auto title = [&] { return Narrow(page()->GetPageTitle()); };
        wizard->DoNext();
        // The comparison runs in the background; the wizard moves on when it is done.
        ASSERT_TRUE(WaitUntil([&] { return page() != first && !wizard->IsTaskRunning(); }));
        Pump(5);
        walk.push_back(title());
        newRows = Rows(wizard->GetResultPage(CConsistencyWizard::PAGE_NEW));
        editedRows = Rows(wizard->GetResultPage(CConsistencyWizard::PAGE_EDITED));
        missingRows = Rows(wizard->GetResultPage(CConsistencyWizard::PAGE_MISSING));
        cut = CutShort(wizard->GetResultPage(CConsistencyWizard::PAGE_NEW)->GetListView());
        SettleScreen(200);
        Screenshot(wizard, "consistency-new");
        wizard->DoNext();
        walk.push_back(title());
        // Every edited row unticked: the page drops out of the way both ways.
        wizard->GetResultPage(CConsistencyWizard::PAGE_EDITED)->GetListView()->CheckAllItems(false);
        wizard->DoNext();
        walk.push_back(title());
        SettleScreen(200);
        Screenshot(wizard, "consistency-missing");
        wizard->DoNext();
        walk.push_back(title());
        farewell = Narrow(wizard->GetFwellPage()->GetTextCtrl()->GetValue());
        SettleScreen(200);
        Screenshot(wizard, "consistency-farewell");
        wizard->DoBack();
        walk.push_back(title());
        wizard->DoBack();
        walk.push_back(title());
        wizard->DoNext();
        wizard->DoNext();
        walk.push_back(title());
        // Finish: the correction runs; neither Close nor Cancel ends the wizard meanwhile.
        wizard->DoFinish();
        closeRefused = wizard->IsTaskRunning() ? "running" : "done at once";
        wizard->Close();
        wxCommandEvent cancel(wxEVT_BUTTON, wizard->GetCancelButton()->GetId());
        wizard->GetCancelButton()->GetEventHandler()->ProcessEvent(cancel);
        closeRefused += wizard->IsModal() ? " open" : " closed";
    };
    CConsistencyWizard wizard(m_pFrame, Whole(), factory, VCM::CString(), 0);
    EXPECT_TRUE(wizard.Run());

    EXPECT_EQ(welcome, "-emur-") << "0 reads as the default 0x3e";
    EXPECT_EQ(walk,
              (std::vector<std::string>{"New Files", "Modified Files", "Missing Files",
                                        "Completing the Consistency Check Wizard", "Missing Files",
                                        "New Files", "Completing the Consistency Check Wizard"}));
    TPaths files = newRows;
    files.erase(std::remove(files.begin(), files.end(), "/newdir/"), files.end());
    EXPECT_EQ(files, gitNew);
    EXPECT_EQ(editedRows, gitEdited);
    EXPECT_EQ(missingRows, gitMissing);
    EXPECT_EQ(cut, "");
    EXPECT_EQ(farewell,
              "New files have been found which have not been added to Tarnix. The files will be "
              "added.\n\nFiles are missing that have not been deleted. The files will be "
              "deleted.\n\n");
    EXPECT_EQ(closeRefused, "running open");
    // The boxes and the missing page's choice are stored.
    EXPECT_EQ(VRO::COptionsConfig().GetConsistencyCheckFlags(), 0x7fu);
    EXPECT_EQ(VRO::COptionsConfig().GetConsistencyWizResOpt(1), 1);

    // Only the unticked edit is left.
    ASSERT_TRUE(Analyse(0x3f, true));
    EXPECT_TRUE(New().empty());
    EXPECT_EQ(Edited(), gitEdited);
    EXPECT_TRUE(Missing().empty());
}

// A sync that fails in the middle of getting the missing files back.
class ERestoreBroke : public EBaseException
{
public:
    VCM::CString GetErrorMessage() const override { return L"the restore broke"; }
};
class CThrowingRestorer : public VRW::IMissingItemsRestorer
{
public:
    void AddFolder(unsigned int, unsigned int, const VCM::CFilePath&) override {}
    void AddFile(unsigned int, unsigned int, const VCM::CFilePath&) override {}
    bool SyncToLatest() override { throw ERestoreBroke(); }
    void Finalise() override {}
    void Cleanup() override {}
};
std::unique_ptr<VRW::IMissingItemsRestorer> ThrowingRestorer(VRW::CWorkspacePtr&,
                                                             VDB::CTransaction*)
{
    return std::make_unique<CThrowingRestorer>();
}
// Counts the flushes that reach it: none while the log is held.
class CCountingLog : public wxLog
{
public:
    void Flush() override { ++m_nFlushes; }
    int m_nFlushes = 0;
};

// Getting a missing file back throws in the correction's thread: the correction fails and
// commits nothing, the wizard stays open on its last page and takes input again, never closing
// as if it had worked, and the log held during the correction is given back (it flushes again).
TEST_P(ConsistencyWizardTest, AFailedCorrectionKeepsTheWizardOpenAndGivesTheLogBack)
{
    Controlled("a.txt", "alpha\n");
    Controlled("gone.txt", "gone\n");
    ::unlink(Abs("gone.txt").c_str());
    VRO::COptionsConfig().SetConsistencyWizResOpt(1, 0); // get the missing files
    VRW::CConsistencyCheck::SetRestorerSource(&ThrowingRestorer);
    auto* log = new CCountingLog;
    wxLog* old = wxLog::SetActiveTarget(log);
    CModalHook hook;
    std::string walk;
    int flushesAfter = -1;
    bool open = false, enabled = false, getFiles = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CConsistencyWizard*>(dialog);
        if (!wizard)
            return;
        VWX::CConsistencyWelcomeWizPage* first = wizard->GetWelcomePage();
        wizard->DoNext();
        ASSERT_TRUE(WaitUntil(
            [&] { return wizard->GetCurrentPage() != first && !wizard->IsTaskRunning(); }));
        walk = Narrow(wizard->GetCurrentPage()->GetPageTitle());
        auto* missing = dynamic_cast<VWX::CConsistencyMissingWizPage*>(
            wizard->GetResultPage(CConsistencyWizard::PAGE_MISSING));
        getFiles = missing && missing->IsGetFiles();
        wizard->DoNext();
        walk += " > " + Narrow(wizard->GetCurrentPage()->GetPageTitle());
        wizard->DoFinish();
        ASSERT_TRUE(WaitUntil([&] { return !wizard->IsTaskRunning(); }));
        Pump(5);
        open = wizard->IsModal();
        enabled = wizard->IsEnabled();
        log->m_nFlushes = 0;
        wxLog::FlushActive();
        flushesAfter = log->m_nFlushes;
        wizard->EndModal(wxID_CANCEL);
    };
    CConsistencyWizard wizard(m_pFrame, Whole(), Factory(), VCM::CString(), 0);
    wizard.Run();
    VRW::CConsistencyCheck::SetRestorerSource(&VRO::MakeMissingItemsRestorer);
    delete wxLog::SetActiveTarget(old);
    EXPECT_EQ(walk, "Missing Files > Completing the Consistency Check Wizard");
    EXPECT_TRUE(getFiles);
    EXPECT_TRUE(open);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(flushesAfter, 1);
    // Nothing was corrected: the file is still missing, and still reported.
    ASSERT_TRUE(Analyse(0x3f, true));
    EXPECT_EQ(Missing(), TPaths{"/gone.txt"});
}

// Modes 1 (an add of folders): new files only, compared at once, nothing stored; a Cancel
// then records nothing.
TEST_P(ConsistencyWizardTest, NewFilesOnlyStartsAtOnceAndStoresNothing)
{
    Items();
    VRO::COptionsConfig().SetConsistencyCheckFlags(0x06);
    CModalHook hook;
    std::string state;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CConsistencyWizard*>(dialog);
        if (!wizard)
            return;
        ASSERT_TRUE(WaitUntil(
            [&] {
                return !wizard->IsTaskRunning() &&
                       wizard->GetCurrentPage() != wizard->GetWelcomePage();
            }));
        state = Narrow(wizard->GetCurrentPage()->GetPageTitle()) + " " +
                std::to_string(wizard->GetAnalyseOptions());
        wizard->EndModal(wxID_CANCEL);
    };
    CConsistencyWizard wizard(m_pFrame, Whole(), Factory(), VCM::CString(), 1);
    EXPECT_FALSE(wizard.Run());
    EXPECT_EQ(state, "New Files 1");
    EXPECT_EQ(VRO::COptionsConfig().GetConsistencyCheckFlags(), 0x06u);
    ASSERT_TRUE(Analyse(0x01, true));
    EXPECT_FALSE(New().empty());
}

// Add on a folder the workspace does not hold yet (modes 1, the folder alone): the folder and
// its files are listed as new, and Finish adds them.
TEST_P(ConsistencyWizardTest, AddOnANewFolderAddsTheFolderAndItsFiles)
{
    Items();
    std::vector<std::string> rows;
    CModalHook hook;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CConsistencyWizard*>(dialog);
        if (!wizard)
            return;
        VWX::CConsistencyWizPageBase* added = wizard->GetResultPage(CConsistencyWizard::PAGE_NEW);
        ASSERT_TRUE(WaitUntil(
            [&] { return !wizard->IsTaskRunning() && wizard->GetCurrentPage() == added; }, 15))
            << Narrow(wizard->GetCurrentPage()->GetPageTitle());
        rows = Rows(added);
        wizard->DoNext();
        ASSERT_EQ(wizard->GetCurrentPage(), wizard->GetFwellPage());
        wizard->DoFinish();
    };
    VCM::CArray<VCM::CFilePath> folder;
    folder.Add(VCM::CFilePath());
    folder[0].Parse(L"/newdir");
    CConsistencyWizard wizard(m_pFrame, folder, Factory(), VCM::CString(), 1);
    EXPECT_TRUE(wizard.Run());
    EXPECT_EQ(rows, (std::vector<std::string>{"/newdir/x.txt", "/newdir/"}));
    ASSERT_TRUE(Analyse(0x01, true));
    EXPECT_EQ(New(), TPaths{"/new.txt"});
    EXPECT_TRUE(NewFolders().empty());
}

// Nothing to correct: straight from the welcome page to the farewell, which says so; Finish
// records nothing and ends the wizard.
TEST_P(ConsistencyWizardTest, AConsistentWorkspaceGoesStraightToTheFarewell)
{
    Controlled("a.txt", "alpha\n");
    CModalHook hook;
    std::string seen;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CConsistencyWizard*>(dialog);
        if (!wizard)
            return;
        wizard->DoNext();
        ASSERT_TRUE(WaitUntil(
            [&] {
                return !wizard->IsTaskRunning() &&
                       wizard->GetCurrentPage() == wizard->GetFwellPage();
            }));
        seen = Narrow(wizard->GetFwellPage()->GetTextCtrl()->GetValue());
        wizard->DoFinish();
    };
    CConsistencyWizard wizard(m_pFrame, Whole(), Factory(), VCM::CString(), 0);
    EXPECT_TRUE(wizard.Run());
    EXPECT_EQ(seen, "No Inconsistencies have been identified.");
}

// A changed choice compares again: nothing found without new files, then Back, "New files and
// folders" ticked and Next finds the new file, and Back and Next with the same choice keep
// that comparison.
TEST_P(ConsistencyWizardTest, AChangedChoiceComparesAgain)
{
    Controlled("a.txt", "alpha\n");
    Write("new.txt", "new\n");
    VRO::COptionsConfig().SetConsistencyCheckFlags(0x02);
    CModalHook hook;
    std::vector<std::string> seen;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CConsistencyWizard*>(dialog);
        if (!wizard)
            return;
        auto settle = [&](wxWindow* page)
        {
            ASSERT_TRUE(WaitUntil(
                [&] { return !wizard->IsTaskRunning() && wizard->GetCurrentPage() == page; }, 15));
        };
        Tick(wizard->GetWelcomePage(), "chkNew", false);
        Tick(wizard->GetWelcomePage(), "chkForce", false);
        wizard->DoNext();
        settle(wizard->GetFwellPage());
        seen.push_back(Narrow(wizard->GetFwellPage()->GetTextCtrl()->GetValue()));
        wizard->DoBack();
        Tick(wizard->GetWelcomePage(), "chkNew", true);
        wizard->DoNext();
        VWX::CConsistencyWizPageBase* added = wizard->GetResultPage(CConsistencyWizard::PAGE_NEW);
        settle(added);
        seen.push_back(Narrow(wizard->GetCurrentPage()->GetPageTitle()));
        const std::vector<std::string> rows = Rows(added);
        seen.insert(seen.end(), rows.begin(), rows.end());
        wizard->DoBack();
        wizard->DoNext();
        seen.push_back(wizard->IsTaskRunning() ? "compares again" : "kept");
        wizard->EndModal(wxID_CANCEL);
    };
    CConsistencyWizard wizard(m_pFrame, Whole(), Factory(), VCM::CString(), 0);
    EXPECT_FALSE(wizard.Run());
    EXPECT_EQ(seen, (std::vector<std::string>{"No Inconsistencies have been identified.",
                                              "New Files", "/new.txt", "kept"}));
}

// Properties on the rows of a results list: the sheet of files not yet added, on the first
// file's name (", ..." for several) and the type they share (none when they differ); Return
// takes the type chosen for every file, Escape keeps them; folders alone open nothing.
TEST_P(ConsistencyWizardTest, PropertiesGiveTheSelectedNewFilesTheTypeChosen)
{
    Controlled("a.txt", "alpha\n");
    AddTypes({{{L"text/x-note", L"", L"*.txt"}}, {{L"text/x-code", L"", L"*.c"}}});
    VWX::CConsistencyResultsNode results(m_oWorkspace, true);
    VCM::CArray<VCM::CFilePath> files, folders;
    VCM::CArray<VCM::CString> types;
    for (const wchar_t* path : {L"/n1.txt", L"/n2.c", L"/n3.txt"})
    {
        VCM::CFilePath one;
        one.Parse(path);
        files.Add(one);
    }
    types.Add(L"text/x-note");
    types.Add(L"text/x-code");
    types.Add(L"text/x-note");
    VCM::CFilePath dir;
    dir.Parse(L"/newdir");
    folders.Add(dir);
    results.SetResults(files, folders, VWX::RESULT_ITEM_NEW, &types);
    results.Refresh(0, true, false);
    const VCM::CArray<VWX::CNodePtr> rows = results.GetChildren();
    ASSERT_EQ(rows.GetSize(), 4);
    auto pick = [&](std::initializer_list<int> at)
    {
        VCM::CArray<VWX::CNodePtr> chosen;
        for (int i : at)
            chosen.Add(rows[i]);
        return chosen;
    };
    auto typeOf = [&](int i) { return Narrow(rows[i]->GetListColTxt(1)); };
    EXPECT_TRUE(results.OnListMultiUpdateUI(20164, pick({0})));
    EXPECT_TRUE(rows[0]->OnListUpdateUI(20164));
    EXPECT_FALSE(results.OnListMultiUpdateUI(20165, pick({0})));

    struct TCase
    {
        const char* what;
        std::vector<int> rows;
        long key;                       // what ends the sheet
        const char* choose;             // the type picked before, null: none
        std::string name;               // the sheet's path line; empty: no sheet
        std::string shown;              // the type the sheet offered first
        std::vector<std::string> after; // the three files' types afterwards
    };
    const TCase cases[] = {
        {"folders alone",
         {3},
         WXK_RETURN,
         nullptr,
         "",
         "",
         {"text/x-note", "text/x-code", "text/x-note"}},
        {"two alike",
         {0, 2},
         WXK_ESCAPE,
         "text/x-code",
         "n1.txt, ...",
         "text/x-note",
         {"text/x-note", "text/x-code", "text/x-note"}},
        {"mixed taken",
         {0, 1, 3},
         WXK_RETURN,
         "text/x-code",
         "n1.txt, ...",
         "",
         {"text/x-code", "text/x-code", "text/x-note"}},
        {"one taken",
         {2},
         WXK_RETURN,
         "text/x-code",
         "n3.txt",
         "text/x-note",
         {"text/x-code", "text/x-code", "text/x-code"}},
    };
    for (const TCase& c : cases)
    {
        std::string name, shown;
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* sheet = dynamic_cast<VWX::CFilePropSheet*>(dialog);
            if (!sheet)
                return;
            ASSERT_TRUE(PumpUntil([&] { return sheet->IsShownOnScreen(); }));
            name = Narrow(sheet->GetUncontrolledPath());
            wxChoice* choice = nullptr;
            std::function<void(wxWindow*)> find = [&](wxWindow* window)
            {
                for (wxWindow* child : window->GetChildren())
                {
                    if (auto* found = dynamic_cast<wxChoice*>(child))
                        choice = found;
                    find(child);
                }
            };
            find(sheet);
            ASSERT_NE(choice, nullptr);
            shown = Narrow(choice->GetStringSelection());
            if (c.choose)
                choice->SetStringSelection(c.choose);
            if (std::string(c.what) == "mixed taken")
            {
                SettleScreen(200);
                Screenshot(sheet, "consistency-new-properties");
            }
            // The type list keeps Return to itself: the user moves to OK first.
            if (c.key == WXK_RETURN)
                if (wxWindow* ok = sheet->FindWindow(wxID_OK))
                {
                    ok->SetFocus();
                    PumpUntil([ok] { return ok->HasFocus(); });
                }
            wxUIActionSimulator keys;
            keys.Char(static_cast<int>(c.key));
            if (!PumpUntil([&] { return !sheet->IsModal(); }))
            {
                ADD_FAILURE() << c.what << ": the key left the sheet open";
                sheet->EndModal(wxID_CANCEL);
            }
        };
        VCM::CArray<VWX::CNodePtr> selected;
        for (int i : c.rows)
            selected.Add(rows[i]);
        EXPECT_TRUE(results.OnListMultiCmd(20164, selected, VWX::CPerspectivePtr())) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ((std::vector<std::string>{typeOf(0), typeOf(1), typeOf(2)}), c.after) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ConsistencyWizardTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace
} // namespace TARNIX::TEST
