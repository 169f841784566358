// The renamed files of the consistency check: the pairs' nodes (one results node however often
// the page is filled, sorted by the new path, ticked pairs kept in step, unequal lists paired
// up to the shorter), and the page in the wizard on a real workspace of either engine: it comes
// between the missing and the unchanged files when there are pairs, and the ticked pairs become
// recorded moves that keep the files' bytes, the unticked one is found moved again.

#include "vrw/VRWConsistencyFixture.h"

#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"
#include "vwxworkspace/VWXConsistencyFilters.h"
#include "vwxworkspace/VWXConsistencyResults.h"
#include "vwxworkspace/VWXConsistencyWizard.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/xrc/xmlres.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace TARNIX::TEST
{
namespace
{

using VWX::CConsistencyWizard;

class ConsistencyRenamedTest : public CConsistencyFixture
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
    std::string Read(const std::string& path) const
    {
        std::ifstream in(Abs(path), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static VCM::CArray<VCM::CFilePath> P(std::initializer_list<const char*> texts)
    {
        VCM::CArray<VCM::CFilePath> out;
        for (const char* text : texts)
        {
            VCM::CFilePath path;
            path.Parse(VCM::CString(text, wxConvUTF8));
            out.Add(path);
        }
        return out;
    }

    CRecordingFrame* m_pFrame = nullptr;
    std::unique_ptr<VWX::CReposNodeFactory> m_pRepos;
};

// The page's node is made once; a second fill replaces the pairs. The list shows "New Path" and
// "Original Path", sorted by the new path; the ticked pairs come back in step.
TEST_P(ConsistencyRenamedTest, PairsListSortedAndComeBackInStep)
{
    CConsistencyWizard wizard(m_pFrame, P({""}), Factory(), VCM::CString(), 0);
    VWX::CConsistencyRenamedWizPage* page = wizard.GetRenamedPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->GetRenamedResultsNode().IsOk());
    page->SetFiles(P({"/x/one.txt"}), P({"/one.txt"}));
    VWX::CNode* first = page->GetNode();
    page->SetFiles(P({"/z/c.txt", "/a/b.txt", "/m/a.txt"}), P({"/c.txt", "/b.txt", "/a.txt"}));
    EXPECT_EQ(page->GetNode(), first);
    VWX::CConsistencyRenamedResultsNodePtr node = page->GetRenamedResultsNode();
    ASSERT_TRUE(node.IsOk());
    EXPECT_EQ(node->GetListColCount(), 2);
    EXPECT_EQ(Narrow(node->GetListColHeader(0)), "New Path");
    EXPECT_EQ(Narrow(node->GetListColHeader(1)), "Original Path");

    wizard.Show();
    page->OnCreateControls();
    page->Show();
    ASSERT_TRUE(PumpUntil([page] { return page->GetListView()->GetItemCount() == 3; }));
    VWX::CListView* list = page->GetListView();
    std::vector<std::string> shown;
    for (long row = 0; row < list->GetItemCount(); ++row)
        shown.push_back(Narrow(list->GetItemText(row, 0)) + " <- " +
                        Narrow(list->GetItemText(row, 1)));
    EXPECT_EQ(shown, (std::vector<std::string>{"/a/b.txt <- /b.txt", "/m/a.txt <- /a.txt",
                                               "/z/c.txt <- /c.txt"}));

    // Untick the middle pair given ("/a/b.txt"): the other two come back in their order.
    const VCM::CArray<VWX::CNodePtr>& children = node->GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
        if (Narrow(children[i]->GetListColTxt(0)) == "/a/b.txt")
            children[i]->SetChecked(false, false);
    VCM::CArray<VCM::CFilePath> newPaths, oldPaths;
    page->GetSelectedFiles(newPaths, oldPaths);
    EXPECT_EQ(Texts(newPaths), (TPaths{"/z/c.txt", "/m/a.txt"}));
    EXPECT_EQ(Texts(oldPaths), (TPaths{"/c.txt", "/a.txt"}));

    // Lists of unequal length pair up to the shorter one.
    page->SetFiles(P({"/n1", "/n2", "/n3"}), P({"/o1", "/o2"}));
    page->GetSelectedFiles(newPaths, oldPaths);
    EXPECT_EQ(Texts(newPaths), (TPaths{"/n1", "/n2"}));
    EXPECT_EQ(Texts(oldPaths), (TPaths{"/o1", "/o2"}));
    page->SetFiles(VCM::CArray<VCM::CFilePath>(), VCM::CArray<VCM::CFilePath>());
    page->GetSelectedFiles(newPaths, oldPaths);
    EXPECT_EQ(newPaths.GetCount() + oldPaths.GetCount(), 0);
    EXPECT_FALSE(page->HasItems());
}

// Three files moved on disk: the wizard walks new files, renamed files, farewell (and back the
// same way); two of three ticked pairs become moves with the files' bytes kept; the unticked
// pair is found moved again afterwards.
TEST_P(ConsistencyRenamedTest, TickedPairsBecomeMoves)
{
    Controlled("a.txt", "alpha\n");
    Controlled("b.txt", "beta\n");
    Controlled("c.txt", "gamma\n");
    ASSERT_EQ(::mkdir(Abs("moved").c_str(), 0755), 0);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        ASSERT_EQ(::rename(Abs(name).c_str(), Abs(std::string("moved/") + name).c_str()), 0);
    VRO::COptionsConfig().SetConsistencyCheckFlags(0x07); // new, edited, missing

    CModalHook hook;
    std::vector<std::string> walk;
    std::string farewell, cut;
    TPaths pairsShown;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CConsistencyWizard*>(dialog);
        if (!wizard)
            return;
        auto title = [&] { return Narrow(wizard->GetCurrentPage()->GetPageTitle()); };
        VWX::CConsistencyWelcomeWizPage* first = wizard->GetWelcomePage();
        Tick(first, "chkForce", false);
        wizard->DoNext();
        ASSERT_TRUE(WaitUntil(
            [&] { return wizard->GetCurrentPage() != first && !wizard->IsTaskRunning(); }));
        Pump(5);
        walk.push_back(title());
        wizard->DoNext();
        walk.push_back(title());
        VWX::CConsistencyRenamedWizPage* renamed = wizard->GetRenamedPage();
        ASSERT_TRUE(PumpUntil([renamed] { return renamed->GetListView()->GetItemCount() == 3; }));
        VWX::CConsistencyRenamedResultsNodePtr node = renamed->GetRenamedResultsNode();
        ASSERT_TRUE(node.IsOk());
        const VCM::CArray<VWX::CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
        {
            pairsShown.push_back(Narrow(children[i]->GetListColTxt(0)) + " <- " +
                                 Narrow(children[i]->GetListColTxt(1)));
            if (Narrow(children[i]->GetListColTxt(1)) == "/b.txt")
                children[i]->SetChecked(false, false);
        }
        SettleScreen(200);
        cut = CutShort(renamed->GetListView());
        Screenshot(wizard, "consistency-renamed");
        wizard->DoNext();
        walk.push_back(title());
        farewell = Narrow(wizard->GetFwellPage()->GetTextCtrl()->GetValue());
        wizard->DoBack();
        walk.push_back(title());
        wizard->DoBack();
        walk.push_back(title());
        wizard->DoNext();
        wizard->DoNext();
        wizard->DoFinish();
    };
    CConsistencyWizard wizard(m_pFrame, P({""}), Factory(), VCM::CString(), 0);
    EXPECT_TRUE(wizard.Run());
    EXPECT_EQ(walk, (std::vector<std::string>{"New Files", "Renamed Files",
                                              "Completing the Consistency Check Wizard",
                                              "Renamed Files", "New Files"}));
    std::sort(pairsShown.begin(), pairsShown.end());
    EXPECT_EQ(pairsShown, (TPaths{"/moved/a.txt <- /a.txt", "/moved/b.txt <- /b.txt",
                                  "/moved/c.txt <- /c.txt"}));
    EXPECT_EQ(cut, "");
    EXPECT_NE(farewell.find("renamed or moved. The files will be moved."), std::string::npos)
        << farewell;

    EXPECT_EQ(Read("moved/a.txt"), "alpha\n");
    EXPECT_EQ(Read("moved/b.txt"), "beta\n");
    EXPECT_EQ(Read("moved/c.txt"), "gamma\n");
    ASSERT_TRUE(Analyse(0x07, true));
    EXPECT_EQ(Texts(Check().GetMovedNewFiles()), TPaths{"/moved/b.txt"});
    EXPECT_EQ(Texts(Check().GetMovedOrigFiles()), TPaths{"/b.txt"});
    EXPECT_TRUE(Missing().empty());
    EXPECT_TRUE(New().empty());
}

// The filters a user sets from the welcome page's Filters shape what the check reports as new:
// an excluded extension and what lies in an excluded folder are left out, the rest is listed.
TEST_P(ConsistencyRenamedTest, FiltersSetFromTheWelcomePageShapeTheNewFiles)
{
    Controlled("kept.txt", "kept\n");
    Write("new.txt", "n\n");
    Write("build.o", "o\n");
    Write("gen/made.txt", "g\n");
    VRO::COptionsConfig().SetConsistencyCheckFlags(0x01);
    CModalHook hook;
    std::vector<std::string> rows;
    std::string filtersEnabled;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        if (auto* sheet = dynamic_cast<VWX::CConsistencyFiltersPropSheet*>(dialog))
        {
            wxListBox* exclude = sheet->GetExcludePage()->GetFiltersCtrl()->GetListBox();
            exclude->Append("**/*.o");
            exclude->Append("**/gen/**");
            sheet->DoOk();
            return;
        }
        auto* wizard = dynamic_cast<CConsistencyWizard*>(dialog);
        if (!wizard)
            return;
        VWX::CConsistencyWelcomeWizPage* first = wizard->GetWelcomePage();
        wxWindow* filters = first->FindWindow(XRCID("btnFilters"));
        ASSERT_NE(filters, nullptr);
        filtersEnabled = filters->IsEnabled() ? "enabled" : "disabled";
        wxCommandEvent click(wxEVT_BUTTON, filters->GetId());
        click.SetEventObject(filters);
        filters->GetEventHandler()->ProcessEvent(click);
        wizard->DoNext();
        ASSERT_TRUE(WaitUntil(
            [&] { return wizard->GetCurrentPage() != first && !wizard->IsTaskRunning(); }));
        Pump(5);
        VWX::CConsistencyResultsNode* results =
            wizard->GetResultPage(CConsistencyWizard::PAGE_NEW)->GetResultsNode();
        ASSERT_NE(results, nullptr);
        VCM::CArray<VCM::CFilePath> files, folders;
        results->GetSelectedFiles(files);
        results->GetSelectedFolders(folders);
        for (int i = 0; i < files.GetCount(); ++i)
            rows.push_back(Narrow(files[i].GeneratePath()));
        for (int i = 0; i < folders.GetCount(); ++i)
            rows.push_back(Narrow(folders[i].GeneratePath()) + "/");
        wizard->EndModal(wxID_CANCEL);
    };
    CConsistencyWizard wizard(m_pFrame, P({""}), Factory(), VCM::CString(), 0);
    EXPECT_FALSE(wizard.Run());
    EXPECT_EQ(filtersEnabled, "enabled");
    // "**/gen/**" takes what lies below gen, not the folder itself.
    EXPECT_EQ(rows, (std::vector<std::string>{"/new.txt", "/gen/"}));
    VCM::CArray<VCM::CFilePath> stored;
    VRO::COptionsConfig().GetConsistencyFilters(wizard.GetWorkspaceID(), false, stored);
    EXPECT_EQ(stored.GetCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConsistencyRenamedTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace
} // namespace TARNIX::TEST
