// Creating a workspace the way a new user does, against the stateful test server: connect,
// the repository's Create Workspace, a stream chosen in the sheet, OK. The definition lands
// in the connection database (read back with python3's sqlite3), the first update fills the
// folder with the server's files, the choices become the next defaults (read with
// configparser), and My Workspaces lists the workspace. The sheet's refusals come before
// anything is written; an old database at the place goes whole, or not at all.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXMyWorkspacesNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspacePropSheet.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"
#include "vwxworkspace/VWXWorkspaceStreamList.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tooltip.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

std::string Narrow(const wxString& text)
{
    return std::string(text.utf8_str());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A picker of the stream family's kind, as the test sets it: the stream and the folder inside
// it the test chooses; its recommended folder is below the home folder.
class CTestPicker : public wxPanel, public VWX::IStreamSelectionPanel
{
public:
    CTestPicker(wxWindow* parent, std::string home, unsigned int flags)
        : wxPanel(parent), IStreamSelectionPanel(nullptr, flags), m_strHome(std::move(home))
    {
    }
    wxWindow* GetPickerWindow() override { return this; }
    bool Initialise() override { return true; }
    bool GetSelection(VCM::CFilePath& local, VCM::CString& name, VCM::CFilePath& folder, bool,
                      VCM::CString&, bool) override
    {
        if (!m_nStream && !m_tItem.IsOk())
            return false;
        local.Parse(VCM::CString(wxString::FromUTF8((m_strHome + "/Main/main").c_str())));
        name = L"main";
        folder = m_oFolder;
        return true;
    }
    VCM::CString GetSelectedDisplayName() override { return L"main"; }
    unsigned int GetSelectedStreamID() override { return m_nStream; }
    bool GetSelectedStream(unsigned int& stream, unsigned int&, unsigned int&,
                           VCM::CFilePath&) override
    {
        stream = m_nStream;
        return m_nStream != 0;
    }
    bool GetSelectedData(VRO::TStreamData& item, bool) override
    {
        item = m_tItem;
        return m_tItem.IsOk();
    }
    bool RefreshSelectedNode(int) override { return false; }
    VCM::CString GetSelectedStreamPath() override { return L"main"; }
    int GetProjectsTab() const override { return -1; }
    int GetMyTasksTab() const override { return -1; }
    int GetStreamsTab() const override { return 0; }
    using IStreamSelectionPanel::SetSelection;
    bool SetSelection(const VRO::TStreamData&, const VCM::CFilePath&) override { return false; }
    bool SetSelection(const unsigned int& stream, const VCM::CFilePath& folder) override
    {
        Choose(stream, folder);
        return true;
    }
    // A project item picked (without a stream of its own, the stream ID stays 0).
    void ChooseItem(const VRO::TStreamData& item)
    {
        m_tItem = item;
        Choose(item.StreamID, VCM::CFilePath());
    }
    // The user's choice: the page hears of it as of a tree's.
    void Choose(unsigned int stream, const VCM::CFilePath& folder)
    {
        m_nStream = stream;
        m_oFolder = folder;
        wxTreeEvent changed(wxEVT_TREE_SEL_CHANGED);
        changed.SetEventObject(this);
        GetParent()->GetEventHandler()->ProcessEvent(changed);
    }

private:
    std::string m_strHome;
    unsigned int m_nStream = 0;
    VCM::CFilePath m_oFolder;
    VRO::TStreamData m_tItem; // the project item picked; none when not IsOk
};

class WorkspaceCreateTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallWorkspaceWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        m_nRepos = repos;
        m_nMain = m_oModel.AddStream(repos, "main");
        m_nDev = m_oModel.AddStream(repos, "dev", m_nMain);
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        for (const auto& [path, text] : m_aFiles)
        {
            TModelSubmitItem add;
            add.m_eKind = TModelItemKind::ADD_FILE;
            add.m_strPath = path;
            add.m_strContent = text;
            add.m_strType = "text/plain";
            TModelSubmitResult result;
            std::string why;
            ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "add", {add}, result, why)) << why;
        }
        m_oServer.Start();
    }
    void TearDown() override
    {
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // The repository factory of Main, logged in to the test server; before runs once the
    // server is registered, with the registration's ID.
    VWX::CReposNodeFactory* Connect(const std::function<void(unsigned int)>& before = {})
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        if (before)
            before(entry.GetID());
        m_nServerID = entry.GetID();
        return ConnectFirstRepos(entry);
    }
    // The mapping rows of the connection database as python3's sqlite3 reads them: per row
    // "id stream|prop=value ..." with the properties the sheet writes.
    std::string MappingRows()
    {
        const std::string script = R"PY(
import os, sqlite3, struct, sys
home = sys.argv[1]
for root, dirs, files in os.walk(home):
    for name in files:
        if not name.endswith('.db'):
            continue
        try:
            db = sqlite3.connect(os.path.join(root, name))
            rows = db.execute('select ID, StreamID, Props from mapping order by ID').fetchall()
        except Exception:
            continue
        for ident, stream, props in rows:
            props = bytes(props or b'')
            at, out = 0, []
            while at + 4 <= len(props):
                pid, n = struct.unpack('>HH', props[at:at + 4])
                value = props[at + 4:at + 4 + n]
                at += 4 + n
                if pid in (2, 3, 6, 13, 14):
                    out.append('%d=%d' % (pid, value[0]))
                elif pid == 5 or pid >= 8000:
                    out.append('%d=%s' % (pid, value.rstrip(b'\0').decode('utf-8')))
            print('%d %d|%s' % (ident, stream, ' '.join(sorted(out))))
)PY";
        const std::string file = m_tHome.Sub("rows.py");
        std::ofstream(file) << script;
        return Run("python3 '" + file + "' '" + m_tHome.Path() + "'");
    }
    // One option of the client options file, as configparser reads it.
    std::string Option(const std::string& key)
    {
        const std::string file = m_tHome.Sub("option.py");
        std::ofstream(file) << "import configparser, sys\n"
                               "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                               "c.optionxform = str\n"
                               "c.read(sys.argv[1])\n"
                               "print(c.get('Options', sys.argv[2], fallback='-'), end='')\n";
        return Run("python3 '" + file + "' '" + OptionsFile() + "' '" + key + "'");
    }
    static std::string Run(const std::string& command)
    {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r"))
        {
            char buffer[512];
            while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe))
                out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }
    // A stored workspace whose folder is the one given: of another repository unless said,
    // with the last submit at the second given (none for 0).
    void AddForeignWorkspace(const std::string& folder, unsigned int connection = 999,
                             unsigned int repos = 77, const wchar_t* stream = L"other",
                             unsigned int lastSubmit = 0)
    {
        std::filesystem::create_directories(folder);
        VDB::TMappingRecord definition;
        definition.ConnectionID = connection;
        definition.ReposID = repos;
        definition.StreamID = 5;
        definition.Stream = stream;
        definition.SetFriendlyName(stream);
        if (lastSubmit)
            definition.Props.SetProperty(1, lastSubmit);
        VCM::CArray<VCM::CFilePath> sources, roots;
        sources.Add(VCM::CFilePath());
        VCM::CFilePath path;
        path.Parse(VCM::CString(wxString::FromUTF8(folder.c_str())));
        roots.Add(path);
        definition.SetMultiPathEntries(sources, roots);
        definition.Path = path.GeneratePath();
        VRM::CConnectDB* db = VRM::CConnectDB::GetDB();
        VRM::CConnectDBAutoAttach attach(db);
        VDB::CTransaction txn(db->GetDatabase(), 60000);
        VDB::CIterator<VDB::TMappingRecord> rows(&db->m_oMappingTable, 0, &txn);
        rows.Add(&definition);
        rows.Close();
        txn.Commit();
    }
    static VWX::CWorkspacePropSheetGenPg* Page(wxDialog* dialog)
    {
        auto* sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog);
        return sheet ? sheet->GetGeneralPage() : nullptr;
    }
    static wxTextCtrl* Text(wxWindow* page, const char* name)
    {
        return dynamic_cast<wxTextCtrl*>(page->FindWindow(XRCID(name)));
    }
    // Selects the stream in the sheet's list as a click does, and lets the proposal come.
    static void Choose(VWX::CWorkspacePropSheetGenPg* page, unsigned int stream)
    {
        auto* list = dynamic_cast<VWX::CWorkspaceStreamList*>(page->GetPicker());
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->SetSelection(stream, VCM::CFilePath()));
        Pump(5);
    }
    static void ShowAdvanced(wxWindow* page)
    {
        wxWindow* button = page->FindWindow(XRCID("btnAdvanced"));
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    static void PressOK(wxDialog* dialog)
    {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dialog->FindWindow(wxID_OK));
        dialog->GetEventHandler()->ProcessEvent(ok);
    }
    // The sheet as the user fills it: the stream chosen on its page (and the folder typed,
    // when one is given), then OK; every box it opens is answered with answer, its text kept
    // in told; beforeOK runs just before OK is pressed.
    int RunSheetOn(VWX::CWorkspacePropSheet& sheet, uint32_t stream, int answer = wxID_OK,
                   std::vector<std::string>* told = nullptr, const std::string& folder = {},
                   const std::function<void()>& beforeOK = {})
    {
        CModalHook hook;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (dynamic_cast<VWX::CWorkspacePropSheet*>(dialog))
                return static_cast<int>(wxID_NONE);
            if (told)
                told->push_back(MessageOf(dialog));
            return answer;
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            if (VWX::CWorkspacePropSheetGenPg* page = Page(dialog))
            {
                Choose(page, stream);
                if (!folder.empty())
                    Text(page, "edtDirectory")->SetValue(wxString::FromUTF8(folder));
                if (beforeOK)
                    beforeOK();
                PressOK(dialog);
            }
        };
        return sheet.RunPropertySheet();
    }

    // Both engines' every file of a database at the path, each with bytes of its own.
    static const std::vector<std::string>& DatabaseSuffixes()
    {
        static const std::vector<std::string> suffixes = {".db",  ".db-wal", ".db-shm", "_blob.db",
                                                          ".tdf", ".tbf",    ".tlf",    ".tpf"};
        return suffixes;
    }
    static void PlantDatabase(const std::string& base)
    {
        for (const std::string& suffix : DatabaseSuffixes())
            std::ofstream(base + suffix, std::ios::binary) << "stale " << suffix;
    }
    // Which planted files are still there as planted ("-" for gone or replaced).
    static std::string Planted(const std::string& base)
    {
        std::string out;
        for (const std::string& suffix : DatabaseSuffixes())
            out += ReadFile(base + suffix) == "stale " + suffix ? "1" : "-";
        return out;
    }
    // The database path a new workspace at the folder gets, its database in the home folder.
    static std::string DatabaseFor(const std::string& folder)
    {
        VDB::TMappingRecord definition;
        definition.StoreDBInHomeDir(true);
        VCM::CArray<VCM::CFilePath> sources, roots;
        sources.Add(VCM::CFilePath());
        VCM::CFilePath path;
        path.Parse(VCM::CString(wxString::FromUTF8(folder.c_str())));
        roots.Add(path);
        definition.SetMultiPathEntries(sources, roots);
        return Narrow(VRW::CWorkspace::GetDBPath(definition));
    }
    static std::string MessageOf(wxDialog* dialog)
    {
        if (auto* plain = dynamic_cast<wxMessageDialog*>(dialog))
            return Narrow(plain->GetMessage());
        if (wxWindow* text = dialog->FindWindow(XRCID("stcMessage")))
            return Narrow(text->GetLabel());
        return Narrow(dialog->GetTitle());
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0;
    uint32_t m_nMain = 0;
    uint32_t m_nDev = 0;
    unsigned int m_nServerID = 0;
    const std::vector<std::pair<std::string, std::string>> m_aFiles = {{"/a.txt", "alpha\n"},
                                                                       {"/b.txt", "beta\nbeta\n"}};
};

} // namespace

TEST_F(WorkspaceCreateTest, ANewUserCreatesAWorkspaceOnAStreamAndSeesItInMyWorkspaces)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CReposNodePtr reposNode = repos->GetReposNode();
    ASSERT_TRUE(reposNode->OnTreeUpdateUI(VWX::CReposNode::CMD_CREATE_WORKSPACE));
    const std::string folder = m_tHome.Sub("Main/main");

    CModalHook hook;
    std::vector<std::string> told;
    std::string proposed, name, cut;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        {
            told.push_back(Narrow(box->GetMessage()));
            return static_cast<int>(wxID_OK);
        }
        return static_cast<int>(wxID_NONE);
    };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        VWX::CWorkspacePropSheetGenPg* page = Page(dialog);
        if (!page)
            return;
        Choose(page, m_nMain);
        proposed = Narrow(Text(page, "edtDirectory")->GetValue());
        name = Narrow(Text(page, "edtFriendlyName")->GetValue());
        // Read-only off: the choice goes into the definition and becomes the next default.
        wxCheckBox* readOnly = dynamic_cast<wxCheckBox*>(page->FindWindow(XRCID("chkReadOnly")));
        readOnly->SetValue(false);
        for (int id : {int(wxID_OK), int(wxID_CANCEL)})
            cut += CutShort(dialog->FindWindow(id));
        for (const char* control : {"edtDirectory", "edtFriendlyName", "btnMultiPath"})
            cut += CutShort(page->FindWindow(XRCID(control)));
        cut += CutShort(page->GetPicker()->GetPickerWindow());
        Screenshot(dialog, "workspace-new-sheet");
        PressOK(dialog);
    };
    reposNode->OnTreeCmd(VWX::CReposNode::CMD_CREATE_WORKSPACE, VWX::CPerspectivePtr());

    EXPECT_EQ(proposed, folder);
    EXPECT_EQ(name, "main");
    EXPECT_EQ(cut, "");
    EXPECT_TRUE(told.empty()) << told.front();

    // The first update fills the folder with the server's files.
    for (const auto& [path, text] : m_aFiles)
    {
        const std::string file = folder + path;
        EXPECT_TRUE(WaitUntil([&, &text = text] { return ReadFile(file) == text; })) << file;
    }
    const std::string rows = MappingRows();
    EXPECT_EQ(rows, "1 " + std::to_string(m_nMain) +
                        "|13=0 14=0 2=0 3=1 5=main 6=0 8000= 8001=" + folder + "\n");
    EXPECT_EQ(Option("MakeCheckInReadOnly"), "0");
    EXPECT_EQ(Option("StoreWorkspaceInHomeDir"), "1");
    // The stream becomes the one proposed next time.
    EXPECT_EQ(VRO::COptionsConfig().GetLastCreatedWorkspaceStream(m_nServerID,
                                                                  repos->GetRepos()->GetID()),
              m_nMain);

    // My Workspaces lists it.
    VWX::CMyWorkspacesNodePtr mine = repos->GetMyWorkspacesNode();
    ASSERT_TRUE(mine.IsOk());
    mine->Refresh(0, true, false);
    ASSERT_EQ(mine->GetChildren().GetSize(), 1);
    VWX::CNodePtr child = mine->GetChildren()[0];
    EXPECT_EQ(Narrow(mine->GetChildListColTxt(child, 0)), "main");
    EXPECT_EQ(Narrow(mine->GetChildListColTxt(child, 1)), "main");
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
}

// Two workspaces, of main and of dev; then a changeset on main. Update All asks the server for
// each workspace's status and updates the one the server moved ahead: its file takes the new
// content, the other workspace is left as it was, and Update All may be started again.
TEST_F(WorkspaceCreateTest, UpdateAllUpdatesTheWorkspaceTheServerMovedAhead)
{
    TModelSubmitItem onDev;
    onDev.m_strPath = "/dev.txt";
    onDev.m_strContent = "on dev\n";
    onDev.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oModel.Submit(m_nDev, "alice", "dev", {onDev}, result, why)) << why;
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CReposNodePtr reposNode = repos->GetReposNode();
    std::map<uint32_t, std::string> folders;
    std::vector<std::string> told;
    for (uint32_t stream : {m_nMain, m_nDev})
    {
        CModalHook hook;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (!dynamic_cast<wxMessageDialog*>(dialog))
                return static_cast<int>(wxID_NONE);
            told.push_back(MessageOf(dialog));
            return static_cast<int>(wxID_OK);
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            VWX::CWorkspacePropSheetGenPg* page = Page(dialog);
            if (!page)
                return;
            Choose(page, stream);
            folders[stream] = Narrow(Text(page, "edtDirectory")->GetValue());
            PressOK(dialog);
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL); // refused: what it said is in told
        };
        reposNode->OnTreeCmd(VWX::CReposNode::CMD_CREATE_WORKSPACE, VWX::CPerspectivePtr());
        ASSERT_FALSE(folders[stream].empty());
        ASSERT_TRUE(told.empty()) << told.front();
        // Its first update runs in the background; one after the other.
        ASSERT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    }
    // dev's folder by its streams' names lies inside main's workspace, where no workspace may
    // be made: it is proposed beside main's.
    EXPECT_EQ(folders[m_nMain], m_tHome.Sub("Main/main"));
    EXPECT_EQ(folders[m_nDev], m_tHome.Sub("Main/dev"));
    const std::string mainFile = folders[m_nMain] + "/a.txt";
    const std::string devFile = folders[m_nDev] + "/dev.txt";
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(mainFile) == "alpha\n"; }));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(devFile) == "on dev\n"; }))
        << Run("ls -laR '" + m_tHome.Path() + "' 2>&1 | head -40")
        << ::testing::PrintToString(m_oServer.GetRefusals());
    ASSERT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));

    TModelSubmitItem edit;
    edit.m_eKind = TModelItemKind::EDIT_FILE;
    edit.m_strPath = "/a.txt";
    edit.m_nBase = m_oModel.FindFileAt(m_nMain, "/a.txt")->m_aRevisions.back().m_nRevision;
    edit.m_strContent = "alpha, second\n";
    edit.m_strType = "text/plain";
    ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "edit", {edit}, result, why)) << why;

    VWX::CMyWorkspacesNodePtr mine = repos->GetMyWorkspacesNode();
    ASSERT_TRUE(mine.IsOk());
    mine->Refresh(0, true, false);
    ASSERT_EQ(mine->GetChildren().GetSize(), 2);
    ASSERT_TRUE(mine->OnTreeUpdateUI(VWX::CMyWorkspacesNode::CMD_UPDATE_ALL));
    mine->OnTreeCmd(VWX::CMyWorkspacesNode::CMD_UPDATE_ALL, VWX::CPerspectivePtr());
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(mainFile) == "alpha, second\n"; }));
    EXPECT_TRUE(WaitUntil([] { return !VWX::CMyWorkspacesNode::IsUpdatingAll(); }));
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    EXPECT_EQ(ReadFile(devFile), "on dev\n");
    // Both up to date now: the workspace nodes say so.
    for (int i = 0; i < mine->GetChildren().GetSize(); ++i)
    {
        VWX::CMappingFolderNodePtr root(mine->GetChildren()[i]);
        ASSERT_TRUE(root.IsOk());
        root->RefreshServerStatus(true);
        EXPECT_EQ(root->GetServerStatus(), 1) << i;
    }
    EXPECT_TRUE(mine->OnTreeUpdateUI(VWX::CMyWorkspacesNode::CMD_UPDATE_ALL));
    EXPECT_TRUE(m_oServer.GetUnhandled().empty()) << m_oServer.GetUnhandled().front();
}

// Update All with two workspaces behind the server: the first one's update fails (the server
// refuses it and the user is told), the second is updated all the same.
TEST_F(WorkspaceCreateTest, UpdateAllGoesOnAfterAWorkspaceThatFails)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    std::map<uint32_t, std::string> folders;
    for (uint32_t stream : {m_nMain, m_nDev})
    {
        const std::string folder = m_tHome.Sub(stream == m_nMain ? "one" : "two");
        VWX::CWorkspacePropSheet sheet(m_pFrame, repos, 0, VCM::CFilePath());
        RunSheetOn(sheet, stream, wxID_OK, nullptr, folder);
        ASSERT_NE(sheet.GetNewMappingID(), 0u);
        ASSERT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
        folders[stream] = folder;
    }
    // Both fall behind.
    for (uint32_t stream : {m_nMain, m_nDev})
    {
        TModelSubmitItem add;
        add.m_strPath = "/late.txt";
        add.m_strContent = "late\n";
        add.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(stream, "alice", "late", {add}, result, why)) << why;
    }
    TPeerFault fault;
    fault.m_eAction = TPeerFault::REFUSE;
    fault.m_nType = VRM::OBJECT_REPOS_VIEW;
    fault.m_nCode = 20;
    fault.m_nResult = 4;
    m_oServer.AddFault(fault);

    CModalHook hook;
    std::vector<std::string> told;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        told.push_back(MessageOf(dialog));
        return static_cast<int>(wxID_OK);
    };
    VWX::CMyWorkspacesNodePtr mine = repos->GetMyWorkspacesNode();
    ASSERT_TRUE(mine.IsOk());
    mine->Refresh(0, true, false);
    ASSERT_EQ(mine->GetChildren().GetSize(), 2);
    mine->OnTreeCmd(VWX::CMyWorkspacesNode::CMD_UPDATE_ALL, VWX::CPerspectivePtr());
    EXPECT_TRUE(WaitUntil([] { return !VWX::CMyWorkspacesNode::IsUpdatingAll(); }, 60));
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    EXPECT_FALSE(m_oServer.GetRefusals().empty());
    int updated = 0;
    for (const auto& [stream, folder] : folders)
        updated += ReadFile(folder + "/late.txt") == "late\n" ? 1 : 0;
    EXPECT_EQ(updated, 1) << ::testing::PrintToString(told);
}

TEST_F(WorkspaceCreateTest, AStreamsCreateWorkspaceOpensTheSheetOnThatStream)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // The stream family's Create Workspace reaches this sheet through its opener.
    ASSERT_TRUE(static_cast<bool>(VWX::Services().Get<VWX::CStreamOpeners>().m_fWorkspaceSheet));
    CModalHook hook;
    int sheets = 0;
    unsigned int chosen = 0;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog);
        VWX::CWorkspacePropSheetGenPg* page = Page(dialog);
        if (!sheet || !page)
            return;
        ++sheets;
        chosen = sheet->GetStreamID();
        dialog->EndModal(wxID_CANCEL);
    };
    VWX::Services().Get<VWX::CStreamOpeners>().m_fWorkspaceSheet(m_pFrame, repos, m_nDev,
                                                                 VCM::CFilePath());
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(chosen, m_nDev);
    // Cancel creates nothing.
    EXPECT_FALSE(std::filesystem::exists(m_tHome.Sub("Main/dev")));
    EXPECT_EQ(MappingRows(), "");
}

TEST_F(WorkspaceCreateTest, AUsedFolderIsNumberedAndAFolderInsideAWorkspaceTurnsRed)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    AddForeignWorkspace(m_tHome.Sub("Main/main"));
    const std::string inside = m_tHome.Sub("Main/main/deeper");

    VWX::CWorkspacePropSheet sheet(m_pFrame, repos, 0, VCM::CFilePath());
    CModalHook hook;
    std::string proposed, name, tip;
    int red = 0, redBefore = 0;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        VWX::CWorkspacePropSheetGenPg* page = Page(dialog);
        if (!page)
            return;
        Choose(page, m_nMain);
        wxTextCtrl* directory = Text(page, "edtDirectory");
        proposed = Narrow(directory->GetValue());
        name = Narrow(Text(page, "edtFriendlyName")->GetValue());
        auto isRed = [](unsigned char r, unsigned char g, unsigned char b)
        { return r > 180 && g < 90 && b < 90; };
        SettleScreen(300);
        const wxImage before = Screenshot(dialog, "workspace-new-numbered");
        const wxRect field = directory->GetScreenRect();
        const wxRect inDialog(field.GetPosition() - dialog->GetScreenPosition(), field.GetSize());
        redBefore = CountPixels(before, inDialog, isRed);
        // Typed as the user does: the field turns red and says why.
        directory->SetValue(wxString::FromUTF8(inside.c_str()));
        Pump(5);
        SettleScreen(300);
        const wxImage after = Screenshot(dialog, "workspace-new-inside");
        red = CountPixels(after, inDialog, isRed);
        tip = directory->GetToolTip() ? Narrow(directory->GetToolTip()->GetTip()) : "";
        dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
    EXPECT_EQ(proposed, m_tHome.Sub("Main/main-1"));
    EXPECT_EQ(name, "main-1");
    EXPECT_EQ(redBefore, 0);
    EXPECT_GT(red, 20);
    EXPECT_EQ(tip, "Warning: A workspace has already been created at or above this location");
    // Cancel writes nothing.
    EXPECT_EQ(MappingRows().find("5=main"), std::string::npos);
}

// A folder that holds another workspace is no place for one either: the proposal is numbered.
TEST_F(WorkspaceCreateTest, AFolderHoldingAWorkspaceIsNumbered)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    AddForeignWorkspace(m_tHome.Sub("Main/main/below"));
    VWX::CWorkspacePropSheet sheet(m_pFrame, repos, 0, VCM::CFilePath());
    CModalHook hook;
    std::string proposed;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        VWX::CWorkspacePropSheetGenPg* page = Page(dialog);
        if (!page)
            return;
        Choose(page, m_nMain);
        proposed = Narrow(Text(page, "edtDirectory")->GetValue());
        dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
    EXPECT_EQ(proposed, m_tHome.Sub("Main/main-1"));
}

// An old database where the new one goes: No changes no byte; Yes removes every file either
// engine keeps, logs and companions included, and the workspace is made; a stored Yes does
// the same without asking. Multi-user with the database at home is refused first.
TEST_F(WorkspaceCreateTest, AnOldDatabaseGoesWholeOrNotAtAll)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    const std::string folder = m_tHome.Sub("Main/main");
    const std::string base = DatabaseFor(folder);
    ASSERT_FALSE(base.empty());
    std::filesystem::create_directories(std::filesystem::path(base).parent_path());
    PlantDatabase(base);

    struct TRun
    {
        std::vector<std::string> asked;
        bool stayedOpen = false;
    };
    // One run of the sheet: the stream chosen, the boxes set, OK, the question answered.
    auto run = [&](int answer, bool multiUser)
    {
        TRun result;
        CModalHook hook;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (dynamic_cast<VWX::CWorkspacePropSheet*>(dialog))
                return static_cast<int>(wxID_NONE);
            result.asked.push_back(MessageOf(dialog));
            return answer;
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            VWX::CWorkspacePropSheetGenPg* page = Page(dialog);
            if (!page)
                return;
            Choose(page, m_nMain);
            dynamic_cast<wxCheckBox*>(page->FindWindow(XRCID("chkMultiUser")))->SetValue(multiUser);
            PressOK(dialog);
            result.stayedOpen = dialog->IsModal();
            if (result.stayedOpen)
                dialog->EndModal(wxID_CANCEL);
        };
        VWX::CWorkspacePropSheet sheet(m_pFrame, repos, 0, VCM::CFilePath());
        sheet.RunPropertySheet();
        return result;
    };

    // Multi-user with the database at home: refused before any file is touched.
    TRun refused = run(wxID_YES, true);
    EXPECT_TRUE(refused.stayedOpen);
    EXPECT_TRUE(refused.asked.empty());
    EXPECT_EQ(Planted(base), "11111111");
    const std::vector<std::string> errors = m_pFrame->Messages();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("You can only create a multi-user workspace"), std::string::npos)
        << errors.back();

    // No: nothing changes.
    TRun no = run(wxID_NO, false);
    EXPECT_TRUE(no.stayedOpen);
    ASSERT_EQ(no.asked.size(), 1u);
    EXPECT_EQ(no.asked[0].rfind("A workspace database already exists in this location.", 0), 0u);
    EXPECT_EQ(Planted(base), "11111111");
    EXPECT_EQ(MappingRows(), "");

    // Yes: every old file goes and the workspace is made on a fresh database.
    TRun yes = run(wxID_YES, false);
    EXPECT_FALSE(yes.stayedOpen);
    EXPECT_EQ(Planted(base), "--------");
    EXPECT_NE(MappingRows().find("5=main"), std::string::npos);
    for (const auto& [path, text] : m_aFiles)
        EXPECT_TRUE(WaitUntil([&, &p = path, &t = text] { return ReadFile(folder + p) == t; }));
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
}

TEST_F(WorkspaceCreateTest, AStoredYesRemovesTheOldDatabaseWithoutAsking)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    const std::string folder = m_tHome.Sub("Main/main");
    const std::string base = DatabaseFor(folder);
    std::filesystem::create_directories(std::filesystem::path(base).parent_path());
    PlantDatabase(base);
    {
        VWX::CDlgConfig config(L"WSCreateDeleteOldWSDB", 0, 0);
        config.Write(L"show", false);
        config.Write(L"retcode", static_cast<long>(wxID_YES));
    }
    std::vector<std::string> asked;
    VWX::CWorkspacePropSheet sheet(m_pFrame, repos, 0, VCM::CFilePath());
    EXPECT_EQ(RunSheetOn(sheet, m_nMain, wxID_NO, &asked), wxID_OK);
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_EQ(Planted(base), "--------");
    EXPECT_NE(sheet.GetNewMappingID(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(folder + "/a.txt") == "alpha\n"; }));
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
}

// An existing workspace: the name and the read-only flag are written; another stream asks
// first, and No keeps the sheet open with nothing switched.
TEST_F(WorkspaceCreateTest, AmendWritesTheNameAndAsksBeforeAnotherStream)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    unsigned int id = 0;
    {
        VWX::CWorkspacePropSheet sheet(m_pFrame, repos, 0, VCM::CFilePath());
        RunSheetOn(sheet, m_nMain);
        id = sheet.GetNewMappingID();
    }
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        repos->GetRepos()->GetWorkspaceEnum()->GetWorkspaceByID(id);
    ASSERT_TRUE(workspace.IsOk());

    CModalHook hook;
    std::vector<std::string> asked;
    bool stayedOpen = false;
    std::string shown;
    std::vector<std::string> warnings;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (dynamic_cast<VWX::CWorkspacePropSheet*>(dialog))
            return static_cast<int>(wxID_NONE);
        asked.push_back(MessageOf(dialog));
        return static_cast<int>(wxID_NO);
    };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        VWX::CWorkspacePropSheetGenPg* page = Page(dialog);
        if (!page)
            return;
        Pump(5);
        shown = Narrow(Text(page, "edtFriendlyName")->GetValue()) + " " +
                (Text(page, "edtDirectory")->IsEnabled() ? "dir on" : "dir off");
        SettleScreen(200);
        Screenshot(dialog, "workspace-details");
        // The workspace's own folder is no warning, on its stream or another.
        const auto warning = [page]
        {
            wxTextCtrl* directory = Text(page, "edtDirectory");
            return (directory->GetToolTip() ? Narrow(directory->GetToolTip()->GetTip()) : "") +
                   (directory->GetForegroundColour() == wxColour(L"RED") ? " red" : "");
        };
        warnings.push_back(warning());
        // Another stream: asked, No keeps the sheet open.
        Choose(page, m_nDev);
        Pump(5);
        warnings.push_back(warning());
        PressOK(dialog);
        stayedOpen = dialog->IsModal();
        // Back on its own stream: the name and read-only are written.
        Choose(page, m_nMain);
        Text(page, "edtFriendlyName")->SetValue(L"renamed");
        dynamic_cast<wxCheckBox*>(page->FindWindow(XRCID("chkReadOnly")))->SetValue(false);
        PressOK(dialog);
    };
    VWX::CWorkspacePropSheet sheet(m_pFrame, repos, workspace);
    EXPECT_EQ(sheet.GetStreamID(), m_nMain);
    EXPECT_EQ(sheet.RunPropertySheet(), wxID_OK);
    EXPECT_EQ(shown, "main dir off");
    EXPECT_EQ(warnings, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Are you sure you want to switch this workspace to a different stream?");
    EXPECT_EQ(Narrow(workspace.GetObject()->GetFriendlyName()), "renamed");
    EXPECT_FALSE(workspace.GetObject()->IsReadOnly());
    EXPECT_EQ(workspace.GetObject()->GetStreamID(), m_nMain);
    EXPECT_NE(MappingRows().find("5=renamed 6=0"), std::string::npos) << MappingRows();
}

// Yes to the other stream: the sheet closes and the Switch Workspace task takes the workspace
// and its folder to dev. A switch whose update the server refuses leaves it on main with its
// files, and says so.
TEST_F(WorkspaceCreateTest, YesSwitchesTheWorkspaceAndAFailedSwitchLeavesItWhole)
{
    TModelSubmitItem onDev;
    onDev.m_strPath = "/dev.txt";
    onDev.m_strContent = "on dev\n";
    onDev.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oModel.Submit(m_nDev, "alice", "dev", {onDev}, result, why)) << why;
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    for (const bool refused : {true, false})
    {
        SCOPED_TRACE(refused ? "refused" : "switched");
        unsigned int id = 0;
        const std::string folder = m_tHome.Sub(refused ? "one" : "two");
        {
            VWX::CWorkspacePropSheet sheet(m_pFrame, repos, 0, VCM::CFilePath());
            RunSheetOn(sheet, m_nMain, wxID_OK, nullptr, folder);
            id = sheet.GetNewMappingID();
        }
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
        ASSERT_EQ(ReadFile(folder + "/a.txt"), "alpha\n");
        VCM::TObjectRef<VRW::CWorkspace> workspace =
            repos->GetRepos()->GetWorkspaceEnum()->GetWorkspaceByID(id);
        ASSERT_TRUE(workspace.IsOk());
        if (refused)
        {
            TPeerFault fault;
            fault.m_eAction = TPeerFault::REFUSE;
            fault.m_nType = VRM::OBJECT_REPOS_VIEW;
            fault.m_nCode = 20;
            fault.m_nResult = 4;
            m_oServer.AddFault(fault);
        }

        // The hook outlives the sheet: the switch's outcome is told after it closed.
        CModalHook hook;
        std::vector<std::string> told;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (dynamic_cast<VWX::CWorkspacePropSheet*>(dialog))
                return static_cast<int>(wxID_NONE);
            told.push_back(MessageOf(dialog));
            return static_cast<int>(wxID_YES);
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            if (VWX::CWorkspacePropSheetGenPg* page = Page(dialog))
            {
                Choose(page, m_nDev);
                PressOK(dialog);
            }
        };
        VWX::CWorkspacePropSheet sheet(m_pFrame, repos, workspace);
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_OK);
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told[0], "Are you sure you want to switch this workspace to a different stream?");
        if (refused)
        {
            EXPECT_EQ(workspace.GetObject()->GetStreamID(), m_nMain);
            EXPECT_EQ(ReadFile(folder + "/a.txt"), "alpha\n");
            EXPECT_FALSE(std::filesystem::exists(folder + "/dev.txt"));
            EXPECT_FALSE(m_oServer.GetRefusals().empty());
            EXPECT_NE(
                std::find(told.begin(), told.end(), "Failed to switch workspace to another stream"),
                told.end())
                << ::testing::PrintToString(told);
        }
        else
        {
            EXPECT_EQ(workspace.GetObject()->GetStreamID(), m_nDev);
            EXPECT_TRUE(WaitUntil([&] { return ReadFile(folder + "/dev.txt") == "on dev\n"; }));
            // dev began before main had files: what is only main's goes.
            EXPECT_EQ(m_oModel.GetStreamContent(m_nDev).count("/a.txt"), 0u);
            EXPECT_FALSE(std::filesystem::exists(folder + "/a.txt"));
        }
        m_oServer.ClearFaults();
    }
}

// Workspace Details on a project item that has no stream yet: asked whether to switch, Yes
// makes the item's stream on the server and switches the workspace to it.
TEST_F(WorkspaceCreateTest, AProjectItemWithoutAStreamGetsOneAndTheWorkspaceSwitchesToIt)
{
    TModelProjectItem project;
    project.m_strName = "Tarn";
    project.m_nType = 0;
    project.m_nStream = m_nMain;
    const uint32_t projectID = m_oModel.Projects().Add(project);
    TModelProjectItem feature;
    feature.m_strName = "F1";
    feature.m_nType = 2;
    feature.m_nParent = projectID;
    feature.m_nProject = projectID;
    feature.m_bCreateNewStream = true;
    const uint32_t featureID = m_oModel.Projects().Add(feature);
    m_oModel.SetReposAccess(m_nRepos, 0xFFFFFFFF);
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    unsigned int id = 0;
    const std::string folder = m_tHome.Sub("work");
    {
        VWX::CWorkspacePropSheet sheet(m_pFrame, repos, 0, VCM::CFilePath());
        RunSheetOn(sheet, m_nMain, wxID_OK, nullptr, folder);
        id = sheet.GetNewMappingID();
    }
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        repos->GetRepos()->GetWorkspaceEnum()->GetWorkspaceByID(id);
    ASSERT_TRUE(workspace.IsOk());

    CTestPicker* picker = nullptr;
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fPanel =
        [&](wxWindow* parent, VWX::CPerspectivePtr, VWX::CReposNodeFactory*,
            unsigned int shown) -> VWX::IStreamSelectionPanel*
    {
        picker = new CTestPicker(parent, m_tHome.Path(), shown);
        return picker;
    };
    VRO::TStreamData item;
    item.ID = featureID;
    item.Name = L"F1";
    item.Type = VDB::STREAM_TYPE_FEATURE;
    item.ParentID = projectID;
    item.ProjectID = projectID;
    item.CreateNewStream = true;
    ASSERT_TRUE(item.IsOk());
    CModalHook hook;
    std::vector<std::string> told;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (dynamic_cast<VWX::CWorkspacePropSheet*>(dialog))
            return static_cast<int>(wxID_NONE);
        told.push_back(MessageOf(dialog));
        return static_cast<int>(wxID_YES);
    };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        if (!Page(dialog) || !picker)
            return;
        picker->ChooseItem(item);
        Pump(5);
        PressOK(dialog);
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    };
    {
        VWX::CWorkspacePropSheet sheet(m_pFrame, repos, workspace);
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_OK);
    }
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0], "Are you sure you want to switch this workspace to a different stream?");
    const uint32_t made = m_oModel.Projects().Find(featureID)->m_nStream;
    ASSERT_NE(made, 0u) << ::testing::PrintToString(m_oModel.Projects().GetCalls());
    EXPECT_TRUE(WaitUntil([&] { return workspace.GetObject()->GetStreamID() == made; }, 30))
        << ::testing::PrintToString(told);
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
}

// Up to 50 workspaces are sorted, the latest submit first, in a strict weak order; with 51
// they keep the list's order and the advice shows once, after the refresh.
TEST_F(WorkspaceCreateTest, MyWorkspacesSortsFiftyAndAdvisesOnceAboveThat)
{
    std::mt19937 random(81);
    std::vector<unsigned int> times;
    for (unsigned int i = 0; i < 51; ++i)
        times.push_back(1700000000u + (i % 7) * 3600u + static_cast<unsigned int>(random() % 5));
    std::shuffle(times.begin(), times.end(), random);
    VWX::CReposNodeFactory* repos = Connect(
        [&](unsigned int server)
        {
            for (unsigned int i = 0; i < 50; ++i)
            {
                const std::wstring stream = L"s" + std::to_wstring(100 + i);
                AddForeignWorkspace(m_tHome.Sub("ws/" + std::to_string(i)), server, m_nRepos,
                                    stream.c_str(), times[i]);
            }
        });
    ASSERT_NE(repos, nullptr);
    VWX::CMyWorkspacesNode::ResetManyWorkspacesAdviceForTest();
    CModalHook hook;
    int advised = 0;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (MessageOf(dialog).rfind("If the startup of Tarnix is slow", 0) == 0)
            ++advised;
        return static_cast<int>(wxID_OK);
    };
    VWX::CMyWorkspacesNodePtr mine = repos->GetMyWorkspacesNode();
    ASSERT_TRUE(mine.IsOk());
    auto timeOf = [](const VWX::CNodePtr& node)
    {
        VWX::CMappingFolderNodePtr root(node);
        timeval tv{};
        root->GetFactory()->GetWorkspace().GetObject()->GetLastSubmitTime().GetTimeval(&tv);
        return tv.tv_sec;
    };
    mine->Refresh(0, true, false);
    Pump(5);
    const VCM::CArray<VWX::CNodePtr> sorted = mine->GetChildren();
    ASSERT_EQ(sorted.GetSize(), 50);
    for (int i = 1; i < sorted.GetSize(); ++i)
        EXPECT_GE(timeOf(sorted[i - 1]), timeOf(sorted[i])) << i;
    EXPECT_EQ(advised, 0);

    // A strict weak order over workspaces and other nodes mixed at random.
    VWX::CNode other1(VWX::NODE_MY_WORK, nullptr, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"x", 3);
    VWX::CNode other2(VWX::NODE_MY_WORK, nullptr, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"y", 3);
    std::vector<VWX::CNodePtr> mixed;
    for (int i = 0; i < sorted.GetSize(); ++i)
        mixed.push_back(sorted[i]);
    mixed.push_back(VWX::CNodePtr(&other1));
    mixed.push_back(VWX::CNodePtr(&other2));
    auto less = [](const VWX::CNodePtr& a, const VWX::CNodePtr& b)
    { return VWX::SortWorkspaces(&a, &b) < 0; };
    for (int round = 0; round < 20; ++round)
    {
        std::shuffle(mixed.begin(), mixed.end(), random);
        std::sort(mixed.begin(), mixed.end(), less);
        EXPECT_TRUE(std::is_sorted(mixed.begin(), mixed.end(), less));
        EXPECT_EQ(mixed[0].GetType(), VWX::NODE_MY_WORK);
        EXPECT_EQ(mixed[1].GetType(), VWX::NODE_MY_WORK);
    }
    for (const VWX::CNodePtr& a : mixed)
    {
        EXPECT_EQ(VWX::SortWorkspaces(&a, &a), 0);
        for (const VWX::CNodePtr& b : mixed)
            EXPECT_EQ(VWX::SortWorkspaces(&a, &b), -VWX::SortWorkspaces(&b, &a));
    }

    // The 51st: the list's order, and the advice once however often it refreshes.
    AddForeignWorkspace(m_tHome.Sub("ws/50"), m_nServerID, m_nRepos, L"s150", times[50]);
    ASSERT_TRUE(repos->GetRepos()->GetWorkspaceEnum()->Initialise());
    mine->Refresh(0, true, false);
    EXPECT_EQ(advised, 0) << "never from inside the refresh";
    Pump(5);
    mine->Refresh(0, true, false);
    Pump(5);
    EXPECT_EQ(advised, 1);
    const VCM::CArray<VWX::CNodePtr> listed = mine->GetChildren();
    ASSERT_EQ(listed.GetSize(), 51);
    for (int i = 0; i < listed.GetSize(); ++i)
        EXPECT_EQ(Narrow(mine->GetChildListColTxt(listed[i], 0)), "s" + std::to_string(100 + i));
}

// A folder below the stream root keeps the database at home: the box is ticked and disabled;
// the stream root again enables it and leaves it ticked. The registered picker is the one the
// sheet shows.
TEST_F(WorkspaceCreateTest, ASubFolderKeepsTheDatabaseAtHome)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CTestPicker* picker = nullptr;
    unsigned int flags = 0;
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fPanel =
        [&](wxWindow* parent, VWX::CPerspectivePtr, VWX::CReposNodeFactory*,
            unsigned int shown) -> VWX::IStreamSelectionPanel*
    {
        flags = shown;
        picker = new CTestPicker(parent, m_tHome.Path(), shown);
        return picker;
    };
    std::vector<std::string> states;
    CModalHook hook;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        VWX::CWorkspacePropSheetGenPg* page = Page(dialog);
        if (!page)
            return;
        auto* home = dynamic_cast<wxCheckBox*>(page->FindWindow(XRCID("chkStoreInHome")));
        home->SetValue(false);
        auto state = [&]
        {
            Pump(5);
            states.push_back(std::string(home->GetValue() ? "ticked" : "unticked") + " " +
                             (home->IsEnabled() ? "enabled" : "disabled"));
        };
        VCM::CFilePath src;
        src.Parse(VCM::CString(L"/src"));
        picker->Choose(m_nMain, src);
        state();
        ShowAdvanced(page);
        SettleScreen(200);
        Screenshot(dialog, "workspace-new-advanced");
        picker->Choose(m_nMain, VCM::CFilePath());
        state();
        dialog->EndModal(wxID_CANCEL);
    };
    VWX::CWorkspacePropSheet sheet(m_pFrame, repos, 0, VCM::CFilePath());
    EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
    EXPECT_EQ(flags, 0x36Cu);
    EXPECT_EQ(states, (std::vector<std::string>{"ticked disabled", "ticked enabled"}));
}

// Offline, OK says so and keeps the sheet open; nothing is made.
TEST_F(WorkspaceCreateTest, OfflineOKIsRefused)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CModalHook hook;
    std::vector<std::string> told;
    bool stayedOpen = false;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (dynamic_cast<VWX::CWorkspacePropSheet*>(dialog))
            return static_cast<int>(wxID_NONE);
        told.push_back(MessageOf(dialog));
        return static_cast<int>(wxID_OK);
    };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        VWX::CWorkspacePropSheetGenPg* page = Page(dialog);
        if (!page)
            return;
        Choose(page, m_nMain);
        repos->GetConnection()->GoOffline();
        PressOK(dialog);
        stayedOpen = dialog->IsModal();
        dialog->EndModal(wxID_CANCEL);
    };
    VWX::CWorkspacePropSheet sheet(m_pFrame, repos, 0, VCM::CFilePath());
    EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(told, std::vector<std::string>{"Unable to connect to server"});
    EXPECT_EQ(MappingRows(), "");
    EXPECT_FALSE(std::filesystem::exists(m_tHome.Sub("Main/main")));
}

// The sheet opened from a dialog (My Tasks) waits for the first update on the GUI thread.
// While the server holds the update's first answer the user acts on the sheet or its parent:
// nothing ends twice (the test program fails on the toolkit's assertion), no command runs
// inside the wait, and the sheet ends as the user chose. A cancel keeps the created
// workspace, as the sheet's Cancel after a failed update does.
TEST_F(WorkspaceCreateTest, WhatTheUserDoesDuringTheFirstUpdateEndsTheSheetOnce)
{
    constexpr int kParentCommand = wxID_HIGHEST + 127;
    struct TCase
    {
        const char* m_pName;
        std::function<void(VWX::CWorkspacePropSheet&, wxDialog&)> m_fAct; // during the wait
        int m_nResult;       // what RunPropertySheet answers
        bool m_bCommandRuns; // the parent's command ran, after the wait
    };
    const auto click = [](wxWindow* dialog, int id)
    {
        wxWindow* button = dialog->FindWindow(id);
        ASSERT_NE(button, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        wxQueueEvent(button->GetEventHandler(), event.Clone());
    };
    const std::vector<TCase> cases = {
        {"Cancel", [&](VWX::CWorkspacePropSheet& s, wxDialog&) { click(&s, wxID_CANCEL); },
         wxID_CANCEL, false},
        {"second OK", [&](VWX::CWorkspacePropSheet& s, wxDialog&) { click(&s, wxID_OK); }, wxID_OK,
         false},
        {"Escape",
         [](VWX::CWorkspacePropSheet& s, wxDialog&)
         {
             wxKeyEvent key(wxEVT_CHAR_HOOK);
             key.m_keyCode = WXK_ESCAPE;
             key.SetEventObject(s.FindWindow(wxID_OK));
             wxQueueEvent(s.FindWindow(wxID_OK)->GetEventHandler(), key.Clone());
         },
         wxID_CANCEL, false},
        {"close box", [](VWX::CWorkspacePropSheet& s, wxDialog&) { s.Close(); }, wxID_CANCEL,
         false},
        {"parent's command",
         [](VWX::CWorkspacePropSheet&, wxDialog& parent)
         {
             wxCommandEvent command(wxEVT_MENU, kParentCommand);
             command.SetEventObject(&parent);
             wxQueueEvent(parent.GetEventHandler(), command.Clone());
         },
         wxID_OK, true},
    };
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    wxDialog parent(m_pFrame, wxID_ANY, L"My Tasks");
    parent.Show();
    int commands = 0, commandsInside = 0;
    parent.Bind(
        wxEVT_MENU,
        [&](wxCommandEvent&)
        {
            ++commands;
            commandsInside += VWX::CProgressServerWait::IsWaiting() ? 1 : 0;
        },
        kParentCommand);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const TCase& test = cases[i];
        SCOPED_TRACE(test.m_pName);
        commands = commandsInside = 0;
        const std::string folder = m_tHome.Sub("wait" + std::to_string(i));
        VWX::CWorkspacePropSheet sheet(&parent, repos, m_nMain, VCM::CFilePath());
        ASSERT_FALSE(sheet.IsAsyncUpdate());
        TPeerFault hold;
        hold.m_eAction = TPeerFault::HOLD;
        hold.m_nType = kTypeReposView;
        hold.m_nCode = 20;
        m_oServer.AddFault(hold);
        bool acted = false, disabled = false;
        // Once the update waits for the held answer, the user acts; the server then answers
        // after all.
        wxTimer watch;
        watch.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       if (acted || m_oServer.GetHeldCount() != 1)
                           return;
                       acted = true;
                       watch.Stop();
                       // From the wait's first moment the sheet and its parent take no input.
                       disabled = !sheet.IsEnabled() && !parent.IsEnabled();
                       test.m_fAct(sheet, parent);
                       m_oServer.ReleaseHeld();
                   });
        const auto during = [&] { watch.Start(20); };
        const int result = RunSheetOn(sheet, m_nMain, wxID_OK, nullptr, folder, during);
        EXPECT_TRUE(acted);
        EXPECT_TRUE(disabled);
        EXPECT_EQ(result, test.m_nResult);
        EXPECT_EQ(commands, test.m_bCommandRuns ? 1 : 0);
        EXPECT_EQ(commandsInside, 0);
        // One workspace was made, whatever the user did.
        EXPECT_NE(sheet.GetNewMappingID(), 0u);
        EXPECT_TRUE(WaitUntil([] { return !VWX::CProgressServerWait::IsWaiting(); }));
        EXPECT_TRUE(WaitUntil([&] { return m_oServer.GetHeldCount() == 0; }));
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
        EXPECT_TRUE(parent.IsEnabled());
        m_oServer.ClearFaults();
    }
}
