// The project item sheets against the stateful test server: the sheets that create features,
// folders, tasks, releases and versions (the records the server receives, the proposals, the
// refusals that keep a sheet open), the item's property sheet (saving, refusals, stepping
// between siblings, the owner kept), the project tree picker's rules and the item's history
// and creation history.

#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXListView.h"
#include "vwx/VWXProjectOpeners.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXServerTree.h"
#include "vwx/VWXTestSupport.h"
#include "vwxprojects/VWXNewItemSheets.h"
#include "vwxprojects/VWXNewReleaseSheets.h"
#include "vwxprojects/VWXProjectSelectSheet.h"
#include "vwxprojects/VWXProjectSheetSupport.h"
#include "vwxprojects/VWXProjectTreeCtrl.h"
#include "vwxprojects/VWXProjectsStartup.h"
#include "vwxprojects/VWXStreamDataHistoryNodes.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypeOwnerCtrl.h"
#include "vwxprojects/VWXStreamTypePropPages.h"
#include "vwxprojects/VWXStreamTypePropSheet.h"

#include <gtest/gtest.h>
#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/collpane.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

constexpr uint32_t kAllProjectRights = 0x102 | 0x100000 | 0x800000 | 0x1000000 | 0x4000000 |
                                       0x10000000;

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

template <class T>
T* Ctrl(wxWindow* parent, const char* name)
{
    return dynamic_cast<T*>(parent->FindWindow(XRCID(name)));
}

void Click(wxWindow* dialog, int id)
{
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// ---- what needs no window ----

TEST(ProjectSheetNames, ProposalsCountOnFromTheLastName)
{
    const std::vector<std::pair<const wchar_t*, const wchar_t*>> next = {
        {L"Release 1.9", L"Release 1.10"},
        {L"Beta", L"Beta (2)"},
        {L"Beta (2)", L"Beta (2) (2)"},
        {L"Build 007", L"Build 8"},
        {L"41", L"42"},
        {L"Version 3", L"Version 4"},
        {L"Build 99999999999999999999", L"Build 100000000000000000000"},
        {L"v0", L"v1"},
    };
    for (const auto& [name, proposal] : next)
        EXPECT_EQ(Utf8(ProposeNextName(name)), Utf8(wxString(proposal))) << Utf8(wxString(name));
    const std::vector<std::pair<const wchar_t*, const wchar_t*>> release = {
        {L"Version 2.1", L"Release 2.1.0"},
        {L"V3", L"Release 3.0"},
        {L"1.2", L"Release 1.2.0"},
        {L"Alpha", L"Alpha Release 1"},
    };
    for (const auto& [name, proposal] : release)
        EXPECT_EQ(Utf8(ProposeReleaseName(name)), Utf8(wxString(proposal))) << Utf8(wxString(name));
}

TEST(ProjectSheetNames, AClickedAddressIsExactlyTheMarkedRangeAndOnlyTheWeb)
{
    const VCM::CString text = L"see http://a.b/c now";
    // The toolkit's end is one past the last character.
    EXPECT_EQ(Utf8(MarkedURL(text, 4, 16)), "http://a.b/c");
    EXPECT_EQ(Utf8(MarkedURL(L"(http://a.b/c)", 1, 13)), "http://a.b/c");
    EXPECT_TRUE(MarkedURL(text, 4, 99).IsEmpty());
    EXPECT_TRUE(MarkedURL(text, -1, 3).IsEmpty());
    for (const wchar_t* url : {L"http://a.b/c", L"HTTPS://a.b"})
        EXPECT_TRUE(IsWebAddress(url)) << Utf8(wxString(url));
    for (const wchar_t* url : {L"file:///etc/passwd", L"javascript:alert(1)", L"ftp://a.b", L""})
        EXPECT_FALSE(IsWebAddress(url)) << Utf8(wxString(url));
}

// ---- against the test server ----

class ProjectSheetsTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallProjectsWindows();
        m_nAlice = m_oModel.AddUser("alice", "secret");
        m_nBob = m_oModel.AddUser("bob", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(m_nRepos, kAllProjectRights);
        m_nMainStream = m_oModel.AddStream(m_nRepos, "main");
        m_nFeatureStream = m_oModel.AddStream(m_nRepos, "login", m_nMainStream);
        CPeerProjects& items = m_oModel.Projects();
        m_nProject = items.Add(Item(0, "Web", 0));
        m_nVersion = items.Add(Item(1, "Version 2.1", m_nProject, m_nMainStream));
        m_nFeature = items.Add(Item(2, "Login", m_nVersion, m_nFeatureStream));
        m_nRelease = items.Add(Item(4, "Release 1.9", m_nVersion));
        m_nTask = items.Add(Item(3, "Form", m_nFeature));
        m_nTask2 = items.Add(Item(3, "Button", m_nFeature));
        m_nTask3 = items.Add(Item(3, "Colour", m_nFeature));
        m_oServer.Start();
    }
    void TearDown() override
    {
        CProjectOpeners::s_fOpenURL = nullptr;
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    TModelProjectItem Item(uint8_t type, const char* name, uint32_t parent, uint32_t stream = 0)
    {
        TModelProjectItem item;
        item.m_nType = type;
        item.m_strName = name;
        item.m_nParent = parent;
        item.m_nStream = stream;
        item.m_nProject = type == 0 ? 0 : m_nProject;
        item.m_nVersion = type <= 1 ? 0 : m_nVersion;
        return item;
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
    std::vector<std::string> Messages(const char* kind)
    {
        std::vector<std::string> found;
        const std::string prefix = std::string(kind) + ": ";
        for (const std::string& message : m_pFrame->Messages())
            if (message.rfind(prefix, 0) == 0)
                found.push_back(message.substr(prefix.size()));
        return found;
    }
    // The added item of that name as the server keeps it.
    std::optional<TModelProjectItem> Added(const std::string& name)
    {
        for (const TModelProjectItem& item : m_oModel.Projects().All())
            if (item.m_strName == name)
                return item;
        return std::nullopt;
    }
    std::vector<std::string> Calls() { return m_oModel.Projects().GetCalls(); }
    // Runs the sheet; `action` drives it once it is shown (message boxes answer OK).
    int RunWith(const std::function<int()>& run, const std::function<void(wxDialog*)>& action)
    {
        CModalHook hook;
        int depth = 0;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (dynamic_cast<wxMessageDialog*>(dialog))
                return static_cast<int>(wxID_OK);
            ++depth;
            return static_cast<int>(wxID_NONE);
        };
        hook.m_fAction = action;
        return run();
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nAlice = 0, m_nBob = 0, m_nRepos = 0, m_nMainStream = 0, m_nFeatureStream = 0;
    uint32_t m_nProject = 0, m_nVersion = 0, m_nFeature = 0, m_nRelease = 0, m_nTask = 0,
             m_nTask2 = 0, m_nTask3 = 0;
};

TEST_F(ProjectSheetsTest, FeatureAndFolderSheetsSendTheirRecordsAndKeepWhatARefusalLeaves)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr version = repos->GetStreamDataNode(m_nVersion, false);
    ASSERT_TRUE(version.IsOk());
    ASSERT_TRUE(CProjectOpeners::s_fNewFeature);
    // A feature with priority 5 and bob as owner; the advanced panel is there.
    int result = RunWith([&] { return CProjectOpeners::s_fNewFeature(m_pFrame, version, false); },
                         [&](wxDialog* dialog)
                         {
                             EXPECT_EQ(Utf8(dialog->GetTitle()), "New Feature");
                             auto* name = Ctrl<wxTextCtrl>(dialog, "edtName");
                             ASSERT_NE(name, nullptr);
                             EXPECT_EQ(Utf8(name->GetValue()), "My Feature");
                             name->SetValue(L"Search");
                             auto* priority = Ctrl<wxChoice>(dialog, "chPriority");
                             ASSERT_NE(priority, nullptr);
                             EXPECT_EQ(priority->GetSelection(), 2);
                             priority->SetSelection(4);
                             auto* owner = Ctrl<wxChoice>(dialog, "chOwner");
                             ASSERT_NE(owner, nullptr);
                             EXPECT_EQ(Utf8(owner->GetString(0)), "None");
                             const int bob = owner->FindString(L"bob");
                             ASSERT_NE(bob, wxNOT_FOUND);
                             owner->SetSelection(bob);
                             wxCommandEvent picked(wxEVT_CHOICE, owner->GetId());
                             picked.SetEventObject(owner);
                             owner->GetEventHandler()->ProcessEvent(picked);
                             Screenshot(dialog, "projects-new-feature");
                             Click(dialog, wxID_OK);
                         });
    EXPECT_EQ(result, 5100);
    auto feature = Added("Search");
    ASSERT_TRUE(feature);
    EXPECT_EQ(feature->m_nType, 2u);
    EXPECT_EQ(feature->m_nParent, m_nVersion);
    EXPECT_EQ(feature->m_nProject, m_nProject);
    EXPECT_EQ(feature->m_nVersion, m_nVersion);
    EXPECT_TRUE(feature->m_bCreateNewStream);
    EXPECT_EQ(feature->m_nPriority, 5u);
    EXPECT_EQ(feature->m_nOwner, m_nBob);

    // A folder: no priority or owner; the server's refusal keeps the sheet and the name.
    m_oModel.Projects().RefuseNext(1, 4);
    std::string kept;
    result = RunWith([&] { return CProjectOpeners::s_fNewFeature(m_pFrame, version, true); },
                     [&](wxDialog* dialog)
                     {
                         EXPECT_EQ(Utf8(dialog->GetTitle()), "New Folder");
                         EXPECT_EQ(Ctrl<wxChoice>(dialog, "chPriority"), nullptr);
                         auto* name = Ctrl<wxTextCtrl>(dialog, "edtName");
                         EXPECT_EQ(Utf8(name->GetValue()), "My Folder");
                         name->SetValue(L"Later");
                         Screenshot(dialog, "projects-new-folder");
                         Click(dialog, wxID_OK);
                         EXPECT_TRUE(dialog->IsModal());
                         kept = Utf8(name->GetValue());
                         // The second OK goes through.
                         Click(dialog, wxID_OK);
                     });
    EXPECT_EQ(result, 5100);
    EXPECT_EQ(kept, "Later");
    ASSERT_EQ(Messages("warning").size(), 1u);
    EXPECT_EQ(Messages("warning")[0], "Failed to create new folder");
    auto folder = Added("Later");
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->m_bCreateNewStream);
    EXPECT_EQ(folder->m_nPriority, 3u);
    EXPECT_EQ(folder->m_nOwner, 0u);

    // A name that is not valid is quoted as typed, and nothing is sent.
    m_oModel.Projects().ClearCalls();
    RunWith([&] { return CProjectOpeners::s_fNewFeature(m_pFrame, version, false); },
            [&](wxDialog* dialog)
            {
                Ctrl<wxTextCtrl>(dialog, "edtName")->SetValue(L"a/b");
                Click(dialog, wxID_OK);
                EXPECT_TRUE(dialog->IsModal());
                Click(dialog, wxID_CANCEL);
            });
    EXPECT_EQ(Messages("warning").back(), "'a/b' is not a valid name.");
    EXPECT_TRUE(Calls().empty());
    // An empty parent handle is refused without a sheet.
    EXPECT_EQ(CProjectOpeners::s_fNewFeature(m_pFrame, CStreamTypeNodePtr(), false), 5101);
}

TEST_F(ProjectSheetsTest, TaskSheetCreatesReopensAndKeepsItsOwnerWithoutThePanel)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    ASSERT_TRUE(feature.IsOk());
    ASSERT_TRUE(CProjectOpeners::s_fNewTask);
    bool reopen = false;
    int result = RunWith(
        [&] { return CProjectOpeners::s_fNewTask(m_pFrame, feature, m_nAlice, false, reopen); },
        [&](wxDialog* dialog)
        {
            EXPECT_EQ(Utf8(dialog->GetTitle()), "New Task in Login");
            EXPECT_EQ(Ctrl<wxChoice>(dialog, "chPriority"), nullptr);
            Ctrl<wxTextCtrl>(dialog, "edtName")->SetValue(L"Validate");
            Ctrl<wxTextCtrl>(dialog, "edtSummary")->SetValue(L"see http://a.b/c now");
            for (wxWindow* child : dialog->GetChildren())
                if (auto* box = dynamic_cast<wxCheckBox*>(child))
                    if (box->GetLabel() == L"New on OK")
                        box->SetValue(true);
            Screenshot(dialog, "projects-new-task");
            Click(dialog, wxID_OK);
        });
    EXPECT_EQ(result, 5100);
    EXPECT_TRUE(reopen);
    auto task = Added("Validate");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->m_nType, 3u);
    EXPECT_EQ(task->m_nParent, m_nFeature);
    EXPECT_EQ(task->m_nOwner, m_nAlice);
    EXPECT_EQ(task->m_strDescription, "see http://a.b/c now");
    EXPECT_EQ(Messages("info").back(), "Task 'Validate' has been created.");
    // The next sheet offers "New on OK" ticked; Cancel clears it.
    result = RunWith(
        [&] { return CProjectOpeners::s_fNewTask(m_pFrame, feature, 0, true, reopen); },
        [&](wxDialog* dialog)
        {
            bool ticked = false;
            for (wxWindow* child : dialog->GetChildren())
                if (auto* box = dynamic_cast<wxCheckBox*>(child))
                    ticked = ticked || (box->GetLabel() == L"New on OK" && box->GetValue());
            EXPECT_TRUE(ticked);
            EXPECT_NE(Ctrl<wxChoice>(dialog, "chPriority"), nullptr);
            Screenshot(dialog, "projects-new-task-advanced");
            Ctrl<wxTextCtrl>(dialog, "edtName")->SetValue(L"x/y");
            Click(dialog, wxID_OK);
            EXPECT_TRUE(dialog->IsModal());
            Click(dialog, wxID_CANCEL);
        });
    EXPECT_EQ(result, 5101);
    EXPECT_FALSE(reopen);
    EXPECT_EQ(Messages("warning").back(), "'x/y' is not a valid name for a task.");
    // A refusal keeps the task sheet open with its warning.
    m_oModel.Projects().RefuseNext(1, 4);
    RunWith([&] { return CProjectOpeners::s_fNewTask(m_pFrame, feature, 0, false, reopen); },
            [&](wxDialog* dialog)
            {
                Click(dialog, wxID_OK);
                EXPECT_TRUE(dialog->IsModal());
                Click(dialog, wxID_CANCEL);
            });
    EXPECT_EQ(Messages("warning").back(), "Failed to create new task");
}

TEST_F(ProjectSheetsTest, SummaryAddressClickOpensOnlyTheMarkedWebAddress)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    std::vector<std::string> opened;
    CProjectOpeners::s_fOpenURL = [&](const VCM::CString& url)
    {
        opened.push_back(Utf8(url));
        return true;
    };
    CNewTaskPropSheet sheet(m_pFrame, feature, 0, false);
    auto* summary = Ctrl<wxTextCtrl>(&sheet, "edtSummary");
    ASSERT_NE(summary, nullptr);
    summary->SetValue(L"see http://a.b/c now, or file:///x");
    auto click = [&](wxEventType type, long start, long end)
    {
        wxMouseEvent mouse(type);
        wxTextUrlEvent event(summary->GetId(), mouse, start, end);
        event.SetEventObject(summary);
        summary->GetEventHandler()->ProcessEvent(event);
    };
    click(wxEVT_LEFT_DOWN, 4, 16);
    click(wxEVT_MOTION, 4, 16);
    click(wxEVT_LEFT_DOWN, 26, 34);
    EXPECT_EQ(opened, (std::vector<std::string>{"http://a.b/c"}));
    EXPECT_EQ(Messages("warning").back(), "Only web addresses (http or https) can be opened.");
}

TEST_F(ProjectSheetsTest, ReleaseAndVersionSheetsProposeNamesAndMakeTheirStreams)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr version = repos->GetStreamDataNode(m_nVersion, false);
    ASSERT_TRUE(version.IsOk());
    m_oModel.Projects().ClearCalls();
    int result = RunWith([&] { return CProjectOpeners::s_fNewRelease(m_pFrame, version, 0); },
                         [&](wxDialog* dialog)
                         {
                             EXPECT_EQ(Utf8(dialog->GetTitle()), "New Release");
                             EXPECT_EQ(Utf8(Ctrl<wxTextCtrl>(dialog, "edtName")->GetValue()),
                                       "Release 1.10");
                             Screenshot(dialog, "projects-new-release");
                             Click(dialog, wxID_OK);
                         });
    EXPECT_EQ(result, 5100);
    auto release = Added("Release 1.10");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->m_nType, 4u);
    EXPECT_NE(release->m_nStream, 0u); // made by the server from the flag the sheet sent
    EXPECT_EQ(release->m_nVersion, m_nVersion);
    bool asked = false, streamed = false;
    for (const std::string& call : Calls())
    {
        asked = asked || call == "children " + std::to_string(m_nVersion) + " 0x3c8";
        streamed = streamed || call == "create stream " + std::to_string(release->m_nID);
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(streamed);

    // A version below a release: based on it, named after it, made from it.
    CStreamTypeNodePtr releaseNode = repos->GetStreamDataNode(release->m_nID, false);
    ASSERT_TRUE(releaseNode.IsOk());
    m_oModel.Projects().ClearCalls();
    unsigned int newID = 0;
    result = RunWith(
        [&] { return CProjectOpeners::s_fNewVersion(m_pFrame, releaseNode, 0, newID); },
        [&](wxDialog* dialog)
        {
            EXPECT_EQ(Utf8(Ctrl<wxStaticText>(dialog, "lblBaseOnTitle")->GetLabel()),
                      "Based On Release");
            EXPECT_EQ(Utf8(Ctrl<wxStaticText>(dialog, "lblBasedOnDesc")->GetLabel()),
                      "The version will be base on release 'Release 1.10'");
            EXPECT_FALSE(Ctrl<wxBitmapComboBox>(dialog, "cmbBasedOnVersion")->IsShown());
            EXPECT_EQ(Utf8(Ctrl<wxTextCtrl>(dialog, "edtName")->GetValue()), "Version 1.10");
            Screenshot(dialog, "projects-new-version-release");
            Click(dialog, wxID_OK);
        });
    EXPECT_EQ(result, 5100);
    auto fromRelease = Added("Version 1.10");
    ASSERT_TRUE(fromRelease);
    EXPECT_EQ(newID, fromRelease->m_nID);
    EXPECT_EQ(fromRelease->m_nParent, m_nProject);
    EXPECT_EQ(fromRelease->m_nCreateFrom, release->m_nID);
    for (const std::string& call : Calls())
        EXPECT_EQ(call.rfind("create stream", 0), std::string::npos) << call;

    // A version below a version: the listed versions, the parent's version chosen.
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    m_oModel.Projects().ClearCalls();
    result = RunWith(
        [&] { return CProjectOpeners::s_fNewVersion(m_pFrame, version, 0, newID); },
        [&](wxDialog* dialog)
        {
            auto* combo = Ctrl<wxBitmapComboBox>(dialog, "cmbBasedOnVersion");
            ASSERT_NE(combo, nullptr);
            ASSERT_GE(combo->GetCount(), 3u);
            EXPECT_EQ(Utf8(combo->GetString(0)), "[Create from scratch]");
            EXPECT_EQ(Utf8(combo->GetString(combo->GetSelection())), "Web/Version 2.1");
            Ctrl<wxTextCtrl>(dialog, "edtName")->SetValue(L"Version 3");
            Screenshot(dialog, "projects-new-version");
            Click(dialog, wxID_OK);
        });
    EXPECT_EQ(result, 5100);
    auto child = Added("Version 3");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->m_nParent, m_nProject);
    EXPECT_EQ(child->m_nCreateFrom, m_nVersion);
    bool listed = false;
    for (const std::string& call : Calls())
        listed = listed || call.rfind("children " + std::to_string(m_nProject), 0) == 0;
    EXPECT_TRUE(listed);
    // With a changeset the version's stream is made from it.
    m_oModel.Projects().ClearCalls();
    RunWith([&] { return CProjectOpeners::s_fNewVersion(m_pFrame, version, 12, newID); },
            [&](wxDialog* dialog)
            {
                Ctrl<wxTextCtrl>(dialog, "edtName")->SetValue(L"Version 9");
                Click(dialog, wxID_OK);
            });
    auto linked = Added("Version 9");
    ASSERT_TRUE(linked);
    bool made = false;
    for (const std::string& call : Calls())
        made = made || call == "create stream " + std::to_string(linked->m_nID);
    EXPECT_TRUE(made);
}

TEST_F(ProjectSheetsTest, VersionAndReleaseSheetsOfflineSayWhyAndCreateNothing)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr version = repos->GetStreamDataNode(m_nVersion, false);
    ASSERT_TRUE(version.IsOk());
    m_oServer.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !repos->GetConnection()->IsConnected(); }));
    unsigned int newID = 7;
    int result = RunWith(
        [&] { return CProjectOpeners::s_fNewVersion(m_pFrame, version, 0, newID); },
        [&](wxDialog* dialog)
        {
            EXPECT_EQ(Ctrl<wxBitmapComboBox>(dialog, "cmbBasedOnVersion")->GetCount(), 1u);
            Click(dialog, wxID_OK);
            EXPECT_TRUE(dialog->IsModal());
            Click(dialog, wxID_CANCEL);
        });
    EXPECT_EQ(result, 5101);
    EXPECT_EQ(newID, 0u);
    const std::vector<std::string> warnings = Messages("warning");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "You must be connected to the server to create a version.");
    EXPECT_EQ(warnings[1], "Failed to create new version");
    result = RunWith([&] { return CProjectOpeners::s_fNewRelease(m_pFrame, version, 0); },
                     [&](wxDialog* dialog)
                     {
                         EXPECT_EQ(Utf8(Ctrl<wxTextCtrl>(dialog, "edtName")->GetValue()),
                                   "Release 2.1.0");
                         Click(dialog, wxID_OK);
                         EXPECT_TRUE(dialog->IsModal());
                         Click(dialog, wxID_CANCEL);
                     });
    EXPECT_EQ(Messages("warning").back(), "Failed to create new Release");
}

} // namespace
} // namespace TARNIX::TEST
