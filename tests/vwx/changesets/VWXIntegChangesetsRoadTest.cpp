// A workspace's "Submitted Changesets" against the stateful test server: the changesets
// submitted after the workspace's last update come first (the stream's changeset nodes), then
// the ones the workspace database took in, newest first, with their items; a local changeset
// rolls back into a pending merge changeset of the workspace.

#include "VWXChangesetsTestText.h"
#include "VWXTestStreamFactory.h"

#include "vrw/VRWRevisionFixture.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"

#include "peer/PeerServer.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXIntegChangesetNodes.h"
#include "vwxchangesets/VWXPendingChangesetNodes.h"

#include <sys/stat.h>

#include <fstream>
#include <tuple>

namespace TARNIX::VWX
{
// Both functions are declared by hand here, so the signatures must match their definitions
// exactly; a mismatch shows up only when linking. SetUp calls them.
void InstallWorkspaceWindows(VWX::CServices& services);
void InstallEditorsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Each test gets its own server model, peer server, application frame and temporary workspace. The
// tests change the model directly to play the server's side, and drive the client through tree
// nodes and command numbers. The usual order is SetUp, Connect, NewWorkspace, an update, then the
// checks; UpdatedWorkspace runs the middle steps, and m_pOnline and m_oFresh carry the connection
// and the workspace between them.
class IntegChangesetsRoadTest : public CRevisionFixture
{
protected:
    void SetUp() override
    {
        CRevisionFixture::SetUp();
        TakeLoggedErrors();
        // The global clock now points at a member of this fixture, so TearDown has to take it back
        // before the object goes.
        VRM::SetClock(&m_oClock);
        VWX::CApplication& app = wxGetApp();
        // OnInit runs with no frame set; the test's own frame is put in only after it has
        // succeeded.
        app.SetFrame(nullptr);
        ASSERT_TRUE(app.OnInit());
        // No smart pointer owns the frame: as a top-level window it is destroyed by the loop in
        // TearDown.
        m_pNodeFrame = new CNodeFrame;
        app.SetFrame(m_pNodeFrame);
        app.SetTopWindow(m_pNodeFrame);
        m_pNodeFrame->SetSize(1100, 800);
        m_pNodeFrame->Show();
        Pump();
        VWX::InstallWorkspaceWindows(VWX::Services());
        VWX::InstallEditorsWindows(VWX::Services());
        VWX::InstallChangesetsWindows(VWX::Services());
        CTestStreamFactory::Install();
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        // NewWorkspace and SubmitOnServer use stream 5 as a literal, so a different number must
        // end the test here rather than fail obscurely later.
        ASSERT_EQ(5u, m_oModel.AddStream(repos, "main"));
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        TModelSubmitItem item;
        item.m_strPath = "/a.txt";
        item.m_strContent = "one\ntwo\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        // The item keeps its default kind, which makes this the adding submit of a.txt.
        // ExpectTakenIn later looks for exactly this description and for "alice" as the client, so
        // those values belong together.
        ASSERT_TRUE(m_oModel.Submit(5, "alice", "first", {item}, result, why, {}, 0, "alice"))
            << why;
        // Started only once the user, stream, file type and first changeset are in the model, so a
        // client never meets a half-filled server.
        m_oServer.Start();
        // The options object is a temporary that writes when it is destroyed, at the end of this
        // statement, so the setting holds before a test starts its update.
        VRO::COptionsConfig().SetUpdatePreviews(false);
    }
    // Takes things down from the user's side inwards: the perspective and the workspace reference
    // first, then the server registrations, the windows, the node factory and the clock, and the
    // base fixture last.
    void TearDown() override
    {
        m_pPerspective.reset();
        m_oFresh = VCM::TObjectRef<VRW::CWorkspace>();
        VRM::CServerInfo entry;
        // Asks for the first entry again after each delete instead of stepping on from a deleted
        // one; the loop ends when none is left.
        while (entry.GetFirst())
            entry.Delete();
        VWX::CApplication& app = wxGetApp();
        Pump();
        app.SetFrame(nullptr);
        // wxWidgets puts off deleting a top-level window until idle time, so the list can be
        // walked while its windows are being destroyed. The Pump that follows lets the deletions
        // happen.
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        Pump();
        VWX::EmptyServerNodeFactory();
        VRM::SetClock(nullptr);
        CRevisionFixture::TearDown();
    }
    // Registers the test server and connects to its first repository. Null means that no
    // connection was made; m_pOnline is null then too. The ID is read after Add, and NewWorkspace
    // writes it into the mapping record.
    VRO::CReposViewProxy* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        m_nConnectionID = entry.GetID();
        m_pOnline = ConnectFirstRepos(entry);
        return m_pOnline ? m_pOnline->GetRepos() : nullptr;
    }
    // A new workspace of main at "<temp>/fresh", not yet updated; its root node.
    VWX::CNodePtr NewWorkspace(VRO::CReposViewProxy* repos)
    {
        m_strFresh = m_tRoots.Sub("fresh");
        ::mkdir(m_strFresh.c_str(), 0777);
        VDB::TMappingRecord definition;
        definition.ConnectionID = m_nConnectionID;
        definition.ReposID = repos->GetID();
        definition.StreamID = 5;
        definition.Stream = L"main";
        VCM::CArray<VCM::CFilePath> sources, roots;
        sources.Add(VCM::CFilePath());
        roots.Add(PathOf(m_strFresh));
        // The two arrays go together by position: one empty source path against the one local
        // root.
        definition.SetMultiPathEntries(sources, roots);
        definition.Path = roots[0].GeneratePath();
        {
            // The inner scope ends the transaction and the attachment before the workspace list is
            // read; the list could not find a record that is not yet committed.
            VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
            VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
            VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
            // Nothing else here sets definition.ID: the added record brings it back, and
            // GetWorkspaceByID looks the workspace up by it.
            it.Add(&definition);
            it.Close();
            txn.Commit();
        }
        VRW::CWorkspaceEnum* list = repos->GetWorkspaceEnum();
        if (list && list->Initialise())
            m_oFresh = list->GetWorkspaceByID(definition.ID);
        if (!m_oFresh.IsOk())
        {
            ADD_FAILURE() << "the repository's list has no such workspace";
            return VWX::CNodePtr();
        }
        // Held until the method returns, because the db reference is used to the end. The other
        // methods here that work on the workspace's tables take such a pointer first as well.
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        VRW::CWSDatabase& db = *m_oFresh.GetObject()->GetDB();
        {
            VDB::CTransaction txn(db.GetDB(), 60000);
            VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
            VDB::TReposConfigRecord record;
            // The existing row is read, changed and written back, so the settings not touched here
            // survive.
            EXPECT_TRUE(config.GetFirst(&record, true));
            record.NextChangeRef = 10;
            // The file types are written by hand below, so the stored version is set to the
            // server's current one to match them.
            VRW::SetConfigProperty16(record, VRW::WSCONFIG_MIME_VERSION,
                                     m_oModel.GetFileTypeVersion());
            config.Update(&record);
            VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
            // Only the first element spells out the tuple type; the loop deduces it from there and
            // the second braced list converts to it. The flags and pattern of text/plain repeat
            // what SetUp gave the model, so change both places together.
            for (const auto& [name, flags, pattern] :
                 {std::tuple<const wchar_t*, const wchar_t*, const wchar_t*>{L"application/generic",
                                                                             L"b", L"*.bin"},
                  {L"text/plain", L"ud", L"*.txt"}})
            {
                VDB::TMIMERecord type;
                type.Type = name;
                type.Flags = flags;
                type.Filters = pattern;
                types.Add(&type);
            }
            config.Close();
            types.Close();
            txn.Commit();
        }
        // The rows were written straight to the tables, behind the database object's back, so what
        // it holds in memory is dropped before the nodes are built on it.
        db.FlushStreamCache();
        db.ClearMIMEEntries();
        if (!m_pOnline)
            return VWX::CNodePtr();
        m_pOnline->GetMappingNode(m_oFresh);
        VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
        return factory ? factory->GetMappingRootNode() : VWX::CNodePtr();
    }
    // Made on first use and then shared for the rest of the test. The fixture keeps ownership, so
    // a returned pointer must not be used after TearDown has reset it.
    VWX::CPerspectivePtr Perspective()
    {
        if (!m_pPerspective)
        {
            m_pPerspective = std::make_unique<CTestPerspective>(m_pNodeFrame);
            m_pPerspective->SetSize(1000, 700);
            m_pPerspective->RefreshWnd();
        }
        return VWX::CPerspectivePtr(m_pPerspective.get());
    }
    // Binary mode keeps the line ends as they are on disk. A missing file reads as an empty
    // string, which lets a wait poll for a file that has not arrived yet.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_strFresh + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Submits straight to the model, so the workspace learns of it only by asking the server. The
    // path decides the kind: "/a.txt" is already in the stream and becomes an edit based on its
    // latest revision, while "/b.txt" is not found and stays an add.
    bool SubmitOnServer(const char* description, const char* path, const char* content)
    {
        TModelSubmitItem item;
        item.m_strPath = path;
        item.m_strContent = content;
        item.m_strType = "text/plain";
        if (const auto file = m_oModel.FindFileAt(5, path))
        {
            item.m_eKind = TModelItemKind::EDIT_FILE;
            item.m_nBase = file->m_aRevisions.back().m_nRevision;
        }
        TModelSubmitResult result;
        std::string why;
        const bool done = m_oModel.Submit(5, "alice", description, {item}, result, why);
        EXPECT_TRUE(done) << why;
        return done;
    }
    // The workspace updated once: it took "first" in.
    VWX::CMappingNodeFactory* UpdatedWorkspace()
    {
        VRO::CReposViewProxy* repos = Connect();
        if (!repos)
            return nullptr;
        VWX::CNodePtr root = NewWorkspace(repos);
        if (!root.IsOk())
            return nullptr;
        root->OnTreeCmd(20102, Perspective());
        // Both conditions are needed: the bytes can be on disk while the worker is still running,
        // and ExpectTakenIn reads what the finished update recorded.
        EXPECT_TRUE(WaitUntil(
            [&] { return Read("a.txt") == "one\ntwo\n" && !wxGetApp().HaveCommandWorkers(); }));
        Pump(10);
        // A fatal failure in there ends only that method; the factory is still returned and the
        // test goes on, already marked as failed.
        ExpectTakenIn();
        return m_pOnline->GetMappingFactory(m_oFresh);
    }
    // What the update recorded of the changesets it took in: "first", with its item, the
    // added a.txt, linked to the file's revision.
    void ExpectTakenIn()
    {
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        VRW::CWSDatabase& db = *m_oFresh.GetObject()->GetDB();
        VDB::CIterator<VDB::TChangeRecord> changes(&db.GetChangeTable(), 0, nullptr);
        VDB::TChangeRecord change;
        int count = 0;
        for (bool more = changes.GetFirst(&change); more; more = changes.GetNext(&change))
        {
            ++count;
            EXPECT_EQ(change.Description, VCM::CString(L"first"));
            EXPECT_EQ(change.Client, VCM::CString(L"alice"));
        }
        EXPECT_EQ(count, 1) << "the update took \"first\" in";
        VDB::CIterator<VDB::TFileRevRecord> revs(&db.GetFileRevTable(), 0, nullptr);
        VDB::TFileRevRecord rev;
        // The workspace holds a single file at this point, so the first revision row must be that
        // of a.txt.
        ASSERT_TRUE(revs.GetFirst(&rev)) << "the update wrote a.txt's revision";
        EXPECT_NE(rev.ChangeRef, 0u) << "the revision names its changeset";
        EXPECT_EQ(rev.ChangeItem, 1u);
    }
    // Puts the children into one string, in order, as type, column 1 and list image.
    // "37:third:150;" is a node of type 37 with the description "third" and image 150, so one
    // comparison covers order, kind, text and icon.
    static std::string Rows(VWX::CNodePtr node)
    {
        std::string rows;
        const VCM::CArray<VWX::CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
        {
            const VWX::CNodePtr& child = children[i];
            rows += std::to_string(static_cast<int>(child.GetType())) + ":" +
                    Text(child->GetListColTxt(1)) + ":" +
                    std::to_string(static_cast<int>(node->GetChildListImage(child, false))) + ";";
        }
        return rows;
    }

    CTestClock m_oClock;
    CNodeFrame* m_pNodeFrame = nullptr;
    CPeerModel m_oModel;
    // Keeps a reference to m_oModel, so it has to stay declared after it: members are destroyed in
    // reverse order, and the server goes before its model.
    CPeerServer m_oServer{m_oModel};
    unsigned int m_nConnectionID = 0;
    // Not owned by the fixture; null until Connect succeeds.
    VWX::CReposNodeFactory* m_pOnline = nullptr;
    std::string m_strFresh;
    VCM::TObjectRef<VRW::CWorkspace> m_oFresh;
    std::unique_ptr<CTestPerspective> m_pPerspective;
};

// Static rules only, so this test needs neither fixture nor server.
TEST(IntegChangesetsRules, TheLastIntegratedReferenceAndTheProgressThreshold)
{
    EXPECT_EQ(VWX::CIntegChangesetsNode::LastIntegratedRef(120, 130), 120u);
    EXPECT_EQ(VWX::CIntegChangesetsNode::LastIntegratedRef(0, 130), 130u)
        << "no parent reference: the newest local changeset's";
    // The rows fit a count of items cut to the fetch count, where 0 means no cut, that has to
    // exceed 50. With 51 items and a fetch count of 30 only 30 are listed and no progress shows;
    // with 51 and 51 it does.
    struct
    {
        unsigned int items, fetch;
        bool shown;
    } cases[] = {{51, 0, true}, {50, 0, false}, {51, 30, false}, {51, 51, true}, {0, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(VWX::CIntegChangesetNode::ShowsProgress(c.items, c.fetch), c.shown)
            << c.items << " items, fetch count " << c.fetch;
}

TEST_P(IntegChangesetsRoadTest, NewServerChangesetsComeFirstThenTheWorkspacesOwn)
{
    VWX::CMappingNodeFactory* factory = UpdatedWorkspace();
    ASSERT_NE(factory, nullptr);
    // Submitted after the update and never taken in, so these two can reach the list only from the
    // server.
    ASSERT_TRUE(SubmitOnServer("second", "/a.txt", "one\ntwo\nthree\n"));
    ASSERT_TRUE(SubmitOnServer("third", "/b.txt", "bee\n"));
    VWX::CNodePtr list = VWX::CNodePtr(factory->GetIntegChangesetsNode().GetNode());
    ASSERT_TRUE(list.IsOk()) << "the family registers the workspace's Submitted Changesets";
    EXPECT_EQ(Text(list->GetTreeTxt()), "Submitted Changesets");
    list->Refresh(0, true, false);
    // The server lists "first" too, after the two: it is the workspace's, shown as its own.
    EXPECT_EQ(Rows(list), "37:third:150;37:second:150;39:first:28;");
    for (int i = 0; i < list->GetChildren().GetSize(); ++i)
    {
        const VWX::CNodePtr child = list->GetChildren()[i];
        // The rows are of two node types, 37 and 39, and both have to offer this interface.
        auto* changeset = dynamic_cast<VWX::IMappingChangeset*>(child.GetNode());
        VRO::TChange change;
        ASSERT_TRUE(changeset && changeset->GetChangeRecord(change))
            << "the workspace's commands read every row's changeset";
    }
    EXPECT_EQ(list->GetListColCount(), 4);
    EXPECT_EQ(Text(list->GetListColHeader(0)) + "," + Text(list->GetListColHeader(3)),
              "Ref No,Date");

    // Index 2 is the workspace's own changeset, behind the two that came from the server.
    VWX::CNodePtr own = list->GetChildren()[2];
    EXPECT_EQ(Text(own->GetTitle()).rfind("Details of change ", 0), 0u);
    EXPECT_NE(Text(own->GetTreeTxt()).find(" [first]"), std::string::npos);
    EXPECT_EQ(Text(own->GetListColTxt(1)), "first");
    EXPECT_EQ(Text(own->GetListColTxt(2)), "alice") << "the client name the server recorded";
    // The items are listed after the changeset node's own refresh, separate from that of the list
    // above it.
    own->Refresh(0, true, false);
    ASSERT_EQ(own->GetChildren().GetSize(), 1);
    VWX::CNodePtr item = own->GetChildren()[0];
    EXPECT_EQ(item.GetType(), VWX::NODE_INTEG_CHANGESET_ITEM);
    EXPECT_EQ(Text(item->GetListColTxt(0)), "/a.txt");
    EXPECT_EQ(Text(item->GetListColTxt(1)), "Add");
    EXPECT_EQ(Text(item->GetListColTxt(2)), "1");
    EXPECT_EQ(static_cast<int>(item->GetTreeImage(false)), 14);
    EXPECT_EQ(Text(own->GetListColHeader(4)), "Rename Path");
    // The same record keeps the same nodes.
    list->Refresh(0, true, false);
    EXPECT_EQ(list->GetChildren()[2].GetNode(), own.GetNode());

    Perspective()->OpenWindow(list, 0, 0);
    Pump(10);
    m_pPerspective->Show();
    SettleScreen(300);
    EXPECT_EQ(CutShort(m_pPerspective.get()), "");
    Screenshot(m_pPerspective.get(), "workspace-submitted-changesets");

    // Offline only the workspace's own are listed.
    m_pOnline->GetConnection()->GoOffline();
    list->Refresh(0, true, false);
    EXPECT_EQ(Rows(list), "39:first:28;");
}

TEST_P(IntegChangesetsRoadTest, RollingBackALocalChangesetLeavesAPendingMergeChangeset)
{
    VWX::CMappingNodeFactory* factory = UpdatedWorkspace();
    ASSERT_NE(factory, nullptr);
    VWX::CNodePtr list = VWX::CNodePtr(factory->GetIntegChangesetsNode().GetNode());
    ASSERT_TRUE(list.IsOk());
    list->Refresh(0, true, false);
    ASSERT_EQ(list->GetChildren().GetSize(), 1);
    VWX::CNodePtr own = list->GetChildren()[0];
    ASSERT_EQ(own.GetType(), VWX::NODE_INTEG_CHANGESET);
    // 20174 is the command that rolls back below, so it has to be offered before it is sent.
    for (unsigned int id : {20101u, 20164u, 20174u})
        EXPECT_TRUE(own->OnTreeUpdateUI(id)) << id;
    EXPECT_FALSE(own->OnTreeUpdateUI(20105));
    // Taken before the rollback, as the message searched for afterwards names the changeset by
    // this text.
    const std::string changeID = Text(own->GetListColTxt(0));
    m_pNodeFrame->Messages();
    EXPECT_TRUE(own->OnTreeCmd(20174, Perspective()));
    Pump(10);
    VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = m_oFresh.GetObject()->GetPendingChanges();
    // GetFirst also moves the enumeration to its first changeset, which GetChange on the next line
    // reads.
    ASSERT_TRUE(pending.IsOk() && pending->GetFirst()) << "the rollback left a pending changeset";
    EXPECT_TRUE(pending->GetChange()->m_bLocalFlag) << "a merge changeset of the workspace";
    bool told = false;
    // Other messages may come along with the rollback; one match among them is enough.
    for (const std::string& message : m_pNodeFrame->Messages())
        told |=
            message.find("Changeset '" + changeID + "' has been rolled back") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST_P(IntegChangesetsRoadTest, AFailedRollbackIsSaidAndLeavesNothingPending)
{
    VWX::CMappingNodeFactory* factory = UpdatedWorkspace();
    ASSERT_NE(factory, nullptr);
    // A changeset the workspace took in whose item names a file it does not know.
    VRO::TChange broken;
    broken.m_nChangeID = 99;
    // The text ID ties this record to the row written below, whose ChangeID is also "broken".
    broken.m_strChangeID = L"broken";
    broken.m_nRefNo = 1;
    {
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        VRW::CWSDatabase& db = *m_oFresh.GetObject()->GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TChangeItemRecord> items(&db.GetChangeItemTable(), 0, &txn);
        VDB::CIterator<VDB::TChangeRecord> changes(&db.GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = L"broken";
        change.RefNo = 2;
        change.StreamID = VRW::WS_STREAM_PARENT;
        // The single item below has number 1, so the next free one is 2.
        change.NextItem = 2;
        changes.Add(&change);
        VDB::TChangeItemRecord item;
        // The item refers to the changeset by its numeric row ID, not by the text "broken". That
        // ID is there only after changes.Add, so the changeset has to be added first.
        item.ChangeID = change.ID;
        item.Item = 1;
        item.Type = 1;
        // No file of the workspace has this ID, and that is what makes the rollback fail.
        item.FileID = 999;
        item.Path.AddItem(L"gone.txt");
        item.SetNewRevision(2);
        items.Add(&item);
        changes.Close();
        items.Close();
        txn.Commit();
    }
    VWX::CNodePtr node = VWX::CNodePtr(factory->GetIntegChangesetNode(broken).GetNode());
    ASSERT_TRUE(node.IsOk());
    // Fetched before the rollback so that its node ID can be searched for in the events
    // afterwards.
    VWX::CNodePtr pending = VWX::CNodePtr(factory->GetPendingChangesetsNode().GetNode());
    // Drops the events recorded so far; only those from the rollback on are judged.
    m_pNodeFrame->m_aEvents.clear();
    // Called directly instead of through command 20174, because the test wants the result itself.
    EXPECT_FALSE(static_cast<VWX::CIntegChangesetNode*>(node.GetNode())->Rollback(Perspective()));
    Pump(5);
    VCM::TObjectInvokeRef<VRW::CChangeEnum> left = m_oFresh.GetObject()->GetPendingChanges();
    // Either outcome passes: no enumeration at all, or one without a first changeset.
    EXPECT_FALSE(left.IsOk() && left->GetFirst()) << "nothing of the rollback stays";
    bool told = false;
    for (const std::string& message : m_pNodeFrame->Messages())
        told |= message.find("Failed to rollback changeset 'broken'") != std::string::npos;
    EXPECT_TRUE(told);
    for (const std::string& event : m_pNodeFrame->m_aEvents)
    {
        if (!pending.IsOk())
            break;
        // The leading space stops an ID such as 12 from matching inside 112.
        EXPECT_EQ(event.find(" " + std::to_string(pending->GetID())), std::string::npos)
            << "the pending changesets are not refreshed: " << event;
    }
}

// The fixture's tests run once for each engine listed, here SQLite alone. The plain TEST above
// does not depend on this.
INSTANTIATE_TEST_SUITE_P(Engines, IntegChangesetsRoadTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);

} // namespace
