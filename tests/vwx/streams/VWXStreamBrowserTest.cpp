// The stream browser against the stateful test server: a tree submitted to the model shows with
// its names and revisions through the repository's Streams node, the same folder and file
// listed again is the same node, Save As writes the server's bytes and modification time, the
// picker and the Streams perspective show the repository's streams.

#include "peer/PeerServer.h"
#include "vdb/VDBConnectTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxstreams/VWXStreamDelNodes.h"
#include "vwxstreams/VWXStreamFileNode.h"
#include "vwxstreams/VWXStreamFolderNode.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamRevision.h"
#include "vwxstreams/VWXStreamTreeCtrl.h"
#include "vwxstreams/VWXStreamTreeFactory.h"
#include "vwxstreams/VWXStreamsNode.h"
#include "vwxstreams/VWXStreamsPsp.h"
#include "vwxstreams/VWXStreamsStartup.h"

#include <gtest/gtest.h>
#include <wx/colour.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Text(const VCM::CString& text)
{
    return std::string(text.utf8_str());
}

// True when an item of the tree, at any depth, reads text.
bool TreeTextHas(wxTreeCtrl* tree, const std::string& text)
{
    std::function<bool(const wxTreeItemId&)> find = [&](const wxTreeItemId& item)
    {
        if (Text(tree->GetItemText(item)) == text)
            return true;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            if (find(child))
                return true;
        return false;
    };
    return tree->GetRootItem().IsOk() && find(tree->GetRootItem());
}

class StreamBrowserTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallStreamsWindows(VWX::Services());
        m_nAlice = m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_nDev = m_oModel.AddStream(m_nRepos, "dev", m_nMain);
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        m_oModel.AddFileType({"application/generic", "", "*.bin", "b"});
        Submit({Add("/src", TModelItemKind::ADD_FOLDER),
                Add("/a.txt", TModelItemKind::ADD_FILE, "hello\n"),
                Add("/src/b.txt", TModelItemKind::ADD_FILE, "bee\n")});
        Submit({Edit("/a.txt", 1, "hello again\n")});
        m_oServer.Start();
    }
    void TearDown() override
    {
        ForgetStreamRevisionCopies();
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
    void Submit(const std::vector<TModelSubmitItem>& items)
    {
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "test", items, result, why)) << why;
    }
    // The repository factory of Main, logged in to the test server.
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
    // "name:kind" of the node's children after a forced refresh.
    static std::string Children(CNode* node)
    {
        node->Refresh(0, true, false);
        std::string out;
        const VCM::CArray<CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            out += (out.empty() ? "" : " ") + Text(children[i]->GetTreeTxt()) + ":" +
                   std::to_string(children[i].GetType());
        return out;
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nAlice = 0, m_nRepos = 0, m_nMain = 0, m_nDev = 0;
};

TEST_F(StreamBrowserTest, SubmittedTreeShowsWithItsNamesAndRevisions)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamsNodePtr streams = repos->GetStreamsNode();
    ASSERT_TRUE(streams.IsOk());
    EXPECT_EQ(Text(streams->GetTreeTxt()), "Streams");
    EXPECT_NE(Children(streams.GetNode()).find("main:25"), std::string::npos)
        << m_oServer.GetUnhandled().size();

    CStreamNodePtr main = streams->FindStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    EXPECT_FALSE(streams->FindStreamNode(9999).IsOk());
    EXPECT_EQ(main->GetTreeImage(false), CStreamNode::IMAGE_STREAM);
    EXPECT_EQ(Text(main->GetListColHeader(0)), "Name");
    CStreamFolderNodePtr root(main->GetRootFolderNode());
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(Text(root->GetTreeTxt()), "Files");

    // Folders before files; the stream's own list is its root folder's.
    EXPECT_EQ(Children(main.GetNode()), "src:35 a.txt:27");
    EXPECT_EQ(Text(root->GetStatusText()), "1 Folders 1 Files");
    const VCM::CArray<CNodePtr> first = main->GetChildren();
    CStreamFileNodePtr a(first[1]);
    ASSERT_TRUE(a.IsOk());
    EXPECT_EQ(Text(a->GetRevisionColTxt()), "2");
    EXPECT_EQ(Text(a->GetFileTypeColTxt()), "text/plain");
    EXPECT_EQ(a->GetListItemColourEnum(), 0);

    // Listed again: the same nodes, each with the newer record.
    EXPECT_EQ(Children(main.GetNode()), "src:35 a.txt:27");
    EXPECT_EQ(main->GetChildren()[0]->GetID(), first[0]->GetID());
    EXPECT_EQ(main->GetChildren()[1]->GetID(), first[1]->GetID());

    CStreamFolderNodePtr src(first[0]);
    ASSERT_TRUE(src.IsOk());
    EXPECT_EQ(Children(src.GetNode()), "b.txt:27");
    EXPECT_EQ(Text(src->GetStatusText()), "1 Files");
    // Only folders in the tree.
    CNodePtr child;
    unsigned int pos = 0;
    EXPECT_FALSE(src->GetFirstTreeChildItem(child, pos));
    EXPECT_TRUE(main->GetFirstTreeChildItem(child, pos));
    EXPECT_EQ(child.GetType(), NODE_STREAM_FOLDER);

    // The stream node stays when removed; a file goes and is made anew.
    CStreamTreeFactory* factory = main->GetStreamFactory();
    const unsigned int mainID = main->GetID();
    factory->RemoveNode(main.GetNode());
    EXPECT_EQ(factory->GetStreamNode()->GetID(), mainID);
    const unsigned int bID = src->GetChildren()[0]->GetID();
    CStreamFileNodePtr b(src->GetChildren()[0]);
    const unsigned int bFile = b->GetFileID();
    ASSERT_NE(factory->FindKept(NODE_STREAM_FILE, bFile), nullptr);
    factory->RemoveNode(b.GetNode());
    EXPECT_EQ(factory->FindKept(NODE_STREAM_FILE, bFile), nullptr);
    EXPECT_NE(factory->FindKept(NODE_STREAM_FOLDER, src->GetFolderID()), nullptr);
    EXPECT_NE(Children(src.GetNode()), "");
    EXPECT_NE(src->GetChildren()[0]->GetID(), bID);
}

TEST_F(StreamBrowserTest, SaveAsWritesTheServersBytesAndTime)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamNodePtr main = repos->GetStreamsNode()->FindStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    Children(main.GetNode());
    CStreamFileNodePtr a(main->GetChildren()[1]);
    ASSERT_TRUE(a.IsOk());

    const std::string target = m_tHome.Sub("saved.txt");
    {
        std::ofstream old(target);
        old << "what was there";
    }
    VCM::CString offered, wildcard;
    VWX::Services().Get<VWX::CStreamFileHooks>().m_fSavePathAsker =
        [&](wxWindow*, const VCM::CString& name, const VCM::CString& filter, VCM::CString& path)
    {
        offered = name;
        wildcard = filter;
        path = VCM::CString(target.c_str());
        return true;
    };
    EXPECT_TRUE(a->OnTreeCmd(CMD_FILE_SAVE_AS, CPerspectivePtr()));
    EXPECT_EQ(Text(offered), "a.txt");
    EXPECT_EQ(Text(wildcard), "*.txt");
    // The download runs in the background; the window keeps answering meanwhile.
    EXPECT_TRUE(WaitUntil([&] { return Read(target) == "hello again\n"; })) << Read(target);
    struct stat info = {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(static_cast<long>(info.st_mtime), a->GetFile().m_tModified.GetUTC());

    // A revision the server does not have leaves the file as it was.
    VRO::TFile gone = a->GetFile();
    gone.m_nHeadRevision = 99;
    a->UpdateFile(gone);
    EXPECT_TRUE(a->OnTreeCmd(CMD_FILE_SAVE_AS, CPerspectivePtr()));
    auto reported = [&]
    {
        for (const std::string& message : m_pFrame->Messages())
            if (message.find("Failed to get Revision 99") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(reported));
    EXPECT_EQ(Read(target), "hello again\n");
    // Nothing of the download is left beside the file.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_tHome.Path()))
        entries += entry.path().filename().string().find(".tarnix-save") == 0;
    EXPECT_EQ(entries, 0);
}

TEST_F(StreamBrowserTest, PickerPagesAndThePerspective)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    auto* picker = new CStreamTreeCtrl(m_pFrame, repos->GetRepos(), 0, TStreamPickMode::STREAM, 0);
    m_pFrame->SetSize(500, 400);
    picker->SetSize(480, 380);
    m_pFrame->Show();
    Pump();
    EXPECT_TRUE(picker->IsEnabled());
    ASSERT_NE(picker->GetNormalPage(), nullptr);
    ASSERT_NE(picker->GetHierarchyPage(), nullptr);
    EXPECT_EQ(picker->GetPageCount(), 2u);
    // The first stream met: main's child dev sits beside it at the top and comes first.
    EXPECT_EQ(picker->GetStreamID(), m_nDev);
    EXPECT_EQ(Text(picker->GetStreamPath()), "dev");
    EXPECT_TRUE(picker->ValidateAndWarnUser(false));
    Screenshot(picker, "stream_tree_ctrl");
    // The Hierarchy page holds dev under main, whose child it is, and main alone at the top.
    {
        wxTreeCtrl* tree = picker->GetHierarchyPage();
        std::vector<std::string> rows;
        std::function<void(wxTreeItemId, std::string)> walk =
            [&](wxTreeItemId item, std::string indent)
        {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
                 child = tree->GetNextChild(item, cookie))
            {
                rows.push_back(indent + tree->GetItemText(child).utf8_string());
                walk(child, indent + "  ");
            }
        };
        walk(tree->GetRootItem(), "");
        EXPECT_EQ(rows, (std::vector<std::string>{"main", "  dev"}));
        picker->SetSelection(1);
        Screenshot(picker, "stream_tree_ctrl_hierarchy");
        picker->SetSelection(0);
    }
    EXPECT_EQ(CutShort(picker), "");

    // The root of the page is no answer.
    CModalHook hook;
    std::vector<wxString> texts;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        texts.push_back(box ? box->GetMessage() : wxString());
        return static_cast<int>(wxID_OK);
    };
    picker->GetNormalPage()->SelectItem(picker->GetNormalPage()->GetRootItem());
    EXPECT_FALSE(picker->ValidateAndWarnUser(false));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], L"You must select a stream for this operation");

    // The perspective creator is registered, and "show" false opens no page.
    EXPECT_TRUE(CFrame::HasPerspectiveCreator(PSP_STREAMS));
    CDlgConfig(L"StreamGettingStarted", 0, 0).Write(L"show", false);
    CReposNodePtr reposNode = repos->GetReposNode();
    auto* psp = new CStreamsPsp(m_pFrame, reposNode);
    EXPECT_EQ(Text(psp->GetNode()->GetTreeTxt()), "Streams");
    EXPECT_EQ(psp->GetReposNode()->GetID(), reposNode->GetID());
}

TEST_F(StreamBrowserTest, PlaceholderRowsAreLightBlueAndNeverChecked)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VRO::TChange change;
    change.m_nStreamID = m_nDev;
    change.m_strChangeID = L"dev";
    change.m_strDescription = L"child stream";
    CStreamPlaceholderNodePtr row = repos->GetStreamPlaceholderNode(change);
    ASSERT_TRUE(row.IsOk());
    change.m_strDescription = L"newer";
    EXPECT_EQ(repos->GetStreamPlaceholderNode(change)->GetID(), row->GetID());
    EXPECT_EQ(Text(row->GetListColTxt(1)), "newer");
    EXPECT_EQ(Text(row->GetTreeTxt()), "dev");
    EXPECT_FALSE(row->CanCheck(CNodePtr()));
    wxColour* colour = nullptr;
    ASSERT_TRUE(row->GetListItemColour(colour));
    EXPECT_EQ(colour->Red(), 191);
    EXPECT_EQ(colour->Green(), 216);
    EXPECT_EQ(colour->Blue(), 216);
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

class StreamNodeOfflineTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallStreamsWindows(VWX::Services());
    }
};

TEST_F(StreamNodeOfflineTest, RecordsImagesAndTheOfflineRoot)
{
    VWX::CReposNodeFactory repos(nullptr, nullptr);
    VWX::CStreamsNodePtr streams = repos.GetStreamsNode();
    ASSERT_TRUE(streams.IsOk());
    streams->Refresh(0, true, false);
    EXPECT_TRUE(streams->NeedsOnlineConnection());
    EXPECT_EQ(streams->GetChildren().GetSize(), 0);
    EXPECT_FALSE(streams->OnTreeUpdateUI(VWX::CStreamsNode::CMD_SHOW_HIERARCHY));
    EXPECT_FALSE(streams->FindStreamNode(5).IsOk());

    VRO::TStream stream;
    stream.m_nID = 5;
    stream.m_strName = L"main";
    stream.m_nRootFolderID = 9;
    VWX::CStreamNodePtr node = repos.GetStreamNode(stream);
    ASSERT_TRUE(node.IsOk());
    EXPECT_EQ(node->GetTreeImage(false), VWX::CStreamNode::IMAGE_STREAM);
    stream.m_nLockUserID = 3;
    EXPECT_EQ(repos.GetStreamNode(stream)->GetID(), node->GetID());
    EXPECT_EQ(node->GetTreeImage(false), VWX::CStreamNode::IMAGE_LOCKED);
    stream.m_nLockUserID = 0;
    repos.GetStreamNode(stream);
    EXPECT_EQ(node->GetTreeImage(false), VWX::CStreamNode::IMAGE_STREAM);
    EXPECT_EQ(node->GetChildStreamsCount(), 0);
    VWX::CStreamFolderNodePtr root(node->GetRootFolderNode());
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(root->GetFolderID(), 9u);
    root->Refresh(0, true, false);
    EXPECT_TRUE(root->NeedsOnlineConnection());
    EXPECT_EQ(Text(root->GetStatusText()), "0 Files");

    VRO::TStream folder;
    folder.m_nID = 6;
    folder.m_strName = L"A";
    folder.m_bIsFolder = true;
    VWX::CStreamNodePtr a = repos.GetStreamNode(folder);
    ASSERT_TRUE(a.IsOk());
    EXPECT_EQ(a->GetTreeImage(false), VWX::CStreamNode::IMAGE_FOLDER);
    EXPECT_FALSE(a->GetRootFolderNode().IsOk());
    EXPECT_EQ(a->GetListColCount(), 2);
    EXPECT_EQ(Text(a->GetListColHeader(0)), "Stream");
    EXPECT_EQ(Text(a->GetListColHeader(1)), "Description");
    EXPECT_TRUE(a->IncludeChildInTree(VWX::NODE_STREAM));
    EXPECT_FALSE(a->IncludeChildInTree(VWX::NODE_STREAM_FILE));
    EXPECT_TRUE(node->IncludeChildInTree(VWX::NODE_STREAM_FOLDER));
    EXPECT_FALSE(node->IncludeChildInTree(VWX::NODE_STREAM_FILE));
    EXPECT_FALSE(node->IncludeChildInList(VWX::NODE_ARCHIVED_CHANGESETS));
    EXPECT_TRUE(node->IncludeChildInList(VWX::NODE_STREAM_FILE));
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

class StreamFileCommandsTest : public StreamBrowserTest
{
protected:
    void TearDown() override { StreamBrowserTest::TearDown(); }
    // The stream main's file a.txt, listed.
    CStreamFileNodePtr FileA(CReposNodeFactory* repos)
    {
        CStreamNodePtr main = repos->GetStreamsNode()->FindStreamNode(m_nMain);
        if (!main.IsOk())
            return CStreamFileNodePtr();
        Children(main.GetNode());
        return CStreamFileNodePtr(main->GetChildren()[1]);
    }
    struct TOpened
    {
        std::string title;
        std::string content;
        std::string local;
        bool editable = true;
    };
    std::vector<TOpened> m_aOpened;
    void RecordEditors()
    {
        VWX::Services().Get<VWX::CViewMakers>().m_fEditor =
            [this](const TEditorRequest& request) -> IWndDetail*
        {
            m_aOpened.push_back({Text(request.m_strTitle), Read(Text(request.m_strTip)),
                                 Text(request.m_strTip), request.m_bFlag});
            return nullptr;
        };
    }
};

TEST_F(StreamFileCommandsTest, TheHeadRevisionOpensReadOnlyFromOneCopy)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamFileNodePtr a = FileA(repos);
    ASSERT_TRUE(a.IsOk());
    RecordEditors();
    auto* psp = new CStreamsPsp(m_pFrame, repos->GetReposNode());
    EXPECT_TRUE(a->OnTreeCmd(CMD_FILE_OPEN_EDITOR, CPerspectivePtr(psp)));
    ASSERT_TRUE(WaitUntil([&] { return m_aOpened.size() == 1; }));
    EXPECT_EQ(m_aOpened[0].title, "a.txt");
    EXPECT_EQ(m_aOpened[0].content, "hello again\n");
    EXPECT_FALSE(m_aOpened[0].editable);
    // In the program's own temporary folder, named after stream, revision and file.
    const std::string temp = Text(wxGetApp().GetTempDirPath());
    EXPECT_EQ(m_aOpened[0].local.compare(0, temp.size(), temp), 0) << m_aOpened[0].local;
    EXPECT_NE(m_aOpened[0].local.find("rev2"), std::string::npos) << m_aOpened[0].local;

    // Opened again: the same copy, without asking the server.
    EXPECT_TRUE(a->OnTreeCmd(CMD_FILE_OPEN_EDITOR, CPerspectivePtr(psp)));
    ASSERT_TRUE(WaitUntil([&] { return m_aOpened.size() == 2; }));
    EXPECT_EQ(m_aOpened[1].local, m_aOpened[0].local);

    // The display window: nothing at once while the copy for viewing comes in the background
    // (asked for again meanwhile, nothing more starts); then the editor on it, read-only.
    EXPECT_EQ(a->GetDisplayWnd(CPerspectivePtr(psp), nullptr, 0), nullptr);
    EXPECT_EQ(a->GetDisplayWnd(CPerspectivePtr(psp), nullptr, 0), nullptr);
    EXPECT_EQ(m_aOpened.size(), 2u);
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            a->GetDisplayWnd(CPerspectivePtr(psp), nullptr, 0);
            return m_aOpened.size() == 3;
        }));
    EXPECT_EQ(m_aOpened[2].content, "hello again\n");
    EXPECT_FALSE(m_aOpened[2].editable);
    EXPECT_EQ(a->GetDisplayWndType(), 5);

    // A copy for the system's default application can be neither written nor run.
    ASSERT_EQ(::chmod(m_aOpened[0].local.c_str(), 0755), 0);
    EXPECT_TRUE(MakeCopyReadOnly(VCM::CString(m_aOpened[0].local.c_str())));
    struct stat info = {};
    ASSERT_EQ(::stat(m_aOpened[0].local.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
}

TEST_F(StreamFileCommandsTest, UnlockAsksOncePerStreamAndReportsARefusal)
{
    TModelFileLock lock;
    lock.m_strUser = "bob";
    lock.m_strHost = "far";
    lock.m_strWorkspace = "bobs";
    lock.m_nFile = m_oModel.FindFileAt(m_nMain, "/a.txt")->m_nID;
    ASSERT_TRUE(m_oModel.LockFile(lock, true));
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamFileNodePtr a = FileA(repos);
    ASSERT_TRUE(a.IsOk());
    EXPECT_EQ(Text(a->GetLockedByColTxt()), "bob@far");
    EXPECT_EQ(a->GetTreeImage(false), CStreamFileNode::IMAGE_LOCKED);
    EXPECT_EQ(a->GetListItemColourEnum(), 3);

    CModalHook hook;
    int asked = 0;
    std::vector<wxString> warnings;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        const wxString text = box ? box->GetMessage() : dialog->GetTitle();
        if (text.Find(L"remove this file lock") != wxNOT_FOUND ||
            dialog->GetTitle() == L"File Unlock")
        {
            ++asked;
            return static_cast<int>(wxID_YES);
        }
        warnings.push_back(text);
        return static_cast<int>(wxID_OK);
    };
    EXPECT_TRUE(a->OnTreeCmd(CMD_FILE_UNLOCK, CPerspectivePtr()));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_oModel.GetFileLocks().empty());
    EXPECT_TRUE(warnings.empty());
    // Asked no more in this stream; the server has no lock left to remove.
    EXPECT_TRUE(a->OnTreeCmd(CMD_FILE_UNLOCK, CPerspectivePtr()));
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].Find(L"Failed to unlock file."), wxNOT_FOUND) << warnings[0];
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

class StreamsPerspectiveTest : public StreamBrowserTest
{
protected:
    CStreamsPsp* Open(CReposNodeFactory* repos)
    {
        auto* psp = new CStreamsPsp(m_pFrame, repos->GetReposNode());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(psp->GetWxWnd(), 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        psp->Populate();
        psp->GetWxWnd()->Show();
        m_pFrame->SetSize(900, 600);
        m_pFrame->Show();
        m_pFrame->Layout();
        psp->OnSize();
        Pump();
        return psp;
    }
};

TEST_F(StreamsPerspectiveTest, TheKeyboardWalksFromTheStreamsRootToAStreamsFiles)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CDlgConfig(L"StreamGettingStarted", 0, 0).Write(L"show", false);
    CStreamsPsp* psp = Open(repos);
    // Asked not to show, the getting-started page stays away.
    ASSERT_NE(psp->GetNotebook(), nullptr);
    EXPECT_EQ(psp->GetNotebook()->GetPageCount(), 0u);
    auto* tree = dynamic_cast<CStreamsPspCtrler*>(psp->GetCtrler());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Text(tree->GetItemText(tree->GetRootItem())), "Streams");

    tree->SetFocus();
    tree->SelectItem(tree->GetRootItem());
    Pump();
    wxUIActionSimulator keys;
    keys.Char(WXK_RIGHT); // open the root
    Pump();
    keys.Char(WXK_DOWN); // to the first stream
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            const wxTreeItemId item = tree->GetSelection();
            return item.IsOk() && tree->GetItemText(item) == L"main";
        }));
    keys.Char(WXK_RIGHT); // open main: its folders
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            const wxTreeItemId item = tree->GetSelection();
            return item.IsOk() && tree->IsExpanded(item);
        }));
    keys.Char(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([&] { return tree->GetItemText(tree->GetSelection()) == L"src"; }));
    // The folder's list shows in the notebook once the selection has rested.
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            m_oClock.AdvanceMs(100);
            return psp->GetNotebook()->GetPageCount() > 0;
        }));
    SettleScreen(500);
    Screenshot(m_pFrame, "streams_perspective");
    EXPECT_EQ(CutShort(tree), "");
}

TEST_F(StreamsPerspectiveTest, ModifierKeysChooseWhatADoubleClickOpens)
{
    // Without a key the file type's application, Shift the built-in editor, Ctrl (with or
    // without Shift) the system's default application.
    struct TCase
    {
        std::vector<int> keys;
        int type;
    };
    const TCase cases[] = {
        {{}, 1},
        {{WXK_SHIFT}, 0},
        {{WXK_CONTROL}, -1},
        {{WXK_CONTROL, WXK_SHIFT}, -1},
    };
    m_pFrame->Show();
    wxUIActionSimulator keys;
    for (const TCase& c : cases)
    {
        for (int key : c.keys)
            keys.KeyDown(key);
        Pump();
        EXPECT_EQ(CStreamFileCommands::ActivationEditorType(), c.type) << c.keys.size();
        for (int key : c.keys)
            keys.KeyUp(key);
        Pump();
    }

    // A Shift double click on a file's row opens the built-in editor on its head revision.
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    std::vector<std::string> opened;
    VWX::Services().Get<VWX::CViewMakers>().m_fEditor =
        [&](const TEditorRequest& request) -> IWndDetail*
    {
        opened.push_back(Read(Text(request.m_strTip)));
        return nullptr;
    };
    CDlgConfig(L"StreamGettingStarted", 0, 0).Write(L"show", false);
    CStreamsPsp* psp = Open(repos);
    CStreamNodePtr main = repos->GetStreamsNode()->FindStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    psp->OpenWindow(CNodePtr(main.GetNode()), 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return psp->GetNotebook()->GetPageCount() > 0; }));
    auto* list = dynamic_cast<wxListCtrl*>(psp->GetNotebook()->GetPage(0));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 2; }));
    long row = list->FindItem(-1, L"a.txt");
    ASSERT_GE(row, 0);
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(row, rect));
    SettleScreen(300);
    keys.MouseMove(list->ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2)));
    Pump();
    keys.KeyDown(WXK_SHIFT);
    keys.MouseDblClick();
    keys.KeyUp(WXK_SHIFT);
    EXPECT_TRUE(WaitUntil([&] { return !opened.empty(); }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "hello again\n");
    Screenshot(m_pFrame, "streams_perspective_files");
}

TEST_F(StreamsPerspectiveTest, TheGettingStartedPageOpensUnlessAskedNotTo)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamsPsp* psp = Open(repos);
    EXPECT_TRUE(PumpUntil([&] { return psp->GetNotebook()->GetPageCount() == 1; }));
    // With the page open beside it, the tree still takes the keys.
    auto* tree = dynamic_cast<CStreamsPspCtrler*>(psp->GetCtrler());
    ASSERT_NE(tree, nullptr);
    m_pFrame->Raise();
    tree->SetFocus();
    tree->SelectItem(tree->GetRootItem());
    SettleScreen(200);
    EXPECT_EQ(wxWindow::FindFocus(), tree);
    wxUIActionSimulator keys;
    keys.Char(WXK_RIGHT);
    Pump();
    keys.Char(WXK_DOWN);
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            const wxTreeItemId item = tree->GetSelection();
            return item.IsOk() && tree->GetItemText(item) == L"main";
        }))
        << Text(tree->GetItemText(tree->GetSelection()));
    keys.Char(WXK_HOME);
    EXPECT_TRUE(PumpUntil([&] { return tree->GetSelection() == tree->GetRootItem(); }));
}

// A stream folder made from the keyboard in the main window: the root's pop-up menu by
// Shift+F10, its letter, the name typed, Return to the last page and Return to finish. The
// tree that had the keyboard has it again, and the arrows move its selection.
TEST_F(StreamBrowserTest, TheTreeHasTheKeyboardBackAfterTheWizardMadeAStreamFolder)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CDlgConfig(L"StreamGettingStarted", 0, 0).Write(L"show", false);
    CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->SetSize(900, 600);
    main->Show();
    Pump();
    main->CreateStreamsPerspective(repos->GetReposNode());
    Pump();
    CPerspectivePtr active = main->GetActivePerspective();
    auto* psp = dynamic_cast<CStreamsPsp*>(active.GetPerspective());
    ASSERT_NE(psp, nullptr);
    auto* tree = dynamic_cast<CStreamsPspCtrler*>(psp->GetCtrler());
    ASSERT_NE(tree, nullptr);
    main->Raise();
    tree->SetFocus();
    tree->SelectItem(tree->GetRootItem());
    SettleScreen(200);
    ASSERT_EQ(wxWindow::FindFocus(), tree);

    wxUIActionSimulator keys;
    CModalHook hook;
    bool finished = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CWizard*>(dialog);
        ASSERT_NE(wizard, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return wizard->IsShownOnScreen(); }));
        SettleScreen(200);
        keys.Text("tools");
        Pump();
        wxWindow* first = wizard->GetCurrentPage();
        keys.Char(WXK_RETURN); // to the last page
        EXPECT_TRUE(PumpUntil([&] { return wizard->GetCurrentPage() != first; }));
        SettleScreen(100);
        keys.Char(WXK_RETURN); // Finish
        finished = PumpUntil([&] { return !wizard->IsModal(); });
        if (!finished)
            wizard->EndModal(wxID_CANCEL);
    };
    // The menu's letter once the menu is up and holds the keyboard.
    wxTimer timer;
    int ticks = 0;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (main->GetShownPopupMenu() && ++ticks == 4)
                   {
                       timer.Stop();
                       keys.Char('f');
                   }
               });
    timer.Start(50);
    keys.Char(WXK_F10, wxMOD_SHIFT);
    ASSERT_TRUE(WaitUntil([&] { return finished; }, 30));
    timer.Stop();
    EXPECT_TRUE(PumpUntil([&] { return TreeTextHas(tree, "tools"); }));
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tree; }, 100));
    keys.Char(WXK_HOME);
    EXPECT_TRUE(PumpUntil([&] { return tree->GetSelection() == tree->GetRootItem(); }));
    keys.Char(WXK_DOWN);
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            const wxTreeItemId item = tree->GetSelection();
            return item.IsOk() && item != tree->GetRootItem();
        }));
    SettleScreen(200);
    Screenshot(main, "streams_tree_after_wizard");
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// A stand-in for a stream's history list, whose class comes with the changeset windows.
class CHistoryStub : public CNode
{
public:
    explicit CHistoryStub(CNodeFactory* factory, TNodeType type = NODE_ARCHIVED_CHANGESETS)
        : CNode(type, factory, IMAGE_NONE, IMAGE_NONE, L"History", 0)
    {
    }
};

class StreamTreeTest : public StreamBrowserTest
{
protected:
    void SetUp() override
    {
        StreamBrowserTest::SetUp();
        VWX::Services().Get<VWX::CStreamNodeMakers>().SetNodeMaker<>(
            NODE_ARCHIVED_CHANGESETS,
            [](CStreamNodeFactory& f) { return MadeNode(new CHistoryStub(&f)); });
    }
    void TearDown() override { StreamBrowserTest::TearDown(); }
};

// A history list that counts the refreshes it is asked for.
class CCountingHistory : public CHistoryStub
{
public:
    using CHistoryStub::CHistoryStub;
    void Refresh(int depth, bool force, bool defer) override
    {
        m_aCalls.push_back(std::to_string(depth) + (force ? " forced" : "") +
                           (defer ? " deferred" : ""));
        CHistoryStub::Refresh(depth, force, defer);
    }
    std::vector<std::string> m_aCalls; // each refresh asked for
};

// When a stream's changesets change its history is listed again (forced, deferred), and a
// history never made is not made for it.
TEST_F(StreamTreeTest, ChangedChangesetsListTheHistoryAgainOnceItWasMade)
{
    VWX::Services().Get<VWX::CStreamNodeMakers>().SetNodeMaker<>(
        NODE_ARCHIVED_CHANGESETS,
        [](CStreamNodeFactory& f) { return MadeNode(new CCountingHistory(&f)); });
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    ASSERT_TRUE(repos->GetStreamsNode()->FindStreamNode(m_nMain).IsOk());
    CStreamNodeFactory* main = repos->FindStreamFactory(m_nMain);
    ASSERT_NE(main, nullptr);
    main->RefreshChangesets();
    EXPECT_EQ(main->FindKeptNode(NODE_ARCHIVED_CHANGESETS), nullptr);
    auto* history = dynamic_cast<CCountingHistory*>(main->GetArchivedChangesetsNode().GetNode());
    ASSERT_NE(history, nullptr);
    history->m_aCalls.clear();
    main->RefreshChangesets();
    EXPECT_EQ(history->m_aCalls, std::vector<std::string>{"0 forced deferred"});
}

// The list of the work submitted to the stream's project item (a kind of the projects family,
// one per stream) is listed again with the history, and is not made for it either.
TEST_F(StreamTreeTest, ChangedChangesetsListTheProjectItemsWorkAgainOnceItWasMade)
{
    constexpr TNodeType kStreamTypeChangesets = static_cast<TNodeType>(158);
    auto& makers = VWX::Services().Get<VWX::CStreamNodeMakers>();
    makers.SetNodeRow({kStreamTypeChangesets, TNodePattern::SINGLE, false, 10});
    makers.SetNodeMaker<VRO::TStreamData>(
        kStreamTypeChangesets, [](CStreamNodeFactory& f, const VRO::TStreamData&)
        { return MadeNode(new CCountingHistory(&f, kStreamTypeChangesets)); });
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    ASSERT_TRUE(repos->GetStreamsNode()->FindStreamNode(m_nMain).IsOk());
    CStreamNodeFactory* main = repos->FindStreamFactory(m_nMain);
    ASSERT_NE(main, nullptr);
    main->RefreshChangesets();
    EXPECT_EQ(main->FindKeptNode(kStreamTypeChangesets), nullptr);
    auto* work = static_cast<CCountingHistory*>(
        main->Nodes()
            .Get<CStreamNodeFactory, VRO::TStreamData>(kStreamTypeChangesets, TNodeKey(),
                                                       VRO::TStreamData())
            .node);
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(main->FindKeptNode(kStreamTypeChangesets), work);
    work->m_aCalls.clear();
    main->RefreshChangesets();
    EXPECT_EQ(work->m_aCalls, std::vector<std::string>{"0 forced deferred"});
    makers.SetNodeMaker<VRO::TStreamData>(kStreamTypeChangesets, {});
}

TEST_F(StreamTreeTest, StreamFoldersNestAndCountTheirStreams)
{
    const uint32_t top = m_oModel.AddStreamFolder(m_nRepos, "products");
    uint32_t deep = 0;
    for (const char* name : {"one", "two"})
    {
        const uint32_t folder = m_oModel.AddStreamFolder(m_nRepos, name, top);
        for (const char* stream : {"x", "y", "z"})
            deep = m_oModel.AddStream(m_nRepos, stream, folder);
    }
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamsNodePtr streams = repos->GetStreamsNode();
    // Stream folders before streams; main's child dev beside it.
    EXPECT_EQ(Children(streams.GetNode()), "products:25 dev:25 main:25");
    CStreamNodePtr found = streams->FindStreamNode(deep);
    ASSERT_TRUE(found.IsOk());
    EXPECT_EQ(Text(found->GetTreeTxt()), "z");
    CStreamNodePtr products = streams->FindStreamNode(top);
    ASSERT_TRUE(products.IsOk());
    EXPECT_TRUE(products->IsFolder());
    EXPECT_EQ(products->GetTreeImage(false), CStreamNode::IMAGE_FOLDER);
    EXPECT_EQ(products->GetChildStreamsCount(), 6);
    EXPECT_EQ(products->FindStreamNode(deep)->GetID(), found->GetID());
    EXPECT_FALSE(products->FindStreamNode(m_nMain).IsOk());
    EXPECT_EQ(Text(products->GetListColHeader(0)), "Stream");
}

TEST_F(StreamTreeTest, TheSpecialNodesFollowTheAccessWordAndTheLockTheImage)
{
    struct TCase
    {
        uint32_t access;
        const char* children;
    };
    const TCase cases[] = {
        {0x0, "src:35 a.txt:27"},
        {0x20, "History:17 src:35 a.txt:27"},
        // Merging rights alone show no pending merges: the server's stream records say nothing
        // of merge rules.
        {0x80000 | 0x20, "History:17 src:35 a.txt:27"},
    };
    for (const TCase& c : cases)
    {
        m_oModel.SetReposAccess(m_nRepos, c.access);
        CReposNodeFactory* repos = Connect();
        ASSERT_NE(repos, nullptr);
        CStreamNodePtr main = repos->GetStreamsNode()->FindStreamNode(m_nMain);
        ASSERT_TRUE(main.IsOk());
        EXPECT_EQ(Children(main.GetNode()), c.children) << c.access;
        // The history shows in the tree, not in the list.
        CNodePtr child;
        unsigned int pos = 0;
        ASSERT_TRUE(main->GetFirstListChildItem(child, pos));
        EXPECT_EQ(child.GetType(), NODE_STREAM_FOLDER);
        ASSERT_TRUE(main->GetFirstTreeChildItem(child, pos));
        EXPECT_EQ(child.GetType(),
                  (c.access & 0x20) ? NODE_ARCHIVED_CHANGESETS : NODE_STREAM_FOLDER);
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
    }

    // The lock of the stream shows as its image once the list is asked for again.
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamsNodePtr streams = repos->GetStreamsNode();
    CStreamNodePtr main = streams->FindStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    EXPECT_EQ(main->GetTreeImage(false), CStreamNode::IMAGE_STREAM);
    std::string why;
    ASSERT_TRUE(m_oModel.LockStream(m_nMain, "alice", true, why)) << why;
    streams->Refresh(0, true, false);
    EXPECT_EQ(main->GetTreeImage(false), CStreamNode::IMAGE_LOCKED);
    ASSERT_TRUE(m_oModel.LockStream(m_nMain, "alice", false, why)) << why;
    streams->Refresh(0, true, false);
    EXPECT_EQ(main->GetTreeImage(false), CStreamNode::IMAGE_STREAM);
}

TEST_F(StreamTreeTest, ThePickerOfflineIsDisabledAndARebuildOnlineEnablesIt)
{
    // A repository without a connection: every page keeps its root alone.
    VDB::TUserReposRecord record;
    record.ReposID = 1;
    record.Name = L"Main";
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> offline(new VRO::CReposViewProxy(nullptr, record));
    auto* idle =
        new CStreamTreeCtrl(m_pFrame, offline.GetObject(), 0, TStreamPickMode::RELATIVE, 0);
    EXPECT_FALSE(idle->IsEnabled());
    EXPECT_EQ(idle->GetPageCount(), 4u);
    EXPECT_EQ(idle->GetStreamID(), 0u);
    EXPECT_TRUE(idle->GetStreamPath().empty());
    EXPECT_FALSE(idle->IsStreamFolder());
    EXPECT_EQ(idle->GetNormalPage()->GetCount(), 1u);

    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    auto* picker =
        new CStreamTreeCtrl(m_pFrame, repos->GetRepos(), m_nMain, TStreamPickMode::RELATIVE, 0);
    picker->Enable(false); // as an offline rebuild leaves it
    picker->Refresh();
    EXPECT_TRUE(picker->IsEnabled());
    EXPECT_EQ(picker->GetFoldersPage(), nullptr);
    // The base stream itself is refused unless allowed.
    CModalHook hook;
    std::vector<wxString> texts;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        texts.push_back(box ? box->GetMessage() : wxString());
        return static_cast<int>(wxID_OK);
    };
    wxTreeCtrl* normal = picker->GetNormalPage();
    wxTreeItemIdValue cookie;
    wxTreeItemId item = normal->GetFirstChild(normal->GetRootItem(), cookie);
    for (; item.IsOk(); item = normal->GetNextSibling(item))
        if (normal->GetItemText(item) == L"main")
            break;
    ASSERT_TRUE(item.IsOk());
    normal->SelectItem(item);
    picker->SetSelection(picker->GetPageIndex(normal));
    EXPECT_FALSE(picker->ValidateAndWarnUser(false));
    EXPECT_TRUE(picker->ValidateAndWarnUser(true));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], L"The source stream must not be the destination stream");
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

TEST_F(StreamBrowserTest, DeletedItemsShowOnlyWhenAskedForAndCountAsListed)
{
    TModelSubmitItem gone = Add("/src", TModelItemKind::DELETE_FOLDER);
    Submit({gone});
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamNodePtr main = repos->GetStreamsNode()->FindStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    CStreamFolderNodePtr root(main->GetRootFolderNode());
    EXPECT_EQ(Children(main.GetNode()), "a.txt:27");
    EXPECT_EQ(Text(root->GetStatusText()), "1 Files");

    VRO::COptionsConfig().SetShowDeletedMappingItems(true);
    EXPECT_EQ(Children(main.GetNode()), "src:36 a.txt:27");
    // What was deleted is never counted as there.
    EXPECT_EQ(Text(root->GetStatusText()), "1 Files");
    ASSERT_EQ(main->GetChildren()[0].GetType(), NODE_STREAM_DEL_FOLDER);
    CStreamDelFolderNodePtr src(
        static_cast<CStreamDelFolderNode*>(main->GetChildren()[0].GetNode()));
    EXPECT_EQ(Children(src.GetNode()), "b.txt:28");
    EXPECT_EQ(Text(src->GetStatusText()), "1 Files");
    CNodePtr child;
    unsigned int pos = 0;
    EXPECT_FALSE(src->GetFirstTreeChildItem(child, pos));

    // The deleted file saves its last revision.
    ASSERT_EQ(src->GetChildren()[0].GetType(), NODE_STREAM_DEL_FILE);
    CStreamDelFileNodePtr b(static_cast<CStreamDelFileNode*>(src->GetChildren()[0].GetNode()));
    EXPECT_EQ(b->GetHeadRevision(), 1u);
    EXPECT_FALSE(b->OnTreeUpdateUI(CMD_FILE_UNLOCK));
    EXPECT_FALSE(b->OnTreeUpdateUI(CMD_FILE_PROPERTIES));
    EXPECT_FALSE(b->OnTreeCmd(CMD_FILE_PROPERTIES, CPerspectivePtr()));
    const std::string target = m_tHome.Sub("b.txt");
    VWX::Services().Get<VWX::CStreamFileHooks>().m_fSavePathAsker =
        [&](wxWindow*, const VCM::CString&, const VCM::CString&, VCM::CString& path)
    {
        path = VCM::CString(target.c_str());
        return true;
    };
    EXPECT_TRUE(b->OnTreeCmd(CMD_FILE_SAVE_AS, CPerspectivePtr()));
    EXPECT_TRUE(WaitUntil([&] { return Read(target) == "bee\n"; })) << Read(target);

    VRO::COptionsConfig().SetShowDeletedMappingItems(false);
    EXPECT_EQ(Children(main.GetNode()), "a.txt:27");
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

TEST_F(StreamBrowserTest, NamesThatCannotBePathItemsAreNotListed)
{
    // The model takes what a client sends; a server may list such names.
    TModelSubmitResult result;
    std::string why;
    std::vector<TModelSubmitItem> hostile;
    for (std::string name : {std::string("/.."), std::string("/."), std::string("/nul\0x", 6),
                             std::string("/back\\slash")})
        hostile.push_back(Add(name.c_str(), TModelItemKind::ADD_FILE, "evil\n"));
    hostile.back().m_strPath = "/back\\slash";
    hostile[2].m_strPath = std::string("/nul\0x", 6);
    if (!m_oModel.Submit(m_nMain, "alice", "hostile", hostile, result, why))
        GTEST_SKIP() << "the model refuses such names: " << why;
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamNodePtr main = repos->GetStreamsNode()->FindStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    // "..", "." and a name holding a separator are left out and not counted; the connection's
    // decoder already ends a text at a NUL, so that name arrives as the plain "nul".
    EXPECT_EQ(Children(main.GetNode()), "src:35 a.txt:27 nul:27");
    CStreamFolderNodePtr root(main->GetRootFolderNode());
    EXPECT_EQ(Text(root->GetStatusText()), "1 Folders 2 Files");
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// The items of a node's menu in order: ids, 0 for a separator, a submenu's items in brackets.
std::string MenuOf(const std::function<void(CCommonMenu&)>& populate)
{
    CCommonMenu menu(wxGetApp().GetFrame()->GetFrameWindow(), false, false, false);
    populate(menu);
    std::function<std::string(wxMenu&)> walk = [&](wxMenu& m)
    {
        std::string out;
        for (wxMenuItem* item : m.GetMenuItems())
        {
            out += out.empty() ? "" : " ";
            out += item->IsSeparator() ? "0" : std::to_string(item->GetId());
            if (item->GetSubMenu())
                out += "[" + walk(*item->GetSubMenu()) + "]";
        }
        return out;
    };
    return walk(menu);
}

TEST_F(StreamBrowserTest, MenusAndWhatTheyEnable)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamsNodePtr streams = repos->GetStreamsNode();
    EXPECT_NE(
        MenuOf([&](CCommonMenu& m) { streams->PopulateTreeMenu(m); }).find("20212 0 20120 20121 0"),
        std::string::npos);
    EXPECT_TRUE(streams->OnTreeUpdateUI(CStreamsNode::CMD_SHOW_HIERARCHY));

    CStreamNodePtr main = streams->FindStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    Children(main.GetNode());
    CStreamFolderNodePtr root(main->GetRootFolderNode());
    EXPECT_NE(MenuOf([&](CCommonMenu& m) { root->PopulateTreeMenu(m); })
                  .find("20123 0 20303 0 20141 20101 0 20260 20259 20258 20257 0"),
              std::string::npos);
    // The server is new enough to synchronise, search and show the folder's properties; a
    // workspace and the compare need the windows of parts not installed here.
    EXPECT_TRUE(root->OnTreeUpdateUI(CStreamFolderNode::CMD_SYNCHRONISE));
    EXPECT_TRUE(root->OnTreeUpdateUI(CStreamFolderNode::CMD_PROPERTIES));
    EXPECT_TRUE(root->OnTreeUpdateUI(CStreamFolderNode::CMD_FIND_IN_FILES));
    // A shared folder may always be added; without one at the root it is neither updated,
    // removed nor its links shown.
    EXPECT_TRUE(root->OnTreeUpdateUI(CStreamFolderNode::CMD_ADD_SHARED));
    for (unsigned int id : {20123u, 20141u, 20257u, 20258u, 20259u})
        EXPECT_FALSE(root->OnTreeUpdateUI(id)) << id;
    // Without a shared folder here, updating or removing one is done at once.
    EXPECT_TRUE(root->OnTreeCmd(CStreamFolderNode::CMD_UPDATE_SHARED, CPerspectivePtr()));
    EXPECT_TRUE(root->OnTreeCmd(CStreamFolderNode::CMD_REMOVE_SHARED, CPerspectivePtr()));

    CStreamFileNodePtr a(main->GetChildren()[1]);
    ASSERT_TRUE(a.IsOk());
    EXPECT_NE(MenuOf([&](CCommonMenu& m) { a->PopulateTreeMenu(m); })
                  .find("20105 0 20110 20111 0 20190 0 20210[20159 20130 20129"),
              std::string::npos);
    // Nobody holds the file: nothing to unlock.
    EXPECT_FALSE(a->OnTreeUpdateUI(CMD_FILE_UNLOCK));
    for (unsigned int id : {20105u, 20126u, 20129u, 20130u, 20159u, 20164u})
        EXPECT_TRUE(a->OnTreeUpdateUI(id)) << id;
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

TEST_F(StreamFileCommandsTest, AFileThisClientHoldsIsBeingChangedWhateverItsLockBit)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamFileNodePtr a = FileA(repos);
    ASSERT_TRUE(a.IsOk());
    const VCM::CString client = a->GetFactory()->GetConnection()->GetServerInfo().GetClientName();
    VRO::TFile rec = a->GetFile();
    rec.m_strLockedBy = client.Upper();
    rec.m_nState = CStreamFileNode::STATE_LOCKED;
    a->UpdateFile(rec);
    EXPECT_EQ(a->GetListItemColourEnum(), 1) << Text(client);
    rec.m_nState = 0;
    a->UpdateFile(rec);
    EXPECT_EQ(a->GetListItemColourEnum(), 1);
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

TEST_F(StreamBrowserTest, TheMainWindowOpensOneStreamsPerspectivePerRepository)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CDlgConfig(L"StreamGettingStarted", 0, 0).Write(L"show", false);
    CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->SetSize(900, 600);
    main->Show();
    Pump();
    auto streamsPerspectives = [&]
    {
        int count = 0;
        for (int i = 0; i < main->GetPerspectives().GetSize(); ++i)
            count += main->GetPerspectives()[i]->GetType() == PSP_STREAMS;
        return count;
    };
    main->CreateStreamsPerspective(repos->GetReposNode());
    Pump();
    ASSERT_EQ(streamsPerspectives(), 1);
    CPerspectivePtr active = main->GetActivePerspective();
    ASSERT_NE(active.GetPerspective(), nullptr);
    EXPECT_EQ(active->GetType(), PSP_STREAMS);
    EXPECT_EQ(active->GetReposNode()->GetID(), repos->GetReposNode()->GetID());
    main->CreateStreamsPerspective(repos->GetReposNode());
    Pump();
    EXPECT_EQ(streamsPerspectives(), 1);
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Counts its paint events.
class CPaintCounter : public wxWindow
{
public:
    explicit CPaintCounter(wxWindow* parent)
        : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(300, 200))
    {
        Bind(wxEVT_PAINT,
             [this](wxPaintEvent&)
             {
                 wxPaintDC dc(this);
                 ++m_nPaints;
             });
    }
    int m_nPaints = 0;
};

// Acts while a listing waits for a held answer: a timer, which runs only while the wait lets
// the program's events run. step is asked each tick until it answers true.
class CWhileHeld : public wxTimer
{
public:
    explicit CWhileHeld(std::function<bool(CMultiProgressDlg&)> step) : m_fStep(std::move(step))
    {
        Start(10);
    }
    ~CWhileHeld() override { Stop(); }
    void Notify() override
    {
        CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
        if (!m_bDone && dialog && dialog->IsShown())
            m_bDone = m_fStep(*dialog);
    }
    bool m_bDone = false;

private:
    std::function<bool(CMultiProgressDlg&)> m_fStep;
};

void ClickCancel(CMultiProgressDlg& dialog)
{
    const wxRect rect = dialog.GetCancelButton()->GetScreenRect();
    wxUIActionSimulator simulator;
    simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    simulator.MouseClick();
}

class StreamListingWaitTest : public StreamBrowserTest
{
protected:
    // The main stream's root folder, listed once.
    CStreamFolderNodePtr Root(CReposNodeFactory* repos)
    {
        CStreamNodePtr main = repos->GetStreamsNode()->FindStreamNode(m_nMain);
        return main.IsOk() ? CStreamFolderNodePtr(main->GetRootFolderNode())
                           : CStreamFolderNodePtr();
    }
    // Runs call while the server holds the first message of code to the repository view; the
    // program's clock moves on once the message is held, so that the progress shows.
    void WhileHeld(uint16_t code, const std::function<void()>& call)
    {
        TPeerFault hold;
        hold.m_eAction = TPeerFault::HOLD;
        hold.m_nType = 1;
        hold.m_nCode = code;
        const int held = m_oServer.GetHeldCount();
        m_oServer.AddFault(hold);
        std::thread clock(
            [this, held]
            {
                for (int i = 0; i < 1000 && m_oServer.GetHeldCount() == held; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                m_oClock.AdvanceMs(1000);
            });
        call();
        clock.join();
    }
    std::vector<std::string> Errors()
    {
        std::vector<std::string> errors;
        for (const std::string& line : m_pFrame->Messages())
            if (line.compare(0, 6, "error:") == 0)
                errors.push_back(line);
        return errors;
    }
};

// A folder listing the server holds: the progress shows with Cancel, the windows go on
// painting meanwhile, and Cancel ends the wait at once with nothing listed and nothing said;
// the late answer is dropped and the next listing is the server's.
TEST_F(StreamListingWaitTest, AHeldFolderListingPaintsOnAndEndsAtCancel)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamFolderNodePtr root = Root(repos);
    ASSERT_TRUE(root.IsOk());
    auto* canvas = new CPaintCounter(m_pFrame);
    m_pFrame->SetSize(500, 400);
    m_pFrame->Show();
    Pump();
    CModalHook boxes;
    int paintsAtShow = -1;
    bool looked = false;
    std::chrono::steady_clock::time_point clicked;
    CWhileHeld ticker(
        [&](CMultiProgressDlg& dialog)
        {
            if (paintsAtShow < 0)
            {
                paintsAtShow = canvas->m_nPaints;
                canvas->Refresh();
                return false;
            }
            if (canvas->m_nPaints == paintsAtShow)
                return false;
            if (!looked)
            {
                looked = true;
                GrabScreen(dialog.GetScreenRect(), "stream_listing_held");
                return false;
            }
            clicked = std::chrono::steady_clock::now();
            ClickCancel(dialog);
            return true;
        });
    WhileHeld(22, [&] { root->Refresh(0, true, false); });
    ASSERT_TRUE(ticker.m_bDone);
    EXPECT_GT(canvas->m_nPaints, paintsAtShow);
    // Well inside the method-call limit.
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(20));
    EXPECT_EQ(root->GetChildren().GetSize(), 0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(boxes.m_aShown.empty());
    EXPECT_FALSE(wxGetApp().IsProgressDlgActive());
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    // The windows the progress held disabled take input again.
    EXPECT_TRUE(PumpUntil([&] { return m_pFrame->IsEnabled() && canvas->IsEnabled(); }));

    m_oServer.ReleaseHeld();
    EXPECT_EQ(Children(root.GetNode()), "src:35 a.txt:27");
    EXPECT_EQ(Text(root->GetStatusText()), "1 Folders 1 Files");
    EXPECT_TRUE(Errors().empty());
}

// An answer that comes after a refresh of a parent let the folder go while the events ran
// belongs to nobody: the folder stays empty and unlisted, and lists again when asked.
TEST_F(StreamListingWaitTest, AnAnswerForAFolderLetGoMeanwhileIsDropped)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamFolderNodePtr root = Root(repos);
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(Children(root.GetNode()), "src:35 a.txt:27");
    CWhileHeld ticker(
        [&](CMultiProgressDlg&)
        {
            root->Empty();
            m_oServer.ReleaseHeld();
            return true;
        });
    WhileHeld(22, [&] { root->Refresh(0, true, false); });
    ASSERT_TRUE(ticker.m_bDone);
    EXPECT_EQ(root->GetChildren().GetSize(), 0);
    EXPECT_FALSE(root->IsInitialised());
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Children(root.GetNode()), "src:35 a.txt:27");
}

// A listing the server refuses is said once in the log pane; the folder keeps what it listed
// before, counts included, and the next listing is the server's again.
TEST_F(StreamListingWaitTest, ARefusedListingIsSaidOnceAndKeepsTheChildren)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamFolderNodePtr root = Root(repos);
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(Children(root.GetNode()), "src:35 a.txt:27");
    TPeerFault refuse;
    refuse.m_nType = 1;
    refuse.m_nCode = 22;
    m_oServer.AddFault(refuse);
    CModalHook boxes;
    EXPECT_EQ(Children(root.GetNode()), "src:35 a.txt:27");
    EXPECT_EQ(Text(root->GetStatusText()), "1 Folders 1 Files");
    EXPECT_EQ(Errors(),
              std::vector<std::string>{"error: Failed to list the folder '/' of stream 'main'."});
    EXPECT_TRUE(boxes.m_aShown.empty());
    EXPECT_EQ(Children(root.GetNode()), "src:35 a.txt:27");
    EXPECT_EQ(Errors().size(), 1u);
}

// A file opened while the server holds its revision: the download runs in the background
// under the progress, Cancel there ends it with nothing opened and nothing said, and the
// revision the server still sends is dropped; opened again, it opens.
TEST_F(StreamListingWaitTest, CancelEndsAHeldDownloadInTheBackground)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamFolderNodePtr root = Root(repos);
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(Children(root.GetNode()), "src:35 a.txt:27");
    CStreamFileNodePtr a(root->GetChildren()[1]);
    ASSERT_TRUE(a.IsOk());
    int opened = 0;
    VWX::Services().Get<VWX::CViewMakers>().m_fEditor = [&](const TEditorRequest&) -> IWndDetail*
    {
        ++opened;
        return nullptr;
    };
    auto* psp = new CStreamsPsp(m_pFrame, repos->GetReposNode());
    CModalHook boxes;
    TPeerFault hold;
    hold.m_eAction = TPeerFault::HOLD;
    hold.m_nType = 1;
    hold.m_nCode = 24;
    m_oServer.AddFault(hold);
    CWhileHeld ticker(
        [&](CMultiProgressDlg& dialog)
        {
            if (m_oServer.GetHeldCount() == 0)
                return false;
            ClickCancel(dialog);
            return true;
        });
    EXPECT_TRUE(a->OnTreeCmd(CMD_FILE_OPEN_EDITOR, CPerspectivePtr(psp)));
    ASSERT_TRUE(WaitUntil([&] { return ticker.m_bDone && wxGetApp().GetWaitCount() == 0; }));
    Pump(10);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(boxes.m_aShown.empty());

    m_oServer.ReleaseHeld();
    EXPECT_TRUE(a->OnTreeCmd(CMD_FILE_OPEN_EDITOR, CPerspectivePtr(psp)));
    EXPECT_TRUE(WaitUntil([&] { return opened == 1; }));
}

// A stream looked up by its ID while the server holds the stream list: the progress shows
// once the wait lasts, Cancel ends it with no node and nothing said; later the lookup finds it.
TEST_F(StreamListingWaitTest, AStreamLookedUpByIDEndsAtCancel)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CModalHook boxes;
    CWhileHeld ticker(
        [&](CMultiProgressDlg& dialog)
        {
            ClickCancel(dialog);
            return true;
        });
    CStreamNodePtr dev;
    WhileHeld(0, [&] { dev = repos->GetStreamNode(m_nDev); });
    ASSERT_TRUE(ticker.m_bDone);
    EXPECT_FALSE(dev.IsOk());
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(boxes.m_aShown.empty());
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    m_oServer.ReleaseHeld();
    dev = repos->GetStreamNode(m_nDev);
    ASSERT_TRUE(dev.IsOk());
    EXPECT_EQ(Text(dev->GetTreeTxt()), "dev");
}

// A deleted file's last revision, looked up when it is opened or saved: held, Cancel ends the
// lookup with nothing found and nothing said; refused, it is said once; then it is found.
TEST_F(StreamListingWaitTest, TheDeletedFilesLastRevisionEndsAtCancelAndSaysARefusal)
{
    Submit({Add("/src", TModelItemKind::DELETE_FOLDER)});
    VRO::COptionsConfig().SetShowDeletedMappingItems(true);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamFolderNodePtr root = Root(repos);
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(Children(root.GetNode()), "src:36 a.txt:27");
    CStreamDelFolderNodePtr src(
        static_cast<CStreamDelFolderNode*>(root->GetChildren()[0].GetNode()));
    EXPECT_EQ(Children(src.GetNode()), "b.txt:28");
    CStreamDelFileNodePtr b(static_cast<CStreamDelFileNode*>(src->GetChildren()[0].GetNode()));

    CModalHook boxes;
    unsigned int head = 99;
    CWhileHeld ticker(
        [&](CMultiProgressDlg& dialog)
        {
            ClickCancel(dialog);
            return true;
        });
    WhileHeld(18, [&] { head = b->GetHeadRevision(); });
    ASSERT_TRUE(ticker.m_bDone);
    EXPECT_EQ(head, 0u);
    EXPECT_TRUE(Errors().empty());
    m_oServer.ReleaseHeld();

    TPeerFault refuse;
    refuse.m_nType = 1;
    refuse.m_nCode = 18;
    m_oServer.AddFault(refuse);
    EXPECT_EQ(b->GetHeadRevision(), 0u);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "error: Failed to find the last revision of the deleted file "
                            "'/src/b.txt'."});
    EXPECT_EQ(b->GetHeadRevision(), 1u);
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(boxes.m_aShown.empty());
    VRO::COptionsConfig().SetShowDeletedMappingItems(false);
}

} // namespace
} // namespace TARNIX::TEST
