// The workspace mode of the changeset window over a real SQLite workspace: the enable rules
// online and offline, the description stored in the workspace database, the cut item list,
// the item windows the editor and diff makers receive, the refused and failed submits and
// shelves, and the two hosts.

#include "VWXChangesetDlgFixture.h"

#include "common/TestTempDir.h"
#include "vcm/VCMDigest.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/services/VWXAcceleratedView.h"
#include "vwx/services/VWXActiveIssueOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vwxchangesets/VWXChangesetDlgWorkspaceData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <utility>

#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CChangesetDlg;
using VWX::CChangesetDlgWorkspaceData;

// Whether the toolkit shows the window's widget: a box of the toolkit's own tells the window
// nothing of its showing.
bool Mapped(wxWindow* window)
{
    void* symbol = ::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped");
    if (!symbol || !window->GetHandle())
        return window->IsShownOnScreen();
    int (*mapped)(void*) = nullptr;
    std::memcpy(&mapped, &symbol, sizeof mapped);
    return mapped(window->GetHandle()) != 0;
}

// A connection that says it is connected (the scripted server never answers it): the
// workspace works online as far as the window's rules go.
class COnlineProxy : public CTestConnectionProxy
{
public:
    bool IsConnected() override { return m_bOnline; }
    bool m_bOnline = true;
};

// The text of a message box: the toolkit's, or the program's own with a never-ask-again box.
wxString BoxText(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return box->GetMessage();
    wxString label;
    if (auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("stcMessage"))))
        label = text->GetLabel();
    label.Replace(L"\n", L" ");
    return label;
}

std::string ReadAll(VFH::CReadStream* stream)
{
    std::string bytes;
    if (!stream)
        return bytes;
    stream->SourceSetOutputEncoding(VFH::ENC_UTF8);
    char buffer[4096];
    for (size_t got = stream->Read(buffer, sizeof buffer); got > 0;
         got = stream->Read(buffer, sizeof buffer))
        bytes.append(buffer, got);
    return bytes;
}

class ChangesetWorkspaceTest : public CChangesetDlgTest
{
protected:
    CTestConnectionProxy* NewConnection() override
    {
        m_pOnline = new COnlineProxy;
        return m_pOnline;
    }
    void TearDown() override { CChangesetDlgTest::TearDown(); }
    CChangesetDlgWorkspaceData* Data(VWX::TChangesetDlgAction action,
                                     const wchar_t* description = L"text",
                                     std::vector<unsigned int> ids = {})
    {
        VCM::CArray<unsigned int> select;
        for (unsigned int id : ids)
            select.Add(id);
        return new CChangesetDlgWorkspaceData(action, LocalChange(m_strChangeID, description),
                                              Factory(), select);
    }
    // A submit window of one item, left unchecked while the checks are on: every message box
    // it shows is answered OK and its text recorded in shown.
    CChangesetDlg* OpenNothingChecked(CModalHook& hook, std::vector<std::string>& shown)
    {
        hook.m_fAnswer = [&shown](wxDialog* dialog)
        {
            shown.push_back(BoxText(dialog).ToStdString());
            return static_cast<int>(wxID_OK);
        };
        const unsigned int id = VersionedFile("a.txt", "stored\n", "local\n");
        AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, id, "a.txt", 1);
        VRO::COptionsConfig().SetCheckItemsInChangesetDlg(false);
        return Open(Data(VWX::CSDLG_SUBMIT, L"my text"));
    }
    // A local changeset of the workspace's own database.
    void MakeLocalChangeset(const wchar_t* description)
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        ASSERT_EQ(0u, proxy->CreateLocalChangeset(description, m_strChangeID, VCM::CIdentity()));
        ASSERT_EQ(0, proxy->Commit());
    }
    // A versioned file: the stored revision in stream 1 and the text on disk.
    unsigned int VersionedFile(const std::string& name, const std::string& stored, const char* disk)
    {
        const unsigned int id = NewFile(Wide(name).wc_str());
        Store(id, 1, {{stored, REV_FULL}});
        Store(id, 2, {{stored, REV_FULL}});
        CWorkspaceBuilder(DB()).ListFile(1, m_nRoot, Wide(name).wc_str(), id);
        if (disk)
            m_tRoots.WriteFile("ws/" + name, disk);
        return id;
    }

    COnlineProxy* m_pOnline = nullptr;
    VCM::CString m_strChangeID = L"CS-1";
};

TEST_P(ChangesetWorkspaceTest, TheEnableRulesOfEachActionOnlineAndOffline)
{
    // save submit shelve add check-consistency edit checks, per action 0..9
    struct TRow
    {
        const char* m_strOnline;
        const char* m_strOffline;
    };
    // The consistency wizard is the workspace family's, registered with its windows.
    ASSERT_TRUE(
        static_cast<bool>(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fConsistencyWizard));
    const TRow rows[] = {
        {"0000000", "0000000"}, {"1011110", "1001110"}, {"1111111", "1001111"},
        {"1000000", "1000000"}, {"0000000", "0000000"}, {"0000000", "0000000"},
        {"0000000", "0000000"}, {"1011111", "1001111"}, {"1011111", "1001111"},
        {"0000000", "0000000"},
    };
    auto answers = [](const CChangesetDlgWorkspaceData& data)
    {
        std::string text;
        for (bool on : {data.CanSave(), data.CanSubmit(), data.CanShelve(), data.CanAddItems(),
                        data.CanCheckConsistency(), data.CanEditDescription(), data.EnableChecks()})
            text += on ? "1" : "0";
        return text;
    };
    for (int action = 0; action <= 9; ++action)
    {
        std::unique_ptr<CChangesetDlgWorkspaceData> data(
            Data(static_cast<VWX::TChangesetDlgAction>(action)));
        m_pOnline->m_bOnline = true;
        EXPECT_EQ(answers(*data), rows[action].m_strOnline) << action;
        m_pOnline->m_bOnline = false;
        EXPECT_EQ(answers(*data), rows[action].m_strOffline) << action;
    }
    // Add items opens the family's dialog: enabled for the local actions.
    EXPECT_TRUE(static_cast<bool>(VWX::Services().Get<VWX::CChangesetDlgOpeners>().m_fAddItems));

    // View Issues is there with issue tracking; without the issues window it is disabled,
    // with one it opens it for the workspace.
    UseAccess(0x2);
    ASSERT_FALSE(static_cast<bool>(VWX::Services().Get<VWX::CChangesetDlgOpeners>().m_fIssues));
    // The active issues' browser, which an earlier test of the program may have left, opens
    // issues too; this test starts without it and gives it back at the end.
    const auto browse =
        std::exchange(VWX::Services().Get<VWX::CActiveIssueOpeners>().m_fBrowse, nullptr);
    CChangesetDlgWorkspaceData* data = Data(VWX::CSDLG_SUBMIT);
    CChangesetDlg* dlg = Open(data);
    ASSERT_NE(dlg->GetToolBar()->FindById(CChangesetDlg::ID_VIEW_ISSUES), nullptr);
    const auto enabled = [dlg]
    {
        wxUpdateUIEvent update(CChangesetDlg::ID_VIEW_ISSUES);
        dlg->GetEventHandler()->ProcessEvent(update);
        return update.GetEnabled();
    };
    EXPECT_FALSE(enabled());
    unsigned int opened = 0;
    VWX::Services().Get<VWX::CChangesetDlgOpeners>().m_fIssues =
        [&opened](wxWindow*, VWX::CReposNodeFactory*, unsigned int workspaceID)
    { opened = workspaceID; };
    EXPECT_TRUE(enabled());
    wxCommandEvent view(wxEVT_MENU, CChangesetDlg::ID_VIEW_ISSUES);
    dlg->GetEventHandler()->ProcessEvent(view);
    VWX::Services().Get<VWX::CChangesetDlgOpeners>().m_fIssues = nullptr;
    EXPECT_EQ(opened, Workspace().GetID());
    dlg->Destroy();
    Pump();
    VWX::Services().Get<VWX::CActiveIssueOpeners>().m_fBrowse = browse;
}

TEST_P(ChangesetWorkspaceTest, ASavedDescriptionIsInTheWorkspaceDatabase)
{
    MakeLocalChangeset(L"first");
    CChangesetDlg* dlg = Open(Data(VWX::CSDLG_AMEND, L"first"));
    auto* text = dlg->GetTopPane()->GetDescriptionPage()->GetDescriptionCtrl();
    EXPECT_EQ(text->GetValue(), "first");
    text->SetValue(L"second line");
    EXPECT_TRUE(dlg->IsDescriptionDirty());
    wxCommandEvent save(wxEVT_MENU, CChangesetDlg::ID_SAVE);
    dlg->GetEventHandler()->ProcessEvent(save);
    EXPECT_FALSE(dlg->IsDescriptionDirty());
    const std::string db = Narrow(Workspace().GetDatabasePath()) + ".db";
    EXPECT_EQ(Run("sqlite3 '" + db + "' \"SELECT Description FROM lchanges WHERE ChangeID='" +
                  Narrow(m_strChangeID) + "'\""),
              "second line");

    // A changeset that is not there stores nothing, and the text stays dirty.
    m_strChangeID = L"CS-none";
    CChangesetDlg* other = Open(Data(VWX::CSDLG_AMEND, L"x"));
    auto* otherText = other->GetTopPane()->GetDescriptionPage()->GetDescriptionCtrl();
    otherText->SetValue(L"lost?");
    EXPECT_FALSE(other->SaveDescription());
    EXPECT_TRUE(other->IsDescriptionDirty());
    EXPECT_EQ(otherText->GetValue(), "lost?");
    other->Destroy();
    dlg->Destroy();
    Pump();
}

TEST_P(ChangesetWorkspaceTest, ACutListWarnsOnceAndSubmitsEveryItemWithoutCheckBoxes)
{
    CModalHook hook;
    std::vector<std::string> shown;
    hook.m_fAnswer = [&shown](wxDialog* dialog)
    {
        shown.push_back(BoxText(dialog).ToStdString());
        return static_cast<int>(wxID_OK);
    };
    for (unsigned int i = 1; i <= 3; ++i)
        AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, 10 + i, "f" + std::to_string(i), i);
    CTestChangeset::s_nLimit = 500;
    CTestChangeset::s_nRealCount = 501;
    VRO::COptionsConfig().SetFetchAllChanges(false);
    CChangesetDlg* dlg = Open(Data(VWX::CSDLG_SUBMIT));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("only displaying 500 change items"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("actually 501 items"), std::string::npos);
    EXPECT_FALSE(dlg->GetTopPane()->AreChecksEnabled());
    EXPECT_EQ(dlg->GetTopPane()->GetRHS()->GetItemCount(), 3);
    dlg->Destroy();
    Pump();
}

// The submit window given the keyboard as a whole, as its frame does when it is shown or
// brought to the front, puts it in the description, also when the list had it last.
TEST_P(ChangesetWorkspaceTest, TheSubmitWindowGivenTheKeyboardPutsItInTheDescription)
{
    AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, 11, "f1", 1);
    CChangesetDlg* dlg = Open(Data(VWX::CSDLG_SUBMIT));
    wxWindow* description = dlg->GetTopPane()->GetDescriptionPage()->GetDescriptionCtrl();
    wxWindow* list = dlg->GetTopPane()->GetRHS();
    ASSERT_TRUE(description && list);
    for (int round = 0; round < 2; ++round)
    {
        list->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == list; })) << round;
        dlg->SetFocus();
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == description; }))
            << "round " << round << ": the keyboard at "
            << (wxWindow::FindFocus()
                    ? wxString(wxWindow::FindFocus()->GetClassInfo()->GetClassName()).utf8_string()
                    : std::string("nothing"));
    }
    dlg->Destroy();
    Pump();
}

// A Shelve with nothing checked is refused before any task (a Submit with nothing checked
// closes the window as after a submit: VWXChangesetSubmitPeerTest.cpp).
TEST_P(ChangesetWorkspaceTest, NothingCheckedShelveIsRefusedBeforeAnyTaskAndTheWindowStays)
{
    CModalHook hook;
    std::vector<std::string> shown;
    CChangesetDlg* dlg = OpenNothingChecked(hook, shown);
    ASSERT_TRUE(dlg->GetTopPane()->AreChecksEnabled());
    EXPECT_TRUE(dlg->IsShown());
    wxCommandEvent shelve(wxEVT_MENU, CChangesetDlg::ID_SHELVE);
    dlg->GetEventHandler()->ProcessEvent(shelve);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "You need to select a change before you can shelve this changeset");
    EXPECT_FALSE(dlg->GetData()->IsTaskRunning());
    dlg->Destroy();
    Pump();
    VRO::COptionsConfig().SetCheckItemsInChangesetDlg(true);
}

// The words beside the Submit and Shelve tools are part of their buttons: the mouse's click on
// a word runs the tool's command, as a click on its picture does.
TEST_P(ChangesetWorkspaceTest, AClickOnAToolsWordRunsTheTool)
{
    CModalHook hook;
    std::vector<std::string> shown;
    CChangesetDlg* dlg = OpenNothingChecked(hook, shown);
    wxWindow* top = wxGetTopLevelParent(dlg);
    top->Show();
    top->Raise();
    SettleScreen(300);
    // Submit with nothing checked goes its way (a task; this window has no server to reach);
    // Shelve is refused at once.
    const struct
    {
        const char* word;
        const char* told; // null: the submit's task started
    } cases[] = {{"Submit", nullptr},
                 {"Shelve", "You need to select a change before you can shelve this changeset"}};
    for (const auto& c : cases)
    {
        wxWindow* word = nullptr;
        for (wxWindow* child : dlg->GetToolBar()->GetChildren())
            if (child->GetLabel() == c.word)
                word = child;
        ASSERT_NE(word, nullptr) << c.word;
        shown.clear();
        wxUIActionSimulator mouse;
        mouse.MouseMove(word->GetScreenRect().GetPosition() + wxPoint(4, 4));
        Pump();
        const size_t told = m_pPspFrame->Messages().size();
        bool started = false;
        mouse.MouseClick();
        if (!c.told)
        {
            EXPECT_TRUE(PumpUntil(
                [&]
                {
                    started = started || dlg->GetData()->IsTaskRunning();
                    return started || m_pPspFrame->Messages().size() > told;
                }))
                << c.word;
            EXPECT_TRUE(WaitUntil([&] { return !dlg->GetData()->IsTaskRunning(); }, 20));
            EXPECT_TRUE(shown.empty()) << shown[0];
            continue;
        }
        ASSERT_TRUE(PumpUntil([&shown] { return !shown.empty(); })) << c.word;
        EXPECT_EQ(shown[0], c.told);
        EXPECT_FALSE(dlg->GetData()->IsTaskRunning());
    }
    dlg->Destroy();
    Pump();
    VRO::COptionsConfig().SetCheckItemsInChangesetDlg(true);
}

TEST_P(ChangesetWorkspaceTest, AFailedSubmitKeepsTheWindowTheTextTheChecksAndTheView)
{
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_NO); };
    MakeLocalChangeset(L"");
    const unsigned int id = VersionedFile("a.txt", "stored\n", "local\n");
    CTestChangeItem* item = AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, id, "a.txt", 1);
    CChangesetDlg* dlg = Open(Data(VWX::CSDLG_SUBMIT, L""));
    auto* text = dlg->GetTopPane()->GetDescriptionPage()->GetDescriptionCtrl();
    text->SetValue(L"what I wrote");
    VRO::CReposViewProxy* own = Workspace().GetReposViewProxy();
    wxCommandEvent submit(wxEVT_MENU, CChangesetDlg::ID_SUBMIT);
    dlg->GetEventHandler()->ProcessEvent(submit);
    // The description was stored before the submit; the task ran and came back.
    EXPECT_TRUE(WaitUntil([dlg] { return !dlg->GetData()->IsTaskRunning(); }));
    Pump(10);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(text->GetValue(), "what I wrote");
    EXPECT_TRUE(item->IsChecked());
    EXPECT_EQ(Workspace().GetReposViewProxy(), own);
    bool warned = false;
    for (const std::string& message : m_pPspFrame->Messages())
        warned = warned || message.find("Failed to connect to server") != std::string::npos;
    EXPECT_TRUE(warned) << ::testing::PrintToString(m_pPspFrame->Messages());
    dlg->Destroy();
    Pump();
}

// While its task runs the window refuses to close; a window taken away all the same (a forced
// close) is not reached by the completion part, which still gives the workspace its own view.
TEST_P(ChangesetWorkspaceTest, AWindowGoneBeforeItsTaskEndsIsNotReachedAfterwards)
{
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_NO); };
    MakeLocalChangeset(L"");
    const unsigned int id = VersionedFile("a.txt", "stored\n", "local\n");
    AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, id, "a.txt", 1);
    VRO::CReposViewProxy* own = Workspace().GetReposViewProxy();
    CChangesetDlg* dlg = Open(Data(VWX::CSDLG_SUBMIT, L"kept"));
    wxCommandEvent submit(wxEVT_MENU, CChangesetDlg::ID_SUBMIT);
    dlg->GetEventHandler()->ProcessEvent(submit);
    ASSERT_TRUE(dlg->GetData()->IsTaskRunning());
    EXPECT_FALSE(dlg->DoClose(true));
    EXPECT_FALSE(dlg->CanSubmit()); // no second submit meanwhile
    delete dlg;                     // what a forced close leads to
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            for (const std::string& message : m_pPspFrame->Messages())
                if (message.find("Failed to connect to server") != std::string::npos)
                    return true;
            return false;
        }));
    EXPECT_EQ(Workspace().GetReposViewProxy(), own);
}

TEST_P(ChangesetWorkspaceTest, TheMakersReceiveTheRevisionAndTheLocalBytes)
{
    const unsigned int edited = VersionedFile("e.txt", "stored e\n", "local e\n");
    const unsigned int added = VersionedFile("n.txt", "stored n\n", "local n\n");
    const unsigned int gone = VersionedFile("g.txt", "stored g\n", nullptr);
    struct TSeen
    {
        std::string m_strLeft, m_strRight, m_strHeaders, m_strFile, m_strFileBytes;
        bool m_bEditable = false;
    } seen;
    VWX::Services().Get<VWX::CViewMakers>().m_fDiff =
        [&seen](const VWX::TDiffRequest& request) -> VWX::IWndDetail*
    {
        seen.m_strLeft = ReadAll(request.m_pLeft);
        seen.m_strRight = ReadAll(request.m_pRight);
        seen.m_strHeaders = request.m_oHeaders.GetFile1Header().utf8_string() + " | " +
                            request.m_oHeaders.GetFile2Header().utf8_string();
        return nullptr;
    };
    VWX::Services().Get<VWX::CViewMakers>().m_fEditor =
        [&seen](const VWX::TEditorRequest& request) -> VWX::IWndDetail*
    {
        seen.m_strFile = request.m_strTip.utf8_string();
        seen.m_strFileBytes = CTempDir::ReadFile(seen.m_strFile);
        seen.m_bEditable = request.m_bFlag;
        return nullptr;
    };
    VRO::TChangeItem item;
    item.m_nFileID = edited;
    item.m_oPath.Parse(L"e.txt");
    item.m_nType = 1;
    item.m_nLocalNewRevision = 1;
    item.m_nServerNewRevision = 1;
    for (int action : {2, 0})
    {
        SCOPED_TRACE(action);
        CChangesetDlgWorkspaceData* data = Data(static_cast<VWX::TChangesetDlgAction>(action));
        CChangesetDlg* dlg = Open(data);
        seen = TSeen();
        item.m_nType = 1;
        item.m_nFileID = edited;
        item.m_oPath.Parse(L"e.txt");
        item.m_nLocalBaseRevision = 1;
        data->CreateWindowFromChangeItem(item);
        if (action == 2)
        {
            EXPECT_EQ(seen.m_strLeft, "stored e\n");
            EXPECT_EQ(seen.m_strRight, "local e\n");
            EXPECT_EQ(seen.m_strHeaders, "Revision 1 of '/e.txt' | Local Version of '/e.txt'");
        }
        else
        {
            EXPECT_EQ(seen.m_strLeft, "stored e\n");
            EXPECT_EQ(seen.m_strRight, "stored e\n");
        }
        item.m_nType = 0;
        item.m_nFileID = added;
        item.m_oPath.Parse(L"n.txt");
        data->CreateWindowFromChangeItem(item);
        EXPECT_EQ(seen.m_strFileBytes, action == 2 ? "local n\n" : "stored n\n");
        if (action == 0)
        {
            // A stored revision is read inside the dialog's folder, never edited there.
            EXPECT_EQ(seen.m_strFile.rfind(data->GetTempDir().utf8_string(), 0), 0u);
            EXPECT_FALSE(seen.m_bEditable);
        }
        seen = TSeen();
        item.m_nType = 3;
        item.m_nFileID = gone;
        item.m_oPath.Parse(L"g.txt");
        data->CreateWindowFromChangeItem(item);
        EXPECT_EQ(seen.m_strFileBytes, "stored g\n");
        EXPECT_FALSE(seen.m_bEditable);
        // Folders: the null window, nothing asked.
        seen = TSeen();
        item.m_nType = 2;
        EXPECT_EQ(data->CreateWindowFromChangeItem(item), data->GetNULLWnd());
        EXPECT_TRUE(seen.m_strFile.empty());
        dlg->Destroy();
        Pump();
    }
}

namespace
{
// A difference view with a key of its own (F7: the next change), as the diff maker's.
class CKeyedView : public wxPanel, public VWX::IWndDetail, public VWX::IAcceleratedView
{
public:
    explicit CKeyedView(wxWindow* parent) : wxPanel(parent)
    {
        ++s_nLive;
        Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { ++m_nNext; }, kNext);
    }
    ~CKeyedView() override { --s_nLive; }
    wxWindow* GetWxWnd() override { return this; }
    wxVector<wxAcceleratorEntry> GetAcceleratorEntries() const override
    {
        wxVector<wxAcceleratorEntry> entries;
        entries.push_back(wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F7, kNext));
        return entries;
    }
    static constexpr int kNext = 20325;
    int m_nNext = 0;
    static int s_nLive;
};
int CKeyedView::s_nLive = 0;

int CommandOfKey(wxWindow* window, int modifiers, int key)
{
    const wxAcceleratorTable* table = window->GetAcceleratorTable();
    if (!table || !table->IsOk())
        return -1;
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key;
    event.m_controlDown = (modifiers & wxACCEL_CTRL) != 0;
    return table->GetCommand(event);
}
} // namespace

// Binary files are compared as bytes (no text options); keywords read as the files will hold
// them; a change made of merge files compares its merge base with its result.
TEST_P(ChangesetWorkspaceTest, BinaryKeywordAndMergeFileItemsReachTheMakersAsTheyShould)
{
    AddTypes({{L"application/x-raw-test", L"b", L"*.bin"}, {L"text/x-kw", L"uk", L"*.kw"}});
    const unsigned int text = VersionedFile("e.txt", "stored e\n", "local e\n");
    const auto file = [&](const wchar_t* name, const wchar_t* type,
                          const std::vector<TStoredRev>& revisions, const char* disk)
    {
        const unsigned int id = NewFile(name);
        Store(id, 1, {revisions.front()}, type);
        Store(id, 2, revisions, type);
        CWorkspaceBuilder(DB()).ListFile(1, m_nRoot, name, id);
        m_tRoots.WriteFile("ws/" + Narrow(name), disk);
        return id;
    };
    const unsigned int binary =
        file(L"b.bin", L"application/x-raw-test", {{"\x01\x02\r\n", REV_FULL}}, "\x01\x03\r\n");
    const unsigned int keyword = file(
        L"k.kw", L"text/x-kw", {{"$Revision:$ old\n", REV_FULL}, {"$Revision:$ new\n", REV_FULL}},
        "$Revision:$ local\n");
    struct TSeen
    {
        std::string m_strLeft, m_strRight, m_strHeaders, m_strFileBytes;
        bool m_bRightText = false;
    } seen;
    VWX::Services().Get<VWX::CViewMakers>().m_fDiff =
        [&seen](const VWX::TDiffRequest& request) -> VWX::IWndDetail*
    {
        seen.m_bRightText = request.m_pRight && request.m_pRight->IsTextMode();
        seen.m_strLeft = ReadAll(request.m_pLeft);
        seen.m_strRight = ReadAll(request.m_pRight);
        seen.m_strHeaders = request.m_oHeaders.GetFile1Header().utf8_string() + " | " +
                            request.m_oHeaders.GetFile2Header().utf8_string();
        return nullptr;
    };
    VWX::Services().Get<VWX::CViewMakers>().m_fEditor =
        [&seen](const VWX::TEditorRequest& request) -> VWX::IWndDetail*
    {
        seen.m_strFileBytes = CTempDir::ReadFile(request.m_strTip.utf8_string());
        return nullptr;
    };
    const auto edit = [](unsigned int id, const wchar_t* path, const wchar_t* type)
    {
        VRO::TChangeItem item;
        item.m_nType = 1;
        item.m_nFileID = id;
        item.m_oPath.Parse(path);
        item.m_strMIMEType = type;
        item.m_nLocalBaseRevision = item.m_nServerBaseRevision = 1;
        item.m_nLocalNewRevision = item.m_nServerNewRevision = 2;
        return item;
    };

    CChangesetDlgWorkspaceData* data = Data(VWX::CSDLG_SUBMIT);
    CChangesetDlg* dlg = Open(data);
    data->CreateWindowFromChangeItem(edit(text, L"e.txt", L"text/plain"));
    EXPECT_TRUE(seen.m_bRightText);
    seen = TSeen();
    data->CreateWindowFromChangeItem(edit(binary, L"b.bin", L"application/x-raw-test"));
    EXPECT_FALSE(seen.m_bRightText);
    // The head revision's values on the left (the workspace's stream holds revision 1), the
    // next revision's on the right.
    data->CreateWindowFromChangeItem(edit(keyword, L"k.kw", L"text/x-kw"));
    EXPECT_EQ(seen.m_strLeft, "$Revision: 1$ old\n");
    EXPECT_EQ(seen.m_strRight, "$Revision: 2$ local\n");
    dlg->Destroy();
    Pump();

    // Viewing: each revision with its own values.
    data = Data(VWX::CSDLG_VIEW);
    dlg = Open(data);
    data->CreateWindowFromChangeItem(edit(keyword, L"k.kw", L"text/x-kw"));
    EXPECT_EQ(seen.m_strLeft, "$Revision: 1$ old\n");
    EXPECT_EQ(seen.m_strRight, "$Revision: 2$ new\n");
    dlg->Destroy();
    Pump();

    // A change made of merge files: its base against its result; an added file shows the
    // result.
    VRO::TChange merge = LocalChange(m_strChangeID, L"merged");
    merge.m_bIsMergeChange = true;
    for (bool second : {false, true})
    {
        VDB::TChangeItemRecord row;
        row.ChangeID = merge.m_nChangeID;
        row.Item = 2;
        VDB::CTransaction txn(DB().GetDB(), 60000);
        std::unique_ptr<VFH::CWriteStream> out(DB().GetWriteMergeStream(row, second, &txn));
        ASSERT_TRUE(out);
        const std::string bytes = second ? "merge result\n" : "merge base\n";
        out->Write(bytes.data(), bytes.size());
        out->Close();
        out.reset();
        txn.Commit();
    }
    data = new CChangesetDlgWorkspaceData(VWX::CSDLG_VIEW, merge, Factory(),
                                          VCM::CArray<unsigned int>());
    dlg = Open(data);
    VRO::TChangeItem item = edit(text, L"e.txt", L"text/plain");
    item.m_nChangeID = merge.m_nChangeID;
    item.m_nItemNo = 2;
    seen = TSeen();
    data->CreateWindowFromChangeItem(item);
    EXPECT_EQ(seen.m_strLeft, "merge base\n");
    EXPECT_EQ(seen.m_strRight, "merge result\n");
    EXPECT_EQ(seen.m_strHeaders, "Base Version of '/e.txt' | New Version of '/e.txt'");
    item.m_nType = 0;
    data->CreateWindowFromChangeItem(item);
    EXPECT_EQ(seen.m_strFileBytes, "merge result\n");
    dlg->Destroy();
    Pump();
}

// Each selection makes its own item window and the one before goes; a difference view lends
// its keys to the window, ahead of Save and Submit.
TEST_P(ChangesetWorkspaceTest, OneItemWindowPerSelectionAndTheDiffsKeysReachIt)
{
    const unsigned int first = VersionedFile("e.txt", "stored e\n", "local e\n");
    const unsigned int other = VersionedFile("f.txt", "stored f\n", "local f\n");
    int made = 0;
    CKeyedView* last = nullptr;
    VWX::Services().Get<VWX::CViewMakers>().m_fDiff =
        [&](const VWX::TDiffRequest& request) -> VWX::IWndDetail*
    {
        ++made;
        last = new CKeyedView(request.m_pParent);
        return last;
    };
    CTestChangeItem* a = AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, first, "e.txt", 1);
    CTestChangeItem* b = AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, other, "f.txt", 2);
    CChangesetDlgWorkspaceData* data = Data(VWX::CSDLG_SUBMIT);
    CChangesetDlg* dlg = Open(data);
    const int before = made;
    for (CTestChangeItem* item : {a, b, a})
    {
        dlg->OnSingleItemSelected(VWX::CNodePtr(item), true);
        Pump();
        EXPECT_EQ(dlg->GetBottomPane(), static_cast<wxWindow*>(last));
        EXPECT_EQ(CKeyedView::s_nLive, 1);
    }
    EXPECT_EQ(made - before, 3);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(CommandOfKey(dlg, wxACCEL_NORMAL, WXK_F7), CKeyedView::kNext);
    EXPECT_EQ(CommandOfKey(dlg, wxACCEL_CTRL, 'S'), CChangesetDlg::ID_SAVE);
    EXPECT_EQ(CommandOfKey(dlg, wxACCEL_CTRL, 'B'), CChangesetDlg::ID_SUBMIT);
    wxCommandEvent next(wxEVT_MENU, CKeyedView::kNext);
    dlg->GetEventHandler()->ProcessEvent(next);
    EXPECT_EQ(last->m_nNext, 1);
    // The null window keeps only the window's own keys.
    dlg->OnItemsSelected();
    Pump();
    EXPECT_EQ(CKeyedView::s_nLive, 0);
    EXPECT_EQ(CommandOfKey(dlg, wxACCEL_NORMAL, WXK_F7), -1);
    dlg->Destroy();
    Pump();
}

TEST_P(ChangesetWorkspaceTest, ARenamedFileIsReadAtItsNewPath)
{
    const unsigned int id = VersionedFile("old.txt", "stored\n", nullptr);
    m_tRoots.WriteFile("ws/new.txt", "renamed bytes\n");
    std::string file;
    VWX::Services().Get<VWX::CViewMakers>().m_fEditor =
        [&file](const VWX::TEditorRequest& request) -> VWX::IWndDetail*
    {
        file = CTempDir::ReadFile(request.m_strTip.utf8_string());
        return nullptr;
    };
    CChangesetDlgWorkspaceData* data = Data(VWX::CSDLG_SUBMIT);
    CChangesetDlg* dlg = Open(data);
    VRO::TChangeItem item;
    item.m_nType = 0;
    item.m_nFileID = id;
    item.m_oPath.Parse(L"old.txt");
    item.m_oRenamePath.Parse(L"new.txt");
    data->CreateWindowFromChangeItem(item);
    EXPECT_EQ(file, "renamed bytes\n");
    dlg->Destroy();
    Pump();
}

TEST_P(ChangesetWorkspaceTest, TheNodeMakesANewWindowEachTimeAndTheModalHostShowsOne)
{
    VWX::CWSChangesetDlgNodePtr node = Factory()->GetWSChangesetDlgNode(
        LocalChange(L"CS-1", L"x"), 2, VCM::CArray<unsigned int>());
    ASSERT_TRUE(node.IsOk());
    EXPECT_EQ(node->GetTitle(), L"Submit changeset");
    VWX::IWndDetail* first = node->GetDisplayWnd(VWX::CPerspectivePtr(m_pPsp), nullptr, 0);
    VWX::IWndDetail* second = node->GetDisplayWnd(VWX::CPerspectivePtr(m_pPsp), nullptr, 0);
    auto* a = dynamic_cast<CChangesetDlg*>(first);
    auto* b = dynamic_cast<CChangesetDlg*>(second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->GetData(), b->GetData());
    EXPECT_NE(a->GetData()->GetSaveFunctor(), nullptr);
    EXPECT_NE(a->GetData()->GetSaveFunctor(), b->GetData()->GetSaveFunctor());
    a->Destroy();
    b->Destroy();
    Pump();

    CModalHook hook;
    std::string title;
    std::string cut;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        title = dialog->GetTitle().ToStdString();
        auto* modal = dynamic_cast<VWX::CChangesetDlgModal*>(dialog);
        if (modal && modal->GetChangesetDlg())
        {
            Pump(10);
            cut = CutShort(modal->GetChangesetDlg());
            Screenshot(dialog, "changeset-modal");
        }
        dialog->Close();
    };
    {
        VWX::CChangesetDlgModal modal(m_pPspFrame, Data(VWX::CSDLG_AMEND, L"desc"));
        modal.SetSize(900, 600);
        EXPECT_EQ(modal.ShowModal(), wxID_CANCEL);
    }
    EXPECT_EQ(title.rfind("Amend changeset '", 0), 0u) << title;
    EXPECT_EQ(cut, "");
    EXPECT_NE(ReadState("Dlgs/Changeset Modal", "w"), "<none>");
    Pump();
}

// The submit window's warning answered from the keyboard: Ctrl+B with no description. The box
// shows, Return answers it, and the keyboard is back in the submit window on its description,
// where the user goes on typing; the window stays, nothing is submitted.
TEST_P(ChangesetWorkspaceTest, AfterASubmitWarningTheKeyboardIsBackOnTheDescription)
{
    MakeLocalChangeset(L"");
    const unsigned int id = VersionedFile("a.txt", "stored\n", "local\n");
    AddItem(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, 1, id, "a.txt", 1);
    VRO::COptionsConfig().SetCheckItemsInChangesetDlg(false);
    {
        CModalHook hook;
        std::vector<std::string> shown;
        std::vector<std::string> focusAfter;
        wxWeakRef<wxDialog> box; // the last box shown
        CChangesetDlg* dlg = nullptr;
        wxUIActionSimulator keys;
        const auto where = [&]() -> std::string
        {
            wxWindow* focus = wxWindow::FindFocus();
            if (!focus)
                return "nowhere";
            if (dlg && focus == dlg->GetTopPane()->GetDescriptionPage()->GetDescriptionCtrl())
                return "description";
            return wxString(focus->GetClassInfo()->GetClassName()).utf8_string() +
                   (dlg && dlg->IsDescendant(focus) ? " in the window" : " elsewhere");
        };
        // The two warnings in turn, each answered by Return on its box; the keyboard where it
        // lands is noted once the box has gone.
        const auto warn = [&](const char* description)
        {
            auto* text = dlg->GetTopPane()->GetDescriptionPage()->GetDescriptionCtrl();
            text->SetFocus();
            // The keys reach the window once it is the active one.
            auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(text));
            ASSERT_TRUE(WaitUntil(
                [&] { return wxWindow::FindFocus() == text && top && top->IsActive(); }, 20));
            if (*description)
            {
                keys.Text(description);
                ASSERT_TRUE(PumpUntil([&] { return text->GetValue() == description; }));
            }
            const size_t before = shown.size();
            keys.Char('b', wxMOD_CONTROL);
            ASSERT_TRUE(WaitUntil([&] { return shown.size() == before + 1; }, 20))
                << "no warning for '" << description << "'";
            EXPECT_TRUE(WaitUntil([&] { return !box || !Mapped(box.get()); }, 20))
                << "Return left the box open";
            Pump(10);
            PumpUntil([&] { return wxWindow::FindFocus() != nullptr; }, 100);
            focusAfter.push_back(where());
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            shown.push_back(BoxText(dialog).ToStdString());
            // The toolkit's own box: shown once its widget is mapped. Its run ends once this
            // call has returned.
            box = dialog;
            ASSERT_TRUE(WaitUntil([&] { return Mapped(dialog); }, 20));
            SettleScreen(300);
            GrabScreen(wxGetClientDisplayRect(),
                       "changeset-warning-box-" + std::to_string(shown.size()));
            keys.Char(WXK_RETURN);
        };
        {
            dlg = Open(Data(VWX::CSDLG_SUBMIT, L""));
            wxGetTopLevelParent(dlg)->Raise();
            warn("");
            SettleScreen(300);
            Screenshot(wxGetTopLevelParent(dlg), "changeset-warning-focus");
            EXPECT_TRUE(dlg->IsShown());
            EXPECT_FALSE(dlg->GetData()->IsTaskRunning());
            dlg->Destroy();
        }
        Pump();
        EXPECT_EQ(shown, (std::vector<std::string>{"You must specify a description"}));
        EXPECT_EQ(focusAfter, (std::vector<std::string>{"description"}));
    }
    VRO::COptionsConfig().SetCheckItemsInChangesetDlg(true);
}

INSTANTIATE_TEST_SUITE_P(Engines, ChangesetWorkspaceTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);

} // namespace
} // namespace TARNIX::TEST
