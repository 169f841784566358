// The workspace and folder commands: what each enables by the server's version, the
// connection's state, the access word and the stream lock; the menus by node and access word;
// the rename refusals; the update with its preview (on, off, declined, only other workspaces'
// changesets, "Don't show"), one long task of a workspace at a time and its synchronous form
// from a worker thread; and the removal of a deleted workspace's folders, which never takes
// another workspace, the home folder or the file system's root with it.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXUpdatePreviewDlg.h"
#include "vwxworkspace/VWXWorkspaceRemoval.h"

#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;
using VWX::CWorkspaceOpeners;

namespace
{

// A connection whose state and server version the test sets.
class CStateProxy : public CTestConnectionProxy
{
public:
    bool IsConnected() override { return m_bConnected; }
    bool ShouldAutoConnect() const override { return m_bAuto; }
    bool IsServerVersionAtLeast(int major, int minor, VRM::TConnectFlag) override
    {
        return AtLeast(major, minor, 0);
    }
    bool IsServerVersionAtLeast(int major, int minor, int patch, VRM::TConnectFlag) override
    {
        return AtLeast(major, minor, patch);
    }
    bool AtLeast(int major, int minor, int patch) const
    {
        if (m_aVersion[0] == 0)
            return false; // not known
        const int want[3] = {major, minor, patch};
        for (int i = 0; i < 3; ++i)
            if (m_aVersion[i] != want[i])
                return m_aVersion[i] > want[i];
        return true;
    }
    bool m_bConnected = false;
    bool m_bAuto = false;
    int m_aVersion[3] = {0, 0, 0};
};

// The connection factory the repository factory asks for its connection.
class CStateConnectionFactory : public VWX::CConnectionNodeFactory
{
public:
    explicit CStateConnectionFactory(VRM::IConnectionProxyBase* proxy) : m_pProxy(proxy) {}
    VRM::IConnectionProxyBase* GetConnection() override { return m_pProxy; }

private:
    VRM::IConnectionProxyBase* m_pProxy;
};

// A server changeset of the integration list, submitted from the workspace of mappingID.
class CIncomingChange : public VWX::CNode, public VWX::IMappingChangeset
{
public:
    CIncomingChange(VWX::CNodeFactory* factory, const VCM::CString& title, unsigned int mappingID)
        : VWX::CNode(VWX::NODE_CHANGESET, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, title, 0),
          m_nMappingID(mappingID)
    {
    }
    bool GetChangeRecord(VRO::TChange& change) override
    {
        change.m_nMappingID = m_nMappingID;
        change.m_strDescription = GetTitle();
        return true;
    }
    void SubmitChanges(VWX::CPerspectivePtr) override {}
    VCM::CString GetListColTxt(int col) override
    {
        return col == 0 ? GetTitle() : VCM::CString(L"bob@desk");
    }

private:
    unsigned int m_nMappingID;
};

// The integration changesets node: the changesets the test puts in its list.
class CIncomingList : public VWX::CNode
{
public:
    explicit CIncomingList(VWX::CNodeFactory* factory)
        : VWX::CNode(VWX::NODE_INTEG_CHANGESETS, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE,
                     L"Incoming", 0)
    {
    }
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override
    {
        ++s_nRefreshes;
        for (VWX::CNode* node : s_aChanges)
            children.Add(CNodePtr(node));
        return true;
    }
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int col) const override
    {
        return col == 0 ? VCM::CString(L"Description") : VCM::CString(L"Client");
    }
    static std::vector<VWX::CNode*> s_aChanges;
    static int s_nRefreshes;
};
std::vector<VWX::CNode*> CIncomingList::s_aChanges;
int CIncomingList::s_nRefreshes = 0;

class WorkspaceFolderCommandsTest : public CWorkspaceTreeTest
{
protected:
    CTestConnectionProxy* NewConnection() override
    {
        m_pState = new CStateProxy;
        return m_pState;
    }
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> config(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord settings;
        ASSERT_TRUE(config.GetFirst(&settings, true));
        settings.Props.SetProperty(0, true);
        settings.NextChangeRef = 100;
        config.Update(&settings);
        config.Close();
        txn.Commit();
        m_pConnections = std::make_unique<CStateConnectionFactory>(m_pState);
        Use(0x482);
        m_nSub = AddFolder("sub");
    }
    void TearDown() override
    {
        ClearOpeners();
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        m_pRepos.reset();
        CIncomingList::s_aChanges.clear();
        m_oChanges.reset();
        m_pConnections.reset();
        CWorkspaceTreeTest::TearDown();
    }
    // The repository factory over a view with the access word, owned by the state's factory.
    void Use(unsigned int access)
    {
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        m_pRepos.reset();
        VDB::TUserReposRecord record;
        record.ConnectionID = 1;
        record.ReposID = 7;
        record.Name = L"repo";
        record.Access = access;
        m_pAccessView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pConnection.GetObject(), record));
        m_pRepos = std::make_unique<VWX::CReposNodeFactory>(m_pConnections.get(),
                                                            m_pAccessView.GetObject());
        Workspace().SetReposViewProxy(m_pAccessView.GetObject());
    }
    void SetOpeners()
    {
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fPropSheet =
            [](wxWindow*, VWX::CReposNodeFactory*, VCM::TObjectRef<VRW::CWorkspace>, bool,
               unsigned int&) { return int(wxID_CANCEL); };
        auto window = [](wxWindow*, VWX::CMappingNodeFactory*) {};
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fMergeWizard = window;
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fMergeIssuesWizard = window;
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fUnshelve = window;
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fTaskSheet =
            [](wxWindow*, VWX::CMappingNodeFactory*) { return int(wxID_CANCEL); };
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fCustomActions =
            [](wxWindow*, VRM::IConnectionProxyBase*, const VCM::CArray<VRO::TCustomAction>&,
               unsigned int, unsigned int, unsigned int) {};
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fConsistencyWizard =
            [](wxWindow*, const VCM::CArray<VCM::CFilePath>&, VWX::CMappingNodeFactory*,
               const VCM::CString&, unsigned int) { return false; };
    }
    static void ClearOpeners()
    {
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fPropSheet = nullptr;
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fDeleteQuestion = nullptr;
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fMergeWizard = nullptr;
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fMergeIssuesWizard = nullptr;
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fUnshelve = nullptr;
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fTaskSheet = nullptr;
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fCustomActions = nullptr;
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fConsistencyWizard = nullptr;
    }
    VWX::CMappingFolderNodePtr Sub()
    {
        Children(CNodePtr(Root()));
        const VCM::CArray<CNodePtr>& children = Root()->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (children[i].GetType() == VWX::NODE_MAPPING_FOLDER)
                return VWX::CMappingFolderNodePtr(children[i]);
        return VWX::CMappingFolderNodePtr();
    }
    void LockedByUs(bool locked)
    {
        VRW::CWorkspace::TStreamDetails details = Workspace().GetStreamDetails();
        details.m_bLockedByUs = locked;
        Workspace().SetStreamDetails(details);
    }
    static std::string Enabled(VWX::CNode& node, const std::vector<unsigned int>& ids)
    {
        std::string out;
        for (unsigned int id : ids)
            out += node.OnTreeUpdateUI(id) ? '1' : '0';
        return out;
    }
    static std::string Ids(wxMenu& menu, int from = 0)
    {
        std::string out;
        bool started = from == 0;
        for (wxMenuItem* item : menu.GetMenuItems())
        {
            started = started || item->GetId() == from;
            if (started)
                out += item->IsSeparator() ? "- " : std::to_string(item->GetId()) + " ";
        }
        return out;
    }
    std::vector<std::string> Items()
    {
        std::vector<std::string> out;
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            out.push_back(std::to_string(row.Type) + ":" + Narrow(row.Path.GeneratePath()) + ">" +
                          Narrow(row.RenamePath.GeneratePath()));
        it.Close();
        txn.Commit();
        return out;
    }
    // Incoming changesets of the integration list, by the workspace each came from.
    void Incoming(const std::vector<std::pair<const wchar_t*, unsigned int>>& changes)
    {
        m_oChanges = std::make_unique<CTestNodeFactory>();
        CIncomingList::s_aChanges.clear();
        for (const auto& change : changes)
        {
            auto* node = new CIncomingChange(m_oChanges.get(), change.first, change.second);
            m_oChanges->Adopt(node);
            CIncomingList::s_aChanges.push_back(node);
        }
        VWX::Services().Get<VWX::CMappingNodeMakers>().SetKindMaker(
            VWX::NODE_INTEG_CHANGESETS,
            [](VWX::CMappingNodeFactory& factory, const VWX::TMappingKindArgs&)
            { return VWX::MadeNode(new CIncomingList(&factory)); });
    }
    // Starts a background update; the outcome once it ended (-1: it did not start).
    int Update(bool preview = true)
    {
        std::atomic<int> outcome{-2};
        if (!Root()->DoAsyncUpdate(
                VWX::CPerspectivePtr(), true, false, 0, false,
                [&](bool updated) { outcome = updated ? 1 : 0; }, preview))
            return -1;
        EXPECT_TRUE(WaitUntil([&] { return outcome != -2; }));
        return outcome;
    }

    CStateProxy* m_pState = nullptr; // owned by m_pConnection
    std::unique_ptr<CStateConnectionFactory> m_pConnections;
    std::unique_ptr<CTestNodeFactory> m_oChanges; // the incoming changesets' nodes
    unsigned int m_nSub = 0;
};

} // namespace

// The enable rule of the top-level node and of an ordinary folder, by the server's version,
// the connection's state, the access word, the stream lock and the openers registered.
TEST_P(WorkspaceFolderCommandsTest, EnableRules)
{
    const std::vector<unsigned int> ids = {20102, 20115, 20134, 20136, 20141, 20154,
                                           20161, 20166, 20169, 20189, 20190, 20193,
                                           20195, 20199, 20200, 20211, 20270};
    struct TCase
    {
        const char* name;
        int version[3];
        bool connected, autoConnect, openers, locked;
        unsigned int access;
        const char* root;
        const char* sub;
    };
    const unsigned int all = 0x2 | 0x80 | 0x8000 | 0x20000 | 0x100000;
    const TCase cases[] = {
        {"offline",
         {0, 0, 0},
         false,
         false,
         true,
         false,
         all,
         "00110010110000010",
         "00110001100000000"},
        {"2005.1 connected",
         {2005, 1, 0},
         true,
         false,
         true,
         false,
         all,
         "11110111110101111",
         "11110101100000001"},
        {"2006.2.1 connected",
         {2006, 2, 1},
         true,
         false,
         true,
         false,
         all,
         "11110111110101111",
         "11110101100000001"},
        {"2007.3 connected, locked by us",
         {2007, 3, 0},
         true,
         false,
         true,
         true,
         all,
         "11111111101101111",
         "11111101100000001"},
        {"2009.2.3 connecting on its own, no lock or task rights",
         {2009, 2, 3},
         false,
         true,
         true,
         true,
         0x82,
         "11111011100101100",
         "11111001100010000"},
        {"2010.1.4 without the write right",
         {2010, 1, 4},
         true,
         false,
         true,
         false,
         0x2,
         "11111110000000001",
         "11111100000000001"},
        {"2010.1.4 without openers",
         {2010, 1, 4},
         true,
         false,
         false,
         false,
         all,
         "11011001110000001",
         "11011001100010001"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::copy(c.version, c.version + 3, m_pState->m_aVersion);
        m_pState->m_bConnected = c.connected;
        m_pState->m_bAuto = c.autoConnect;
        ClearOpeners();
        if (c.openers)
            SetOpeners();
        LockedByUs(c.locked);
        Use(c.access);
        EXPECT_EQ(Enabled(*Root(), ids), c.root);
        VWX::CMappingFolderNodePtr sub = Sub();
        ASSERT_TRUE(sub.IsOk());
        EXPECT_EQ(Enabled(*sub, ids), c.sub);
    }
    // The custom actions' IDs; 20100 is a command of its own.
    EXPECT_EQ(Enabled(*Root(), {20001, 20099, 20100}), "111");
    // A deleted workspace enables nothing.
    Root()->SetWorkspaceDeleted();
    EXPECT_EQ(Enabled(*Root(), ids), std::string(ids.size(), '0'));
}

// The menus by node and access word: the workspace's own on the top-level node, the item menu
// on an ordinary folder.
TEST_P(WorkspaceFolderCommandsTest, MenusByNodeAndAccessWord)
{
    struct TCase
    {
        unsigned int access;
        const char* top;
        const char* advanced;
    };
    const TCase cases[] = {
        {0x80, "20102 20115 20134 - 20104 - 20193 20101 - 20210 - ",
         "20161 20208 - 20200 20141 - 20169 20174 20170 20172 - 20189 20190 - 20270 20136 - "},
        {0x120082, "20102 20115 20134 - 20104 - 20211 - 20193 20101 - 20210 - 20154 - ",
         "20161 20208 - 20200 20141 - 20169 20174 20170 20172 - 20189 20190 - 20199 - 20270 "
         "20136 - "},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.access);
        Use(c.access);
        VWX::CCommonMenu menu(m_pNodeFrame, false, false, false);
        Root()->PopulateTreeMenu(menu);
        EXPECT_EQ(Ids(menu, 20102), c.top);
        wxMenuItem* advanced = menu.FindItem(20210);
        ASSERT_TRUE(advanced && advanced->GetSubMenu());
        EXPECT_EQ(Ids(*advanced->GetSubMenu()), c.advanced);
        EXPECT_EQ(menu.FindItem(20161)->GetItemLabel(), L"S&witch Workspace");
    }
    VWX::CCommonMenu item(m_pNodeFrame, false, false, false);
    Sub()->PopulateTreeMenu(item);
    EXPECT_EQ(Ids(item, 20115).substr(0, 30), "20115 - 20104 20169 20174 2019");
}

// A name that is no single item of the parent folder, or the same name, is refused with
// nothing recorded; another name records the rename.
TEST_P(WorkspaceFolderCommandsTest, RenameRefusals)
{
    CModalHook hook;
    wxString answer;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog))
            entry->SetValue(answer);
        return static_cast<int>(wxID_OK);
    };
    const size_t before = Items().size();
    for (const wchar_t* name : {L"sub", L"", L"/", L".", L"..", L"a/b"})
    {
        answer = name;
        m_pState->m_aMessages.clear();
        EXPECT_TRUE(Sub()->OnTreeCmd(20165, VWX::CPerspectivePtr()));
        const std::vector<std::wstring> warnings = m_pState->Shown(CStateProxy::SHOWN_WARNING);
        ASSERT_EQ(warnings.size(), 1u) << Narrow(name);
        EXPECT_NE(warnings[0].find(name == std::wstring(L"sub") ? L"must differ" : L"Invalid"),
                  std::wstring::npos)
            << Narrow(VCM::CString(warnings[0]));
        EXPECT_EQ(Items().size(), before);
    }
    AddFile("f.txt", "f\n", m_nSub);
    answer = L"renamed";
    EXPECT_TRUE(Sub()->OnTreeCmd(20165, VWX::CPerspectivePtr()));
    EXPECT_EQ(Children(CNodePtr(Root())), "renamed:11 sub:15");
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/renamed/f.txt"), "f\n");
    EXPECT_GT(Items().size(), before);
}

// The update's preview: off, it starts at once; on, it lists only changesets of other
// workspaces and stays away when there is none; Cancel calls the update off; OK with "Don't
// show" ticked starts it and switches the preview off for good.
TEST_P(WorkspaceFolderCommandsTest, UpdatePreview)
{
    m_pState->m_bConnected = true;
    VRO::COptionsConfig().SetUpdatePreviews(false);
    CModalHook hook;
    // Offline work: the update ends not updated, the workspace's own view back.
    EXPECT_EQ(Update(), 0);
    EXPECT_TRUE(hook.m_aShown.empty());
    EXPECT_EQ(Workspace().GetReposViewProxy(), m_pAccessView.GetObject());

    VRO::COptionsConfig().SetUpdatePreviews(true);
    const unsigned int own = Workspace().GetID();
    Incoming({{L"my own change", own}});
    EXPECT_EQ(Update(), 0);
    EXPECT_TRUE(hook.m_aShown.empty());
    EXPECT_GT(CIncomingList::s_nRefreshes, 0);

    Incoming({{L"my own change", own}, {L"bob's fix", own + 1}, {L"carol's feature", own + 2}});
    std::vector<std::string> listed;
    std::string cut = "not shown";
    hook.m_fAction = [&](wxDialog* dialog)
    {
        ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
        auto* list =
            dynamic_cast<VWX::CUpdatePreviewListView*>(dialog->FindWindow(XRCID("lstChanges")));
        if (!list)
            for (wxWindow* child : dialog->GetChildren())
                if (!list)
                    list = dynamic_cast<VWX::CUpdatePreviewListView*>(child);
        if (list)
            for (long row = 0; row < list->GetItemCount(); ++row)
                listed.push_back(list->GetItemText(row).ToStdString());
        SettleScreen(300);
        cut = CutShort(dialog->FindWindow(XRCID("chkDontShow")));
        Screenshot(dialog, "workspace-update-preview");
        // Escape, from the keyboard, on the focused button.
        wxWindow* ok = dialog->FindWindow(XRCID("btnOK"));
        ASSERT_NE(ok, nullptr);
        dialog->Raise();
        ok->SetFocus();
        ASSERT_TRUE(WaitUntil([ok] { return wxWindow::FindFocus() == ok; }));
        wxUIActionSimulator().Char(WXK_ESCAPE);
        if (!WaitUntil([dialog] { return !dialog->IsModal(); }, 10))
        {
            ADD_FAILURE() << "Escape left the preview open";
            dialog->EndModal(wxID_CANCEL);
        }
    };
    EXPECT_EQ(Update(), -1);
    EXPECT_EQ(listed, (std::vector<std::string>{"bob's fix", "carol's feature"}));
    EXPECT_EQ(cut, "");
    EXPECT_TRUE(VRO::COptionsConfig().GetUpdatePreviews());

    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* dontShow = dynamic_cast<wxCheckBox*>(dialog->FindWindow(XRCID("chkDontShow")));
        ASSERT_NE(dontShow, nullptr);
        dontShow->SetValue(true);
        wxCommandEvent ok(wxEVT_BUTTON, XRCID("btnOK"));
        ok.SetEventObject(dialog->FindWindow(XRCID("btnOK")));
        dialog->FindWindow(XRCID("btnOK"))->GetEventHandler()->ProcessEvent(ok);
    };
    EXPECT_EQ(Update(), 0);
    EXPECT_FALSE(VRO::COptionsConfig().GetUpdatePreviews());
}

// One long task of a workspace at a time: a second update, a revert or a switch is refused
// while the first runs; the synchronous form runs from a worker thread, its completion on the
// GUI thread.
TEST_P(WorkspaceFolderCommandsTest, OneLongTaskAtATime)
{
    m_pState->m_bConnected = true;
    VRO::COptionsConfig().SetUpdatePreviews(false);
    Use(0x82);
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    std::atomic<int> first{-2};
    ASSERT_TRUE(Root()->DoAsyncUpdate(VWX::CPerspectivePtr(), true, false, 0, false,
                                      [&](bool updated) { first = updated; }));
    EXPECT_FALSE(Root()->DoAsyncUpdate(VWX::CPerspectivePtr(), true, false, 0, false));
    EXPECT_FALSE(Root()->OnTreeUpdateUI(20174));
    EXPECT_FALSE(Root()->DoAsyncRebase(VWX::CPerspectivePtr(), 5, true, false));
    EXPECT_TRUE(WaitUntil([&] { return first != -2; }));
    EXPECT_TRUE(WaitUntil([&] { return Root()->OnTreeUpdateUI(20174); }));

    std::atomic<bool> ended{false};
    bool prepared = false;
    std::thread worker(
        [&]
        {
            prepared = Root()->DoSynchronousUpdate(VWX::CPerspectivePtr(), false, false, 0, false);
            ended = true;
        });
    EXPECT_TRUE(WaitUntil([&] { return ended.load(); }));
    worker.join();
    EXPECT_TRUE(prepared);
    EXPECT_EQ(Workspace().GetReposViewProxy(), m_pAccessView.GetObject());
}

// A deleted workspace's folders go; a folder beside it stays, and so do a folder that holds
// another workspace's root, the home folder and the file system's root.
TEST_P(WorkspaceFolderCommandsTest, RemovalKeepsWhatIsNotTheWorkspaces)
{
    m_tRoots.WriteFile("ws/a.txt", "a\n");
    m_tRoots.WriteFile("ws/deep/b.txt", "b\n");
    m_tRoots.WriteFile("beside/keep.txt", "keep\n");
    m_tRoots.WriteFile("outer/inner-ws/c.txt", "c\n");
    m_tRoots.WriteFile("outside.txt", "outside\n");
    ASSERT_EQ(::symlink(m_tRoots.Sub("outside.txt").c_str(), (RootText() + "/link").c_str()), 0);
    const std::vector<VCM::CFilePath> others = {PathOf(m_tRoots.Sub("outer/inner-ws"))};
    VCM::CFilePath home, root;
    ASSERT_TRUE(home.Parse(wxGetHomeDir().wc_str(), -1, true));
    const std::vector<VCM::CString> warnings = VWX::RemoveWorkspaceFolders(
        {PathOf(RootText()), PathOf(m_tRoots.Sub("outer")), home, root}, others, false);
    EXPECT_FALSE(CTempDir::Exists(RootText()));
    EXPECT_EQ(CTempDir::ReadFile(m_tRoots.Sub("outside.txt")), "outside\n");
    EXPECT_EQ(CTempDir::ReadFile(m_tRoots.Sub("beside/keep.txt")), "keep\n");
    EXPECT_EQ(CTempDir::ReadFile(m_tRoots.Sub("outer/inner-ws/c.txt")), "c\n");
    EXPECT_TRUE(std::filesystem::exists(Narrow(home.GeneratePath())));
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].Find(L"holds the workspace folder"), -1);
    EXPECT_NE(warnings[1].Find(L"holds the home folder"), -1);
    EXPECT_NE(warnings[2].Find(L"root of the file system"), -1);

    // The roots of the other workspaces come from the connection database.
    MakeDefinition(ENGINE_SQLITE, {{L"", m_tRoots.Sub("outer/inner-ws")}});
    bool found = false;
    for (const VCM::CFilePath& other : VWX::OtherWorkspaceRoots(0))
        found = found || other == PathOf(m_tRoots.Sub("outer/inner-ws"));
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceFolderCommandsTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

namespace
{
// Every text a window shows, its children's included.
std::string Texts(wxWindow* window)
{
    std::string out;
    if (auto* text = dynamic_cast<wxStaticText*>(window))
        out += text->GetLabel().ToStdString() + "|";
    for (wxWindow* child : window->GetChildren())
        out += Texts(child);
    return out;
}
} // namespace

// The conflict notice points to the integration options only while automatic merging is off;
// with nothing pending it opens nothing.
TEST_P(WorkspaceFolderCommandsTest, ConflictNotice)
{
    CModalHook hook;
    std::vector<std::string> shown;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        shown.push_back(dialog->GetTitle().ToStdString() + ": " + Texts(dialog));
        return static_cast<int>(wxID_OK);
    };
    for (bool autoMerge : {false, true})
    {
        VRO::COptionsConfig().SetAutoMerge(autoMerge);
        EXPECT_FALSE(Factory().LaunchConflictDlg(VWX::CPerspectivePtr()));
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].rfind("Update Conflicts: ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("automatically resolve"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[1].find("automatically resolve"), std::string::npos) << shown[1];
}

// Workspace items are never dragged as nodes and take no drop; a file offers its disk path.
TEST_P(WorkspaceFolderCommandsTest, DragOffersDiskPathsAndNothingDrops)
{
    AddFile("d.txt", "d\n");
    Children(CNodePtr(Root()));
    CNodePtr file;
    for (int i = 0; i < Root()->GetChildren().GetSize(); ++i)
        if (Root()->GetChildren()[i].GetType() == VWX::NODE_MAPPING_FILE)
            file = Root()->GetChildren()[i];
    ASSERT_TRUE(file.IsOk());
    EXPECT_EQ(Narrow(file->GetFileDnDSource()), RootText() + "/d.txt");
    VCM::CArray<CNodePtr> dragged;
    dragged.Add(file);
    for (VWX::CNode* node : {file.GetNode(), static_cast<VWX::CNode*>(Root().GetNode()),
                             static_cast<VWX::CNode*>(Sub().GetNode())})
    {
        EXPECT_FALSE(node->CanDrag());
        EXPECT_FALSE(node->CanDrop(dragged));
        EXPECT_FALSE(node->DoDrop(dragged));
    }
}

// Update All: the repository node's updater runs the workspace's update in the background and
// without the preview.
TEST_P(WorkspaceFolderCommandsTest, UpdateAllRunsWithoutPreview)
{
    m_pState->m_bConnected = true;
    VRO::COptionsConfig().SetUpdatePreviews(true);
    Incoming({{L"bob's fix", Workspace().GetID() + 1}});
    CModalHook hook;
    VCM::CArray<CNodePtr> workspaces;
    workspaces.Add(CNodePtr(Root()));
    VWX::CReposNode::UpdateWorkspacesInTurn(workspaces, VWX::CPerspectivePtr());
    EXPECT_TRUE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()));
    EXPECT_TRUE(
        WaitUntil([&] { return !VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()); }));
    EXPECT_TRUE(hook.m_aShown.empty());
}

// A folder is being added while a local changeset holds its add (item kind 2), and only then.
TEST_P(WorkspaceFolderCommandsTest, FolderBeingAdded)
{
    EXPECT_FALSE(Sub()->IsFolderBeingAdded());
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetLocalChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = L"local-1";
        change.StreamID = 1;
        change.MappingID = Workspace().GetID();
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> items(&DB().GetLocalChangeItemTable(), 0, &txn);
        for (const char* path : {"/other", "/sub"})
        {
            VDB::TChangeItemRecord item;
            item.ChangeID = change.ID;
            item.Item = path[1] == 'o' ? 1 : 2;
            item.Type = path[1] == 'o' ? 2 : 0; // /sub only as a file item first
            item.Path = PathOf(path);
            items.Add(&item);
        }
        changes.Close();
        items.Close();
        txn.Commit();
    }
    EXPECT_FALSE(Sub()->IsFolderBeingAdded());
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeItemRecord> items(&DB().GetLocalChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord item;
        for (bool more = items.GetFirst(&item, true); more; more = items.GetNext(&item, true))
            if (item.Path == PathOf("/sub"))
            {
                item.Type = 2;
                items.Update(&item);
            }
        items.Close();
        txn.Commit();
    }
    EXPECT_TRUE(Sub()->IsFolderBeingAdded());
    EXPECT_FALSE(Root()->IsFolderBeingAdded());
}
