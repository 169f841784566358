// The changeset window with a mode of the test's own: the tool bar per action, the titles, the
// three views and their settings, the filter bar, closing with an edited description, Escape
// on the null window, the first checks and the first selection of the item list, the
// description prompt and the General page.

#include "VWXChangesetDlgFixture.h"

#include "vdb/VDBChangeIntegrations.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgMyTasksPg.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"

#include <gtest/gtest.h>

#include <wx/aui/auibook.h>
#include <wx/bookctrl.h>
#include <wx/msgdlg.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VWX::CChangesetDlg;

// A mode whose answers the test sets.
class CTestDlgData : public VWX::CChangesetDlgData
{
public:
    // The pointers are stored as given and are not owned here, so whatever they point to has to
    // outlive the mode. Null is accepted for both as long as just the title is asked for, as the
    // title test does.
    CTestDlgData(VWX::TChangesetDlgAction action, const VRO::TChange& change,
                 VWX::CReposNodeFactory* repos, VRM::IConnectionProxyBase* proxy)
        : CChangesetDlgData(action, change), m_pRepos(repos), m_pProxy(proxy)
    {
    }
    // The text is recorded before the answer is given, so a store that fails still leaves an
    // entry. The closing test counts on this to see that a submit did try to store.
    bool SaveDescription(const VCM::CString& description) override
    {
        m_aSaved.push_back(description.utf8_string());
        return m_bSaveOk;
    }
    bool EnableChecks() const override { return m_bChecks; }
    // This is the one rule tied to a single action. It is why 20115 is the one column in which the
    // submit and shelve rows of the command table differ.
    bool CanSubmit() const override { return m_eAction == VWX::CSDLG_SUBMIT; }
    bool CanShelve() const override { return VWX::ChangesetDlgNeedsDescription(m_eAction); }
    bool CanAddItems() const override { return VWX::ChangesetDlgNeedsDescription(m_eAction); }
    bool CanEditDescription() const override
    {
        return VWX::ChangesetDlgNeedsDescription(m_eAction);
    }
    // The test's flag is looked at first; with it unset the base class still decides, so a test
    // that leaves it false gets the ordinary answer.
    bool VetoClose() override { return m_bVeto || CChangesetDlgData::VetoClose(); }
    VCM::CString GetDisplayChange() const override { return L"Default"; }
    VCM::CString GetDisplayStream() const override { return L"main"; }
    VWX::CChangesetLinkedTasksNodePtr GetLinkedTasksNode() override
    {
        return VWX::CChangesetLinkedTasksNodePtr();
    }
    VWX::CNodePtr GetMyTasksRow() override { return m_oMyTasks; }
    // The flag is in and out: it arrives with a value and is cleared here on request, but not set.
    // A test can thereby have EnableChecks say yes and still end without check boxes. The node is
    // empty unless the test has filled m_oNode before opening the window.
    VWX::CNodePtr GetNode(bool& enableChecks) override
    {
        if (m_bClearChecks)
            enableChecks = false;
        return m_oNode;
    }
    VWX::CReposNodeFactory* GetReposFactory() const override { return m_pRepos; }
    VRM::IConnectionProxyBase* GetConnectionProxy() const override { return m_pProxy; }
    // The options are set to 0 even when the answer is false, so the caller's variable has a value
    // either way. A false answer is what the selection test uses to show that no item window is
    // asked for.
    bool GetFileOptions(unsigned short& options) const override
    {
        options = 0;
        return m_bOptions;
    }
    // Notes which kind of window was wanted and supplies none. The tests can then check the choice
    // by its name in m_aMade while the pane below stays the null window, without building a real
    // item window.
    wxWindow* Item(const char* kind)
    {
        m_aMade.push_back(kind);
        return nullptr;
    }
    wxWindow* CreateWindowFromAddChangeItem(const VRO::TChangeItem&, const unsigned short&) override
    {
        return Item("add");
    }
    wxWindow* CreateWindowFromEditChangeItem(const VRO::TChangeItem&,
                                             const unsigned short&) override
    {
        return Item("edit");
    }
    wxWindow* CreateWindowFromDeleteChangeItem(const VRO::TChangeItem&,
                                               const unsigned short&) override
    {
        return Item("delete");
    }
    // Appends to the title instead of replacing it. An action that has a word in front gives, for
    // instance, "View #1", and one without a word leaves the bare " #1", which the title test
    // expects for 9 and 12.
    void FormatTitle(VCM::CString& title) const override { title += L" #1"; }
    // The return value says whether the mode has put in tools of its own. With false the bar is
    // left untouched and keeps its usual tools; with true there is the single tool 20390.
    bool AddReviewTools(wxToolBar* bar, VWX::TChangesetToolbarState) override
    {
        if (m_bReview)
            bar->AddTool(20390, wxEmptyString, wxBitmap(16, 16), L"Review");
        return m_bReview;
    }

    // The members are public so that a test can change an answer while the window is open, for
    // example let a store fail once and then succeed.
    VWX::CReposNodeFactory* m_pRepos;
    VRM::IConnectionProxyBase* m_pProxy;
    VWX::CNodePtr m_oNode;
    VWX::CNodePtr m_oMyTasks;
    bool m_bChecks = false;
    bool m_bClearChecks = false;
    bool m_bOptions = true;
    bool m_bSaveOk = true;
    bool m_bVeto = false;
    bool m_bReview = false;
    std::vector<std::string> m_aSaved; // descriptions stored, in order
    std::vector<std::string> m_aMade;  // item windows asked for, by kind
};

// "id" per tool, in order; "|" for a separator, "'text'" for a label.
std::string Tools(wxToolBarBase* bar)
{
    std::string text;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i)
    {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        if (!text.empty())
            text += " ";
        // The separator is tested before the control, and a control is taken to be a static text
        // without a check. A bar holding any other kind of control must not be passed in. A bar
        // with a save tool, its label and a separator reads "20105 'Save' |".
        if (tool->IsSeparator())
            text += "|";
        else if (tool->IsControl())
            text += "'" + static_cast<wxStaticText*>(tool->GetControl())->GetLabel().ToStdString() +
                    "'";
        else
            text += std::to_string(tool->GetId());
    }
    return text;
}

// Tests run once per engine value given at the end of the file. The fixture base brings the
// workspace, the connection and the item factory; this class adds the way to make a mode for a
// given action.
class ChangesetDlgFrameTest : public CChangesetDlgTest
{
protected:
    // Each call makes a new mode on the heap, which the tests pass to Open and do not delete
    // themselves; they keep the pointer to alter flags while the window lives. The default
    // description is not empty, so the prompt for a missing one stays out of the way unless a test
    // passes an empty text.
    CTestDlgData* Data(VWX::TChangesetDlgAction action, const wchar_t* description = L"text")
    {
        return new CTestDlgData(action, LocalChange(L"CS-1", description), m_pRepos.get(),
                                m_pConnection.GetObject());
    }
};

TEST_P(ChangesetDlgFrameTest, TheToolBarOfEachActionHasItsToolsTipsAndLabels)
{
    // Holds a plain character pointer, so the strings built below have to be named locals that
    // live as long as the table. A temporary string's c_str() would dangle before the loop reads
    // it.
    struct TCase
    {
        int m_nAction;
        const char* m_strTools;
    };
    const char* views = "20266 20267 20268";
    const std::string local = std::string("20105 'Save' | 20115 'Submit' | 20150 'Shelve' | "
                                          "20104 | 20134 | ") +
                              views;
    const std::string shelve =
        std::string("20105 'Save' | 20150 'Shelve' | 20104 | 20134 | ") + views;
    // The numbers are the action values themselves. Three groups come out: 2 has the full local
    // set, 1, 7 and 8 have the same without Submit, and the rest show just the three view tools.
    const TCase cases[] = {
        {0, views}, {1, shelve.c_str()}, {2, local.c_str()},  {3, views},          {4, views},
        {5, views}, {6, views},          {7, shelve.c_str()}, {8, shelve.c_str()}, {9, views},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_nAction);
        CChangesetDlg* dlg = Open(Data(static_cast<VWX::TChangesetDlgAction>(test.m_nAction)));
        EXPECT_EQ(Tools(dlg->GetToolBar()), test.m_strTools);
        dlg->Destroy();
        Pump();
    }
    // Tips and long help of the tools that every local action shows.
    CChangesetDlg* dlg = Open(Data(VWX::CSDLG_SUBMIT));
    const std::vector<std::tuple<int, const char*, const char*>> tips = {
        {20105, "Save (Ctrl+S)", "Save the changeset details"},
        {20115, "Submit (Ctrl+B)", "Submit the changes to the server"},
        {20150, "Shelve (Ctrl+H)", "Shelve the changes to the server"},
        {20104, "Add items", "Move items from another changeset to this changeset"},
        {20134, "Check Consistency", "Check for edited/missing files"},
        {20266, "Details View", "Changeset Details View"},
        {20267, "Items View", "Changeset Items View"},
        {20268, "Contents View", "Changeset Contents View"},
    };
    for (const auto& [id, tip, help] : tips)
    {
        // The pointer is used on the following lines, so a missing tool has to end the test here
        // and not merely be noted.
        const wxToolBarToolBase* tool = dlg->GetToolBar()->FindById(id);
        ASSERT_NE(tool, nullptr) << id;
        EXPECT_EQ(tool->GetShortHelp(), tip);
        EXPECT_EQ(tool->GetLongHelp(), help);
        // The words beside the buttons are static text controls of their own, which is why Tools
        // prints them in quotes. The tool's own label therefore stays empty, and its wording is
        // found in the tip and the long help.
        EXPECT_TRUE(tool->GetLabel().empty());
    }
    Screenshot(dlg, "changeset-submit-toolbar");
    dlg->Destroy();
    Pump();

    // View Issues only with issue tracking; review tools replace Submit, Shelve, Add, Check.
    UseAccess(0x82 | 0x2);
    CTestDlgData* review = Data(VWX::CSDLG_SUBMIT);
    review->m_pRepos = m_pRepos.get();
    review->m_bReview = true;
    dlg = Open(review);
    // Save stays first, the mode's own tool takes the place of the tools between Save and the
    // views, and 20269 comes last behind its own separator. None of the bars checked earlier in
    // this test has that last tool.
    EXPECT_EQ(Tools(dlg->GetToolBar()), std::string("20105 'Save' | 20390 ") + views + " | 20269");
    EXPECT_EQ(dlg->GetToolBar()->FindById(20269)->GetShortHelp(), "View Issues");
    dlg->Destroy();
    Pump();
}

TEST_P(ChangesetDlgFrameTest, TitlesFollowTheActionWord)
{
    const VRO::TChange change = LocalChange(L"CS-1", L"");
    const std::vector<std::pair<int, std::string>> titles = {
        {0, "View #1"},
        {1, "Amend #1"},
        {2, "Submit changeset"},
        {3, "Resolve #1"},
        {4, "View #1"},
        {5, "Review #1"},
        {6, "View #1"},
        {7, "Shelve changeset"},
        {8, "Shelve and revert changeset"},
        {9, " #1"},
        {12, " #1"},
    };
    for (const auto& [action, title] : titles)
    {
        // No window is opened here and both pointers are null: the title comes from the action and
        // the change alone. The submit and shelve titles carry no " #1", so FormatTitle has no
        // part in them.
        CTestDlgData data(static_cast<VWX::TChangesetDlgAction>(action), change, nullptr, nullptr);
        EXPECT_EQ(data.GetTitle().utf8_string(), title) << action;
    }
    VRW::CWorkspacePtr none;
    VRW::CWorkspacePtr workspace(m_oWorkspace);
    VRO::TChange shelveset = change;
    // The number shows up in the title as 'shelveset/41', while the other changes here keep the
    // one LocalChange gave them.
    shelveset.m_nChangeID = 41;
    EXPECT_EQ(
        CChangesetDlg::GetChangesetDlgTitle(VWX::CSDLG_SUBMIT, change, workspace).utf8_string(),
        "Submit changeset");
    EXPECT_EQ(CChangesetDlg::GetChangesetDlgTitle(VWX::CSDLG_VIEW_SHELVESET, shelveset, none)
                  .utf8_string(),
              "View changeset 'shelveset/41'");
    EXPECT_EQ(CChangesetDlg::GetChangesetDlgTitle(VWX::CSDLG_AMEND, change, none).utf8_string(),
              "Amend");
    const std::string named =
        CChangesetDlg::GetChangesetDlgTitle(VWX::CSDLG_AMEND, change, workspace).utf8_string();
    // Just the beginning is compared, since the name after the quote comes from the fixture's
    // workspace. rfind with position 0 looks at the start of the text alone, so the result 0 means
    // "begins with". With an empty workspace pointer the same action gives the plain "Amend".
    EXPECT_EQ(named.rfind("Amend changeset '", 0), 0u) << named;
}

// The update rows of the event table: what each command's state follows; a command of the
// forwarded range that the item window does not take is disabled.
TEST_P(ChangesetDlgFrameTest, EachCommandIsEnabledByItsOwnRule)
{
    // Sends the update event straight to the window's handler, so no menu or idle time is needed.
    // The event starts out enabled, which makes a 0 meaningful: it can come only from a handler
    // that disabled the command, not from a command nobody looked at.
    auto enabled = [](CChangesetDlg* dlg, int id)
    {
        wxUpdateUIEvent update(id);
        update.Enable(true);
        dlg->GetEventHandler()->ProcessEvent(update);
        return update.GetSetEnabled() ? (update.GetEnabled() ? 1 : 0) : -1;
    };
    const std::vector<int> ids = {20105, 20115, 20150, 20104, 20134, 20266,
                                  20267, 20268, 20269, 20332, 20300};
    // Each row lists the answers in the order of ids. For the view action the first five are 0 and
    // the three view commands 1; for submit the first eight are 1. The last three stay 0 in these
    // rows because the windows have neither issue tracking nor a current item.
    const std::vector<std::pair<int, std::vector<int>>> rows = {
        {VWX::CSDLG_VIEW, {0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}},
        {VWX::CSDLG_SUBMIT, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}},
        {VWX::CSDLG_SHELVE, {1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0}},
    };
    for (const auto& [action, expected] : rows)
    {
        CChangesetDlg* dlg = Open(Data(static_cast<VWX::TChangesetDlgAction>(action)));
        std::vector<int> got;
        for (int id : ids)
            got.push_back(enabled(dlg, id));
        EXPECT_EQ(got, expected) << action;
        dlg->Destroy();
        Pump();
    }
    // The view original change command follows the current item.
    AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, 10, "a.txt", 1);
    CTestDlgData* data = Data(VWX::CSDLG_SUBMIT);
    data->m_oNode =
        static_cast<VWX::CNodePtr>(Factory()->GetCurrentChangesetNode(data->GetChangeset()));
    // The node is set and refreshed before Open, because the window gets it through GetNode.
    // Filled later, the window would open without a current item and 20332 would stay disabled.
    data->m_oNode->Refresh(0, true, false);
    CChangesetDlg* dlg = Open(data);
    EXPECT_TRUE(dlg->GetCurrentItemNode().IsOk());
    EXPECT_EQ(enabled(dlg, 20332), 1);
    dlg->Destroy();
    Pump();
}

// The pages later parts bring are made by name, and only when their rule holds: the Merged
// From page for a change whose merge list is known and clean.
TEST_P(ChangesetDlgFrameTest, PagesOfLaterPartsAreMadeByNameWhenTheirRuleHolds)
{
    // The maker registered below holds a reference to this local and is kept by the services, not
    // by the window. That is why the test puts an empty maker in its place before it ends; a later
    // window must not call into a variable that is gone.
    int made = 0;
    VWX::Services().Get<VWX::CChangesetPageMakers>().SetMaker(
        L"MergedFrom",
        [&made](wxWindow* notebook, const VWX::TChangesetPageArgs& args) -> wxWindow*
        {
            ++made;
            EXPECT_NE(args.m_pIntegrations, nullptr);
            // The notebook is the parent and so deletes the panel along with itself; the test has
            // nothing to clean up.
            return new wxPanel(notebook);
        });
    auto pages = [](CChangesetDlg* dlg)
    {
        std::string text;
        const VCM::CArray<VCM::CString> names = dlg->GetTopPane()->GetPageNames();
        for (int i = 0; i < names.GetSize(); ++i)
            text += (text.empty() ? "" : ",") + names[i].utf8_string();
        return text;
    };
    CTestDlgData* plain = Data(VWX::CSDLG_VIEW);
    CChangesetDlg* dlg = Open(plain);
    EXPECT_EQ(pages(dlg), "General,Description"); // no merge list: no page
    dlg->Destroy();
    VRO::TChange change = LocalChange(L"CS-1", L"text");
    VDB::TChangeInteg integ;
    integ.ID = 1;
    change.m_oIntegrations.AddInteg(integ);
    dlg =
        Open(new CTestDlgData(VWX::CSDLG_VIEW, change, m_pRepos.get(), m_pConnection.GetObject()));
    EXPECT_EQ(pages(dlg), "General,Description,Merged From");
    dlg->Destroy();
    // The merge list is still there, but it is marked as out of date, and that alone is enough to
    // keep the page away. The count at the end confirms it: three windows were opened and the
    // maker ran for the second one only.
    change.m_bDirtyIntegrations = true;
    dlg =
        Open(new CTestDlgData(VWX::CSDLG_VIEW, change, m_pRepos.get(), m_pConnection.GetObject()));
    EXPECT_EQ(pages(dlg), "General,Description");
    dlg->Destroy();
    Pump();
    EXPECT_EQ(made, 1);
    // An empty maker takes the place of the one that counts in the local variable, so nothing
    // refers to it after the test returns.
    VWX::Services().Get<VWX::CChangesetPageMakers>().SetMaker(L"MergedFrom",
                                                              VWX::CChangesetPageMakers::TMaker());
}

// The user's tasks as the projects' family lists them for a changeset: rows with a column.
class CTestTaskRow : public VWX::CNode
{
public:
    CTestTaskRow(VWX::CNodeFactory* factory, const wchar_t* name)
        : CNode(VWX::NODE_MY_TASK, factory, static_cast<VWX::EImageId>(20),
                static_cast<VWX::EImageId>(20), name, 0)
    {
    }
    // The list shows a row through this text: the name in column 0 and nothing in any other
    // column.
    VCM::CString GetListColTxt(int col) override { return col == 0 ? GetTreeTxt() : L""; }
};

// Stands in for the node that lists the user's tasks. It owns its rows and counts how often it is
// listed, so a test can tell a fresh listing from a reused one. The node pointers handed out are
// made from its raw rows, so the object has to outlive any window that shows them.
class CTestMyTasks : public VWX::CNode
{
public:
    explicit CTestMyTasks(VWX::CNodeFactory* factory)
        : CNode(VWX::NODE_CHANGESET_MY_TASKS, factory, static_cast<VWX::EImageId>(20),
                static_cast<VWX::EImageId>(20), L"My Tasks", 0),
          m_pFactory(factory)
    {
    }
    void DoRefresh(VCM::CArray<VWX::CNodePtr>& children) override
    {
        ++m_nListings;
        // The rows are made at the first listing and kept. A second listing hands out the same two
        // objects again, so rows a list already shows are not deleted under it.
        if (m_aRows.empty())
            for (const wchar_t* name : {L"Login form", L"Colour picker"})
                m_aRows.push_back(std::make_unique<CTestTaskRow>(m_pFactory, name));
        for (const auto& row : m_aRows)
            children.Add(VWX::CNodePtr(row.get()));
    }
    int GetListColCount() const override { return 1; }
    VCM::CString GetListColHeader(int) const override { return L"Task"; }
    int m_nListings = 0;

private:
    VWX::CNodeFactory* m_pFactory;
    std::vector<std::unique_ptr<CTestTaskRow>> m_aRows;
};

// The "Tasks" page of the user's tasks: made where the repository tracks tasks and the data
// object has the node; the node is listed afresh and its rows carry check boxes.
TEST_P(ChangesetDlgFrameTest, TheMyTasksPageListsTheUsersTasksWithCheckBoxes)
{
    // Registers the makers of the real pages, among them the one for the Tasks page. It is emptied
    // again at the end, so that no later window gets that page because of this test.
    VWX::InstallChangesetsWindows(VWX::Services());
    auto pages = [](CChangesetDlg* dlg)
    {
        std::string text;
        const VCM::CArray<VCM::CString> names = dlg->GetTopPane()->GetPageNames();
        for (int i = 0; i < names.GetSize(); ++i)
            text += (text.empty() ? "" : ",") + names[i].utf8_string();
        return text;
    };
    // Declared outside the loop, so the node outlives each window opened inside it.
    CTestMyTasks tasks(Factory());
    struct TCase
    {
        unsigned int access;
        bool node;
        const char* pages;
    };
    // Both conditions are needed and each is taken away once. The first case has access bit
    // 0x4000000 and the node, the second lacks the bit (0x100000 against 0x4100000), and the third
    // has the bit but no node.
    for (const TCase& c : {TCase{0x4100000, true, "General,Description,Tasks"},
                           TCase{0x100000, true, "General,Description"},
                           TCase{0x4100000, false, "General,Description"}})
    {
        UseAccess(c.access);
        CTestDlgData* data = Data(VWX::CSDLG_SUBMIT);
        data->m_pRepos = m_pRepos.get();
        if (c.node)
            data->m_oMyTasks = VWX::CNodePtr(&tasks);
        CChangesetDlg* dlg = Open(data);
        EXPECT_EQ(pages(dlg), c.pages) << c.access << " " << c.node;
        // The same two conditions as in the table, so the page is looked into only in the case
        // that is expected to have it.
        if (c.node && (c.access & 0x4000000) != 0)
        {
            VWX::CChangesetDlgMyTasksPg* page = nullptr;
            for (wxWindow* child : dlg->GetTopPane()->GetNotebook()->GetChildren())
                if (auto* found = dynamic_cast<VWX::CChangesetDlgMyTasksPg*>(child))
                    page = found;
            // (No ASSERT here: the window must go before the node it shows.)
            EXPECT_NE(page, nullptr);
            // The count is not reset between cases. The first case is the one that makes the page,
            // so exactly one listing has happened by now.
            EXPECT_EQ(tasks.m_nListings, 1) << "listed afresh for the page";
            VWX::CListView* list = page ? page->GetList() : nullptr;
            EXPECT_EQ(list ? list->GetItemCount() : 0, 2);
            if (list && list->GetItemCount() == 2)
            {
                EXPECT_EQ(list->GetItemText(0, 0), L"Login form");
                EXPECT_EQ(list->GetItemText(1, 0), L"Colour picker");
            }
            // The notebook may be of either kind, so both are tried. Tasks is the last of the
            // three pages and has index 3 - 1 = 2; it is brought to the front for the picture.
            if (auto* book = dynamic_cast<wxBookCtrlBase*>(dlg->GetTopPane()->GetNotebook()))
                book->SetSelection(book->GetPageCount() - 1);
            else if (auto* aui = dynamic_cast<wxAuiNotebook*>(dlg->GetTopPane()->GetNotebook()))
                aui->SetSelection(aui->GetPageCount() - 1);
            SettleScreen(200);
            Screenshot(dlg, "changeset-my-tasks-page");
        }
        dlg->Destroy();
        Pump();
    }
    VWX::Services().Get<VWX::CChangesetPageMakers>().SetMaker(L"MyTasks",
                                                              VWX::CChangesetPageMakers::TMaker());
}

TEST_P(ChangesetDlgFrameTest, TheThreeViewsAreShownAndRememberedWithTheirSashes)
{
    AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, 10, "a.txt", 1);
    AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 0, 11, "b.txt", 2);
    CTestDlgData* data = Data(VWX::CSDLG_SUBMIT);
    data->m_oNode =
        static_cast<VWX::CNodePtr>(Factory()->GetCurrentChangesetNode(data->GetChangeset()));
    data->m_oNode->Refresh(0, true, false);
    CChangesetDlg* dlg = Open(data);
    // First time: the contents view with the item window below.
    EXPECT_EQ(dlg->GetView(), CChangesetDlg::VIEW_CONTENTS);
    EXPECT_TRUE(dlg->GetSplitter()->IsSplit());
    EXPECT_TRUE(dlg->GetTopPane()->IsSplit());
    EXPECT_TRUE(dlg->GetToolBar()->GetToolState(20268));
    EXPECT_EQ(CutShort(dlg), "");
    Screenshot(dlg, "changeset-view-contents");

    // Both sashes are moved while the contents view is up, the one view in which both splitters
    // are split. Each position has to be stored when its splitter is closed: 260 on going to the
    // items view, 350 on going on to the details view.
    dlg->GetSplitter()->SetSashPosition(260);
    dlg->GetTopPane()->SetSashPosition(350);
    Pump();
    // The command goes to the window's handler as a menu event, the way a press on the tool would
    // arrive, without depending on the mouse.
    wxCommandEvent items(wxEVT_MENU, 20267);
    dlg->GetEventHandler()->ProcessEvent(items);
    Pump();
    EXPECT_EQ(dlg->GetView(), CChangesetDlg::VIEW_ITEMS);
    EXPECT_FALSE(dlg->GetSplitter()->IsSplit());
    EXPECT_TRUE(dlg->GetTopPane()->IsSplit());
    EXPECT_TRUE(dlg->GetToolBar()->GetToolState(20267));
    EXPECT_FALSE(dlg->GetToolBar()->GetToolState(20268));
    Screenshot(dlg, "changeset-view-items");

    wxCommandEvent details(wxEVT_MENU, 20266);
    dlg->GetEventHandler()->ProcessEvent(details);
    Pump();
    EXPECT_FALSE(dlg->GetTopPane()->IsSplit());
    // Unsplitting is not enough: the item list itself has to be hidden too, or it would stay a
    // visible child of the pane.
    EXPECT_FALSE(dlg->GetTopPane()->GetRHS()->IsShown());
    Screenshot(dlg, "changeset-view-details");
    // The stored value 1 stands for the details view, as the next window shows by opening in it.
    // The two positions are those set above, though neither splitter is split any more.
    EXPECT_EQ(ReadState("Dlgs/Changeset", "view"), "1");
    EXPECT_EQ(ReadState("Dlgs/Changeset", "contents sash pos"), "260");
    EXPECT_EQ(ReadState("Dlgs/Changeset", "items sash pos"), "350");
    dlg->Destroy();
    Pump();

    // The next window opens in the view last chosen.
    dlg = Open(Data(VWX::CSDLG_VIEW));
    // This window has another action than the first, so the view is remembered for the changeset
    // window as a whole and not per action.
    EXPECT_EQ(dlg->GetView(), CChangesetDlg::VIEW_DETAILS);
    wxCommandEvent contents(wxEVT_MENU, 20268);
    dlg->GetEventHandler()->ProcessEvent(contents);
    // Going back to the contents view splits the window again at the stored 260, not at a default
    // position.
    EXPECT_EQ(dlg->GetSplitter()->GetSashPosition(), 260);
    dlg->Destroy();
    Pump();
}

TEST_P(ChangesetDlgFrameTest, TheFilterBarShowsOnlyWhereTheToolsLeaveRoom)
{
    CChangesetDlg* dlg = Open(Data(VWX::CSDLG_SUBMIT));
    ASSERT_NE(dlg->GetFilterCtrl(), nullptr);
    // Whether the bar fits is worked out as events are handled, so the test waits for the outcome
    // and does not read it right after opening or resizing.
    EXPECT_TRUE(PumpUntil([dlg] { return dlg->GetFilterCtrl()->IsShown(); }));
    const wxRect filter = dlg->GetFilterCtrl()->GetRect();
    EXPECT_GT(filter.GetLeft(), 300);
    // At a width of 260 there is no room left, since the filter bar began beyond 300 when it was
    // shown. Widening the window to the host's client area has to bring it back, so hiding is not
    // final.
    dlg->SetSize(wxSize(260, 500));
    EXPECT_TRUE(PumpUntil([dlg] { return !dlg->GetFilterCtrl()->IsShown(); }));
    dlg->SetSize(m_pPspFrame->GetClientSize());
    EXPECT_TRUE(PumpUntil([dlg] { return dlg->GetFilterCtrl()->IsShown(); }));
    dlg->Destroy();
    Pump();
}

TEST_P(ChangesetDlgFrameTest, ClosingWithAnEditedDescriptionAsksAndNeverDropsItUnasked)
{
    CModalHook hook;
    std::vector<std::string> asked;
    // The hook's function captures this by reference, so assigning it later changes the reply to
    // the next question without setting the hook anew.
    int answer = wxID_NO;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        asked.push_back(dialog->GetTitle().ToStdString());
        return answer;
    };
    CTestDlgData* data = Data(VWX::CSDLG_AMEND);
    CChangesetDlg* dlg = Open(data);
    auto* text = dlg->GetTopPane()->GetDescriptionPage()->GetDescriptionCtrl();
    EXPECT_FALSE(dlg->IsDescriptionDirty());
    EXPECT_TRUE(dlg->DoClose(true)); // clean: nothing asked
    EXPECT_TRUE(asked.empty());

    // A vetoing mode: no question at all.
    text->SetValue(L"edited");
    data->m_bVeto = true;
    // The mode's veto is asked before the user is. The text is dirty here, so a question would
    // have come up if the order were the other way round.
    EXPECT_FALSE(dlg->DoClose(true));
    EXPECT_TRUE(asked.empty());
    data->m_bVeto = false;

    // Yes with a failing store: the close is refused and the text stays dirty.
    answer = wxID_YES;
    data->m_bSaveOk = false;
    EXPECT_FALSE(dlg->DoClose(true));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Close Changeset Dialog");
    EXPECT_TRUE(dlg->IsDescriptionDirty());
    EXPECT_EQ(text->GetValue(), "edited");
    // Submit after a failed store does not go on.
    wxCommandEvent submit(wxEVT_MENU, 20115);
    // Emptied so that the count below covers the submit alone. The store still fails but records
    // the attempt: one entry means that submit tried to store the text, and the dirty mark shows
    // that it got no further.
    data->m_aSaved.clear();
    dlg->GetEventHandler()->ProcessEvent(submit);
    EXPECT_EQ(data->m_aSaved.size(), 1u);
    EXPECT_TRUE(dlg->IsDescriptionDirty());

    // Yes with a working store: stored and clean.
    data->m_bSaveOk = true;
    EXPECT_TRUE(dlg->DoClose(true));
    EXPECT_EQ(data->m_aSaved.back(), "edited");
    EXPECT_FALSE(dlg->IsDescriptionDirty());

    // No: marked clean, and the next close does not ask again.
    text->SetValue(L"second");
    answer = wxID_NO;
    asked.clear();
    // Answering No lets the close go ahead and drops the dirty mark. The second DoClose finds
    // nothing to ask about, so the count of questions stays at 1.
    EXPECT_TRUE(dlg->DoClose(true));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(dlg->DoClose(true));
    EXPECT_EQ(asked.size(), 1u);
    dlg->Destroy();
    Pump();
}

// A perspective that replaces or closes the window asks it first (its close request): an
// edited description that could not be stored keeps the window.
TEST_P(ChangesetDlgFrameTest, AHostsCloseRequestIsRefusedWhileTheTextCannotBeStored)
{
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_YES); };
    CTestDlgData* data = Data(VWX::CSDLG_AMEND);
    CChangesetDlg* dlg = Open(data);
    dlg->GetTopPane()->GetDescriptionPage()->GetDescriptionCtrl()->SetValue(L"edited");
    data->m_bSaveOk = false;
    // The store fails although the user said Yes, so the request is refused and the text stays
    // dirty. Once the store works, the same request is granted without anything else having
    // changed.
    EXPECT_FALSE(VWX::AskWindowToClose(dlg, false));
    EXPECT_TRUE(dlg->IsDescriptionDirty());
    data->m_bSaveOk = true;
    EXPECT_TRUE(VWX::AskWindowToClose(dlg, false));
    EXPECT_EQ(data->m_aSaved.back(), "edited");
    // Agreed once, leaving the page does not ask again.
    const size_t asked = hook.m_aShown.size();
    dlg->OnNavigateAway(true);
    EXPECT_EQ(hook.m_aShown.size(), asked);
    dlg->Destroy();
    Pump();
}

TEST_P(ChangesetDlgFrameTest, EscapeOnTheNullWindowRunsTheCloseCheck)
{
    CModalHook hook;
    int asked = 0;
    hook.m_fAnswer = [&](wxDialog*)
    {
        ++asked;
        return static_cast<int>(wxID_NO);
    };
    CTestDlgData* data = Data(VWX::CSDLG_AMEND);
    // The first Escape is thereby refused before any question, which shows that the key reaches
    // the close check in the first place without using up the one question the test is after.
    data->m_bVeto = true; // the window stays for the test to look at
    CChangesetDlg* dlg = Open(data);
    wxWindow* null = data->GetNULLWnd();
    ASSERT_NE(null, nullptr);
    dlg->GetTopPane()->GetDescriptionPage()->GetDescriptionCtrl()->SetValue(L"edited");
    // The simulated key goes to whatever has the focus, so the null window must have it before
    // each Escape.
    null->SetFocus();
    Pump();
    wxUIActionSimulator().Char(WXK_ESCAPE);
    // There is no event to wait for when nothing is supposed to happen. The test runs the events
    // for a fixed number of rounds and then looks at the count.
    Pump(10);
    EXPECT_EQ(asked, 0); // vetoed before the question
    EXPECT_TRUE(dlg->IsShown());
    data->m_bVeto = false;
    null->SetFocus();
    Pump();
    // Agreed (No: the text is not kept): the check only, the window stays for its host, and
    // the agreed close is not asked again.
    wxWeakRef<CChangesetDlg> alive(dlg);
    wxUIActionSimulator().Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return asked == 1; }));
    Pump(10);
    EXPECT_TRUE(alive);
    null->SetFocus();
    Pump();
    // The earlier No has marked the text clean, so this Escape passes the check without a question
    // and the count stays at 1.
    wxUIActionSimulator().Char(WXK_ESCAPE);
    Pump(10);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(alive);
    dlg->Destroy();
    Pump();
}

TEST_P(ChangesetDlgFrameTest, FirstChecksFollowTheSelectedFilesAndTheOption)
{
    // The number before the name is the file ID that the selection is matched with; the one after
    // it is the item ID that GetSelectedChangeItems returns. c.txt shares file ID 10 with a.txt on
    // purpose, to show that a matching ID is not enough for a deleted file.
    CTestChangeItem* a = AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, 10, "a.txt", 1);
    CTestChangeItem* b = AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, 11, "b.txt", 2);
    CTestChangeItem* gone = AddItem(VWX::NODE_CURRENT_CHANGESET_DEL_FILE_ITEM, 3, 10, "c.txt", 3);
    CTestChangeItem* folder = AddItem(VWX::NODE_CURRENT_CHANGESET_FOLDER_ITEM, 2, 0, "d", 4);
    // Makes a new mode for each window. The file IDs and the node have to be in place before Open,
    // because the first checks are set while the window is being opened. An empty list of IDs
    // means that no files were selected beforehand.
    auto open = [&](bool clear, std::vector<unsigned int> ids)
    {
        CTestDlgData* data = Data(VWX::CSDLG_SUBMIT);
        data->m_bChecks = true;
        data->m_bClearChecks = clear;
        VCM::CArray<unsigned int> select;
        for (unsigned int id : ids)
            select.Add(id);
        data->SetSelectFileIDs(select);
        data->m_oNode =
            static_cast<VWX::CNodePtr>(Factory()->GetCurrentChangesetNode(data->GetChangeset()));
        data->m_oNode->Refresh(0, true, false);
        return Open(data);
    };
    CChangesetDlg* dlg = open(false, {10});
    EXPECT_TRUE(dlg->GetTopPane()->AreChecksEnabled());
    EXPECT_TRUE(a->IsChecked());
    EXPECT_FALSE(b->IsChecked());
    EXPECT_FALSE(gone->IsChecked()); // a deleted file never, whatever its ID
    // The folder has file ID 0 and is not in the selection {10}, yet it is checked: the selection
    // narrows down files only. The checked items are therefore 1 for a.txt and 4 for the folder.
    EXPECT_TRUE(folder->IsChecked());
    VCM::CArray<unsigned int> checked;
    dlg->GetTopPane()->GetSelectedChangeItems(checked, true);
    ASSERT_EQ(checked.GetSize(), 2);
    EXPECT_EQ(checked[0], 1u);
    EXPECT_EQ(checked[1], 4u);
    // The first-item rule of a submit: the first file row.
    EXPECT_EQ(dlg->GetCurrentItemNode().GetNode(), a);
    Screenshot(dlg, "changeset-first-checks");
    dlg->Destroy();
    Pump();

    // The option is kept outside the window and applies to windows opened later, so it is switched
    // back on below. Left off, it would change the first checks of the tests that follow.
    VRO::COptionsConfig().SetCheckItemsInChangesetDlg(false);
    dlg = open(false, {});
    EXPECT_FALSE(a->IsChecked() || b->IsChecked() || gone->IsChecked() || folder->IsChecked());
    dlg->Destroy();
    Pump();
    VRO::COptionsConfig().SetCheckItemsInChangesetDlg(true);

    // A mode that clears the checks: no check boxes, whatever EnableChecks said.
    dlg = open(true, {});
    // EnableChecks answered true, but GetNode cleared the flag after that, and the later answer is
    // the one that counts.
    EXPECT_FALSE(dlg->GetTopPane()->AreChecksEnabled());
    dlg->Destroy();
    Pump();
}

TEST_P(ChangesetDlgFrameTest, SelectingShowsTheItemWindowAndDeselectingTheNullWindow)
{
    AddItem(VWX::NODE_CURRENT_CHANGESET_FOLDER_ITEM, 2, 0, "d", 1);
    AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, 11, "b.txt", 2);
    AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 5, 12, "odd.txt", 3);
    // The rows stand in the order they were added: the folder is row 0, b.txt row 1 and odd.txt
    // row 2.
    CTestDlgData* data = Data(VWX::CSDLG_RESOLVE); // no first-item rule: row 0
    data->m_oNode =
        static_cast<VWX::CNodePtr>(Factory()->GetCurrentChangesetNode(data->GetChangeset()));
    data->m_oNode->Refresh(0, true, false);
    CChangesetDlg* dlg = Open(data);
    VWX::CListView* list = dlg->GetTopPane()->GetRHS();
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
    EXPECT_TRUE(data->m_aMade.empty()); // a folder: the null window, nothing asked
    EXPECT_EQ(dlg->GetBottomPane(), data->GetNULLWnd());

    // Row 1 is selected before row 0 is let go, so the list is at no time without a selection. The
    // pane follows while events are handled, hence the wait for the one request.
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(PumpUntil([&] { return data->m_aMade.size() == 1; }));
    EXPECT_EQ(data->m_aMade[0], "edit");
    EXPECT_EQ(dlg->GetBottomPane(), data->GetNULLWnd()); // the mode gave no window

    // An unknown kind is reported, and shows the null window.
    m_pConnection->m_aMessages.clear();
    list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(PumpUntil([&] { return !m_pConnection->m_aMessages.empty(); }));
    EXPECT_EQ(m_pConnection->m_aMessages.back().m_strText, L"Unsupported change item type 5");

    // No options: nothing is asked for any kind.
    data->m_bOptions = false;
    list->SetItemState(2, 0, wxLIST_STATE_SELECTED);
    Pump(10);
    EXPECT_FALSE(dlg->GetCurrentItemNode().IsOk());
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump(10);
    EXPECT_EQ(data->m_aMade.size(), 1u);
    EXPECT_EQ(dlg->GetBottomPane(), data->GetNULLWnd());
    dlg->Destroy();
    Pump();
}

// Moving in the item list by the keys: the pane below is made while the windows are held
// disabled, which takes the keyboard from the list; the list has it back, so that the next key
// moves on and the window's shortcuts still reach it.
TEST_P(ChangesetDlgFrameTest, TheItemListKeepsTheKeyboardAsThePaneBelowChanges)
{
    AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, 11, "a.txt", 1);
    AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, 12, "b.txt", 2);
    AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, 13, "c.txt", 3);
    CTestDlgData* data = Data(VWX::CSDLG_RESOLVE);
    data->m_oNode =
        static_cast<VWX::CNodePtr>(Factory()->GetCurrentChangesetNode(data->GetChangeset()));
    data->m_oNode->Refresh(0, true, false);
    CChangesetDlg* dlg = Open(data);
    VWX::CListView* list = dlg->GetTopPane()->GetRHS();
    // Goes up from the focused window through its parents, because the focus may sit on a child
    // window inside the list control and not on the list itself.
    const auto inList = [list]
    {
        for (wxWindow* window = wxWindow::FindFocus(); window; window = window->GetParent())
            if (window == list)
                return true;
        return false;
    };
    const auto selected = [list]
    { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); };
    // Simulated keys go to the active window, so the frame is brought to the front before the list
    // takes the focus.
    m_pPspFrame->Raise();
    list->SetFocus();
    ASSERT_TRUE(WaitUntil(inList, 10));
    // Opening selects row 0 by itself, and that makes the first request. Starting from this known
    // state, row 1 has to bring the count to 2 and row 2 to 3.
    ASSERT_TRUE(PumpUntil([&] { return selected() == 0 && data->m_aMade.size() == 1; }));
    wxUIActionSimulator keys;
    for (long row = 1; row <= 2; ++row)
    {
        keys.Char(WXK_DOWN);
        EXPECT_TRUE(WaitUntil([&] { return selected() == row; }, 10)) << row;
        EXPECT_TRUE(PumpUntil([&] { return data->m_aMade.size() == static_cast<size_t>(row) + 1; }))
            << row;
        // The focus is looked at only after things have settled, since it may still move after the
        // request for the pane has been counted.
        SettleScreen(100);
        EXPECT_TRUE(inList()) << "the keyboard left the list at row " << row;
    }
    dlg->Destroy();
    Pump();
}

TEST_P(ChangesetDlgFrameTest, ThePromptIsSelectedOnTheFirstClickAndTypingReplacesIt)
{
    CChangesetDlg* dlg = Open(Data(VWX::CSDLG_SUBMIT, L""));
    VWX::CChangesetDlgDescriptionPg* page = dlg->GetTopPane()->GetDescriptionPage();
    VWX::CChangesetDlgDescriptionCtrl* text = page->GetDescriptionCtrl();
    EXPECT_EQ(text->GetValue(), "<<Enter description here>>");
    EXPECT_TRUE(text->NeedDescription());
    EXPECT_FALSE(text->IsDescriptionDirty());
    VCM::CString description;
    // While the prompt stands, the window reports that there is no description; the prompt's own
    // text is not handed out as one.
    EXPECT_FALSE(dlg->GetDescription(description));
    // Typing replaces the prompt only if all of it is selected, so the test waits for the
    // selection to run from 0 to the full length, 26 characters here, before it sends any keys.
    ASSERT_TRUE(ClickAndWait(text,
                             [text]
                             {
                                 long from = 0, to = 0;
                                 text->GetSelection(&from, &to);
                                 return from == 0 &&
                                        to == static_cast<long>(text->GetValue().length());
                             }));
    wxUIActionSimulator().Text("fix");
    EXPECT_TRUE(PumpUntil([text] { return text->GetValue() == "fix"; }));
    EXPECT_TRUE(text->IsDescriptionDirty());
    EXPECT_FALSE(text->NeedDescription());
    EXPECT_TRUE(dlg->GetDescription(description));
    EXPECT_EQ(description.utf8_string(), "fix");
    Screenshot(dlg, "changeset-description");
    dlg->Destroy();
    Pump();

    // Reached by the keyboard, no click: the first key typed replaces the prompt at once, and
    // the toolkit has nothing to complain of (its handling of the key never meets the text
    // changed under it).
    dlg = Open(Data(VWX::CSDLG_SUBMIT, L""));
    text = dlg->GetTopPane()->GetDescriptionPage()->GetDescriptionCtrl();
    dlg->Raise();
    text->SetFocus();
    ASSERT_TRUE(WaitUntil([text] { return wxWindow::FindFocus() == text; }));
    {
        // Captures the error output for this block alone, so that complaints from opening the
        // window or from the click above are not counted.
        CCapturedStderr captured(m_tHome.Sub("prompt-stderr.txt"));
        wxUIActionSimulator().Text("Fix");
        EXPECT_TRUE(PumpUntil([text] { return text->GetValue() == "Fix"; }))
            << text->GetValue().utf8_string();
        Pump(10);
        // The output is put back before the file is read, so everything written during the typing
        // is in it and the test's own messages go to the usual place again.
        captured.Restore();
        const std::vector<std::string> complaints = captured.GtkComplaints();
        // The text after << is evaluated only when the check fails, that is, when there is at
        // least one entry. front() is therefore not called on an empty list.
        EXPECT_TRUE(complaints.empty()) << complaints.front();
    }
    EXPECT_FALSE(text->NeedDescription());

    // The General page: five rows, labels in bold.
    VWX::CChangesetDlgGenPg* general = dlg->GetTopPane()->GetGeneralPage();
    std::vector<std::string> labels;
    // Every static text directly on the page counts as a label, and the children come in the order
    // they were made. The comparison is exact, so a sixth static text, even one that shows a
    // value, would fail it.
    for (wxWindow* child : general->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
        {
            labels.push_back(label->GetLabel().ToStdString());
            EXPECT_EQ(label->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        }
    EXPECT_EQ(labels, (std::vector<std::string>{"Change", "Client", "Stream", "Date", "Status"}));
    dlg->Destroy();
    Pump();
}

TEST_P(ChangesetDlgFrameTest, TheTemporaryFolderIsPrivateAndItemNamesStayInside)
{
    CTestDlgData* data = Data(VWX::CSDLG_VIEW);
    CChangesetDlg* dlg = Open(data);
    const std::string folder = data->GetTempDir().utf8_string();
    struct stat info = {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask leaves out the file type bits that stat also returns; 0700 means that the owner
    // alone may read, write or enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The names try to climb out of the folder, to be absolute, to be the parent itself, to climb
    // with backslashes, and to be empty. Each must still end up as one plain name behind the
    // prefix.
    for (const char* hostile : {"../../etc/passwd", "/abs/x", "..", "a\\..\\..\\b", ""})
    {
        const std::string path = data->TempFilePath(VCM::CString(hostile), L"x-").utf8_string();
        EXPECT_EQ(path.rfind(folder + "/x-", 0), 0u) << hostile;
        // The search starts one past the folder's length, just behind the slash that joins folder
        // and name. Any slash found from there on would mean a further level below the folder.
        EXPECT_EQ(path.find('/', folder.size() + 1), std::string::npos) << hostile;
        EXPECT_NE(path.substr(folder.size() + 1), "x-..") << hostile;
    }
    dlg->Destroy();
    Pump();
    // stat has to fail now: the folder's life is tied to the window, so nothing may rely on its
    // files once the window is gone.
    EXPECT_NE(::stat(folder.c_str(), &info), 0); // removed with the window
}

// The suite runs once for each value listed here, with EngineName giving the name of the run.
// Adding an engine repeats all the tests above with it.
INSTANTIATE_TEST_SUITE_P(Engines, ChangesetDlgFrameTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);

} // namespace
} // namespace TARNIX::TEST
