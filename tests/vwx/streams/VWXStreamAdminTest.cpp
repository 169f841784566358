// Stream administration against the stateful test server: the move dialog (checks, question,
// refusals, a folder below itself), the delete question in both forms, the stream wizard
// (an empty stream in a folder, a stream folder, a child stream from a changeset).

#include "peer/PeerMergeRules.h"
#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXPermissionsCtrl.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXChangesetPicker.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXStreamSheetPages.h"
#include "vwxstreams/VWXMoveStreamDlg.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamPropSheet.h"
#include "vwxstreams/VWXStreamTreeCtrl.h"
#include "vwxstreams/VWXStreamWizard.h"
#include "vwxstreams/VWXStreamsNode.h"
#include "vwxstreams/VWXStreamsStartup.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treebook.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Expectations compare plain UTF-8 literals, so wx text is converted once here before it is
// compared, logged or searched.
std::string Utf8(const wxString& text)
{
    // utf8_str() gives a temporary buffer that lasts until the end of this statement, so the bytes
    // are copied into the returned string. A pointer into the buffer would dangle after the
    // return.
    return std::string(text.utf8_str());
}

// The message of a box the hook answered.
std::string BoxText(wxDialog* dialog, bool whole = false)
{
    // The toolkit's own message dialog hands over its message directly, so "whole" makes no
    // difference for it. A dialog of the program's own class fails this cast and has its labels
    // collected below instead.
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return Utf8(box->GetMessage());
    std::string text;
    // A std::function rather than auto, because the lambda calls itself by name. It appends each
    // static text, depth first, with a '|' behind it: a box with the labels "Sure?" and "Really"
    // yields "Sure?|Really|".
    std::function<void(wxWindow*)> walk = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                text += Utf8(label->GetLabel()) + "|";
            walk(child);
        }
    };
    // With whole set, the caller gets the joined labels, separators included. Otherwise the text
    // is cut before the first '|', so "Sure?|Really|" becomes "Sure?". A dialog without labels
    // leaves the text empty, find returns npos and substr then returns that empty text.
    walk(dialog);
    // The program's own box: its message is the first text.
    return whole ? text : text.substr(0, text.find('|'));
}

// Selects the item of the tree whose stream ID is id; false when there is none.
bool SelectID(wxTreeCtrl* tree, unsigned int id)
{
    // Depth-first search that tests an item before its children and stops at the first match. An
    // item without TStreamItemData is not a match itself, but the search still goes through its
    // children.
    std::function<bool(const wxTreeItemId&)> find = [&](const wxTreeItemId& item)
    {
        if (auto* data = dynamic_cast<TStreamItemData*>(tree->GetItemData(item)))
            if (data->GetID() == id)
            {
                tree->SelectItem(item);
                return true;
            }
        // The cookie holds the position within this item's children. It is local to each call of
        // the lambda, so searching a child's subtree does not disturb the walk through its
        // siblings.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            if (find(child))
                return true;
        return false;
    };
    // A null tree or one without a root gives false before anything is searched, so a caller's
    // ASSERT_TRUE reports the missing item instead of the test crashing.
    return tree && tree->GetRootItem().IsOk() && find(tree->GetRootItem());
}

// Types the text into the field as a user would, after emptying it.
void Type(wxTextCtrl* field, const std::string& text)
{
    // The simulator sends its keys to whichever window has the keyboard focus, not to this field
    // by name, so the focus must be here before the first key.
    field->SetFocus();
    // Selecting the old text lets the single Delete below empty the field whatever its length.
    // Without it the new text would be mixed into the old: "app" would not become "App".
    field->SelectAll();
    Pump(5);
    wxUIActionSimulator typing;
    typing.Char(WXK_DELETE);
    Pump(5);
    typing.Text(text.c_str());
    // Simulated keys arrive through the event loop some time after Text returns. Waiting for the
    // complete text keeps the caller from pressing a button while half a name is in the field. On
    // a mismatch the failure carries the expected text and the caller goes on.
    EXPECT_TRUE(PumpUntil([&] { return Utf8(field->GetValue()) == text; })) << text;
}

// The name field of the wizard's name page.
wxTextCtrl* NameField(CStreamWizard* wizard)
{
    // Looks at the direct children of the page in their order and takes the first text field. A
    // second field placed before the name, or the name moved into a nested panel, would change
    // what the tests type into.
    for (wxWindow* child : wizard->GetNamePage()->GetChildren())
        if (auto* field = dynamic_cast<wxTextCtrl*>(child))
            return field;
    return nullptr;
}

// A tree's items below the root as "name(children)" texts, in order.
std::string TreeText(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    // Walks one level and calls itself for what lies below each item. A "products" item holding
    // "app", followed by a childless "dev", gives "products(app) dev". The text of the item passed
    // in is not part of the result.
    std::string out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
         child = tree->GetNextChild(item, cookie))
    {
        // The blank goes in front of an item once something is already in the text, so there is
        // none at either end and expected strings can be compared exactly.
        out += (out.empty() ? "" : " ") + Utf8(tree->GetItemText(child));
        const std::string below = TreeText(tree, child);
        if (!below.empty())
            out += "(" + below + ")";
    }
    return out;
}

// The entry point for a complete tree. A missing tree or root gives an empty text, which then
// shows up as a plain mismatch in the comparison.
std::string TreeText(wxTreeCtrl* tree)
{
    return tree && tree->GetRootItem().IsOk() ? TreeText(tree, tree->GetRootItem()) : "";
}

// Fixture with a data model, a server working on it and a hook for modal dialogs. A test connects
// with Connect(), scripts a dialog through OnShown, queues the answers to message boxes in
// m_aAnswers and opens the window. Afterwards it compares the recorded boxes, the requests the
// server noted and the state of the model. The model is the server's side of the truth; Record()
// gives the client's.
class StreamAdminTest : public CGuiTest
{
protected:
    // Builds the same small repository for each test: "main", "products" and "empty" at the top,
    // the latter two being folders, and "app" inside "products".
    void SetUp() override
    {
        CGuiTest::SetUp();
        // Registers the stream windows with the shared services; the tests later reach the wizard
        // through the openers kept there, such as m_fNewStream.
        InstallStreamsWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_nProducts = m_oModel.AddStreamFolder(m_nRepos, "products");
        m_nApp = m_oModel.AddStream(m_nRepos, "app", m_nProducts);
        m_nEmpty = m_oModel.AddStreamFolder(m_nRepos, "empty");
        // The users and streams are in the model before the server starts. Tests that need more
        // data add it before they call Connect(), so that the client finds it when it first reads
        // the lists.
        m_oServer.Start();
        // Message boxes are answered (in turn, then OK) and recorded; other dialogs run.
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            // Both kinds of message box have to be tested, the toolkit's and the program's own, as
            // they share no message box class. wxID_NONE tells the hook to let the dialog run. The
            // casts to int give the return statements one type, which the deduced return type of
            // the lambda requires.
            if (dynamic_cast<wxMessageDialog*>(dialog) == nullptr &&
                dynamic_cast<CMessageBoxDialog*>(dialog) == nullptr)
                return static_cast<int>(wxID_NONE);
            // The text is noted before an answer is chosen, so a box is recorded even when the
            // queued answer is wxID_NONE and the box goes on to run for real, as in the keyboard
            // test of the wizard.
            m_aBoxes.push_back(BoxText(dialog));
            if (m_aAnswers.empty())
                return static_cast<int>(wxID_OK);
            // Answers are used up from the front, one for each box. With {wxID_NO} queued, the
            // first box gets No and a second one gets OK, because the queue is empty by then. A
            // leftover answer would go to the next box that comes up.
            const int answer = m_aAnswers.front();
            m_aAnswers.erase(m_aAnswers.begin());
            return answer;
        };
    }
    void TearDown() override
    {
        // The callbacks hold pointers to this fixture and to locals of the test. They are dropped
        // first, so that nothing closed or opened during the steps below can call into them.
        m_oHook.m_fAnswer = nullptr;
        m_oHook.m_fAction = nullptr;
        // Windows go before the connection, because they are built on its repository proxies. The
        // base class comes last, the reverse of SetUp.
        DestroyWindows();
        Disconnect();
        CGuiTest::TearDown();
    }
    // Registers the test server, connects to it and returns the node factory of its first
    // repository, or null when a step fails. It uses EXPECT and return values because gtest's
    // ASSERT macros work only in functions returning void; callers therefore check the pointer
    // with ASSERT_NE. The tests use the pointer until the next Disconnect().
    CReposNodeFactory* Connect()
    {
        // The port is asked from the running server instead of being fixed, so Start() must have
        // come before.
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        // AsyncConnect returns before the connection stands, so the result has to be waited for.
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        // Declared outside the lambda so that the proxy found by the last poll is still there
        // afterwards. It stays null when the wait runs out.
        VRO::CReposViewProxy* repos = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                // The position starts at zero on each poll, so every attempt asks for the first
                // repository again instead of continuing behind it.
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        // Without a repository the node pointer stays empty and the function returns null, so
        // GetFactory() is not called on nothing.
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }
    // Forgets the nodes and the registered servers. Tests that run several cases call it between
    // them, so that the next Connect() reads the access word and version anew. TearDown calls it
    // once more, which does no harm when the list is already empty.
    void Disconnect()
    {
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Fetches the first entry and deletes it until there is none left. This relies on Delete
        // taking the entry out of the list; otherwise GetFirst would find the same one again and
        // the loop would not end.
        while (entry.GetFirst())
            entry.Delete();
    }
    // The stream as the client knows it, which is what the dialogs are given. An unknown ID yields
    // a default record rather than a failure, which is why the move test checks the record's ID
    // first.
    VRO::TStream Record(CReposNodeFactory* repos, uint32_t id)
    {
        CStreamNodePtr node = repos->GetStreamNode(id);
        return node.IsOk() ? node->GetStream() : VRO::TStream();
    }
    // The boxes since the last call.
    std::vector<std::string> TakeBoxes()
    {
        std::vector<std::string> boxes;
        // Swapping hands over the texts and leaves the fixture's list empty in one step, so a
        // later call returns just the boxes that came up in between.
        boxes.swap(m_aBoxes);
        return boxes;
    }
    // Runs the dialog's action once it is on screen.
    void OnShown(const std::function<void(wxDialog*)>& action)
    {
        // Stores the action for the next dialog that runs. It is set before the dialog is opened,
        // because ShowModal does not return until the dialog has ended. The action itself is
        // copied, but the test's locals it refers to must live until then.
        m_oHook.m_fAction = [this, action](wxDialog* dialog)
        {
            // One dialog, one action: clearing the hook first means that a dialog opened by the
            // action does not start the action a second time.
            m_oHook.m_fAction = nullptr;
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            Pump(10);
            action(dialog);
            // An action is expected to end its dialog. If it did not, ShowModal would wait forever
            // and hang the whole run, so the failure is recorded and the dialog is ended here with
            // Cancel.
            if (dialog->IsModal())
            {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->EndModal(wxID_CANCEL);
            }
        };
    }
    // Makes the server refuse one request of the stream list. The tests pass code 3 for the move
    // dialog's OK, 1 for the wizard's Finish and 5 for the property sheet's OK. A second refusal
    // needs a second call: after Refuse(3, 4) one OK fails, and the next fails again only because
    // Refuse(3, 7) came in between.
    void Refuse(uint16_t code, uint8_t result)
    {
        TPeerFault fault;
        fault.m_nType = 10; // the stream list
        fault.m_nCode = code;
        fault.m_nResult = result;
        fault.m_nNth = 1;
        m_oServer.AddFault(fault);
    }
    // Takes a picture of the window and also expects CutShort to report nothing for it, so a label
    // that no longer fits fails the test under the picture's name.
    void Shot(wxWindow* window, const std::string& name)
    {
        SettleScreen(300);
        Screenshot(window, name);
        EXPECT_EQ(CutShort(window), "") << name;
    }

    CPeerModel m_oModel;
    // Built from the model and therefore declared after it. Members are destroyed in reverse
    // order, so the server is gone before the model it works on.
    CPeerServer m_oServer{m_oModel};
    CModalHook m_oHook;
    // Texts of the message boxes in the order they came up; TakeBoxes() empties it.
    std::vector<std::string> m_aBoxes;
    // Answers still to be given, the front one next. Assigning a new list replaces whatever was
    // left over.
    std::vector<int> m_aAnswers;
    // IDs the model gave out in SetUp. The value 0 stands for the root where a folder is asked
    // for, and for "no stream" where the source of a new stream is meant.
    uint32_t m_nRepos = 0, m_nMain = 0, m_nProducts = 0, m_nApp = 0, m_nEmpty = 0;
};

// A single dialog is taken through six presses of OK: nothing changed, a bad name, No to the
// question, two refusals by the server and finally success. The dialog must survive the first
// five, and the list of boxes at the end shows what each press led to.
TEST_F(StreamAdminTest, TheMoveDialogChecksAsksAndMovesAndRenamesInOneRequest)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1280, 1000);
    m_pFrame->Show();
    const VRO::TStream app = Record(repos, m_nApp);
    // Record() returns a default record for an unknown ID, so this makes sure that the dialog is
    // really opened for "app".
    ASSERT_EQ(app.m_nID, m_nApp);
    int result = 0;
    OnShown(
        [&](wxDialog* shown)
        {
            auto* dialog = dynamic_cast<CMoveStreamDlg*>(shown);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(Utf8(dialog->GetNameField()->GetValue()), "app");
            Shot(dialog, "stream-move");
            // The handler is called directly with an empty event, so the test depends neither on
            // the button's position nor on the mouse.
            wxCommandEvent click;
            dialog->OnBtnOK(click);
            Type(dialog->GetNameField(), "bad/name");
            dialog->OnBtnOK(click);
            Type(dialog->GetNameField(), "App");
            // From here on two things differ from the stored stream, its name and its folder. Both
            // stay changed through the following attempts, which is why the same question is
            // expected four times.
            ASSERT_TRUE(SelectID(dialog->GetTree()->GetFoldersPage(), m_nEmpty));
            // No to the question must leave the dialog open with its input intact; the next press
            // asks again without anything being typed.
            m_aAnswers = {wxID_NO};
            dialog->OnBtnOK(click);
            EXPECT_TRUE(dialog->IsModal());
            // Refused by the server: written to the log, and the dialog stays open.
            const size_t before = m_pFrame->Messages().size();
            // Result 4 is reported as missing permissions, while 7 further down gets the general
            // text that points to the event log. Both are armed just before the press that has to
            // meet them.
            Refuse(3, 4);
            m_aAnswers = {wxID_YES};
            dialog->OnBtnOK(click);
            EXPECT_TRUE(dialog->IsModal());
            Refuse(3, 7);
            m_aAnswers = {wxID_YES};
            dialog->OnBtnOK(click);
            EXPECT_TRUE(dialog->IsModal());
            const std::vector<std::string> logged = {
                "error: Failed to move 'app'. You do not have the necessary permissions.",
                "error: Failed to move 'app'. Check the event log for further details."};
            // The log may already hold lines from connecting, so just the part added after
            // "before" is compared. Two refusals must give exactly two lines.
            const std::vector<std::string> messages = m_pFrame->Messages();
            EXPECT_EQ(std::vector<std::string>(messages.begin() + static_cast<long>(before),
                                               messages.end()),
                      logged);
            m_aAnswers = {wxID_YES};
            // No fault is waiting any more, so this request goes through and the dialog ends
            // itself with wxID_OK.
            dialog->OnBtnOK(click);
        });
    {
        // The inner block destroys the dialog before the checks below. ShowModal returns only
        // after the action above has finished.
        CMoveStreamDlg dialog(m_pFrame, repos->GetRepos(), app);
        result = dialog.ShowModal();
    }
    EXPECT_EQ(result, wxID_OK);
    // One question covers both changes. The first sentence gives the old and the new name, the
    // second already uses the new one, as the move concerns the renamed stream.
    const std::string question =
        " 'app' will be renamed to 'App'.\n\n 'App' will be moved to 'empty'.\n\nAre you sure you "
        "want to continue?";
    const std::vector<std::string> expected = {
        "No changes have been made",
        "An invalid name has been entered",
        question,
        question,
        question,
        question,
    };
    EXPECT_EQ(TakeBoxes(), expected);
    // Read from the server's model and not from the client, so it shows that both halves of the
    // change arrived there.
    const auto moved = m_oModel.FindStream(m_nApp);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->m_strName, "App");
    EXPECT_EQ(moved->m_nParent, m_nEmpty);
}

TEST_F(StreamAdminTest, AFolderNeverMovesBelowItselfHoweverDeepAndEscapeCancels)
{
    // products > f1 > f2 > f3 > f4 > f5: the fifth level down is refused before any question.
    uint32_t parent = m_nProducts;
    // After the loop this holds the innermost folder. The first pass creates f1 inside products
    // and makes it the parent, the second creates f2 inside f1, and the fifth leaves f5 here. The
    // folder's parent is read before the assignment replaces it.
    uint32_t deepest = 0;
    for (int depth = 1; depth <= 5; ++depth)
        parent = deepest = m_oModel.AddStreamFolder(m_nRepos, "f" + std::to_string(depth), parent);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1280, 1000);
    m_pFrame->Show();
    const VRO::TStream products = Record(repos, m_nProducts);
    int result = 0;
    OnShown(
        [&](wxDialog* shown)
        {
            auto* dialog = dynamic_cast<CMoveStreamDlg*>(shown);
            ASSERT_NE(dialog, nullptr);
            wxTreeCtrl* folders = dialog->GetTree()->GetFoldersPage();
            // Opens all levels, so that f5, five levels below products, has a row of its own to
            // select.
            folders->ExpandAll();
            // The two ends of the rule: the folder itself and the deepest one below it. A check
            // that looked just at the direct parent would let f5 pass.
            for (uint32_t target : {m_nProducts, deepest})
            {
                ASSERT_TRUE(SelectID(folders, target)) << target;
                wxCommandEvent click;
                dialog->OnBtnOK(click);
            }
            // Escape is sent to the focused window, so the focus is put inside the dialog first.
            dialog->GetNameField()->SetFocus();
            Pump(5);
            wxUIActionSimulator keys;
            keys.Char(WXK_ESCAPE);
            // The key is handled later by the event loop. Without the wait, the check in OnShown
            // could still find the dialog open and report it as left behind.
            EXPECT_TRUE(PumpUntil([dialog] { return !dialog->IsModal(); }));
        });
    {
        CMoveStreamDlg dialog(m_pFrame, repos->GetRepos(), products);
        result = dialog.ShowModal();
    }
    EXPECT_EQ(result, wxID_CANCEL);
    // Onto itself and below itself: refused before any question.
    const std::vector<std::string> expected = {
        "You cannot move a stream folder to be a child of itself or one of its children.",
        "You cannot move a stream folder to be a child of itself or one of its children.",
    };
    EXPECT_EQ(TakeBoxes(), expected);
    // The folder still lies at the root, as set up: neither of the attempts reached the model.
    EXPECT_EQ(m_oModel.FindStream(m_nProducts)->m_nParent, 0u);
}

// Runs both forms of the question through the same steps. They differ in the title, the label of
// the tick box and the name of the picture.
TEST_F(StreamAdminTest, TheDeleteQuestionOffersOkOnlyOnceTheConfirmationIsTicked)
{
    m_pFrame->SetSize(1280, 1000);
    m_pFrame->Show();
    struct TCase
    {
        const wchar_t* name;
        const char* caption;
        const char* confirmation;
    };
    const TCase cases[] = {
        {L"app", "Delete Stream 'app'", "&Permanently delete stream 'app'."},
        {L"", "Delete Multiple Streams", "&Permanently delete these streams."},
    };
    // This question is one of the program's own message boxes, so the fixture's hook would answer
    // it before anything could be examined. Without the hook's answer it is shown and runs.
    m_oHook.m_fAnswer = nullptr;
    for (const TCase& one : cases)
    {
        CDeleteStreamDlg box(m_pFrame, one.name);
        // The dialog exists as soon as the question is constructed, so its title can be checked
        // before it is shown. The action below uses this pointer too, and "box" keeps it alive for
        // that long.
        CMessageBoxDialog* dialog = box.GetCustomDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Utf8(dialog->GetTitle()), one.caption);
        OnShown(
            [&](wxDialog*)
            {
                wxCheckBox* confirm = dialog->GetCheckbox(kConfirmationCheckbox);
                ASSERT_NE(confirm, nullptr);
                EXPECT_EQ(Utf8(confirm->GetLabel()), one.confirmation);
                wxWindow* ok = dialog->FindWindow(XRCID("btnOK"));
                ASSERT_NE(ok, nullptr);
                // OK must be locked at first; the tick further down is what unlocks it.
                EXPECT_FALSE(ok->IsEnabled());
                // All labels are joined, because the warnings searched for below need not be in
                // the first one.
                const std::string texts = BoxText(dialog, true);
                EXPECT_NE(texts.find("Deleting a stream will permanently delete any data"),
                          std::string::npos);
                EXPECT_NE(texts.find("Any pending change reviews or current changes linked"),
                          std::string::npos);
                Shot(dialog, one.name[0] ? "stream-delete" : "stream-delete-multiple");
                // Waits for the button to follow the tick. Clicking OK straight away could hit it
                // while it is still disabled.
                EXPECT_TRUE(ClickAndWait(confirm, [&] { return ok->IsEnabled(); }));
                // The wait for the end of the modal state belongs here, as OnShown treats a dialog
                // that is still modal after the action as a failure.
                EXPECT_TRUE(ClickAndWait(ok, [&] { return !dialog->IsModal(); }));
            });
        EXPECT_EQ(box.ShowModal(), wxID_OK);
    }
}

// Goes through the wizard twice by way of the registered opener: once for an empty stream in
// "products", with each wrong input on the way, and once for a folder at the root, where the
// wizard has fewer pages.
TEST_F(StreamAdminTest, TheWizardCreatesAnEmptyStreamInAFolderAndAStreamFolder)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1280, 1000);
    m_pFrame->Show();
    // Starts out true so that the check below proves the opener wrote false into it.
    bool createdWorkspace = true;
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            EXPECT_EQ(Utf8(wizard->GetTitle()), "Stream Wizard");
            ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), wizard->GetFromPage());
            Shot(wizard, "stream-wizard-type");
            // A stream folder is no parent.
            auto* from = dynamic_cast<wxRadioButton*>(wizard->GetFromPage()->FindWindow(20140));
            ASSERT_NE(from, nullptr);
            // SetValue changes the button but sends no event in wx. The event a user's click would
            // cause is therefore built and processed by hand; the page reacts to it by enabling
            // the picker.
            from->SetValue(true);
            wxCommandEvent chosen(wxEVT_RADIOBUTTON, 20140);
            wizard->GetFromPage()->GetEventHandler()->ProcessEvent(chosen);
            CStreamTreeCtrl* picker = wizard->GetFromPage()->GetPicker();
            EXPECT_TRUE(picker->IsEnabled());
            // "products" is a folder, so Next must refuse it with a box and stay on this page.
            ASSERT_TRUE(SelectID(picker->GetNormalPage(), m_nProducts));
            wizard->DoNext();
            EXPECT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), wizard->GetFromPage());
            auto* empty = dynamic_cast<wxRadioButton*>(wizard->GetFromPage()->FindWindow(20120));
            // No event is needed here: Next is expected to go by the button that is set at that
            // moment, and the earlier selection in the picker no longer matters.
            empty->SetValue(true);
            wizard->DoNext();
            ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), wizard->GetNamePage());
            Shot(wizard, "stream-wizard-name");
            // The name is still blank. The box for this and the one for "bad name/" are checked at
            // the end, and neither press may leave the page.
            wizard->DoNext();
            wxTextCtrl* name = nullptr;
            for (wxWindow* child : wizard->GetNamePage()->GetChildren())
                if (!name)
                    name = dynamic_cast<wxTextCtrl*>(child);
            ASSERT_NE(name, nullptr);
            Type(name, "bad name/");
            wizard->DoNext();
            Type(name, "tools");
            wizard->DoNext();
            // For an empty stream the farewell page follows directly on the name page; there is no
            // changeset to choose and no question about links.
            ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), wizard->GetFarewellPage());
            EXPECT_EQ(Utf8(wizard->GetFarewellPage()->GetTextCtrl()->GetValue()),
                      "The stream 'tools' will be created within the stream folder 'products'."
                      "\n\n");
            Shot(wizard, "stream-wizard-farewell");
            // A refused create keeps the wizard open with a box that says why.
            Refuse(1, 4);
            // The first two presses are refused with results 4 and 9, which give the permission
            // text and the general one. The third meets no fault and closes the wizard, so the
            // server notes a single create.
            wizard->DoFinish();
            EXPECT_TRUE(wizard->IsModal());
            Refuse(1, 9);
            wizard->DoFinish();
            EXPECT_TRUE(wizard->IsModal());
            wizard->DoFinish();
        });
    // Calling an empty std::function throws, so the opener's presence is asserted before its use.
    ASSERT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fNewStream);
    EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fNewStream(
        m_pFrame, repos->GetRepos(), m_nProducts, false, true, createdWorkspace));
    EXPECT_FALSE(createdWorkspace);
    // One text for each refused step, in the order of the steps. There is no question about
    // uploading files among them; that one comes up in a later test, which registers an import
    // wizard.
    const std::vector<std::string> boxes = {
        "You must select an existing stream.",
        "You must specify a stream name",
        "'bad name/' is not a valid stream name",
        "Failed to create the stream. You do not have the necessary permissions.",
        "Failed to create the stream. Check the event log for further details.",
    };
    EXPECT_EQ(TakeBoxes(), boxes);
    // The server's note reads: the name, the folder it was created in, the stream it starts from
    // (0 for none) and whether links are left out. The refused attempts leave no entry.
    const std::vector<std::string> creates = {
        "stream tools in " + std::to_string(m_nProducts) + " from 0 unlinked",
    };
    EXPECT_EQ(m_oServer.GetStreamCreates(), creates);

    // A stream folder: the name and the farewell page alone, no shared-folder question.
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            EXPECT_EQ(Utf8(wizard->GetTitle()), "Stream Folder Wizard");
            EXPECT_EQ(wizard->GetFromPage(), nullptr);
            EXPECT_EQ(wizard->GetChangesetPage(), nullptr);
            // Takes the second child of the page as the name field, which depends on the order in
            // which the page creates its controls. If that order changes, the cast gives null and
            // the assertion below stops the action.
            wxTextCtrl* name = dynamic_cast<wxTextCtrl*>(wizard->GetNamePage()->GetChildren()[1]);
            ASSERT_NE(name, nullptr);
            Type(name, "libraries");
            // One Next is enough here, because the name page is followed by the farewell page.
            wizard->DoNext();
            EXPECT_EQ(Utf8(wizard->GetFarewellPage()->GetTextCtrl()->GetValue()),
                      "The stream folder 'libraries' will be created within the root streams "
                      "folder.\n\n");
            wizard->DoFinish();
        });
    EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fNewStream(
        m_pFrame, repos->GetRepos(), 0, true, false, createdWorkspace));
    EXPECT_EQ(m_oServer.GetStreamCreates().back(), "folder libraries in 0 from 0");
    // The flag is set only by a stream with this name that is also a folder, so a plain stream
    // called "libraries" would not do.
    bool found = false;
    for (const TModelRepos& one : m_oModel.GetRepositories())
        for (uint32_t id : one.m_aStreams)
            if (const auto stream = m_oModel.FindStream(id))
                found |= stream->m_strName == "libraries" && stream->m_bFolder;
    EXPECT_TRUE(found);
    // The boxes of the first run were taken above, so this covers the folder run alone: it must
    // pass without a single message.
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(StreamAdminTest, AChildStreamStartsFromTheChangesetChosenInThePicker)
{
    TModelSubmitItem add;
    add.m_eKind = TModelItemKind::ADD_FILE;
    add.m_strPath = "/a.txt";
    add.m_strContent = "one\n";
    add.m_strType = "text/plain";
    // Two submits give "main" two changesets, so that the latest and a chosen one can be told
    // apart. The same item is used again with another path; its content and type stay.
    TModelSubmitResult first, second;
    std::string why;
    ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "first", {add}, first, why)) << why;
    add.m_strPath = "/b.txt";
    ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "second", {add}, second, why)) << why;
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1280, 1000);
    m_pFrame->Show();
    // Lives outside the action because the picker installed there refers to it, and the expected
    // farewell text uses it as well.
    std::string picked;
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            wxTextCtrl* name = dynamic_cast<wxTextCtrl*>(wizard->GetNamePage()->GetChildren()[1]);
            ASSERT_NE(name, nullptr);
            Type(name, "fix");
            wizard->DoNext();
            CStreamWizardChangesetPage* page = wizard->GetChangesetPage();
            ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), page);
            // Enabled at idle time, after the radio button changed.
            EXPECT_TRUE(PumpUntil([page] { return !page->GetChangesetField()->IsEnabled(); }));
            // The picker gets the parent and the text typed so far; its choice fills the field.
            picked = std::to_string(m_oModel.GetChangesets().front().m_nID);
            // Replaces the picker window with a function that checks what it is given and returns
            // a choice at once. Returning true means that something was chosen, and the page then
            // takes the text over into its field.
            VWX::Services().Get<VWX::CChangesetPickers>().m_fStream =
                [&](wxWindow*, VRO::CReposViewProxy*, unsigned int stream, VCM::CString& text)
            {
                EXPECT_EQ(stream, m_nMain);
                EXPECT_TRUE(text.IsEmpty());
                text = VCM::CString::FromUTF8(picked.c_str());
                return true;
            };
            // As with the first page, the button is set and its event sent by hand. The field
            // follows at idle time, hence the wait after it.
            page->GetSelectedButton()->SetValue(true);
            wxCommandEvent chosen(wxEVT_RADIOBUTTON, 20103);
            page->GetEventHandler()->ProcessEvent(chosen);
            EXPECT_TRUE(PumpUntil([page] { return page->GetChangesetField()->IsEnabled(); }));
            EXPECT_TRUE(page->GetChangesetButton()->IsEnabled());
            Shot(wizard, "stream-wizard-changeset");
            wxCommandEvent click(wxEVT_BUTTON, 20126);
            // Stands for a click on the button next to the field, which calls the picker installed
            // above.
            page->GetEventHandler()->ProcessEvent(click);
            EXPECT_EQ(Utf8(page->GetChangesetField()->GetValue()), picked);
            // At the root only after a Yes.
            m_aAnswers = {wxID_NO};
            // No to the question about the root keeps the wizard on the changeset page; the second
            // press is asked again and gets a Yes.
            wizard->DoNext();
            EXPECT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), page);
            m_aAnswers = {wxID_YES};
            wizard->DoNext();
            // "main" has no shared folders in this test, so the page about links is left out and
            // the farewell comes next.
            ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), wizard->GetFarewellPage());
            EXPECT_EQ(Utf8(wizard->GetFarewellPage()->GetTextCtrl()->GetValue()),
                      "The stream 'fix' will be created within the root streams folder.\n\nThis "
                      "will be a child of stream 'main' starting from changeset '" +
                          picked + "'.");
            wizard->DoFinish();
        });
    ASSERT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom);
    EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom(
        m_pFrame, repos->GetRepos(), Record(repos, m_nMain)));
    // The box wraps its lines: the start tells.
    const std::vector<std::string> boxes = TakeBoxes();
    // One box for the No and one for the Yes, both with the same question. rfind with position 0
    // can match only at the very start, so the comparison with 0 means "begins with".
    ASSERT_EQ(boxes.size(), 2u);
    for (const std::string& box : boxes)
        EXPECT_EQ(box.rfind("Are you sure you want to create the stream at the root", 0), 0u)
            << box;
    const std::vector<std::string> creates = {"stream fix in 0 from " + std::to_string(m_nMain) +
                                              " unlinked"};
    EXPECT_EQ(m_oServer.GetStreamCreates(), creates);
}

// A child stream made in the wizard from the keyboard, and one another client made before the
// program connected: each is a top-level stream whose hierarchy parent is main, so the Streams
// tree lists it beside main, the pickers' Normal pages offer it at the top and their Hierarchy
// pages below main. The name box has the focus when the wizard opens, the latest changeset is
// the newest, and Return after the question at the root finishes, never Help.
TEST_F(StreamAdminTest, ChildStreamsShowInTheStreamsTreeAndEveryPicker)
{
    TModelSubmitItem add;
    add.m_eKind = TModelItemKind::ADD_FILE;
    add.m_strPath = "/a.txt";
    add.m_strContent = "one\n";
    add.m_strType = "text/plain";
    TModelSubmitResult first, second;
    std::string why;
    ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "first", {add}, first, why)) << why;
    add.m_strPath = "/b.txt";
    ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "second", {add}, second, why)) << why;
    // Creates the stream in the model before the client connects, as another user would have. A
    // return value of 0 means failure, and the text then says why. The stream lies in folder 0,
    // the root, and has "main" as the stream it starts from.
    ASSERT_NE(m_oModel.CreateStream(m_nRepos, 0, m_nMain, "other", "", false, why), 0u) << why;
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1280, 1000);
    m_pFrame->Show();
    // The command comes from a window of the main window, which has the focus until the
    // wizard takes it.
    auto* tree = new wxTreeCtrl(m_pFrame, wxID_ANY);
    tree->AddRoot(L"Streams");
    tree->SetFocus();
    // The focus must really have been outside the wizard; otherwise finding it in the name field
    // later would prove nothing.
    ASSERT_TRUE(PumpUntil([tree] { return wxWindow::FindFocus() == tree; }));
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            wxTextCtrl* name = NameField(wizard);
            ASSERT_NE(name, nullptr);
            EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == name; }))
                << "the name box has the focus when the wizard opens";
            wxUIActionSimulator keys;
            // Typed without setting the focus first, unlike Type(). If the wizard did not put the
            // focus into the name field by itself, the text would not arrive there.
            keys.Text("dev");
            EXPECT_TRUE(PumpUntil([&] { return Utf8(name->GetValue()) == "dev"; }));
            // Return has to work as Next from within the name field, and the page change comes
            // through the event loop, so it is waited for.
            keys.Char(WXK_RETURN);
            CStreamWizardChangesetPage* page = wizard->GetChangesetPage();
            ASSERT_TRUE(PumpUntil(
                [&] { return static_cast<wxWindow*>(wizard->GetCurrentPage()) == page; }));
            EXPECT_TRUE(page->GetLatestButton()->GetValue());
            Shot(wizard, "stream-wizard-child-location");
            // The question at the root, answered from the keyboard: Return takes the box's
            // focused button (No) and the page stays, with Next to press again; then Yes.
            wxWindow* next = wizard->FindWindow(XRCID("btnNext"));
            // Presses Tab until Next has the focus, but at most 12 times. If Next could not be
            // reached, the assertion below would fail instead of the loop running on.
            for (int tabs = 0; tabs < 12 && wxWindow::FindFocus() != next; ++tabs)
            {
                keys.Char(WXK_TAB);
                Pump(5);
            }
            ASSERT_EQ(wxWindow::FindFocus(), next) << "Tab reaches Next";
            // Prepares the keyboard answer to the next question and must be called before the key
            // that brings the question up. The key codes are captured by value, as the inner
            // action runs after this call has returned.
            const auto answerWith = [this](std::vector<int> keyCodes, bool shot)
            {
                // wxID_NONE makes the hook record the box and then let it run, so that real keys
                // decide the outcome. An empty queue would answer it with OK instead.
                m_aAnswers = {wxID_NONE};
                m_oHook.m_fAction = [this, keyCodes, shot](wxDialog* box)
                {
                    m_oHook.m_fAction = nullptr;
                    ASSERT_TRUE(PumpUntil([box] { return box->IsShownOnScreen(); }));
                    Pump(5);
                    if (shot)
                        Shot(box, "stream-wizard-child-root-question");
                    else
                        Screenshot(box, "stream-wizard-child-root-question-2");
                    wxUIActionSimulator typing;
                    for (int code : keyCodes)
                    {
                        // Tab is sent together with Shift, so it steps backwards through the
                        // buttons: {WXK_TAB, WXK_RETURN} goes from the focused No to Yes and
                        // presses that.
                        if (code == WXK_TAB)
                            typing.Char(WXK_TAB, wxMOD_SHIFT);
                        else
                            typing.Char(code);
                        Pump(5);
                    }
                    // If the keys did not close the question, the wizard's Next would never
                    // return. The failure is noted and the question is ended with Cancel so that
                    // the test can finish.
                    if (!PumpUntil([box] { return !box->IsModal(); }))
                    {
                        ADD_FAILURE() << "the keys left the question open";
                        box->EndModal(wxID_CANCEL);
                    }
                };
            };
            answerWith({WXK_RETURN}, true);
            keys.Char(WXK_RETURN);
            // Waits until the question has been recorded and its action has started, which is when
            // m_fAction becomes empty. Checking the page sooner could find it unchanged simply
            // because Return had not been handled yet.
            EXPECT_TRUE(PumpUntil([&] { return m_aBoxes.size() == 1 && !m_oHook.m_fAction; }));
            // Gives a wrong page change the time to happen before the check that there was none.
            Pump(20);
            EXPECT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), page);
            EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == next; }))
                << "after the question the focus is back on Next, not on Help";
            answerWith({WXK_TAB, WXK_RETURN}, false);
            keys.Char(WXK_RETURN);
            // The second question is answered with Yes and the wizard goes on. On failure the
            // recorded boxes are printed, which shows how far the keys got.
            ASSERT_TRUE(PumpUntil(
                [&] {
                    return static_cast<wxWindow*>(wizard->GetCurrentPage()) ==
                           wizard->GetFarewellPage();
                }))
                << ::testing::PrintToString(m_aBoxes);
            // The newest changeset is named although none was chosen; "second" is the later of the
            // two submits above.
            EXPECT_EQ(Utf8(wizard->GetFarewellPage()->GetTextCtrl()->GetValue()),
                      "The stream 'dev' will be created within the root streams folder.\n\nThis "
                      "will be a child of stream 'main' starting from changeset '" +
                          std::to_string(second.m_nChange) + "'.");
            wxWindow* finish = wizard->FindWindow(XRCID("btnFinish"));
            EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == finish; }))
                << "after the question the focus is on Finish, not Help";
            Shot(wizard, "stream-wizard-child-farewell");
            keys.Char(WXK_RETURN);
            // Finish sends the request and ends the dialog later in the event loop, so the end is
            // awaited before the fallback below looks at it.
            EXPECT_TRUE(PumpUntil([wizard] { return !wizard->IsModal(); }));
            if (wizard->IsModal())
                wizard->EndModal(wxID_CANCEL);
        });
    ASSERT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom);
    EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom(
        m_pFrame, repos->GetRepos(), Record(repos, m_nMain)));
    const std::vector<std::string> creates = {"stream dev in 0 from " + std::to_string(m_nMain) +
                                              " unlinked"};
    EXPECT_EQ(m_oServer.GetStreamCreates(), creates);

    // The Streams tree: both children beside main, main a stream with its own nodes only.
    CStreamsNodePtr streams = repos->GetStreamsNode();
    ASSERT_TRUE(streams.IsOk());
    // Reads the list again, so that the stream just created is there as well as the one that
    // existed before.
    streams->Refresh(0, true, false);
    // Only the direct children of the node are collected. "app" is missing from the expected text
    // because it lies inside "products". The folders come first and the streams follow, each group
    // in alphabetical order.
    std::string top;
    const VCM::CArray<CNodePtr>& children = streams->GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
        top += (top.empty() ? "" : " ") + Utf8(children[i]->GetTreeTxt());
    EXPECT_EQ(top, "empty products dev main other");
    for (const char* child : {"dev", "other"})
    {
        // The model gives out the IDs, so they are looked up by name; 0 remains if the name is not
        // there, and the node check below then fails.
        uint32_t id = 0;
        for (const TModelRepos& one : m_oModel.GetRepositories())
            for (uint32_t each : one.m_aStreams)
                if (m_oModel.FindStream(each)->m_strName == child)
                    id = each;
        CStreamNodePtr node = streams->FindStreamNode(id);
        ASSERT_TRUE(node.IsOk()) << child;
        // The two relations are kept apart: m_nParentID is the folder, 0 for the root, and the
        // single entry of m_aExtra1 is the stream it was made from, "main".
        EXPECT_EQ(node->GetStream().m_nParentID, 0u) << child;
        ASSERT_EQ(node->GetStream().m_aExtra1.GetSize(), 1) << child;
        EXPECT_EQ(node->GetStream().m_aExtra1[0], m_nMain) << child;
    }

    // The pickers: the Normal page by folder, the Hierarchy page by parent stream.
    CStreamTreeCtrl picker(m_pFrame, repos->GetRepos(), 0, TStreamPickMode::STREAM,
                           wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT);
    EXPECT_EQ(TreeText(picker.GetNormalPage()), "empty products(app) dev main other");
    // Here a stream stands below the one it was made from, not in its folder. "app" has no such
    // parent, so it is at the top and carries its folder in its text.
    EXPECT_EQ(TreeText(picker.GetHierarchyPage()), "main(other dev) products/app");
    // Opened for "main" as a relative, the picker's page of children shows "main" itself with the
    // two streams made from it, and leaves out "app" and the folders.
    CStreamTreeCtrl related(m_pFrame, repos->GetRepos(), m_nMain, TStreamPickMode::RELATIVE,
                            wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT);
    EXPECT_EQ(TreeText(related.GetChildrenPage()), "main(other dev)");
}

// Adds to the basic fixture what makes the wizard ask about links: a shared folder held by "main"
// that points into a second stream, "lib".
class StreamWizardLinksTest : public StreamAdminTest
{
protected:
    void SetUp() override
    {
        // The base must run first, since it creates the repository and the stream "main" used
        // below.
        StreamAdminTest::SetUp();
        m_nLib = m_oModel.AddStream(m_nRepos, "lib");
        TModelSubmitItem add;
        add.m_eKind = TModelItemKind::ADD_FILE;
        add.m_strPath = "/a.txt";
        add.m_strContent = "one\n";
        add.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        EXPECT_TRUE(m_oModel.Submit(m_nMain, "alice", "first", {add}, result, why)) << why;
        m_nChange = result.m_nChange;
        // The folder /ext of "main" shows /src of "lib". "main" holds the link, "lib" is merely
        // its target; OwnLinks() depends on this difference.
        m_oModel.AddSharedFolder(m_nMain, "/ext", m_nLib, "/src");
    }
    // The ID of the stream created last, 0 when none.
    uint32_t Created(const std::string& name)
    {
        // Compares the names of the streams in each repository and returns the first match. The
        // tests give their new streams names that do not occur in the setup.
        for (const TModelRepos& one : m_oModel.GetRepositories())
            for (uint32_t id : one.m_aStreams)
                if (const auto stream = m_oModel.FindStream(id))
                    if (stream->m_strName == name)
                        return id;
        return 0;
    }
    // The links of the stream that it holds (not those into it).
    size_t OwnLinks(uint32_t stream)
    {
        // The model's list also contains links that point into the stream, so only those whose
        // holder is this stream are counted, each comparison adding 0 or 1. In the setup "main"
        // gets 1, and "lib" gets 0 although the link leads to it.
        size_t count = 0;
        for (const TModelSharedFolder& link : m_oModel.GetSharedFolders(stream))
            count += link.m_nStream == stream;
        return count;
    }
    // The stream that the link of "main" points to.
    uint32_t m_nLib = 0;
    // The changeset submitted in SetUp; the test of a stream from a given changeset uses it.
    uint32_t m_nChange = 0;
};

// Follows the default way through the wizard, which keeps the links. It first tries a chosen
// changeset and takes that back, to show that a Cancel there restores the latest.
TEST_F(StreamWizardLinksTest, AParentWithSharedFoldersAsksWhatToDoWithItsLinks)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1280, 1000);
    m_pFrame->Show();
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            Type(NameField(wizard), "fix");
            wizard->DoNext();
            CStreamWizardChangesetPage* page = wizard->GetChangesetPage();
            ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), page);
            // An old changeset drops the links: Cancel keeps the latest.
            m_aAnswers = {wxID_CANCEL};
            // Choosing a changeset brings up the warning about lost links as soon as the event is
            // processed. Its answer is already queued, so the outcome can be checked directly
            // afterwards.
            page->GetSelectedButton()->SetValue(true);
            wxCommandEvent chosen(wxEVT_RADIOBUTTON, 20103);
            page->GetEventHandler()->ProcessEvent(chosen);
            EXPECT_TRUE(page->GetLatestButton()->GetValue());
            m_aAnswers = {wxID_YES};
            wizard->DoNext();
            // This page comes between the changeset page and the farewell because "main" holds a
            // shared folder; the same way without one skips it.
            CStreamWizardComponentPage* links = wizard->GetComponentPage();
            ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), links);
            ASSERT_NE(links->GetCheckBox(), nullptr);
            // The box can be ticked and is clear at first: unless the user does something, the
            // links are copied.
            EXPECT_TRUE(links->GetCheckBox()->IsEnabled());
            EXPECT_FALSE(links->GetCheckBox()->GetValue());
            Shot(wizard, "stream-wizard-shared-folders");
            wizard->DoNext();
            const std::string farewell = Utf8(wizard->GetFarewellPage()->GetTextCtrl()->GetValue());
            EXPECT_NE(farewell.find("\n\nThe shared folders will be copied."), std::string::npos)
                << farewell;
            wizard->DoFinish();
        });
    EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom(
        m_pFrame, repos->GetRepos(), Record(repos, m_nMain)));
    // The first box is the warning that was cancelled, the second the question about the root that
    // was answered with Yes.
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind("Creating a stream from an old changeset will remove all shared", 0),
              0u)
        << boxes[0];
    // There is no "unlinked" at the end of the note, so the server copied the link, and the new
    // stream holds one of its own.
    const std::vector<std::string> creates = {"stream fix in 0 from " + std::to_string(m_nMain)};
    EXPECT_EQ(m_oServer.GetStreamCreates(), creates);
    EXPECT_EQ(OwnLinks(Created("fix")), 1u);
}

TEST_F(StreamWizardLinksTest, BeforeTwoThousandNineOneTheWizardRemovesTheLinksItself)
{
    // Set before connecting, so that the client meets the older version from its first request on.
    m_oServer.PresentVersion(2008, 4, 0);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1280, 1000);
    m_pFrame->Show();
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            Type(NameField(wizard), "old");
            wizard->DoNext();
            m_aAnswers = {wxID_YES};
            wizard->DoNext();
            CStreamWizardComponentPage* links = wizard->GetComponentPage();
            ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), links);
            // Asks for the links to be removed. No event is sent; the value is read when the
            // wizard goes on.
            links->GetCheckBox()->SetValue(true);
            wizard->DoNext();
            const std::string farewell = Utf8(wizard->GetFarewellPage()->GetTextCtrl()->GetValue());
            EXPECT_NE(farewell.find("\n\nAll shared folder links will be removed."),
                      std::string::npos)
                << farewell;
            wizard->DoFinish();
        });
    EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom(
        m_pFrame, repos->GetRepos(), Record(repos, m_nMain)));
    // The flag is not sent to such a server; the links it copied go one by one.
    const std::vector<std::string> creates = {"stream old in 0 from " + std::to_string(m_nMain)};
    EXPECT_EQ(m_oServer.GetStreamCreates(), creates);
    ASSERT_NE(Created("old"), 0u);
    // The server copied the link with the stream, as the note above shows. The wizard then deleted
    // it with a request of its own, which is the single link write checked next.
    EXPECT_EQ(OwnLinks(Created("old")), 0u);
    ASSERT_EQ(m_oServer.GetLinkWrites().size(), 1u);
    EXPECT_EQ(m_oServer.GetLinkWrites()[0].rfind("delete ", 0), 0u);
    // The removal must hit the copy and not the original: "main" still holds its link.
    EXPECT_EQ(OwnLinks(m_nMain), 1u);
}

// Two runs. The first starts from a given changeset, so the pages offer no choice. The second
// creates an empty stream and follows it into the upload.
TEST_F(StreamWizardLinksTest, AStreamFromAChangesetStartsThereAndAnEmptyStreamOffersTheUpload)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1280, 1000);
    m_pFrame->Show();
    const std::string change = std::to_string(m_nChange);
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            Type(NameField(wizard), "at");
            wizard->DoNext();
            CStreamWizardChangesetPage* page = wizard->GetChangesetPage();
            ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), page);
            // The changeset is given: no choice is offered.
            EXPECT_FALSE(page->GetLatestButton()->IsShown());
            m_aAnswers = {wxID_YES};
            wizard->DoNext();
            // Although no button was touched, the page must report that the start is not the
            // latest, because the changeset was passed in by the caller.
            EXPECT_FALSE(page->StartFromLatestChangeset());
            // Not from the latest: the links go, and the box says so without a choice.
            CStreamWizardComponentPage* links = wizard->GetComponentPage();
            ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), links);
            // The box is ticked and locked: for a start at a given changeset, removing the links
            // is announced but cannot be changed.
            EXPECT_FALSE(links->GetCheckBox()->IsEnabled());
            EXPECT_TRUE(links->GetCheckBox()->GetValue());
            wizard->DoNext();
            const std::string farewell = Utf8(wizard->GetFarewellPage()->GetTextCtrl()->GetValue());
            EXPECT_NE(farewell.find("starting from changeset '" + change + "'."), std::string::npos)
                << farewell;
            wizard->DoFinish();
        });
    // Through the opener a changeset's Create > Stream From calls.
    ASSERT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFromChangeset);
    EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFromChangeset(
        m_pFrame, repos->GetRepos(), Record(repos, m_nMain),
        VCM::CString::FromUTF8(change.c_str())));
    // The note ends in "unlinked", as the locked box on the page promised.
    EXPECT_EQ(m_oServer.GetStreamCreates().back(),
              "stream at in 0 from " + std::to_string(m_nMain) + " unlinked");
    // Drops the question about the root from the first run, so that the count at the end covers
    // the second run alone.
    TakeBoxes();
    // An empty stream in a folder: the upload is offered, and its wizard gets the new stream.
    std::string imported;
    // Takes the place of the upload wizard and notes the ID and name it was given. Registering it
    // is also what makes the stream wizard ask about the upload.
    VWX::Services().Get<VWX::CStreamOpeners>().m_fImportWizard =
        [&](wxWindow*, VRO::CReposViewProxy*, unsigned int id, const VCM::CString& name)
    {
        imported = std::to_string(id) + " " + Utf8(name);
        return true;
    };
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            // The first page is left as it opens; the preselected choice leads straight to the
            // name page.
            wizard->DoNext();
            Type(NameField(wizard), "fresh");
            wizard->DoNext();
            // The one answer is for the question about the upload. The stream goes into
            // "products", so the question about the root does not come up.
            m_aAnswers = {wxID_YES};
            wizard->DoFinish();
        });
    // Starts out false, the opposite of the earlier test, so that true can only come from the
    // opener.
    bool createdWorkspace = false;
    EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fNewStream(
        m_pFrame, repos->GetRepos(), m_nProducts, false, true, createdWorkspace));
    // The function refers to the local "imported", so it must not stay in the services after this
    // test.
    VWX::Services().Get<VWX::CStreamOpeners>().m_fImportWizard = nullptr;
    EXPECT_TRUE(createdWorkspace);
    EXPECT_EQ(imported, std::to_string(Created("fresh")) + " fresh");
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Do you want to upload the files into the stream now?");
}

// A permissions control that records what the sheet asks of it.
class CRecordingPermissions : public IPermissionsControl
{
public:
    // Keeps a reference to the test's log, which therefore has to outlive the sheet. The type goes
    // into each line, so that the two permission pages can be told apart.
    CRecordingPermissions(std::vector<std::string>& log, int type) : m_rLog(log), m_nType(type) {}
    // Agrees to everything, so that OK goes on to read the permissions; the log shows whether and
    // when it asked.
    bool CheckPermissions() override
    {
        m_rLog.push_back("check " + std::to_string(m_nType));
        return true;
    }
    // Claims to be changed all the time, so that the sheet has permissions to send whenever OK is
    // pressed.
    bool IsDirty() const override { return true; }
    // Gives one pair, the ID 1 with the rights 0xFF. The two arrays belong together by index and
    // must have the same length.
    bool GetPermissions(VCM::CArray<unsigned int>& ids, VCM::CArray<unsigned int>& rights) override
    {
        m_rLog.push_back("read " + std::to_string(m_nType));
        ids.Add(1);
        rights.Add(0xFF);
        return true;
    }

private:
    std::vector<std::string>& m_rLog;
    int m_nType;
};

// Opens the sheet several times in a row: untouched, with a new description, with a refused update
// and for a folder. The server's notes and the log of the page makers show what each OK caused.
TEST_F(StreamAdminTest, ThePropertySheetSendsOnlyWhatChangedAndStopsAtARefusal)
{
    std::string why;
    // The lock gives the sheet a value that it has to carry along unchanged when something else is
    // edited.
    ASSERT_TRUE(m_oModel.LockStream(m_nApp, "alice", true, why)) << why;
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1280, 1000);
    m_pFrame->Show();
    VRO::TStream app = Record(repos, m_nApp);
    ASSERT_NE(app.m_nLockUserID, 0u);
    const unsigned int alice = app.m_nLockUserID;
    // Untouched: nothing is sent, the lock stays. A holder the user list lacks keeps its entry.
    for (unsigned int holder : {alice, 999u})
    {
        // Changes just the test's copy of the record. 999 is no user of the server, so the sheet
        // must keep a holder it has no name for instead of dropping or replacing it.
        app.m_nLockUserID = holder;
        OnShown(
            [&](wxDialog* shown)
            {
                auto* sheet = dynamic_cast<CStreamPropSheet*>(shown);
                ASSERT_NE(sheet, nullptr);
                EXPECT_EQ(Utf8(sheet->GetTitle()), "Properties of Stream 'app'");
                EXPECT_EQ(sheet->GetGeneralPage()->GetLockUserID(), holder);
                if (holder == alice)
                {
                    EXPECT_EQ(
                        Utf8(sheet->GetGeneralPage()->GetLockUserChoice()->GetStringSelection()),
                        "alice");
                    Shot(sheet, "stream-properties");
                }
                sheet->DoOk();
            });
        CStreamPropSheet sheet(m_pFrame, repos->GetRepos(), app);
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_OK);
    }
    // Two presses of OK without a change, and not one update: the sheet compares with the record
    // it was opened with.
    EXPECT_TRUE(m_oServer.GetStreamUpdates().empty());
    EXPECT_TRUE(TakeBoxes().empty());
    // A new description goes with the lock as it was.
    app.m_nLockUserID = alice;
    OnShown(
        [&](wxDialog* shown)
        {
            auto* sheet = dynamic_cast<CStreamPropSheet*>(shown);
            ASSERT_NE(sheet, nullptr);
            // The field is looked up by its name below the general page, so that a field of that
            // name on another page could not be taken instead.
            auto* description = dynamic_cast<wxTextCtrl*>(
                sheet->FindWindowByName(L"edtDescription", sheet->GetGeneralPage()));
            ASSERT_NE(description, nullptr);
            Type(description, "tools of the trade");
            sheet->DoOk();
        });
    {
        CStreamPropSheet sheet(m_pFrame, repos->GetRepos(), app);
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_OK);
    }
    // The note lists the stream, the description, the holder of the lock and the merge rules. The
    // lock is sent along with the new description; sending 0 there would show up as a lost lock.
    const std::vector<std::string> updates = {"stream " + std::to_string(m_nApp) +
                                              " \"tools of the trade\" lock " +
                                              std::to_string(alice) + " rules 0"};
    EXPECT_EQ(m_oServer.GetStreamUpdates(), updates);
    EXPECT_EQ(m_oModel.FindStream(m_nApp)->m_strDescription, "tools of the trade");
    EXPECT_EQ(m_oModel.FindStream(m_nApp)->m_strLockedBy, "alice");

    // With the permission pages: a refused property update sends no permissions and keeps
    // the sheet open.
    std::vector<std::string> log;
    // From here on the sheet gets its permission controls from this maker, which notes the type of
    // each one. The return type is spelled out so that the lambda returns the interface and not
    // the recording class.
    VWX::Services().Get<VWX::CStreamPropSheetMakers>().m_fPermissions =
        [&log](wxWindow*, wxSizer*, VRM::IConnectionProxyBase*, const TItemPermissions& p)
    {
        log.push_back("made " + std::to_string(p.m_nType));
        return std::unique_ptr<IPermissionsControl>(new CRecordingPermissions(log, p.m_nType));
    };
    OnShown(
        [&](wxDialog* shown)
        {
            auto* sheet = dynamic_cast<CStreamPropSheet*>(shown);
            ASSERT_NE(sheet, nullptr);
            auto* description = dynamic_cast<wxTextCtrl*>(
                sheet->FindWindowByName(L"edtDescription", sheet->GetGeneralPage()));
            ASSERT_NE(description, nullptr);
            Type(description, "refused");
            // Armed after typing and directly before OK, so that it is the property update that is
            // refused.
            Refuse(5, 1);
            sheet->DoOk();
            EXPECT_TRUE(sheet->IsModal());
            Shot(sheet, "stream-properties-pages");
            sheet->EndModal(wxID_CANCEL);
        });
    {
        CStreamPropSheet sheet(m_pFrame, repos->GetRepos(), app);
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
    }
    // Both pages are made, and both are checked and read even though the property update is
    // refused. The permissions are collected but not sent, and the sheet stays open.
    const std::vector<std::string> asked = {"made 2", "made 4",  "check 2",
                                            "read 2", "check 4", "read 4"};
    EXPECT_EQ(log, asked);
    // A stream folder: its own title, and its stream permissions are a folder's (type 8).
    log.clear();
    OnShown(
        [&](wxDialog* shown)
        {
            auto* sheet = dynamic_cast<CStreamPropSheet*>(shown);
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(Utf8(sheet->GetTitle()), "Properties of Stream Folder 'products'");
            ASSERT_NE(sheet->GetStreamPermissionsPage(), nullptr);
            EXPECT_EQ(sheet->GetStreamPermissionsPage()->GetPermissionType(), 8);
            sheet->EndModal(wxID_CANCEL);
        });
    {
        CStreamPropSheet sheet(m_pFrame, repos->GetRepos(), Record(repos, m_nProducts));
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
    }
    // The file permissions have type 2 as for a stream, while the second page has 8 instead of 4.
    // There are no "check" or "read" lines, as the sheet was cancelled.
    const std::vector<std::string> folderPages = {"made 2", "made 8"};
    EXPECT_EQ(log, folderPages);
    // The maker refers to the local log and is taken out before that goes away.
    VWX::Services().Get<VWX::CStreamPropSheetMakers>().m_fPermissions = nullptr;
    const std::vector<std::string> boxes = {
        "Failed to update the stream properties due to an unexpected server error.\nPlease "
        "consult the system administrator."};
    EXPECT_EQ(TakeBoxes(), boxes);
    // The description is still the one from the accepted update; the text "refused" did not get
    // into the model.
    EXPECT_EQ(m_oModel.FindStream(m_nApp)->m_strDescription, "tools of the trade");
}

// A page another window adds, recording what OK asks of it.
class CRecordingSheetPage : public CPropertySheetPageBase, public IStreamSheetStep
{
public:
    // The caller decides with "succeeds" how Apply ends, which lets a test stop the sheet at a
    // step of its choice.
    CRecordingSheetPage(CPropertySheetBase* sheet, std::vector<std::string>& log, std::string name,
                        bool succeeds)
        : CPropertySheetPageBase(sheet), m_rLog(log), m_strName(std::move(name)),
          m_bSucceeds(succeeds)
    {
    }
    // Reports a change at all times, so OK does not skip the page.
    bool IsDirty() const override { return true; }
    // Writes its line before returning the result, so a failing step is visible in the log as
    // well. A step missing from the log was therefore not run at all.
    bool Apply() override
    {
        m_rLog.push_back("apply " + m_strName);
        return m_bSucceeds;
    }

private:
    std::vector<std::string>& m_rLog;
    std::string m_strName;
    bool m_bSucceeds;
};

// First checks for several access words which pages are made and whether they are read only, then
// lets OK run the steps of the added pages, once with a failure and once without.
TEST_F(StreamAdminTest, AddedPagesComeByTheirMakersAndTheAccessWordAndRunInOrder)
{
    m_pFrame->SetSize(1000, 800);
    m_pFrame->Show();
    std::vector<std::string> log;
    // The maker reads this each time it builds a page, so changing it affects the sheets opened
    // afterwards.
    bool issuesSucceed = true;
    VWX::Services().Get<VWX::CStreamSheetPages>().m_fIssuePage =
        [&](CPropertySheetBase* sheet, VRO::CReposViewProxy*, const VRO::TStream& stream)
    {
        log.push_back("made issues " + Utf8(stream.m_strName));
        // One object serves as both the page and its step, which is why the same pointer fills the
        // two places of the returned pair.
        auto* page = new CRecordingSheetPage(sheet, log, "issues", issuesSucceed);
        return TStreamSheetPage{page, page};
    };
    VWX::Services().Get<VWX::CStreamSheetPages>().m_fCustomActionsPage =
        [&](CPropertySheetBase* sheet, VRM::IConnectionProxyBase*, unsigned int,
            unsigned int stream, bool readOnly)
    {
        // to_string turns the comparison into 1 or 0. The "1" in "made actions 1" means that the
        // maker was given the ID of "app".
        log.push_back("made actions " + std::to_string(stream == m_nApp) + " read-only " +
                      std::to_string(readOnly));
        auto* page = new CRecordingSheetPage(sheet, log, "actions", true);
        return TStreamSheetPage{page, page};
    };
    // The permission pages: read only where the server says the user may not change them.
    VWX::Services().Get<VWX::CStreamPropSheetMakers>().m_fPermissions =
        [&log](wxWindow*, wxSizer*, VRM::IConnectionProxyBase*, const TItemPermissions& p)
    {
        log.push_back("permissions " + std::to_string(p.m_nType) + " read-only " +
                      std::to_string(p.m_bReadOnly));
        return std::unique_ptr<IPermissionsControl>();
    };
    struct TCase
    {
        unsigned int access;
        bool folder;
        bool refuseFilePermissions; // the server says no to call 45
        std::vector<std::string> made;
    };
    // With word 0 neither added page is made. With 0x2 | 0x20000 both are, the actions read only;
    // adding 0x10000 makes them editable. The second case also has the server say no for the file
    // permissions, which turns just the type 2 page read only.
    const std::vector<TCase> cases = {
        {0x0, false, false, {"permissions 2 read-only 0", "permissions 4 read-only 0"}},
        {0x2 | 0x20000,
         false,
         true,
         {"permissions 2 read-only 1", "permissions 4 read-only 0", "made issues app",
          "made actions 1 read-only 1"}},
        {0x2 | 0x20000 | 0x10000,
         false,
         false,
         {"permissions 2 read-only 0", "permissions 4 read-only 0", "made issues app",
          "made actions 1 read-only 0"}},
        // A stream folder has no custom actions.
        {0x2 | 0x20000,
         true,
         false,
         {"permissions 2 read-only 0", "permissions 8 read-only 0", "made issues products"}},
    };
    for (const TCase& one : cases)
    {
        // The access word is set before connecting, and the Disconnect() at the end of the case
        // makes the next one start without what the client knew.
        m_oModel.SetReposAccess(m_nRepos, one.access);
        CReposNodeFactory* repos = Connect();
        ASSERT_NE(repos, nullptr);
        if (one.refuseFilePermissions)
        {
            TPeerFault fault;
            fault.m_nType = 1; // the repository view
            fault.m_nCode = 45;
            fault.m_nResult = 0;
            m_oServer.AddFault(fault);
        }
        log.clear();
        // The pages are made while the sheet is built, so it can be closed as soon as it shows.
        OnShown([](wxDialog* shown) { shown->EndModal(wxID_CANCEL); });
        {
            CStreamPropSheet sheet(m_pFrame, repos->GetRepos(),
                                   Record(repos, one.folder ? m_nProducts : m_nApp));
            sheet.RunPropertySheet();
        }
        EXPECT_EQ(log, one.made) << std::hex << one.access;
        Disconnect();
    }
    // OK runs the pages' steps in page order; a failed one keeps the sheet open and stops the
    // later ones.
    m_oModel.SetReposAccess(m_nRepos, 0x2 | 0x20000 | 0x10000);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // The failing run comes first. It leaves nothing behind on the server, so both runs start from
    // the same state.
    for (bool succeed : {false, true})
    {
        issuesSucceed = succeed;
        log.clear();
        OnShown(
            [&](wxDialog* shown)
            {
                auto* sheet = dynamic_cast<CStreamPropSheet*>(shown);
                ASSERT_NE(sheet, nullptr);
                sheet->DoOk();
                // A failed step must leave the sheet open, a successful run must close it.
                EXPECT_EQ(sheet->IsModal(), !succeed);
                if (sheet->IsModal())
                {
                    Shot(sheet, "stream-properties-added-pages");
                    sheet->EndModal(wxID_CANCEL);
                }
            });
        {
            CStreamPropSheet sheet(m_pFrame, repos->GetRepos(), Record(repos, m_nApp));
            sheet.RunPropertySheet();
        }
        // Takes away the four lines written while the sheet was built: two for permissions, one
        // for issues and one for actions. What is left came from OK.
        log.erase(log.begin(), log.begin() + 4);
        // When "issues" fails, "apply actions" is missing: the later step is not tried after a
        // failure.
        EXPECT_EQ(log, succeed ? (std::vector<std::string>{"apply issues", "apply actions"})
                               : (std::vector<std::string>{"apply issues"}));
    }
    EXPECT_TRUE(m_oServer.GetStreamUpdates().empty());
    // These functions refer to locals of the test, so the services are emptied before it ends.
    VWX::Services().Get<VWX::CStreamSheetPages>().m_fIssuePage = {};
    VWX::Services().Get<VWX::CStreamSheetPages>().m_fCustomActionsPage = {};
    VWX::Services().Get<VWX::CStreamPropSheetMakers>().m_fPermissions = nullptr;
}

// Uses the sheet's own permission controls, as the test installs no maker, and looks at one
// control on each page to see whether it can be used.
TEST_F(StreamAdminTest, ThePermissionPagesAreReadOnlyWithoutTheRightToChangeThem)
{
    m_pFrame->SetSize(1000, 800);
    m_pFrame->Show();
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // The server says no for the file permissions, yes for the stream permissions.
    TPeerFault fault;
    fault.m_nType = 1; // the repository view
    // With result 0 the answer to call 45 is "no". It is armed before the sheet is built, since
    // the pages decide then whether they are read only.
    fault.m_nCode = 45;
    fault.m_nResult = 0;
    m_oServer.AddFault(fault);
    OnShown(
        [&](wxDialog* shown)
        {
            auto* sheet = dynamic_cast<CStreamPropSheet*>(shown);
            ASSERT_NE(sheet, nullptr);
            ASSERT_NE(sheet->GetFilePermissionsPage(), nullptr);
            ASSERT_NE(sheet->GetStreamPermissionsPage(), nullptr);
            // Both pages contain a control with this ID, so the search starts at the page and not
            // at the sheet, which would find the first one for both.
            auto inherit = [](wxWindow* page)
            { return page->FindWindow(CPermissionsCtrl::ID_INHERIT); };
            ASSERT_NE(inherit(sheet->GetFilePermissionsPage()), nullptr);
            ASSERT_NE(inherit(sheet->GetStreamPermissionsPage()), nullptr);
            EXPECT_FALSE(inherit(sheet->GetFilePermissionsPage())->IsEnabled());
            EXPECT_TRUE(inherit(sheet->GetStreamPermissionsPage())->IsEnabled());
            // Brings the locked page to the front for the picture; the checks above work without
            // it being visible.
            sheet->SetSelectedPage(sheet->GetFilePermissionsPage());
            Shot(sheet, "stream-properties-read-only");
            // Nothing changed: OK sends nothing.
            sheet->DoOk();
        });
    {
        CStreamPropSheet sheet(m_pFrame, repos->GetRepos(), Record(repos, m_nApp));
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_OK);
    }
    // Neither the read-only page nor the editable one was touched, so OK closes the sheet without
    // an update and without a message.
    EXPECT_TRUE(m_oServer.GetStreamUpdates().empty());
    EXPECT_TRUE(TakeBoxes().empty());
}

// A stream folder's merge-rules page as the merge windows add it: one box, ticked or cleared
// from the keyboard, that turns the stored word into 0x0A (parent to child, automatically).
class CTestMergeRulesPage : public CPropertySheetPageBase, public IStreamMergeRules
{
public:
    CTestMergeRulesPage(CPropertySheetBase* sheet, unsigned int stored)
        : CPropertySheetPageBase(sheet), m_nStored(stored)
    {
        // The box starts clear whatever word is stored; the stored word comes into play in
        // GetMergePathProps().
        m_pBox = new wxCheckBox(this, wxID_ANY, L"Parent to child, automatically");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pBox, 0, wxALL, 10);
        SetSizer(sizer);
    }
    unsigned int GetMergePathProps() const override
    {
        // With a stored 0, the right side is false: a ticked box gives true != false and returns
        // 0x0A, a clear box returns the stored 0. With a stored 0x0A, the clear box gives false !=
        // true and returns 0x0A again. So an untouched page reports what was stored in both cases,
        // and the sheet finds no change.
        return m_pBox->GetValue() != ((m_nStored & 0x0A) == 0x0A) ? 0x0A : m_nStored;
    }
    wxCheckBox* GetBox() const { return m_pBox; }

private:
    unsigned int m_nStored;
    wxCheckBox* m_pBox;
};

std::vector<std::string> PageTitles(CPropertySheetBase* sheet)
{
    // Reads the titles in page order. If the sheet's control is no tree book, the cast is null,
    // the loop does not start and the empty list fails the comparison.
    std::vector<std::string> titles;
    auto* book = dynamic_cast<wxTreebook*>(sheet->GetBookCtrl());
    for (size_t i = 0; book && i < book->GetPageCount(); ++i)
        titles.push_back(Utf8(book->GetPageText(i)));
    return titles;
}

// A stream never has "Merge Rules"; a stream folder has it with access bit 0x80000. The word
// the user leaves on it goes with the properties to the server, and an untouched page sends
// nothing.
TEST_F(StreamAdminTest, AFoldersMergeRulesPageFollowsTheAccessWordAndItsWordReachesTheServer)
{
    m_pFrame->SetSize(1000, 800);
    m_pFrame->Show();
    VWX::Services().Get<VWX::CStreamSheetPages>().m_fMergeRulesPage =
        [](CPropertySheetBase* sheet, VRO::CReposViewProxy*, const VRO::TStream& stream)
    {
        // Hands the page the word stored with the stream, so that the page can tell a change from
        // an untouched box.
        auto* page = new CTestMergeRulesPage(sheet, stream.m_nAfterLock);
        return TStreamMergeRulesPage{page, page};
    };
    VWX::Services().Get<VWX::CStreamPropSheetMakers>().m_fPermissions =
        [](wxWindow*, wxSizer*, VRM::IConnectionProxyBase*, const TItemPermissions&)
    { return std::unique_ptr<IPermissionsControl>(); };
    const std::vector<std::string> plain = {"General", "File Permissions", "Stream Permissions"};
    std::vector<std::string> withRules = plain;
    withRules.push_back("Merge Rules");
    struct TCase
    {
        bool folder;
        unsigned int access;
        unsigned int minor; // of the server's version 2008.x; 0: today's server
        std::vector<std::string> titles;
    };
    // A server before 2008.4 keeps no merge rules with the properties: no page to change them.
    const std::vector<TCase> cases = {
        {false, 0x80000, 0, plain}, {false, 0x0, 0, plain},    {true, 0x80000, 0, withRules},
        {true, 0x0, 0, plain},      {true, 0x80000, 3, plain}, {true, 0x80000, 4, withRules},
    };
    // For a stream the page is missing with either word. For a folder it takes both the bit
    // 0x80000 and a server that is new enough: with 2008.3 it is missing, with 2008.4 it is there.
    for (const TCase& one : cases)
    {
        // The version is set in every case, because a case would otherwise inherit the one
        // presented before it.
        if (one.minor)
            m_oServer.PresentVersion(2008, one.minor, 1);
        else
            m_oServer.PresentVersion(2016, 1, 1);
        m_oModel.SetReposAccess(m_nRepos, one.access);
        CReposNodeFactory* repos = Connect();
        ASSERT_NE(repos, nullptr);
        std::vector<std::string> titles;
        bool page = false;
        OnShown(
            [&](wxDialog* shown)
            {
                auto* sheet = dynamic_cast<CStreamPropSheet*>(shown);
                ASSERT_NE(sheet, nullptr);
                // Collected while the sheet is open and compared after it has closed, so a
                // mismatch does not keep the dialog from ending.
                titles = PageTitles(sheet);
                page = sheet->GetMergeRulesPage() != nullptr;
                sheet->EndModal(wxID_CANCEL);
            });
        {
            CStreamPropSheet sheet(m_pFrame, repos->GetRepos(),
                                   Record(repos, one.folder ? m_nProducts : m_nApp));
            sheet.RunPropertySheet();
        }
        EXPECT_EQ(titles, one.titles) << one.folder << " " << one.minor << std::hex << one.access;
        // The three usual pages plus "Merge Rules" make four, so the page pointer and the list of
        // titles must agree.
        EXPECT_EQ(page, titles.size() == 4) << one.folder << std::hex << one.access;
        Disconnect();
    }
    // The last case left version 2008.4 behind; the second part runs against the newer one again.
    m_oServer.PresentVersion(2016, 1, 1);
    // The folder's word changed on the page (space on the focused box): one update with it.
    m_oModel.SetReposAccess(m_nRepos, 0x80000);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    const std::string folder = std::to_string(m_nProducts);
    // An update carries the description along, so the current one is needed to build the expected
    // note.
    const std::string description = m_oModel.FindStream(m_nProducts)->m_strDescription;
    // The first pass changes the word, the second opens the sheet again and presses OK without a
    // change. One update in total proves that the second pass sent nothing.
    for (const bool change : {true, false})
    {
        OnShown(
            [&](wxDialog* shown)
            {
                auto* sheet = dynamic_cast<CStreamPropSheet*>(shown);
                ASSERT_NE(sheet, nullptr);
                auto* rules = dynamic_cast<CTestMergeRulesPage*>(sheet->GetMergeRulesPage());
                ASSERT_NE(rules, nullptr);
                // The page has to be in front before its box is given the focus, as a control on a
                // hidden page cannot take the keys.
                ASSERT_TRUE(sheet->SetSelectedPage(rules));
                if (change)
                {
                    rules->GetBox()->SetFocus();
                    ASSERT_TRUE(
                        PumpUntil([&] { return wxWindow::FindFocus() == rules->GetBox(); }));
                    wxUIActionSimulator().Char(' ');
                    ASSERT_TRUE(PumpUntil([&] { return rules->GetBox()->GetValue(); }));
                    Shot(sheet, "stream-folder-merge-rules");
                }
                sheet->DoOk();
            });
        CStreamPropSheet sheet(m_pFrame, repos->GetRepos(), Record(repos, m_nProducts));
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_OK);
    }
    // The server notes the word in decimal, so 0x0A appears as "rules 10". The lock is 0 because
    // nobody holds the folder.
    const std::vector<std::string> updates = {"stream " + folder + " \"" + description +
                                              "\" lock 0 rules 10"};
    EXPECT_EQ(m_oServer.GetStreamUpdates(), updates);
    EXPECT_EQ(m_oModel.MergeRules().StreamWord(m_nProducts), 0x0Au);
    EXPECT_TRUE(TakeBoxes().empty());
    VWX::Services().Get<VWX::CStreamSheetPages>().m_fMergeRulesPage = {};
    VWX::Services().Get<VWX::CStreamPropSheetMakers>().m_fPermissions = nullptr;
}

// Clicks the progress window's Cancel once the server holds a request and the window shows.
class CCancelHeld : public wxTimer
{
public:
    // Polls every 10 milliseconds from the moment it is created. The ticks arrive through the
    // event loop, which keeps turning while the sheet waits for its answer; that is how the click
    // happens in the middle of DoOk().
    explicit CCancelHeld(CPeerServer& server) : m_rServer(server) { Start(10); }
    ~CCancelHeld() override { Stop(); }
    void Notify() override
    {
        CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
        // Does nothing until the progress window is visible and the server really holds a request.
        // Clicking earlier would cancel before anything was sent, which is a different case from
        // the one tested.
        if (m_bDone || !dialog || !dialog->IsShown() || m_rServer.GetHeldCount() == 0)
            return;
        // Set before the click, so that a later tick does not click again. The test reads it
        // afterwards to make sure that the cancel took place.
        m_bDone = true;
        // Aims at the middle of the button in screen coordinates: a button 80 wide starting at x =
        // 100 is hit at 100 + 80 / 2 = 140.
        const wxRect rect = dialog->GetCancelButton()->GetScreenRect();
        wxUIActionSimulator simulator;
        simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        simulator.MouseClick();
    }
    bool m_bDone = false;

private:
    CPeerServer& m_rServer;
};

// OK's writes each say how they ended: a refusal after the properties went names what was
// written and what not, a Cancel on the progress is a Cancel (never "Failed to connect"),
// and a lost connection before anything was sent is the plain message.
TEST_F(StreamAdminTest, OkSaysWhatWasWrittenAndWhatNotWhenAWriteDoesNotGoThrough)
{
    // Each case types a new description and has both permission pages report a change, so OK has
    // three writes to do: the properties, the file permissions and the stream permissions. The
    // cases break off at different points of this series.
    m_pFrame->SetSize(1000, 800);
    m_pFrame->Show();
    std::vector<std::string> log;
    VWX::Services().Get<VWX::CStreamPropSheetMakers>().m_fPermissions =
        [&log](wxWindow*, wxSizer*, VRM::IConnectionProxyBase*, const TItemPermissions& p)
    { return std::unique_ptr<IPermissionsControl>(new CRecordingPermissions(log, p.m_nType)); };
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Read once and used for all cases. Even after the server has accepted "changed", the sheet is
    // opened with the old description, so typing the same text counts as a change again.
    const VRO::TStream app = Record(repos, m_nApp);
    enum class TFault
    {
        REFUSE_FILE_PERMISSIONS,
        CANCEL_PROPERTIES,
        OFFLINE,
    };
    struct TCase
    {
        TFault fault;
        std::string box;
        // The refused file permissions come after the properties, so the server has seen 1 update
        // by then. The cancelled update has been sent as well and also counts as 1. Offline,
        // nothing is sent and the count is 0.
        size_t updates; // the property updates the server saw
    };
    const std::vector<TCase> cases = {
        {TFault::REFUSE_FILE_PERMISSIONS,
         "Failed to update the stream file permissions due to an unexpected server error.\n"
         "Please consult the system administrator.\nUpdated: the stream properties.\nNot "
         "updated: the file permissions and the stream permissions.",
         1},
        {TFault::CANCEL_PROPERTIES,
         "Updating the stream properties was cancelled: it may or may not have reached the "
         "server.\nNot updated: the file permissions and the stream permissions.",
         1},
        {TFault::OFFLINE, "Failed to connect to the server.\nThe Stream has not been updated.", 0},
    };
    for (const TCase& one : cases)
    {
        // The server's notes add up over the cases, so each one is measured from its own starting
        // point.
        const size_t before = m_oServer.GetStreamUpdates().size();
        std::unique_ptr<CCancelHeld> cancel;
        // Timer and thread are declared outside the action because they must live until the sheet
        // has closed; the thread is joined after that.
        std::thread clock;
        OnShown(
            [&](wxDialog* shown)
            {
                auto* sheet = dynamic_cast<CStreamPropSheet*>(shown);
                ASSERT_NE(sheet, nullptr);
                auto* description = dynamic_cast<wxTextCtrl*>(
                    sheet->FindWindowByName(L"edtDescription", sheet->GetGeneralPage()));
                ASSERT_NE(description, nullptr);
                Type(description, "changed");
                TPeerFault fault;
                switch (one.fault)
                {
                case TFault::REFUSE_FILE_PERMISSIONS:
                    fault.m_nType = 1; // the repository view
                    fault.m_nCode = 27;
                    fault.m_nResult = 1;
                    m_oServer.AddFault(fault);
                    break;
                case TFault::CANCEL_PROPERTIES:
                    // Held, not refused: the request reaches the server but its answer is kept
                    // back, so the sheet goes on waiting until the user cancels.
                    fault.m_eAction = TPeerFault::HOLD;
                    fault.m_nType = 10; // the stream list
                    fault.m_nCode = 5;
                    m_oServer.AddFault(fault);
                    cancel = std::make_unique<CCancelHeld>(m_oServer);
                    // The progress window shows once its delay has passed.
                    clock = std::thread(
                        [this]
                        {
                            // The main thread is busy inside DoOk(), so a second thread moves the
                            // test clock. It waits for the request to be held, at most 1000 times
                            // 10 ms, about 10 seconds, and then moves the clock on by 1000 ms to
                            // let the progress window appear.
                            for (int i = 0; i < 1000 && m_oServer.GetHeldCount() == 0; ++i)
                                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                            m_oClock.AdvanceMs(1000);
                        });
                    break;
                case TFault::OFFLINE:
                    repos->GetRepos()->GetConnection()->GoOffline();
                    break;
                }
                // Returns once the writes have ended in one way or another. In the cancel case the
                // timer's click is what ends the wait.
                sheet->DoOk();
                EXPECT_TRUE(sheet->IsModal());
                if (one.fault == TFault::CANCEL_PROPERTIES)
                    Shot(sheet, "stream-properties-after-cancel");
                sheet->EndModal(wxID_CANCEL);
            });
        {
            CStreamPropSheet sheet(m_pFrame, repos->GetRepos(), app);
            EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
        }
        // A std::thread that is destroyed while still joinable terminates the program. The other
        // cases start no thread, hence the question first.
        if (clock.joinable())
            clock.join();
        if (cancel)
        {
            EXPECT_TRUE(cancel->m_bDone);
            // The answer is let go only after the sheet has closed, so the wait can only have been
            // ended by the Cancel. The released update then runs its course on the server.
            m_oServer.ReleaseHeld();
        }
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{one.box});
        // The update that was held may be noted a little after its release, so the count is waited
        // for instead of being read once.
        EXPECT_TRUE(
            WaitUntil([&] { return m_oServer.GetStreamUpdates().size() == before + one.updates; }));
    }
    VWX::Services().Get<VWX::CStreamPropSheetMakers>().m_fPermissions = nullptr;
}

// The toolkit's function of that name, looked up in its loaded library.
template <typename F>
F GtkFunction(const char* name)
{
    // Searches the libraries already loaded into the process. A name that is not found gives null,
    // which is passed on for the caller to check.
    void* symbol = dlsym(RTLD_DEFAULT, name);
    F function = nullptr;
    // The bytes of the pointer are copied because C++ does not guarantee a cast from an object
    // pointer to a function pointer. This needs both to have the same size, as they do on
    // platforms with dlsym.
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

// The rows of a list the toolkit cannot show without scrolling, in pixels; 0 when it shows all.
double HiddenRows(wxWindow* list)
{
    // The functions are called through signatures that use void* for the GTK types, so no GTK
    // header is needed. The pointer and double types must match the real functions exactly, as
    // nothing checks them.
    const auto adjustment = GtkFunction<void* (*)(void*)>("gtk_scrolled_window_get_vadjustment");
    const auto upper = GtkFunction<double (*)(void*)>("gtk_adjustment_get_upper");
    const auto page = GtkFunction<double (*)(void*)>("gtk_adjustment_get_page_size");
    if (!adjustment || !upper || !page)
        return -1;
    void* scroll = adjustment(list->GetHandle());
    // The full height of the content minus the visible part: 240 pixels of rows in a view of 200
    // leave 40 hidden. The result -1 means that it could not be measured, which also fails a
    // comparison with 0.
    return scroll ? upper(scroll) - page(scroll) : -1;
}

// A stream's permissions page shows all eight rights at the sheet's first size, and its
// rights list grows with the sheet.
TEST_F(StreamAdminTest, TheStreamPermissionsPageShowsEveryRightAndGrowsWithTheSheet)
{
    m_pFrame->SetSize(1000, 800);
    m_pFrame->Show();
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    int rights = 0;
    // -2 appears in no result of HiddenRows(), so a failure message tells a measurement that never
    // ran from one that failed with -1.
    double hidden = -2, grownHidden = -2;
    int height = 0, grown = 0;
    OnShown(
        [&](wxDialog* shown)
        {
            auto* sheet = dynamic_cast<CStreamPropSheet*>(shown);
            ASSERT_NE(sheet, nullptr);
            auto* book = dynamic_cast<wxTreebook*>(sheet->GetBookCtrl());
            ASSERT_NE(book, nullptr);
            wxWindow* target = sheet->GetStreamPermissionsPage();
            ASSERT_NE(target, nullptr);
            // The list is laid out and drawn once its page is in front, and the measurements below
            // depend on that.
            ASSERT_TRUE(sheet->SetSelectedPage(sheet->GetStreamPermissionsPage()));
            wxUIActionSimulator keys;
            ASSERT_EQ(book->GetCurrentPage(), target);
            wxCheckListBox* list = nullptr;
            // Searches the direct children of the page; if there were several such lists, the last
            // one would be used.
            for (wxWindow* child : target->GetChildren())
                if (auto* found = dynamic_cast<wxCheckListBox*>(child))
                    list = found;
            ASSERT_NE(list, nullptr);
            rights = static_cast<int>(list->GetCount());
            ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen(); }));
            SettleScreen(300);
            Screenshot(sheet, "stream-permissions-page");
            // The toolkit has laid out its rows once it drew them.
            PumpUntil([&] { return HiddenRows(list) == 0; }, 2);
            hidden = HiddenRows(list);
            height = list->GetSize().GetHeight();
            // Makes the sheet 200 pixels higher and leaves its width alone. The height before is
            // already stored, so the wait below can see the list grow.
            sheet->SetSize(sheet->GetSize() + wxSize(0, 200));
            PumpUntil([&] { return list->GetSize().GetHeight() > height; }, 3);
            grown = list->GetSize().GetHeight();
            grownHidden = HiddenRows(list);
            SettleScreen(300);
            Screenshot(sheet, "stream-permissions-page-grown");
            keys.Char(WXK_ESCAPE);
            PumpUntil([sheet] { return !sheet->IsModal(); }, 3);
        });
    {
        CStreamPropSheet sheet(m_pFrame, repos->GetRepos(), Record(repos, m_nApp));
        sheet.RunPropertySheet();
    }
    EXPECT_EQ(rights, 8);
    EXPECT_EQ(hidden, 0) << "pixels of rows below the list's end";
    // The list must get at least half of the 200 pixels added; the rest may go to other parts of
    // the page.
    EXPECT_GE(grown, height + 100) << "from " << height;
    EXPECT_EQ(grownHidden, 0);
}

// What the user does to the stream windows while the server holds the answer their wait waits
// for: the move dialog's OK, the stream wizard's Finish and a folder's listing, each with
// every gesture of the wait table (VWXWaitTestSupport.h).
TEST_F(StreamAdminTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    TModelSubmitItem add;
    add.m_eKind = TModelItemKind::ADD_FILE;
    add.m_strPath = "/a.txt";
    add.m_strContent = "one\n";
    add.m_strType = "text/plain";
    TModelSubmitResult submitted;
    std::string why;
    // Gives "main" one file. The listing case at the end counts it: 1 after a complete listing, 0
    // after a cancelled one.
    ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "first", {add}, submitted, why)) << why;
    m_pFrame->SetSize(1280, 1000);
    m_pFrame->Show();
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Returns a function instead of adding the fault at once. The wait table can call it when a
    // run begins, so that the requests made before are not held. Type and code are captured by
    // value, because they are parameters that are gone by then.
    const auto hold = [this](uint8_t type, uint16_t code)
    {
        return [this, type, code]
        {
            TPeerFault fault;
            fault.m_eAction = TPeerFault::HOLD;
            fault.m_nType = type;
            fault.m_nCode = code;
            m_oServer.AddFault(fault);
        };
    };
    // A weak reference turns null when the window is destroyed, so the function that returns the
    // window to the table does not hand out a dangling pointer.
    wxWeakRef<wxWindow> window; // the running window
    // Counts up with every run, so that names do not repeat: "App1", then "App2". A move that went
    // through would otherwise make the next run meet an unchanged name and get "No changes have
    // been made" instead of a wait.
    int made = 0;               // for names and texts of their own
    using G = TGesture;
    // Pairs each gesture with the result the run must return. Cancel, Escape and closing the
    // window give 0, the operation given up. A second OK and a menu command must not disturb the
    // wait, so the operation still ends with 1.
    const std::vector<std::pair<G, int>> onDialogs = {
        {G::CANCEL, 0}, {G::SECOND_OK, 1}, {G::ESCAPE, 0}, {G::CLOSE, 0}, {G::COMMAND, 1}};
    const std::vector<TWaitCase> cases = {
        {"the move dialog's OK", hold(10, 3),
         [&]
         {
             // Read anew in each run, because an earlier one may have renamed the stream.
             const VRO::TStream app = Record(repos, m_nApp);
             const std::string name = "App" + std::to_string(++made);
             // Set directly and not through OnShown, which would record a failure and end the
             // dialog if it were still modal when the action is over.
             m_oHook.m_fAction = [&, name](wxDialog* shown)
             {
                 m_oHook.m_fAction = nullptr;
                 auto* dialog = dynamic_cast<CMoveStreamDlg*>(shown);
                 ASSERT_NE(dialog, nullptr);
                 window = dialog;
                 ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
                 Pump(10);
                 Type(dialog->GetNameField(), name);
                 m_aAnswers = {wxID_YES};
                 wxCommandEvent click;
                 dialog->OnBtnOK(click);
             };
             CMoveStreamDlg dialog(m_pFrame, repos->GetRepos(), app);
             return dialog.ShowModal() == wxID_OK ? 1 : 0;
         },
         [&] { return window.get(); }, onDialogs,
         [&]
         {
             // Besides the boxes, unused answers are dropped; a Yes left over from this run could
             // otherwise answer a box in the next.
             TakeBoxes();
             m_aAnswers.clear();
         }},
        {"the stream wizard's Finish", nullptr,
         [&]
         {
             const std::string name = "made" + std::to_string(++made);
             m_oHook.m_fAction = [&, name](wxDialog* shown)
             {
                 m_oHook.m_fAction = nullptr;
                 auto* wizard = dynamic_cast<CStreamWizard*>(shown);
                 ASSERT_NE(wizard, nullptr);
                 window = wizard;
                 ASSERT_TRUE(PumpUntil([wizard] { return wizard->IsShownOnScreen(); }));
                 Pump(10);
                 auto* empty =
                     dynamic_cast<wxRadioButton*>(wizard->GetFromPage()->FindWindow(20120));
                 ASSERT_NE(empty, nullptr);
                 empty->SetValue(true);
                 wizard->DoNext();
                 ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()), wizard->GetNamePage());
                 wxTextCtrl* field = nullptr;
                 for (wxWindow* child : wizard->GetNamePage()->GetChildren())
                     if (!field)
                         field = dynamic_cast<wxTextCtrl*>(child);
                 ASSERT_NE(field, nullptr);
                 Type(field, name);
                 wizard->DoNext();
                 ASSERT_EQ(static_cast<wxWindow*>(wizard->GetCurrentPage()),
                           wizard->GetFarewellPage());
                 // The first call builds the function, the second runs it. The table has no hold
                 // for this case; it is armed here, just before Finish, when the pages of the
                 // wizard have already been passed.
                 hold(10, 1)();
                 wizard->DoFinish();
             };
             bool createdWorkspace = true;
             return VWX::Services().Get<VWX::CStreamOpeners>().m_fNewStream(
                        m_pFrame, repos->GetRepos(), m_nProducts, false, true, createdWorkspace)
                        ? 1
                        : 0;
         },
         [&] { return window.get(); }, onDialogs, [&] { TakeBoxes(); }},
        {"a folder's listing",
         hold(1, 22),
         [&]
         {
             // The file of main: there after a listing that ran to its end, not after a
             // cancelled one.
             CStreamNodePtr main = repos->GetStreamNode(m_nMain);
             // -1 keeps a missing node apart from the two regular results, 0 and 1.
             if (!main.IsOk())
                 return -1;
             CNodePtr root = main->GetRootFolderNode();
             // This is the call that waits for the held listing; the gesture arrives while it
             // runs, and the number of children shows afterwards whether the listing was
             // completed.
             root->Refresh(0, true, false);
             return root->GetChildren().GetSize();
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         [&] { TakeBoxes(); }},
    };
    // Runs every case with each of its gestures. The table needs the server to release what is
    // held and the test clock to get past delays.
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace
} // namespace TARNIX::TEST
