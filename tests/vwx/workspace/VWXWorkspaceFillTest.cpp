// A large workspace folder filled beside the event loop: the window takes events while the
// listing is read and its nodes are made, the rows end complete and in the order a synchronous
// refresh gives them, a refresh keeps the rows shown, their selection and focus while it
// reads again, and a folder whose workspace closes during its fill ends it quietly.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSFileTables.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/views/VWXListView.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/sizer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

constexpr int kFiles = 10000;

std::string FileName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.txt", i);
    return name;
}

// Events posted to the GUI thread from a thread of its own every few milliseconds, each
// counted when the GUI thread takes it, with what the probe saw then.
class CPinger
{
public:
    struct TState
    {
        std::atomic<bool> m_bStop{false};
        int m_nAnswered = 0;            // pings the GUI thread took
        int m_nDuringFill = 0;          // of them, while the probe said a fill ran
        std::function<bool()> m_fProbe; // GUI thread; cleared before the test's objects go
    };
    CPinger() : m_pState(std::make_shared<TState>()) {}
    ~CPinger() { Stop(); }
    void Start(std::function<bool()> probe)
    {
        m_pState->m_fProbe = std::move(probe);
        std::shared_ptr<TState> state = m_pState;
        m_oThread = std::thread(
            [state]
            {
                while (!state->m_bStop.load())
                {
                    wxTheApp->CallAfter(
                        [state]
                        {
                            ++state->m_nAnswered;
                            if (state->m_fProbe && state->m_fProbe())
                                ++state->m_nDuringFill;
                        });
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                }
            });
    }
    void Stop()
    {
        m_pState->m_bStop = true;
        if (m_oThread.joinable())
            m_oThread.join();
        m_pState->m_fProbe = nullptr;
        Pump();
    }
    const TState& State() const { return *m_pState; }

private:
    std::shared_ptr<TState> m_pState;
    std::thread m_oThread;
};

class WorkspaceFillTest : public CWorkspaceTreeTest
{
protected:
    // Records the files in the root's listing in one transaction, each with a revision of
    // the local stream's parent, and writes each to disk.
    void RecordFiles(int count)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, &txn);
        VDB::CIterator<VDB::TUserFolderRecord> users(&DB().GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord root;
        root.FolderID = m_nRoot;
        ASSERT_TRUE(users.GetEqual(&root, true));
        for (int i = 0; i < count; ++i)
        {
            VDB::TFileRecord file;
            file.Streams.Add(1);
            file.HeadRevisions.Add(1);
            files.Add(&file);
            VDB::TFileRevRecord rev;
            rev.ID = file.ID;
            rev.StreamID = 1;
            rev.Revision = 1;
            rev.MIMEType = L"text/plain";
            revisions.Add(&rev);
            root.Files.AddItem(Wide(FileName(i)), file.ID, 1, 0, 0);
            m_tRoots.WriteFile("ws/" + FileName(i), "text\n");
        }
        users.Update(&root);
        files.Close();
        revisions.Close();
        users.Close();
        txn.Commit();
        DB().FlushStreamCache();
    }

    // A list view on the root in the test's main window.
    VWX::CListView* ShowList()
    {
        m_pNodeFrame->SetSize(900, 500);
        auto* list = new VWX::CListView(m_pNodeFrame, VWX::CPerspectivePtr(), 0, wxID_ANY,
                                        wxLC_REPORT | wxBORDER_NONE, 0);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        m_pNodeFrame->SetSizer(sizer);
        m_pNodeFrame->Layout();
        m_pNodeFrame->RegisterNodeWindow(list);
        list->SetNode(CNodePtr(Root()));
        return list;
    }

    // The texts of the rows that show items of the workspace (its pages left out).
    static std::vector<std::string> ItemRows(VWX::CListView& list)
    {
        std::vector<std::string> rows;
        for (long row = 0; row < list.GetItemCount(); ++row)
        {
            const VWX::TNodeType type = list.GetItemNode(row).GetType();
            if (type == VWX::NODE_MAPPING_FOLDER || type == VWX::NODE_MAPPING_FILE ||
                type == VWX::NODE_MAPPING_CLIENT_FILE || type == VWX::NODE_MAPPING_CLIENT_FOLDER)
                rows.push_back(Narrow(list.GetItemText(row)));
        }
        return rows;
    }

    long RowOf(VWX::CListView& list, const std::string& text)
    {
        for (long row = 0; row < list.GetItemCount(); ++row)
            if (Narrow(list.GetItemText(row)) == text)
                return row;
        return -1;
    }
};

// The first fill and a refresh of a folder of 10,000 files, pinged all along.
TEST_P(WorkspaceFillTest, ALargeFolderFillsWhileTheWindowTakesEvents)
{
    AddFolder("sub");
    RecordFiles(kFiles);
    m_tRoots.WriteFile("ws/local.txt", "l");
    std::filesystem::create_directories(m_tRoots.Sub("ws/loose"));
    VWX::CListView* list = ShowList();
    Pump();

    // The first fill: Populate returns at once, the rows come once the fill has published.
    VWX::CMappingFolderNode* root = Root().GetNode();
    CPinger pinger;
    pinger.Start([root] { return root->IsFilling(); });
    list->Populate();
    EXPECT_TRUE(root->IsFilling());
    EXPECT_TRUE(ItemRows(*list).empty());
    ASSERT_TRUE(WaitUntil([&] { return !root->IsFilling(); }));
    Pump(10);
    pinger.Stop();
    // The GUI thread took posted events while the fill ran.
    EXPECT_GT(pinger.State().m_nDuringFill, 0);

    std::vector<std::string> expected{"sub"};
    for (int i = 0; i < kFiles; ++i)
        expected.push_back(FileName(i));
    expected.push_back("local.txt");
    expected.push_back("loose");
    EXPECT_EQ(ItemRows(*list), expected);
    // The counts are of the rows shown, the unversioned file and folder among them.
    EXPECT_EQ(root->GetFileCount(), static_cast<unsigned int>(kFiles + 1));
    EXPECT_EQ(root->GetFolderCount(), 2u);
    // The same children as a synchronous production made them: every row a child, in order.
    const VCM::CArray<CNodePtr>& children = root->GetChildren();
    long at = 0;
    for (int i = 0; i < children.GetSize() && at < list->GetItemCount(); ++i)
        if (list->GetItemNode(at) == children[i])
            ++at;
    EXPECT_EQ(at, list->GetItemCount());

    // Row 5,000 selected and focused, a file gone from disk, then a refresh as F5 gives it:
    // the rows stay shown while the listing is read again.
    const long chosen = RowOf(*list, FileName(5000));
    ASSERT_GE(chosen, 0);
    const unsigned int chosenID = list->GetItemNode(chosen)->GetID();
    list->SetItemState(chosen, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list->EnsureVisible(chosen);
    std::filesystem::remove(m_tRoots.Sub("ws/local.txt"));
    const long shown = list->GetItemCount();
    int shrunk = 0;
    CPinger again;
    again.Start(
        [root, list, shown, &shrunk]
        {
            shrunk += list->GetItemCount() < shown - 1 ? 1 : 0;
            return root->IsFilling();
        });
    Factory().Refresh(false);
    EXPECT_TRUE(root->IsFilling());
    ASSERT_TRUE(WaitUntil([&] { return !root->IsFilling(); }));
    Pump(10);
    again.Stop();
    EXPECT_GT(again.State().m_nDuringFill, 0);
    EXPECT_EQ(shrunk, 0);
    expected.erase(std::find(expected.begin(), expected.end(), "local.txt"));
    EXPECT_EQ(ItemRows(*list), expected);
    const long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(list->GetItemNode(selected)->GetID(), chosenID);
    EXPECT_EQ(list->GetNextItem(selected, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), -1);
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), selected);
    SettleScreen();
    Screenshot(m_pNodeFrame, "workspace_large_folder_filled");
    m_pNodeFrame->UnregisterNodeWindow(list);
}

// The workspace is deleted through its node while the listing is read, its factory closes
// while the listing is read and again while the nodes are made: each fill ends without a
// slice on a node that went, and lists nothing.
TEST_P(WorkspaceFillTest, AFillEndsQuietlyWhenItsWorkspaceCloses)
{
    RecordFiles(3000);
    VWX::CListView* list = ShowList();
    // Deleted through its node while the listing is read: the fill ends, nothing is listed.
    list->Populate();
    ASSERT_TRUE(Root()->IsFilling());
    Root()->SetWorkspaceDeleted();
    EXPECT_TRUE(WaitUntil([this] { return !Root()->IsFilling(); }));
    EXPECT_TRUE(ItemRows(*list).empty());

    // The factory closed while the listing is read.
    UseAccess(0x82);
    list->SetNode(CNodePtr(Root()));
    list->Populate();
    ASSERT_TRUE(Root()->IsFilling());
    m_pRepos.reset();
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    Pump(10);
    EXPECT_EQ(list->GetItemCount(), 0);

    // Closed once the read has landed and the first slice has run.
    UseAccess(0x82);
    list->SetNode(CNodePtr(Root()));
    list->Populate();
    ASSERT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    m_pRepos.reset();
    Pump(10);
    EXPECT_TRUE(list->GetItemCount() == 0 || !list->GetItemNode(0).IsOk());
    m_pNodeFrame->UnregisterNodeWindow(list);
    UseAccess(0x82);
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceFillTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace
