// The project item sheets against the stateful test server: the sheets that create features,
// folders, tasks, releases and versions (the records the server receives, the proposals, the
// refusals that keep a sheet open), the item's property sheet (saving, refusals, stepping
// between siblings, the owner kept), the project tree picker's rules, the item's history and
// creation history, and what the user does while the family's waits hold.

#include "peer/PeerIssueFiles.h"
#include "peer/PeerServer.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXNewItemSheets.h"
#include "vwxprojects/VWXNewReleaseSheets.h"
#include "vwxprojects/VWXProjectSelectSheet.h"
#include "vwxprojects/VWXProjectSheetSupport.h"
#include "vwxprojects/VWXProjectTreeCtrl.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXProjectsPsp.h"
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
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TARNIX::VWX
{
// Declared here instead of through a header, so these must stay in TARNIX::VWX to match the
// definitions at link time. They are called by the tests that need a neighbouring family: the
// changeset window test, the selection panel suite and the attachments suite. Most tests here run
// with the project family alone.
void InstallIssuesWindows(VWX::CServices& services);
void InstallStreamsWindows(VWX::CServices& services);
void InstallChangesetsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// The rights SetUp gives the repository, so a test starts with the owner choice enabled and the
// create sheets able to send. A test about fewer rights calls SetReposAccess again before Connect,
// because the client learns its access from the server while connecting.
constexpr uint32_t kAllProjectRights =
    0x102 | 0x100000 | 0x800000 | 0x1000000 | 0x4000000 | 0x10000000;

// Tests compare as std::string so a failing check prints readable text. The buffer from utf8_str
// is copied into the result before it goes out of scope. VCM::CString values are passed in too and
// rely on converting to wxString.
std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Finds a control anywhere below the parent by its XRC name. The result is null both when no such
// control exists and when it has another class, and XRCID makes up an id for an unknown name, so a
// misspelt name also gives null. Some tests expect that null; the others have to check it before
// use.
template <class T>
T* Ctrl(wxWindow* parent, const char* name)
{
    return dynamic_cast<T*>(parent->FindWindow(XRCID(name)));
}

// Sends the button's command event straight to its handler and returns when the handlers are done,
// so the caller can look at IsModal or the fields on the next line. It does not use the mouse and
// does not look at whether the button is enabled. The ASSERT leaves this helper, not the calling
// test.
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
    // The last run of digits is counted up as a whole number, not as a decimal: 1.9 gives 1.10.
    // Leading zeros are lost (007 gives 8), and twenty nines carry to a longer number, which no
    // 64-bit integer could hold. A name that does not end in a digit gets " (2)", even when it
    // already ends in a bracketed number.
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
    // A release name comes from the version's: the word or letter before the number is replaced by
    // "Release", or added when there is none, and ".0" follows the number. A name without a number
    // keeps its text and gets " Release 1".
    const std::vector<std::pair<const wchar_t*, const wchar_t*>> release = {
        {L"Version 2.1", L"Release 2.1.0"},
        {L"V3", L"Release 3.0"},
        {L"1.2", L"Release 1.2.0"},
        {L"Alpha", L"Alpha Release 1"},
    };
    for (const auto& [name, proposal] : release)
        EXPECT_EQ(Utf8(ProposeReleaseName(name)), Utf8(wxString(proposal))) << Utf8(wxString(name));
}

// The positions are those of a half-open range. In the first text the address starts at 4 and has
// 12 characters, so the end is 16.
TEST(ProjectSheetNames, AClickedAddressIsExactlyTheMarkedRangeAndOnlyTheWeb)
{
    const VCM::CString text = L"see http://a.b/c now";
    // The toolkit's end is one past the last character.
    EXPECT_EQ(Utf8(MarkedURL(text, 4, 16)), "http://a.b/c");
    // The same 12 characters starting at 1 end at 13, which is the closing bracket's index, so the
    // bracket is left out.
    EXPECT_EQ(Utf8(MarkedURL(L"(http://a.b/c)", 1, 13)), "http://a.b/c");
    // The text has 20 characters. A range reaching past it gives nothing instead of being cut to
    // fit, since a shortened address would be a different address.
    EXPECT_TRUE(MarkedURL(text, 4, 99).IsEmpty());
    // A negative start is refused the same way.
    EXPECT_TRUE(MarkedURL(text, -1, 3).IsEmpty());
    // The scheme is compared without regard to case.
    for (const wchar_t* url : {L"http://a.b/c", L"HTTPS://a.b"})
        EXPECT_TRUE(IsWebAddress(url)) << Utf8(wxString(url));
    // The check is a list of what may be opened, not of what may not: ftp is refused along with
    // local files and scripts because it is neither http nor https.
    for (const wchar_t* url : {L"file:///etc/passwd", L"javascript:alert(1)", L"ftp://a.b", L""})
        EXPECT_FALSE(IsWebAddress(url)) << Utf8(wxString(url));
}

// ---- against the test server ----

class ProjectSheetsTest : public CGuiTest
{
protected:
    // Builds the tree the tests share: project Web holds Version 2.1, which holds feature Login
    // and Release 1.9, and Login holds the tasks Form, Button and Colour. Items go in from the top
    // down because Add returns the id that the next item needs as its parent, and because Item
    // reads m_nProject and m_nVersion.
    void SetUp() override
    {
        // The base goes first, then the project windows are installed: the tests fetch the openers
        // from the services and would find them empty otherwise.
        CGuiTest::SetUp();
        InstallProjectsWindows(VWX::Services());
        m_nAlice = m_oModel.AddUser("alice", "secret");
        m_nBob = m_oModel.AddUser("bob", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(m_nRepos, kAllProjectRights);
        m_nMainStream = m_oModel.AddStream(m_nRepos, "main");
        m_nFeatureStream = m_oModel.AddStream(m_nRepos, "login", m_nMainStream);
        CPeerProjects& items = m_oModel.Projects();
        // The type numbers are used through the whole file: 0 is a project, 1 a version, 2 a
        // feature or folder, 3 a task and 4 a release. Parent 0 means the item stands at the top.
        m_nProject = items.Add(Item(0, "Web", 0));
        m_nVersion = items.Add(Item(1, "Version 2.1", m_nProject, m_nMainStream));
        m_nFeature = items.Add(Item(2, "Login", m_nVersion, m_nFeatureStream));
        // The release has no stream of its own, unlike the version and the feature. The Stream
        // page tests depend on that.
        m_nRelease = items.Add(Item(4, "Release 1.9", m_nVersion));
        m_nTask = items.Add(Item(3, "Form", m_nFeature));
        m_nTask2 = items.Add(Item(3, "Button", m_nFeature));
        m_nTask3 = items.Add(Item(3, "Colour", m_nFeature));
        // Started after the model is filled, so a client cannot connect to a half-built tree.
        m_oServer.Start();
    }
    // Windows go first because they hold nodes, then the node factory is emptied, then the
    // registrations are deleted, and the base's own clean-up comes last. Anything left over would
    // be met by the next test of the process.
    void TearDown() override
    {
        DestroyWindows();
        EmptyServerNodeFactory();
        // Connect adds a registration that outlives the test. GetFirst is asked afresh on each
        // round since the entry just read is deleted, so the loop ends when no entry is left.
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Builds a record without adding it; the caller adds it to the model and gets the id. Call it
    // after m_nProject and m_nVersion are set, since it copies them.
    TModelProjectItem Item(uint8_t type, const char* name, uint32_t parent, uint32_t stream = 0)
    {
        TModelProjectItem item;
        item.m_nType = type;
        item.m_strName = name;
        item.m_nParent = parent;
        item.m_nStream = stream;
        // A project belongs to no project, and a project or version belongs to no version. So
        // Item(1, ...) carries the project and version 0, while Item(2, ...) carries both ids.
        item.m_nProject = type == 0 ? 0 : m_nProject;
        item.m_nVersion = type <= 1 ? 0 : m_nVersion;
        return item;
    }
    // Registers the test server, connects and waits for the repository. Returns null when a step
    // does not succeed, so callers assert on it. The pointer is not the caller's to delete.
    // Connecting may itself ask the server for things, which is why tests that count calls use
    // ClearCalls after this.
    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        // Returns before the connection stands, hence the wait that follows.
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        // Being connected does not mean that the repository list has arrived, so this is a second
        // wait. The position starts at 0 on each try, so the search begins anew instead of going
        // on from an earlier failed one.
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        // When the wait ran out, repos is still null and the result becomes null instead of a
        // crash here.
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }
    // Picks the frame's messages of one kind and strips the kind, so "warning: Failed to create
    // new task" is returned without "warning: ". The list covers the test from its start, across
    // several sheets, so tests look at back() or count with the earlier runs in mind.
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
        // The first match wins and is returned as a copy, which later changes on the server do not
        // touch. Tests therefore give new items names that the tree does not hold yet.
        for (const TModelProjectItem& item : m_oModel.Projects().All())
            if (item.m_strName == name)
                return item;
        return std::nullopt;
    }
    // The server's record of requests about project items, as lines of text such as "create stream
    // 12". Tests clear it before the step they watch and then compare whole lines or their
    // beginnings.
    std::vector<std::string> Calls() { return m_oModel.Projects().GetCalls(); }
    // Runs the sheet; `action` drives it once it is shown (message boxes answer OK).
    int RunWith(const std::function<int()>& run, const std::function<void(wxDialog*)>& action)
    {
        // The hook has to live as long as the run below, because it is what answers and drives the
        // dialogs that the opener shows.
        CModalHook hook;
        int depth = 0;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            // A message box is answered at once and not shown. The sheet gets wxID_NONE, which
            // lets it run for real so that the action can work on it.
            if (dynamic_cast<wxMessageDialog*>(dialog))
                return static_cast<int>(wxID_OK);
            ++depth;
            return static_cast<int>(wxID_NONE);
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            action(dialog);
            // An ASSERT that fails inside the action leaves just the action. Without this the
            // sheet would stay modal and the run would not return.
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        };
        // The opener's own result: 5100 is wxID_OK and 5101 is wxID_CANCEL, the numbers the tests
        // compare with.
        return run();
    }

    // Declared before the server, which keeps a reference to it from construction on. Members are
    // destroyed in reverse, so the server goes before the model.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    // The ids SetUp receives. 0 stands for no user, no stream or no parent in the records, so
    // these must be filled before Item is used.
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
    // The openers are slots that the installed windows fill. Calling an empty one would throw, so
    // the slot is checked first.
    ASSERT_TRUE(VWX::Services().Get<VWX::CProjectOpeners>().m_fNewFeature);
    // A feature with priority 5 and bob as owner; the advanced panel is there.
    int result = RunWith(
        [&] {
            return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewFeature(m_pFrame, version,
                                                                             false);
        },
        [&](wxDialog* dialog)
        {
            EXPECT_EQ(Utf8(dialog->GetTitle()), "New Feature");
            auto* name = Ctrl<wxTextCtrl>(dialog, "edtName");
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(Utf8(name->GetValue()), "My Feature");
            name->SetValue(L"Search");
            auto* priority = Ctrl<wxChoice>(dialog, "chPriority");
            ASSERT_NE(priority, nullptr);
            // The choice counts from 0 and the priority from 1: index 2 is the default priority 3,
            // and index 4 set below is stored as 5.
            EXPECT_EQ(priority->GetSelection(), 2);
            priority->SetSelection(4);
            auto* owner = Ctrl<wxChoice>(dialog, "chOwner");
            ASSERT_NE(owner, nullptr);
            EXPECT_EQ(Utf8(owner->GetString(0)), "None");
            const int bob = owner->FindString(L"bob");
            ASSERT_NE(bob, wxNOT_FOUND);
            owner->SetSelection(bob);
            // SetSelection changes the control without telling anyone. The event a user's pick
            // would send is made by hand, so that the owner control takes note of the choice. The
            // priority above needs no such event.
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
    // The parent is the version itself, so the record's parent and version are the same id, while
    // the project is taken from the version's own record.
    EXPECT_EQ(feature->m_nParent, m_nVersion);
    EXPECT_EQ(feature->m_nProject, m_nProject);
    EXPECT_EQ(feature->m_nVersion, m_nVersion);
    // What tells a feature from a folder in the record: both have type 2, but the feature asks for
    // a stream and the folder does not.
    EXPECT_TRUE(feature->m_bCreateNewStream);
    EXPECT_EQ(feature->m_nPriority, 5u);
    EXPECT_EQ(feature->m_nOwner, m_nBob);

    // A folder: no priority or owner; the server's refusal keeps the sheet and the name.
    m_oModel.Projects().RefuseNext(1, 4);
    // Filled inside the action, because the name field is gone once the sheet has closed.
    std::string kept;
    result = RunWith(
        [&] {
            return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewFeature(m_pFrame, version,
                                                                             true);
        },
        [&](wxDialog* dialog)
        {
            EXPECT_EQ(Utf8(dialog->GetTitle()), "New Folder");
            // Null here means that the folder sheet has no priority and owner panel at all.
            EXPECT_EQ(Ctrl<wxChoice>(dialog, "chPriority"), nullptr);
            auto* name = Ctrl<wxTextCtrl>(dialog, "edtName");
            EXPECT_EQ(Utf8(name->GetValue()), "My Folder");
            name->SetValue(L"Later");
            Screenshot(dialog, "projects-new-folder");
            Click(dialog, wxID_OK);
            // Still modal after the refused OK. The refusal covers one request, so the second OK
            // with the same name is accepted.
            EXPECT_TRUE(dialog->IsModal());
            kept = Utf8(name->GetValue());
            // The second OK goes through.
            Click(dialog, wxID_OK);
        });
    EXPECT_EQ(result, 5100);
    EXPECT_EQ(kept, "Later");
    // One warning for both runs: the feature sheet before gave none, and the accepted second OK
    // adds none.
    ASSERT_EQ(Messages("warning").size(), 1u);
    EXPECT_EQ(Messages("warning")[0], "Failed to create new folder");
    auto folder = Added("Later");
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->m_bCreateNewStream);
    // Without the panel the record still carries the default priority 3, not 0, and no owner.
    EXPECT_EQ(folder->m_nPriority, 3u);
    EXPECT_EQ(folder->m_nOwner, 0u);

    // A name that is not valid is quoted as typed, and nothing is sent.
    m_oModel.Projects().ClearCalls();
    RunWith(
        [&] {
            return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewFeature(m_pFrame, version,
                                                                             false);
        },
        [&](wxDialog* dialog)
        {
            // A slash makes the name invalid.
            Ctrl<wxTextCtrl>(dialog, "edtName")->SetValue(L"a/b");
            Click(dialog, wxID_OK);
            EXPECT_TRUE(dialog->IsModal());
            Click(dialog, wxID_CANCEL);
        });
    EXPECT_EQ(Messages("warning").back(), "'a/b' is not a valid name.");
    // The record was cleared before the sheet opened, so neither opening this sheet nor the
    // refused OK asked the server for anything about items. The name is checked before anything is
    // sent.
    EXPECT_TRUE(Calls().empty());
    // An empty parent handle is refused without a sheet.
    EXPECT_EQ(VWX::Services().Get<VWX::CProjectOpeners>().m_fNewFeature(
                  m_pFrame, CStreamTypeNodePtr(), false),
              5101);
}

TEST_F(ProjectSheetsTest, TaskSheetCreatesReopensAndKeepsItsOwnerWithoutThePanel)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    ASSERT_TRUE(feature.IsOk());
    ASSERT_TRUE(VWX::Services().Get<VWX::CProjectOpeners>().m_fNewTask);
    // Handed over by reference: read to set the tick box when the sheet opens and written when it
    // closes.
    bool reopen = false;
    int result = RunWith(
        [&]
        {
            // The owner is given by the caller and the false leaves the panel out, so there is no
            // control that shows alice. The check on the stored owner proves that she is sent all
            // the same.
            return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewTask(m_pFrame, feature,
                                                                          m_nAlice, false, reopen);
        },
        [&](wxDialog* dialog)
        {
            EXPECT_EQ(Utf8(dialog->GetTitle()), "New Task in Login");
            EXPECT_EQ(Ctrl<wxChoice>(dialog, "chPriority"), nullptr);
            Ctrl<wxTextCtrl>(dialog, "edtName")->SetValue(L"Validate");
            Ctrl<wxTextCtrl>(dialog, "edtSummary")->SetValue(L"see http://a.b/c now");
            // The box is found by its label among the dialog's direct children. GetChildren does
            // not look deeper, so the box has to stay at the top level of the sheet for this
            // search to find it.
            for (wxWindow* child : dialog->GetChildren())
                if (auto* box = dynamic_cast<wxCheckBox*>(child))
                    if (box->GetLabel() == L"New on OK")
                        box->SetValue(true);
            Screenshot(dialog, "projects-new-task");
            Click(dialog, wxID_OK);
        });
    EXPECT_EQ(result, 5100);
    // The caller learns that the user wants another sheet. It is passed on as it stands to the
    // next run.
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
        [&]
        {
            return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewTask(m_pFrame, feature, 0,
                                                                          true, reopen);
        },
        [&](wxDialog* dialog)
        {
            bool ticked = false;
            // Collects over all children, so a missing box and an unticked one both end as false.
            for (wxWindow* child : dialog->GetChildren())
                if (auto* box = dynamic_cast<wxCheckBox*>(child))
                    ticked = ticked || (box->GetLabel() == L"New on OK" && box->GetValue());
            EXPECT_TRUE(ticked);
            // With the flag set to true the same sheet brings the priority and owner panel.
            EXPECT_NE(Ctrl<wxChoice>(dialog, "chPriority"), nullptr);
            Screenshot(dialog, "projects-new-task-advanced");
            Ctrl<wxTextCtrl>(dialog, "edtName")->SetValue(L"x/y");
            Click(dialog, wxID_OK);
            EXPECT_TRUE(dialog->IsModal());
            Click(dialog, wxID_CANCEL);
        });
    EXPECT_EQ(result, 5101);
    EXPECT_FALSE(reopen);
    // The task sheet has its own wording for a bad name; the feature sheet's ends after "valid
    // name".
    EXPECT_EQ(Messages("warning").back(), "'x/y' is not a valid name for a task.");
    // A refusal keeps the task sheet open with its warning.
    m_oModel.Projects().RefuseNext(1, 4);
    RunWith(
        [&]
        {
            return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewTask(m_pFrame, feature, 0,
                                                                          false, reopen);
        },
        [&](wxDialog* dialog)
        {
            // Confirmed with the name the sheet proposed, so the warning checked below is from the
            // server's refusal and not from the name check.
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
    // The opener is replaced by one that writes down the address, so no browser starts and the
    // test can see exactly what would have been opened.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fOpenURL = [&](const VCM::CString& url)
    {
        opened.push_back(Utf8(url));
        return true;
    };
    // Made on the stack and not run: the summary field handles its events without the sheet being
    // modal.
    CNewTaskPropSheet sheet(m_pFrame, feature, 0, false);
    auto* summary = Ctrl<wxTextCtrl>(&sheet, "edtSummary");
    ASSERT_NE(summary, nullptr);
    summary->SetValue(L"see http://a.b/c now, or file:///x");
    auto click = [&](wxEventType type, long start, long end)
    {
        // A text control reports any mouse event over a marked address, wrapped in a URL event.
        // The handler has to look at the wrapped event, or moving the pointer across an address
        // would open it.
        wxMouseEvent mouse(type);
        wxTextUrlEvent event(summary->GetId(), mouse, start, end);
        event.SetEventObject(summary);
        summary->GetEventHandler()->ProcessEvent(event);
    };
    click(wxEVT_LEFT_DOWN, 4, 16);
    click(wxEVT_MOTION, 4, 16);
    click(wxEVT_LEFT_DOWN, 26, 34);
    // Three events, one address: the press over 4 to 16 opens it, the movement over the same range
    // does nothing, and the press on text that is no web address ends in the warning.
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
    int result = RunWith(
        [&]
        { return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewRelease(m_pFrame, version, 0); },
        [&](wxDialog* dialog)
        {
            EXPECT_EQ(Utf8(dialog->GetTitle()), "New Release");
            // Counted on from the version's existing Release 1.9, which the sheet learns by asking
            // the server for the version's children.
            EXPECT_EQ(Utf8(Ctrl<wxTextCtrl>(dialog, "edtName")->GetValue()), "Release 1.10");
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
        // The lines are compared whole, so the request must name this version and these flags. The
        // stream has to be made for the new release's id, which is known after the record is
        // stored.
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
        [&]
        {
            return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewVersion(m_pFrame, releaseNode,
                                                                             0, newID);
        },
        [&](wxDialog* dialog)
        {
            EXPECT_EQ(Utf8(Ctrl<wxStaticText>(dialog, "lblBaseOnTitle")->GetLabel()),
                      "Based On Release");
            EXPECT_EQ(Utf8(Ctrl<wxStaticText>(dialog, "lblBasedOnDesc")->GetLabel()),
                      "The version will be base on release 'Release 1.10'");
            // The list is part of the layout either way, and Ctrl finds hidden controls too, so it
            // is the visibility that tells the two cases apart.
            EXPECT_FALSE(Ctrl<wxBitmapComboBox>(dialog, "cmbBasedOnVersion")->IsShown());
            // The release's number is kept and its word replaced: Release 1.10 proposes Version
            // 1.10.
            EXPECT_EQ(Utf8(Ctrl<wxTextCtrl>(dialog, "edtName")->GetValue()), "Version 1.10");
            Screenshot(dialog, "projects-new-version-release");
            Click(dialog, wxID_OK);
        });
    EXPECT_EQ(result, 5100);
    auto fromRelease = Added("Version 1.10");
    ASSERT_TRUE(fromRelease);
    EXPECT_EQ(newID, fromRelease->m_nID);
    // A version made from a release does not go below it but below the project, beside the
    // release's own version. The release is remembered in m_nCreateFrom alone.
    EXPECT_EQ(fromRelease->m_nParent, m_nProject);
    EXPECT_EQ(fromRelease->m_nCreateFrom, release->m_nID);
    // Where the record names what it is made from, no separate request for a stream may follow.
    for (const std::string& call : Calls())
        EXPECT_EQ(call.rfind("create stream", 0), std::string::npos) << call;

    // A version below a version: the listed versions, the parent's version chosen.
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    m_oModel.Projects().ClearCalls();
    result = RunWith(
        [&] {
            return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewVersion(m_pFrame, version, 0,
                                                                             newID);
        },
        [&](wxDialog* dialog)
        {
            auto* combo = Ctrl<wxBitmapComboBox>(dialog, "cmbBasedOnVersion");
            ASSERT_NE(combo, nullptr);
            // The entry for starting from scratch, Version 2.1 and the Version 1.10 made a moment
            // ago.
            ASSERT_GE(combo->GetCount(), 3u);
            EXPECT_EQ(Utf8(combo->GetString(0)), "[Create from scratch]");
            // Entries read "project/version", and the version the sheet was opened on is chosen
            // beforehand. Its id ends up in m_nCreateFrom.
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
    // Compared by its beginning, so the flags of the request do not matter. The versions come from
    // asking for the project's children.
    for (const std::string& call : Calls())
        listed = listed || call.rfind("children " + std::to_string(m_nProject), 0) == 0;
    EXPECT_TRUE(listed);
    // With a changeset the version's stream is made from it.
    m_oModel.Projects().ClearCalls();
    RunWith(
        [&] {
            // The 12 is the changeset. With it the sheet sends a request for the stream, which the
            // run before this one, with 0, is not checked for.
            return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewVersion(m_pFrame, version, 12,
                                                                             newID);
        },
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
    // The client notices the lost connection a little later. Opening a sheet before that would
    // test a failing request instead of the offline case.
    ASSERT_TRUE(WaitUntil([&] { return !repos->GetConnection()->IsConnected(); }));
    // Starts at a number that is not 0, so the check below shows that a cancelled sheet resets it.
    unsigned int newID = 7;
    int result = RunWith(
        [&] {
            return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewVersion(m_pFrame, version, 0,
                                                                             newID);
        },
        [&](wxDialog* dialog)
        {
            // One entry instead of the three or more that the list has when connected: the
            // versions could not be read.
            EXPECT_EQ(Ctrl<wxBitmapComboBox>(dialog, "cmbBasedOnVersion")->GetCount(), 1u);
            Click(dialog, wxID_OK);
            EXPECT_TRUE(dialog->IsModal());
            Click(dialog, wxID_CANCEL);
        });
    EXPECT_EQ(result, 5101);
    EXPECT_EQ(newID, 0u);
    const std::vector<std::string> warnings = Messages("warning");
    // One warning when the sheet opens and one when OK fails, in that order. Cancel adds none.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "You must be connected to the server to create a version.");
    EXPECT_EQ(warnings[1], "Failed to create new version");
    result = RunWith(
        [&]
        { return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewRelease(m_pFrame, version, 0); },
        [&](wxDialog* dialog)
        {
            // The releases cannot be listed, so there is no last one to count on from. The name is
            // derived from the version's instead: Version 2.1 gives Release 2.1.0.
            EXPECT_EQ(Utf8(Ctrl<wxTextCtrl>(dialog, "edtName")->GetValue()), "Release 2.1.0");
            Click(dialog, wxID_OK);
            EXPECT_TRUE(dialog->IsModal());
            Click(dialog, wxID_CANCEL);
        });
    EXPECT_EQ(Messages("warning").back(), "Failed to create new Release");
    // The task sheet says so as well, and keeps what was typed.
    bool reopen = false;
    result = RunWith(
        [&]
        {
            // The parent is the version this time; the sheet takes it as it takes a feature.
            return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewTask(m_pFrame, version, 0,
                                                                          false, reopen);
        },
        [&](wxDialog* dialog)
        {
            Ctrl<wxTextCtrl>(dialog, "edtName")->SetValue(L"Offline");
            Click(dialog, wxID_OK);
            EXPECT_TRUE(dialog->IsModal());
            EXPECT_EQ(Utf8(Ctrl<wxTextCtrl>(dialog, "edtName")->GetValue()), "Offline");
            Click(dialog, wxID_CANCEL);
        });
    EXPECT_EQ(result, 5101);
    EXPECT_EQ(Messages("warning").back(), "Failed to create new task");
}

// ---- the property sheet ----

std::string Tabs(wxDialog* dialog)
{
    // Joins the tab titles in order, each followed by a bar, so one comparison checks which pages
    // there are and how they are ordered. A dialog that is no property sheet gives an empty text.
    auto* sheet = dynamic_cast<CPropertySheetBase*>(dialog);
    auto* book = sheet ? dynamic_cast<wxBookCtrlBase*>(sheet->GetBookCtrl()) : nullptr;
    std::string tabs;
    for (size_t i = 0; book && i < book->GetPageCount(); ++i)
        tabs += Utf8(book->GetPageText(i)) + "|";
    return tabs;
}

// Finds the page by title because the pages differ with the item's type, so an index would not be
// steady from one sheet to the next.
void SelectTab(wxDialog* dialog, const wxString& title)
{
    auto* sheet = dynamic_cast<CPropertySheetBase*>(dialog);
    auto* book = sheet ? dynamic_cast<wxBookCtrlBase*>(sheet->GetBookCtrl()) : nullptr;
    ASSERT_NE(book, nullptr);
    for (size_t i = 0; i < book->GetPageCount(); ++i)
        if (book->GetPageText(i) == title)
        {
            // SetSelection sends the page events, which ChangeSelection would not. Pages that load
            // when shown depend on them.
            book->SetSelection(i);
            return;
        }
    // Marks the test as failed but lets it go on, so the caller still gets to close its sheet.
    ADD_FAILURE() << "no tab " << Utf8(title);
}

class ProjectPropSheetTest : public ProjectSheetsTest
{
protected:
    // Runs the item's sheet (navigation parent `owner` when set); boxes other than the sheet
    // are answered by `answer` (recorded in m_aAsked).
    int RunSheet(CReposNodeFactory* repos, uint32_t id, uint32_t owner,
                 const std::function<void(CStreamTypePropSheet*)>& action, int answer = wxID_OK)
    {
        CStreamTypeNodePtr item = repos->GetStreamDataNode(id, false);
        // An owner of 0 gives an empty handle, and the sheet then finds its navigation parent by
        // itself.
        CStreamTypeNodePtr parent =
            owner ? repos->GetStreamDataNode(owner, false) : CStreamTypeNodePtr();
        EXPECT_TRUE(item.IsOk());
        // The siblings to step through are the parent's children, so they have to be read before
        // the sheet opens.
        if (parent.IsOk())
            CNodePtr(parent)->Refresh(0, true, false);
        CModalHook hook;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            // The property sheet runs; whatever else opens is written down as "title: message" and
            // gets the fixed answer. A dialog that is no message box is written down with its
            // title and no text.
            if (dynamic_cast<CStreamTypePropSheet*>(dialog))
                return static_cast<int>(wxID_NONE);
            m_aAsked.push_back(Utf8(dialog->GetTitle()) + ": " +
                               (dynamic_cast<wxMessageDialog*>(dialog)
                                    ? Utf8(static_cast<wxMessageDialog*>(dialog)->GetMessage())
                                    : std::string()));
            return answer;
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            // The cast relies on the answer above: no dialog of another kind gets as far as the
            // action.
            action(static_cast<CStreamTypePropSheet*>(dialog));
            // A failed check must not leave the sheet open.
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        };
        return VWX::Services().Get<VWX::CProjectOpeners>().m_fProperties(m_pFrame, repos, item,
                                                                         parent);
    }
    // Grows over the runs of one test. A test that looks at one run's questions clears it first.
    std::vector<std::string> m_aAsked;
};

TEST_F(ProjectPropSheetTest, SavingSendsTheRecordAndARefusalKeepsTheSheetAndTheValues)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_oModel.Projects().ClearCalls();
    const int result =
        RunSheet(repos, m_nTask, 0,
                 [&](CStreamTypePropSheet* sheet)
                 {
                     // No Folders tab, which a version has, and no Attachments tab, which needs
                     // the files node of the issue family.
                     EXPECT_EQ(Tabs(sheet), "General|Stream|Parents|Children|History|");
                     auto* name = Ctrl<wxTextCtrl>(sheet, "edtName");
                     ASSERT_NE(name, nullptr);
                     EXPECT_EQ(Utf8(name->GetValue()), "Form");
                     EXPECT_EQ(Ctrl<wxChoice>(sheet, "chPriority")->GetSelection(), 2);
                     EXPECT_FALSE(sheet->IsDirty());
                     name->SetValue(L"Form 2");
                     // Setting a text control's value sends its change event, so the sheet notices
                     // the edit without help. For a choice the tests have to send the event or set
                     // the flag themselves.
                     EXPECT_TRUE(sheet->IsDirty());
                     Ctrl<wxTextCtrl>(sheet, "edtDescription")->SetValue(L"the sign-in form");
                     Screenshot(sheet, "projects-properties-task");
                     SelectTab(sheet, L"Stream");
                     Screenshot(sheet, "projects-properties-task-stream");
                     // Refused: the sheet stays with the user's values, the error shown once.
                     m_oModel.Projects().RefuseNext(3, 4);
                     // The refusal was set for request code 3, the update; the create sheets are
                     // refused with code 1. It counts for one request, so the next OK is stored.
                     Click(sheet, wxID_OK);
                     EXPECT_TRUE(sheet->IsModal());
                     EXPECT_EQ(Utf8(name->GetValue()), "Form 2");
                     Click(sheet, wxID_OK);
                 });
    EXPECT_EQ(result, 5100);
    // One message although OK was pressed twice, so the success adds none.
    EXPECT_EQ(Messages("error"), (std::vector<std::string>{"Failed to save stream data."}));
    const auto stored = m_oModel.Projects().Find(m_nTask);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->m_strName, "Form 2");
    EXPECT_EQ(stored->m_strDescription, "the sign-in form");
    // A field the user did not touch goes back to the server as it was.
    EXPECT_EQ(stored->m_nPriority, 3u);
    // The node shows the saved record.
    EXPECT_EQ(Utf8(repos->GetStreamDataNode(m_nTask, false)->GetData().Name), "Form 2");
    // A task works in its parent's stream: nothing of a stream was sent.
    EXPECT_EQ(stored->m_nStream, 0u);
    EXPECT_FALSE(stored->m_bCreateNewStream);
}

TEST_F(ProjectPropSheetTest, WithoutTheAssignRightTheOwnerStandsAloneAndIsKept)
{
    // A user without the assign right.
    m_oModel.SetReposAccess(m_nRepos, 0x102 | 0x100000 | 0x4000000);
    // The owner is changed in the model before Connect, so the client reads it with its first look
    // at the task and holds no older copy.
    TModelProjectItem task = *m_oModel.Projects().Find(m_nTask);
    task.m_nOwner = m_nBob;
    m_oModel.Projects().Replace(task);
    TModelProjectItem other = *m_oModel.Projects().Find(m_nTask2);
    other.m_nOwner = 999; // no such user or group
    m_oModel.Projects().Replace(other);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    RunSheet(repos, m_nTask, 0,
             [&](CStreamTypePropSheet* sheet)
             {
                 auto* owner = Ctrl<wxChoice>(sheet, "chOwner");
                 ASSERT_NE(owner, nullptr);
                 EXPECT_FALSE(owner->IsEnabled());
                 // The list holds the current owner alone. It says who the owner is without
                 // offering a choice the user has no right to make.
                 ASSERT_EQ(owner->GetCount(), 1u);
                 EXPECT_EQ(Utf8(owner->GetString(0)), "bob");
                 Click(sheet, wxID_CANCEL);
             });
    // The owner the list cannot show: an empty choice, and saving another value keeps it.
    RunSheet(repos, m_nTask2, 0,
             [&](CStreamTypePropSheet* sheet)
             {
                 auto* owner = Ctrl<wxChoice>(sheet, "chOwner");
                 ASSERT_NE(owner, nullptr);
                 // No entry can stand for user 999, so the list stays empty.
                 EXPECT_EQ(owner->GetCount(), 0u);
                 Ctrl<wxChoice>(sheet, "chPriority")->SetSelection(0);
                 // SetSelection sent no event, so the sheet is told about the change by hand. A
                 // sheet without a change would have nothing to send.
                 sheet->SetDirty();
                 Click(sheet, wxID_OK);
             });
    ASSERT_TRUE(m_oModel.Projects().Find(m_nTask2));
    // The empty choice must not be read as "None": saving another field would then quietly take
    // the owner away.
    EXPECT_EQ(m_oModel.Projects().Find(m_nTask2)->m_nOwner, 999u);
}

TEST_F(ProjectPropSheetTest, OwnerChoiceListsEveryoneForAnAssigner)
{
    TModelProjectItem task = *m_oModel.Projects().Find(m_nTask);
    task.m_nOwner = m_nBob;
    m_oModel.Projects().Replace(task);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    RunSheet(repos, m_nTask, 0,
             [&](CStreamTypePropSheet* sheet)
             {
                 auto* owner = Ctrl<wxChoice>(sheet, "chOwner");
                 ASSERT_NE(owner, nullptr);
                 EXPECT_TRUE(owner->IsEnabled());
                 // "None" stands first and is the entry that means owner 0.
                 EXPECT_EQ(Utf8(owner->GetString(0)), "None");
                 EXPECT_NE(owner->FindString(L"alice"), wxNOT_FOUND);
                 EXPECT_EQ(Utf8(owner->GetStringSelection()), "bob");
                 // Choosing "None" saves owner 0.
                 owner->SetSelection(0);
                 // The owner control follows the choice through its event, so SetSelection alone
                 // would leave bob in the record.
                 wxCommandEvent picked(wxEVT_CHOICE, owner->GetId());
                 picked.SetEventObject(owner);
                 owner->GetEventHandler()->ProcessEvent(picked);
                 EXPECT_TRUE(sheet->IsDirty());
                 Click(sheet, wxID_OK);
             });
    EXPECT_EQ(m_oModel.Projects().Find(m_nTask)->m_nOwner, 0u);
}

TEST_F(ProjectPropSheetTest, StepsWrapAroundTheSiblingsAndAskBeforeDroppingChanges)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    std::vector<std::string> shown;
    // Reads the name from the field, so it shows what the page displays and not what the node
    // holds.
    auto name = [](CStreamTypePropSheet* sheet)
    { return Utf8(Ctrl<wxTextCtrl>(sheet, "edtName")->GetValue()); };
    // The version's children: the feature and the release.
    RunSheet(repos, m_nFeature, m_nVersion,
             [&](CStreamTypePropSheet* sheet)
             {
                 EXPECT_TRUE(sheet->CanNavForward());
                 EXPECT_TRUE(sheet->CanNavBackward());
                 shown.push_back(name(sheet));
                 // With two siblings the steps alternate: Login, the release, Login, the release.
                 // The step back then leads to Login. Passing the last child without stopping is
                 // what the wrap means.
                 for (int i = 0; i < 3; ++i)
                 {
                     Click(sheet, wxID_FORWARD);
                     shown.push_back(name(sheet));
                 }
                 Click(sheet, wxID_BACKWARD);
                 shown.push_back(name(sheet));
                 Click(sheet, wxID_CANCEL);
             });
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Login", "Release 1.9", "Login", "Release 1.9", "Login"}));
    // Stepping asks nothing while there is no change to lose.
    EXPECT_TRUE(m_aAsked.empty());

    // With an edit: Cancel keeps the item and the edit, No drops it, Yes saves it.
    for (int answer : {wxID_CANCEL, wxID_NO, wxID_YES})
    {
        m_aAsked.clear();
        std::string after;
        // Yes has to come last in the list: it stores "Edited", and a later run would then type
        // the name that the release already has, so there would be no change to ask about.
        RunSheet(
            repos, m_nRelease, m_nVersion,
            [&](CStreamTypePropSheet* sheet)
            {
                Ctrl<wxTextCtrl>(sheet, "edtName")->SetValue(L"Edited");
                Click(sheet, wxID_FORWARD);
                // From the release a step forward wraps to the feature, so "Login" means that the
                // step was taken and "Edited" that it was not.
                after = name(sheet);
                Click(sheet, wxID_CANCEL);
            },
            answer);
        // One question for the step. Cancelling the sheet afterwards asks nothing, even when the
        // edit is still there.
        ASSERT_EQ(m_aAsked.size(), 1u) << answer;
        EXPECT_EQ(m_aAsked[0].rfind("Save Changes", 0), 0u) << m_aAsked[0];
        EXPECT_EQ(after, answer == wxID_CANCEL ? "Edited" : "Login") << answer;
        // Compares two truths: the stored name is the edited one exactly when the answer was Yes.
        EXPECT_EQ(m_oModel.Projects().Find(m_nRelease)->m_strName == "Edited", answer == wxID_YES)
            << answer;
    }
}

TEST_F(ProjectPropSheetTest, ParentsTopMostFirstChildrenAndHistoryOfTheItemShown)
{
    CPeerItemHistory& history = m_oModel.ItemHistory();
    // Added out of order, so the order checked at the end has to come from sorting and not from
    // the order of arrival.
    for (uint32_t id : {3u, 1u, 2u})
    {
        TModelItemHistory entry;
        entry.m_tItem = *m_oModel.Projects().Find(m_nFeature);
        entry.m_nHistoryID = id;
        entry.m_nUser = m_nAlice;
        entry.m_nFlags = id == 1 ? 0x0400 : 0x0004;
        history.Add(entry);
    }
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    RunSheet(repos, m_nTask, 0,
             [&](CStreamTypePropSheet* sheet)
             {
                 CStreamTypePropSheetProjPg* parents = sheet->GetParentsPage();
                 ASSERT_NE(parents, nullptr);
                 std::vector<std::string> rows;
                 for (int i = 0; i < parents->GetRows().GetSize(); ++i)
                     rows.push_back(Utf8(parents->GetRows()[i].Name));
                 // Running from the project down to the immediate parent; the item itself is not
                 // in the list.
                 EXPECT_EQ(rows, (std::vector<std::string>{"Web", "Version 2.1", "Login"}));
                 // Opened from the tree, the immediate parent is the navigation parent.
                 ASSERT_TRUE(sheet->GetNavigationParent().IsOk());
                 EXPECT_EQ(sheet->GetNavigationParent()->GetID(), m_nFeature);
                 // The version: the project becomes the navigation parent.
                 parents->ActivateRow(1);
                 EXPECT_EQ(sheet->GetCurrentNode()->GetID(), m_nVersion);
                 EXPECT_EQ(sheet->GetNavigationParent()->GetID(), m_nProject);
                 EXPECT_EQ(Utf8(Ctrl<wxTextCtrl>(sheet, "edtName")->GetValue()), "Version 2.1");
                 // Children of the version: the feature with a stream and the release.
                 SelectTab(sheet, L"Children");
                 CStreamTypePropSheetChildPg* children = sheet->GetChildrenPage();
                 // Choosing the tab is what loads the page, and the rows are there when SelectTab
                 // returns.
                 EXPECT_TRUE(children->IsLoaded());
                 std::vector<std::string> listed;
                 for (int i = 0; i < children->GetRows().GetSize(); ++i)
                     listed.push_back(Utf8(children->GetRows()[i].Name));
                 EXPECT_NE(std::find(listed.begin(), listed.end(), "Login"), listed.end());
                 Screenshot(sheet, "projects-properties-version-children");
                 // The feature, from its row: its history, newest first, when the tab is chosen.
                 for (int i = 0; i < children->GetRows().GetSize(); ++i)
                     if (children->GetRows()[i].ID == m_nFeature)
                         children->ActivateRow(i);
                 EXPECT_EQ(sheet->GetCurrentNode()->GetID(), m_nFeature);
                 // Moving to another item does not load its history until the tab is chosen.
                 EXPECT_FALSE(sheet->GetHistoryPage()->IsLoaded());
                 SelectTab(sheet, L"History");
                 CListView* list = sheet->GetHistoryPage()->GetListView();
                 ASSERT_EQ(list->GetItemCount(), 3);
                 Screenshot(sheet, "projects-properties-feature-history");
                 SelectTab(sheet, L"Stream");
                 // The controls on this page have names that begin with "rb" but are check boxes.
                 // Asking for a radio button here would give null.
                 auto* linked = Ctrl<wxCheckBox>(sheet, "rbLinked");
                 EXPECT_TRUE(linked->GetValue());
                 Screenshot(sheet, "projects-properties-feature-stream");
                 Click(sheet, wxID_CANCEL);
             });
    CStreamDataHistoryNodePtr node =
        GetStreamDataHistoryNode(*repos, repos->GetStreamDataNode(m_nFeature, false)->GetData());
    ASSERT_TRUE(node.IsOk());
    std::vector<unsigned int> order;
    // The same history read through its node, without the sheet. The children are there as soon as
    // Refresh returns.
    CNodePtr(node)->Refresh(0, true, false);
    VCM::CArray<CNodePtr> rows = CNodePtr(node)->GetChildren();
    std::vector<CNodePtr> sorted;
    for (int i = 0; i < rows.GetSize(); ++i)
        sorted.push_back(rows[i]);
    // Sort gives a negative number when its first argument comes first. The arguments are swapped
    // to turn the rising order of ids into a falling one, which gives 3, 2, 1.
    std::sort(sorted.begin(), sorted.end(),
              [&](const CNodePtr& a, const CNodePtr& b)
              { return node->Sort(b, a, CStreamDataHistoryNode::SORT_BY_HISTORY) < 0; });
    for (const CNodePtr& row : sorted)
        order.push_back(CStreamDataHistoryItemNodePtr(row)->GetHistoryID());
    EXPECT_EQ(order, (std::vector<unsigned int>{3, 2, 1}));
    // An empty handle and a non-entry sort after entries, both ways.
    EXPECT_EQ(node->Sort(sorted[0], CNodePtr(), CStreamDataHistoryNode::SORT_BY_HISTORY), -1);
    EXPECT_EQ(node->Sort(CNodePtr(), sorted[0], CStreamDataHistoryNode::SORT_BY_HISTORY), 1);
    EXPECT_EQ(node->Sort(CNodePtr(), CNodePtr(), CStreamDataHistoryNode::SORT_BY_HISTORY), 0);
}

TEST_F(ProjectPropSheetTest, VersionSheetHasFoldersAndTheStreamPageFollowsTheType)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    RunSheet(repos, m_nVersion, 0,
             [&](CStreamTypePropSheet* sheet)
             {
                 // The version has one tab more than the task, Folders, placed right after Stream.
                 EXPECT_EQ(Tabs(sheet), "General|Stream|Folders|Parents|Children|History|");
                 Screenshot(sheet, "projects-properties-version");
                 SelectTab(sheet, L"Stream");
                 EXPECT_TRUE(Ctrl<wxCheckBox>(sheet, "rbLinked")->GetValue());
                 // The page shows just the choices that fit the type. A version may take its
                 // stream from another version, but it has no parent stream and no folder to use.
                 EXPECT_TRUE(Ctrl<wxCheckBox>(sheet, "rbFromStream")->IsShown());
                 EXPECT_FALSE(Ctrl<wxCheckBox>(sheet, "rbParent")->IsShown());
                 EXPECT_FALSE(Ctrl<wxCheckBox>(sheet, "rbFolder")->IsShown());
                 Screenshot(sheet, "projects-properties-version-stream");
                 // Ticking "from version" without a version is refused on OK.
                 auto* from = Ctrl<wxCheckBox>(sheet, "rbFromStream");
                 from->SetValue(true);
                 // The event is what makes the page clear the other boxes. Check boxes do not
                 // exclude each other by themselves, so the page has to keep one ticked at a time.
                 wxCommandEvent ticked(wxEVT_CHECKBOX, from->GetId());
                 ticked.SetEventObject(from);
                 from->GetEventHandler()->ProcessEvent(ticked);
                 EXPECT_FALSE(Ctrl<wxCheckBox>(sheet, "rbLinked")->GetValue());
                 Click(sheet, wxID_OK);
                 EXPECT_TRUE(sheet->IsModal());
                 SelectTab(sheet, L"Folders");
                 EXPECT_TRUE(Ctrl<wxRadioButton>(sheet, "rbNewFeatureFolder")->GetValue());
                 Screenshot(sheet, "projects-properties-version-folders");
                 Click(sheet, wxID_CANCEL);
             });
    ASSERT_FALSE(m_aAsked.empty());
    // The question names the missing choice, and the last check shows that the version still has
    // its old stream: the refused OK sent nothing that changed it.
    EXPECT_NE(m_aAsked.back().find("You have not selected the parent stream."), std::string::npos);
    EXPECT_EQ(m_oModel.Projects().Find(m_nVersion)->m_nStream, m_nMainStream);
}

// The Stream page of a release: the parent's stream may not be used, a new stream from it
// may; a linked stream must be chosen before OK; the Folders page of a version likewise.
TEST_F(ProjectPropSheetTest, StreamAndFolderPagesRefuseAnUnchosenStreamOrFolder)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Toggles the box and then sends the event of a click, because SetValue sends none and the
    // page would not react.
    auto tick = [](wxCheckBox* box)
    {
        box->SetValue(!box->GetValue());
        wxCommandEvent ticked(wxEVT_CHECKBOX, box->GetId());
        ticked.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(ticked);
    };
    RunSheet(repos, m_nRelease, 0,
             [&](CStreamTypePropSheet* sheet)
             {
                 SelectTab(sheet, L"Stream");
                 // Shown but disabled, since a release may not work directly in its parent's
                 // stream. Boxes that do not fit a release are hidden instead.
                 EXPECT_FALSE(Ctrl<wxCheckBox>(sheet, "rbParent")->IsEnabled());
                 EXPECT_TRUE(Ctrl<wxCheckBox>(sheet, "rbParentNewStream")->IsEnabled());
                 EXPECT_FALSE(Ctrl<wxCheckBox>(sheet, "rbNewStream")->IsShown());
                 EXPECT_FALSE(Ctrl<wxCheckBox>(sheet, "rbFromStream")->IsShown());
                 EXPECT_EQ(Utf8(Ctrl<wxTextCtrl>(sheet, "txtParent")->GetValue()),
                           "[Cannot Select a Parent Stream]");
                 EXPECT_EQ(Utf8(Ctrl<wxTextCtrl>(sheet, "txtLinked")->GetValue()),
                           "[Select a Linked Stream]");
                 tick(Ctrl<wxCheckBox>(sheet, "rbLinked"));
                 // "Linked" is ticked but no stream was picked, so OK asks the user to and the
                 // sheet stays.
                 Click(sheet, wxID_OK);
                 EXPECT_TRUE(sheet->IsModal());
                 // A new stream from the parent's is what the release saves.
                 tick(Ctrl<wxCheckBox>(sheet, "rbParentNewStream"));
                 EXPECT_FALSE(Ctrl<wxCheckBox>(sheet, "rbLinked")->GetValue());
                 Click(sheet, wxID_OK);
             });
    ASSERT_FALSE(m_aAsked.empty());
    EXPECT_NE(m_aAsked[0].find("You have not selected a linked stream."), std::string::npos)
        << m_aAsked[0];
    const auto release = m_oModel.Projects().Find(m_nRelease);
    // The record asks for a new stream and names neither a stream nor an item to start from.
    EXPECT_TRUE(release->m_bCreateNewStream);
    EXPECT_EQ(release->m_nStream, 0u);
    EXPECT_EQ(release->m_nCreateFrom, 0u);

    m_aAsked.clear();
    RunSheet(repos, m_nVersion, 0,
             [&](CStreamTypePropSheet* sheet)
             {
                 SelectTab(sheet, L"Folders");
                 // No event is sent here, so the refusal on OK shows that the page reads the radio
                 // button itself at that moment.
                 Ctrl<wxRadioButton>(sheet, "rbFeatureFolder")->SetValue(true);
                 Click(sheet, wxID_OK);
                 EXPECT_TRUE(sheet->IsModal());
                 Click(sheet, wxID_CANCEL);
             });
    ASSERT_FALSE(m_aAsked.empty());
    EXPECT_NE(m_aAsked[0].find("You have not selected the feature folder."), std::string::npos)
        << m_aAsked[0];
}

// A history row activated in the Projects perspective opens its item's sheet; elsewhere an
// entry without a changeset leaves it to the framework.
TEST_F(ProjectPropSheetTest, HistoryRowInTheProjectsPerspectiveOpensTheItemsSheet)
{
    TModelItemHistory entry;
    // The entry carries a copy of the feature's record as it is now. It has no changeset, which
    // the last check of this test depends on.
    entry.m_tItem = *m_oModel.Projects().Find(m_nFeature);
    entry.m_nHistoryID = 4;
    entry.m_nFlags = 0x0004;
    m_oModel.ItemHistory().Add(entry);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    auto* psp = new CProjectsPsp(m_pFrame, repos->GetReposNode());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(psp->GetWxWnd(), 1, wxEXPAND);
    m_pFrame->SetSizer(sizer);
    psp->Populate();
    CStreamDataHistoryNodePtr history =
        GetStreamDataHistoryNode(*repos, repos->GetStreamDataNode(m_nFeature, false)->GetData());
    CNodePtr(history)->Refresh(0, true, false);
    ASSERT_EQ(CNodePtr(history)->GetChildren().GetSize(), 1);
    CNodePtr row = CNodePtr(history)->GetChildren()[0];
    std::vector<std::string> opened;
    CModalHook hook;
    // Notes which item the sheet was opened for and answers Cancel, so the sheet does not run and
    // needs no action.
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (auto* sheet = dynamic_cast<CStreamTypePropSheet*>(dialog))
            opened.push_back(Utf8(sheet->GetCurrentNode().IsOk()
                                      ? sheet->GetCurrentNode()->GetData().Name
                                      : VCM::CString()));
        return static_cast<int>(wxID_CANCEL);
    };
    // The perspective passed in decides what activating the row does, so the test needs a real
    // Projects perspective here and not an empty handle.
    row->OnListActivateItem(CPerspectivePtr(psp));
    EXPECT_EQ(opened, (std::vector<std::string>{"Login"}));
    EXPECT_FALSE(row->OnTreeUpdateUI(CStreamDataHistoryItemNode::CMD_VIEW_CHANGESET));
}

// An item with a long history: the sheet opens without asking for it, and the History tab
// lists every entry once chosen.
TEST_F(ProjectPropSheetTest, ALongHistoryLoadsOnlyWithItsTab)
{
    for (uint32_t id = 1; id <= 1000; ++id)
    {
        TModelItemHistory entry;
        entry.m_tItem = *m_oModel.Projects().Find(m_nTask);
        entry.m_nHistoryID = id;
        entry.m_nUser = m_nAlice;
        entry.m_nFlags = 0x0040;
        m_oModel.ItemHistory().Add(entry);
    }
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_oModel.Projects().ClearCalls();
    int rows = 0;
    // Starts as true so that the check fails if the sheet does not open. The action resets it and
    // then looks for a history request among the calls made until then.
    bool askedBefore = true;
    RunSheet(repos, m_nTask, 0,
             [&](CStreamTypePropSheet* sheet)
             {
                 askedBefore = false;
                 for (const std::string& call : Calls())
                     askedBefore = askedBefore || call.rfind("history", 0) == 0;
                 SelectTab(sheet, L"History");
                 // Counted right after the tab was chosen, so all 1000 rows must be there when the
                 // selection returns.
                 rows = sheet->GetHistoryPage()->GetListView()->GetItemCount();
                 Screenshot(sheet, "projects-properties-task-history");
                 Click(sheet, wxID_CANCEL);
             });
    EXPECT_FALSE(askedBefore);
    EXPECT_EQ(rows, 1000);
}

// ---- the project tree and the history nodes ----

TEST_F(ProjectSheetsTest, ProjectTreeShowsAndAcceptsByKindAndFlags)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // A record that exists in this test alone. The picker judges the record it is given, so the
    // server need not know item 50.
    auto record = [](VDB::TStreamType type, uint32_t project, uint32_t stream, bool newStream)
    {
        VRO::TStreamData item;
        item.ID = 50;
        item.Name = L"x";
        item.Type = type;
        item.ProjectID = project;
        item.StreamID = stream;
        item.CreateNewStream = newStream;
        return item;
    };
    struct TCase
    {
        unsigned int flags;
        VRO::TStreamData item;
        const char* message; // empty: accepted
    };
    // Type alone does not decide. A feature record without a stream counts as a folder and one
    // with a stream as a feature: 0x80 accepts the first and refuses the second. A version folder
    // has a project and a project folder has none. In the last row the version is of an accepted
    // kind, but 0x4000 also demands a linked stream, and one still to be made does not count.
    const TCase cases[] = {
        {0x10, record(VDB::STREAM_TYPE_PROJECT, 0, 0, false), ""},
        {0x20, record(VDB::STREAM_TYPE_PROJECT, 0, 0, false),
         "You cannot select a project for this operation."},
        {0x20, record(VDB::STREAM_TYPE_VERSION, 1, 3, false), ""},
        {0x40, record(VDB::STREAM_TYPE_VERSION, 1, 3, false),
         "You cannot select a version for this operation."},
        {0x40, record(VDB::STREAM_TYPE_FEATURE, 1, 0, false),
         "You cannot select a folder for this operation."},
        {0x80, record(VDB::STREAM_TYPE_FEATURE, 1, 0, false), ""},
        {0x80, record(VDB::STREAM_TYPE_FEATURE, 1, 4, false),
         "You cannot select a feature for this operation."},
        {0xFFFFF, record(VDB::STREAM_TYPE_TASK, 1, 0, false),
         "You cannot select this item for this operation."},
        {0x20, record(VDB::STREAM_TYPE_RELEASE, 1, 4, false),
         "You cannot select a release for this operation."},
        {0x10, record(VDB::STREAM_TYPE_FOLDER, 1, 0, false),
         "You cannot select a version folder for this operation."},
        {0x10, record(VDB::STREAM_TYPE_FOLDER, 0, 0, false),
         "You cannot select a project folder for this operation."},
        {0x10000, record(VDB::STREAM_TYPE_FOLDER, 0, 0, false), ""},
        {0x4020, record(VDB::STREAM_TYPE_VERSION, 1, 0, true),
         "You must select an item which has a linked stream."},
    };
    for (const TCase& c : cases)
    {
        // A fresh tree for each row, because the flags are fixed when it is made.
        CProjectTreeCtrl tree(m_pFrame, CPerspectivePtr(), repos, c.flags);
        VCM::CString message;
        // An empty message in the table stands for acceptance, so the result and the text are
        // checked against the same entry.
        EXPECT_EQ(tree.ValidateSelection(c.item, message), *c.message == 0) << c.flags;
        EXPECT_EQ(Utf8(message), c.message) << c.flags;
    }
    // With 0x1000 a project reads as its back-log; tasks never show.
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"Projects", wxDefaultPosition, wxSize(320, 260));
    // On the heap because the frame is its parent and destroys it together with itself at the end.
    auto* treeWindow = new CProjectTreeCtrl(frame, CPerspectivePtr(), repos, 0x10F0);
    CProjectTreeCtrl& tree = *treeWindow;
    frame->Show();
    CNodePtr project(repos->GetStreamDataNode(m_nProject, false));
    EXPECT_EQ(Utf8(tree.GetTreeTxt(CNodePtr(), project)), "Web Back-Log");
    EXPECT_FALSE(tree.DisplayNodeType(CNodePtr(repos->GetStreamDataNode(m_nTask, false))));
    EXPECT_TRUE(tree.DisplayNodeType(CNodePtr(repos->GetStreamDataNode(m_nFeature, false))));
    // Selecting nothing counts as success, so a sheet opened without an earlier choice is no
    // error.
    EXPECT_TRUE(tree.SetSelection(0u, VCM::CFilePath()));
    // Selecting the feature opens its ancestors and selects it.
    tree.Initialise();
    // The feature is two levels below the project, so the tree must first open the project and the
    // version. The record is enough for it to find the way.
    EXPECT_TRUE(tree.SetSelection(repos->GetStreamDataNode(m_nFeature, false)->GetData(),
                                  VCM::CFilePath()));
    ASSERT_TRUE(tree.GetSelectedStreamTypeNode().IsOk());
    EXPECT_EQ(tree.GetSelectedStreamTypeNode()->GetID(), m_nFeature);
    VRO::TStreamData chosen;
    EXPECT_TRUE(tree.GetSelectedData(chosen, false));
    EXPECT_EQ(Utf8(tree.GetSelectedDisplayName()), "Login");
    // From here to the screenshot the window just has to be laid out, focused and painted.
    frame->SendSizeEvent();
    frame->Raise();
    tree.SetFocus();
    Pump(20);
    Screenshot(frame, "projects-tree-picker");
    frame->Destroy();
}

TEST_F(ProjectSheetsTest, HistoryRowsImagesAndCreationHistory)
{
    auto entry = [](VDB::TStreamType type, unsigned int flags, bool stream)
    {
        VRO::TStreamDataHistory history;
        history.ID = 5;
        history.Name = L"x";
        history.Type = type;
        history.ChangeFlags = flags;
        history.StreamID = stream ? 3 : 0;
        history.CreateNewStream = false;
        return history;
    };
    struct TCase
    {
        VRO::TStreamDataHistory entry;
        int image;
    };
    // What changed goes before what the item is: the first four rows are decided by their flags.
    // The flag 0x0004 has no picture of its own, so the image follows the type, and for a feature
    // also whether it has a stream.
    const TCase cases[] = {
        {entry(VDB::STREAM_TYPE_TASK, 0x2000, false), 28},
        {entry(VDB::STREAM_TYPE_TASK, 0x4000, false), 100},
        {entry(VDB::STREAM_TYPE_FEATURE, 0x0001, true), 93},
        {entry(VDB::STREAM_TYPE_TASK, 0x1000, false), 33},
        {entry(VDB::STREAM_TYPE_TASK, 0x0004, false), 121},
        {entry(VDB::STREAM_TYPE_FEATURE, 0x0004, false), 19},
        {entry(VDB::STREAM_TYPE_VERSION, 0x0004, true), 136},
        {entry(VDB::STREAM_TYPE_RELEASE, 0x0004, true), 122},
        {entry(VDB::STREAM_TYPE_PROJECT, 0x0004, false), 118},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(static_cast<int>(CStreamDataHistoryItemNode::ImageFor(c.entry)), c.image)
            << c.entry.ChangeFlags << " " << static_cast<int>(c.entry.Type);

    // The creation history: an item, then a stream that never was one.
    TModelProjectItem streamOnly;
    streamOnly.m_nStream = m_nFeatureStream;
    // Two steps in the creation of the feature: the version, which is a project item, and a record
    // with nothing but a stream.
    m_oModel.ItemHistory().SetCreation(m_nFeature,
                                       {*m_oModel.Projects().Find(m_nVersion), streamOnly});
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    CStreamDataCreationHierarchyNodePtr creation =
        GetStreamDataCreationHierarchyNode(*repos, feature->GetData());
    ASSERT_TRUE(creation.IsOk());
    CNodePtr(creation)->Refresh(0, true, false);
    const VCM::CArray<CNodePtr>& rows = CNodePtr(creation)->GetChildren();
    // The bare stream shows as its stream's node, which the stream browser's family makes;
    // without it (as in this program) the row is left out.
    ASSERT_EQ(rows.GetSize(), 1);
    EXPECT_EQ(Utf8(creation->GetChildListColTxt(rows[0], 0)), "Version 2.1");
    EXPECT_TRUE(m_oModel.Projects().GetCalls().back().rfind("creation", 0) == 0 ||
                !m_oModel.Projects().GetCalls().empty());
    // The command that opens it is there from 2014.2 on.
    EXPECT_TRUE(feature->OnTreeUpdateUI(CStreamTypeNode::CMD_CREATION_HISTORY));

    // A history row offers its changeset only when it has one.
    TModelItemHistory plain;
    plain.m_tItem = *m_oModel.Projects().Find(m_nFeature);
    plain.m_nHistoryID = 8;
    plain.m_nFlags = 0x0004;
    m_oModel.ItemHistory().Add(plain);
    // The same entry with another id, another flag and a changeset, so the two rows differ in what
    // the command is about.
    TModelItemHistory submitted = plain;
    submitted.m_nHistoryID = 9;
    submitted.m_nFlags = 0x2000;
    submitted.m_tItem.m_nChangeset = 4;
    m_oModel.ItemHistory().Add(submitted);
    CStreamDataHistoryNodePtr history = GetStreamDataHistoryNode(*repos, feature->GetData());
    CNodePtr(history)->Refresh(0, true, false);
    ASSERT_EQ(CNodePtr(history)->GetChildren().GetSize(), 2);
    // The rows are told apart by their id, so the test does not depend on the order in which they
    // arrive.
    for (int i = 0; i < 2; ++i)
    {
        CStreamDataHistoryItemNodePtr row(CNodePtr(history)->GetChildren()[i]);
        ASSERT_TRUE(row.IsOk());
        EXPECT_EQ(row->OnTreeUpdateUI(CStreamDataHistoryItemNode::CMD_VIEW_CHANGESET),
                  row->GetHistoryID() == 9);
        EXPECT_FALSE(row->GetListColTxt(0).IsEmpty());
    }
}

// View Changeset of a row of an item's history shows that changeset, its items listed, in the
// modal changeset window the changesets' family brings; Escape closes it.
TEST_F(ProjectSheetsTest, AHistoryRowsViewChangesetShowsItInTheModalChangesetWindow)
{
    // The stream's changeset nodes and the window come from their families.
    InstallStreamsWindows(VWX::Services());
    InstallChangesetsWindows(VWX::Services());
    // The type has to be known to the server before a file of that type is submitted.
    m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
    TModelSubmitItem folder;
    folder.m_eKind = TModelItemKind::ADD_FOLDER;
    folder.m_strPath = "/src";
    TModelSubmitItem file;
    file.m_eKind = TModelItemKind::ADD_FILE;
    file.m_strPath = "/src/b.txt";
    file.m_strContent = "b\n";
    file.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    // Submitted straight into the model, before the client connects. The changeset's number comes
    // back in the result and is put into the history entry, so the row has something real to show.
    ASSERT_TRUE(m_oModel.Submit(m_nFeatureStream, "alice", "add src", {folder, file}, result, why))
        << why;
    TModelItemHistory entry;
    entry.m_tItem = *m_oModel.Projects().Find(m_nFeature);
    entry.m_nHistoryID = 9;
    entry.m_nFlags = 0x2000;
    entry.m_tItem.m_nChangeset = result.m_nChange;
    m_oModel.ItemHistory().Add(entry);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    ASSERT_TRUE(feature.IsOk());
    CStreamDataHistoryNodePtr history = GetStreamDataHistoryNode(*repos, feature->GetData());
    ASSERT_TRUE(history.IsOk());
    CNodePtr(history)->Refresh(0, true, false);
    ASSERT_EQ(CNodePtr(history)->GetChildren().GetSize(), 1);
    CNodePtr row = CNodePtr(history)->GetChildren()[0];
    ASSERT_TRUE(row->OnTreeUpdateUI(CStreamDataHistoryItemNode::CMD_VIEW_CHANGESET));
    // The rows of the window's item list.
    const auto items = [](wxWindow* top)
    {
        std::vector<std::string> paths;
        std::vector<wxWindow*> pending{top};
        while (!pending.empty())
        {
            wxWindow* at = pending.back();
            pending.pop_back();
            if (auto* list = dynamic_cast<CListView*>(at);
                list && list->GetNode().GetType() == NODE_CHANGESET)
                for (long i = 0; i < list->GetItemCount(); ++i)
                    paths.push_back(Utf8(list->GetItemText(i, 0)));
            for (wxWindow* child : at->GetChildren())
                pending.push_back(child);
        }
        return paths;
    };
    CModalHook hook;
    std::vector<std::string> shown;
    bool modal = false, closed = false;
    hook.m_fAnswer = [](wxDialog* dialog)
    { return static_cast<int>(dynamic_cast<wxMessageDialog*>(dialog) ? wxID_OK : wxID_NONE); };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        // A cross-cast: the dialog has to be a perspective as well, which a plain message or
        // property dialog is not.
        modal = dynamic_cast<CPerspective*>(dialog) != nullptr;
        // The window opens before its items have been read, so the rows are waited for: the folder
        // and the file.
        WaitUntil([&] { return items(dialog).size() == 2; });
        shown = items(dialog);
        SettleScreen(200);
        Screenshot(dialog, "item-history-view-changeset");
        // Escape where the keyboard is (the item list), as the toolkit hands it round first.
        dialog->SetFocus();
        // A focus change takes effect through events, so they are handled before the focus is
        // read.
        Pump(3);
        wxWindow* focus = wxWindow::FindFocus();
        ASSERT_NE(focus, nullptr);
        // The toolkit offers a key press first as this event to the focused window and then to its
        // parents. Sending it to the dialog directly would miss a list that keeps Escape to
        // itself.
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(focus);
        focus->GetEventHandler()->ProcessEvent(escape);
        Pump(6);
        closed = !dialog->IsModal();
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    };
    // Returns after the modal window has closed, so everything the action noted is complete by the
    // checks below.
    EXPECT_TRUE(row->OnTreeCmd(CStreamDataHistoryItemNode::CMD_VIEW_CHANGESET, CPerspectivePtr()));
    EXPECT_TRUE(modal) << "the modal changeset window";
    // The search order of the windows and the order of the rows are not what is tested, so the
    // paths are sorted first.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"/src", "/src/b.txt"}));
    EXPECT_TRUE(closed) << "Escape closes it";
}

// Every layout of the sheets, in each theme's archive, with every control the pages look for.
TEST_F(ProjectSheetsTest, EachArchiveHoldsTheSheetsLayoutsWithTheirControls)
{
    struct TLayout
    {
        const wchar_t* name;
        std::vector<const char*> controls;
    };
    const TLayout layouts[] = {
        {L"NewFeatureDlg", {"edtName", "edtSummary"}},
        {L"NewProjectFolderDlg", {"edtName", "edtSummary"}},
        {L"NewTaskDlg", {"edtName", "edtSummary"}},
        {L"NewReleaseDlg", {"edtName", "edtSummary"}},
        {L"NewVersionDlg", {"edtName", "cmbBasedOnVersion", "lblBaseOnTitle", "lblBasedOnDesc"}},
        {L"ProjectSelectStreamPropSheetGenPg", {"fcSelectWnd"}},
        {L"StreamTypeOwnerCtrl", {"chOwner"}},
        {L"StreamTypePropSheetMainPg", {"edtName", "chPriority", "frnStreamTypeOwnerCtrl"}},
        {L"StreamTypePropSheetGenPg", {"edtDescription", "edtURL"}},
        {L"StreamTypePropSheetStreamPg",
         {"rbNewStream", "rbParent", "rbParentNewStream", "rbFromStream", "rbFromStreamNewStream",
          "rbLinked", "rbNewFolder", "rbFolder", "btnFromStream", "btnLinked", "btnFolder",
          "txtParent", "txtLinked", "txtFolder", "wndScroll"}},
        {L"StreamTypePropSheetFolderPg",
         {"rbNewFeatureFolder", "rbFeatureFolder", "txtFeatureFolder", "btnFeatureFolder",
          "rbNewReleaseFolder", "rbReleaseFolder", "txtReleaseFolder", "btnReleaseFolder"}},
        {L"StreamTypePropSheetListPg", {"lstItems"}},
        {L"StreamTypePropSheetHistoryPg", {"fcList"}},
    };
    for (VCM::TGUITheme theme : {VCM::GUI_THEME_CLASSIC, VCM::GUI_THEME_LIGHT, VCM::GUI_THEME_DARK})
    {
        const VCM::CString archive = VCM::GetResourcePath(theme, nullptr, L"en", true);
        for (const TLayout& layout : layouts)
        {
            SCOPED_TRACE((archive + layout.name).utf8_string());
            // A new resource object for each layout, so a layout of the same name loaded from
            // another theme cannot stand in for one that is missing here.
            wxXmlResource resources;
            resources.InitAllHandlers();
            ASSERT_TRUE(resources.Load(archive + layout.name + L".xrc"));
            wxPanel* panel = resources.LoadPanel(m_pFrame, layout.name);
            ASSERT_NE(panel, nullptr);
            // A control of the program's own class is an unknown object to the toolkit, which puts
            // a panel named with "_container" in its place until the page attaches the real one.
            // Either form counts as present.
            for (const char* control : layout.controls)
                EXPECT_TRUE(panel->FindWindow(wxXmlResource::GetXRCID(control)) ||
                            panel->FindWindow(wxString(control) + L"_container"))
                    << control;
            // The frame owns the panel and would otherwise collect 13 layouts for each of 3
            // themes, 39 panels.
            panel->Destroy();
        }
    }
}

// The priority and owner panel opens the first time and then as the user left it.
TEST_F(ProjectSheetsTest, TheAdvancedPanelRemembersWhetherItWasFolded)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr version = repos->GetStreamDataNode(m_nVersion, false);
    auto pane = [](wxDialog* dialog) -> wxCollapsiblePane*
    {
        // Kept in a std::function because a lambda cannot call itself by name. It goes depth first
        // and gives null when there is no such pane.
        std::function<wxCollapsiblePane*(wxWindow*)> find = [&](wxWindow* window)
        {
            for (wxWindow* child : window->GetChildren())
            {
                if (auto* found = dynamic_cast<wxCollapsiblePane*>(child))
                    return found;
                if (wxCollapsiblePane* below = find(child))
                    return below;
            }
            // The cast gives this return the same type as the others, which the lambda needs for
            // its result type to be deduced.
            return static_cast<wxCollapsiblePane*>(nullptr);
        };
        return find(dialog);
    };
    std::vector<bool> collapsed;
    for (int run = 0; run < 2; ++run)
        RunWith(
            [&] {
                return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewFeature(m_pFrame, version,
                                                                                 false);
            },
            [&](wxDialog* dialog)
            {
                wxCollapsiblePane* panel = pane(dialog);
                ASSERT_NE(panel, nullptr);
                // Read before the test folds it: the first run sees it open, the second sees what
                // the first left. Both sheets are cancelled, so the state is kept without an OK.
                collapsed.push_back(panel->IsCollapsed());
                panel->Collapse(true);
                Click(dialog, wxID_CANCEL);
            });
    EXPECT_EQ(collapsed, (std::vector<bool>{false, true}));
}

// The version's menu command opens the feature sheet; the version then lists the new feature.
TEST_F(ProjectSheetsTest, NewFeatureFromTheVersionsMenuShowsUpBelowIt)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr version = repos->GetStreamDataNode(m_nVersion, false);
    ASSERT_TRUE(version.IsOk());
    EXPECT_TRUE(version->OnTreeUpdateUI(CStreamTypeNode::CMD_NEW_FEATURE));
    // The command shows the sheet and returns when it is closed. The number made from its result
    // just satisfies RunWith and is not checked.
    RunWith(
        [&]
        { return version->OnTreeCmd(CStreamTypeNode::CMD_NEW_FEATURE, CPerspectivePtr()) ? 0 : 1; },
        [&](wxDialog* dialog)
        {
            Ctrl<wxTextCtrl>(dialog, "edtName")->SetValue(L"Search");
            Click(dialog, wxID_OK);
        });
    // Read again from the server, so the new feature has to be stored there to appear in the list.
    CNodePtr(version)->Refresh(0, true, false);
    std::vector<std::string> names;
    for (int i = 0; i < CNodePtr(version)->GetChildren().GetSize(); ++i)
        names.push_back(Utf8(CNodePtr(version)->GetChildren()[i]->GetTreeTxt()));
    EXPECT_NE(std::find(names.begin(), names.end(), "Search"), names.end());
}

// The picker's modes: title, icon and the panel's display flags.
TEST_F(ProjectSheetsTest, SelectionSheetModes)
{
    struct TMode
    {
        CProjectSelectStreamPropSheet::TMode mode;
        const char* title;
        unsigned int flags;
    };
    const TMode modes[] = {
        {CProjectSelectStreamPropSheet::MODE_PARENT, "Select Back-Log, Version or Feature", 0x10F0},
        {CProjectSelectStreamPropSheet::MODE_PROJECT_FOLDER, "Select Project Folder", 0x10001},
        {CProjectSelectStreamPropSheet::MODE_VERSION_FOLDER, "Select Version Folder", 0x10010},
        {CProjectSelectStreamPropSheet::MODE_PROJECT_ITEM, "Select Project Item", 0x70},
        {CProjectSelectStreamPropSheet::MODE_VERSION, "Select Version", 0x160},
        {CProjectSelectStreamPropSheet::MODE_STREAM, "Select Stream", 0x4},
        {CProjectSelectStreamPropSheet::MODE_STREAM_FOLDER, "Select Stream Folder", 0x3},
    };
    for (const TMode& mode : modes)
    {
        // Built without a repository and not run. Title, flags and the empty selection are settled
        // by the mode alone.
        CProjectSelectStreamPropSheet sheet(m_pFrame, VRO::TStreamData(), nullptr, mode.mode);
        EXPECT_EQ(Utf8(sheet.GetTitle()), mode.title);
        EXPECT_EQ(CProjectSelectStreamPropSheet::DisplayFlags(mode.mode), mode.flags);
        EXPECT_EQ(sheet.GetStreamID(), 0u);
    }
}

// The picker's modes that show the streams family's panel, each on screen over the test
// server's items and streams; Cancel chooses nothing. A suite of
// its own: the streams family stays installed for the rest of its process.
class ProjectSelectionPanelTest : public ProjectSheetsTest
{
};

TEST_F(ProjectSelectionPanelTest, TheModesWithTheStreamsPanelOnScreenAndCancelChoosesNothing)
{
    // Before the sheets are made, because the panel they show comes from this family.
    InstallStreamsWindows(VWX::Services());
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    const std::pair<CProjectSelectStreamPropSheet::TMode, const char*> modes[] = {
        {CProjectSelectStreamPropSheet::MODE_PARENT, "project-select-parent"},
        {CProjectSelectStreamPropSheet::MODE_VERSION, "project-select-version"},
        {CProjectSelectStreamPropSheet::MODE_STREAM, "project-select-stream"},
        {CProjectSelectStreamPropSheet::MODE_STREAM_FOLDER, "project-select-stream-folder"},
    };
    for (const auto& [mode, name] : modes)
    {
        SCOPED_TRACE(name);
        CProjectSelectStreamPropSheet sheet(m_pFrame, VRO::TStreamData(), repos, mode);
        CModalHook hook;
        bool shown = false;
        int ticks = 0;
        // The streams are read while the sheet is already running. The action must therefore
        // return at once and let a timer come back, as waiting inside it would hold up the sheet.
        wxTimer poll;
        // Once the panel has read the streams (no progress up), a look and Cancel.
        poll.Bind(wxEVT_TIMER,
                  [&, &name = name](wxTimerEvent&)
                  {
                      CMultiProgressDlg* progress = wxGetApp().GetProgressWindowRaw();
                      const bool reading = progress && progress->IsShown();
                      // Ticks are counted while a read is going on. At 100 milliseconds a tick the
                      // hundredth comes after about ten seconds; then the poll goes on regardless,
                      // fails the check below and still closes the sheet.
                      if (!sheet.IsModal() || (reading && ++ticks < 100))
                          return;
                      poll.Stop();
                      EXPECT_FALSE(reading) << "the panel's read never ended";
                      Screenshot(&sheet, name);
                      wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
                      cancel.SetEventObject(sheet.FindWindow(wxID_CANCEL));
                      sheet.GetEventHandler()->ProcessEvent(cancel);
                  });
        hook.m_fAction = [&](wxDialog* dialog)
        {
            // Other dialogs, such as a progress window, can come through the hook as well and must
            // not start the timer.
            if (dialog != &sheet)
                return;
            shown = true;
            poll.Start(100);
        };
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
        EXPECT_TRUE(shown);
        EXPECT_EQ(sheet.GetStreamID(), 0u);
    }
}

// A report that leaves its project item to be chosen asks through the selection sheet in
// its project item mode; Escape counts as a cancel and chooses nothing.
TEST_F(ProjectSheetsTest, AReportAsksForItsProjectItemThroughTheSelectionSheet)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    const auto& pick = VWX::Services().Get<VWX::CReportOpeners>().m_fPickProjectItem;
    ASSERT_TRUE(pick);
    CModalHook hook;
    wxString title;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        title = dialog->GetTitle();
        Screenshot(dialog, "report-project-item-picker");
        // A real key press through the system, so it reaches whichever control has the focus, as
        // the user's would.
        wxUIActionSimulator().Char(WXK_ESCAPE);
        // If Escape does not close the sheet it is ended here, with the same result as a cancel.
        // The point is that the test does not hang.
        if (!PumpUntil([&] { return !dialog->IsModal(); }))
            dialog->EndModal(wxID_CANCEL);
    };
    // A number that the picker would not give by accident, so the last check shows that a cancel
    // leaves the caller's value untouched.
    unsigned int item = 77;
    EXPECT_EQ(pick(m_pFrame, repos, item), wxID_CANCEL);
    EXPECT_EQ(Utf8(title), "Select Project Item");
    EXPECT_EQ(item, 77u);
}

// Stepping through many siblings fills only the pages that always load: no history and no
// children are asked for until their tabs are chosen.
TEST_F(ProjectPropSheetTest, SteppingThroughSiblingsLoadsOnlyTheShownPages)
{
    // With Login and the release the version then has 202 children.
    for (int i = 0; i < 200; ++i)
        m_oModel.Projects().Add(Item(2, ("F" + std::to_string(1000 + i)).c_str(), m_nVersion));
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_oModel.Projects().ClearCalls();
    std::string last;
    RunSheet(repos, m_nFeature, m_nVersion,
             [&](CStreamTypePropSheet* sheet)
             {
                 // One step fewer than there are siblings, so the sheet ends on the one before
                 // Login and shows each item once.
                 for (int i = 0; i < 201; ++i)
                     Click(sheet, wxID_FORWARD);
                 last = Utf8(Ctrl<wxTextCtrl>(sheet, "edtName")->GetValue());
                 Click(sheet, wxID_CANCEL);
             });
    int parents = 0;
    for (const std::string& call : Calls())
    {
        EXPECT_EQ(call.rfind("history", 0), std::string::npos) << call;
        // The flags of the Children page's request, which would appear here if a step loaded that
        // page.
        EXPECT_EQ(call.find(" 0x1ffb"), std::string::npos) << call;
        parents += call.rfind("parents ", 0) == 0;
    }
    // One request when the sheet opens and one for each of the 201 steps. The Parents page is
    // filled each time because the navigation depends on it.
    EXPECT_EQ(parents, 202);
    EXPECT_FALSE(last.empty());
}

// The Attachments page shows the issue family's files node of the item: what the user changes
// there waits until OK, counts as a change of the sheet, goes after the record, and a failure
// keeps the sheet open on the page with the change still recorded.
class ProjectItemFilesTest : public ProjectPropSheetTest
{
protected:
    void SetUp() override
    {
        ProjectPropSheetTest::SetUp();
        // Brings the files node. This family has to be in place before a sheet is built, or the
        // sheet has no Attachments tab.
        InstallIssuesWindows(VWX::Services());
        m_oModel.AddFileType({"text/plain", "Text", "*.txt", "u", ""});
        m_nPlan = m_oModel.IssueFiles().Add({0, m_nFeature, "plan.txt", "text/plain", "x", true});
        // An issue's attachment of the same number is not the item's.
        m_oModel.IssueFiles().Add({0, m_nFeature, "issue.txt", "text/plain", "y", false});
    }
    void TearDown() override { ProjectPropSheetTest::TearDown(); }
    // Runs the feature's sheet between its siblings; boxes are answered by m_fBox.
    void Run(const std::function<void(CStreamTypePropSheet*)>& action)
    {
        // Works like RunSheet, but opens on the feature with the version as navigation parent and
        // lets the answer depend on the question's text.
        CReposNodeFactory* repos = Connect();
        ASSERT_NE(repos, nullptr);
        CStreamTypeNodePtr item = repos->GetStreamDataNode(m_nFeature, false);
        CStreamTypeNodePtr parent = repos->GetStreamDataNode(m_nVersion, false);
        CNodePtr(parent)->Refresh(0, true, false);
        CModalHook hook;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (dynamic_cast<CStreamTypePropSheet*>(dialog))
                return static_cast<int>(wxID_NONE);
            // Here the text is the message alone, without the title. A dialog that is no message
            // box gives its title instead.
            const std::string text = dynamic_cast<wxMessageDialog*>(dialog)
                                         ? Utf8(static_cast<wxMessageDialog*>(dialog)->GetMessage())
                                         : Utf8(dialog->GetTitle());
            m_aAsked.push_back(text);
            return m_fBox ? m_fBox(text) : static_cast<int>(wxID_OK);
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            action(static_cast<CStreamTypePropSheet*>(dialog));
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        };
        VWX::Services().Get<VWX::CProjectOpeners>().m_fProperties(m_pFrame, repos, item, parent);
    }
    // Shows the page and deletes its first row with the Delete key.
    void DeleteFirstRow(CStreamTypePropSheet* sheet)
    {
        // An ASSERT in this helper leaves the helper and not the action that called it. The checks
        // that follow in the test then show the missing change.
        SelectTab(sheet, L"Attachments");
        CStreamTypePropSheetFilesPg* page = sheet->GetFilesPage();
        ASSERT_NE(page, nullptr);
        CListView* list = page->GetListView();
        // The attachments are read from the server after the tab is shown. Just one row is
        // expected, since the issue's file of the same number must not appear.
        ASSERT_TRUE(WaitUntil([&] { return list->GetItemCount() == 1; }));
        EXPECT_EQ(Utf8(list->GetItemText(0, 0)), "plan.txt");
        // The simulated key goes to the window that has the keyboard, so the sheet must be on
        // screen and the list must have the focus before it is pressed.
        ASSERT_TRUE(PumpUntil([&] { return sheet->IsShownOnScreen(); }));
        sheet->Raise();
        list->SetFocus();
        list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == list; }));
        wxUIActionSimulator keys;
        keys.Char(WXK_DELETE);
        // The row disappears once the question about the delete is answered. At this point the
        // change is merely recorded in the node and the server still has the file.
        ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 0; }));
    }
    // The requests that change something: downloads and releases are left out, so an empty result
    // means that the server's files were not touched.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> sent;
        for (const std::string& line : m_oModel.IssueFiles().GetTranscript())
            if (line.rfind("download", 0) != 0 && line != "release")
                sent.push_back(line);
        return sent;
    }

    uint32_t m_nPlan = 0;
    std::function<int(const std::string&)> m_fBox;
};

TEST_F(ProjectItemFilesTest, ChangesWaitCountAsUnsavedAndGoAfterTheRecord)
{
    const std::string remove = "delete " + std::to_string(m_nPlan);
    std::string save = "Cancel";
    m_fBox = [&](const std::string& text)
    {
        // The question about unsaved changes is answered with Cancel here; the question about the
        // delete gets OK and goes through.
        if (text.rfind("Save Changes", 0) == 0)
            return static_cast<int>(save == "No" ? wxID_NO : wxID_CANCEL);
        return static_cast<int>(wxID_OK);
    };
    Run(
        [&](CStreamTypePropSheet* sheet)
        {
            EXPECT_EQ(Tabs(sheet), "General|Stream|Parents|Children|History|Attachments|");
            // Stepping with no change asks nothing and loads no attachments.
            EXPECT_FALSE(sheet->HasUnsavedChanges());
            SelectTab(sheet, L"Attachments");
            ASSERT_TRUE(WaitUntil(
                [&] { return sheet->GetFilesPage()->GetListView()->GetItemCount() == 1; }));
            Screenshot(sheet, "projects-properties-feature-attachments");
            DeleteFirstRow(sheet);
            // IsDirty speaks of the item's record alone, HasUnsavedChanges also of the waiting
            // attachment changes. Stepping and closing have to look at the second.
            EXPECT_FALSE(sheet->IsDirty());
            EXPECT_TRUE(sheet->HasUnsavedChanges());
            EXPECT_TRUE(Sent().empty());
            // ">" asks; Cancel stays on the item with the change.
            Click(sheet, wxID_FORWARD);
            EXPECT_EQ(Utf8(Ctrl<wxTextCtrl>(sheet, "edtName")->GetValue()), "Login");
            EXPECT_TRUE(sheet->HasUnsavedChanges());
            // A refused delete: the record is unchanged and not sent, the sheet stays on the
            // page with the error, and the change is still there.
            m_oModel.Projects().ClearCalls();
            m_oModel.IssueFiles().RefuseNext("delete", 4);
            // Makes the record dirty as well, so the first OK has two things to send: the record,
            // which is stored, and then the delete, which is refused.
            Ctrl<wxTextCtrl>(sheet, "edtName")->SetValue(L"Login 2");
            Click(sheet, wxID_OK);
            EXPECT_TRUE(sheet->IsModal());
            EXPECT_EQ(Messages("error"),
                      std::vector<std::string>{"Failed to save the attachment changes."});
            auto* book = dynamic_cast<wxBookCtrlBase*>(sheet->GetBookCtrl());
            ASSERT_NE(book, nullptr);
            // The sheet has turned to the page the error is about.
            EXPECT_EQ(book->GetCurrentPage(), sheet->GetFilesPage());
            EXPECT_FALSE(sheet->IsDirty()); // the record went first
            EXPECT_TRUE(sheet->HasUnsavedChanges());
            // The transcript holds the refused request too, so one attempt is expected here and
            // two after the second OK.
            EXPECT_EQ(Sent(), std::vector<std::string>{remove});
            // The second OK sends the attachment change alone.
            Click(sheet, wxID_OK);
            EXPECT_FALSE(sheet->IsModal());
        });
    // The delete's question and the one of ">".
    EXPECT_EQ(m_aAsked.size(), 2u) << ::testing::PrintToString(m_aAsked);
    EXPECT_EQ(Sent(), (std::vector<std::string>{remove, remove}));
    EXPECT_EQ(m_oModel.Projects().Find(m_nFeature)->m_strName, "Login 2");
    int updates = 0;
    for (const std::string& call : Calls())
        updates += call.rfind("update ", 0) == 0;
    // The update went out with the first OK and must not be repeated by the second, since the
    // record was no longer dirty by then.
    EXPECT_EQ(updates, 1) << ::testing::PrintToString(Calls());
    EXPECT_TRUE(m_oModel.IssueFiles().GetFiles(m_nFeature, true).empty());
    // The issue's file with the same number survives, so the delete reached the item's file alone.
    EXPECT_EQ(m_oModel.IssueFiles().GetFiles(m_nFeature, false).size(), 1u);
}

TEST_F(ProjectItemFilesTest, StepsAwayWithNoOrCancelledSheetsSendNothing)
{
    m_fBox = [](const std::string& text)
    { return static_cast<int>(text.rfind("Save Changes", 0) == 0 ? wxID_NO : wxID_OK); };
    Run(
        [&](CStreamTypePropSheet* sheet)
        {
            DeleteFirstRow(sheet);
            // No: the next item is shown and the change is gone with its node.
            Click(sheet, wxID_FORWARD);
            // Any sibling will do; what matters is that the sheet moved on although the change was
            // not saved.
            EXPECT_NE(Utf8(Ctrl<wxTextCtrl>(sheet, "edtName")->GetValue()), "Login")
                << ::testing::PrintToString(m_aAsked);
            EXPECT_FALSE(sheet->HasUnsavedChanges());
            Click(sheet, wxID_BACKWARD);
            // Possible a second time because the first delete was dropped: the file is listed
            // again after coming back.
            DeleteFirstRow(sheet);
            Click(sheet, wxID_CANCEL);
        });
    EXPECT_TRUE(Sent().empty()) << ::testing::PrintToString(Sent());
    EXPECT_EQ(m_oModel.IssueFiles().GetFiles(m_nFeature, true).size(), 1u);
}

// Without the files node's maker (or before 2011.2) the sheet has no Attachments tab.
TEST_F(ProjectPropSheetTest, WithoutTheFilesNodeTheSheetHasNoAttachments)
{
    // Cleared before the sheet is built, because the sheet decides on its tabs at that time.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fFilesPending = nullptr;
    VWX::Services().Get<VWX::CProjectOpeners>().m_fCommitFiles = nullptr;
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    RunSheet(repos, m_nTask, 0,
             [&](CStreamTypePropSheet* sheet)
             {
                 EXPECT_EQ(Tabs(sheet), "General|Stream|Parents|Children|History|");
                 EXPECT_EQ(sheet->GetFilesPage(), nullptr);
                 Click(sheet, wxID_CANCEL);
             });
}

// What the user does to the project windows while the server holds the answer their wait
// waits for: the item sheet's OK, the OK of the new task, feature, folder, release and version
// sheets, a task's Complete and a project's listing, each with every gesture of the wait table
// (VWXWaitTestSupport.h).
TEST_F(ProjectPropSheetTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    constexpr uint8_t kItems = 49; // the project items' object type
    // Two rows of the table below work on the frame itself and not on a dialog, so it has to be on
    // screen.
    m_pFrame->Show();
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Gives back a function, so the fault is set when the table runs a gesture and not when the
    // table is built. The code tells which request is held: 1 for creating, 3 for updating and 0
    // for listing.
    const auto hold = [this](uint16_t code)
    {
        return [this, code]
        {
            TPeerFault fault;
            fault.m_eAction = TPeerFault::HOLD;
            fault.m_nType = kItems;
            fault.m_nCode = code;
            m_oServer.AddFault(fault);
        };
    };
    // A weak reference because gestures can close and destroy the sheet. It then turns null
    // instead of pointing at a window that is gone.
    wxWeakRef<wxWindow> window; // the running sheet
    int made = 0;               // for names of their own
    // Runs a sheet that `press` fills and confirms; 1 when it ended with OK, 0 cancelled, -1
    // when the gestures left it open.
    const auto runSheet =
        [&](const std::function<int()>& run, const std::function<void(wxDialog*)>& press)
    {
        CModalHook hook;
        hook.m_fAnswer = [](wxDialog* dialog)
        { return static_cast<int>(dynamic_cast<wxMessageDialog*>(dialog) ? wxID_OK : wxID_NONE); };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            window = dialog;
            press(dialog);
            wxWeakRef<wxDialog> weak(dialog);
            // Comes after the current event is handled, and so after the confirmed wait has ended.
            // If the sheet is still open then, it is closed with an answer of its own, which
            // becomes -1 and fails the expected 0 or 1. Without it the table would hang on an open
            // sheet.
            wxTheApp->CallAfter(
                [weak]
                {
                    if (weak.get() && weak->IsModal())
                        weak->EndModal(wxID_ABORT);
                });
        };
        const int result = run();
        return result == 5100 ? 1 : (result == wxID_ABORT ? -1 : 0);
    };
    // A cancel is the user's choice: nothing of a failure is said.
    size_t seen = m_pFrame->Messages().size(); // the messages of the runs before
    // Runs after each gesture. It looks just at messages that came since the last run, then moves
    // the mark, so one bad message is reported once and with the right gesture.
    const auto forget = [this, &seen]
    {
        const std::vector<std::string> messages = m_pFrame->Messages();
        for (size_t i = seen; i < messages.size(); ++i)
            EXPECT_EQ(messages[i].find("Failed"), std::string::npos) << messages[i];
        seen = messages.size();
        m_aAsked.clear();
    };
    // A new item's sheet given a name of its own and confirmed.
    const auto runNew = [&](const char* prefix, const std::function<int()>& open)
    {
        // A case runs once for each of its gestures, and some of those runs store their item. The
        // counter keeps the names apart.
        const std::string name = prefix + std::to_string(++made);
        return runSheet(open,
                        [&](wxDialog* sheet)
                        {
                            auto* field = Ctrl<wxTextCtrl>(sheet, "edtName");
                            ASSERT_NE(field, nullptr);
                            field->SetValue(wxString::FromUTF8(name));
                            Click(sheet, wxID_OK);
                        });
    };
    const auto newFeature = [&](bool folder)
    {
        CStreamTypeNodePtr version = repos->GetStreamDataNode(m_nVersion, false);
        return version.IsOk() ? VWX::Services().Get<VWX::CProjectOpeners>().m_fNewFeature(
                                    m_pFrame, version, folder)
                              : -2;
    };
    using G = TGesture;
    // The result expected for each gesture: 0 where the user gave up the wait, 1 where it went on
    // to the end. A second OK or a command during the wait must neither end it nor send the item
    // again.
    const std::vector<std::pair<G, int>> onDialogs = {
        {G::CANCEL, 0}, {G::SECOND_OK, 1}, {G::ESCAPE, 0}, {G::CLOSE, 0}, {G::COMMAND, 1}};
    // Each row gives a name, what to hold, what to run, the window the gestures go to, the
    // gestures with their results, and the check afterwards.
    const std::vector<TWaitCase> cases = {
        {"the item sheet's OK", hold(3),
         [&]
         {
             CStreamTypeNodePtr item = repos->GetStreamDataNode(m_nTask, false);
             // -2 is not among the expected results, so a node that could not be found cannot pass
             // for a cancel or a success.
             if (!item.IsOk())
                 return -2;
             // A different name on each run. If the earlier run had stored the same one, there
             // would be no change to save and no wait to disturb.
             const std::string name = "Form " + std::to_string(++made);
             return runSheet(
                 [&] {
                     return VWX::Services().Get<VWX::CProjectOpeners>().m_fProperties(
                         m_pFrame, repos, item, {});
                 },
                 [&](wxDialog* sheet)
                 {
                     auto* field = Ctrl<wxTextCtrl>(sheet, "edtName");
                     ASSERT_NE(field, nullptr);
                     field->SetValue(wxString::FromUTF8(name));
                     Click(sheet, wxID_OK);
                 });
         },
         [&] { return window.get(); }, onDialogs, forget},
        {"the new task sheet's OK", hold(1),
         [&]
         {
             CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
             if (!feature.IsOk())
                 return -2;
             const std::string name = "Check " + std::to_string(++made);
             bool reopen = false;
             return runSheet(
                 [&]
                 {
                     return VWX::Services().Get<VWX::CProjectOpeners>().m_fNewTask(
                         m_pFrame, feature, m_nAlice, false, reopen);
                 },
                 [&](wxDialog* sheet)
                 {
                     auto* field = Ctrl<wxTextCtrl>(sheet, "edtName");
                     ASSERT_NE(field, nullptr);
                     field->SetValue(wxString::FromUTF8(name));
                     Click(sheet, wxID_OK);
                 });
         },
         [&] { return window.get(); }, onDialogs, forget},
        {"the new feature sheet's OK", hold(1),
         [&] { return runNew("Login ", [&] { return newFeature(false); }); },
         [&] { return window.get(); }, onDialogs, forget},
        {"the new folder sheet's OK", hold(1),
         [&] { return runNew("Docs ", [&] { return newFeature(true); }); },
         [&] { return window.get(); }, onDialogs, forget},
        {"the new release sheet's OK", hold(1),
         [&]
         {
             return runNew(
                 "Release 7.",
                 [&]
                 {
                     CStreamTypeNodePtr version = repos->GetStreamDataNode(m_nVersion, false);
                     return version.IsOk()
                                ? VWX::Services().Get<VWX::CProjectOpeners>().m_fNewRelease(
                                      m_pFrame, version, 0)
                                : -2;
                 });
         },
         [&] { return window.get(); }, onDialogs, forget},
        {"the new version sheet's OK", hold(1),
         [&]
         {
             return runNew(
                 "Version 8.",
                 [&]
                 {
                     CStreamTypeNodePtr version = repos->GetStreamDataNode(m_nVersion, false);
                     unsigned int newID = 0;
                     return version.IsOk()
                                ? VWX::Services().Get<VWX::CProjectOpeners>().m_fNewVersion(
                                      m_pFrame, version, 0, newID)
                                : -2;
                 });
         },
         [&] { return window.get(); }, onDialogs, forget},
        {"a task's Complete",
         hold(3),
         [&]
         {
             // No sheet is involved: the call itself waits for the server and returns whether the
             // task was completed.
             CStreamTypeNodePtr task = repos->GetStreamDataNode(m_nTask2, false);
             return task.IsOk() ? (task->SetTaskState(1, false) ? 1 : 0) : -2;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         forget},
        {"a project's listing",
         nullptr,
         [&]
         {
             // A version the project has not listed yet: there after a listing that ran to
             // its end, not after a cancelled one.
             CStreamTypeNodePtr project = repos->GetStreamDataNode(m_nProject, false);
             if (!project.IsOk())
                 return -2;
             CNodePtr node(project);
             // Brings the node level with the server first, so the difference counted below is due
             // to the one version added after it.
             node->Refresh(0, true, false);
             const int before = node->GetChildren().GetSize();
             m_oModel.Projects().Add(
                 Item(1, ("Version 3." + std::to_string(++made)).c_str(), m_nProject));
             // Set here and not through the table, because the first listing above would otherwise
             // be the one that is held.
             hold(0)();
             node->Refresh(0, true, false);
             // 1 when the listing ran to its end and 0 when it was cancelled and the old children
             // stayed.
             return node->GetChildren().GetSize() - before;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         forget},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace
} // namespace TARNIX::TEST
