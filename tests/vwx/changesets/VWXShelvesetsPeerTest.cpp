// Shelvesets against the stateful test server, through the program's own connection: a
// stream's "Shelved Changesets" lists them with their items, "My Shelved Changesets" lists
// only those of the user's own client (letter case counts), a shelveset opens read-only in the
// changeset window with the shelved file against its base, its shelved bytes are saved where
// the file dialog says, and delete and the release of ownership reach the server. The
// changeset window's information pages read the server: the changesets a changeset was merged
// into, and the issues of its history entries.

#include "VWXTestStreamFactory.h"

#include "vrw/VRWRevisionFixture.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"

#include "peer/PeerServer.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgStreamData.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"
#include "vwxchangesets/VWXMyShelvesetsNode.h"
#include "vwxchangesets/VWXShelveChangesetNodes.h"

#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlgIntegPage.h"
#include "vwxchangesets/VWXChangesetDlgIssuesPg.h"

#include <wx/bookctrl.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

namespace TARNIX::VWX
{
// Drives the shelveset lists, the changeset window and its information pages over a real
// connection to a server in the same process. The fixture fills a model with one user, one stream
// and one submitted file, starts the server and sets up the application with a test frame and a
// test clock. A test adds its data to the model, calls Connect and then works through nodes,
// commands and dialogs, with hooks answering the modal boxes. Results are checked on both sides:
// what the windows show, and what the model or the disk holds afterwards.
void InstallEditorsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

std::string ShelfText(const VCM::CString& text)
{
    return std::string(text.utf8_str().data());
}

// Every text a window shows, its children's included.
std::string ShelfDialogTexts(wxWindow* window)
{
    std::string out;
    // Only static texts count, so button labels and the window title are left out. The texts are
    // joined depth first with nothing between them.
    if (dynamic_cast<wxStaticText*>(window))
        out += window->GetLabel().ToStdString();
    for (wxWindow* child : window->GetChildren())
        out += ShelfDialogTexts(child);
    return out;
}

// Reads in binary mode so that line ends are compared as they were written. A file that cannot be
// opened gives an empty text, which then fails the comparison.
std::string ShelfBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Clicks the progress dialog's Cancel once it shows while the server holds a message back.
class CCancelShownProgress : public wxTimer
{
public:
    // Ticks every 10 ms from construction on, so creating the object is enough to arm it. It works
    // only while the main thread runs its event loop.
    explicit CCancelShownProgress(CPeerServer& server) : m_rServer(server) { Start(10); }
    // Stopped with the object, so no tick can reach a reference to a server that has moved on to
    // the next step.
    ~CCancelShownProgress() override { Stop(); }
    void Notify() override
    {
        VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
        // Waits for both conditions: the dialog must be visible to be clicked, and the server must
        // hold a message, or the click would cancel some other wait.
        if (m_bDone || !dialog || !dialog->IsShown() || m_rServer.GetHeldCount() == 0)
            return;
        // Set before the click, so that a tick arriving while the click is processed does not
        // click a second time.
        m_bDone = true;
        // The simulator works in screen coordinates and aims at the middle of the button: a left
        // edge at 100 and a width of 80 give 140.
        const wxRect rect = dialog->GetCancelButton()->GetScreenRect();
        wxUIActionSimulator simulator;
        simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        simulator.MouseClick();
    }
    // Read by the test after the window has opened, to prove that the progress dialog did show.
    bool m_bDone = false;

private:
    CPeerServer& m_rServer;
};

// Holds the whole environment of a test: clock, frame, perspective, model, server and the
// connected repository's factory. Connect must come before ClientName and Main, which use
// m_pOnline without a check.
class ShelvesetsPeerTest : public CRevisionFixture
{
protected:
    void SetUp() override
    {
        CRevisionFixture::SetUp();
        TakeLoggedErrors();
        // The program reads its time from this clock, which lets a test move time forward by hand.
        // TearDown must take it back, since the clock is a member of the fixture.
        VRM::SetClock(&m_oClock);
        VWX::CApplication& app = wxGetApp();
        app.SetFrame(nullptr);
        ASSERT_TRUE(app.OnInit());
        // The test frame takes over after OnInit and records the messages the program shows; tests
        // read them through Messages.
        m_pNodeFrame = new CNodeFrame;
        app.SetFrame(m_pNodeFrame);
        app.SetTopWindow(m_pNodeFrame);
        m_pNodeFrame->SetSize(1100, 800);
        m_pNodeFrame->Show();
        Pump();
        VWX::InstallEditorsWindows(VWX::Services());
        VWX::InstallChangesetsWindows(VWX::Services());
        CTestStreamFactory::Install();
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        // The literal 5 stands for this stream in all the tests below, so its number is checked
        // once here.
        ASSERT_EQ(5u, m_oModel.AddStream(repos, "main"));
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        // Submits the first revision of /a.txt directly into the model. It is the base for the
        // shelved edit and for later submits.
        TModelSubmitItem item;
        item.m_strPath = "/a.txt";
        item.m_strContent = "one\ntwo\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(5, "alice", "first", {item}, result, why)) << why;
        // Started after the model has its first content, so a client that connects finds the
        // stream and the file complete.
        m_oServer.Start();
    }
    void TearDown() override
    {
        // The perspective was built on the test frame, so it is released before the loop below
        // destroys that frame; otherwise the unique_ptr would outlive the window it depends on.
        m_pPerspective.reset();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        VWX::CApplication& app = wxGetApp();
        Pump();
        // The application lets go of the frame before it is destroyed and so keeps no pointer to a
        // dead window.
        app.SetFrame(nullptr);
        // Destroy on a top-level window only queues the deletion, so the list can be walked here,
        // and the Pump after it lets the windows really go.
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        Pump();
        VWX::EmptyServerNodeFactory();
        // Puts the clock back before the fixture and its m_oClock are destroyed.
        VRM::SetClock(nullptr);
        CRevisionFixture::TearDown();
    }

    // Registers the server and connects to its first repository. The factory is kept in m_pOnline
    // as well as returned, and it is null when the connection failed, which the tests assert
    // before going on.
    VWX::CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        m_pOnline = ConnectFirstRepos(entry);
        return m_pOnline;
    }
    // The name under which this connection's server entry knows the client. A shelveset made with
    // it counts as the user's own.
    std::string ClientName() const
    {
        return ShelfText(m_pOnline->GetConnection()->GetServerInfo().GetClientName());
    }
    // A shelveset of main by the client: an edit of a.txt and an added b.txt.
    uint32_t Shelve(const std::string& client, const std::string& change,
                    const std::string& description)
    {
        // The edit needs the number and newest revision of the file as its base. If the file is
        // missing, the expectation records it and zeros are used, so that the empty optional is
        // not read.
        const auto file = m_oModel.FindFileAt(5, "/a.txt");
        EXPECT_TRUE(file.has_value());
        TModelShelveset shelveset;
        shelveset.m_strUser = "alice";
        shelveset.m_strChange = change;
        shelveset.m_strDescription = description;
        shelveset.m_nStream = 5;
        shelveset.m_strClient = client;
        TModelShelvedItem edit;
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        edit.m_nFile = file ? file->m_nID : 0;
        edit.m_nBase = file ? file->m_aRevisions.back().m_nRevision : 0;
        edit.m_strPath = "/a.txt";
        edit.m_strType = "text/plain";
        edit.m_strContent = "one\ntwo, shelved\nthree\n";
        // Has no file number and no base revision, since the file does not exist on the stream
        // yet; the kind is left at its default.
        TModelShelvedItem add;
        add.m_strPath = "/b.txt";
        add.m_strType = "text/plain";
        add.m_strContent = "bee\n";
        shelveset.m_aItems = {edit, add};
        // Stores the shelveset in the model without going through the connection, and returns the
        // number that the "shelveset/" names are built from.
        return m_oModel.Shelve(shelveset);
    }
    VWX::CPerspectivePtr Perspective()
    {
        // Made at first use and then shared by the whole test, so commands that open a window and
        // checks that look for it meet in the same perspective.
        if (!m_pPerspective)
        {
            m_pPerspective = std::make_unique<CTestPerspective>(m_pNodeFrame);
            m_pPerspective->SetSize(1000, 700);
            m_pPerspective->RefreshWnd();
        }
        return VWX::CPerspectivePtr(m_pPerspective.get());
    }
    VWX::CStreamNodeFactory* Main()
    {
        // Asks for the node first and ignores it; the factory is looked up by number after that.
        m_pOnline->GetStreamNode(5);
        return m_pOnline->FindStreamFactory(5);
    }

    CTestClock m_oClock;
    CNodeFrame* m_pNodeFrame = nullptr;
    std::unique_ptr<CTestPerspective> m_pPerspective;
    // The server works on this model, so the model comes first in the class and is destroyed after
    // the server.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    VWX::CReposNodeFactory* m_pOnline = nullptr;
};

TEST_P(ShelvesetsPeerTest, AStreamListsItsShelvesetsAndTheUserOnlyHisOwn)
{
    ASSERT_NE(Connect(), nullptr);
    const uint32_t mine = Shelve(ClientName(), "{mine}", "half done\nsecond line");
    // The second client has the same name but for its first letter in upper case: "desk" becomes
    // "Desk". This relies on a name that starts with a lower-case letter, since otherwise both
    // shelvesets would be the user's.
    std::string other = ClientName();
    other[0] = static_cast<char>(std::toupper(other[0]));
    Shelve(other, "{other}", "");
    VWX::CStreamNodeFactory* main = Main();
    ASSERT_NE(main, nullptr);

    VWX::CNodePtr list = main->GetShelveChangesetsNode();
    ASSERT_TRUE(list.IsOk());
    list->Refresh(0, true, false);
    // The stream's list does not look at the client, so both shelvesets appear, the first one
    // shelved in front.
    ASSERT_EQ(list->GetChildren().GetSize(), 2);
    EXPECT_EQ(ShelfText(list->GetTreeTxt()), "Shelved Changesets");
    VWX::CShelveChangesetNodePtr first(list->GetChildren()[0]);
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(first->GetChange().m_nChangeID, mine);
    EXPECT_EQ(ShelfText(first->GetListColTxt(0)), "shelveset/" + std::to_string(mine));
    EXPECT_EQ(ShelfText(first->GetListColTxt(1)), ClientName());
    // The column is cut at the line break, and the tree text puts the same first line in brackets
    // behind the client name.
    EXPECT_EQ(ShelfText(first->GetListColTxt(2)), "half done");
    EXPECT_EQ(ShelfText(first->GetTreeTxt()), ClientName() + " ' [half done]'");
    VWX::CShelveChangesetNodePtr second(list->GetChildren()[1]);
    ASSERT_TRUE(second.IsOk());
    EXPECT_EQ(ShelfText(second->GetTreeTxt()), other) << "no description: the client alone";
    EXPECT_TRUE(first->OnTreeUpdateUI(20164));

    first->Refresh(0, true, false);
    // Gathers the server's complaints and the messages shown to the user. It is a lambda so that
    // the text is built when an assertion fails, with what has happened by then.
    auto notes = [&]
    {
        std::string out;
        for (const std::string& line : m_oServer.GetUnhandled())
            out += "unhandled: " + line + "\n";
        for (const std::string& line : m_oServer.GetRefusals())
            out += "refused: " + line + "\n";
        for (const std::string& line : m_pNodeFrame->Messages())
            out += "told: " + line + "\n";
        return out;
    };
    ASSERT_EQ(first->GetChildren().GetSize(), 2) << notes();
    VWX::CShelveChangesetItemNodePtr edit(first->GetChildren()[0]);
    ASSERT_TRUE(edit.IsOk());
    EXPECT_EQ(ShelfText(edit->GetListColTxt(0)), "/a.txt");
    EXPECT_EQ(ShelfText(edit->GetListColTxt(1)), "Normal");
    EXPECT_EQ(edit->GetTreeImage(false), static_cast<VWX::EImageId>(16));
    EXPECT_TRUE(edit->OnListUpdateUI(20105));

    // Save As writes the shelved bytes where the file dialog says.
    const std::string target = m_tRoots.Sub("saved-a.txt");
    {
        // The hook lives in this block only, so dialogs opened later in the test are not answered
        // by it.
        CModalHook hook;
        std::string proposed;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            auto* files = dynamic_cast<wxFileDialog*>(dialog);
            // Another kind of dialog is cancelled instead of being left open; the proposed name
            // then stays empty and the check below fails with a clear reason.
            if (!files)
                return static_cast<int>(wxID_CANCEL);
            proposed = files->GetFilename().ToStdString();
            // The path is set on the dialog itself, because the program reads its choice from
            // there once the dialog returns OK.
            files->SetPath(target);
            return static_cast<int>(wxID_OK);
        };
        ASSERT_TRUE(edit->OnListCmd(20105, Perspective()));
        EXPECT_EQ(proposed, "a.txt");
    }
    // The third line is only in the shelved content, so the submitted revision, "one\ntwo\n",
    // could not pass here.
    EXPECT_EQ(ShelfBytes(target), "one\ntwo, shelved\nthree\n");

    VWX::CMyShelvesetsNodePtr own = VWX::GetMyShelvesetsNode(*m_pOnline);
    ASSERT_TRUE(own.IsOk());
    own->Refresh(0, true, false);
    ASSERT_EQ(own->GetChildren().GetSize(), 1) << "the other client differs in letter case only";
    // The title carries the number of entries while there are some. Once the list is empty, as
    // after the release below, the suffix is gone.
    EXPECT_EQ(ShelfText(own->GetTreeTxt()), "My Shelved Changesets (1)");
    VWX::CMyShelvesetNodePtr entry(own->GetChildren()[0]);
    ASSERT_TRUE(entry.IsOk());
    EXPECT_EQ(ShelfText(entry->GetListColTxt(VWX::CMyShelvesetNode::N_COL_REF)),
              "shelveset/" + std::to_string(mine));
    EXPECT_EQ(ShelfText(entry->GetListColTxt(VWX::CMyShelvesetNode::N_COL_STREAM)), "main");
    EXPECT_EQ(ShelfText(entry->GetListColTxt(VWX::CMyShelvesetNode::N_COL_DISPLAY)), "half done");

    // Released, the shelveset is no longer the user's.
    ASSERT_TRUE(entry->OnListCmd(20209, Perspective()));
    // The list is read again from the server, so an empty result shows that the release arrived
    // there and not just in the node.
    own->Refresh(0, true, false);
    EXPECT_EQ(own->GetChildren().GetSize(), 0);
    EXPECT_EQ(ShelfText(own->GetTreeTxt()), "My Shelved Changesets");
    // An empty list may be hidden from the tree: the node asks to be displayed only when it has
    // children.
    EXPECT_TRUE(own->OnlyDisplayedWithChildren());
}

TEST_P(ShelvesetsPeerTest, DeleteAsksAndAStoredAnswerActsWithoutTheBox)
{
    ASSERT_NE(Connect(), nullptr);
    Shelve(ClientName(), "{one}", "first");
    Shelve(ClientName(), "{two}", "second");
    VWX::CMyShelvesetsNodePtr own = VWX::GetMyShelvesetsNode(*m_pOnline);
    own->Refresh(0, true, false);
    ASSERT_EQ(own->GetChildren().GetSize(), 2);
    std::vector<std::string> asked;
    // The hook captures this by reference, so changing it from No to Yes later changes the reply
    // without a new hook.
    int answer = wxID_NO;
    CModalHook hook;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        // A wxMessageDialog keeps its message as a property and not as child windows. Other
        // dialogs are read through their static texts, so the check works with either kind of box.
        asked.push_back(dialog->GetTitle().ToStdString() + ": " +
                        (box ? box->GetMessage().ToStdString() : ShelfDialogTexts(dialog)));
        return answer;
    };
    VWX::CMyShelvesetNodePtr entry(own->GetChildren()[0]);
    ASSERT_TRUE(entry->OnListCmd(20166, Perspective()));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Delete Shelved Changeset: Are you sure you want to delete the shelved "
                        "changeset 'first'?");
    // The command returned true for No as well, so the count in the model is what tells whether
    // something was deleted.
    EXPECT_EQ(m_oModel.GetShelvesets().size(), 2u) << "No keeps the shelveset";
    answer = wxID_YES;
    // The same entry is used again: a declined delete must leave the node usable.
    ASSERT_TRUE(entry->OnListCmd(20166, Perspective()));
    EXPECT_EQ(m_oModel.GetShelvesets().size(), 1u);

    // Without the administration bit the stream's delete is disabled.
    VWX::CStreamNodeFactory* main = Main();
    VWX::CNodePtr list = main->GetShelveChangesetsNode();
    list->Refresh(0, true, false);
    ASSERT_EQ(list->GetChildren().GetSize(), 1);
    VWX::CShelveChangesetNodePtr left(list->GetChildren()[0]);
    // The expectation is taken from the access bits the connection received, so the test holds
    // with or without the bit. Delete and release of ownership depend on the same bit.
    const bool admin = (m_pOnline->GetRepos()->GetReposAccess() & 0x800) != 0;
    EXPECT_EQ(left->OnTreeUpdateUI(20166), admin);
    EXPECT_EQ(left->OnTreeUpdateUI(20209), admin);
}

TEST_P(ShelvesetsPeerTest, AShelvesetOpensReadOnlyWithTheShelvedFileAgainstItsBase)
{
    ASSERT_NE(Connect(), nullptr);
    const uint32_t id = Shelve(ClientName(), "{mine}", "half done");
    VWX::CMyShelvesetsNodePtr own = VWX::GetMyShelvesetsNode(*m_pOnline);
    own->Refresh(0, true, false);
    ASSERT_EQ(own->GetChildren().GetSize(), 1);
    VWX::CMyShelvesetNodePtr entry(own->GetChildren()[0]);
    VWX::CPerspectivePtr psp = Perspective();
    ASSERT_TRUE(entry->OnListCmd(20164, psp));
    // The command puts its window into the perspective, from where it is fetched. The cast also
    // fails if some other kind of window was opened there.
    auto* dlg = dynamic_cast<VWX::CChangesetDlg*>(m_pPerspective->GetDisplayIWnd());
    ASSERT_NE(dlg, nullptr);
    dlg->SetSize(wxRect(wxPoint(0, 0), m_pPerspective->GetClientSize()));
    Pump(10);
    const std::string title = "View changeset 'shelveset/" + std::to_string(id) + "'";
    EXPECT_EQ(ShelfText(dlg->GetData()->GetTitle()), title);
    EXPECT_EQ(ShelfText(dlg->GetData()->GetDisplayStatus()), "shelved");
    EXPECT_EQ(ShelfText(dlg->GetData()->GetDisplayStream()), "main");
    VWX::CListView* items = dlg->GetTopPane()->GetRHS();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->GetItemCount(), 2);
    // Finds the edited file by its path, so the test does not depend on the order in which the
    // list shows the two items.
    long row = 0;
    while (row < items->GetItemCount() &&
           ShelfText(items->GetItemNode(row)->GetListColTxt(0)) != "/a.txt")
        ++row;
    VWX::CShelveChangesetItemNodePtr edit(items->GetItemNode(row));
    ASSERT_TRUE(edit.IsOk());
    // Selects the row as a user would see it; the dialog is then told of the selection directly,
    // so the item's window does not depend on when the list's own event arrives.
    items->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    dlg->OnSingleItemSelected(VWX::CNodePtr(edit), true);
    Pump(10);
    wxWindow* shown = dlg->GetData()->GetItemWnd();
    std::string notes;
    for (const std::string& line : m_oServer.GetRefusals())
        notes += "refused: " + line + "\n";
    for (const std::string& line : m_pNodeFrame->Messages())
        notes += "told: " + line + "\n";
    ASSERT_NE(shown, nullptr) << "the difference view of the shelved file against its base\n"
                              << notes;
    // A non-null window is not enough: the data also has a placeholder window for items it cannot
    // show, and that one must not be up.
    EXPECT_NE(shown, dlg->GetData()->GetNULLWnd());
    EXPECT_FALSE(dlg->GetData()->CanSave()) << "a shelveset is read-only";
    Screenshot(dlg, "shelveset-window");
}

// Runs the same save against four answers of the server. A refusal must leave the old text in the
// model and in the dialog's data and bring up one box; a success must change both without a box.
TEST_P(ShelvesetsPeerTest, ASubmittedChangesetsDescriptionChangesOnlyWhenTheServerTakesIt)
{
    ASSERT_NE(Connect(), nullptr);
    VWX::CStreamNodeFactory* main = Main();
    ASSERT_NE(main, nullptr);
    // The last changeset after number 0 on stream 5 is the one SetUp submitted, with the
    // description "first".
    const TModelChangeset submitted = m_oModel.GetChangesetsAfter(5, 0).back();
    VRO::TChange change;
    change.m_nChangeID = submitted.m_nID;
    change.m_strChangeID = Wide(std::to_string(submitted.m_nID));
    change.m_nRefNo = submitted.m_nID;
    change.m_nStreamID = 5;
    change.m_strDescription = L"first";
    struct TCase
    {
        uint8_t result;
        const char* told; // empty: stored without a word
    };
    // Success stands last on purpose: it changes the description in the model, after which the
    // check for "first" in the refused cases could no longer hold.
    const TCase cases[] = {
        {4, "You do not have permission. Check you have the 'Changeset Administrator' policy "
            "enabled."},
        {7, "You must install the 2007/2 server or later to perform this operation."},
        {9, "Check the event log for further details."},
        {0, ""},
    };
    for (const TCase& c : cases)
    {
        m_oServer.SetDescriptionResult(c.result);
        std::vector<std::string> told;
        CModalHook hook;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            auto* box = dynamic_cast<wxMessageDialog*>(dialog);
            told.push_back(box ? box->GetMessage().ToStdString() : ShelfDialogTexts(dialog));
            return static_cast<int>(wxID_OK);
        };
        // New data for each case, built from the unchanged record, so a text kept by one case
        // cannot hide a mistake in the next.
        VWX::CChangesetDlgStreamData data(VWX::CSDLG_AMEND, change, main);
        const bool stored = data.SaveDescription(L"better words");
        // Read from the server's model and not from the dialog's data, so it shows what was really
        // stored.
        const std::string kept = m_oModel.FindChangeset(submitted.m_nID)->m_strDescription;
        // An empty text marks the case that is stored silently; the other cases go on to the
        // checks for a refusal.
        if (*c.told == '\0')
        {
            EXPECT_TRUE(stored);
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(kept, "better words");
            EXPECT_EQ(ShelfText(data.GetChangeset().m_strDescription), "better words");
            continue;
        }
        EXPECT_FALSE(stored) << int(c.result);
        EXPECT_EQ(kept, "first") << int(c.result);
        EXPECT_EQ(ShelfText(data.GetChangeset().m_strDescription), "first");
        ASSERT_EQ(told.size(), 1u) << int(c.result);
        // The reason for the result code follows a fixed beginning. For changeset 1 and result 9
        // the box reads "Unable to update change '1' description. Check the event log for further
        // details."
        EXPECT_EQ(told[0], "Unable to update change '" + std::to_string(submitted.m_nID) +
                               "' description. " + c.told);
    }
    VWX::CChangesetDlgStreamData view(VWX::CSDLG_VIEW, change, main);
    EXPECT_EQ(ShelfText(view.GetDisplayStream()), "main");
    EXPECT_EQ(ShelfText(view.GetTitle()),
              "View changeset '" + std::to_string(submitted.m_nID) + "'");
}

TEST_P(ShelvesetsPeerTest, ASubmittedEditShowsBothRevisionsDownloadedIntoTheDialogsFolder)
{
    TModelSubmitItem item;
    item.m_strPath = "/a.txt";
    item.m_strContent = "one\ntwo, edited\n";
    item.m_strType = "text/plain";
    item.m_eKind = TModelItemKind::EDIT_FILE;
    const auto before = m_oModel.FindFileAt(5, "/a.txt");
    ASSERT_TRUE(before.has_value());
    // The edit must name the revision it is based on. That is revision 1 from SetUp, so this
    // submit creates revision 2.
    item.m_nBase = before->m_aRevisions.back().m_nRevision;
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oModel.Submit(5, "alice", "second", {item}, result, why)) << why;
    ASSERT_NE(Connect(), nullptr);
    VWX::CStreamNodeFactory* main = Main();
    ASSERT_NE(main, nullptr);
    const auto file = m_oModel.FindFileAt(5, "/a.txt");
    ASSERT_EQ(file->m_aRevisions.size(), 2u);
    VRO::TChange change;
    // Index 1 is the second revision, so the window opens on the changeset of the edit and not on
    // the one that added the file.
    change.m_nChangeID = file->m_aRevisions[1].m_nChange;
    change.m_strChangeID = Wide(std::to_string(change.m_nChangeID));
    change.m_nRefNo = change.m_nChangeID;
    change.m_nStreamID = 5;
    // Handed over to the dialog, which is the one destroyed at the end; the test uses the pointer
    // only while the dialog exists.
    auto* data = new VWX::CChangesetDlgStreamData(VWX::CSDLG_VIEW, change, main);
    auto* dlg = new VWX::CChangesetDlg(m_pNodeFrame, Perspective(), data);
    dlg->SetSize(wxRect(wxPoint(0, 0), m_pNodeFrame->GetClientSize()));
    dlg->Show();
    Pump(5);
    // A hand-made item with exactly the fields a comparison needs: the file, its type and the two
    // revisions. Changing one field then gives the failing request further down.
    VRO::TChangeItem edit;
    edit.m_nChangeID = change.m_nChangeID;
    edit.m_nType = 1;
    edit.m_nFileID = file->m_nID;
    edit.m_oPath.Parse(L"/a.txt");
    edit.m_nServerBaseRevision = 1;
    edit.m_nServerNewRevision = 2;
    edit.m_strMIMEType = L"text/plain";
    wxWindow* shown = data->CreateWindowFromChangeItem(edit);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, data->GetNULLWnd()) << "the difference view of the two revisions";
    // Both revisions lie in the dialog's own folder, byte for byte the server's (the window
    // may have shown the item already when it opened: each copy is one of the two).
    std::set<std::string> copies;
    wxArrayString names;
    // Searches subfolders too and returns full paths, so the check does not depend on how the
    // copies are named or arranged below the folder.
    wxDir::GetAllFiles(wxString(data->GetTempDir().wc_str()), &names);
    for (const wxString& name : names)
        copies.insert(ShelfBytes(name.ToStdString()));
    // A set drops repeated contents, so extra copies do no harm, while a missing revision or a
    // file with other bytes breaks the equality.
    EXPECT_EQ(copies, (std::set<std::string>{"one\ntwo\n", "one\ntwo, edited\n"}));
    // A revision the server does not have shows nothing.
    edit.m_nServerNewRevision = 7;
    // The file has two revisions, so 7 cannot be fetched. The answer is the placeholder window,
    // not a null pointer.
    EXPECT_EQ(data->CreateWindowFromChangeItem(edit), data->GetNULLWnd());
    dlg->Destroy();
    Pump();
}

// A changeset of main merged on the server into dev, and that one merged on into rel: the
// window of the first lists both below "Merged To", nested as they were merged. While the
// server keeps the answer back the window shows the progress, whose Cancel ends the wait: the
// window opens without the page, and the late answer is not taken for the next window's.
TEST_P(ShelvesetsPeerTest, MergedToListsTheMergesAndAHeldAnswerEndsAtCancel)
{
    // Makes a chain of streams, main to dev to rel, so that the second merge starts from the
    // changeset that the first one created.
    const uint32_t repos = m_oModel.GetRepositories()[0].m_nID;
    const uint32_t dev = m_oModel.AddStream(repos, "dev", 5);
    const uint32_t rel = m_oModel.AddStream(repos, "rel", dev);
    const auto file = m_oModel.FindFileAt(5, "/a.txt");
    ASSERT_TRUE(file.has_value());
    const uint32_t first = file->m_aRevisions[0].m_nChange;
    TModelSubmitItem item;
    item.m_strPath = "/m.txt";
    item.m_strContent = "merged\n";
    item.m_strType = "text/plain";
    TModelSubmitResult into;
    std::string why;
    ASSERT_TRUE(m_oModel.SubmitMerge(dev, "alice", "to dev", {item}, {first}, into, why)) << why;
    // The same item is submitted again under another path, with no other change, as the content
    // plays no part in this test.
    item.m_strPath = "/r.txt";
    TModelSubmitResult further;
    ASSERT_TRUE(
        m_oModel.SubmitMerge(rel, "alice", "to rel", {item}, {into.m_nChange}, further, why))
        << why;
    ASSERT_NE(Connect(), nullptr);
    VWX::CStreamNodeFactory* main = Main();
    ASSERT_NE(main, nullptr);
    VRO::TChange change;
    change.m_nChangeID = first;
    change.m_strChangeID = Wide(std::to_string(first));
    change.m_nRefNo = first;
    change.m_nServerRefNo = first;
    change.m_nStreamID = 5;
    // Opens a new window with new data at each call, because the merges are looked up while the
    // window opens.
    auto open = [&]
    {
        auto* dlg =
            new VWX::CChangesetDlg(m_pNodeFrame, Perspective(),
                                   new VWX::CChangesetDlgStreamData(VWX::CSDLG_VIEW, change, main));
        dlg->SetSize(wxRect(wxPoint(0, 0), m_pNodeFrame->GetClientSize()));
        dlg->Show();
        Pump(3);
        return dlg;
    };
    // Joins the page names with commas, so a missing, extra or misplaced page shows up in a single
    // comparison.
    auto pages = [](VWX::CChangesetDlg* dlg)
    {
        std::string text;
        const VCM::CArray<VCM::CString> names = dlg->GetTopPane()->GetPageNames();
        for (int i = 0; i < names.GetSize(); ++i)
            text += (text.empty() ? "" : ",") + names[i].utf8_string();
        return text;
    };
    // The tree's texts, each indented by its depth.
    auto tree = [](wxTreeCtrl* ctrl)
    {
        std::string out;
        std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& id, int depth)
        {
            out += std::string(static_cast<size_t>(depth) * 2, ' ') +
                   ctrl->GetItemText(id).ToStdString() + "\n";
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = ctrl->GetFirstChild(id, cookie); child.IsOk();
                 child = ctrl->GetNextChild(id, cookie))
                walk(child, depth + 1);
        };
        walk(ctrl->GetRootItem(), 0);
        return out;
    };
    // Selects the "Merged To" page and returns it. Null means that there is no such page, no
    // notebook, or a page of another class.
    auto mergedTo = [](VWX::CChangesetDlg* dlg) -> VWX::CChangesetDlgChangeIntegPg*
    {
        auto* book = dynamic_cast<wxBookCtrlBase*>(dlg->GetTopPane()->GetNotebook());
        for (size_t i = 0; book && i < book->GetPageCount(); ++i)
            if (book->GetPageText(i) == L"Merged To")
            {
                book->SetSelection(i);
                return dynamic_cast<VWX::CChangesetDlgChangeIntegPg*>(book->GetPage(i));
            }
        return nullptr;
    };

    VWX::CChangesetDlg* dlg = open();
    EXPECT_EQ(pages(dlg), "General,Description,Merged To");
    VWX::CChangesetDlgChangeIntegPg* page = mergedTo(dlg);
    ASSERT_NE(page, nullptr);
    // With the merges numbered 2 and 3 this is "Changesets", then "2 (dev) (full)" indented by two
    // spaces and "3 (rel) (full)" by four: the second merge hangs below the first.
    const std::string expected = "Changesets\n  " + std::to_string(into.m_nChange) +
                                 " (dev) (full)\n    " + std::to_string(further.m_nChange) +
                                 " (rel) (full)\n";
    EXPECT_EQ(tree(page->GetTree()), expected);
    Pump(3);
    Screenshot(dlg, "changeset-merged-to");
    dlg->Destroy();
    Pump();

    // Makes the server keep back its answer to the matching message until ReleaseHeld. The first
    // window above was opened before this and got its answer normally.
    TPeerFault hold;
    hold.m_eAction = TPeerFault::HOLD;
    hold.m_nType = 1; // the repository view
    hold.m_nCode = 52;
    m_oServer.AddFault(hold);
    // The main thread is busy inside open() while the answer is held, so another thread must move
    // the clock. It waits for the held message first; advancing earlier would not count towards
    // this wait.
    std::thread clock(
        [this]
        {
            // At most 1000 rounds of 10 ms, about ten seconds. If nothing is held by then the
            // clock still advances and the thread ends, so the join below cannot hang.
            for (int i = 0; i < 1000 && m_oServer.GetHeldCount() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_oClock.AdvanceMs(1000);
        });
    VWX::CChangesetDlg* held = nullptr;
    {
        // Must exist before open(), whose waiting loop delivers the ticks. The block ends the
        // timer before other windows are opened.
        CCancelShownProgress cancel(m_oServer);
        held = open();
        // A std::thread that is still joinable when destroyed ends the program, and the thread
        // uses the fixture's clock and server, so it is joined here.
        clock.join();
        EXPECT_TRUE(cancel.m_bDone) << "the progress with its Cancel showed";
    }
    EXPECT_EQ(pages(held), "General,Description") << "a cancelled look-up makes no page";
    held->Destroy();
    Pump();
    // The answer is let go after the window that asked for it is gone, and the wait makes sure it
    // has left the server before the next window asks the same question.
    m_oServer.ReleaseHeld();
    EXPECT_TRUE(WaitUntil([&] { return m_oServer.GetHeldCount() == 0; }));
    dlg = open();
    // The new window must get its own answer and show the full tree again, so the cancelled
    // look-up may not leave the connection out of step.
    page = mergedTo(dlg);
    ASSERT_NE(page, nullptr) << pages(dlg);
    EXPECT_EQ(tree(page->GetTree()), expected) << "the late answer went to nobody";
    dlg->Destroy();
    Pump();
}

// The issues page: one row per history entry whose issue the server knows, with the picture
// of the issue's state, the action's name and the end user: a user by name, a group by name
// when no user has the number, "[None]" for nobody, empty for an unknown action.
TEST_P(ShelvesetsPeerTest, TheIssuesPageNamesEachEntrysIssueActionAndEndUser)
{
    // The format gives the references their look: issue 1 of this type is shown as "BUG-1".
    const uint32_t bug = m_oModel.AddIssueType("Bug", "BUG-%d");
    TModelIssueState open;
    open.m_nType = bug;
    open.m_strName = "Open";
    // The list picture is 50 plus this number: 2 gives the 52 expected for an open issue, and the
    // closed state, with no picture set, gives 50.
    open.m_nImage = 2;
    const uint32_t openID = m_oModel.StoreIssueState(open);
    const uint32_t closed = m_oModel.AddIssueState(bug, "Closed");
    // An action leads from one state to another. Start state 0 belongs to creating an issue, so
    // "Create" ends in Open and "Resolve" leads from Open to Closed.
    const uint32_t create = m_oModel.AddIssueAction(bug, "Create", 0, openID);
    const uint32_t resolve = m_oModel.AddIssueAction(bug, "Resolve", openID, closed);
    TModelIssue first;
    TModelIssue second;
    std::string why;
    // Issue number 0 creates a new issue, which comes back in the output argument. The third call
    // passes the number of the second issue and so moves that one to Closed.
    ASSERT_TRUE(m_oModel.IssueAction(0, bug, create, 1, "", first, why)) << why;
    ASSERT_TRUE(m_oModel.IssueAction(0, bug, create, 1, "", second, why)) << why;
    ASSERT_TRUE(m_oModel.IssueAction(second.m_nID, bug, resolve, 1, "", second, why)) << why;
    const std::string groupName = "devs";
    const uint32_t group = m_oModel.AddGroup(groupName);
    ASSERT_NE(Connect(), nullptr);
    const unsigned int alice = m_pOnline->GetConnection()->GetRawConnection()->GetUserID();
    // Users are looked up before groups, so a group with alice's number would be shown as "alice"
    // and the last row would prove nothing.
    ASSERT_NE(alice, group) << "the group's number is no user's";
    auto entry = [](unsigned int id, uint32_t issue, uint32_t action, unsigned int user)
    {
        VRO::TIssueHistory history;
        history.ID = id;
        history.IssueID = issue;
        history.ActionID = action;
        history.UserID = user;
        return history;
    };
    VCM::CArray<VRO::TIssueHistory> histories;
    histories.Add(entry(11, first.m_nID, create, alice));
    // The field is unsigned, so -3 is stored as 4294967293; the page must take it as nobody and
    // write "[None]".
    histories.Add(entry(12, second.m_nID, resolve, static_cast<unsigned int>(-3)));
    histories.Add(entry(13, 999, create, alice)); // an issue the server does not know
    // Combines two special cases: action 77 does not exist and leaves its column empty, and the
    // number in the user field belongs to a group, whose name is shown.
    histories.Add(entry(14, first.m_nID, 77, group));

    auto* frame = new wxFrame(m_pNodeFrame, wxID_ANY, L"Issues");
    auto* page = new VWX::CChangesetDlgIssuesPg(frame, m_pOnline, histories);
    frame->SetSize(520, 200);
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    wxListCtrl* list = page->GetList();
    std::string rows;
    for (long row = 0; row < list->GetItemCount(); ++row)
    {
        // The picture is not part of the row's text and must be asked for with its own mask. The
        // row's data holds the ID of the history entry.
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        list->GetItem(item);
        rows += std::to_string(list->GetItemData(row)) + " " + std::to_string(item.GetImage()) +
                " " + list->GetItemText(row, 0).ToStdString() + "|" +
                list->GetItemText(row, 1).ToStdString() + "|" +
                list->GetItemText(row, 2).ToStdString() + ";";
    }
    const std::string a = "BUG-" + std::to_string(first.m_nID);
    const std::string b = "BUG-" + std::to_string(second.m_nID);
    // Entry 13 is skipped, so row 14 follows 12. Its two bars in a row are the empty action name,
    // and its picture 52 shows the first issue still open.
    EXPECT_EQ(rows, "11 52 " + a + "|Create|alice;12 50 " + b + "|Resolve|[None];14 52 " + a +
                        "||" + groupName + ";");
    EXPECT_EQ(list->GetColumnCount(), 3);
    // The page's own list of issues has three entries for four histories, so rows and issues stay
    // in step when an entry is left out.
    EXPECT_EQ(page->GetIssues().GetSize(), 3);
    // Without the issue windows' family no issue node exists: opening does nothing.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_FALSE(page->ViewSelectedIssue());
    EXPECT_EQ(CutShort(frame), "");
    Pump(3);
    Screenshot(frame, "changeset-issues-page");
    frame->Destroy();
    Pump();
}

// Runs the suite once, with SQLite as the engine that the base fixture takes as its parameter.
INSTANTIATE_TEST_SUITE_P(Engines, ShelvesetsPeerTest, ::testing::Values(ENGINE_SQLITE), EngineName);

} // namespace
