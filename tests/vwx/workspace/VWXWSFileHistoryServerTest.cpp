// A workspace file's history with the repository online against the stateful test server: the
// server's revisions the workspace has not yet come first, read in the background (the refresh
// itself never waits for the server), the workspace's own revision after them; a read that
// fails keeps what was listed and says so.

#include "VWXWorkspaceTreeFixture.h"

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"
#include "vdb/VDBWSFileTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/views/VWXListView.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWSFileHistoryNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

// The node of one server entry, as the family of the history entries would make it.
class CEntryNode : public VWX::CNode
{
public:
    CEntryNode(VWX::CNodeFactory* factory, const VRO::THistoryItem& entry)
        : CNode(VWX::NODE_FILE_HISTORY_REV, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE,
                VCM::CString().Format(L"server %u/%u", entry.m_nSecond, entry.m_nRevision),
                VWX::NODE_PROP_TREE_LEAF),
          m_tEntry(entry)
    {
    }
    // The columns of the history: changeset, revision, user, date, path, file type.
    VCM::CString GetListColTxt(int column) override
    {
        switch (column)
        {
        case 0:
            return m_tEntry.m_strChangeID;
        case 1:
            return VCM::CString().Format(L"%u", m_tEntry.m_nRevision);
        case 2:
            return m_tEntry.m_strClientName;
        case 4:
            return m_tEntry.m_oPath.GeneratePath();
        case 5:
            return m_tEntry.m_strMIMEType;
        default:
            return VCM::CString();
        }
    }

private:
    VRO::THistoryItem m_tEntry;
};

// A stream factory with no nodes of its own but the history entries.
class CEntryFactory : public VWX::CStreamNodeFactory
{
public:
    using CStreamNodeFactory::CStreamNodeFactory;
    VWX::CStreamNodePtr GetStreamNode() override { return VWX::CStreamNodePtr(); }
    VWX::CStreamPendingMergesNodePtr GetStreamPendingMergesNode() override { return {}; }
    VWX::CSlowMergeChangesetNodePtr
    GetSlowMergeChangesetNode(const unsigned int&, const VCM::CArray<VCM::CString>&) override
    {
        return {};
    }
    void ResetCustomActions() override {}
};

class WSFileHistoryServerTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
            [](VWX::CReposNodeFactory& owner, const VRO::TStream& s)
        { return new CEntryFactory(&owner, s); };
        VWX::Services()
            .Get<VWX::CStreamNodeMakers>()
            .SetNodeMaker<VRO::THistoryItem, unsigned int, VCM::CFilePath>(
                VWX::NODE_FILE_HISTORY_REV,
                [](VWX::CStreamNodeFactory& factory, const VRO::THistoryItem& entry,
                   const unsigned int&, const VCM::CFilePath&)
                { return VWX::MadeNode(new CEntryNode(&factory, entry)); });
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(repos, "main");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        TModelSubmitItem add;
        add.m_eKind = TModelItemKind::ADD_FILE;
        add.m_strPath = "/h.txt";
        add.m_strContent = "one\n";
        add.m_strType = "text/plain";
        Submit({add});
        for (const char* text : {"two\n", "three\n"})
        {
            TModelSubmitItem edit = add;
            edit.m_eKind = TModelItemKind::EDIT_FILE;
            edit.m_nBase = m_nNext++;
            edit.m_strContent = text;
            Submit({edit});
        }
        const auto file = m_oModel.FindFileAt(m_nMain, "/h.txt");
        ASSERT_TRUE(file);
        m_nFileID = file->m_nID;
        m_oServer.Start();
    }
    void TearDown() override
    {
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CWorkspaceTreeTest::TearDown();
    }
    void Submit(const std::vector<TModelSubmitItem>& items)
    {
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "test", items, result, why)) << why;
    }
    // The repository factory of Main, logged in to the test server.
    VWX::CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        return ConnectFirstRepos(entry);
    }
    // A workspace file whose first revision the workspace has, as the server knows it.
    unsigned int WorkspaceFile()
    {
        const unsigned int id = AddFileWithRevisions("h.txt", "one\n", {{"one\n", REV_FULL}});
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        file.ID = id;
        EXPECT_TRUE(files.GetEqual(&file, true));
        file.ParentID = m_nFileID;
        files.Update(&file);
        files.Close();
        txn.Commit();
        return id;
    }
    static std::string Titles(CNodePtr node)
    {
        std::string out;
        const VCM::CArray<CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            out += (out.empty() ? "" : " ") + (children[i].GetType() == VWX::NODE_FILE_HISTORY_REV
                                                   ? Narrow(children[i]->GetTreeTxt())
                                                   : std::to_string(children[i].GetType()));
        return out;
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nMain = 0;
    uint32_t m_nFileID = 0;
    uint32_t m_nNext = 1;
};

TEST_P(WSFileHistoryServerTest, ServerRevisionsComeFirstAndAFailedReadKeepsThem)
{
    // Every box is answered at once; its message is kept (its title is the program's name).
    CModalHook hook;
    std::vector<wxString> told;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        told.push_back(box ? box->GetMessage() : dialog->GetTitle());
        return static_cast<int>(wxID_OK);
    };
    VWX::CReposNodeFactory* online = Connect();
    ASSERT_NE(online, nullptr);
    ASSERT_EQ(m_nMain, 5u); // the workspace's stream
    const unsigned int id = WorkspaceFile();
    VWX::CMappingFolderNodePtr root = OpenIn(online);
    ASSERT_TRUE(root.IsOk());
    VWX::CWSFileHistoryNodePtr history =
        root->GetFactory()->GetWSFileHistoryNode(PathOf("/h.txt"), id, VWX::IMAGE_NONE);
    ASSERT_TRUE(history.IsOk());

    // The refresh lists the workspace's revision at once and reads the server behind it.
    history->Refresh(0, true, false);
    EXPECT_EQ(Titles(history), "121");
    EXPECT_TRUE(history->IsReadingServerHistory());
    ASSERT_TRUE(WaitUntil([&] { return !history->IsReadingServerHistory(); }));
    Pump();
    ASSERT_TRUE(told.empty()) << told[0];
    EXPECT_EQ(Titles(history), "server 5/3 server 5/2 121") << m_oServer.GetUnhandled().size();
    const VCM::CArray<CNodePtr>& children = history->GetChildren();
    ASSERT_EQ(children.GetSize(), 3);
    // The server's revisions of the workspace's own stream: colour 4, image 8.
    EXPECT_EQ(history->GetChildListItemColourEnum(children[0]), 4);
    EXPECT_EQ(history->GetChildListImage(children[0], false), static_cast<VWX::EImageId>(8));
    const VRO::THistoryItem* entry = history->FindServerEntry(children[1].GetNode());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_nRevision, 2u);
    EXPECT_EQ(history->FindServerEntry(children[2].GetNode()), nullptr);

    // The history as a list shows it: the server's revisions above the workspace's own.
    m_pNodeFrame->SetSize(900, 260);
    auto* list = new VWX::CListView(m_pNodeFrame, VWX::CPerspectivePtr(), 0, wxID_ANY,
                                    wxLC_REPORT | wxBORDER_NONE, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND);
    m_pNodeFrame->SetSizer(sizer);
    m_pNodeFrame->Layout();
    m_pNodeFrame->RegisterNodeWindow(list);
    list->SetNode(CNodePtr(history.GetNode()));
    list->Populate();
    Pump(10);
    EXPECT_EQ(list->GetItemCount(), 3);
    // Measured once the frame has painted at its new size (a window manager resizes later).
    SettleScreen(300);
    EXPECT_EQ(CutShort(list), "");
    Screenshot(m_pNodeFrame, "workspace-file-history-server");

    // One server revision and a local one do not compare.
    VCM::CArray<CNodePtr> pair;
    pair.Add(children[0]);
    pair.Add(children[2]);
    EXPECT_TRUE(history->OnListMultiUpdateUI(VWX::CWSFileHistoryNode::CMD_COMPARE_REVISIONS, pair));
    EXPECT_TRUE(history->OnListMultiCmd(VWX::CWSFileHistoryNode::CMD_COMPARE_REVISIONS, pair,
                                        VWX::CPerspectivePtr()));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0],
              wxString(L"You cannot compare a local revision with a revision from another stream"));

    // The server refuses the list: the read fails, what was listed stays, and it says so.
    TPeerFault refuse;
    refuse.m_nType = kTypeReposView;
    refuse.m_nCode = 70;
    refuse.m_nResult = 4;
    m_oServer.AddFault(refuse);
    history->ReloadServerHistory();
    history->Refresh(0, true, false);
    ASSERT_TRUE(WaitUntil([&] { return !history->IsReadingServerHistory(); }));
    Pump();
    EXPECT_EQ(Titles(history), "server 5/3 server 5/2 121");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], wxString(L"The server's history of 'h.txt' could not be read; the list "
                                L"shows what it had"));
    EXPECT_EQ(list->GetItemCount(), 3);
    m_pNodeFrame->UnregisterNodeWindow(list);
    // Every list the client made was asked for and released as a record list.
    EXPECT_TRUE(m_oServer.GetUnhandled().empty()) << m_oServer.GetUnhandled()[0];
}

INSTANTIATE_TEST_SUITE_P(Engines, WSFileHistoryServerTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);

} // namespace
