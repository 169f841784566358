// The long commands of a workspace from its root node, end to end against the stateful test
// server with the repository online through the program's own connection: a new workspace
// on disk, its update, switch, fix and the integration of a pending changeset each run as a
// background task over a clone of the connection, and afterwards every file on disk and its
// SHA-1 are what the server's model says the stream holds. An update that meets another
// user's edit of a checked-out file tells the user and reaches the resolve view, keeping the
// user's bytes; Cancel while the server holds its answer ends the update at once, with
// nothing of the user's work lost, and the next update brings everything.

#include "VWXWorkspaceTreeFixture.h"

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTaskTable.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROConnectionProxyFixture.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/dirdlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <tuple>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

std::string JoinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What is logged at error level while it lives.
class CErrorLog : public wxLog
{
public:
    CErrorLog() : m_pOuter(wxLog::SetActiveTarget(this)) {}
    ~CErrorLog() override { wxLog::SetActiveTarget(m_pOuter); }
    std::vector<std::string> m_aErrors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Error)
            m_aErrors.push_back(text.ToStdString());
    }

private:
    wxLog* m_pOuter;
};

// The pending changeset as the changeset family would make it: opening it in a perspective
// is the resolve view being reached.
class CResolveNode : public VWX::CNode
{
public:
    CResolveNode(VWX::CNodeFactory* factory, const VRO::TChange& change, int& opened)
        : CNode(VWX::NODE_PENDING_CHANGESET, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE,
                change.m_strChangeID, VWX::NODE_PROP_TREE_LEAF),
          m_nOpened(opened)
    {
    }
    VWX::IWndDetail* GetDisplayWnd(VWX::CPerspectivePtr, VWX::IWndDetail*, unsigned int) override
    {
        ++m_nOpened;
        return nullptr;
    }

private:
    int& m_nOpened;
};

class WorkspaceUpdateServerTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        m_oModel.AddUser("alice", "secret");
        m_oModel.AddUser("bob", "hunter2");
        const uint32_t repos = m_oModel.AddRepos("Main");
        ASSERT_EQ(5u, m_oModel.AddStream(repos, "main"));
        m_nDev = m_oModel.AddStream(repos, "dev", 5);
        m_oModel.AddFileType({"application/generic", "", "*.bin", "b"});
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        Bobs(5, {{"/a.txt", "one\ntwo\nthree\n"}, {"/b.txt", "bee\n"}, {"/c.bin", "\1\2\3"}});
        m_oServer.Start();
        VRO::COptionsConfig().SetUpdatePreviews(false);
        VWX::Services().Get<VWX::CMappingNodeMakers>().SetKindMaker(
            VWX::NODE_PENDING_CHANGESET,
            [this](VWX::CMappingNodeFactory& factory, const VWX::TMappingKindArgs& args)
            {
                ++m_nResolveMade;
                if (args.m_bFlag)
                    ++m_nResolveModes;
                return VWX::MadeNode(new CResolveNode(&factory, *args.m_pChange, m_nResolveOpened));
            });
    }
    void TearDown() override
    {
        m_pPerspective.reset();
        m_oFresh = VCM::TObjectRef<VRW::CWorkspace>();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CWorkspaceTreeTest::TearDown();
    }

    // Bob's changeset into the model: adds of new paths, edits of known ones.
    void Bobs(uint32_t stream, const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::vector<TModelSubmitItem> items;
        for (const auto& [path, content] : files)
        {
            TModelSubmitItem item;
            item.m_strPath = path;
            item.m_strContent = content;
            item.m_strType =
                path.substr(path.size() - 3) == "bin" ? "application/generic" : "text/plain";
            if (const auto known = m_oModel.FindFileAt(stream, path))
            {
                item.m_eKind = TModelItemKind::EDIT_FILE;
                item.m_nBase = known->m_aRevisions.back().m_nRevision;
            }
            items.push_back(item);
        }
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(stream, "bob", "bob's", items, result, why)) << why;
    }

    // Logs in through the server tree as the program does; the repository view of Main.
    VRO::CReposViewProxy* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        m_nConnectionID = entry.GetID();
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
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
        if (!repos)
            return nullptr;
        VWX::CReposNodePtr reposNode = node->GetFactory()->GetReposNode(repos);
        m_pOnline = reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
        return repos;
    }

    // A new workspace of main on the online view, at "<temp>/fresh", not yet updated: its
    // definition stored, its database made with the server's file types.
    VWX::CMappingFolderNodePtr NewWorkspace(VRO::CReposViewProxy* repos)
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
        definition.SetMultiPathEntries(sources, roots);
        definition.Path = roots[0].GeneratePath();
        definition.SetIsMultiUser(GetParam() == ENGINE_NATIVE);
        {
            VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
            VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
            VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
            it.Add(&definition);
            it.Close();
            txn.Commit();
        }
        // The workspace as the repository's list knows it, which delete and move act on.
        VRW::CWorkspaceEnum* list = repos->GetWorkspaceEnum();
        if (list && list->Initialise())
            m_oFresh = list->GetWorkspaceByID(definition.ID);
        if (!m_oFresh.IsOk())
        {
            ADD_FAILURE() << "the repository's list has no such workspace";
            return VWX::CMappingFolderNodePtr();
        }
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        EXPECT_TRUE(attached.IsOk());
        VRW::CWSDatabase& db = *m_oFresh.GetObject()->GetDB();
        {
            VDB::CTransaction txn(db.GetDB(), 60000);
            VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
            VDB::TReposConfigRecord record;
            EXPECT_TRUE(config.GetFirst(&record, true));
            record.NextChangeRef = 10;
            VRW::SetConfigProperty16(record, VRW::WSCONFIG_MIME_VERSION,
                                     m_oModel.GetFileTypeVersion());
            config.Update(&record);
            VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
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
        db.FlushStreamCache();
        db.ClearMIMEEntries();
        return m_pOnline ? m_pOnline->GetMappingNode(m_oFresh) : VWX::CMappingFolderNodePtr();
    }
    VRW::CWorkspace& Fresh() { return *m_oFresh.GetObject(); }

    // Runs the update from the root node and waits for its completion part; its result.
    bool Update(VWX::CMappingFolderNodePtr root)
    {
        bool finished = false, updated = false;
        EXPECT_TRUE(root->DoAsyncUpdate(Perspective(), true, false, 0, false,
                                        [&](bool result)
                                        {
                                            finished = true;
                                            updated = result;
                                        }));
        EXPECT_TRUE(WaitUntil([&] { return finished; }));
        Pump();
        return updated;
    }
    bool WaitForTasks()
    {
        const bool ended =
            WaitUntil([&] { return !VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Fresh()); });
        Pump();
        return ended;
    }
    VWX::CPerspectivePtr Perspective()
    {
        if (!m_pPerspective)
            m_pPerspective = std::make_unique<CTestPerspective>(m_pNodeFrame);
        return VWX::CPerspectivePtr(m_pPerspective.get());
    }

    // Every file and folder below the new workspace's root as the model lists a stream: files
    // with their SHA-1, folders with "/".
    std::map<std::string, std::string> DiskContent() const
    {
        std::map<std::string, std::string> content;
        Walk(m_strFresh, "", content);
        return content;
    }
    static void Walk(const std::string& folder, const std::string& prefix,
                     std::map<std::string, std::string>& content)
    {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const std::string& name : names)
        {
            if (name == "." || name == ".." || name == ".tarnix" || name == "_tarnix")
                continue;
            const std::string full = folder + "/" + name;
            struct stat st;
            if (::lstat(full.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
            {
                content[prefix + "/" + name] = "/";
                Walk(full, prefix + "/" + name, content);
            }
            else
                content[prefix + "/" + name] = Sha1Hex(FileBytes(full));
        }
    }
    std::string Read(const std::string& name) const { return FileBytes(m_strFresh + "/" + name); }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_strFresh + "/" + name, std::ios::binary | std::ios::trunc) << text;
    }
    // Checks the file out (no lock) in the default changeset.
    void CheckOut(const std::string& name)
    {
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Fresh().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        VCM::CFilePath path;
        path.Parse(Wide("/" + name));
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nDev = 0;
    unsigned int m_nConnectionID = 0;
    VWX::CReposNodeFactory* m_pOnline = nullptr;
    std::string m_strFresh;
    VCM::TObjectRef<VRW::CWorkspace> m_oFresh;
    std::unique_ptr<CTestPerspective> m_pPerspective;
    int m_nResolveMade = 0;   // pending changeset nodes asked for
    int m_nResolveModes = 0;  // of them in resolve mode
    int m_nResolveOpened = 0; // opened in the perspective
};

// Every text a window shows, its children's included.
std::string DialogTexts(wxWindow* window)
{
    std::string out;
    if (dynamic_cast<wxStaticText*>(window) || dynamic_cast<wxTextCtrl*>(window))
        out += window->GetLabel().ToStdString() + "|";
    for (wxWindow* child : window->GetChildren())
        out += DialogTexts(child);
    return out;
}

// Every box is answered at once (Yes where it asks, OK else); its title and texts are kept.
struct TAnswerAll
{
    TAnswerAll()
    {
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            auto* box = dynamic_cast<wxMessageDialog*>(dialog);
            const std::string texts = box ? box->GetMessage().ToStdString() : DialogTexts(dialog);
            m_aTold.push_back(dialog->GetTitle().ToStdString() + ": " + texts);
            return static_cast<int>(dialog->FindWindow(wxID_YES) ? wxID_YES : wxID_OK);
        };
    }
    std::string Told() const
    {
        std::string out;
        for (const std::string& line : m_aTold)
            out += line + "\n";
        return out;
    }
    CModalHook m_oHook;
    std::vector<std::string> m_aTold;
};

// A new workspace's update brings the stream's head; another user's changesets come with the
// next; a checked-out file that bob edits too keeps the user's bytes and the conflict reaches
// the resolve view, which the integration of the pending changeset reaches again.
TEST_P(WorkspaceUpdateServerTest, UpdatesBringTheServersFilesAndConflictsReachTheResolveView)
{
    TAnswerAll boxes;
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CMappingFolderNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());

    ASSERT_TRUE(Update(root)) << boxes.Told();
    EXPECT_EQ(DiskContent(), m_oModel.GetStreamContent(5));
    EXPECT_EQ(Read("a.txt"), "one\ntwo\nthree\n");
    // The background task talked through a clone: the workspace has its own view back.
    EXPECT_EQ(Fresh().GetReposViewProxy(), repos);

    Bobs(5, {{"/b.txt", "bee, again\n"}, {"/d.txt", "new from bob\n"}});
    ASSERT_TRUE(Update(root)) << boxes.Told();
    EXPECT_EQ(DiskContent(), m_oModel.GetStreamContent(5));
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();

    // The user's edit of a checked-out file and bob's of the same line.
    CheckOut("a.txt");
    Write("a.txt", "one, mine\ntwo\nthree\n");
    Bobs(5, {{"/a.txt", "one, bob's\ntwo\nthree\n"}, {"/b.txt", "bee, third\n"}});
    EXPECT_FALSE(Update(root));
    EXPECT_EQ(Read("a.txt"), "one, mine\ntwo\nthree\n");
    ASSERT_EQ(boxes.m_aTold.size(), 1u) << boxes.Told();
    EXPECT_EQ(boxes.m_aTold[0].rfind("Update Conflicts: ", 0), 0u) << boxes.Told();
    EXPECT_NE(boxes.m_aTold[0].find("Some of the files you are working on"), std::string::npos)
        << boxes.Told();
    EXPECT_EQ(m_nResolveModes, 1);
    EXPECT_EQ(m_nResolveOpened, 1);
    EXPECT_EQ(Fresh().GetReposViewProxy(), repos);

    // Integrating the pending changeset meets the same conflict: told again, opened again,
    // the user's bytes kept.
    root->GetFactory()->IntegratePendingChanges(Perspective(), 0, false);
    ASSERT_TRUE(WaitForTasks());
    EXPECT_EQ(Read("a.txt"), "one, mine\ntwo\nthree\n");
    EXPECT_EQ(boxes.m_aTold.size(), 2u) << boxes.Told();
    EXPECT_EQ(m_nResolveOpened, 2);
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

// Switch and fix: the switch to dev brings dev's own file and leaves main's; the fix asks,
// rebuilds the database for the stream and updates without touching a byte on disk (a file
// that differs from the rebuilt records counts as the user's), and the next update brings
// what came meanwhile.
TEST_P(WorkspaceUpdateServerTest, SwitchAndFixLeaveTheDiskAsTheStreamHoldsIt)
{
    TAnswerAll boxes;
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CMappingFolderNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());
    ASSERT_TRUE(Update(root)) << boxes.Told();
    Bobs(m_nDev, {{"/dev.txt", "only on dev\n"}, {"/b.txt", "bee on dev\n"}});
    ASSERT_NE(m_oModel.GetStreamContent(5), m_oModel.GetStreamContent(m_nDev));

    unsigned int sheets = 0;
    VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fPropSheet =
        [&](wxWindow*, VWX::CReposNodeFactory*, VCM::TObjectRef<VRW::CWorkspace>, bool rebase,
            unsigned int& stream)
    {
        ++sheets;
        EXPECT_TRUE(rebase);
        stream = m_nDev;
        return static_cast<int>(wxID_OK);
    };
    root->DoRebase(Perspective());
    ASSERT_TRUE(WaitForTasks());
    EXPECT_EQ(sheets, 1u);
    EXPECT_EQ(Fresh().GetStreamID(), m_nDev);
    EXPECT_EQ(DiskContent(), m_oModel.GetStreamContent(m_nDev)) << boxes.Told();
    EXPECT_EQ(Fresh().GetReposViewProxy(), repos);

    // Fix: asked first, then rebuilt and updated; the disk stays the stream's.
    root->DoFix(Perspective());
    ASSERT_TRUE(WaitForTasks());
    ASSERT_GE(boxes.m_aTold.size(), 1u);
    EXPECT_NE(boxes.m_aTold[0].find("recreate your workspace database"), std::string::npos)
        << boxes.Told();
    EXPECT_EQ(boxes.m_aTold.size(), 1u) << boxes.Told();
    EXPECT_EQ(DiskContent(), m_oModel.GetStreamContent(m_nDev));
    EXPECT_EQ(Fresh().GetStreamID(), m_nDev);
    Bobs(m_nDev, {{"/dev.txt", "dev, later\n"}});
    ASSERT_TRUE(Update(root)) << boxes.Told();
    EXPECT_EQ(DiskContent(), m_oModel.GetStreamContent(m_nDev));
    EXPECT_EQ(Read("dev.txt"), "dev, later\n");
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

// The server holds the update's answer: the progress comes up, Escape cancels at once, the
// workspace's task ends before the answer comes and nothing on disk changed; once the server
// answers, the next update brings everything.
TEST_P(WorkspaceUpdateServerTest, CancelWhileTheServerHoldsTheAnswerLosesNothing)
{
    TAnswerAll boxes;
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CMappingFolderNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());
    ASSERT_TRUE(Update(root)) << boxes.Told();
    CheckOut("a.txt");
    Write("a.txt", "one\ntwo\nthree, mine\n");
    Write("loose.txt", "not versioned\n");
    const auto before = DiskContent();
    Bobs(5, {{"/b.txt", "bee, held back\n"}});

    TPeerFault hold;
    hold.m_eAction = TPeerFault::HOLD;
    hold.m_nType = kTypeReposView;
    hold.m_nCode = 20;
    m_oServer.AddFault(hold);
    bool finished = false, updated = true;
    ASSERT_TRUE(root->DoAsyncUpdate(Perspective(), true, false, 0, false,
                                    [&](bool result)
                                    {
                                        finished = true;
                                        updated = result;
                                    }));
    ASSERT_TRUE(WaitUntil([&] { return m_oServer.GetHeldCount() == 1; }));
    VWX::CMultiProgressDlg* dialog = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            dialog = wxGetApp().GetProgressWindowRaw();
            return dialog && dialog->IsShown();
        }));
    SettleScreen(300);
    Screenshot(dialog, "workspace-update-held");
    dialog->Raise();
    dialog->SetFocus();
    Pump();
    wxUIActionSimulator().Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return finished; }, 20));
    EXPECT_FALSE(updated);
    // Ended while the server still held the answer: the task let the workspace go, and the
    // clone's connection, which waited for it, went with the task.
    EXPECT_FALSE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Fresh()));
    EXPECT_EQ(DiskContent(), before);
    EXPECT_EQ(Fresh().GetReposViewProxy(), repos);

    m_oServer.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return m_oServer.GetHeldCount() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return m_oServer.GetConnectionCount() == 1; }));
    ASSERT_TRUE(Update(root)) << boxes.Told();
    EXPECT_EQ(Read("a.txt"), "one\ntwo\nthree, mine\n");
    EXPECT_EQ(Read("loose.txt"), "not versioned\n");
    EXPECT_EQ(Read("b.txt"), "bee, held back\n");
    auto expected = m_oModel.GetStreamContent(5);
    expected["/a.txt"] = before.at("/a.txt");
    expected["/loose.txt"] = before.at("/loose.txt");
    EXPECT_EQ(DiskContent(), expected);
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();
}

// The switch is cancelled while the server holds an answer it waits for: it ends at once with
// its failure told, the user's checked-out edit is kept (on disk, or shelved for the next
// step to restore), and once the server answers again the switch goes through with the edit.
TEST_P(WorkspaceUpdateServerTest, ACancelledSwitchLosesNothing)
{
    TAnswerAll boxes;
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CMappingFolderNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());
    ASSERT_TRUE(Update(root)) << boxes.Told();
    CheckOut("a.txt");
    Write("a.txt", "one\ntwo\nthree, mine\n");
    Bobs(m_nDev, {{"/dev.txt", "only on dev\n"}});
    VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fPropSheet =
        [&](wxWindow*, VWX::CReposNodeFactory*, VCM::TObjectRef<VRW::CWorkspace>, bool,
            unsigned int& stream)
    {
        stream = m_nDev;
        return static_cast<int>(wxID_OK);
    };
    TPeerFault hold;
    hold.m_eAction = TPeerFault::HOLD;
    hold.m_nType = kTypeReposView;
    hold.m_nCode = 20;
    m_oServer.AddFault(hold);
    root->DoRebase(Perspective());
    ASSERT_TRUE(WaitUntil([&] { return m_oServer.GetHeldCount() == 1; }));
    VWX::CMultiProgressDlg* dialog = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            dialog = wxGetApp().GetProgressWindowRaw();
            return dialog && dialog->IsShown();
        }));
    dialog->Raise();
    dialog->SetFocus();
    Pump();
    wxUIActionSimulator().Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitForTasks());
    EXPECT_NE(boxes.Told().find("Failed to switch workspace to another stream"), std::string::npos)
        << boxes.Told();
    EXPECT_EQ(Fresh().GetReposViewProxy(), repos);
    m_oServer.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return m_oServer.GetHeldCount() == 0; }));

    // Wherever the cancel left it, the next step brings the edit back and the switch goes on.
    if (Fresh().GetStreamID() != m_nDev)
    {
        boxes.m_aTold.clear();
        root->DoRebase(Perspective());
        ASSERT_TRUE(WaitForTasks());
        EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();
    }
    else
        Update(root);
    EXPECT_EQ(Fresh().GetStreamID(), m_nDev);
    EXPECT_EQ(Read("a.txt"), "one\ntwo\nthree, mine\n");
    EXPECT_EQ(Read("dev.txt"), "only on dev\n");
}

// The stream lock from the workspace's node: taken and given back on the server, each command
// enabled only in its state; another user's lock refuses it with the failure told.
TEST_P(WorkspaceUpdateServerTest, TheStreamLockIsTakenAndGivenBackOnTheServer)
{
    TAnswerAll boxes;
    m_oModel.SetReposAccess(1, 0x8182);
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CMappingFolderNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());
    ASSERT_TRUE(Update(root)) << boxes.Told();
    const auto holder = [&] { return m_oModel.FindStream(5)->m_strLockedBy; };

    ASSERT_TRUE(root->OnTreeUpdateUI(20189));
    EXPECT_FALSE(root->OnTreeUpdateUI(20190));
    EXPECT_TRUE(root->OnTreeCmd(20189, Perspective()));
    EXPECT_EQ(holder(), "alice");
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();
    EXPECT_FALSE(root->OnTreeUpdateUI(20189));
    ASSERT_TRUE(root->OnTreeUpdateUI(20190));
    EXPECT_TRUE(root->OnTreeCmd(20190, Perspective()));
    EXPECT_EQ(holder(), "");
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();

    // The server holds the answer: the window stays live under the progress, and Escape
    // ends the wait without a failure told; the lock stays as the server has it.
    TPeerFault hold;
    hold.m_eAction = TPeerFault::HOLD;
    hold.m_nType = kTypeStreamList;
    hold.m_nCode = 8;
    m_oServer.AddFault(hold);
    // The progress comes up a second into the wait by the program's clock: the test moves it
    // on once the server holds the message. The wait's own pumping then runs the look, again
    // and again until the progress is there: then Escape.
    std::thread clock(
        [this]
        {
            for (int i = 0; i < 6000 && m_oServer.GetHeldCount() != 1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_oClock.AdvanceMs(1000);
        });
    bool posted = false, sawDialog = false, over = false;
    std::function<void()> look = [&]
    {
        if (over)
            return;
        if (m_oServer.GetHeldCount() == 1)
            posted = true;
        VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
        if (!posted || !dialog || !dialog->IsShown())
        {
            wxTheApp->CallAfter(look);
            return;
        }
        sawDialog = true;
        dialog->Raise();
        dialog->SetFocus();
        wxUIActionSimulator().Char(WXK_ESCAPE);
    };
    wxTheApp->CallAfter(look);
    EXPECT_TRUE(root->OnTreeCmd(20189, Perspective()));
    clock.join();
    over = true;
    Pump();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();
    m_oServer.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return m_oServer.GetHeldCount() == 0; }));
    // The late answer gave alice the lock on the server, which the client never heard: the
    // lock command is still offered, takes it again and the unlock gives it back.
    EXPECT_TRUE(WaitUntil([&] { return holder() == "alice"; }));
    ASSERT_TRUE(root->OnTreeUpdateUI(20189));
    EXPECT_TRUE(root->OnTreeCmd(20189, Perspective()));
    ASSERT_TRUE(root->OnTreeUpdateUI(20190));
    EXPECT_TRUE(root->OnTreeCmd(20190, Perspective()));
    EXPECT_EQ(holder(), "");
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();

    std::string why;
    ASSERT_TRUE(m_oModel.LockStream(5, "bob", true, why)) << why;
    ASSERT_TRUE(root->OnTreeUpdateUI(20189));
    EXPECT_TRUE(root->OnTreeCmd(20189, Perspective()));
    EXPECT_EQ(holder(), "bob");
    ASSERT_EQ(boxes.m_aTold.size(), 1u);
    EXPECT_NE(boxes.m_aTold[0].find("Failed to lock stream."), std::string::npos) << boxes.Told();
}

// Synchronise from the workspace's node: the plain sync leaves a file the user removed from
// disk by mistake alone (the workspace counts it as current); the detailed sync to the latest
// revisions, chosen in its dialog by keys, fetches it again, and the checked-out edit stays.
TEST_P(WorkspaceUpdateServerTest, SynchroniseFromTheRootBringsBackARemovedFile)
{
    TAnswerAll boxes;
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CMappingFolderNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());
    ASSERT_TRUE(Update(root)) << boxes.Told();
    CheckOut("a.txt");
    Write("a.txt", "one, mine\ntwo\nthree\n");
    ASSERT_EQ(0, ::unlink((m_strFresh + "/b.txt").c_str()));
    ASSERT_TRUE(root->OnTreeUpdateUI(20100));
    EXPECT_TRUE(root->OnTreeCmd(20100, Perspective()));
    ASSERT_TRUE(WaitForTasks());
    EXPECT_NE(::access((m_strFresh + "/b.txt").c_str(), F_OK), 0);
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();

    std::string details;
    boxes.m_oHook.m_fAnswer = [&](wxDialog* dialog)
    {
        details = dialog->GetTitle().ToStdString();
        return static_cast<int>(wxID_NONE);
    };
    boxes.m_oHook.m_fAction = [&](wxDialog* dialog)
    {
        dialog->Raise();
        Pump();
        wxUIActionSimulator().Char(WXK_RETURN);
    };
    ASSERT_TRUE(root->OnTreeUpdateUI(20101));
    EXPECT_TRUE(root->OnTreeCmd(20101, Perspective()));
    ASSERT_TRUE(WaitForTasks());
    EXPECT_EQ(details, "Synchronise Details");
    EXPECT_EQ(Read("b.txt"), "bee\n");
    EXPECT_EQ(Read("a.txt"), "one, mine\ntwo\nthree\n");
}

// Pasting a file over one that another user holds locked on the server: the lock the update
// pulled refuses the copy, the user is told both why and what failed, and the locked file
// keeps its bytes.
TEST_P(WorkspaceUpdateServerTest, PasteOntoAFileAnotherUserLockedLeavesItAlone)
{
    TAnswerAll boxes;
    TModelSubmitItem folder;
    folder.m_eKind = TModelItemKind::ADD_FOLDER;
    folder.m_strPath = "/sub";
    TModelSubmitItem file;
    file.m_strPath = "/sub/b.txt";
    file.m_strContent = "sub bee\n";
    file.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oModel.Submit(5, "bob", "sub", {folder, file}, result, why)) << why;
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CMappingFolderNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());
    ASSERT_TRUE(Update(root)) << boxes.Told() << JoinedLines(TakeLoggedErrors())
                              << JoinedLines(m_pNodeFrame->Messages());
    ASSERT_EQ(Read("sub/b.txt"), "sub bee\n");
    // Bob locks the file; the next update pulls the lock.
    TModelFileLock lock;
    lock.m_nFile = m_oModel.FindFileAt(5, "/sub/b.txt")->m_nID;
    lock.m_strUser = "bob";
    lock.m_strHost = "far";
    lock.m_strClient = std::string(20, '\x0b');
    lock.m_strWorkspace = std::string(20, '\x0c');
    ASSERT_TRUE(m_oModel.LockFile(lock, true));
    Bobs(5, {{"/c.bin", "\4\5"}});
    ASSERT_TRUE(Update(root)) << boxes.Told() << JoinedLines(TakeLoggedErrors())
                              << JoinedLines(m_pNodeFrame->Messages())
                              << JoinedLines(m_oServer.GetUnhandled())
                              << JoinedLines(m_oServer.GetRefusals());
    const auto child = [](CNodePtr parent, const std::string& name)
    {
        parent->Refresh(0, true, false);
        const VCM::CArray<CNodePtr>& children = parent->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
        {
            const std::string text = Narrow(children[i]->GetTreeTxt());
            if (text == name || text.rfind(name + " [", 0) == 0)
                return children[i];
        }
        return CNodePtr();
    };
    CNodePtr source = child(CNodePtr(root), "b.txt");
    CNodePtr target = child(CNodePtr(root), "sub");
    ASSERT_TRUE(source.IsOk());
    ASSERT_TRUE(target.IsOk());

    CErrorLog errors;
    VCM::CArray<CNodePtr> copied;
    copied.Add(source);
    wxGetApp().GetFrame()->SetCopyNodes(copied, false);
    target->DoEditPaste();
    wxLog::FlushActive();
    EXPECT_EQ(Read("sub/b.txt"), "sub bee\n");
    EXPECT_EQ(
        errors.m_aErrors,
        (std::vector<std::string>{"You cannot edit file '/sub/b.txt' it is locked by another user.",
                                  "Failed to copy file '" + m_strFresh + "/b.txt'."}));
}

// The synchronous update as the submit's worker runs it, off the GUI thread: the work on that
// thread, the completion (tree, messages) on the GUI thread, which stays live meanwhile.
TEST_P(WorkspaceUpdateServerTest, TheSynchronousUpdateFromAWorkerCompletesOnTheGuiThread)
{
    TAnswerAll boxes;
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CMappingFolderNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());
    ASSERT_TRUE(Update(root)) << boxes.Told();
    Bobs(5, {{"/b.txt", "bee from the worker's update\n"}});
    std::atomic<bool> finished{false};
    bool result = false;
    std::thread worker(
        [&]
        {
            result = root->DoSynchronousUpdate(Perspective(), false, false, 0, false);
            finished = true;
        });
    // Posted while the worker runs: handled meanwhile.
    bool posted = false;
    wxTheApp->CallAfter([&] { posted = true; });
    const bool ended = WaitUntil([&] { return finished.load() && posted; });
    worker.join();
    Pump();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(result);
    EXPECT_TRUE(posted);
    EXPECT_EQ(Read("b.txt"), "bee from the worker's update\n");
    EXPECT_EQ(DiskContent(), m_oModel.GetStreamContent(5));
    EXPECT_FALSE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Fresh()));
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();
}

// A new workspace's first update links the task chosen for it: the workspace's changeset is
// named after the task and the task's row names the workspace and that changeset.
TEST_P(WorkspaceUpdateServerTest, TheFirstUpdateOfANewWorkspaceLinksItsTask)
{
    TAnswerAll boxes;
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CMappingFolderNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());
    const auto task = [&](VDB::TTaskRecord& row, bool add)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        VDB::CIterator<VDB::TTaskRecord> it(&m_pConnectDB->m_oTaskTable, 0, &txn);
        const bool found = add ? (it.Add(&row), true) : it.GetEqual(&row);
        it.Close();
        txn.Commit();
        return found;
    };
    VDB::TTaskRecord row;
    row.ConnectionID = m_nConnectionID;
    row.ReposID = repos->GetID();
    row.ID = 900;
    row.StreamID = 5;
    row.Name = L"Make the first page";
    ASSERT_TRUE(task(row, true));

    bool finished = false, updated = false;
    ASSERT_TRUE(root->DoAsyncUpdate(Perspective(), false, true, 900, false,
                                    [&](bool result)
                                    {
                                        finished = true;
                                        updated = result;
                                    }));
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    ASSERT_TRUE(updated) << boxes.Told();
    EXPECT_EQ(DiskContent(), m_oModel.GetStreamContent(5));
    VDB::TTaskRecord linked;
    linked.ConnectionID = row.ConnectionID;
    linked.ReposID = row.ReposID;
    linked.ID = 900;
    ASSERT_TRUE(task(linked, false));
    EXPECT_EQ(linked.WorkspaceID, Fresh().GetID());
    ASSERT_NE(linked.ChangeID, 0u);
    VRW::CWorkspacePtr attached(m_oFresh.GetObject());
    VDB::CIterator<VDB::TChangeRecord> it(&Fresh().GetDB()->GetLocalChangeTable(), 0, nullptr);
    VDB::TChangeRecord change;
    change.ID = linked.ChangeID;
    ASSERT_TRUE(it.GetEqual(&change));
    EXPECT_EQ(Narrow(change.Description), "Make the first page");
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();
}

// Deleting the workspace with its files: its folder goes, a folder beside it and the parent
// holding it stay, the definition is gone from the repository's list, and the server holds
// no lock of the workspace any more. A multi-user workspace (the native engine's) only loses
// its definition: its files and its work on the server stay for the others.
TEST_P(WorkspaceUpdateServerTest, DeleteRemovesOnlyTheWorkspacesFolder)
{
    TAnswerAll boxes;
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CMappingFolderNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());
    ASSERT_TRUE(Update(root)) << boxes.Told();
    {
        // A check-out with the file's lock, told to the server.
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Fresh().GetChangeProxy(nullptr, true);
        ASSERT_TRUE(proxy.IsOk());
        VCM::CFilePath path;
        path.Parse(Wide("/a.txt"));
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_LOCK, nullptr, VCM::CString(),
                                      false));
        ASSERT_EQ(0, proxy->Commit());
    }
    ASSERT_EQ(m_oModel.GetFileLocks().size(), 1u);
    const std::string beside = m_tRoots.Sub("beside");
    ::mkdir(beside.c_str(), 0777);
    std::ofstream(beside + "/keep.txt") << "kept\n";
    const unsigned int id = Fresh().GetID();
    int asked = 0;
    VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fDeleteQuestion =
        [&](wxWindow*, const VCM::CString&, const VCM::CString& question, bool& deleteFiles,
            bool& deleteParents)
    {
        ++asked;
        EXPECT_EQ(Narrow(question), "Delete all files from the folder '" + m_strFresh + "'?");
        deleteFiles = true;
        deleteParents = true;
        return true;
    };
    VCM::TObjectRef<VRW::CWorkspace> held = m_oFresh;
    EXPECT_TRUE(root->OnTreeCmd(20166, Perspective()));
    ASSERT_TRUE(WaitForTasks());
    VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fDeleteQuestion = nullptr;
    EXPECT_EQ(FileBytes(beside + "/keep.txt"), "kept\n");
    EXPECT_EQ(::access(RootText().c_str(), F_OK), 0);
    EXPECT_FALSE(repos->GetWorkspaceEnum()->GetWorkspaceByID(id).IsOk());
    if (GetParam() == ENGINE_NATIVE)
    {
        EXPECT_EQ(asked, 0);
        ASSERT_EQ(boxes.m_aTold.size(), 1u);
        EXPECT_NE(boxes.m_aTold[0].find("this is a multi-user"), std::string::npos) << boxes.Told();
        EXPECT_EQ(Read("a.txt"), "one\ntwo\nthree\n");
        EXPECT_EQ(m_oModel.GetFileLocks().size(), 1u);
        return;
    }
    EXPECT_EQ(asked, 1);
    EXPECT_NE(::access(m_strFresh.c_str(), F_OK), 0);
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();
    EXPECT_TRUE(m_oModel.GetFileLocks().empty());
}

// Moving the workspace into an empty folder takes every local change along: the checked-out
// edit, a file not versioned, the change record; a folder beside it stays, and the next
// update works from the new place.
TEST_P(WorkspaceUpdateServerTest, MoveKeepsEveryLocalChange)
{
    TAnswerAll boxes;
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CMappingFolderNodePtr root = NewWorkspace(repos);
    ASSERT_TRUE(root.IsOk());
    ASSERT_TRUE(Update(root)) << boxes.Told();
    CheckOut("a.txt");
    Write("a.txt", "one\ntwo\nthree, mine\n");
    Write("loose.txt", "not versioned\n");
    const auto before = DiskContent();
    const std::string beside = m_tRoots.Sub("beside");
    ::mkdir(beside.c_str(), 0777);
    std::ofstream(beside + "/keep.txt") << "kept\n";

    const std::string target = m_tRoots.Sub("moved");
    int chosen = 0;
    ::mkdir(target.c_str(), 0777);
    // The folder is chosen as a user chooses it: the location typed into the shown dialog.
    boxes.m_oHook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (dynamic_cast<wxDirDialog*>(dialog))
            return static_cast<int>(++chosen > 2 ? wxID_CANCEL : wxID_NONE);
        boxes.m_aTold.push_back(dialog->GetTitle().ToStdString() + ": " + DialogTexts(dialog));
        return static_cast<int>(wxID_OK);
    };
    boxes.m_oHook.m_fAction = [&](wxDialog* dialog)
    {
        dialog->Raise();
        SettleScreen(300);
        wxUIActionSimulator keys;
        keys.Char('l', wxMOD_CONTROL);
        Pump();
        keys.Text((target + "/").c_str());
        Pump();
        keys.Char(WXK_RETURN);
    };
    EXPECT_TRUE(root->OnTreeCmd(20208, Perspective()));
    ASSERT_TRUE(WaitForTasks());
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(boxes.m_aTold.empty()) << boxes.Told();
    ASSERT_EQ(Fresh().GetMappedPathsDests().GetCount(), 1);
    EXPECT_EQ(Narrow(Fresh().GetMappedPathsDests()[0].GeneratePath()), target);
    const std::string old = m_strFresh;
    m_strFresh = target;
    EXPECT_EQ(DiskContent(), before);
    EXPECT_EQ(FileBytes(beside + "/keep.txt"), "kept\n");
    {
        VRW::CWorkspacePtr attached(m_oFresh.GetObject());
        EXPECT_TRUE(Fresh().HasChanges());
    }

    Bobs(5, {{"/b.txt", "bee after the move\n"}});
    ASSERT_TRUE(Update(root)) << boxes.Told();
    EXPECT_EQ(Read("a.txt"), "one\ntwo\nthree, mine\n");
    EXPECT_EQ(Read("b.txt"), "bee after the move\n");
    EXPECT_EQ(Read("loose.txt"), "not versioned\n");
    EXPECT_NE(::access((old + "/a.txt").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceUpdateServerTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace
