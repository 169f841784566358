// The unshelve road against the stateful test server: a shelveset of the user's own client
// is listed under "My Shelved Changesets" in "Get Shelved Changeset", the ownership box is
// enabled for it, OK unshelves it into the workspace as a pending merge changeset whose node
// opens in a floating window; with nothing selected OK says so and the dialog stays. Saving
// that changeset integrates it: the workspace's files then hold the shelved bytes.

#include "VWXTestStreamFactory.h"

#include "vrw/VRWRevisionFixture.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"

#include "peer/PeerServer.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXProjectItem.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgResolveData.h"
#include "vwxchangesets/VWXUnshelveDlg.h"

#include <wx/checkbox.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace TARNIX::VWX
{
// Declared by hand here, so the names and parameter lists must match the definitions elsewhere; a
// difference only shows when the test is linked.
void InstallWorkspaceWindows(VWX::CServices& services);
void InstallEditorsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// The test model keeps its texts as std::string in UTF-8, so client strings pass through here
// before they are compared or stored. The bytes are copied within the one expression, while the
// converted buffer still exists.
std::string UnshelveText(const VCM::CString& text)
{
    return std::string(text.utf8_str().data());
}

// Runs a client against a server in the same program whose contents are m_oModel. The helpers
// build on each other: Connect sets m_pOnline and m_nConnectionID, NewWorkspace needs both, and
// Shelve reads the client name from m_pOnline. A test that calls them in another order
// dereferences a null pointer or maps to no connection.
class UnshelveRoadTest : public CRevisionFixture
{
protected:
    void SetUp() override
    {
        CRevisionFixture::SetUp();
        TakeLoggedErrors();
        // The clock is set for the whole program but lives in this fixture, so TearDown has to set
        // it back to null before the object goes away.
        VRM::SetClock(&m_oClock);
        VWX::CApplication& app = wxGetApp();
        // OnInit runs with no frame set; the test's own frame is put in place only afterwards, as
        // both the application's frame and its top window.
        app.SetFrame(nullptr);
        ASSERT_TRUE(app.OnInit());
        m_pNodeFrame = new CNodeFrame;
        app.SetFrame(m_pNodeFrame);
        app.SetTopWindow(m_pNodeFrame);
        m_pNodeFrame->SetSize(1100, 800);
        m_pNodeFrame->Show();
        Pump();
        VWX::InstallWorkspaceWindows(VWX::Services());
        VWX::InstallEditorsWindows(VWX::Services());
        VWX::InstallChangesetsWindows(VWX::Services());
        // Replaces the maker of stream factories for the whole program, so it has to run before
        // Connect brings in a repository and its streams.
        CTestStreamFactory::Install();
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        m_nRepos = repos;
        // Pins the stream's number. The literal 5 is used for this stream in Submit, NewWorkspace,
        // Shelve and the project records, so those would all point at nothing if the model
        // numbered its streams differently.
        ASSERT_EQ(5u, m_oModel.AddStream(repos, "main"));
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        TModelSubmitItem item;
        item.m_strPath = "/a.txt";
        item.m_strContent = "one\ntwo\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        // Gives "/a.txt" its first revision, which an update brings into the workspace and which
        // Shelve later uses as the base of its edit.
        ASSERT_TRUE(m_oModel.Submit(5, "alice", "first", {item}, result, why)) << why;
        // Started after the model is filled, so a client that connects finds the user, the stream,
        // the file type and the first changeset in place.
        m_oServer.Start();
        VRO::COptionsConfig().SetUpdatePreviews(false);
    }
    void TearDown() override
    {
        // The perspective is owned by this fixture but built on the node frame, so it is deleted
        // before the loop below destroys that frame.
        m_pPerspective.reset();
        m_oFresh = VCM::TObjectRef<VRW::CWorkspace>();
        VRM::CServerInfo entry;
        // Deletes the first entry until none is left, which removes the registration Connect
        // added. Asking for the first one again each time avoids stepping on from an entry that
        // has just been deleted.
        while (entry.GetFirst())
            entry.Delete();
        VWX::CApplication& app = wxGetApp();
        Pump();
        app.SetFrame(nullptr);
        // Destroy on a top-level window only queues it for deletion, so the list can be walked
        // meanwhile; the Pump that follows lets the queued windows go. This also covers dialogs
        // and floating windows a test left behind when an ASSERT ended it early.
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        Pump();
        // Comes after the windows are gone, since trees and lists in them show nodes that this
        // factory holds.
        VWX::EmptyServerNodeFactory();
        VRM::SetClock(nullptr);
        CRevisionFixture::TearDown();
    }
    // Registers the test server and connects to its first repository; null when that fails, which
    // callers check with ASSERT. The method returns a value, so it can only use EXPECT itself:
    // ASSERT needs a void function.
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
        // Kept in a member because Read resolves its file names against this folder.
        m_strFresh = m_tRoots.Sub("fresh");
        ::mkdir(m_strFresh.c_str(), 0777);
        VDB::TMappingRecord definition;
        definition.ConnectionID = m_nConnectionID;
        definition.ReposID = repos->GetID();
        definition.StreamID = 5;
        definition.Stream = L"main";
        VCM::CArray<VCM::CFilePath> sources, roots;
        // The two arrays are matched by position: one entry, an empty source path against the new
        // local folder.
        sources.Add(VCM::CFilePath());
        roots.Add(PathOf(m_strFresh));
        definition.SetMultiPathEntries(sources, roots);
        definition.Path = roots[0].GeneratePath();
        {
            // The block ends the attachment and the transaction before the repository's list is
            // read below. The iterator is closed before the commit.
            VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
            VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
            VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
            // Nothing here sets definition.ID, yet the lookup by ID below depends on it: Add fills
            // it in with the new record's number.
            it.Add(&definition);
            it.Close();
            txn.Commit();
        }
        VRW::CWorkspaceEnum* list = repos->GetWorkspaceEnum();
        if (list && list->Initialise())
            m_oFresh = list->GetWorkspaceByID(definition.ID);
        // Reports the failure and returns a null node, so the caller's check of IsOk stops the
        // test instead of a null workspace being dereferenced below.
        if (!m_oFresh.IsOk())
        {
            ADD_FAILURE() << "the repository's list has no such workspace";
            return VWX::CNodePtr();
        }
        // Not used by name again; it is held so that it spans all the work on db up to the return.
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        VRW::CWSDatabase& db = *m_oFresh.GetObject()->GetDB();
        {
            VDB::CTransaction txn(db.GetDB(), 60000);
            VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
            VDB::TReposConfigRecord record;
            EXPECT_TRUE(config.GetFirst(&record, true));
            record.NextChangeRef = 10;
            // The type rows are written by hand below, so the version stored beside them is set to
            // the server's current one and the two sides agree on it.
            VRW::SetConfigProperty16(record, VRW::WSCONFIG_MIME_VERSION,
                                     m_oModel.GetFileTypeVersion());
            config.Update(&record);
            VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
            // Only the first tuple spells out its type; the second takes it by deduction. The text
            // row repeats the type, flags and pattern SetUp gave the model with AddFileType, so a
            // change there has to be made here too.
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
        // The rows above went straight into the tables, so what the database object holds in
        // memory is dropped before the nodes are made from it.
        db.FlushStreamCache();
        db.ClearMIMEEntries();
        if (!m_pOnline)
            return VWX::CNodePtr();
        // The returned node is not needed; the call is made for its effect, ahead of the request
        // for the mapping's factory. If there is no factory the caller gets a null node.
        m_pOnline->GetMappingNode(m_oFresh);
        VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
        return factory ? factory->GetMappingRootNode() : VWX::CNodePtr();
    }
    // Made on the first call and reused after that. The fixture keeps ownership, so the returned
    // pointer is good only until TearDown.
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
    // A file that does not exist reads as an empty string, because the stream fails to open and
    // yields no characters. That lets the tests poll for a file before it is there. Binary mode
    // keeps line ends as they are on disk.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_strFresh + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A shelveset of main by the user's own client: an edit of a.txt and an added b.txt.
    uint32_t Shelve()
    {
        const auto file = m_oModel.FindFileAt(5, "/a.txt");
        EXPECT_TRUE(file.has_value());
        TModelShelveset shelveset;
        shelveset.m_strUser = "alice";
        shelveset.m_strChange = "{mine}";
        shelveset.m_strDescription = "half done";
        shelveset.m_nStream = 5;
        // The name comes from the live connection, so the server sees the shelveset as this very
        // client's. This is why Connect has to come first.
        shelveset.m_strClient =
            UnshelveText(m_pOnline->GetConnection()->GetServerInfo().GetClientName());
        TModelShelvedItem edit;
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        // The fallback to 0 keeps a missing file from crashing here; the EXPECT above has already
        // reported it.
        edit.m_nFile = file ? file->m_nID : 0;
        // The base is the newest revision, the last in the list, so the edit applies to what an
        // updated workspace holds.
        edit.m_nBase = file ? file->m_aRevisions.back().m_nRevision : 0;
        edit.m_strPath = "/a.txt";
        edit.m_strType = "text/plain";
        edit.m_strContent = "one\ntwo, shelved\n";
        // An added file has no file number or base revision to name. It keeps the item's default
        // kind and says where it goes instead: the stream's root folder.
        TModelShelvedItem add;
        add.m_strPath = "/b.txt";
        add.m_strType = "text/plain";
        add.m_strContent = "bee\n";
        add.m_nFolder = m_oModel.FindStream(5)->m_nRootFolder;
        shelveset.m_aItems = {edit, add};
        return m_oModel.Shelve(shelveset);
    }

    CTestClock m_oClock;
    CNodeFrame* m_pNodeFrame = nullptr;
    CPeerModel m_oModel;
    // Built on m_oModel, so the model must stay declared above it: members are constructed in
    // order of declaration and destroyed in reverse.
    CPeerServer m_oServer{m_oModel};
    unsigned int m_nConnectionID = 0;
    uint32_t m_nRepos = 0;
    // Set by Connect and not owned by the fixture; null until then.
    VWX::CReposNodeFactory* m_pOnline = nullptr;
    std::string m_strFresh;
    VCM::TObjectRef<VRW::CWorkspace> m_oFresh;
    std::unique_ptr<CTestPerspective> m_pPerspective;
};

TEST_P(UnshelveRoadTest, TheUsersShelvesetBecomesAPendingMergeChangesetOfTheWorkspace)
{
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());
    root->OnTreeCmd(20102, Perspective());
    // Waits for the workers as well as the bytes, since the file can be complete while the update
    // command is still running, and the unshelve should start from a workspace at rest.
    ASSERT_TRUE(WaitUntil(
        [&] { return Read("a.txt") == "one\ntwo\n" && !wxGetApp().HaveCommandWorkers(); }));
    Pump(10);
    const uint32_t id = Shelve();
    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    ASSERT_NE(factory, nullptr);
    // Calling an empty std::function throws, so a missing opener is reported here instead.
    ASSERT_TRUE(static_cast<bool>(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fUnshelve))
        << "the workspace commands wait for the opener";

    // Filled while the dialog is open and checked after it has closed. An ASSERT inside one of the
    // hook's lambdas would only leave that lambda, not the test.
    std::vector<std::string> told;
    std::string rows;
    bool ownershipEnabled = false;
    bool okWithoutRow = true;
    bool stayedWithoutRow = false;
    CModalHook hook;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        // wxID_NONE lets the unshelve dialog really run its modal loop. Every other dialog is
        // answered with OK, and its title and text are kept in told.
        if (dynamic_cast<VWX::CUnshelveDlg*>(dialog))
            return static_cast<int>(wxID_NONE);
        told.push_back(dialog->GetTitle().ToStdString() + ": " + TEST::BoxText(dialog));
        return static_cast<int>(wxID_OK);
    };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* dlg = dynamic_cast<VWX::CUnshelveDlg*>(dialog);
        // The message boxes that come up on the way reach this action too; only the unshelve
        // dialog is driven.
        if (!dlg)
            return;
        VWX::CListView* list = dlg->GetList();
        // The rows arrive after the dialog is open, so the list is polled before it is read.
        PumpUntil([&] { return list->GetItemCount() > 0; });
        Pump(5);
        // Every row is joined, so an unexpected extra one fails the comparison as well. A
        // shelveset numbered 7 gives "shelveset/7|half done;".
        for (long row = 0; row < list->GetItemCount(); ++row)
            rows += list->GetItemText(row, 0).ToStdString() + "|" +
                    list->GetItemText(row, 1).ToStdString() + ";";
        // OK with no row: said, and the dialog stays.
        dlg->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        // The button's state is set by update events, which normally wait for idle time;
        // UpdateWindowUI runs them now so that the state read here is current.
        okWithoutRow = dlg->FindWindow(XRCID("btnOK"))->IsEnabled();
        // OnOk is called directly because the button is expected to be disabled. It must return
        // false with the modal loop still running, and the message it shows becomes told[0].
        stayedWithoutRow = !dlg->OnOk() && dlg->IsModal();
        list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        Pump(5);
        dlg->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        ownershipEnabled = dlg->GetOwnershipCheckbox()->IsEnabled();
        // The user takes the shelveset over.
        dlg->GetOwnershipCheckbox()->SetValue(true);
        // Sent as a button event through the dialog's handler, so the ordinary OK handling ends
        // the modal loop and lets m_fUnshelve below return.
        wxCommandEvent ok(wxEVT_BUTTON, XRCID("btnOK"));
        ok.SetEventObject(dlg->FindWindow(XRCID("btnOK")));
        dlg->GetEventHandler()->ProcessEvent(ok);
    };
    // Blocks until the dialog closes; the hook's two lambdas do all their work inside this call.
    VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fUnshelve(m_pNodeFrame, factory);

    EXPECT_EQ(rows, "shelveset/" + std::to_string(id) + "|half done;");
    EXPECT_FALSE(okWithoutRow) << "OK needs one selected row";
    EXPECT_TRUE(stayedWithoutRow);
    ASSERT_GE(told.size(), 1u);
    EXPECT_NE(told[0].find("You must select a changeset."), std::string::npos) << told[0];
    EXPECT_TRUE(ownershipEnabled) << "the user's own shelveset";
    // Looks at the workspace itself, not the windows: GetFirst both tells whether there is a
    // pending changeset and moves to it, so it has to come before GetChange.
    VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = m_oFresh.GetObject()->GetPendingChanges();
    ASSERT_TRUE(pending.IsOk() && pending->GetFirst()) << "the unshelve left a pending changeset";
    ASSERT_NE(pending->GetChange(), nullptr);
    EXPECT_TRUE(pending->GetChange()->m_bLocalFlag) << "a merge changeset of the workspace";
    // The loop does not stop at the first match, so with several floating frames the last in the
    // list is taken.
    VWX::CFloatingFrame* floating = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<VWX::CFloatingFrame*>(window))
            floating = frame;
    ASSERT_NE(floating, nullptr) << "the pending merge changeset opens in a floating window";
    EXPECT_EQ(Read("a.txt"), "one\ntwo\n") << "nothing on disk changes before it is integrated";

    // The floating window is the pending changeset's resolve window: its Save integrates the
    // shelveset, and the files equal the shelved bytes.
    std::function<VWX::CChangesetDlg*(wxWindow*)> find = [&](wxWindow* window)
    {
        // Searches depth first: the window itself, then each child in turn. It is a std::function
        // because it calls itself.
        if (auto* dlg = dynamic_cast<VWX::CChangesetDlg*>(window))
            return dlg;
        for (wxWindow* child : window->GetChildren())
            if (VWX::CChangesetDlg* found = find(child))
                return found;
        // The cast is needed because the lambda's return type is deduced, and a plain nullptr
        // would differ from the pointer type returned above.
        return static_cast<VWX::CChangesetDlg*>(nullptr);
    };
    VWX::CChangesetDlg* resolve = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            // Searched again on every poll, as the changeset window may appear only after the
            // frame does. Saving waits until its data is prepared; when the wait succeeds, resolve
            // is not null.
            resolve = find(floating);
            auto* data = resolve ? dynamic_cast<VWX::CChangesetDlgResolveData*>(resolve->GetData())
                                 : nullptr;
            return data && data->IsPrepared();
        }))
        << (resolve ? "a window that did not prepare" : "no changeset window") << "\n"
        << [&]
    {
        // Runs only when the assertion fails, and then adds the frame's messages and the message
        // boxes seen so far to the report.
        std::string out;
        for (const std::string& line : m_pNodeFrame->Messages())
            out += line + "\n";
        for (const std::string& line : told)
            out += line + "\n";
        return out;
    }();
    Pump(5);
    Screenshot(floating, "unshelve-pending-merge");
    wxCommandEvent save(wxEVT_MENU, VWX::CChangesetDlg::ID_SAVE);
    resolve->GetEventHandler()->ProcessEvent(save);
    // Until b.txt is written it reads as an empty string, so the condition simply stays false. The
    // workers must be done too, or the check for pending changes below could run in the middle of
    // the command.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            return Read("a.txt") == "one\ntwo, shelved\n" && Read("b.txt") == "bee\n" &&
                   !wxGetApp().HaveCommandWorkers();
        }))
        << Read("a.txt");
    Pump(10);
    // Fetched anew, because the enumerator from before the save describes the state at that time.
    pending = m_oFresh.GetObject()->GetPendingChanges();
    EXPECT_FALSE(pending.IsOk() && pending->GetFirst()) << "nothing is left pending";
    // Taken over: the server's shelveset no longer belongs to the client that shelved it.
    const auto shelveset = m_oModel.FindShelveset(id);
    ASSERT_TRUE(shelveset.has_value());
    EXPECT_EQ(shelveset->m_strClient, "");
    for (const std::string& line : m_pNodeFrame->Messages())
        EXPECT_EQ(line.find("E0768"), std::string::npos) << line;
}

TEST_P(UnshelveRoadTest, TheTreeShowsTheUsersShelvesetsAndTheListTheirColumns)
{
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    ASSERT_TRUE(NewWorkspace(repos).IsOk());
    const uint32_t id = Shelve();
    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    // Shown without its modal loop, so that it is painted for the picture.
    auto* dlg = new VWX::CUnshelveDlg(m_pNodeFrame, factory);
    // ShowModal would make this call itself; as the dialog is only shown here, its preparation has
    // to be run by hand, before Show.
    dlg->OnPreModal();
    dlg->Show();
    ASSERT_TRUE(PumpUntil([&] { return dlg->IsShownOnScreen(); }));
    VWX::CListView* list = dlg->GetList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() > 0; }))
        << "the workspace's stream has no node here: the first entry is selected";
    EXPECT_EQ(UnshelveText(dlg->GetTree()->GetSelectedNode()->GetTreeTxt()),
              "My Shelved Changesets (1)");
    EXPECT_EQ(list->GetItemText(0, 0).ToStdString(), "shelveset/" + std::to_string(id));
    EXPECT_EQ(list->GetColumnCount(), 4);
    // The method is asked twice, before and after a row is selected, so its answer is shown to
    // follow the selection.
    EXPECT_FALSE(dlg->EnableOwnershipCheckbox()) << "no row selected";
    list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    Pump(5);
    EXPECT_TRUE(dlg->EnableOwnershipCheckbox());
    unsigned int selected = 0;
    EXPECT_TRUE(dlg->GetSelectedChangeID(selected));
    EXPECT_EQ(selected, id);
    // The splitter's panes are a tree and a list, which scroll: with no sash saved it stands at
    // a third of the width, and the tree's longest text may reach past it (a splitter's best size
    // is the sum of its panes'). Every other control is whole.
    std::string cut;
    for (wxWindow* child : dlg->GetChildren())
    {
        if (!child->IsShown())
            continue;
        // A child's rectangle is in its parent's client coordinates, so it can be compared
        // directly with a rectangle of the client size placed at the origin.
        if (dynamic_cast<wxSplitterWindow*>(child))
            EXPECT_TRUE(wxRect(dlg->GetClientSize()).Contains(child->GetRect()))
                << "the splitter lies inside the dialog";
        else
            cut += CutShort(child);
    }
    EXPECT_EQ(cut, "");
    // The test's main window is raised above its dialogs again and again (no window manager
    // stacks them): it steps aside for the picture.
    m_pNodeFrame->Hide();
    dlg->Refresh();
    SettleScreen(300);
    Screenshot(dlg, "unshelve-dialog");
    m_pNodeFrame->Show();
    // Destroy queues the dialog and Pump lets it be deleted, so it is gone before the test ends.
    dlg->Destroy();
    Pump();
}

// From the keyboard: Escape closes the dialog as Cancel and nothing is unshelved.
TEST_P(UnshelveRoadTest, EscapeClosesTheDialogAndUnshelvesNothing)
{
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    ASSERT_TRUE(NewWorkspace(repos).IsOk());
    Shelve();
    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    bool closed = false;
    CModalHook hook;
    // The unshelve dialog runs for real; anything else that pops up is answered with OK so that it
    // cannot block the test.
    hook.m_fAnswer = [](wxDialog* dialog)
    { return static_cast<int>(dynamic_cast<VWX::CUnshelveDlg*>(dialog) ? wxID_NONE : wxID_OK); };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* dlg = dynamic_cast<VWX::CUnshelveDlg*>(dialog);
        if (!dlg)
            return;
        // The simulated key goes to whichever window has the keyboard, so the dialog must be on
        // screen, raised and focused before Escape is sent.
        PumpUntil([&] { return dlg->GetList()->GetItemCount() > 0 && dlg->IsShownOnScreen(); });
        dlg->Raise();
        dlg->GetList()->SetFocus();
        Pump(5);
        wxUIActionSimulator().Char(WXK_ESCAPE);
        closed = PumpUntil([&] { return !dlg->IsModal(); });
        // If Escape did not work the modal loop is ended by hand. The opener then returns and the
        // test fails on closed instead of hanging.
        if (!closed)
            dlg->EndModal(wxID_CANCEL);
    };
    VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fUnshelve(m_pNodeFrame, factory);
    EXPECT_TRUE(closed) << "Escape ends the dialog";
    VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = m_oFresh.GetObject()->GetPendingChanges();
    EXPECT_FALSE(pending.IsOk() && pending->GetFirst()) << "nothing was unshelved";
}

// Project items as the projects' family makes them: one with a stream, one without.
class CTestProjectItemNode : public VWX::CNode, public VWX::IProjectItem
{
public:
    CTestProjectItemNode(VWX::CReposNodeFactory* factory, const wchar_t* name, unsigned int stream)
        : CNode(VWX::NODE_STREAM_TYPE, factory, static_cast<VWX::EImageId>(120),
                static_cast<VWX::EImageId>(120), name, 0)
    {
        // 0 stands for no stream, as with the "idea" item below.
        m_tData.StreamID = stream;
    }
    const VRO::TStreamData& GetStreamData() override { return m_tData; }
    VWX::CReposNodeFactory* GetItemReposFactory() override
    {
        // The cast holds because the constructor accepts nothing but a CReposNodeFactory.
        return static_cast<VWX::CReposNodeFactory*>(GetFactory());
    }
    VCM::CString GetIDRef() override { return L"T1"; }
    VCM::CString GetPath() override { return GetTreeTxt(); }

private:
    VRO::TStreamData m_tData;
};

class CTestProjectsNode : public VWX::CNode
{
public:
    // Both items are made once, here, and not on each refresh, so the test can find their tree
    // items again through the two pointers.
    explicit CTestProjectsNode(VWX::CReposNodeFactory* factory)
        : CNode(VWX::NODE_PROJECTS, factory, static_cast<VWX::EImageId>(119),
                static_cast<VWX::EImageId>(119), L"Projects", 0),
          m_pWithStream(new CTestProjectItemNode(factory, L"feature", 5)),
          m_pWithout(new CTestProjectItemNode(factory, L"idea", 0))
    {
    }
    void DoRefresh(VCM::CArray<VWX::CNodePtr>& children) override
    {
        children.Add(VWX::CNodePtr(m_pWithStream));
        children.Add(VWX::CNodePtr(m_pWithout));
    }
    CTestProjectItemNode* m_pWithStream;
    CTestProjectItemNode* m_pWithout;
};

// The project tree lies between the user's shelvesets and the streams; a project item with a
// stream lists that stream's shelvesets, one without leaves the list as it was.
TEST_P(UnshelveRoadTest, AProjectItemWithAStreamListsItsStreamsShelvesets)
{
    // Registered before Connect, so the maker is in place when the repository's nodes are asked
    // for.
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(
        VWX::NODE_PROJECTS, [](VWX::CReposNodeFactory& factory)
        { return VWX::MadeNode(new CTestProjectsNode(&factory)); });
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // The streams' family, which makes the "Streams" node, is not part of this test, though an
    // earlier test of the program may have installed it.
    VWX::Services().Get<VWX::CReposNodeMakers>().SetKeptMaker(VWX::NODE_STREAMS, nullptr);
    ASSERT_TRUE(NewWorkspace(repos).IsOk());
    const uint32_t id = Shelve();
    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    auto* dlg = new VWX::CUnshelveDlg(m_pNodeFrame, factory);
    dlg->OnPreModal();
    dlg->Show();
    ASSERT_TRUE(PumpUntil([&] { return dlg->IsShownOnScreen(); }));
    VWX::CUnshelveTreeView* tree = dlg->GetTree();
    std::string top;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetRootItem(), cookie))
        top += tree->GetItemText(item).ToStdString() + ";";
    // The count in brackets is the one shelveset from Shelve. There is no "Streams" entry, since
    // its maker was taken out above.
    EXPECT_EQ(top, "My Shelved Changesets (1);Projects;");
    auto* projects = static_cast<CTestProjectsNode*>(m_pOnline->FindTableNode(VWX::NODE_PROJECTS));
    ASSERT_NE(projects, nullptr);
    // The item nodes get tree items only once their parent is expanded, and GetItemFromNode below
    // needs those.
    tree->ExpandNode(VWX::CNodePtr(projects));
    Pump(3);
    VWX::CListView* list = dlg->GetList();
    const wxTreeItemId with = tree->GetItemFromNode(VWX::CNodePtr(projects->m_pWithStream));
    ASSERT_TRUE(with.IsOk());
    tree->DoItemSelected(with, 0);
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
    EXPECT_EQ(list->GetItemText(0, 0).ToStdString(), "shelveset/" + std::to_string(id))
        << "the shelvesets of the item's stream";
    const wxTreeItemId without = tree->GetItemFromNode(VWX::CNodePtr(projects->m_pWithout));
    ASSERT_TRUE(without.IsOk());
    tree->DoItemSelected(without, 0);
    // There is nothing to wait for, since the list should not change; a few rounds give a wrong
    // refresh the chance to show.
    Pump(3);
    ASSERT_EQ(list->GetItemCount(), 1) << "an item without a stream leaves the list";
    EXPECT_EQ(list->GetItemText(0, 0).ToStdString(), "shelveset/" + std::to_string(id));
    dlg->Destroy();
    Pump();
}

// Project items made from their records as the projects' family makes them, each listing the
// records the test gives it as children.
class CRecordItemNode : public VWX::CNode, public VWX::IProjectItem
{
public:
    CRecordItemNode(VWX::CReposNodeFactory* factory, const VRO::TStreamData& item)
        : CNode(VWX::NODE_STREAM_TYPE, factory, static_cast<VWX::EImageId>(120),
                static_cast<VWX::EImageId>(120), item.Name, 0),
          m_tData(item)
    {
    }
    void DoRefresh(VCM::CArray<VWX::CNodePtr>& children) override
    {
        // Children are found by the record's ID. An ID without an entry gets an empty list from
        // operator[], so such an item is a leaf.
        for (const VRO::TStreamData& child : s_mChildren[m_tData.ID])
        {
            // The node is made from its record first; after that the row can be fetched by ID
            // alone.
            ItemReposFactory()->GetStreamDataNode(child);
            children.Add(ItemReposFactory()->GetStreamDataRow(child.ID, false));
        }
    }
    const VRO::TStreamData& GetStreamData() override { return m_tData; }
    VWX::CReposNodeFactory* GetItemReposFactory() override { return ItemReposFactory(); }
    VCM::CString GetIDRef() override { return L"V1"; }
    VCM::CString GetPath() override { return GetTreeTxt(); }
    VWX::CReposNodeFactory* ItemReposFactory()
    {
        return static_cast<VWX::CReposNodeFactory*>(GetFactory());
    }
    // Static because the factory makes these nodes from a record only and has no way to hand them
    // a list. It outlives each test, so the one that fills it also empties it.
    static inline std::map<unsigned int, std::vector<VRO::TStreamData>> s_mChildren;

private:
    VRO::TStreamData m_tData;
};

// The workspace's stream belongs to a project item: with the projects bit the dialog opens
// the project tree down to that item and selects it, and its shelvesets are listed.
TEST_P(UnshelveRoadTest, TheWorkspacesProjectItemIsSelectedInsteadOfItsStream)
{
    // The same two items are described twice: here for the server, and below as records for the
    // tree's nodes. IDs 30 and 31, the names and stream 5 have to agree.
    TModelProjectItem version;
    version.m_nID = 30;
    version.m_strName = "Release 1";
    version.m_nType = 1;
    m_oModel.Projects().Put(version);
    TModelProjectItem feature;
    feature.m_nID = 31;
    feature.m_strName = "feature";
    feature.m_nType = 2;
    feature.m_nParent = 30;
    feature.m_nVersion = 30;
    feature.m_nStream = 5;
    m_oModel.Projects().Put(feature);
    m_oModel.SetReposAccess(m_nRepos, 0x100102);
    VRO::TStreamData versionRecord;
    versionRecord.ID = 30;
    versionRecord.Name = L"Release 1";
    versionRecord.Type = VDB::STREAM_TYPE_VERSION;
    VRO::TStreamData featureRecord;
    featureRecord.ID = 31;
    featureRecord.Name = L"feature";
    featureRecord.Type = VDB::STREAM_TYPE_FEATURE;
    featureRecord.StreamID = 5;
    // Read from the top: the projects node has ID 0 and lists 30, "Release 1"; 30 lists 31,
    // "feature", whose stream is the workspace's. 31 has no entry and so ends the path.
    CRecordItemNode::s_mChildren = {{0, {versionRecord}}, {30, {featureRecord}}};
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        VWX::NODE_STREAM_TYPE,
        [](VWX::CReposNodeFactory& factory, const VRO::TStreamData& item)
        { return VWX::MadeNode(new CRecordItemNode(&factory, item)); },
        [](void*, const VRO::TStreamData&) {});
    // The projects node lists the top items the same way.
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(
        VWX::NODE_PROJECTS,
        [](VWX::CReposNodeFactory& factory)
        {
            // The ID is left at its default, which has to be 0 for the top entry of s_mChildren to
            // be found.
            VRO::TStreamData top;
            top.Name = L"Projects";
            return VWX::MadeNode(new CRecordItemNode(&factory, top));
        });
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Confirms that the bit set in the model reached the client: 0x100102 & 0x100000 is 0x100000.
    // Without it, a wrong selection below would be hard to explain.
    ASSERT_NE(repos->GetReposAccess() & 0x100000, 0u);
    ASSERT_TRUE(NewWorkspace(repos).IsOk());
    const uint32_t id = Shelve();
    VWX::CMappingNodeFactory* factory = m_pOnline->GetMappingFactory(m_oFresh);
    auto* dlg = new VWX::CUnshelveDlg(m_pNodeFrame, factory);
    dlg->OnPreModal();
    dlg->Show();
    ASSERT_TRUE(PumpUntil([&] { return dlg->IsShownOnScreen(); }));
    VWX::CUnshelveTreeView* tree = dlg->GetTree();
    // Nothing in the test has touched the tree yet, so this selection is the dialog's own choice
    // from opening.
    VWX::CNodePtr selected = tree->GetSelectedNode();
    ASSERT_TRUE(selected.IsOk());
    EXPECT_EQ(selected.GetType(), VWX::NODE_STREAM_TYPE);
    EXPECT_EQ(selected->GetTreeTxt(), L"feature");
    // Looks up item 30, the parent of the selected 31, to see that the dialog opened the path down
    // to it.
    const wxTreeItemId open = tree->GetItemFromNode(m_pOnline->GetStreamDataRow(30, false));
    ASSERT_TRUE(open.IsOk());
    EXPECT_TRUE(tree->IsExpanded(open)) << "the item's version is open";
    VWX::CListView* list = dlg->GetList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
    EXPECT_EQ(list->GetItemText(0, 0).ToStdString(), "shelveset/" + std::to_string(id));
    SettleScreen(200);
    Screenshot(dlg, "unshelve-project-item");
    dlg->Destroy();
    Pump();
    CRecordItemNode::s_mChildren.clear();
}

// Every TEST_P above runs once for each of the two engines, with EngineName supplying the suffix
// of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, UnshelveRoadTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace
