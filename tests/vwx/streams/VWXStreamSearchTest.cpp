// Find in Files against the stateful test server, in the real main window's Streams
// perspective: a search in two batches with its titles and result nodes, the stop at a batch
// boundary, a refused start, an old server, a connection lost mid-search, the one-second rule
// of the find button on the test's clock, the saved lists, and the file patterns as the server
// gets them (checked against the shell's glob through grep -E and python3's fnmatch).

#include "vwxstreams/VWXStreamSearch.h"
#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxstreams/VWXStreamCompareNode.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamsStartup.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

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

// The output of a command run by the shell.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

TEST(StreamSearchPatternsTest, ThePatternMatchesTheNamesTheGlobMatches)
{
    const std::vector<std::string> names = {
        "a.cpp", "a.h",     "ab.h",  "a.hpp", "noext",     "x.c++", "(1).txt", "a$b.txt",
        "a.txt", "a+b.txt", "[x].h", "ab",    "a.cpp.bak", "A.CPP", ".h",      "a^b|c"};
    const std::vector<std::string> patterns = {"*.cpp,*.h", "*.*",     "a?.h",  "*.c++", "(1).txt",
                                               "a$b.txt",   "a+b.txt", "[x].h", "a^b|c", "*"};
    // Names of this process's own: another test program may run the same test beside it.
    const std::string folder = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    const std::string own = "/search-" + std::to_string(getpid());
    const std::string list = folder + own + "-names.txt";
    {
        std::ofstream out(list);
        for (const std::string& name : names)
            out << name << "\n";
    }
    for (const std::string& pattern : patterns)
    {
        VCM::CString regex;
        ASSERT_TRUE(GetExtensionRegEx(VCM::CString::FromUTF8(pattern.c_str()), regex));
        const std::string quoted = "'" + Utf8(regex) + "'";
        const std::string viaGrep = Shell("grep -E " + quoted + " " + list);
        std::string globs;
        std::string script = "import fnmatch,sys\n"
                             "pats=sys.argv[1].split(',')\n"
                             "for n in open(sys.argv[2]).read().split('\\n')[:-1]:\n"
                             "  if any(p and fnmatch.fnmatchcase(n,p.replace('[','[[]')) "
                             "for p in pats): print(n)\n";
        {
            std::ofstream out(folder + own + "-glob.py");
            out << script;
        }
        const std::string viaPython =
            Shell("python3 " + folder + own + "-glob.py '" + pattern + "' " + list);
        EXPECT_EQ(viaGrep, viaPython) << pattern << " as " << Utf8(regex);
    }
    VCM::CString regex;
    GetExtensionRegEx(L"*.cpp,*.h", regex);
    EXPECT_EQ(Utf8(regex), "(^.*\\.cpp$)|(^.*\\.h$)");
    GetExtensionRegEx(L"", regex);
    EXPECT_TRUE(regex.IsEmpty());
}

TEST(StreamSearchSavedListsTest, TheNewestComeFirstAndTheOldestGoAfterTwenty)
{
    CStreamSearchSavedParameters list;
    EXPECT_TRUE(list.Parse(L""));
    EXPECT_EQ(list.GetEntries().GetCount(), 0);
    for (int i = 1; i <= 21; ++i)
        list.Add(VCM::CString::FromUTF8(("t" + std::to_string(i)).c_str()));
    ASSERT_EQ(list.GetEntries().GetCount(), 20);
    EXPECT_EQ(Utf8(list.GetEntries()[0]), "t21");
    EXPECT_EQ(Utf8(list.GetEntries()[19]), "t2");
    list.Add(L"t10");
    EXPECT_EQ(Utf8(list.GetEntries()[0]), "t10");
    EXPECT_EQ(list.GetEntries().GetCount(), 20);
    // A text with the separator is not kept: it would come back as two.
    list.Add(L"a`b");
    EXPECT_EQ(Utf8(list.GetEntries()[0]), "t10");
    CStreamSearchSavedParameters again;
    again.Parse(list.GetString());
    EXPECT_EQ(again.GetString(), list.GetString());
    again.Parse(L"one``two`");
    EXPECT_EQ(Utf8(again.GetString()), "one`two");
    CStreamSearchSavedFileExtensionParameters patterns;
    patterns.Saved().Parse(L"*.txt");
    wxArrayString choices;
    patterns.GetArrayString(choices);
    ASSERT_EQ(choices.GetCount(), 8u);
    EXPECT_EQ(Utf8(choices[0]), "*.txt");
    EXPECT_EQ(Utf8(choices[7]), "*.*");
}

class StreamSearchTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallStreamsWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        const std::pair<const char*, const char*> files[] = {
            {"/a.txt", "alpha\nbeta\n"},
            {"/d.txt", "x beta\nbeta\nbeta\nbeta\nbeta\n"},
            {"/src/b.cpp", "beta beta\nBETA\n"},
            {"/src/c.h", "gamma\n"},
        };
        std::vector<TModelSubmitItem> items;
        TModelSubmitItem folder;
        folder.m_eKind = TModelItemKind::ADD_FOLDER;
        folder.m_strPath = "/src";
        items.push_back(folder);
        for (const auto& [path, content] : files)
        {
            TModelSubmitItem add;
            add.m_eKind = TModelItemKind::ADD_FILE;
            add.m_strPath = path;
            add.m_strContent = content;
            add.m_strType = "text/plain";
            items.push_back(add);
        }
        TModelSubmitResult result;
        std::string why;
        EXPECT_TRUE(m_oModel.Submit(m_nMain, "alice", "files", items, result, why)) << why;
        m_oServer.Start();
        VWX::Services().Get<VWX::CStreamSearchHooks>().m_fClock = [this] { return m_nNow; };
    }
    void TearDown() override
    {
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }
    // The view of Find in Files on the stream, opened by the stream's command in the real main
    // window's Streams perspective.
    CStreamSearchView* Open(CReposNodeFactory* repos)
    {
        CDlgConfig(L"StreamGettingStarted", 0, 0).Write(L"show", false);
        m_pMain = StartRealFrame();
        wxGetApp().SetTopWindow(m_pMain);
        m_pMain->SetSize(1000, 750);
        m_pMain->Show();
        Pump();
        m_pMain->CreateStreamsPerspective(repos->GetReposNode());
        Pump();
        CPerspectivePtr active = m_pMain->GetActivePerspective();
        EXPECT_NE(active.GetPerspective(), nullptr);
        EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fFindInFiles);
        VWX::Services().Get<VWX::CStreamOpeners>().m_fFindInFiles(active, repos, L"main");
        CStreamSearchView* view = nullptr;
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                view = FindChild<CStreamSearchView>(m_pMain);
                return view && view->GetFindButton() && view->IsShownOnScreen();
            }));
        return view;
    }
    void Find(CStreamSearchView* view, const std::string& text)
    {
        view->GetFindCombo()->SetValue(VCM::CString::FromUTF8(text.c_str()));
        // Past the second of the last click or label change.
        m_nNow += 2;
        wxCommandEvent click(wxEVT_BUTTON, 20303);
        view->OnFind(click);
    }
    std::vector<std::string> Titles(CStreamSearchResultsNode* results)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < results->GetResults().GetCount(); ++i)
            titles.push_back(Utf8(results->GetResults()[i]->GetTitle()));
        return titles;
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0, m_nMain = 0;
    long long m_nNow = 1000;
    CFrame* m_pMain = nullptr;
};

TEST_F(StreamSearchTest, ASearchComesInBatchesAndEndsWithItsCount)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamSearchView* view = Open(repos);
    ASSERT_NE(view, nullptr);
    CStreamSearchResultsNode* results = view->GetResults();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(Utf8(results->GetTitle()), "Press 'Find All' to begin search");
    Find(view, "beta");
    EXPECT_TRUE(results->IsSearching());
    EXPECT_EQ(Utf8(results->GetTitle()), "Searching");
    ASSERT_TRUE(WaitUntil([&] { return !results->IsSearching(); }));
    EXPECT_EQ(Utf8(results->GetTitle()), "'beta' found in 3 files");
    const std::vector<std::string> titles = {"/a.txt (1 match)", "/d.txt (5 matches)",
                                             "/src/b.cpp (2 matches)"};
    EXPECT_EQ(Titles(results), titles);
    // Three lines at most under a file, numbered from 1.
    CNodePtr many = results->GetResults()[1];
    many->Refresh(0, true, false);
    ASSERT_EQ(many->GetChildren().GetCount(), 3);
    EXPECT_EQ(Utf8(many->GetChildren()[0]->GetTitle()), "1 : x beta");
    EXPECT_TRUE(PumpUntil([&] { return Utf8(view->GetFindButton()->GetLabel()) == "Find All"; }));
    EXPECT_TRUE(view->GetFindButton()->IsEnabled());
    SettleScreen(300);
    Screenshot(m_pMain, "find-in-files");
    EXPECT_EQ(CutShort(view), "");
    const std::vector<std::string> calls = {
        "start " + std::to_string(m_nMain) + " / beta (^.*\\..*$) 1", "next", "next", "released"};
    EXPECT_TRUE(WaitUntil([&] { return m_oServer.GetFileSearches().size() >= 4; }));
    EXPECT_EQ(m_oServer.GetFileSearches(), calls);
    // Without Match Case the server gets flag 1 (ignore case) and finds the lower-case text.
    m_oServer.SetSearchBatch(5);
    Find(view, "BETA");
    ASSERT_TRUE(WaitUntil([&] { return !results->IsSearching(); }));
    EXPECT_EQ(Utf8(results->GetTitle()), "'BETA' found in 3 files");
    EXPECT_EQ(m_oServer.GetFileSearches()[4],
              "start " + std::to_string(m_nMain) + " / BETA (^.*\\..*$) 1");
    // Match Case ticked: no flag, and only the file that holds the upper-case text matches.
    wxCheckBox* matchCase = nullptr;
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent)
    {
        for (wxWindow* child : parent->GetChildren())
        {
            if (auto* box = dynamic_cast<wxCheckBox*>(child);
                box && box->GetLabel() == "Match Case")
                matchCase = box;
            walk(child);
        }
    };
    walk(view);
    ASSERT_NE(matchCase, nullptr);
    matchCase->SetValue(true);
    EXPECT_TRUE(PumpUntil([&] { return Utf8(view->GetFindButton()->GetLabel()) == "Find All"; }));
    Find(view, "BETA");
    ASSERT_TRUE(WaitUntil([&] { return !results->IsSearching(); }));
    EXPECT_EQ(Titles(results), std::vector<std::string>{"/src/b.cpp (1 match)"});
    std::string last;
    for (const std::string& call : m_oServer.GetFileSearches())
        if (call.rfind("start ", 0) == 0)
            last = call;
    EXPECT_EQ(last, "start " + std::to_string(m_nMain) + " / BETA (^.*\\..*$) 0");
    matchCase->SetValue(false);
    // The texts are remembered, newest first, and offered at once.
    VCM::CString saved;
    CDlgConfig(L"File Search", 0, 0).Read(L"FindTexts", &saved);
    EXPECT_EQ(Utf8(saved), "BETA`beta");
    EXPECT_EQ(Utf8(view->GetFindCombo()->GetString(0)), "BETA");
}

TEST_F(StreamSearchTest, ADoubleClickOpensTheEditorAtTheLineOrFindsFromTheTop)
{
    // The editor as the maker gets it; nothing is shown.
    std::vector<TEditorRequest> requests;
    VWX::Services().Get<VWX::CViewMakers>().m_fEditor =
        [&requests](const TEditorRequest& request) -> IWndDetail*
    {
        requests.push_back(request);
        return nullptr;
    };
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamSearchView* view = Open(repos);
    ASSERT_NE(view, nullptr);
    CStreamSearchResultsNode* results = view->GetResults();
    Find(view, "beta");
    ASSERT_TRUE(WaitUntil([&] { return !results->IsSearching(); }));
    CStreamSearchResultsTreeView* tree = view->GetResultsView();
    ASSERT_TRUE(PumpUntil([&] { return results->GetResults().GetCount() == 3; }));
    CNodePtr file = results->GetResults()[1];
    file->Refresh(0, true, false);
    ASSERT_EQ(file->GetChildren().GetCount(), 3);
    CNodePtr line = file->GetChildren()[1];
    tree->Refresh(CNodePtr(results), true);
    tree->Expand(tree->GetItemFromNode(file));
    ASSERT_TRUE(PumpUntil([&] { return tree->IsShownOnScreen(); }));
    // The line's item is read once the events ran: a refresh among them may have made it again.
    const wxTreeItemId item = tree->GetItemFromNode(line);
    ASSERT_TRUE(item.IsOk());
    wxRect rect;
    ASSERT_TRUE(tree->GetBoundingRect(item, rect, true));
    wxUIActionSimulator mouse;
    mouse.MouseMove(tree->ClientToScreen(rect.GetPosition() + wxPoint(5, rect.height / 2)));
    Pump(5);
    mouse.MouseDblClick();
    // Once the revision came, a new page with the editor at line 2, finding "beta" there.
    ASSERT_TRUE(
        PumpUntil([&] { return !requests.empty() && !requests.back().m_strTip.IsEmpty(); }));
    EXPECT_EQ(Utf8(requests.back().m_strTitle), "d.txt");
    EXPECT_EQ(Utf8(requests.back().m_strFind), "beta");
    EXPECT_EQ(requests.back().m_nLine, 2u);
    EXPECT_FALSE(tree->GetNodeToOpen().IsOk());
    // A file row finds from the top, through a node of its own.
    requests.clear();
    tree->SetNodeToOpen(file);
    EXPECT_NE(tree->GetNodeToOpen().GetNode(), file.GetNode());
    ASSERT_TRUE(
        PumpUntil([&] { return !requests.empty() && !requests.back().m_strTip.IsEmpty(); }));
    EXPECT_EQ(requests.back().m_nLine, 0u);
    EXPECT_EQ(Utf8(requests.back().m_strFind), "beta");
}

TEST_F(StreamSearchTest, StopEndsAtTheBatchBoundaryAndAClickWithinASecondIsIgnored)
{
    m_oServer.SetSearchBatch(1);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamSearchView* view = Open(repos);
    ASSERT_NE(view, nullptr);
    CStreamSearchResultsNode* results = view->GetResults();
    Find(view, "beta");
    ASSERT_TRUE(results->IsSearching());
    EXPECT_TRUE(PumpUntil([&] { return Utf8(view->GetFindButton()->GetLabel()) == "Stop Find"; }));
    // Within the second of the label's change: ignored.
    wxCommandEvent click(wxEVT_BUTTON, 20303);
    view->OnFind(click);
    EXPECT_TRUE(results->IsSearching());
    m_nNow += 2;
    view->OnFind(click);
    ASSERT_TRUE(WaitUntil([&] { return !results->IsSearching(); }));
    EXPECT_EQ(Utf8(results->GetTitle()), "Search cancelled");
    // The batch in flight was still taken in.
    EXPECT_GE(results->GetResults().GetCount(), 1);
    EXPECT_LT(results->GetResults().GetCount(), 3);
    EXPECT_TRUE(WaitUntil([&] { return m_oServer.GetFileSearches().back() == "released"; }));
}

TEST_F(StreamSearchTest, AnOldServerOffersNoSearch)
{
    m_oServer.PresentVersion(2013, 1, 0);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamSearchView* view = Open(repos);
    ASSERT_NE(view, nullptr);
    CStreamSearchResultsNode* results = view->GetResults();
    Find(view, "beta");
    EXPECT_FALSE(results->IsSearching());
    EXPECT_EQ(Utf8(results->GetTitle()), "The server cannot search files");
    EXPECT_TRUE(m_oServer.GetFileSearches().empty());
}

TEST_F(StreamSearchTest, ARefusedStartAndALostConnectionEndTheSearch)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamSearchView* view = Open(repos);
    ASSERT_NE(view, nullptr);
    CStreamSearchResultsNode* results = view->GetResults();
    TPeerFault refuse;
    refuse.m_nType = 55;
    refuse.m_nCode = 0;
    refuse.m_nResult = 1;
    m_oServer.AddFault(refuse);
    Find(view, "beta");
    EXPECT_FALSE(results->IsSearching());
    EXPECT_EQ(Utf8(results->GetTitle()), "The server refused the search");
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            return !m_oServer.GetFileSearches().empty() &&
                   m_oServer.GetFileSearches().back() == "released";
        }));
    // The connection lost while a batch is asked for: the search ends and says so.
    TPeerFault drop;
    drop.m_nType = 55;
    drop.m_nCode = 1;
    drop.m_eAction = TPeerFault::DROP;
    m_oServer.AddFault(drop);
    Find(view, "beta");
    ASSERT_TRUE(WaitUntil([&] { return !results->IsSearching(); }));
    const std::string title = Utf8(results->GetTitle());
    EXPECT_TRUE(title == "Failed to go online" || title == "Server error during search") << title;
}

// A compare panel as the compare tool would make it: it records the points it got.
class CTestComparePanel : public wxPanel, public IWndDetail
{
public:
    CTestComparePanel(wxWindow* parent, CPerspectivePtr psp)
        : wxPanel(parent, wxID_ANY), IWndDetail(psp, WND_STREAM_COMPARE, false)
    {
    }
    wxWindow* GetWxWnd() override { return this; }
};

TEST_F(StreamSearchTest, TheCompareNodeBuildsANewPanelOnItsPointsEachTimeItOpens)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Without the compare tool's panel the stream's Compare With is disabled.
    CStreamNodePtr main = repos->GetStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    EXPECT_FALSE(main->OnTreeUpdateUI(20141));
    std::vector<std::string> made;
    VWX::Services().Get<VWX::CViewMakers>().m_fComparePanel =
        [&made](wxWindow* parent, CPerspectivePtr psp, CReposNodeFactory*, const VCM::CString& left,
                const VCM::CString& right) -> IWndDetail*
    {
        made.push_back(Utf8(left) + "|" + Utf8(right));
        return new CTestComparePanel(parent, psp);
    };
    EXPECT_TRUE(main->OnTreeUpdateUI(20141));
    CStreamCompareNodePtr node = repos->GetStreamCompareNode(L"main", L"main^7");
    ASSERT_TRUE(node.IsOk());
    EXPECT_EQ(Utf8(node->GetTitle()), "Stream Comparer");
    EXPECT_EQ(node->GetDisplayWndType(), 16);
    CDlgConfig(L"StreamGettingStarted", 0, 0).Write(L"show", false);
    m_pMain = StartRealFrame();
    wxGetApp().SetTopWindow(m_pMain);
    m_pMain->SetSize(900, 600);
    m_pMain->Show();
    Pump();
    m_pMain->CreateStreamsPerspective(repos->GetReposNode());
    Pump();
    CPerspectivePtr active = m_pMain->GetActivePerspective();
    ASSERT_NE(active.GetPerspective(), nullptr);
    for (int i = 0; i < 2; ++i)
    {
        IWndDetail* panel = node->GetDisplayWnd(active, nullptr, 0);
        ASSERT_NE(panel, nullptr);
        panel->GetWxWnd()->Destroy();
    }
    // The stream's command: its path and an empty right side.
    VWX::Services().Get<VWX::CStreamOpeners>().m_fCompare(active, repos, L"main");
    Pump();
    const std::vector<std::string> expected = {"main|main^7", "main|main^7", "main|"};
    EXPECT_EQ(made, expected);
}

// The kinds the family declares itself come with their rows: installed, each is made by its
// factory (a stream's or the repository's) through a maker, on one row however many of the
// family's install functions registered it.
TEST(StreamsNodeRowsTest, EveryKindTheFamilyDeclaresHasOneRowAndAMaker)
{
    VWX::InstallStreamsWindows(VWX::Services());
    ExpectOneRowAndAMakerEach({
        {VWX::NODE_STREAM_DEL_FOLDER, true},
        {VWX::NODE_MANAGE_COMPONENTS, true},
        {VWX::NODE_LINKED_FOLDERS_COMPONENT, true},
        {VWX::NODE_LINKED_FOLDER_COMPONENT, true},
        {VWX::NODE_STREAM_SEARCH, false},
        {VWX::NODE_STREAM_SEARCH_RESULTS, false},
        {VWX::NODE_STREAM_SEARCH_RESULT_FILE, false},
        {VWX::NODE_STREAM_SEARCH_RESULT_FILE_LINE, false},
    });
}

} // namespace
} // namespace TARNIX::TEST
