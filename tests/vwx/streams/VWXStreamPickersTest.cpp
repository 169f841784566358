// The stream pickers against the stateful test server: the display flags of the selection
// interface, the node-based selection tree (what it shows, what a choice reads, selection by
// stream ID and folder path), the tabbed selection panel, the folder tree of a stream and the
// two selection dialogs, driven from the keyboard in real windows.

#include "vwx/services/VWXStreamPickers.h"
#include "peer/PeerServer.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBConnectTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXStreamSelectionTree.h"
#include "vwxstreams/VWXStreamAndStreamFolderTreeCtrl.h"
#include "vwxstreams/VWXStreamFolderTreeCtrl.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamSelectionDlg.h"
#include "vwxstreams/VWXStreamSelectionPanel.h"
#include "vwxstreams/VWXStreamsNode.h"
#include "vwxstreams/VWXStreamsStartup.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Both sides of the comparisons are brought to UTF-8 std::string, so that gtest compares them by
// value and prints them readably when they differ.
std::string PickerText(const VCM::CString& text)
{
    return std::string(text.utf8_str());
}

// Makes a path of items from a slash-separated literal: L"lib/core" becomes the two items lib and
// core. Where a test needs the empty path it passes VCM::CFilePath() instead.
VCM::CFilePath PickerPath(const wchar_t* text)
{
    VCM::CFilePath path;
    path.Parse(text, -1, false);
    return path;
}

// The texts of a dialog that the hook answered: a plain box's message, else every static text.
wxString DialogText(wxDialog* dialog)
{
    // The message box is tried first because it may be a native dialog without wx child windows,
    // in which case the walk below would find no text.
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return box->GetMessage();
    wxString text;
    // Held in a std::function so that the lambda can call itself by name. It captures itself and
    // the text by reference, which is enough because both outlive the call.
    std::function<void(wxWindow*)> walk = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            // Each label is closed by a bar, so two labels "a" and "b" give "a|b|" and cannot run
            // together.
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                text += label->GetLabel() + L"|";
            walk(child);
        }
    };
    walk(dialog);
    return text;
}

// A picker of the panel's other tabs: records what it is asked and answers as set.
class CRecordingTab : public wxWindow, public CStreamSelectionInterface
{
public:
    // The log is kept by reference and shared by the tabs of a test, so that one vector shows the
    // order of calls across tabs. It must be declared before the tabs and outlive them.
    CRecordingTab(wxWindow* parent, CReposNodeFactory* factory, unsigned int flags,
                  std::string name, std::vector<std::string>& log)
        : wxWindow(parent, wxID_ANY), CStreamSelectionInterface(factory, flags),
          m_strName(std::move(name)), m_rLog(log)
    {
    }
    using CStreamSelectionInterface::SetSelection;
    bool Initialise() override { return Note("init", m_bInit); }
    // Compares with m_nAccepts and ignores the folder path. With the default of 0 the tab refuses
    // each real stream ID, and the panel has to go on to its next tab.
    bool SetSelection(const unsigned int& id, const VCM::CFilePath&) override
    {
        return Note("id " + std::to_string(id), id == m_nAccepts);
    }
    // The same rule for an item, logged under another word, so that a test can tell which of the
    // two overloads the caller used.
    bool SetSelection(const VRO::TStreamData& item, const VCM::CFilePath&) override
    {
        return Note("item " + std::to_string(item.ID), item.ID == m_nAccepts);
    }
    // Answers with the tab's own name in place of a stream name, which tells the reader which tab
    // was asked. The paths and the file name stay as the caller passed them.
    bool GetSelection(VCM::CFilePath&, VCM::CString& name, VCM::CFilePath&, bool, VCM::CString&,
                      bool) override
    {
        name = m_strName;
        return Note("get", true);
    }
    VCM::CString GetSelectedDisplayName() override { return VCM::CString(m_strName.c_str()); }
    unsigned int GetSelectedStreamID() override { return m_nStream; }
    // Gives the two numbers the test has set and leaves the folder ID and path untouched. It is
    // not logged, so asking for the selection does not disturb the comparisons of the log.
    bool GetSelectedStream(unsigned int& stream, unsigned int& item, unsigned int&,
                           VCM::CFilePath&) override
    {
        stream = m_nStream;
        item = m_nItem;
        return true;
    }
    bool RefreshSelectedNode(int) override { return Note("refresh", true); }
    // The tab is window and picker in one object, so it answers with itself.
    wxWindow* GetPickerWindow() override { return this; }

    unsigned int m_nAccepts = 0; // the ID this tab can select
    unsigned int m_nStream = 0;
    unsigned int m_nItem = 0;
    bool m_bInit = true;

private:
    // Logs before it answers, so refused calls appear too. An entry reads tab name, space,
    // question: "projects id 7" or "tasks item 31".
    bool Note(const std::string& what, bool answer)
    {
        m_rLog.push_back(m_strName + " " + what);
        return answer;
    }

    std::string m_strName;
    std::vector<std::string>& m_rLog;
};

// Fixture with a live server holding one repository: the streams main and twin at the top and app
// inside the stream folder products. A test calls Connect() for the node factory of that
// repository, builds a picker on it inside m_pFrame and compares what the picker shows and
// answers. The contents of the three streams are chosen for the rules on solution names and on
// case.
class StreamPickersTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it prepares the application and its services, into which
        // the stream windows are then installed.
        CGuiTest::SetUp();
        InstallStreamsWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_nTwin = m_oModel.AddStream(m_nRepos, "twin");
        m_nProducts = m_oModel.AddStreamFolder(m_nRepos, "products");
        m_nApp = m_oModel.AddStream(m_nRepos, "app", m_nProducts);
        // File() gives its items the type text/plain, so the type is registered before the first
        // submit.
        m_oModel.AddFileType({"text/plain", "", "*", "u"});
        // Of the three names at the top of main, a.sln alone counts as a solution: ".sln" has
        // nothing before the ending and "A.SLN" differs in case. Each folder is listed before what
        // lies in it.
        Submit(m_nMain, {Folder("/src"), Folder("/src/core"), File("/.sln"), File("/a.sln"),
                         File("/A.SLN"), File("/src/core/x.txt")});
        // Two solutions at the top, so that the stream by itself does not settle which one is
        // meant.
        Submit(m_nTwin, {File("/one.sln"), File("/two.sln")});
        // core and Docs differ in the case of their first letter. That shows both the listing
        // order and whether a path is compared exactly, as "lib/docs" must then fail.
        Submit(m_nApp, {Folder("/lib"), Folder("/lib/core"), Folder("/lib/Docs"), File("/b.sln")});
        m_oServer.Start();
    }
    void TearDown() override
    {
        // The order matters: the windows go first, because the trees among them show nodes from
        // the factory that is emptied next. The base class is torn down last.
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // GetFirst is asked afresh after each deletion, so the loop needs no position that a
        // deletion could upset, and it ends when no entry is left. Otherwise the registrations
        // made by Connect() would remain for the next test.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    static TModelSubmitItem File(const char* path)
    {
        TModelSubmitItem item;
        item.m_eKind = TModelItemKind::ADD_FILE;
        item.m_strPath = path;
        // The content is the same for each file, because these tests look at names and places and
        // not at what is in a file.
        item.m_strContent = "x\n";
        item.m_strType = "text/plain";
        return item;
    }
    static TModelSubmitItem Folder(const char* path)
    {
        TModelSubmitItem item;
        item.m_eKind = TModelItemKind::ADD_FOLDER;
        item.m_strPath = path;
        return item;
    }
    void Submit(uint32_t stream, const std::vector<TModelSubmitItem>& items)
    {
        TModelSubmitResult result;
        std::string why;
        // An ASSERT leaves just this helper, so a refused submit is reported with its reason but
        // the calling SetUp carries on.
        ASSERT_TRUE(m_oModel.Submit(stream, "alice", "test", items, result, why)) << why;
    }
    // Registers the server, connects and waits for the first repository. The result is null if
    // there is no connection node or no repository node, so callers check it with ASSERT_NE.
    // Inside, EXPECT is used because gtest's ASSERT macros need a function returning void.
    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        // The connection is made in the background, hence the two waits: first for the connection
        // itself, then for the list of repositories, which may arrive later.
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                // The position is set back for each poll, so each attempt starts at the head of
                // the list and not where the last one stopped.
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        // If the wait ran out, repos is still null. The empty node pointer then carries that
        // through to the null result without touching a missing view.
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }
    // Puts the window alone into the frame and shows it.
    void Place(wxWindow* window)
    {
        // The frame owns the sizer, and SetSizer deletes the one it had before. A test that places
        // several windows in turn therefore takes the sizer away before it destroys a window.
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(window, 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        m_pFrame->SetSize(420, 480);
        m_pFrame->Show();
        m_pFrame->Layout();
        // Lets the pending size and paint events run, so that the window has its real size before
        // a test uses it.
        Pump();
    }
    // The loaded items below the item, as "text" lines indented by two per level.
    static std::string Items(wxTreeCtrl* tree, const wxTreeItemId& item, int depth = 0)
    {
        // Walks the tree depth first. An item below the starting one has depth 0 and no indent,
        // its children have two spaces, so products holding app gives "products\n  app\n".
        std::string out;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
        {
            // A child without text is left out together with whatever lies below it, so it does
            // not count as content.
            if (tree->GetItemText(child).empty())
                continue;
            out += std::string(static_cast<size_t>(depth) * 2, ' ') +
                   std::string(tree->GetItemText(child).utf8_str()) + "\n";
            out += Items(tree, child, depth + 1);
        }
        return out;
    }
    // Searches depth first and returns the first item with exactly this text; the starting item
    // itself is not compared. If nothing matches, the result is an invalid item, to be tested with
    // IsOk().
    static wxTreeItemId Find(wxTreeCtrl* tree, const wxTreeItemId& item, const wxString& text)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
        {
            if (tree->GetItemText(child) == text)
                return child;
            const wxTreeItemId below = Find(tree, child, text);
            if (below.IsOk())
                return below;
        }
        return wxTreeItemId();
    }
    // Once the dialog is on screen with the focus in `focus`, runs the keys; a dialog the keys
    // leave open is ended with wxID_ABORT (and the test fails) so that nothing hangs.
    static void Drive(wxDialog* dialog, wxWindow* focus, const std::function<void()>& keys)
    {
        // This runs inside the dialog's modal loop, so the dialog may not be mapped yet. Simulated
        // keys go to whatever window has the keyboard, and sent too early they would miss it.
        ASSERT_TRUE(PumpUntil([dialog]() { return dialog->IsShownOnScreen(); }));
        dialog->Raise();
        if (focus)
            focus->SetFocus();
        // The focus change has to reach the window system before the first key is sent.
        SettleScreen(300);
        keys();
        // Ending a modal dialog takes effect through the event loop, so the state is polled rather
        // than read once.
        const bool closed = PumpUntil([dialog]() { return !dialog->IsModal(); });
        EXPECT_TRUE(closed) << "the keys left the dialog open";
        if (!closed)
            dialog->EndModal(wxID_ABORT);
    }
    // The warnings shown by the code under test, answered OK.
    struct TWarnings
    {
        // While this object lives, message boxes are answered by the hook instead of waiting for a
        // user. The hook's answer captures this, so the object must stay where it was made and not
        // be copied or moved.
        CModalHook hook;
        std::vector<std::string> texts;
        TWarnings()
        {
            hook.m_fAnswer = [this](wxDialog* dialog)
            {
                texts.push_back(std::string(DialogText(dialog).utf8_str()));
                // Returning a real button ID answers the box without showing it; wxID_NONE, as
                // used in the dialog tests, lets the dialog appear.
                return static_cast<int>(wxID_OK);
            };
        }
    };

    // Declared before the server, which refers to it from its construction on. Members are
    // destroyed in reverse order, so the server goes while the model still exists.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    // The IDs are handed out by the model in SetUp and are not fixed, so tests compare against
    // these members and not against numbers.
    uint32_t m_nRepos = 0, m_nMain = 0, m_nTwin = 0, m_nProducts = 0, m_nApp = 0;
};

// ---- the interface ----

TEST_F(StreamPickersTest, TheAccessorsReadTheirBitsAlone)
{
    struct TCase
    {
        unsigned int flags;
        const char* expected; // StreamFolders Streams Folders Projects Versions Features
                              // Releases Solutions ProjectsTab MyTasksTab StreamsTab
    };
    // The flags add up. 0xC164 is 0x8000, 0x4000, 0x100, 0x40, 0x20 and 0x4: 0x4 gives Streams and
    // the Streams tab, 0x40 gives Features, 0x100 gives Releases, and 0x20, 0x40 and 0x100 each
    // give Projects, Versions and the Projects tab. The result is 01011110101. 0x8000 and 0x4000
    // change none of these answers, as the last row shows too.
    const TCase cases[] = {
        {0x0, "00000000000"},
        {0x1, "00000000000"},
        {0x2, "10000000001"},
        {0x4, "01000000001"},
        {0x8, "00100000001"},
        {0x10, "00010000100"},
        {0x20, "00011000100"},
        {0x40, "00011100100"},
        {0x80, "00011000100"},
        {0x100, "00011010100"},
        {0x200, "00000000010"},
        {0x800, "00000001000"},
        {0x10000, "00000000100"},
        {0xC164, "01011110101"},
        {0x4164, "01011110101"},
        {0xC16C, "01111110101"},
        {0x400 | 0x1000 | 0x2000 | 0x4000 | 0x8000, "00000000000"},
    };
    std::vector<std::string> log;
    for (const TCase& c : cases)
    {
        // A null factory will do, since the accessors answer from the flags alone.
        CRecordingTab tab(m_pFrame, nullptr, c.flags, "t", log);
        std::string bits;
        // The order of this list is the order of the columns in the expected strings. A new
        // accessor needs its place in both.
        for (bool bit : {tab.DisplayStreamFolders(), tab.DisplayStreams(), tab.DisplayFolders(),
                         tab.DisplayProjects(), tab.DisplayVersions(), tab.DisplayFeatures(),
                         tab.DisplayReleases(), tab.DisplaySolutions(), tab.DisplayProjectsTab(),
                         tab.DisplayMyTasksTab(), tab.DisplayStreamsTab()})
            bits += bit ? '1' : '0';
        EXPECT_EQ(bits, c.expected) << std::hex << c.flags;
        VRO::TStreamData item;
        // The recording tab does not override these two, so this checks the defaults of the
        // interface itself.
        EXPECT_FALSE(tab.IsValidParent(item, true));
        EXPECT_FALSE(tab.GetSelectedData(item, true));
    }
}

TEST_F(StreamPickersTest, APathSelectsByTheStreamsIDOnlineAndNothingOffline)
{
    std::vector<std::string> log;
    // Offline: no repository view, nothing asked.
    VDB::TUserReposRecord record;
    record.ReposID = 1;
    record.Name = L"Main";
    // The view is built without a connection, which makes it offline. It is declared before the
    // factory that uses it and so outlives it.
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> offline(new VRO::CReposViewProxy(nullptr, record));
    CReposNodeFactory offlineFactory(nullptr, offline.GetObject());
    CRecordingTab idle(m_pFrame, &offlineFactory, 0x4, "offline", log);
    // The overload taking a stream path belongs to the interface, not to the recording tab: it
    // looks the path up and passes the stream's ID to the virtual SetSelection. The name main
    // exists on the server, so being offline is what makes this fail.
    EXPECT_FALSE(idle.SetSelection(PickerPath(L"main"), VCM::CFilePath()));
    EXPECT_TRUE(log.empty());

    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CRecordingTab tab(m_pFrame, repos, 0x4, "tab", log);
    // The tab would accept app. The two refusals that follow therefore come from the lookup of the
    // path and not from the tab.
    tab.m_nAccepts = m_nApp;
    // Names without regard to case; an unknown path and the empty path ask nothing.
    EXPECT_TRUE(tab.SetSelection(PickerPath(L"PRODUCTS/app"), VCM::CFilePath()));
    EXPECT_FALSE(tab.SetSelection(PickerPath(L"products/none"), VCM::CFilePath()));
    EXPECT_FALSE(tab.SetSelection(VCM::CFilePath(), VCM::CFilePath()));
    // Three calls leave one entry, which shows that a path that names no stream never gets as far
    // as the tab.
    EXPECT_EQ(log, (std::vector<std::string>{"tab id " + std::to_string(m_nApp)}));
}

// ---- the selection tree ----

TEST_F(StreamPickersTest, TheTreeShowsWhatTheFlagsAskFor)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    struct TCase
    {
        unsigned int flags;
        const char* expanded; // "main" expanded
    };
    // Just main is expanded, so in the last row twin shows no solutions although it has two. For
    // the same reason src appears in the 0xC row without core below it. 0x804 is 0x800 for
    // solutions with 0x4 for streams.
    const TCase cases[] = {
        // Stream folders show always; streams with 0x4; folders in streams with 0x8.
        {0x2, "products\n"},
        {0x4, "products\n  app\nmain\ntwin\n"},
        {0xC, "products\n  app\nmain\n  src\ntwin\n"},
        // Solutions: a name longer than ".sln" ending in it exactly; folders not shown.
        {0x804, "products\n  app\nmain\n  a.sln\ntwin\n"},
    };
    for (const TCase& c : cases)
    {
        auto* tree =
            new CStreamAndStreamFolderTreeCtrl(m_pFrame, CPerspectivePtr(), repos, c.flags);
        Place(tree);
        EXPECT_TRUE(tree->Initialise());
        EXPECT_TRUE(tree->HasFlag(wxTR_HIDE_ROOT));
        // Without 0x4 the tree has no item for main, so selecting it must fail; in the other rows
        // it must succeed.
        EXPECT_EQ(tree->SetSelection(m_nMain, VCM::CFilePath()), (c.flags & 0x4) != 0) << c.flags;
        // In the 0x2 row this node is not in the tree, and the expected text shows that expanding
        // it then adds nothing.
        tree->ExpandNode(CNodePtr(repos->GetStreamsNode()->FindStreamNode(m_nMain)));
        EXPECT_EQ(Items(tree, tree->GetRootItem()), c.expanded) << std::hex << c.flags;
        // The sizer goes before the window, so the frame has nothing left to lay out while the
        // tree is destroyed, and the next Place() starts clean.
        m_pFrame->SetSizer(nullptr);
        tree->Destroy();
        Pump();
    }
    // 0x1 shows the root item.
    auto* rooted = new CStreamAndStreamFolderTreeCtrl(m_pFrame, CPerspectivePtr(), repos, 0x5);
    // The tree is neither placed nor initialised here: the style is settled by the constructor
    // from the flags.
    EXPECT_FALSE(rooted->HasFlag(wxTR_HIDE_ROOT));
    rooted->Destroy();
    EXPECT_FALSE(CStreamSelectionTree::IsSolutionName(L".sln"));
    EXPECT_TRUE(CStreamSelectionTree::IsSolutionName(L"a.sln"));
    EXPECT_FALSE(CStreamSelectionTree::IsSolutionName(L"A.SLN"));
}

TEST_F(StreamPickersTest, WhatAChoiceReadsPerNodeKind)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    auto* tree = new CStreamAndStreamFolderTreeCtrl(m_pFrame, CPerspectivePtr(), repos, 0xC);
    Place(tree);
    ASSERT_TRUE(tree->Initialise());
    // Made before the first choice is read, so that a warning box is recorded instead of stopping
    // the test.
    TWarnings warnings;
    struct TRead
    {
        bool ok = false;
        std::string stream, name, folder, file;
        unsigned int id = 0, folderID = 0;
        std::string streamFolder;
    };
    // Puts the same selection through both ways of reading it, GetSelection and GetSelectedStream,
    // and keeps the answers side by side. The warn argument goes to the first alone, which matters
    // for the stream folder further down.
    auto read = [&](bool warn)
    {
        TRead r;
        VCM::CFilePath streamPath, folderPath, streamFolder;
        VCM::CString name, file;
        r.ok = tree->GetSelection(streamPath, name, folderPath, warn, file, false);
        r.stream = PickerText(streamPath.GeneratePath());
        r.name = PickerText(name);
        r.folder = PickerText(folderPath.GeneratePath(L'/', false));
        r.file = PickerText(file);
        unsigned int item = 0;
        // The return value is not needed, because the IDs and the folder path it fills in are what
        // the tests compare.
        tree->GetSelectedStream(r.id, item, r.folderID, streamFolder);
        r.streamFolder = PickerText(streamFolder.GeneratePath(L'/', false));
        return r;
    };

    // A stream: its recommended folder and name, no folder.
    ASSERT_TRUE(tree->SetSelection(m_nApp, VCM::CFilePath()));
    TRead app = read(true);
    EXPECT_TRUE(app.ok);
    EXPECT_EQ(app.name, "app");
    EXPECT_NE(app.stream.find("app"), std::string::npos) << app.stream;
    EXPECT_EQ(app.folder, "");
    EXPECT_EQ(app.id, m_nApp);
    EXPECT_EQ(PickerText(tree->GetSelectedDisplayName()), "app");
    EXPECT_EQ(tree->GetSelectedStreamID(), m_nApp);

    // Two levels down: the ancestors and both folders open, the second selected.
    ASSERT_TRUE(tree->SetSelection(m_nApp, PickerPath(L"lib/core")));
    TRead core = read(true);
    EXPECT_TRUE(core.ok);
    EXPECT_EQ(core.folder, "lib/core");
    EXPECT_EQ(core.streamFolder, "lib/core");
    // The ID is assigned by the server, so all that can be required is that a folder was found.
    EXPECT_NE(core.folderID, 0u);
    EXPECT_EQ(PickerText(tree->GetSelectedDisplayName()), "core");
    EXPECT_TRUE(warnings.texts.empty());

    // A wrong second item: false, the first folder open, the selection where it was; names
    // are compared exactly.
    EXPECT_FALSE(tree->SetSelection(0u, VCM::CFilePath()));
    // lib is found and opened before docs fails to match Docs. A failed call can thus leave
    // folders expanded, though it selects nothing.
    EXPECT_FALSE(tree->SetSelection(m_nApp, PickerPath(L"lib/docs")));
    EXPECT_NE(tree->GetSelectedNode().GetType(), NODE_STREAM_FOLDER);
    const wxTreeItemId lib = Find(tree, tree->GetRootItem(), L"lib");
    ASSERT_TRUE(lib.IsOk());
    EXPECT_TRUE(tree->IsExpanded(lib));
    EXPECT_TRUE(tree->SetSelection(m_nApp, PickerPath(L"lib/Docs")));

    // A stream folder is no stream: the warning when asked for, always from GetSelectedStream.
    ASSERT_TRUE(
        tree->SelectNodeIfPossible(CNodePtr(repos->GetStreamsNode()->FindStreamNode(m_nProducts))));
    // Warnings are turned off for GetSelection, so the single text recorded here comes from
    // GetSelectedStream inside the same read.
    TRead products = read(false);
    EXPECT_FALSE(products.ok);
    EXPECT_EQ(warnings.texts,
              (std::vector<std::string>{"You must select a stream for this operation"}));
    // Emptied so that the next count covers the one call with warnings turned on.
    warnings.texts.clear();
    VCM::CFilePath p1, p2;
    VCM::CString n, f;
    EXPECT_FALSE(tree->GetSelection(p1, n, p2, true, f, false));
    EXPECT_EQ(warnings.texts.size(), 1u);
    // This accessor gives the ID of the selected node even when it is a stream folder, so a
    // non-zero answer does not prove that a stream is chosen.
    EXPECT_EQ(tree->GetSelectedStreamID(), m_nProducts);

    // ID 0 clears the selection.
    EXPECT_FALSE(tree->SetSelection(0u, VCM::CFilePath()));
    // The base class is named because the picker's own GetSelection hides the one of wxTreeCtrl.
    EXPECT_FALSE(tree->wxTreeCtrl::GetSelection().IsOk());
    // With nothing selected there is no node to refresh, and the answer is false.
    EXPECT_FALSE(tree->RefreshSelectedNode(0));
}

TEST_F(StreamPickersTest, ASolutionPickerChoosesOneSolution)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    auto* tree = new CStreamAndStreamFolderTreeCtrl(m_pFrame, CPerspectivePtr(), repos, 0x804);
    Place(tree);
    ASSERT_TRUE(tree->Initialise());
    TWarnings warnings;
    // Reads the choice with warnings on. The last argument, ignore, makes a solution picker answer
    // as a plain stream picker would.
    auto choose = [&](bool ignore, std::string& folder, std::string& file)
    {
        VCM::CFilePath streamPath, folderPath;
        VCM::CString name, fileName;
        const bool ok = tree->GetSelection(streamPath, name, folderPath, true, fileName, ignore);
        folder = PickerText(folderPath.GeneratePath(L'/', false));
        file = PickerText(fileName);
        return ok;
    };
    std::string folder, file;
    // main holds one solution at its top (".sln" and "A.SLN" are none): the stream answers it.
    ASSERT_TRUE(tree->SetSelection(m_nMain, VCM::CFilePath()));
    // The stream node is selected, not the file, yet the file name is filled in because there is
    // just one candidate. The folder stays empty since the file lies at the top.
    EXPECT_TRUE(choose(false, folder, file));
    EXPECT_EQ(file, "a.sln");
    EXPECT_EQ(folder, "");
    // Two at the top: which one?
    ASSERT_TRUE(tree->SetSelection(m_nTwin, VCM::CFilePath()));
    // The stream gives two candidates, so the choice is refused with a warning instead of one
    // being picked.
    EXPECT_FALSE(choose(false, folder, file));
    // Read as a plain stream choice, the stream answers.
    EXPECT_TRUE(choose(true, folder, file));
    EXPECT_EQ(file, "");
    // The file itself.
    ASSERT_TRUE(tree->SetSelection(m_nTwin, PickerPath(L"two.sln")));
    EXPECT_TRUE(choose(false, folder, file));
    EXPECT_EQ(file, "two.sln");
    // A stream folder holds no solution.
    ASSERT_TRUE(
        tree->SelectNodeIfPossible(CNodePtr(repos->GetStreamsNode()->FindStreamNode(m_nProducts))));
    EXPECT_FALSE(choose(false, folder, file));
    // Five choices were read and two warnings are expected, one for each refusal and in this
    // order. The accepted choices, the one with ignore included, must stay silent.
    EXPECT_EQ(warnings.texts,
              (std::vector<std::string>{"Please Select which Solution you want from this stream",
                                        "Please Select a Visual Studio Solution"}));
}

TEST_F(StreamPickersTest, AReadOnlyTreeKeepsItsChoiceFromTheKeyboard)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // 0x2004 is 0x2000, which makes the tree read-only, with 0x4 for the streams.
    auto* tree = new CStreamAndStreamFolderTreeCtrl(m_pFrame, CPerspectivePtr(), repos, 0x2004);
    Place(tree);
    ASSERT_TRUE(tree->Initialise());
    EXPECT_TRUE(tree->IsReadOnly());
    // Read-only binds the user and not the program, so this selection must still work.
    ASSERT_TRUE(tree->SetSelection(m_nMain, VCM::CFilePath()));
    tree->SetFocus();
    Pump();
    wxUIActionSimulator keys;
    // The keys would have somewhere to go: the items are products, app, main and twin, so Up from
    // main leads to app and Home to products.
    keys.Char(WXK_UP);
    keys.Char(WXK_HOME);
    // Gives the keys time to arrive. Without it the check could pass simply because they had not
    // been handled yet.
    Pump(10);
    EXPECT_EQ(tree->GetSelectedStreamID(), m_nMain);
}

// ---- the panel ----

TEST_F(StreamPickersTest, ThePanelsTabsFollowTheFlagsTheAccessWordAndTheMakers)
{
    std::vector<std::string> log;
    CRecordingTab* projects = nullptr;
    CRecordingTab* tasks = nullptr;
    // The panel gets its project and task tabs from makers held in the services, so a test can put
    // its recording tabs there. The panel itself makes the Streams tab.
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fProjectTab =
        [&](wxWindow* parent, CReposNodeFactory* factory, unsigned int flags, VCM::CString& title)
    {
        title = L"Projects";
        projects = new CRecordingTab(parent, factory, flags, "projects", log);
        return projects;
    };
    // This maker leaves the title alone, and the tab still reads "My Tasks": without a title from
    // the maker the panel uses its own.
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fMyTasksTab =
        [&](wxWindow* parent, CReposNodeFactory* factory, unsigned int flags, VCM::CString&)
    {
        tasks = new CRecordingTab(parent, factory, flags, "tasks", log);
        return tasks;
    };
    struct TCase
    {
        unsigned int access;
        unsigned int flags;
        const char* tabs;
    };
    // A tab needs both its flag and the user's access. With access 0 the flags 0xC164 give Streams
    // alone; access 0x100000 adds Projects in front. My Tasks appears with both access bits and
    // flag 0x200, but not with access 0x4000000 alone and the flags 0x204. The star marks the tab
    // that is current after construction.
    const TCase cases[] = {
        {0x0, 0xC164, "Streams*"},
        {0x100000, 0xC164, "Projects* Streams"},
        {0x100000 | 0x4000000, 0xC164 | 0x200, "Projects* My Tasks Streams"},
        {0x4000000, 0x200 | 0x4, "Streams*"},
        {0x100000 | 0x4000000, 0x10000, "Projects*"},
        {0x100000 | 0x4000000, 0x0, ""},
    };
    for (const TCase& c : cases)
    {
        // Set before connecting, so that the new connection works with this case's access. That is
        // why each case connects afresh and clears up after itself.
        m_oModel.SetReposAccess(m_nRepos, c.access);
        CReposNodeFactory* repos = Connect();
        ASSERT_NE(repos, nullptr);
        IStreamSelectionPanel* made =
            CStreamPickers::MakePanel(m_pFrame, CPerspectivePtr(), repos, c.flags);
        auto* panel = dynamic_cast<CStreamSelectionPanel*>(made);
        ASSERT_NE(panel, nullptr);
        std::string tabs;
        // Gives for example "Projects* Streams". The base class is named for the selected page
        // because the panel has a GetSelection of its own that reads the user's choice.
        for (size_t i = 0; i < panel->GetPageCount(); ++i)
            tabs += (tabs.empty() ? "" : " ") + std::string(panel->GetPageText(i).utf8_str()) +
                    (static_cast<int>(i) == panel->wxAuiNotebook::GetSelection() ? "*" : "");
        EXPECT_EQ(tabs, c.tabs) << std::hex << c.access << " " << c.flags;
        if (c.flags == 0)
        {
            // Without tabs every answer is empty and initialising succeeds.
            EXPECT_TRUE(panel->Initialise());
            VCM::CFilePath a, b;
            VCM::CString name, file;
            EXPECT_FALSE(panel->GetSelection(a, name, b, true, file, false));
            EXPECT_EQ(panel->GetSelectedStreamID(), 0u);
            EXPECT_TRUE(panel->GetSelectedDisplayName().IsEmpty());
            unsigned int s = 0, i = 0;
            EXPECT_FALSE(panel->GetSelectedStream(s, i));
            EXPECT_FALSE(panel->RefreshSelectedNode(0));
            EXPECT_FALSE(panel->SetSelection(m_nMain, VCM::CFilePath()));
            EXPECT_TRUE(panel->GetSelectedStreamPath().IsEmpty());
        }
        // Same order as in TearDown: the panel goes before the nodes its tabs show. The
        // registration is deleted so that the next Connect() adds its own.
        panel->Destroy();
        Pump();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
    }
}

TEST_F(StreamPickersTest, ThePanelForwardsToItsCurrentTabAndFallsBack)
{
    std::vector<std::string> log;
    CRecordingTab* projects = nullptr;
    CRecordingTab* tasks = nullptr;
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fProjectTab =
        [&](wxWindow* parent, CReposNodeFactory* factory, unsigned int flags, VCM::CString& title)
    {
        title = L"Projects";
        // The pointer is kept as well as returned, and each new panel overwrites it. In each pass
        // of the loop it therefore means the tab of the panel in use.
        return projects = new CRecordingTab(parent, factory, flags, "projects", log);
    };
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fMyTasksTab =
        [&](wxWindow* parent, CReposNodeFactory* factory, unsigned int flags, VCM::CString&)
    { return tasks = new CRecordingTab(parent, factory, flags, "tasks", log); };
    m_oModel.SetReposAccess(m_nRepos, 0x100000 | 0x4000000);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // The two words differ in 0x8000 alone, the flag that sends a selection no tab can show to
    // Projects instead of Streams.
    for (unsigned int flags : {0xC164u | 0x200u, 0x4164u | 0x200u})
    {
        log.clear();
        auto* panel = new CStreamSelectionPanel(m_pFrame, CPerspectivePtr(), repos, flags);
        Place(panel);
        // The third tab is the real Streams tree. It writes nothing to the log, so the log holds
        // the calls to the other two.
        ASSERT_EQ(panel->GetTabCount(), 3);
        EXPECT_TRUE(panel->Initialise());
        // The order of the entries is the order of the tabs.
        EXPECT_EQ(log, (std::vector<std::string>{"projects init", "tasks init"}));
        // A stream the project tabs cannot show goes to the Streams tab, which shows it.
        log.clear();
        // Both recording tabs accept just ID 0 at this point, so they refuse main and the Streams
        // tab gets its turn.
        EXPECT_TRUE(panel->SetSelection(m_nMain, VCM::CFilePath()));
        EXPECT_EQ(panel->wxAuiNotebook::GetSelection(), panel->GetStreamsTab());
        EXPECT_EQ(panel->GetSelectedStreamID(), m_nMain);
        EXPECT_EQ(PickerText(panel->GetSelectedStreamPath()), "main");
        // Shown by no tab: Projects with the fallback flag, else Streams.
        EXPECT_FALSE(panel->SetSelection(999u, VCM::CFilePath()));
        EXPECT_EQ(panel->wxAuiNotebook::GetSelection(),
                  (flags & 0x8000) ? panel->GetProjectsTab() : panel->GetStreamsTab());
        // The first tab that accepts wins and the later ones are not asked.
        projects->m_nAccepts = m_nMain;
        log.clear();
        EXPECT_TRUE(panel->SetSelection(m_nMain, VCM::CFilePath()));
        // One entry means that the tasks tab was not asked once Projects had accepted.
        EXPECT_EQ(log, (std::vector<std::string>{"projects id " + std::to_string(m_nMain)}));
        EXPECT_EQ(panel->wxAuiNotebook::GetSelection(), panel->GetProjectsTab());
        // Back to refusing, so that the task further down is turned away by both tabs.
        projects->m_nAccepts = 0;
        // Questions go to the current tab.
        projects->m_nStream = 77;
        projects->m_nItem = 5;
        unsigned int stream = 0, item = 0;
        // Projects is current since the last accepted selection, so the numbers set on it are the
        // ones that must come back.
        EXPECT_TRUE(panel->GetSelectedStream(stream, item));
        EXPECT_EQ(stream, 77u);
        EXPECT_EQ(item, 5u);
        EXPECT_EQ(PickerText(panel->GetSelectedDisplayName()), "projects");
        EXPECT_TRUE(panel->RefreshSelectedNode(1));
        // A task no tab shows: My Tasks. An item offered to every tab, the first to accept
        // becomes current.
        VRO::TStreamData task;
        // The type decides the fallback: as no tab accepts the item, a task goes to My Tasks,
        // whatever 0x8000 says.
        task.ID = 31;
        task.Type = VDB::STREAM_TYPE_TASK;
        log.clear();
        EXPECT_FALSE(panel->SetSelection(task, VCM::CFilePath()));
        EXPECT_EQ(log, (std::vector<std::string>{"projects item 31", "tasks item 31"}));
        EXPECT_EQ(panel->wxAuiNotebook::GetSelection(), panel->GetMyTasksTab());
        // Now both tabs would accept. Projects must win because it is asked first.
        tasks->m_nAccepts = 31;
        projects->m_nAccepts = 31;
        EXPECT_TRUE(panel->SetSelection(task, VCM::CFilePath()));
        EXPECT_EQ(panel->wxAuiNotebook::GetSelection(), panel->GetProjectsTab());
        if (flags & 0x8000)
            Screenshot(panel, "stream_selection_panel_tabs");
        EXPECT_EQ(CutShort(panel), "");
        m_pFrame->SetSizer(nullptr);
        panel->Destroy();
        Pump();
    }
}

// A dialog that gives the panel the keyboard, as the new-workspace sheet does, opens with it in
// the current tab's tree, not on the tab strip; so does the Projects tab once it is current.
TEST_F(StreamPickersTest, ThePanelGivenTheKeyboardPassesItToItsCurrentTab)
{
    CRecordingTab* projects = nullptr;
    std::vector<std::string> log;
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fProjectTab =
        [&](wxWindow* parent, CReposNodeFactory* factory, unsigned int flags, VCM::CString& title)
    {
        title = L"Projects";
        return projects = new CRecordingTab(parent, factory, flags, "projects", log);
    };
    m_oModel.SetReposAccess(m_nRepos, 0x100000);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    for (bool onProjects : {false, true})
    {
        SCOPED_TRACE(onProjects ? "Projects" : "Streams");
        wxDialog dialog(m_pFrame, wxID_ANY, L"Pick");
        auto* panel = new CStreamSelectionPanel(&dialog, CPerspectivePtr(), repos, 0x4164u);
        // A second control that can take the keyboard, so that the focus has another place to land
        // if the panel does not pass it on.
        auto* after = new wxTextCtrl(&dialog, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        sizer->Add(after, 0, wxEXPAND);
        dialog.SetSizerAndFit(sizer);
        dialog.SetSize(wxSize(400, 400));
        ASSERT_EQ(panel->GetTabCount(), 2);
        EXPECT_TRUE(panel->Initialise());
        // The Projects tab refuses this ID, so the call leaves the Streams tab current, as the
        // first pass needs.
        EXPECT_TRUE(panel->SetSelection(m_nMain, VCM::CFilePath()));
        if (onProjects)
            panel->wxAuiNotebook::SetSelection(static_cast<size_t>(panel->GetProjectsTab()));
        wxWindow* page = panel->GetCurrentPage();
        ASSERT_NE(page, nullptr);
        // Called before the dialog is shown, as a dialog does while it is being set up. The panel
        // has to hand the focus on so that it still holds once the window appears.
        panel->SetFocus();
        std::string focus = "nothing";
        CModalHook hook;
        // Runs while the dialog is modal. No answer is set on the hook, so the dialog is really
        // shown and the focus can be real.
        hook.m_fAction = [&](wxDialog* shown)
        {
            ASSERT_TRUE(PumpUntil([shown] { return shown->IsShownOnScreen(); }));
            SettleScreen();
            // The result of the wait is not checked, because the focus is read again below and the
            // final comparison then names where it was.
            WaitUntil(
                [page]
                {
                    wxWindow* at = wxWindow::FindFocus();
                    return at && (at == page || page->IsDescendant(at));
                },
                3);
            // The focus may be on the page or on a window inside it. If it is elsewhere the class
            // name is recorded, so a failure says which control had it.
            if (wxWindow* at = wxWindow::FindFocus())
                focus = at == page || page->IsDescendant(at)
                            ? "page"
                            : wxString(at->GetClassInfo()->GetClassName()).utf8_string();
            if (!onProjects)
                Screenshot(shown, "stream_selection_panel_focus");
            // Without this ShowModal would not return and the test would hang.
            shown->EndModal(wxID_CANCEL);
        };
        dialog.ShowModal();
        EXPECT_EQ(focus, "page");
        if (!onProjects)
        {
            EXPECT_NE(dynamic_cast<wxTreeCtrl*>(page), nullptr);
        }
    }
}

// A project tab as a tree below a node of the repository: empty below a stream when folders
// are not asked for, with rows below the Streams node.
class CNodeProjectTab : public VWX::CStreamSelectionTree
{
public:
    using CStreamSelectionTree::CStreamSelectionTree;
    using CStreamSelectionTree::SetSelection;
    // Refuses both kinds of selection, so the panel always comes to its fallback. The rest of the
    // behaviour is that of the real selection tree.
    bool SetSelection(const unsigned int&, const VCM::CFilePath&) override { return false; }
    bool SetSelection(const VRO::TStreamData&, const VCM::CFilePath&) override { return false; }
};

// A project tab as a list of rows.
class CListProjectTab : public wxListCtrl, public CStreamSelectionInterface
{
public:
    // The column exists in both variants, so the number of rows alone decides whether the list
    // counts as empty.
    CListProjectTab(wxWindow* parent, CReposNodeFactory* factory, unsigned int flags, bool rows)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT),
          CStreamSelectionInterface(factory, flags)
    {
        AppendColumn(L"Task");
        if (rows)
            InsertItem(0, L"a task");
    }
    using CStreamSelectionInterface::SetSelection;
    bool Initialise() override { return true; }
    bool SetSelection(const unsigned int&, const VCM::CFilePath&) override { return false; }
    bool SetSelection(const VRO::TStreamData&, const VCM::CFilePath&) override { return false; }
    bool GetSelection(VCM::CFilePath&, VCM::CString&, VCM::CFilePath&, bool, VCM::CString&,
                      bool) override
    {
        return false;
    }
    VCM::CString GetSelectedDisplayName() override { return VCM::CString(); }
    unsigned int GetSelectedStreamID() override { return 0; }
    bool GetSelectedStream(unsigned int&, unsigned int&, unsigned int&, VCM::CFilePath&) override
    {
        return false;
    }
    bool RefreshSelectedNode(int) override { return false; }
    wxWindow* GetPickerWindow() override { return this; }
};

// A picker whose Projects tab shows nothing opens on the Streams tab, and falls back to it
// where it would fall back to Projects; a Projects tab with content keeps its place. The
// keyboard is in the Streams tree, where Down chooses a stream.
TEST_F(StreamPickersTest, AnEmptyProjectsTabGivesItsPlaceToTheStreams)
{
    m_oModel.SetReposAccess(m_nRepos, 0x100000);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    struct TCase
    {
        bool list;
        bool rows;
    };
    // All four combinations, since the panel must recognise emptiness in a tree as well as in a
    // list.
    for (const TCase& c :
         {TCase{false, false}, TCase{false, true}, TCase{true, false}, TCase{true, true}})
    {
        SCOPED_TRACE(std::string(c.list ? "list" : "tree") + (c.rows ? " with rows" : " empty"));
        // The return type is written out because the two returns give pointers to different
        // classes, from which a lambda could not deduce one type.
        VWX::Services().Get<VWX::CStreamPickerMakers>().m_fProjectTab =
            [&](wxWindow* parent, CReposNodeFactory* factory, unsigned int flags,
                VCM::CString& title) -> CStreamSelectionInterface*
        {
            title = L"Projects";
            if (c.list)
                return new CListProjectTab(parent, factory, flags, c.rows);
            // The flags are 0, so neither folders nor solutions are asked for and a tree rooted at
            // main has nothing to show, whereas the Streams node has products, main and twin below
            // it.
            CNodePtr root = c.rows ? CNodePtr(factory->GetStreamsNode().GetNode())
                                   : CNodePtr(factory->GetStreamsNode()->FindStreamNode(m_nMain));
            return new CNodeProjectTab(parent, CPerspectivePtr(), root, factory, 0);
        };
        wxDialog dialog(m_pFrame, wxID_ANY, L"Pick");
        // Includes 0x8000, so the normal fallback would be Projects. An empty Projects tab has to
        // override that.
        auto* panel =
            new CStreamSelectionPanel(&dialog, CPerspectivePtr(), repos, 0x4164u | 0x8000u);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        dialog.SetSizerAndFit(sizer);
        dialog.SetSize(wxSize(400, 400));
        // The empty tab is still there. It merely does not become current.
        ASSERT_EQ(panel->GetTabCount(), 2);
        const int expected = c.rows ? panel->GetProjectsTab() : panel->GetStreamsTab();
        EXPECT_TRUE(panel->Initialise());
        EXPECT_EQ(panel->wxAuiNotebook::GetSelection(), expected);
        // Shown by no tab: the fallback to Projects, by ID and by project item.
        panel->wxAuiNotebook::SetSelection(static_cast<size_t>(panel->GetStreamsTab()));
        EXPECT_FALSE(panel->SetSelection(999u, VCM::CFilePath()));
        EXPECT_EQ(panel->wxAuiNotebook::GetSelection(), expected);
        panel->wxAuiNotebook::SetSelection(static_cast<size_t>(panel->GetStreamsTab()));
        VRO::TStreamData item;
        // Without a type the item is no task, so its fallback is the one of project items and not
        // My Tasks.
        item.ID = 31;
        EXPECT_FALSE(panel->SetSelection(item, VCM::CFilePath()));
        EXPECT_EQ(panel->wxAuiNotebook::GetSelection(), expected);
        // The keyboard part runs for the empty tree alone. In the other cases the dialog is
        // destroyed without having been shown.
        if (c.rows || c.list)
            continue;
        // Opened as a dialog gives it: the keyboard in the Streams tree, Down picks a stream.
        EXPECT_TRUE(panel->Initialise());
        CModalHook hook;
        unsigned int picked = 0, first = 0;
        hook.m_fAction = [&](wxDialog* shown)
        {
            ASSERT_TRUE(PumpUntil([shown] { return shown->IsShownOnScreen(); }));
            wxWindow* page = panel->GetCurrentPage();
            page->SetFocus();
            // Here the page itself must have the focus, since the Streams page is the tree that
            // the key is meant for.
            ASSERT_TRUE(PumpUntil([page] { return wxWindow::FindFocus() == page; }));
            // The choice before the key is remembered, so the test needs no knowledge of which
            // item comes next, just that the selected ID changes.
            first = panel->GetSelectedStreamID();
            wxUIActionSimulator().Char(WXK_DOWN);
            PumpUntil([&] { return panel->GetSelectedStreamID() != first; }, 3);
            picked = panel->GetSelectedStreamID();
            SettleScreen();
            Screenshot(shown, "stream_selection_panel_empty_projects");
            // Ends the modal loop so that ShowModal below returns; picked and first are compared
            // after that.
            shown->EndModal(wxID_CANCEL);
        };
        dialog.ShowModal();
        EXPECT_NE(picked, first);
    }
    // The maker refers to the loop's case by reference and must not be called once the loop is
    // over, so it is taken out again.
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fProjectTab = nullptr;
}

// ---- the folder tree ----

TEST_F(StreamPickersTest, TheFolderTreeListsTheServersFoldersLevelByLevel)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    IStreamFolderTree* made =
        CStreamPickers::MakeFolderTree(m_pFrame, repos->GetRepos(), true, false);
    // The factory function returns the interface; the tree behind it is needed for looking at the
    // items.
    auto* tree = dynamic_cast<CStreamFolderTreeCtrl*>(made);
    ASSERT_NE(tree, nullptr);
    Place(tree);
    tree->RefreshFolders(m_nApp, L"app", VCM::CString());
    // Just the first level is loaded. lib has folders below it, but they are fetched when it is
    // opened.
    EXPECT_EQ(Items(tree, tree->GetRootItem()), "lib\n");
    // The root stands for the stream itself, and its path is empty.
    EXPECT_TRUE(tree->GetSelectedPath().IsEmpty());
    // A path to select opens the levels down to it; names of the path without regard to case.
    tree->RefreshFolders(m_nApp, L"app", L"LIB/CORE");
    EXPECT_EQ(Items(tree, tree->GetRootItem()), "lib\n  Docs\n  core\n"); // listing order
    // The path comes back in the server's spelling, not in the capitals it was asked for.
    EXPECT_EQ(PickerText(tree->GetSelectedPath()), "lib/core");
    EXPECT_FALSE(tree->IsSelectedItemComponent());
    // A refresh keeps the selected folder.
    tree->RefreshFolders(m_nApp, L"app", VCM::CString());
    EXPECT_EQ(PickerText(tree->GetSelectedPath()), "lib/core");
    // By path, names exactly: a wrong second item selects nothing anew.
    EXPECT_FALSE(tree->SetSelection(PickerPath(L"lib/docs")));
    EXPECT_EQ(PickerText(tree->GetSelectedPath()), "lib/core");
    EXPECT_TRUE(tree->SetSelection(PickerPath(L"lib/Docs")));
    EXPECT_EQ(PickerText(tree->GetSelectedPath()), "lib/Docs");
    // Levels asked for again, by path or by the user's expanding, are not added twice.
    tree->Collapse(tree->GetRootItem());
    tree->Expand(tree->GetRootItem());
    EXPECT_EQ(Items(tree, tree->GetRootItem()), "lib\n  Docs\n  core\n");
    // The empty path is a valid choice and selects the root, so it succeeds.
    EXPECT_TRUE(tree->SetSelection(VCM::CFilePath()));
    EXPECT_TRUE(tree->GetSelectedPath().IsEmpty());
    Screenshot(tree, "stream_folder_tree_repository");
}

TEST_F(StreamPickersTest, AReadOnlyFolderTreeVetoesTheUsersChoiceOnly)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // The last argument makes the tree read-only; the test before this one passes false for it.
    auto* tree = new CStreamFolderTreeCtrl(m_pFrame, repos->GetRepos(), true, true);
    Place(tree);
    tree->RefreshFolders(m_nApp, L"app", L"lib");
    EXPECT_EQ(PickerText(tree->GetSelectedPath()), "lib");
    tree->SetFocus();
    Pump();
    wxUIActionSimulator keys;
    // Up from lib would lead to the root, whose path is empty, so a key that got through would
    // show in the next comparison.
    keys.Char(WXK_UP);
    Pump(10);
    EXPECT_EQ(PickerText(tree->GetSelectedPath()), "lib");
    EXPECT_TRUE(tree->SetSelection(PickerPath(L"lib/core")));
    EXPECT_EQ(PickerText(tree->GetSelectedPath()), "lib/core");
}

// ---- the dialogs ----

TEST_F(StreamPickersTest, TheStreamDialogClosesOnAnAcceptedChoiceOnly)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    struct TCase
    {
        const char* name;
        std::function<void(CStreamSelectionDlg*)> act;
        int result;
        unsigned int stream;
    };
    int warnings = 0;
    // Each dialog opens with app selected in the order products, app, main, twin. Enter therefore
    // answers app, and Down followed by Enter answers main. The stream given in the two cancelled
    // rows is not compared.
    const TCase cases[] = {
        {"enter", [](CStreamSelectionDlg*) { wxUIActionSimulator().Char(WXK_RETURN); }, wxID_OK,
         m_nApp},
        {"escape", [](CStreamSelectionDlg*) { wxUIActionSimulator().Char(WXK_ESCAPE); },
         wxID_CANCEL, m_nApp},
        {"down to the next stream, then OK",
         [](CStreamSelectionDlg*)
         {
             wxUIActionSimulator keys;
             keys.Char(WXK_DOWN);
             keys.Char(WXK_RETURN);
         },
         wxID_OK, m_nMain},
        {"a stream folder, then Escape",
         [&](CStreamSelectionDlg* dialog)
         {
             auto* tree = dynamic_cast<CStreamSelectionTree*>(
                 dialog->GetPanel()->GetTab(dialog->GetPanel()->GetStreamsTab()));
             // Selected by the program rather than by keys, so the case does not depend on where
             // products stands in the list.
             tree->SelectNodeIfPossible(
                 CNodePtr(repos->GetStreamsNode()->FindStreamNode(m_nProducts)));
             // The double click of a stream folder is refused; the dialog stays.
             wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, tree,
                                   tree->wxTreeCtrl::GetSelection());
             tree->GetEventHandler()->ProcessEvent(activated);
             wxCommandEvent ok;
             // Called directly, as the OK button would do it. The dialog must warn and stay modal,
             // which the next check confirms.
             dialog->OnOkCmd(ok);
             EXPECT_TRUE(dialog->IsModal());
             // The boxes answered unseen leave no window active under a bare X server:
             // Cancel is pressed as its button.
             wxCommandEvent cancel(wxEVT_BUTTON, XRCID("btnCancel"));
             dialog->FindWindow(XRCID("btnCancel"))->GetEventHandler()->ProcessEvent(cancel);
         },
         wxID_CANCEL, m_nApp},
    };
    for (const TCase& c : cases)
    {
        CModalHook hook;
        bool shot = false;
        hook.m_fAnswer = [&](wxDialog* dialog) -> int
        {
            // The dialog under test has to appear on screen, whereas the warnings it raises are
            // counted and answered at once.
            if (dynamic_cast<CStreamSelectionDlg*>(dialog))
                return wxID_NONE;
            ++warnings;
            return wxID_OK;
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* streams = dynamic_cast<CStreamSelectionDlg*>(dialog);
            if (!streams)
                return;
            // The keys are meant for the tree, so the focus is put on the current page and not on
            // the dialog.
            wxWindow* tree = streams->GetPanel()->GetCurrentPage();
            Drive(streams, tree,
                  [&]
                  {
                      if (!shot && std::string(c.name) == "enter")
                      {
                          shot = true;
                          EXPECT_EQ(CutShort(streams->GetPanel()), "");
                          Screenshot(streams, "stream_selection_dialog");
                      }
                      c.act(streams);
                  });
        };
        CStreamSelectionDlg dialog(m_pFrame, repos, m_nApp);
        EXPECT_EQ(dialog.ShowModal(), c.result) << c.name;
        // After a cancel the dialog's stream ID means nothing to the caller, so it is not checked.
        if (c.result == wxID_OK)
        {
            EXPECT_EQ(dialog.GetStreamID(), c.stream) << c.name;
        }
    }
    // The stream folder's refusals: the double click and OK each warned.
    EXPECT_EQ(warnings, 2);
    const std::string settings = CTempDir::ReadFile(StateFilePath());
    // The section in the state file shows that the dialog saved its state when it closed.
    EXPECT_NE(settings.find("[Dlgs/StreamSelection]"), std::string::npos) << settings;
}

TEST_F(StreamPickersTest, TheFolderDialogAnswersAnyFolderTheRootIncluded)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    struct TCase
    {
        std::vector<int> keys;
        int result;
        const char* folder;
    };
    // The dialog opens on the root, so Enter at once answers the empty path and Down moves to lib.
    // After Escape the caller's string must be untouched, even though lib had been selected.
    const TCase cases[] = {
        {{WXK_RETURN}, wxID_OK, ""},
        {{WXK_DOWN, WXK_RETURN}, wxID_OK, "lib"},
        {{WXK_DOWN, WXK_ESCAPE}, wxID_CANCEL, ""},
    };
    bool shot = false;
    for (const TCase& c : cases)
    {
        CModalHook hook;
        // Lets the dialog be shown for real, so that the simulated keys have a window to go to.
        hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_NONE); };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* folders = dynamic_cast<CStreamFolderSelectionDlg*>(dialog);
            ASSERT_NE(folders, nullptr);
            // No window is given to focus, because the dialog has to put the keyboard into its
            // tree by itself. The first check in the keys confirms that.
            Drive(folders, nullptr,
                  [&]
                  {
                      EXPECT_TRUE(folders->GetTree()->HasFocus());
                      if (!shot)
                      {
                          shot = true;
                          Screenshot(dialog, "stream_folder_selection_dialog");
                      }
                      wxUIActionSimulator keys;
                      for (int key : c.keys)
                          keys.Char(key);
                  });
        };
        // Filled with a word no case answers. An empty start could not be told from the root,
        // whose answer is the empty string.
        VCM::CString folder = L"unchanged";
        EXPECT_EQ(CStreamPickers::RunStreamFolderSelection(m_pFrame, repos->GetRepos(), m_nApp,
                                                           L"app", folder),
                  c.result);
        EXPECT_EQ(PickerText(folder), c.result == wxID_OK ? c.folder : "unchanged");
    }
    const std::string settings = CTempDir::ReadFile(StateFilePath());
    EXPECT_NE(settings.find("[Dlgs/StreamFolderSelection]"), std::string::npos) << settings;
}

} // namespace
} // namespace TARNIX::TEST
