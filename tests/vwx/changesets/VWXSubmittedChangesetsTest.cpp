// The changesets submitted to streams, against the stateful test server: a stream's History and
// its rows, a changeset's items, the menus by server version and access, merging one changeset
// (refused into its own stream unless forced) and several (oldest first, a failure in between
// leaving the others merged, one summary), the repository's All Changesets narrowed on the
// server, and the History and a changeset's items in the real main window.

#include "common/TestTempDir.h"
#include "peer/PeerScript.h"
#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlgData.h"
#include "vwxchangesets/VWXFileHistoryNodes.h"
#include "vwxchangesets/VWXSubmittedChangesetNodes.h"

#include "VWXChangesetsTestText.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace TARNIX::VWX
{
void InstallStreamsWindows(VWX::CServices& services);
void InstallChangesetsWindows(VWX::CServices& services);
void InstallProjectsWindows(VWX::CServices& services);
// The workspace family's "Get Files", as the program's start-up installs it.
void InstallGetFiles(VWX::CServices& services);
} // namespace TARNIX::VWX
namespace TARNIX::VWC
{
void InstallCompareTool(VWX::CServices& services);
} // namespace TARNIX::VWC

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The ids of a finalised menu, "-" for a separator, "[" and "]" around a sub-menu.
std::string MenuIds(wxMenu& menu)
{
    std::string out;
    for (wxMenuItem* item : menu.GetMenuItems())
    {
        if (!out.empty())
            out += " ";
        if (item->IsSeparator())
            out += "-";
        else if (item->GetSubMenu())
            out += "[" + MenuIds(*item->GetSubMenu()) + "]";
        else
            out += std::to_string(item->GetId());
    }
    return out;
}

// The list shown in the window with that many rows; null when there is none.
wxListCtrl* ShownList(wxWindow* top, int rows)
{
    wxWindowList stack = top->GetChildren();
    while (!stack.empty())
    {
        wxWindow* window = stack.front();
        stack.pop_front();
        auto* list = dynamic_cast<wxListCtrl*>(window);
        if (list && list->IsShownOnScreen() && list->GetItemCount() == rows)
            return list;
        for (wxWindow* child : window->GetChildren())
            stack.push_back(child);
    }
    return nullptr;
}

std::string FinalMenu(CNodePtr node, CNodePtr parent, bool list)
{
    CCommonMenu menu(nullptr, false, false, list);
    if (list && parent.IsOk())
        node->PopulateListMenu(menu);
    else
        node->PopulateTreeMenu(menu);
    menu.Finalise(node, parent, nullptr);
    return MenuIds(menu);
}

TEST(SubmittedChangesetTexts, TreeTextColumnsImagesAndOrder)
{
    struct TCase
    {
        const wchar_t* description;
        bool merge;
        std::string tree;
        std::string column;
        int image;
    };
    const std::wstring longLine(100, L'x');
    const TCase cases[] = {
        {L"fix the build\nsecond line", false, "7 [fix the build]", "fix the build", 28},
        {L"\nstarts with a break", false, "7", "", 28},
        {L"", true, "7", "", 100},
        {longLine.c_str(), false, "7 [" + std::string(64, 'x') + "]", std::string(64, 'x'), 28},
    };
    for (const TCase& c : cases)
    {
        VRO::TChange change;
        change.m_nChangeID = 7;
        change.m_strChangeID = L"7";
        change.m_strDescription = c.description;
        change.m_strClientName = L"ws-1";
        change.m_bIsMergeChange = c.merge;
        CSubmittedChangesetNode node(nullptr, change);
        EXPECT_EQ(Text(node.GetTreeTxt()), c.tree);
        EXPECT_EQ(Text(node.GetTitle()), "Details of change " + c.tree);
        EXPECT_EQ(Text(node.GetListColTxt(CChangesetNode::N_DESC_COL)), c.column);
        EXPECT_EQ(Text(node.GetListColTxt(CChangesetNode::N_CLIENT_COL)), "ws-1");
        EXPECT_EQ(Text(node.GetListColTxt(CSubmittedChangesetNode::N_STREAM_COL)), "Unknown");
        EXPECT_EQ(node.GetTreeImage(false), static_cast<EImageId>(c.image));
        // Nothing is connected: nothing to enable, and no children but the offline view.
        for (unsigned int id : {20106u, 20141u, 20154u, 20164u, 20192u, 20193u, 20204u})
            EXPECT_FALSE(node.OnTreeUpdateUI(id)) << id;
        VCM::CArray<CNodePtr> children;
        EXPECT_TRUE(node.DoRefreshEx(children));
        EXPECT_EQ(children.GetSize(), 0);
        EXPECT_TRUE(node.NeedsOnlineConnection());
    }

    // Numbers far apart order as numbers, never by a difference that wraps.
    VRO::TChange low, high;
    low.m_nChangeID = 1;
    high.m_nChangeID = 0xFFFFFFF0u;
    EXPECT_LT(SortChangesets(low, high), 0);
    EXPECT_GT(SortChangesets(high, low), 0);
    EXPECT_EQ(SortChangesets(low, low), 0);

    struct TItem
    {
        unsigned short kind;
        int image;
        bool revision; // "Revision" and "Modified" shown
    };
    for (const TItem& c : {TItem{0, 14, true}, TItem{1, 16, true}, TItem{2, 21, false},
                           TItem{3, 15, false}, TItem{4, 22, false}, TItem{9, 13, false}})
    {
        VRO::TChangeItem item;
        item.m_strChangeID = L"7";
        item.m_nType = c.kind;
        item.m_oPath.Parse(L"/src/a.c");
        item.m_nLocalNewRevision = 3;
        CChangesetItemNode node(nullptr, item);
        EXPECT_EQ(node.GetTreeImage(false), static_cast<EImageId>(c.image)) << c.kind;
        EXPECT_EQ(Text(node.GetListColTxt(CChangesetItemNode::N_FILE_COL)), "/src/a.c");
        EXPECT_EQ(Text(node.GetListColTxt(CChangesetItemNode::N_REVISION_COL)),
                  c.revision ? "3" : "");
        EXPECT_EQ(node.GetListColTxt(CChangesetItemNode::N_MODIFIED_COL).IsEmpty(), !c.revision);
        EXPECT_EQ(Text(node.GetListColTxt(CChangesetItemNode::N_RENAME_COL)), "");
        VRO::TChangeItem out;
        EXPECT_TRUE(node.GetChangeItem(out));
        // Offline: no target, so no menu and nothing handled.
        EXPECT_FALSE(node.GetFileNode().IsOk());
        EXPECT_FALSE(node.OnTreeCmd(20105, CPerspectivePtr()));
    }
}

class SubmittedChangesetsTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallStreamsWindows(VWX::Services());
        InstallChangesetsWindows(VWX::Services());
        VWC::InstallCompareTool(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_nDev = m_oModel.AddStream(m_nRepos, "dev", m_nMain);
        // History shows with bit 0x20.
        m_oModel.SetReposAccess(m_nRepos, 0x122);
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        // 1 adds a.txt, 2 x.txt, 3 edits a.txt, 4 adds a folder and b.txt in it.
        Submit(m_nMain, "add a", {Add("/a.txt", TModelItemKind::ADD_FILE, "one\n")});
        Submit(m_nMain, "add x\nwith more", {Add("/x.txt", TModelItemKind::ADD_FILE, "x\n")});
        Submit(m_nMain, "edit a", {Edit("/a.txt", 1, "two\n")});
        Submit(m_nMain, "add src",
               {Add("/src", TModelItemKind::ADD_FOLDER),
                Add("/src/b.txt", TModelItemKind::ADD_FILE, "b\n")});
        m_oServer.Start();
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            if (!IsMessageBox(dialog))
                return static_cast<int>(wxID_NONE);
            // Whichever of the two box readers a batch of tests sees, as UTF-8.
            const std::string text = Text(wxString(BoxText(dialog)));
            m_aBoxes.push_back(text);
            return static_cast<int>(text.rfind("Do you want Tarnix", 0) == 0 ? wxID_YES : wxID_OK);
        };
        VWX::Services().Get<VWX::CStreamPickerMakers>().SetDialogs(
            [this](wxWindow*, CReposNodeFactory*, unsigned int& streamID)
            {
                streamID = m_nChosen;
                return static_cast<int>(wxID_OK);
            },
            nullptr);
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
    static TModelSubmitItem Add(const char* path, TModelItemKind kind, const char* text = "")
    {
        TModelSubmitItem item;
        item.m_eKind = kind;
        item.m_strPath = path;
        item.m_strContent = text;
        item.m_strType = kind == TModelItemKind::ADD_FILE ? "text/plain" : "";
        return item;
    }
    static TModelSubmitItem Edit(const char* path, uint32_t base, const char* text)
    {
        TModelSubmitItem item = Add(path, TModelItemKind::EDIT_FILE, text);
        item.m_nBase = base;
        item.m_strType = "text/plain";
        return item;
    }
    // Keeps the changeset's number, by the order of submits (m_aIDs[0] the first).
    void Submit(uint32_t stream, const char* description,
                const std::vector<TModelSubmitItem>& items)
    {
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(stream, "alice", description, items, result, why)) << why;
        m_aIDs.push_back(result.m_nChange);
    }
    // The change ID text of the n-th submit (1 the first).
    wxString ID(int n) const { return wxString::Format(L"%u", m_aIDs[n - 1]); }
    std::string IDText(int n) const { return std::to_string(m_aIDs[n - 1]); }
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
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos &&
                       repos->GetReposAccess() != 0;
            }));
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }
    // The History of the stream, listed.
    CNode* History(CReposNodeFactory* repos, uint32_t streamID)
    {
        if (!repos->GetStreamNode(streamID).IsOk())
            return nullptr;
        CNode* streamNode = repos->FindStreamFactory(streamID)->FindKeptNode(NODE_STREAM);
        streamNode->Refresh(0, true, false);
        for (int i = 0; i < streamNode->GetChildren().GetSize(); ++i)
            if (streamNode->GetChildren()[i].GetType() == NODE_ARCHIVED_CHANGESETS)
            {
                CNode* history = streamNode->GetChildren()[i].GetNode();
                history->Refresh(0, true, false);
                return history;
            }
        return nullptr;
    }
    static std::string Rows(CNode* list)
    {
        std::string out;
        for (int i = 0; i < list->GetChildren().GetSize(); ++i)
            out += (out.empty() ? "" : "|") + Text(list->GetChildren()[i]->GetTreeTxt());
        return out;
    }
    CNodePtr Row(CNode* list, const wxString& changeID)
    {
        for (int i = 0; i < list->GetChildren().GetSize(); ++i)
        {
            CNodePtr row = list->GetChildren()[i];
            if (row.GetType() == NODE_CHANGESET &&
                static_cast<CChangesetNode*>(row.GetNode())->GetChangeID() ==
                    VCM::CString(changeID))
                return row;
        }
        return CNodePtr();
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    CModalHook m_oHook;
    std::vector<std::string> m_aBoxes; // the messages of the boxes shown, in order
    uint32_t m_nRepos = 0, m_nMain = 0, m_nDev = 0;
    std::vector<uint32_t> m_aIDs; // the changesets submitted, in order
    unsigned int m_nChosen = 0;   // what the stream selection answers
};

TEST_F(SubmittedChangesetsTest, HistoryRowsItemsAndMenus)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* history = History(repos, m_nMain);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(Text(history->GetTreeTxt()), "History");
    EXPECT_EQ(Text(history->GetListColHeader(0)) + "," + Text(history->GetListColHeader(3)),
              "Ref No,Date");
    const std::string rows = Rows(history);
    // In the order the server sends them: newest first.
    EXPECT_EQ(rows, IDText(4) + " [add src]|" + IDText(3) + " [edit a]|" + IDText(2) + " [add x]|" +
                        IDText(1) + " [add a]");
    CNodePtr third = Row(history, ID(3));
    ASSERT_TRUE(third.IsOk());
    EXPECT_EQ(Text(third->GetListColTxt(CSubmittedChangesetNode::N_STREAM_COL)), "main");

    // Listed again, the same node with an equal record stays clean.
    auto* node = static_cast<CChangesetNode*>(third.GetNode());
    node->SetDirty(false);
    Pump();
    history->Refresh(0, true, false);
    EXPECT_EQ(Row(history, ID(3)).GetNode(), node);

    // The items of changeset 4: a folder and a file, asked for once.
    CNodePtr fourth = Row(history, ID(4));
    ASSERT_TRUE(fourth.IsOk());
    const int before = m_oServer.GetChangeItemLists();
    fourth->Refresh(0, true, false);
    EXPECT_EQ(m_oServer.GetChangeItemLists(), before + 1);
    EXPECT_TRUE(m_oServer.GetUnhandled().empty());
    ASSERT_EQ(fourth->GetChildren().GetSize(), 2);
    EXPECT_EQ(Text(fourth->GetListColHeader(3)), "Rename Path");
    auto* folder = static_cast<CChangesetItemNode*>(fourth->GetChildren()[0].GetNode());
    auto* file = static_cast<CChangesetItemNode*>(fourth->GetChildren()[1].GetNode());
    EXPECT_EQ(Text(folder->GetListColTxt(0)), "/src");
    EXPECT_EQ(folder->GetTreeImage(false), static_cast<EImageId>(21));
    EXPECT_EQ(Text(file->GetListColTxt(0)) + " " + Text(file->GetListColTxt(1)), "/src/b.txt 1");
    EXPECT_EQ(file->GetTreeImage(false), static_cast<EImageId>(14));

    // The tree's menu keeps what the node enables (between the common entries); in the History
    // list the list adds Compare. Custom actions have no dialog here; of Create only Stream
    // From (the stream wizard) is there, and Get Files is not offered.
    EXPECT_EQ(FinalMenu(third, CNodePtr(), false),
              "20118 20126 20127 20128 - 20193 20106 - [20140] - [20192] - 20164 20166");
    EXPECT_EQ(FinalMenu(third, CNodePtr(history), true),
              "20118 20126 20127 20128 - 20141 - 20193 20106 - [20140] - [20192] - 20164 20166");
    // Update-UI never asks the server.
    const int lists = m_oServer.GetChangeItemLists();
    for (unsigned int id : {20106u, 20141u, 20164u, 20192u, 20193u})
        (void)third->OnTreeUpdateUI(id);
    EXPECT_EQ(m_oServer.GetChangeItemLists(), lists);

    // Compare with Previous: the next row listed is the previous changeset; the last row
    // compares against nothing, and the History node itself is no point.
    auto* list = static_cast<CArchivedChangesetsNode*>(history);
    VCM::CString left, right;
    list->PreviousComparePoints(L"main", third, left, right);
    EXPECT_EQ(Text(left) + " " + Text(right), "main^" + IDText(2) + " main^" + IDText(3));
    list->PreviousComparePoints(L"main", fourth, left, right);
    EXPECT_EQ(Text(left) + " " + Text(right), "main^" + IDText(3) + " main^" + IDText(4));
    list->PreviousComparePoints(L"main", Row(history, ID(1)), left, right);
    EXPECT_EQ(Text(left) + "|" + Text(right), "main^" + IDText(1) + "|");
    EXPECT_EQ(Text(CArchivedChangesetsNode::ComparePoint(L"main", CNodePtr(history))), "");
    EXPECT_TRUE(history->OnChildListUpdateUI(20141, third)) << "the server is 2010.1 or later";

    // Several rows: Compare only for exactly two changesets, Merge Changes To always.
    VCM::CArray<CNodePtr> two, three;
    two.Add(third);
    two.Add(fourth);
    three.Add(third);
    three.Add(fourth);
    three.Add(Row(history, ID(1)));
    EXPECT_TRUE(history->OnListMultiUpdateUI(20141, two));
    EXPECT_FALSE(history->OnListMultiUpdateUI(20141, three));
    EXPECT_TRUE(history->OnListMultiUpdateUI(20193, three));
}

// An item row stands for the stream's node of its folder or file revision: a folder row for
// the stream's folder, and a file row's commands are on for the tool bar and the keys as soon
// as the row is asked, without its menu ever opened (the lookup follows the ask, outside it).
TEST_F(SubmittedChangesetsTest, ItemRowsStandForTheStreamsFolderAndFileWithoutTheirMenu)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* history = History(repos, m_nMain);
    ASSERT_NE(history, nullptr);
    CNodePtr fourth = Row(history, ID(4));
    ASSERT_TRUE(fourth.IsOk());
    fourth->Refresh(0, true, false);
    ASSERT_EQ(fourth->GetChildren().GetSize(), 2);
    auto* folder = static_cast<CChangesetItemNode*>(fourth->GetChildren()[0].GetNode());
    auto* file = static_cast<CChangesetItemNode*>(fourth->GetChildren()[1].GetNode());
    ASSERT_EQ(Text(folder->GetListColTxt(0)), "/src");

    // The commands the row enables, asked as the tool bar asks them.
    const auto enabled = [](CNode* node)
    {
        std::vector<unsigned int> ids;
        for (unsigned int id = 20100; id < 20400; ++id)
            if (node->OnListUpdateUI(id))
                ids.push_back(id);
        return ids;
    };
    EXPECT_TRUE(enabled(file).empty()) << "nothing known yet, nothing waited for";
    ASSERT_TRUE(WaitUntil([&] { return !enabled(file).empty(); })) << "the lookup follows the ask";
    CNodePtr revision = file->GetFileNode();
    ASSERT_TRUE(revision.IsOk());
    EXPECT_EQ(enabled(file), enabled(revision.GetNode()));

    CNodePtr stream = folder->GetFileNode();
    ASSERT_TRUE(stream.IsOk()) << "the folder has its stream node";
    EXPECT_EQ(stream.GetType(), NODE_STREAM_FOLDER);
    EXPECT_EQ(Text(stream->GetTreeTxt()), "src");
    EXPECT_EQ(enabled(folder), enabled(stream.GetNode()));
    EXPECT_FALSE(enabled(folder).empty());
    EXPECT_EQ(FinalMenu(CNodePtr(folder), CNodePtr(fourth), true),
              FinalMenu(stream, CNodePtr(fourth), true));
}

// Version From and Release From open the project sheets on the item the changeset's stream is
// linked to, with the changeset's number; a stream of no item says so.
TEST_F(SubmittedChangesetsTest, VersionAndReleaseFromOpenOnTheStreamsProjectItem)
{
    TModelProjectItem project;
    project.m_strName = "Web";
    const uint32_t projectID = m_oModel.Projects().Add(project);
    TModelProjectItem version;
    version.m_nType = 1;
    version.m_strName = "Version 2";
    version.m_nParent = projectID;
    version.m_nProject = projectID;
    version.m_nStream = m_nMain;
    const uint32_t versionID = m_oModel.Projects().Add(version);
    Submit(m_nDev, "on dev", {Add("/d.txt", TModelItemKind::ADD_FILE, "d\n")});
    // The project items' nodes; the sheets are replaced by recorders below.
    InstallProjectsWindows(VWX::Services());
    struct TOpened
    {
        const char* sheet;
        void* item;
        unsigned int change;
    };
    std::vector<TOpened> opened;
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewVersion =
        [&](wxWindow*, CStreamTypeNodePtr item, unsigned int change, unsigned int& newID)
    {
        opened.push_back({"version", item.GetNode(), change});
        newID = 0;
        return 5101;
    };
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewRelease =
        [&](wxWindow*, CStreamTypeNodePtr item, unsigned int change)
    {
        opened.push_back({"release", item.GetNode(), change});
        return 5101;
    };
    // A project administrator.
    m_oModel.SetReposAccess(m_nRepos, 0x122 | 0x1000000);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* history = History(repos, m_nMain);
    ASSERT_NE(history, nullptr);
    CNodePtr third = Row(history, ID(3));
    ASSERT_TRUE(third.IsOk());
    EXPECT_TRUE(third->OnTreeUpdateUI(20343));
    EXPECT_TRUE(third->OnTreeUpdateUI(20341));
    EXPECT_TRUE(third->OnTreeCmd(20343, CPerspectivePtr()));
    EXPECT_TRUE(third->OnTreeCmd(20341, CPerspectivePtr()));
    const unsigned int number =
        static_cast<CChangesetNode*>(third.GetNode())->GetChange().m_nServerRefNo;
    void* item = repos->GetStreamDataNode(versionID, false).GetNode();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(opened.size(), 2u) << ::testing::PrintToString(m_pFrame->Messages()) << " "
                                 << ::testing::PrintToString(m_oModel.Projects().GetCalls());
    EXPECT_STREQ(opened[0].sheet, "version");
    EXPECT_STREQ(opened[1].sheet, "release");
    for (const TOpened& one : opened)
    {
        EXPECT_EQ(one.item, item);
        EXPECT_EQ(one.change, number);
    }
    EXPECT_NE(number, 0u);

    CNode* dev = History(repos, m_nDev);
    ASSERT_NE(dev, nullptr);
    CNodePtr onDev = Row(dev, ID(5));
    ASSERT_TRUE(onDev.IsOk());
    EXPECT_TRUE(onDev->OnTreeCmd(20343, CPerspectivePtr()));
    EXPECT_EQ(opened.size(), 2u);
    ASSERT_FALSE(m_pFrame->Messages().empty());
    EXPECT_EQ(m_pFrame->Messages().back(),
              "ntf: You cannot create a version or release from a stream which is not a "
              "version, feature or release.");

    // Without the sheets the commands are not offered.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewVersion = nullptr;
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewRelease = nullptr;
    EXPECT_FALSE(third->OnTreeUpdateUI(20343));
    EXPECT_FALSE(third->OnTreeUpdateUI(20341));
}

// Version From and Release From are offered by servers from 2014.2.0 on, to a project
// administrator alone.
struct TCreateFromCase
{
    unsigned int major, minor, letter;
    unsigned int access;
    bool offered;
};

class CreateFromRuleTest : public SubmittedChangesetsTest,
                           public ::testing::WithParamInterface<TCreateFromCase>
{
};

TEST_P(CreateFromRuleTest, VersionAndReleaseFromNeedTheServerAndTheProjectAdministrationBit)
{
    const TCreateFromCase& c = GetParam();
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewVersion =
        [](wxWindow*, CStreamTypeNodePtr, unsigned int, unsigned int& newID)
    {
        newID = 0;
        return 5101;
    };
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewRelease = [](wxWindow*, CStreamTypeNodePtr,
                                                                   unsigned int) { return 5101; };
    m_oModel.SetReposAccess(m_nRepos, c.access);
    m_oServer.PresentVersion(c.major, c.minor, c.letter);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* history = History(repos, m_nMain);
    ASSERT_NE(history, nullptr);
    CNodePtr third = Row(history, ID(3));
    ASSERT_TRUE(third.IsOk());
    EXPECT_EQ(third->OnTreeUpdateUI(20343), c.offered);
    EXPECT_EQ(third->OnTreeUpdateUI(20341), c.offered);
    EXPECT_TRUE(third->OnTreeUpdateUI(20140)) << "Stream From keeps its own rule";
}

INSTANTIATE_TEST_SUITE_P(ByServerAndAccess, CreateFromRuleTest,
                         ::testing::Values(TCreateFromCase{2014, 2, 0, 0x1000122, true},
                                           TCreateFromCase{2016, 1, 1, 0x1000122, true},
                                           TCreateFromCase{2014, 1, 9, 0x1000122, false},
                                           TCreateFromCase{2016, 1, 1, 0x122, false}));

TEST_F(SubmittedChangesetsTest, OneChangesetMergesElsewhereAndIntoItselfOnlyForced)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* history = History(repos, m_nMain);
    ASSERT_NE(history, nullptr);
    CNodePtr first = Row(history, ID(1));
    ASSERT_TRUE(first.IsOk());

    m_nChosen = m_nMain;
    EXPECT_TRUE(first->OnTreeCmd(20193, CPerspectivePtr()));
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "You cannot merge a change into itself. Select another stream.");
    // Forced, the merge goes ahead: with no slow merge here it ends in its warning.
    EXPECT_TRUE(first->OnTreeCmd(20192, CPerspectivePtr()));
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            for (const std::string& message : m_pFrame->Messages())
                if (message == "warning: Failed to merge change '" + IDText(1) + "'.")
                    return true;
            return false;
        }));

    m_nChosen = m_nDev;
    EXPECT_TRUE(first->OnTreeCmd(20193, CPerspectivePtr()));
    EXPECT_TRUE(WaitUntil([&] { return m_oModel.IsMergedInto(m_nDev, m_aIDs[0]); }));
}

TEST_F(SubmittedChangesetsTest, SeveralChangesetsMergeOldestFirstPastAFailure)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* history = History(repos, m_nMain);
    ASSERT_NE(history, nullptr);
    // Picked newest first: 2 adds x.txt, 3 edits an a.txt dev does not have, 4 adds src.
    VCM::CArray<CNodePtr> picked;
    for (int n : {4, 3, 2})
        picked.Add(Row(history, ID(n)));
    m_nChosen = m_nDev;
    EXPECT_TRUE(history->OnListMultiCmd(20193, picked, CPerspectivePtr()));
    ASSERT_TRUE(WaitUntil([&] { return !m_aBoxes.empty(); }));
    EXPECT_TRUE(m_oModel.IsMergedInto(m_nDev, m_aIDs[1]));
    EXPECT_FALSE(m_oModel.IsMergedInto(m_nDev, m_aIDs[2]));
    EXPECT_TRUE(m_oModel.IsMergedInto(m_nDev, m_aIDs[3]));
    ASSERT_EQ(m_aBoxes.size(), 1u) << "one summary";
    EXPECT_EQ(m_aBoxes[0].rfind("Failed to quick merge change '" + IDText(3) + "'.", 0), 0u)
        << m_aBoxes[0];
    const auto dev = m_oModel.FindStream(m_nDev);
    ASSERT_TRUE(dev.has_value());
    EXPECT_EQ(dev->m_mFiles.count("/x.txt") + dev->m_mFiles.count("/src/b.txt"), 2u);

    // A row that is not a changeset stops it before anything is asked.
    VCM::CArray<CNodePtr> mixed;
    mixed.Add(Row(history, ID(1)));
    mixed.Add(CNodePtr(history));
    EXPECT_TRUE(history->OnListMultiCmd(20193, mixed, CPerspectivePtr()));
    EXPECT_FALSE(m_oModel.IsMergedInto(m_nDev, m_aIDs[0]));
    bool warned = false;
    for (const std::string& message : m_pFrame->Messages())
        warned |= message == "warning: Failed to merge selected changes. Not all selected items "
                             "are changesets.";
    EXPECT_TRUE(warned);
}

TEST_F(SubmittedChangesetsTest, AllChangesetsAreNarrowedByTheServer)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNodePtr all = repos->GetKeptNode(NODE_ARCHIVED_CHANGESETS_ALL);
    ASSERT_TRUE(all.IsOk());
    EXPECT_EQ(Text(all->GetTreeTxt()), "All Changesets");
    EXPECT_EQ(Text(all->GetListColHeader(4)), "Stream");
    all->Refresh(0, true, false);
    EXPECT_EQ(all->GetChildren().GetSize(), 4);
    EXPECT_EQ(Text(all->GetChildListColTxt(all->GetChildren()[0], 4)), "main");

    auto* filtered = dynamic_cast<IServerFilteredList*>(all.GetNode());
    ASSERT_NE(filtered, nullptr);
    filtered->SetServerFilterString(L"add");
    all->Refresh(0, true, false);
    EXPECT_EQ(Rows(all.GetNode()),
              IDText(4) + " [add src]|" + IDText(2) + " [add x]|" + IDText(1) + " [add a]");
    const std::vector<std::string> filters = m_oServer.GetChangesetFilters();
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0], "");
    EXPECT_EQ(filters[1], "add");
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST_F(SubmittedChangesetsTest, AnItemReachesItsRevisionWhichSavesWithoutLosingTheFile)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* history = History(repos, m_nMain);
    ASSERT_NE(history, nullptr);
    // Changeset 3 edited a.txt into its revision 2.
    CNodePtr third = Row(history, ID(3));
    ASSERT_TRUE(third.IsOk());
    third->Refresh(0, true, false);
    ASSERT_EQ(third->GetChildren().GetSize(), 1);
    auto* item = static_cast<CChangesetItemNode*>(third->GetChildren()[0].GetNode());
    EXPECT_FALSE(item->OnTreeUpdateUI(CFileHistoryRevNode::CMD_SAVE_AS))
        << "update-UI never looks the revision up";
    CNodePtr target = item->GetFileNode();
    ASSERT_TRUE(target.IsOk());
    ASSERT_EQ(target.GetType(), NODE_FILE_HISTORY_REV);
    EXPECT_EQ(item->GetFileNode().GetNode(), target.GetNode()) << "kept";
    auto* revision = static_cast<CFileHistoryRevNode*>(target.GetNode());
    EXPECT_EQ(Text(revision->GetListColTxt(0)) + " " + Text(revision->GetListColTxt(1)) + " " +
                  Text(revision->GetListColTxt(4)),
              IDText(3) + " 2 /a.txt");
    EXPECT_EQ(revision->GetTreeImage(false), static_cast<EImageId>(16));
    // The item's menu and enable rules are the revision's.
    EXPECT_EQ(FinalMenu(CNodePtr(item), CNodePtr(), false), FinalMenu(target, CNodePtr(), false));
    EXPECT_TRUE(item->OnTreeUpdateUI(CFileHistoryRevNode::CMD_COMPARE_PREVIOUS));

    // Save As replaces the chosen file with the server's bytes only once they have all come.
    const std::string chosen =
        std::string(wxString(wxGetApp().GetTempDirPath()).utf8_str()) + "/saved.txt";
    {
        std::ofstream(chosen, std::ios::binary) << "the user's own\n";
    }
    VWX::Services().Get<VWX::CFileHistoryHooks>().m_fSavePathAsker = [&](const VCM::CString&)
    { return VCM::CString(wxString::FromUTF8(chosen)); };
    EXPECT_TRUE(revision->OnTreeCmd(CFileHistoryRevNode::CMD_SAVE_AS, CPerspectivePtr()));
    EXPECT_EQ(ReadFile(chosen), "two\n");
    // A revision the server does not have fails and leaves the file alone.
    VRO::THistoryItem missing = revision->GetItem();
    missing.m_nRevision = 9;
    CFileHistoryRevNode gone(repos->FindStreamFactory(m_nMain), revision->GetFileID(),
                             revision->GetPath(), missing);
    {
        std::ofstream(chosen, std::ios::binary) << "the user's own\n";
    }
    EXPECT_FALSE(gone.Save());
    EXPECT_EQ(ReadFile(chosen), "the user's own\n");
    VWX::Services().Get<VWX::CFileHistoryHooks>().m_fSavePathAsker = nullptr;

    // Temporary revision files: private, one name item, two calls two files.
    const VCM::CString first = CFileHistoryBaseNode::GetTempFilePath(L"../../etc/a.txt");
    const VCM::CString second = CFileHistoryBaseNode::GetTempFilePath(L"../../etc/a.txt");
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(wxFileName(wxString(first)).GetPath(), wxString(wxGetApp().GetTempDirPath()));
    EXPECT_TRUE(wxString(first).EndsWith(L".a.txt"));
    struct stat info = {};
    ASSERT_EQ(::stat(wxString(first).fn_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Revision 1 is not compared with a previous one; the entries of other streams are blue.
    VRO::THistoryItem firstRevision = revision->GetItem();
    firstRevision.m_nRevision = 1;
    firstRevision.m_oPath = VCM::CFilePath();
    CFileHistoryRevNode oldest(nullptr, 3, revision->GetPath(), firstRevision);
    EXPECT_FALSE(oldest.OnTreeUpdateUI(CFileHistoryRevNode::CMD_COMPARE_PREVIOUS));
    EXPECT_EQ(Text(oldest.GetListColTxt(4)), "/a.txt") << "the history's path for revision 1";
    firstRevision.m_nRevision = 2;
    CFileHistoryRevNode later(nullptr, 3, revision->GetPath(), firstRevision);
    EXPECT_EQ(Text(later.GetListColTxt(4)), "");
    CFileHistoryParentStreamNode parent(nullptr, 3, revision->GetPath(), firstRevision);
    wxColour* colour = nullptr;
    ASSERT_TRUE(parent.GetListItemColour(colour));
    EXPECT_EQ(*colour, wxTheColourDatabase->Find(L"LIGHT BLUE"));
    EXPECT_EQ(parent.GetTreeImage(false), static_cast<EImageId>(31));
}

TEST_F(SubmittedChangesetsTest, TheHistoryAndAChangesetsItemsShowInTheMainWindow)
{
    // The test server keeps no merge links: the changeset window asks for none.
    for (const wchar_t* page : {L"MergedFrom", L"MergedTo"})
        VWX::Services().Get<VWX::CChangesetPageMakers>().SetMaker(page,
                                                                  CChangesetPageMakers::TMaker());
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CDlgConfig(L"StreamGettingStarted", 0, 0).Write(L"show", false);
    CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->SetSize(1000, 600);
    main->Show();
    Pump();
    main->CreateStreamsPerspective(repos->GetReposNode());
    Pump();
    CPerspectivePtr psp = main->GetActivePerspective();
    ASSERT_TRUE(psp.GetPerspective());
    CNode* history = History(repos, m_nMain);
    ASSERT_NE(history, nullptr);
    psp->OpenWindow(CNodePtr(history), 0, 0);
    wxListCtrl* list = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (list = ShownList(main, 4)) != nullptr; }));
    EXPECT_EQ(Text(list->GetItemText(0, 1)).empty(), false);
    SettleScreen(500);
    Screenshot(main, "changesets_stream_history");
    EXPECT_EQ(CutShort(list), "");

    CNodePtr fourth = Row(history, ID(4));
    ASSERT_TRUE(fourth.IsOk());
    psp->OpenWindow(fourth, 0, 0);
    wxListCtrl* items = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (items = ShownList(main, 2)) != nullptr; }));
    EXPECT_EQ(Text(items->GetItemText(1, 0)), "/src/b.txt");
    // The changeset window floats in a frame of its own, which the user makes larger.
    wxWindow* floating = wxGetTopLevelParent(items);
    ASSERT_NE(floating, main);
    floating->SetSize(900, 600);
    floating->Raise();
    floating->SendSizeEvent();
    main->Hide();
    SettleScreen(500);
    Screenshot(floating, "changesets_changeset_items");
    // The window's item list is the changeset window's own, laid out by it.
    EXPECT_GT(items->GetSize().GetHeight(), 100);
}

// "Get Files": the folder chosen, new or holding something (then asked about first), holds the
// stream as it was after the changeset (SHA-1 of every file against the model's bytes), and the
// temporary workspace made for it is gone again, after a Cancel of the question too.
TEST_F(SubmittedChangesetsTest, GetFilesWritesTheStreamAtTheChangesetIntoTheChosenFolder)
{
    InstallGetFiles(VWX::Services());
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* history = History(repos, m_nMain);
    ASSERT_NE(history, nullptr);
    CNodePtr third = Row(history, ID(3));
    CNodePtr fourth = Row(history, ID(4));
    ASSERT_TRUE(third.IsOk() && fourth.IsOk());
    EXPECT_TRUE(third->OnTreeUpdateUI(20204));
    VRW::CWorkspaceEnum* workspaces = repos->GetRepos()->GetWorkspaceEnum();
    ASSERT_NE(workspaces, nullptr);
    const int before = workspaces->GetCount();

    CTempDir folders;
    std::string chosen;
    VWX::Services().Get<VWX::CSubmittedChangesetHooks>().m_fFolderAsker =
        [&](wxWindow*, const VCM::CString& title)
    {
        EXPECT_EQ(Text(title), "Download Folder");
        return VCM::CString(wxString::FromUTF8(chosen));
    };
    // Every file below the folder with the SHA-1 of its bytes, folders as "/".
    std::function<void(const std::string&, const std::string&, std::map<std::string, std::string>&)>
        walk = [&](const std::string& root, const std::string& prefix,
                   std::map<std::string, std::string>& out)
    {
        for (const auto& entry : std::filesystem::directory_iterator(root))
        {
            const std::string name = prefix + "/" + entry.path().filename().string();
            if (entry.is_directory())
            {
                out[name] = "/";
                walk(entry.path().string(), name, out);
            }
            else
                out[name] = CPeerScript::Sha1(folders.ReadFile(entry.path().string()));
        }
    };
    auto content = [&](const std::string& root)
    {
        std::map<std::string, std::string> out;
        walk(root, "", out);
        return out;
    };
    const std::map<std::string, std::string> atThird = {{"/a.txt", CPeerScript::Sha1("two\n")},
                                                        {"/x.txt", CPeerScript::Sha1("x\n")}};
    std::map<std::string, std::string> atFourth = atThird;
    atFourth["/src"] = "/";
    atFourth["/src/b.txt"] = CPeerScript::Sha1("b\n");

    // A folder not there yet: made, filled, nothing asked.
    chosen = folders.Sub("new");
    EXPECT_TRUE(third->OnTreeCmd(20204, CPerspectivePtr()));
    EXPECT_EQ(content(chosen), atThird) << Joined(m_pFrame->Messages());
    EXPECT_TRUE(m_aBoxes.empty()) << m_aBoxes.front();
    const std::string told = "The 'main' files at changeset '" + IDText(3) +
                             "' have successfully downloaded to '" + chosen + "'.";
    const std::vector<std::string> shown = m_pFrame->Messages();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "ntf: " + told), shown.end()) << Joined(shown);
    EXPECT_EQ(workspaces->GetCount(), before) << "the temporary workspace is gone";

    // A folder holding one sub-folder and no files asks first; Cancel writes nothing.
    chosen = folders.Sub("full");
    ASSERT_EQ(::mkdir(chosen.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((chosen + "/mine").c_str(), 0700), 0);
    m_oHook.m_fAnswer = [this](wxDialog* dialog)
    {
        m_aBoxes.push_back(Text(wxString(BoxText(dialog))));
        return static_cast<int>(wxID_CANCEL);
    };
    EXPECT_TRUE(fourth->OnTreeCmd(20204, CPerspectivePtr()));
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "Files in this directory will be overwritten by Tarnix.");
    EXPECT_EQ(content(chosen), (std::map<std::string, std::string>{{"/mine", "/"}}));
    EXPECT_EQ(workspaces->GetCount(), before);
    // OK: the changeset's files beside what was there.
    m_oHook.m_fAnswer = [this](wxDialog* dialog)
    {
        m_aBoxes.push_back(Text(wxString(BoxText(dialog))));
        return static_cast<int>(wxID_OK);
    };
    EXPECT_TRUE(fourth->OnTreeCmd(20204, CPerspectivePtr()));
    EXPECT_EQ(m_aBoxes.size(), 2u);
    atFourth["/mine"] = "/";
    EXPECT_EQ(content(chosen), atFourth) << Joined(m_pFrame->Messages());
    EXPECT_EQ(workspaces->GetCount(), before);

    // Cancel in the directory chooser ends the command.
    chosen.clear();
    EXPECT_TRUE(third->OnTreeCmd(20204, CPerspectivePtr()));
    EXPECT_EQ(m_aBoxes.size(), 2u);
    EXPECT_TRUE(m_oServer.GetUnhandled().empty()) << Joined(m_oServer.GetUnhandled());
    VWX::Services().Get<VWX::CSubmittedChangesetHooks>().m_fFolderAsker = nullptr;
    // Nothing of the commands keeps the program waiting: its idle time serves the connections.
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }, 30));
}

// Cancel while the server holds the update's answer: the command ends at once with nothing
// told; the temporary workspace stays while its task waits for the server and goes once the
// task has let go of it.
TEST_F(SubmittedChangesetsTest, GetFilesCancelledWhileTheServerHoldsTheUpdateLeavesNoWorkspace)
{
    InstallGetFiles(VWX::Services());
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* history = History(repos, m_nMain);
    ASSERT_NE(history, nullptr);
    CNodePtr third = Row(history, ID(3));
    ASSERT_TRUE(third.IsOk());
    VRW::CWorkspaceEnum* workspaces = repos->GetRepos()->GetWorkspaceEnum();
    ASSERT_NE(workspaces, nullptr);
    const int before = workspaces->GetCount();
    CTempDir folders;
    const std::string chosen = folders.Sub("held");
    VWX::Services().Get<VWX::CSubmittedChangesetHooks>().m_fFolderAsker =
        [&](wxWindow*, const VCM::CString&) { return VCM::CString(wxString::FromUTF8(chosen)); };
    TPeerFault hold;
    hold.m_eAction = TPeerFault::HOLD;
    hold.m_nType = kTypeReposView;
    hold.m_nCode = 20; // the update
    m_oServer.AddFault(hold);
    auto waitWindow = []() -> wxDialog*
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window))
                if (dialog->IsShown() && dialog->GetTitle().StartsWith(L"Getting the files"))
                    return dialog;
        return nullptr;
    };
    bool cancelled = false;
    std::string cut = "not shown";
    wxTheApp->CallAfter(
        [&]
        {
            wxDialog* wait = nullptr;
            if (!WaitUntil([&] { return (wait = waitWindow()) && m_oServer.GetHeldCount() == 1; }))
                return;
            SettleScreen(300);
            cut = CutShort(wait);
            Screenshot(wait, "changesets_get_files_wait");
            wait->Raise();
            wait->SetFocus();
            Pump();
            wxUIActionSimulator().Char(WXK_ESCAPE);
            cancelled = true;
        });
    EXPECT_TRUE(third->OnTreeCmd(20204, CPerspectivePtr()));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(cut, "");
    EXPECT_EQ(waitWindow(), nullptr);
    EXPECT_EQ(workspaces->GetCount(), before + 1) << "kept while its task waits for the server";
    m_oServer.ReleaseHeld();
    EXPECT_TRUE(WaitUntil([&] { return workspaces->GetCount() == before; }, 30));
    for (const std::string& message : m_pFrame->Messages())
        EXPECT_EQ(message.find("successfully downloaded"), std::string::npos) << message;
    VWX::Services().Get<VWX::CSubmittedChangesetHooks>().m_fFolderAsker = nullptr;
    // Nothing of the commands keeps the program waiting: its idle time serves the connections.
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }, 30));
}

// What the user does while a stream's History waits for the server's held answer, with
// every gesture of the wait table (VWXWaitTestSupport.h).
TEST_F(SubmittedChangesetsTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    m_pFrame->Show();
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* history = History(repos, m_nMain);
    ASSERT_NE(history, nullptr);
    int made = 0; // changesets of their own
    const auto hold = [this](uint16_t code)
    {
        return [this, code]
        {
            TPeerFault fault;
            fault.m_eAction = TPeerFault::HOLD;
            fault.m_nType = kTypeReposView;
            fault.m_nCode = code;
            m_oServer.AddFault(fault);
        };
    };
    using G = TGesture;
    const std::vector<TWaitCase> cases = {
        {"the History's listing",
         nullptr,
         [&]
         {
             // A changeset the History has not listed yet: there after a listing that ran to
             // its end, not after a cancelled one.
             const std::string path = "/more" + std::to_string(++made) + ".txt";
             Submit(m_nMain, "one more", {Add(path.c_str(), TModelItemKind::ADD_FILE, "more\n")});
             hold(15)();
             history->Refresh(0, true, false);
             return Row(history, ID(int(m_aIDs.size()))).IsOk() ? 1 : 0;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         [&]
         {
             m_pFrame->Messages();
             m_aBoxes.clear();
         }},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace
} // namespace TARNIX::TEST
