// Shared folders against the stateful test server: the nodes (keys, counted texts, a chain of
// links that points back ends), the wizard's name checks, and a user who shares a folder into
// another stream, sees it, changes its source and removes it again, in the real main window.

#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXTreeListView.h"
#include "vwxstreams/VWXComponentNodes.h"
#include "vwxstreams/VWXComponentWizard.h"
#include "vwxstreams/VWXManageComponents.h"
#include "vwxstreams/VWXStreamFolderNode.h"
#include "vwxstreams/VWXStreamFolderTreeCtrl.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamSelectionPanel.h"
#include "vwxstreams/VWXStreamTreeFactory.h"
#include "vwxstreams/VWXStreamsNode.h"
#include "vwxstreams/VWXStreamsStartup.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// The buffer that utf8_str() returns lives only until the end of the statement, so the bytes are
// copied into a std::string that the comparisons can keep.
std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Gives the text of either kind of box. A wxMessageDialog is asked for its message; in a box built
// from windows the labels are gathered depth first, each closed by '|', and the text before the
// first '|' is returned. Labels "Sure?" and "Do not ask again" become "Sure?|Do not ask again|"
// and give "Sure?". A message that itself holds a '|' would be cut there, and a box without labels
// gives an empty string.
std::string MessageOf(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return Utf8(box->GetMessage());
    std::string text;
    // A std::function, because the lambda has to call itself by name to go down into nested
    // panels.
    std::function<void(wxWindow*)> walk = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                text += Utf8(label->GetLabel()) + "|";
            walk(child);
        }
    };
    walk(dialog);
    return text.substr(0, text.find('|'));
}

// Searches depth first and counts the window itself as a match, so the first hit in child order
// wins. The window must not be null, since its children are read as soon as the cast fails; null
// comes back when nothing of type T lies below it.
template <class T>
T* FindChild(wxWindow* window)
{
    if (auto* found = dynamic_cast<T*>(window))
        return found;
    for (wxWindow* child : window->GetChildren())
        if (T* found = FindChild<T>(child))
            return found;
    return nullptr;
}

// The tests write paths with and without a leading slash; where a record's path is read back it
// has one, as "/SRC" for Path(L"SRC"). Nothing here checks that the text was parsed.
VCM::CFilePath Path(const wchar_t* text)
{
    VCM::CFilePath path;
    path.Parse(text);
    return path;
}

// Reads the children already in the node and loads none itself, so the caller refreshes the node
// first.
std::vector<std::string> Texts(CNode* node)
{
    std::vector<std::string> texts;
    for (int i = 0; i < node->GetChildren().GetCount(); ++i)
        texts.push_back(Utf8(node->GetChildren()[i]->GetTreeTxt()));
    return texts;
}

// Each test gets a model with the repository "Main" and the streams app, lib and main, a server
// that serves this model, and a hook that answers message boxes. A test changes the model or the
// server's version, calls Connect(), then works through the client's nodes and dialogs and
// compares the boxes taken from m_aBoxes and the server's logs of queries and writes with what it
// expects.
class SharedFoldersTest : public CGuiTest
{
protected:
    // The user is added before the folders because AddFolders() submits as "alice", and the model
    // is filled before the server starts to serve it.
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallStreamsWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nApp = m_oModel.AddStream(m_nRepos, "app");
        m_nLib = m_oModel.AddStream(m_nRepos, "lib");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        // "/full" holds the folder "x" so that the wizard has a destination that is not empty,
        // while "/ext" stays empty and can be chosen without a question.
        AddFolders(m_nApp, {"/ext", "/full", "/full/x"});
        AddFolders(m_nLib, {"/src", "/other"});
        m_oServer.Start();
        // Answers message boxes alone. For any other dialog it returns wxID_NONE; wizards and text
        // prompts are driven by the action that OnShown() sets.
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            if (dynamic_cast<wxMessageDialog*>(dialog) == nullptr &&
                dynamic_cast<CMessageBoxDialog*>(dialog) == nullptr)
                return static_cast<int>(wxID_NONE);
            // Recorded before an answer is picked, so a box counts as shown whatever the answer
            // is.
            m_aBoxes.push_back(MessageOf(dialog));
            // Queued answers are used one for each box, in order, and OK is given once they run
            // out. With {wxID_NO} the first box gets No and the next one OK. TakeBoxes() does not
            // clear this queue, so an answer that no box used would go to a later box.
            if (m_aAnswers.empty())
                return static_cast<int>(wxID_OK);
            const int answer = m_aAnswers.front();
            m_aAnswers.erase(m_aAnswers.begin());
            return answer;
        };
    }
    void TearDown() override
    {
        // Both callbacks hold this fixture or locals of the test, so they go before the windows
        // are destroyed and can't be called by a dialog that appears meanwhile.
        m_oHook.m_fAnswer = nullptr;
        m_oHook.m_fAction = nullptr;
        // Windows go before the server nodes, since the views in them show those nodes.
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Asks for the first entry again after each deletion instead of stepping through a list
        // that shrinks. It removes the registration that Connect() added, which the next test
        // would otherwise find.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Submits all paths as one change. The callers list a parent before its child, as "/full"
    // before "/full/x". A refusal is reported with the model's reason but does not stop the test.
    void AddFolders(uint32_t stream, const std::vector<std::string>& paths)
    {
        std::vector<TModelSubmitItem> items;
        for (const std::string& path : paths)
        {
            TModelSubmitItem folder;
            folder.m_eKind = TModelItemKind::ADD_FOLDER;
            folder.m_strPath = path;
            items.push_back(folder);
        }
        TModelSubmitResult result;
        std::string why;
        EXPECT_TRUE(m_oModel.Submit(stream, "alice", "folders", items, result, why)) << why;
    }
    // Registers the test server, connects and waits until the first repository is known. The
    // checks are EXPECTs because a fatal gtest assertion can't be used in a function that returns
    // a value; null is returned when there is no connection node or no repository, so callers
    // assert on the result before they use it.
    CReposNodeFactory* Connect()
    {
        // The port is asked of the running server, so m_oServer.Start() must come first, as it
        // does in SetUp().
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        // Returns before the connection is up; both waits below are needed, because being
        // connected does not yet mean that the repository list has arrived.
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                // Reset on each poll, so that every try starts from the first repository again.
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        // The wait may have timed out with repos still null, in which case an empty pointer leads
        // to the null return below.
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }
    // Null means that the repository has no node for this stream; the tests assert on it before
    // they go on.
    CStreamTreeFactory* Factory(CReposNodeFactory* repos, uint32_t stream)
    {
        CStreamNodePtr node = repos->GetStreamNode(stream);
        return node.IsOk() ? node->GetStreamFactory() : nullptr;
    }
    // Runs the dialog's action once it is on screen.
    void OnShown(const std::function<void(wxDialog*)>& action)
    {
        // Must be called before the code that opens the dialog, because a modal dialog doesn't
        // return to the test until it is closed. The action is copied into the callback, as the
        // argument may be gone by the time the dialog appears.
        m_oHook.m_fAction = [this, action](wxDialog* dialog)
        {
            // Cleared before the action runs, which makes it good for one dialog. An action can
            // therefore call OnShown() again for a prompt it is about to open, and that second
            // action is not overwritten when the first one ends.
            m_oHook.m_fAction = nullptr;
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            Pump(10);
            action(dialog);
            // A dialog left open would block the test for good. This also catches an ASSERT that
            // failed inside the action: it leaves the action only, and the dialog is still modal
            // here.
            if (dialog->IsModal())
            {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->EndModal(wxID_CANCEL);
            }
        };
    }
    // Makes the server answer a request of the shared-folder type with this result. One fault
    // serves one call: after a single Refuse(5, 4) the first create fails and the second goes
    // through. In these tests code 5 goes with create, 6 with delete, 7 with update and 8 with the
    // check made before a command opens anything; result 4 leads to the messages about
    // permissions, 9 to the general ones.
    void Refuse(uint16_t code, uint8_t result)
    {
        TPeerFault fault;
        fault.m_nType = kTypeLinks;
        fault.m_nCode = code;
        fault.m_nResult = result;
        m_oServer.AddFault(fault);
    }
    // Beyond taking the picture it fails the test when CutShort() reports anything for the window;
    // the name tells which picture it was.
    void Shot(wxWindow* window, const std::string& name)
    {
        SettleScreen(300);
        Screenshot(window, name);
        EXPECT_EQ(CutShort(window), "") << name;
    }
    std::vector<std::string> TakeBoxes()
    {
        // Swapping empties the record, so each check sees just the boxes shown since the last
        // call. A box nobody took would turn up in the next comparison.
        std::vector<std::string> boxes;
        boxes.swap(m_aBoxes);
        return boxes;
    }
    size_t Count(const std::string& what) const
    {
        // The log is fetched once into a local, since begin() and end() must belong to the same
        // vector. Whole lines are compared, so an entry such as "folder 1 /ext" is not counted as
        // "open" or "released".
        const std::vector<std::string> lines = m_oServer.GetLinkQueries();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), what));
    }
    // Every list made was let go once.
    size_t Releases() const { return Count("released"); }
    // Compared with Releases() at the end of a test, inside WaitUntil(), because the last release
    // may reach the server after the client call has returned.
    size_t Lists() const { return Count("open"); }

    static constexpr uint8_t kTypeLinks = 44; // the shared-folder lists
    // Declared before the server, which is built on it. Members are destroyed in reverse order, so
    // the server is gone before the model.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    CModalHook m_oHook;
    std::vector<std::string> m_aBoxes;
    std::vector<int> m_aAnswers;
    uint32_t m_nRepos = 0, m_nApp = 0, m_nLib = 0, m_nMain = 0;
};

// Loads the lists level by level and checks at each one which links appear, how they are keyed,
// and that going down a pair of links that point at each other comes to an end.
TEST_F(SharedFoldersTest, TheListsKeyTheirNodesCountTheirRowsAndEndAChainThatPointsBack)
{
    // app/ext shows lib/src, lib/src shows app/ext back, main/shared shows lib/src too.
    const uint32_t a = m_oModel.AddSharedFolder(m_nApp, "/ext", m_nLib, "/src");
    // Together with a this closes a circle: a leads from app/ext to lib/src, and b leads from
    // lib/src back to app/ext.
    const uint32_t b = m_oModel.AddSharedFolder(m_nLib, "/src", m_nApp, "/ext");
    m_oModel.AddSharedFolder(m_nMain, "/shared", m_nLib, "/src");
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTreeFactory* app = Factory(repos, m_nApp);
    ASSERT_NE(app, nullptr);
    CComponentsNodePtr list = app->GetComponentsNode();
    ASSERT_TRUE(list.IsOk());
    // Painting the fresh list's row asks nothing of the server.
    EXPECT_EQ(Utf8(list->GetTreeTxt()), "Shared Folders");
    // The count in the row's text comes with the first refresh, which is why the text has no
    // number yet.
    EXPECT_EQ(Lists(), 0u);
    EXPECT_TRUE(m_oServer.GetLinkQueries().empty());
    CNodePtr(list.GetNode())->Refresh(0, true, false);
    // Two, because app is an end of a and of b. The link from main to lib does not touch app and
    // is not counted.
    EXPECT_EQ(Utf8(list->GetTreeTxt()), "Shared Folders (2)");
    ASSERT_EQ(list->GetChildren().GetCount(), 2);
    auto* first = static_cast<CComponentNode*>(list->GetChildren()[0].GetNode());
    auto* second = static_cast<CComponentNode*>(list->GetChildren()[1].GetNode());
    // The order of the rows is not part of the check, so the two are swapped if needed: from here
    // on first is a, seen from its own side, and second is b, seen from its linked side.
    if (first->GetComponent().IsReversed())
        std::swap(first, second);
    // The same link from its two ends: two nodes, two keys.
    EXPECT_EQ(first->GetComponentID(), a);
    // The key is the ID, a slash and the reversed flag. With ID 5 a link seen from its own side
    // has "5/0" and from its linked side "5/1", so the two views of one link never share a node.
    EXPECT_EQ(Utf8(CComponentNode::GetKey(first->GetComponent())), std::to_string(a) + "/0");
    EXPECT_EQ(Utf8(CComponentNode::GetKey(second->GetComponent())), std::to_string(b) + "/1");
    // The columns are seen from the listing stream: its own folder first, then the stream and
    // folder at the other end.
    const std::vector<std::string> row = {"/ext", "lib", "/src"};
    EXPECT_EQ(
        (std::vector<std::string>{Utf8(first->GetListColTxt(0)), Utf8(first->GetListColTxt(1)),
                                  Utf8(first->GetListColTxt(2))}),
        row);
    // The links below a: b (back) and main's; below b, a is not shown again.
    first->Refresh(0, true, false);
    EXPECT_EQ(Texts(first), (std::vector<std::string>{"app/ext", "main/shared"}));
    CNode* back = first->GetChildren()[0].GetNode();
    ASSERT_EQ(back->GetType(), NODE_LINKED_COMPONENT);
    back->Refresh(0, true, false);
    // Neither a nor b is listed again at this level, so opening node after node ends here instead
    // of going round between the two links.
    EXPECT_EQ(Texts(back), (std::vector<std::string>{"main/shared"}));
    // A link reached through another one can't be removed from there.
    EXPECT_FALSE(back->OnTreeUpdateUI(CComponentNode::CMD_REMOVE));
    // The key of a nested link starts with the key of the link above it. If a were 1 and b were 2
    // it would be "1/0/2/1", so the same link below another parent gets another key.
    EXPECT_EQ(Utf8(CLinkedComponentNode::GetKey(
                  static_cast<CLinkedComponentNode*>(back)->GetComponent(), first->GetComponent())),
              std::to_string(a) + "/0/" + std::to_string(b) + "/1");
    // Asked again with the same record the node is the same; a linked path that differs only
    // in case is taken.
    VRO::TComponent changed = first->GetComponent();
    // The factory looks the node up by the record's key, so pointers can be compared: no second
    // node is made for the same link.
    EXPECT_EQ(app->GetComponentNode(changed, L"lib").GetNode(), first);
    changed.LinkedFolderPath = Path(L"SRC");
    // Called for its effect on the existing node, which takes over the changed record; the
    // returned pointer is not needed.
    app->GetComponentNode(changed, L"lib");
    EXPECT_EQ(Utf8(first->GetComponent().LinkedPath()), "/SRC");
    // One folder's links, from their other end; every list was released once.
    CLinkedFoldersComponentNodePtr folder = app->GetLinkedFoldersComponentNode(7, Path(L"ext"));
    ASSERT_TRUE(folder.IsOk());
    CNodePtr(folder.GetNode())->Refresh(0, true, false);
    // Both a and b have an end at app/ext, so at least one row is needed here, and the first one
    // is checked below.
    ASSERT_GE(folder->GetChildren().GetCount(), 1);
    EXPECT_EQ(Utf8(folder->GetChildren()[0]->GetListColTxt(0)), "lib");
    EXPECT_EQ(Utf8(folder->GetChildren()[0]->GetListColTxt(1)), "/src");
    const std::vector<std::string> queries = m_oServer.GetLinkQueries();
    // The server was asked by stream and path, which the log shows as "folder", the ID of app and
    // "/ext".
    EXPECT_NE(
        std::find(queries.begin(), queries.end(), "folder " + std::to_string(m_nApp) + " /ext"),
        queries.end());
    EXPECT_TRUE(WaitUntil([&] { return Releases() == Lists(); }));
    // One for each of the four refreshes above: the stream's list, first, back and the folder's
    // links. Painting rows and looking up nodes opened none.
    EXPECT_EQ(Lists(), 4u);
}

TEST_F(SharedFoldersTest, TheRepositoryListShowsEachLinkFromItsLinkedSide)
{
    // Set before Connect(), so the client deals with a server of this version from the start.
    m_oServer.PresentVersion(2014, 1, 0);
    m_oModel.AddSharedFolder(m_nApp, "/ext", m_nLib, "/src");
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CComponentsAdminNodePtr admin = repos->GetComponentsAdminNode();
    ASSERT_TRUE(admin.IsOk());
    CNodePtr(admin.GetNode())->Refresh(0, true, false);
    ASSERT_EQ(admin->GetChildren().GetCount(), 1);
    CNodePtr child = admin->GetChildren()[0];
    std::vector<std::string> row;
    for (int col = 0; col < 4; ++col)
        row.push_back(Utf8(admin->GetChildListColTxt(child, col)));
    // The linked stream and folder come first here and the place where they are shown comes
    // second, the other way round from the stream's own list.
    EXPECT_EQ(row, (std::vector<std::string>{"lib", "/src", "app", "/ext"}));
    EXPECT_EQ(Utf8(admin->GetTreeTxt()), "Shared Folders (1)");
    // The same node serves the stream's own list.
    CStreamTreeFactory* app = Factory(repos, m_nApp);
    ASSERT_NE(app, nullptr);
    CComponentsNodePtr list = app->GetComponentsNode();
    CNodePtr(list.GetNode())->Refresh(0, true, false);
    ASSERT_EQ(list->GetChildren().GetCount(), 1);
    // The same pointer, not just an equal record: both lists hold one shared node for the link.
    EXPECT_EQ(list->GetChildren()[0].GetNode(), child.GetNode());
    // A stream renamed: once the streams are listed again, a forced refresh shows its new path.
    std::string why;
    // Renames the stream in the model only. The client learns of it through the two refreshes
    // below, and the streams come first because the row takes its path from them.
    ASSERT_TRUE(m_oModel.MoveStream(m_nLib, 0, "libs", why)) << why;
    CNodePtr(repos->GetStreamsNode().GetNode())->Refresh(0, true, false);
    CNodePtr(admin.GetNode())->Refresh(0, true, false);
    EXPECT_EQ(Utf8(admin->GetChildListColTxt(admin->GetChildren()[0], 0)), "libs");
    EXPECT_TRUE(WaitUntil([&] { return Releases() == Lists(); }));
}

// The checks run inside the open wizard, on its destination page, and the record it produces is
// read after it has closed.
TEST_F(SharedFoldersTest, TheWizardRefusesBadNamesAndAsksBeforeReplacingAFolder)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1000, 800);
    m_pFrame->Show();
    // One name to try, the message expected for it and whether it is accepted.
    struct TCase
    {
        const wchar_t* name;
        const char* box; // "" none
        bool valid;
    };
    // Only the empty name counts as missing; three spaces are a bad name and get the other
    // message. Spaces are refused at either end but accepted inside, as in "new one".
    const TCase cases[] = {
        {L"", "Please enter a name for the Folder", false},
        {L"   ", "Please enter a valid folder name", false},
        {L" lead", "Please enter a valid folder name", false},
        {L"trail ", "Please enter a valid folder name", false},
        {L"a/b", "Please enter a valid folder name", false},
        {L".", "Please enter a valid folder name", false},
        {L"..", "Please enter a valid folder name", false},
        {L"new one", "", true},
    };
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamComponentWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            EXPECT_EQ(Utf8(wizard->GetTitle()), "Add Shared Folder");
            CStreamSelectionPanel* panel = wizard->GetSrcPage()->GetPanel();
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(panel->SetSelection(m_nLib, Path(L"src")));
            Shot(wizard, "shared-folder-wizard-source");
            // The destination page is checked after this step, since going on from the source page
            // makes it the current one.
            wizard->DoNext();
            CStreamComponentWizDstFolderPg* page = wizard->GetDstPage();
            ASSERT_EQ(wizard->GetCurrentPage(), page);
            ASSERT_NE(page->GetTree(), nullptr);
            for (const TCase& one : cases)
            {
                EXPECT_EQ(page->IsValidFolderName(one.name), one.valid) << Utf8(one.name);
                // Taken on every round, so a message for one name can't be mistaken for the answer
                // to the next.
                const std::vector<std::string> boxes = TakeBoxes();
                if (*one.box)
                    EXPECT_EQ(boxes, (std::vector<std::string>{one.box})) << Utf8(one.name);
                else
                    EXPECT_TRUE(boxes.empty()) << Utf8(one.name);
            }
            // A clash in letter case only asks; No keeps the prompt.
            page->GetTree()->SelectItem(page->GetTree()->GetRootItem());
            // The name is compared with the children of the selected folder. With the root
            // selected, "EXT" meets the existing "ext"; No makes the name count as not accepted.
            m_aAnswers = {wxID_NO};
            EXPECT_FALSE(page->IsValidFolderName(L"EXT"));
            EXPECT_EQ(TakeBoxes(),
                      (std::vector<std::string>{"The folder 'EXT' already exists. Are you sure you "
                                                "want to replace it?"}));
            // A folder with files or folders asks before it is left; Cancel stays.
            ASSERT_TRUE(page->GetTree()->SetSelection(Path(L"full")));
            Shot(wizard, "shared-folder-wizard-destination");
            m_aAnswers = {wxID_CANCEL};
            // The question comes because "/full" holds "x". Cancel must keep the wizard modal, or
            // the steps below would act on a closed dialog.
            wizard->DoFinish();
            EXPECT_TRUE(wizard->IsModal());
            EXPECT_EQ(
                TakeBoxes(),
                (std::vector<std::string>{
                    "This folder is not empty.\nAre you sure you want to delete these files?"}));
            // Going back from the same folder does not ask, as nothing is about to be replaced.
            wizard->DoBack();
            EXPECT_TRUE(TakeBoxes().empty());
            // Answers the user chose to keep act without a box.
            CDlgConfig(L"MsgReplaceFolderWithComponent", 0, 0).Write(L"show", false);
            // With "show" off for both questions, the clash in names and the full folder are
            // accepted at once, so the same steps now succeed without a box.
            CDlgConfig(L"ComponentDstFolderNotEmpty", 0, 0).Write(L"show", false);
            wizard->DoNext();
            page->GetTree()->SelectItem(page->GetTree()->GetRootItem());
            EXPECT_TRUE(page->IsValidFolderName(L"EXT"));
            ASSERT_TRUE(page->GetTree()->SetSelection(Path(L"full")));
            // Ends the wizard this time, which makes Run() below return true.
            wizard->DoFinish();
            EXPECT_TRUE(TakeBoxes().empty());
        });
    CStreamComponentWizard wizard(m_pFrame, repos, m_nApp);
    // Runs the action set above while it blocks; true means the wizard was finished, not left.
    EXPECT_TRUE(wizard.Run());
    VRO::TComponent record;
    // Combines both pages: "/full" in app from the destination page and "/src" in lib from the
    // source page.
    wizard.GetComponent(record);
    EXPECT_EQ(record.StreamID, m_nApp);
    EXPECT_EQ(Utf8(record.Path()), "/full");
    EXPECT_EQ(record.LinkedStreamID, m_nLib);
    EXPECT_EQ(Utf8(record.LinkedPath()), "/src");
}

// Takes one link through commands it does not handle, a missing permission, refused updates and
// removals, a cancelled question and at last a removal that works.
TEST_F(SharedFoldersTest, TheCommandsAskTheServerOnlyForTheirOwnAndSayWhyTheyStop)
{
    const uint32_t id = m_oModel.AddSharedFolder(m_nApp, "/ext", m_nLib, "/src");
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1000, 800);
    m_pFrame->Show();
    CStreamTreeFactory* app = Factory(repos, m_nApp);
    ASSERT_NE(app, nullptr);
    CComponentsNodePtr list = app->GetComponentsNode();
    CNodePtr(list.GetNode())->Refresh(0, true, false);
    ASSERT_EQ(list->GetChildren().GetCount(), 1);
    auto* link = static_cast<CComponentNode*>(list->GetChildren()[0].GetNode());
    // Another command goes on to whoever handles it, asking nothing.
    const size_t lists = Lists();
    // False tells the caller that the command was not handled here. The list count taken before
    // must stay the same, which shows that no request was made just to find that out.
    EXPECT_FALSE(link->OnTreeCmd(20164, CPerspectivePtr()));
    EXPECT_FALSE(list->OnTreeCmd(20164, CPerspectivePtr()));
    EXPECT_EQ(Lists(), lists);
    EXPECT_TRUE(TakeBoxes().empty());
    // Without the right to change the stream's links nothing opens.
    Refuse(8, 4);
    // True although nothing was done: the command was its own and has been dealt with by the
    // message. The question about removing the folder does not appear, so the check comes before
    // it.
    EXPECT_TRUE(link->OnTreeCmd(CComponentNode::CMD_REMOVE, CPerspectivePtr()));
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"You do not have permission to modify "
                                                     "shared folders on this stream."}));
    // Updates the server refuses: each with its message.
    auto other = [&](wxDialog* shown)
    {
        // Shared by both refused updates. It picks a source other than the current one and
        // finishes the wizard, so the refusal hits the update itself.
        auto* wizard = dynamic_cast<CStreamComponentWizard*>(shown);
        ASSERT_NE(wizard, nullptr);
        ASSERT_TRUE(wizard->GetSrcPage()->GetPanel()->SetSelection(m_nLib, Path(L"other")));
        wizard->DoFinish();
    };
    // The result the server gives and the message the user must see for it.
    const std::pair<uint8_t, const char*> updates[] = {
        {4, "Failed to update shared folder. You do not have the necessary permissions."},
        {9, "Failed to Update shared folder. Please consult the event log."},
    };
    for (const auto& [result, box] : updates)
    {
        Refuse(7, result);
        // Set again on each round, because an action is used up by the first dialog.
        OnShown(other);
        link->OnUpdate();
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{box}));
    }
    // Removal without the files: one question, the box's value kept for next time.
    CDlgConfig(L"MsgComponentDelete", 0, 0).Write(L"Checkbox1000", false);
    // With the checkbox value stored as off, the files are kept and the second question, the one
    // about deleting the folder, is not asked.
    const std::pair<uint8_t, const char*> removals[] = {
        {4, "Failed to remove shared folder. You do not have the necessary permissions."},
        {9, "Failed to remove shared folder"},
    };
    for (const auto& [result, box] : removals)
    {
        Refuse(6, result);
        link->OnDelete();
        // Two boxes: the question, answered OK because no answer is queued, then the reason for
        // the failure.
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{
                                   "Are you sure you want to remove the shared folder?", box}));
    }
    m_aAnswers = {wxID_CANCEL};
    link->OnDelete();
    // Just the question: after Cancel there is neither a request nor a message.
    EXPECT_EQ(TakeBoxes().size(), 1u);
    // Still empty after two refused updates, two refused removals and one cancelled one, so a
    // refused call leaves no entry among the writes.
    EXPECT_TRUE(m_oServer.GetLinkWrites().empty());
    link->OnDelete();
    // The last figure tells whether the files go too. It is 0 here, and 1 in the test that removes
    // the folder with its files.
    EXPECT_EQ(m_oServer.GetLinkWrites(),
              (std::vector<std::string>{"delete " + std::to_string(id) + " 0 0"}));
    // Both the variable and the default passed to Read() are true, so false can only come from the
    // stored value.
    bool files = true;
    CDlgConfig(L"MsgComponentDelete", 0, 0).Read(L"Checkbox1000", &files, true);
    EXPECT_FALSE(files);
    EXPECT_TRUE(WaitUntil([&] { return Releases() == Lists(); }));
}

// Two cases in which a command must stop with a message: a server that is too old for shared
// folders, and a node without a repository to go online with.
TEST_F(SharedFoldersTest, AnOldServerIsToldAndAnOfflineRepositoryChangesNothing)
{
    m_oServer.PresentVersion(2008, 2, 0);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTreeFactory* app = Factory(repos, m_nApp);
    ASSERT_NE(app, nullptr);
    CComponentsNodePtr list = app->GetComponentsNode();
    // The command counts as handled even though the server is too old; the user gets the message
    // instead of the wizard.
    EXPECT_TRUE(list->OnTreeCmd(CComponentsNode::CMD_CREATE, CPerspectivePtr()));
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The box wraps its text.
    std::replace(boxes[0].begin(), boxes[0].end(), '\n', ' ');
    EXPECT_EQ(boxes[0], "You will not be able to view modify shared folders until you upgrade "
                        "your server to 2008-3 or later.");
    // Only its own command is stopped so.
    EXPECT_FALSE(list->OnTreeCmd(20164, CPerspectivePtr()));
    EXPECT_TRUE(TakeBoxes().empty());
    // Before 2008.3 there are no lists at all.
    CNodePtr(list.GetNode())->Refresh(0, true, false);
    // The refresh ends with no rows and, as the next check shows, without a request the old server
    // could not answer.
    EXPECT_EQ(list->GetChildren().GetCount(), 0);
    EXPECT_TRUE(m_oServer.GetLinkQueries().empty());
    // Offline: a shared folder's commands say only that.
    VRO::TComponent record;
    // Built by hand, because this server has no list from which a record could be taken.
    record.ID = 9;
    record.StreamID = m_nApp;
    record.LinkedStreamID = m_nLib;
    CComponentNodePtr node = app->GetComponentNode(record, L"lib");
    ASSERT_TRUE(node.IsOk());
    EmptyServerNodeFactory();
    // Without a factory the node has no repository to reach, so the command ends at going online
    // and the wizard is not opened.
    CComponentNode orphan(nullptr, record, L"lib");
    EXPECT_TRUE(orphan.OnTreeCmd(CComponentNode::CMD_UPDATE, CPerspectivePtr()));
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Failed to go online"}));
}

TEST_F(SharedFoldersTest, AUserSharesAFolderSeesItChangesItsSourceAndRemovesIt)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Keeps the getting-started window from appearing over the views that the test opens.
    CDlgConfig(L"StreamGettingStarted", 0, 0).Write(L"show", false);
    CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->SetSize(1000, 750);
    main->Show();
    Pump();
    CStreamTreeFactory* app = Factory(repos, m_nApp);
    ASSERT_NE(app, nullptr);
    CComponentsNodePtr list = app->GetComponentsNode();
    // Create: lib/src into app/ext. A refusal first, then the real one.
    auto share = [&](wxDialog* shown)
    {
        // Used for the refused and for the accepted attempt, so both send the same request:
        // lib/src as the source and app/ext as the place. "/ext" is empty, so finishing raises no
        // question.
        auto* wizard = dynamic_cast<CStreamComponentWizard*>(shown);
        ASSERT_NE(wizard, nullptr);
        ASSERT_TRUE(wizard->GetSrcPage()->GetPanel()->SetSelection(m_nLib, Path(L"src")));
        wizard->DoNext();
        ASSERT_TRUE(wizard->GetDstPage()->GetTree()->SetSelection(Path(L"ext")));
        wizard->DoFinish();
    };
    // The fault is used up by the first attempt; the second one needs no reset.
    Refuse(5, 4);
    OnShown(share);
    list->AddComponent();
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Failed to create shared folder. You do "
                                                     "not have the necessary permissions."}));
    OnShown(share);
    list->AddComponent();
    EXPECT_TRUE(TakeBoxes().empty());
    // The complete log is compared with this one line, which also shows that the refused attempt
    // left no entry.
    const std::string created =
        "create " + std::to_string(m_nApp) + " /ext " + std::to_string(m_nLib) + " /src";
    // The refused call never reached the model.
    ASSERT_EQ(m_oServer.GetLinkWrites(), (std::vector<std::string>{created}));
    // The user sees it in the management view.
    CManageComponentsNodePtr manage = app->GetManageComponentsNode();
    ASSERT_TRUE(manage.IsOk());
    // The view opens inside a perspective, so one has to be active before OpenWindow() is called
    // on it.
    main->CreateStreamsPerspective(repos->GetReposNode());
    Pump();
    CPerspectivePtr psp = main->GetActivePerspective();
    ASSERT_NE(psp.GetPerspective(), nullptr);
    psp.GetPerspective()->OpenWindow(CNodePtr(manage.GetNode()), LAUNCH_CURRENT, 0);
    CManageComponentDlg* view = nullptr;
    // Waits for two things that may come at different times: the view on screen and the new link
    // in the list. The view is looked up on each turn, as it may not exist on the first ones.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            view = FindChild<CManageComponentDlg>(main);
            return view && view->IsShownOnScreen() && list->GetChildren().GetCount() == 1;
        }));
    EXPECT_EQ(Utf8(manage->GetTitle()), "Shared Folders for 'app'");
    // Takes the link as seen from app, the side on which it was created. The pointer stays in use
    // through the update and the removal, so the node has to be kept while its record changes.
    CComponentNode* made = nullptr;
    for (int i = 0; i < list->GetChildren().GetCount(); ++i)
        if (!static_cast<CComponentNode*>(list->GetChildren()[i].GetNode())
                 ->GetComponent()
                 .IsReversed())
            made = static_cast<CComponentNode*>(list->GetChildren()[i].GetNode());
    ASSERT_NE(made, nullptr);
    CComponentNodePtr selected;
    // False while no row is selected, so the commands of the view have nothing to act on.
    EXPECT_FALSE(view->GetSelection(selected));
    ASSERT_TRUE(view->GetView()->SelectNode(CNodePtr(made)));
    EXPECT_TRUE(view->GetSelection(selected));
    Shot(view, "shared-folders-manage");
    // Update: a new source folder; the wizard has one page and keeps ID and reversed flag.
    const uint32_t id = made->GetComponentID();
    // An update changes the source alone, hence no destination page. The action has to be set
    // before the command, which returns only after the wizard has closed.
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamComponentWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            EXPECT_EQ(Utf8(wizard->GetTitle()), "Update Shared Folder");
            EXPECT_EQ(wizard->GetDstPage(), nullptr);
            ASSERT_TRUE(wizard->GetSrcPage()->GetPanel()->SetSelection(m_nLib, Path(L"other")));
            wizard->DoFinish();
        });
    EXPECT_TRUE(made->OnTreeCmd(CComponentNode::CMD_UPDATE, psp));
    EXPECT_EQ(m_oServer.GetLinkWrites().back(),
              "update " + std::to_string(id) + " 0 " + std::to_string(m_nLib) + " /other");
    // The new path reaches the node with a refresh that may come after the command returns, so it
    // is waited for.
    ASSERT_TRUE(PumpUntil([&] { return Utf8(made->GetComponent().LinkedPath()) == "/other"; }));
    // Remove with the files: the second question names the folder and stream again.
    m_aAnswers = {wxID_OK, wxID_OK};
    // Two answers are queued: one for the removal and one for the deletion of the files. Stopping
    // at either would leave the link in place.
    made->OnDelete();
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::string>{
                  "Are you sure you want to remove the shared folder?",
                  "Are you sure you want to delete the folder '/ext' from stream 'app'."}));
    EXPECT_EQ(m_oServer.GetLinkWrites().back(), "delete " + std::to_string(id) + " 0 1");
    ASSERT_TRUE(PumpUntil([&] { return list->GetChildren().GetCount() == 0; }));
    // Gathers the server's log for the message of the last check, so that a list that was not
    // released can be found from the failure text.
    std::string all;
    for (const std::string& line : m_oServer.GetLinkQueries())
        all += line + ";";
    EXPECT_TRUE(WaitUntil([&] { return Releases() == Lists(); }, 2)) << all;
}

TEST_F(SharedFoldersTest, AFolderFindsTheSharedFolderPlacedAtItAndTheStreamOpensItsManager)
{
    const uint32_t id = m_oModel.AddSharedFolder(m_nApp, "/ext", m_nLib, "/src");
    // Sits at the same path "/ext" in another stream. A lookup that compared paths without the
    // stream could return this one instead.
    m_oModel.AddSharedFolder(m_nMain, "/ext", m_nLib, "/src");
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CDlgConfig(L"StreamGettingStarted", 0, 0).Write(L"show", false);
    CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->SetSize(1000, 750);
    main->Show();
    Pump();
    main->CreateStreamsPerspective(repos->GetReposNode());
    Pump();
    CPerspectivePtr psp = main->GetActivePerspective();
    ASSERT_NE(psp.GetPerspective(), nullptr);
    CStreamNodePtr stream = repos->GetStreamNode(m_nApp);
    ASSERT_TRUE(stream.IsOk());
    // Loads the stream's folders; without it the search below would find no "ext".
    CNodePtr(stream.GetNode())->Refresh(0, true, false);
    CStreamFolderNodePtr root(stream->GetRootFolderNode());
    ASSERT_TRUE(root.IsOk());
    CStreamFolderNode* ext = nullptr;
    for (int i = 0; i < root->GetChildren().GetCount(); ++i)
        if (Utf8(root->GetChildren()[i]->GetTreeTxt()) == "ext")
            ext = static_cast<CStreamFolderNode*>(root->GetChildren()[i].GetNode());
    ASSERT_NE(ext, nullptr);
    // The listing marks it shared; the lookup finds the one shared folder there.
    EXPECT_EQ(ext->GetTreeImage(false), CStreamFolderNode::IMAGE_SHARED);
    for (unsigned int command : {20257u, 20258u, 20259u, 20260u})
        EXPECT_TRUE(ext->OnTreeUpdateUI(command)) << command;
    VRO::TComponent here;
    // The ID is compared as well, since main has an equal link at "/ext" that differs just in ID
    // and stream.
    ASSERT_TRUE(ext->GetComponent(here));
    EXPECT_EQ(here.ID, id);
    // Its links, from their other end, in a window of their own.
    EXPECT_TRUE(ext->OnTreeCmd(CStreamFolderNode::CMD_SHOW_LINKS, psp));
    // Asked with the same folder ID and path as the command uses, so that the test watches the
    // node that the new window fills.
    CLinkedFoldersComponentNodePtr links =
        stream->GetStreamFactory()->GetLinkedFoldersComponentNode(ext->GetFolderID(), Path(L"ext"));
    ASSERT_TRUE(PumpUntil([&] { return links->GetChildren().GetCount() == 1; }));
    EXPECT_EQ(Utf8(links->GetChildren()[0]->GetListColTxt(0)), "lib");
    wxWindow* floating = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            // The links open in a top-level window of their own, which is found by its label; the
            // main window is left out, as it is no candidate.
            for (wxWindow* window : wxTopLevelWindows)
                if (window != main && window->IsShownOnScreen() &&
                    Utf8(window->GetLabel()).find("Linked Folders") != std::string::npos)
                    floating = window;
            return floating != nullptr;
        }));
    // A frame of its own: it need not lie within the main window.
    SettleScreen(300);
    Screenshot(floating, "shared-folder-links");
    // Forced, so that the window can't refuse to close and stay over the steps that follow.
    floating->Close(true);
    // Update through the folder: the shared folder's own command.
    OnShown(
        [&](wxDialog* shown)
        {
            // The folder passes the command on to the link placed at it, so the same update wizard
            // appears as from the list of links.
            auto* wizard = dynamic_cast<CStreamComponentWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            ASSERT_TRUE(wizard->GetSrcPage()->GetPanel()->SetSelection(m_nLib, Path(L"other")));
            wizard->DoFinish();
        });
    EXPECT_TRUE(ext->OnTreeCmd(CStreamFolderNode::CMD_UPDATE_SHARED, psp));
    // The whole log is compared: one update for app's link, and nothing for the link in main.
    EXPECT_EQ(m_oServer.GetLinkWrites(),
              (std::vector<std::string>{"update " + std::to_string(id) + " 0 " +
                                        std::to_string(m_nLib) + " /other"}));
    // The stream's Manage opens the view; a link reached through another has no tools.
    EXPECT_TRUE(stream->OnTreeUpdateUI(CStreamNode::CMD_MANAGE_SHARED));
    EXPECT_TRUE(stream->OnTreeCmd(CStreamNode::CMD_MANAGE_SHARED, psp));
    CManageComponentDlg* view = nullptr;
    CComponentsNodePtr list = stream->GetStreamFactory()->GetComponentsNode();
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            view = FindChild<CManageComponentDlg>(main);
            return view && view->IsShownOnScreen() && list->GetChildren().GetCount() == 1;
        }));
    CNode* own = list->GetChildren()[0].GetNode();
    // Loads what lies below app's link: the link from main, which shows the same lib/src.
    own->Refresh(0, true, false);
    ASSERT_EQ(own->GetChildren().GetCount(), 1);
    auto enabled = [&](unsigned int command)
    {
        // Asks the view the way the toolbar does: an update event is sent to it and the result is
        // read back. A fresh event reads as not enabled, so true means that a handler enabled the
        // command for the current selection.
        wxUpdateUIEvent update(static_cast<int>(command));
        update.SetEventObject(view);
        view->ProcessWindowEvent(update);
        return update.GetEnabled();
    };
    ASSERT_TRUE(view->GetView()->SelectNode(CNodePtr(own)));
    EXPECT_TRUE(enabled(CComponentNode::CMD_REMOVE));
    EXPECT_TRUE(enabled(CComponentNode::CMD_UPDATE));
    EXPECT_TRUE(enabled(CComponentsNode::CMD_CREATE));
    // The child was loaded into the node directly, so the view is refreshed before that row can be
    // selected.
    view->GetView()->Refresh(CNodePtr(list.GetNode()), true);
    if (view->GetView()->SelectNode(own->GetChildren()[0]))
    {
        EXPECT_FALSE(enabled(CComponentNode::CMD_REMOVE));
        EXPECT_FALSE(enabled(CComponentNode::CMD_UPDATE));
    }
    EXPECT_TRUE(WaitUntil([&] { return Releases() == Lists(); }));
}

// Adds one new folder in the destination page and checks that the offered name, the new selection
// and the state of the button follow from it.
TEST_F(SharedFoldersTest, AnOlderServerTakesOneNewFolderNamedAfterTheSource)
{
    m_oServer.PresentVersion(2008, 1, 0);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1000, 800);
    m_pFrame->Show();
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamComponentWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            ASSERT_TRUE(wizard->GetSrcPage()->GetPanel()->SetSelection(m_nLib, Path(L"src")));
            wizard->DoNext();
            CStreamComponentWizDstFolderPg* page = wizard->GetDstPage();
            ASSERT_TRUE(page->GetTree()->SetSelection(Path(L"ext")));
            std::string offered;
            // Set inside the running action, which is possible because the outer one has already
            // been cleared. It has to come before DoNew(), which opens the prompt and blocks until
            // it is answered.
            OnShown(
                [&](wxDialog* prompt)
                {
                    auto* entry = dynamic_cast<wxTextEntryDialog*>(prompt);
                    ASSERT_NE(entry, nullptr);
                    offered = Utf8(entry->GetValue());
                    entry->SetValue(L"vendor");
                    // The action ends the prompt itself; if it stayed open, OnShown() would report
                    // a failure and cancel it.
                    entry->EndModal(wxID_OK);
                });
            page->DoNew();
            EXPECT_EQ(offered, "src");
            // The new folder lies below the selected one and becomes the selection: "ext" and
            // "vendor" give "ext/vendor".
            EXPECT_EQ(Utf8(page->GetTree()->GetSelectedPath()), "ext/vendor");
            wxWindow* add = page->FindWindow(XRCID("btnAdd"));
            ASSERT_NE(add, nullptr);
            // One new folder is all that can be added here, so the button is off once it exists.
            EXPECT_FALSE(add->IsEnabled());
            Shot(wizard, "shared-folder-wizard-new-folder");
            wizard->DoFinish();
        });
    CStreamComponentWizard wizard(m_pFrame, repos, m_nApp);
    ASSERT_TRUE(wizard.Run());
    VRO::TComponent record;
    // The path typed in the prompt comes back with a leading slash, as "/ext/vendor".
    wizard.GetComponent(record);
    // The new folder reaches the server as the shared folder's place.
    EXPECT_EQ(Utf8(record.Path()), "/ext/vendor");
}

TEST_F(SharedFoldersTest, EscapeLeavesTheWizardWithNothingSent)
{
    const uint32_t id = m_oModel.AddSharedFolder(m_nApp, "/ext", m_nLib, "/src");
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1000, 800);
    m_pFrame->Show();
    CStreamTreeFactory* app = Factory(repos, m_nApp);
    ASSERT_NE(app, nullptr);
    CComponentsNodePtr list = app->GetComponentsNode();
    CNodePtr(list.GetNode())->Refresh(0, true, false);
    ASSERT_EQ(list->GetChildren().GetCount(), 1);
    auto* link = static_cast<CComponentNode*>(list->GetChildren()[0].GetNode());
    EXPECT_EQ(link->GetComponentID(), id);
    // Runs while OnUpdate() below blocks in the wizard.
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamComponentWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            // Updating: one page, preselected on the current source, finished with OK.
            EXPECT_EQ(wizard->GetSrcPage()->GetPanel()->GetSelectedStreamID(), m_nLib);
            EXPECT_EQ(Utf8(wizard->GetFinishButton()->GetLabel()), "OK");
            Shot(wizard, "shared-folder-wizard-update");
            // Sends real key strokes to whatever has the focus, so the wizard must be on screen,
            // which OnShown() has waited for. Tab moves the focus first, so Escape has to work
            // from a control inside the page as well.
            wxUIActionSimulator keys;
            keys.Char(WXK_TAB);
            Pump(5);
            keys.Char(WXK_ESCAPE);
            // The result can be ignored: if the wizard is still modal after the wait, OnShown()
            // reports it and closes it.
            PumpUntil([wizard] { return !wizard->IsModal(); });
        });
    link->OnUpdate();
    // Leaving the wizard sends no update, and the next check shows that it raises no message
    // either.
    EXPECT_TRUE(m_oServer.GetLinkWrites().empty());
    EXPECT_TRUE(TakeBoxes().empty());
}

// Adding a shared folder into a stream a feature owns warns first that it is not merged back
// with the feature; the wizard goes on whatever the answer. A stream of another kind of item,
// one of none, and an update of a shared folder are not warned about.
TEST_F(SharedFoldersTest, AddingIntoAFeaturesStreamWarnsFirst)
{
    // A stream of its own for the feature, so that main can belong to the project and app to no
    // item at all.
    const uint32_t feature = m_oModel.AddStream(m_nRepos, "feature");
    TModelProjectItem project;
    project.m_strName = "Tarn";
    project.m_nType = 0;
    project.m_nStream = m_nMain;
    // Added before the feature, which needs this ID as its parent and its project.
    const uint32_t projectID = m_oModel.Projects().Add(project);
    TModelProjectItem owner;
    owner.m_strName = "F1";
    owner.m_nType = 2;
    owner.m_nParent = projectID;
    owner.m_nProject = projectID;
    owner.m_nStream = feature;
    m_oModel.Projects().Add(owner);
    const uint32_t linked = m_oModel.AddSharedFolder(feature, "/ext", m_nLib, "/src");
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1000, 800);
    m_pFrame->Show();
    // Repeats the link created above, since the wizard for an update is made from a record and not
    // from a stream.
    VRO::TComponent existing;
    existing.ID = linked;
    existing.StreamID = feature;
    existing.FolderPath = Path(L"/ext");
    existing.LinkedStreamID = m_nLib;
    existing.LinkedFolderPath = Path(L"/src");
    // What is tried, the stream, whether it is an update and whether the warning is expected.
    struct TCase
    {
        const char* what;
        uint32_t stream;
        bool update;
        bool warned;
    };
    // The feature's stream appears twice: adding into it warns, changing the link already in it
    // does not. So the warning depends on the stream and on what is done there.
    const TCase cases[] = {
        {"into the feature", feature, false, true},
        {"into the project's stream", m_nMain, false, false},
        {"into a stream of no item", m_nApp, false, false},
        {"updating the feature's", feature, true, false},
    };
    for (const TCase& c : cases)
    {
        bool shown = false;
        OnShown(
            [&](wxDialog* dialog)
            {
                // The warning is a message box and is answered by the hook, so the dialog that
                // arrives here should be the wizard itself. The flag proves that it still opened
                // after the warning.
                shown = dynamic_cast<CStreamComponentWizard*>(dialog) != nullptr;
                wxUIActionSimulator().Char(WXK_ESCAPE);
                PumpUntil([dialog] { return !dialog->IsModal(); });
            });
        if (c.update)
        {
            // Given a record the wizard updates that link; given a stream ID, as below, it adds a
            // new one. Run() is false in both cases because Escape left it.
            CStreamComponentWizard wizard(m_pFrame, repos, existing);
            EXPECT_FALSE(wizard.Run()) << c.what;
        }
        else
        {
            CStreamComponentWizard wizard(m_pFrame, repos, c.stream);
            EXPECT_FALSE(wizard.Run()) << c.what;
        }
        EXPECT_TRUE(shown) << c.what << ": the wizard goes on";
        const std::vector<std::string> boxes = TakeBoxes();
        // Compared on every round, so a warning in one of the three quiet cases fails just as a
        // missing one does in the first.
        EXPECT_EQ(boxes, c.warned ? std::vector<std::string>{"Are you sure you want to create a "
                                                             "component within a feature?"}
                                  : std::vector<std::string>{})
            << c.what;
    }
    EXPECT_TRUE(m_oServer.GetLinkWrites().empty());
}

// Starts from a folder in the tree rather than from the list, so the place is known and just the
// name of the new folder is asked for.
TEST_F(SharedFoldersTest, AddingToAFolderAsksForTheNewFolderAsThePageOpens)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->SetSize(1000, 800);
    m_pFrame->Show();
    CStreamNodePtr stream = repos->GetStreamNode(m_nApp);
    ASSERT_TRUE(stream.IsOk());
    // Needed before the search for "ext", as the folders are loaded by this refresh.
    CNodePtr(stream.GetNode())->Refresh(0, true, false);
    CStreamFolderNodePtr root(stream->GetRootFolderNode());
    ASSERT_TRUE(root.IsOk());
    CStreamFolderNode* ext = nullptr;
    for (int i = 0; i < root->GetChildren().GetCount(); ++i)
        if (Utf8(root->GetChildren()[i]->GetTreeTxt()) == "ext")
            ext = static_cast<CStreamFolderNode*>(root->GetChildren()[i].GetNode());
    ASSERT_NE(ext, nullptr);
    bool asked = false;
    OnShown(
        [&](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CStreamComponentWizard*>(shown);
            ASSERT_NE(wizard, nullptr);
            ASSERT_TRUE(wizard->GetSrcPage()->GetPanel()->SetSelection(m_nLib, Path(L"src")));
            // Set before DoNext(), because the prompt opens together with the destination page and
            // not after a click.
            OnShown(
                [&](wxDialog* prompt)
                {
                    auto* entry = dynamic_cast<wxTextEntryDialog*>(prompt);
                    ASSERT_NE(entry, nullptr);
                    asked = true;
                    entry->SetValue(L"vendor");
                    entry->EndModal(wxID_OK);
                });
            wizard->DoNext();
            // The prompt may come only after DoNext() has returned, so events are pumped until it
            // has been answered.
            ASSERT_TRUE(PumpUntil([&] { return asked; }));
            EXPECT_EQ(Utf8(wizard->GetDstPage()->GetTree()->GetSelectedPath()), "ext/vendor");
            wizard->DoFinish();
        });
    EXPECT_TRUE(ext->OnTreeCmd(CStreamFolderNode::CMD_ADD_SHARED, CPerspectivePtr()));
    // The folder from the tree and the name from the prompt together make the destination,
    // "/ext/vendor".
    EXPECT_EQ(m_oServer.GetLinkWrites(),
              (std::vector<std::string>{"create " + std::to_string(m_nApp) + " /ext/vendor " +
                                        std::to_string(m_nLib) + " /src"}));
    EXPECT_TRUE(TakeBoxes().empty());
    // Without the right to change the links the wizard does not open.
    Refuse(8, 4);
    // No action is set this time: the check fails before a wizard is made, and the message is all
    // that appears.
    EXPECT_TRUE(ext->OnTreeCmd(CStreamFolderNode::CMD_ADD_SHARED, CPerspectivePtr()));
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"You do not have permission to modify "
                                                     "shared folders on this stream."}));
    // Still the one write from the first attempt.
    EXPECT_EQ(m_oServer.GetLinkWrites().size(), 1u);
}

} // namespace
} // namespace TARNIX::TEST
