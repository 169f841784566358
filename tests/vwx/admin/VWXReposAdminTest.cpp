// The repository wizard, the repository and global property sheets and the issue
// requirements control against the stateful test server, whose notes of every write are the
// oracle: the wizard's checks and its one request, the pages the access words give, the
// general page's fields and placeholders, OK's steps in order with their refusals, the
// permission pages' entries, inheritance and read-only rules, and the requirements' rows.

#include "VWXAdminFixture.h"

#include "peer/PeerServerSession.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/issuecontrols/VWXIssueTypesCheckList.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamSheetPages.h"
#include "vwxadmin/VWXGlobalPropSheet.h"
#include "vwxadmin/VWXIssuePermissionsCtrl.h"
#include "vwxadmin/VWXReposPropSheet.h"
#include "vwxadmin/VWXReposSecurityPages.h"
#include "vwxadmin/VWXReposWizard.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treebook.h>
#include <wx/uiaction.h>

#include <chrono>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// A custom actions page as the custom-action windows make one: it remembers how it was made
// and whether OK applied it.
struct TActionsProbe
{
    int made = 0;
    bool readOnly = false;
    // The start value 99 is no repository id that a case expects. The global sheet must hand its
    // maker 0, so a probe that was never filled in cannot pass for that.
    unsigned int repos = 99;
    bool dirty = false;
    int applied = 0;
};

// The page is at once the window in the sheet and the step that OK runs. That is why the maker can
// return the same pointer twice in its TStreamSheetPage.
class CProbeActionsPage : public CPropertySheetPageBase, public IStreamSheetStep
{
public:
    CProbeActionsPage(CPropertySheetBase* sheet, TActionsProbe& probe)
        : CPropertySheetPageBase(sheet), m_rProbe(probe)
    {
    }
    // Read from the probe at each call, so a case can make the page dirty after the sheet has been
    // built.
    bool IsDirty() const override { return m_rProbe.dirty; }
    bool Apply() override
    {
        // Counts calls instead of setting a flag: a case can then tell that a second OK ran the
        // step again, or that a refused one did not reach it.
        ++m_rProbe.applied;
        return true;
    }

private:
    // A reference, so the probe has to outlive the page. It is a member of the test class, while
    // the sheets are locals of the test bodies.
    TActionsProbe& m_rProbe;
};

// A control built in code, by its window name.
template <class T>
T* ByName(wxWindow* parent, const char* name)
{
    // The result is null both when no window below the parent has the name and when the window is
    // of another type. The version format case uses this to prove that a row was not made at all.
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, parent));
}

class ReposAdminTest : public CAdminTest
{
protected:
    void SetUp() override
    {
        CAdminTest::SetUp();
        // The model is filled here without connecting. The cases connect themselves, after they
        // have set the access words, the lists and the server version they need.
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.AddStream(m_nRepos, "Main", 0);
        m_nBob = m_oModel.AddUser("bob", "pw");
        // The cases register their own maker, or none; the program's own comes back after.
        m_fInstalledActions = VWX::Services().Get<VWX::CStreamSheetPages>().m_fCustomActionsPage;
        VWX::Services().Get<VWX::CStreamSheetPages>().m_fCustomActionsPage = {};
    }
    void TearDown() override { CAdminTest::TearDown(); }
    VRO::CReposViewProxy* Repos(const wchar_t* name = L"Main")
    {
        // The first call connects and later calls use the same connection. Whatever the client
        // takes over when it connects, such as access words and the presented version, must be set
        // before it. Null means that the connection failed or the name is not listed.
        if (!m_pFactory && !Connect())
            return nullptr;
        VRO::CReposViewProxy* repos = nullptr;
        m_pFactory->GetConnection()->GetReposByName(name, repos);
        return repos;
    }
    void RegisterProbe()
    {
        // Replaces the empty maker left by SetUp. The lambda keeps the test's this pointer, so it
        // is valid for this one case, and it has to be registered before a sheet is built because
        // the sheet asks for the page in its constructor.
        VWX::Services().Get<VWX::CStreamSheetPages>().m_fCustomActionsPage =
            [this](CPropertySheetBase* sheet, VRM::IConnectionProxyBase*, unsigned int repos,
                   unsigned int, bool readOnly)
        {
            ++m_tProbe.made;
            m_tProbe.readOnly = readOnly;
            m_tProbe.repos = repos;
            auto* page = new CProbeActionsPage(sheet, m_tProbe);
            // The first member is the window to add and the second is the step for OK; both are
            // the one probe page.
            return TStreamSheetPage{page, page};
        };
    }
    std::vector<std::string> Calls() { return m_oModel.Repos().GetCalls(); }
    static void Type(wxWindow* page, const char* name, const wxString& text)
    {
        // ChangeValue sends no text event, unlike SetValue, so the page is told by the explicit
        // transfer below. A missing control ends this helper only: the ASSERT returns from here
        // and the calling case goes on.
        auto* edit = ByName<wxTextCtrl>(page, name);
        ASSERT_NE(edit, nullptr) << name;
        edit->ChangeValue(text);
        page->TransferDataFromWindow();
    }
    static std::vector<std::string> Titles(CPropertySheetBase& sheet)
    {
        std::vector<std::string> titles;
        // A sheet with another kind of book gives a null pointer and so an empty list, which then
        // fails the comparison in the case rather than crashing.
        auto* book = dynamic_cast<wxTreebook*>(sheet.GetBookCtrl());
        for (size_t i = 0; book && i < book->GetPageCount(); ++i)
            titles.push_back(std::string(book->GetPageText(i).utf8_str()));
        return titles;
    }
    // One permission page's rows, as "name=rights".
    static std::vector<std::string> Rows(CPermissionsCtrl& ctrl)
    {
        std::vector<std::string> rows;
        CUserGroupList* list = ctrl.GetUserList();
        // The number is the row's item data in decimal. An entry set in the model as 0x22
        // therefore reads "alice=34".
        for (long row = 0; list && row < list->GetItemCount(); ++row)
            rows.push_back(std::string(list->GetItemText(row, 0).utf8_str()) + "=" +
                           std::to_string(list->GetItemData(row)));
        return rows;
    }
    static std::vector<std::string> Names(CUserGroupList* list)
    {
        std::vector<std::string> rows;
        for (long row = 0; list && row < list->GetItemCount(); ++row)
            rows.push_back(std::string(list->GetItemText(row, 0).utf8_str()));
        return rows;
    }
    void SetAdmin(const std::function<void(TPeerReposAdmin&)>& change)
    {
        // Reads the whole record, changes it and writes it back, so the fields that the change
        // does not touch keep their values. Setting a fresh record would reset them.
        TPeerReposAdmin admin = m_oModel.Repos().Get(m_nRepos);
        change(admin);
        m_oModel.Repos().Set(m_nRepos, admin);
    }
    // Describes a refusal of the message with this type and code. Each one added answers one
    // message: a case that wants four reads refused adds four, and after a single refusal the next
    // OK goes through.
    TPeerFault Refuse(uint8_t type, uint16_t code, uint8_t result = 1)
    {
        TPeerFault fault;
        fault.m_eAction = TPeerFault::REFUSE;
        fault.m_nType = type;
        fault.m_nCode = code;
        fault.m_nResult = result;
        return fault;
    }

    uint32_t m_nRepos = 0;
    uint32_t m_nBob = 0;
    TActionsProbe m_tProbe;
    CStreamSheetPages::TCustomActionsPageMaker m_fInstalledActions;
};

// Clicks the progress dialog's Cancel once it shows while the server holds a message.
class CCancelHeld : public wxTimer
{
public:
    // Repeats every 10 ms. Timer events are delivered by the event loop, so it has to exist before
    // the blocking call and fires while that call's progress dialog handles events.
    explicit CCancelHeld(CPeerServer& server) : m_rServer(server) { Start(10); }
    ~CCancelHeld() override { Stop(); }
    void Notify() override
    {
        CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
        // All conditions are needed: the click would miss a dialog that is not shown yet, and a
        // Cancel before the server holds the message would test another path. m_bDone limits it to
        // one click, since the timer goes on firing.
        if (m_bDone || !dialog || !dialog->IsShown() || m_rServer.GetHeldCount() == 0)
            return;
        m_bDone = true;
        // The simulator works in screen coordinates, and the click goes to the middle of the
        // button: with x = 100 and width = 80 the pointer moves to 140.
        const wxRect rect = dialog->GetCancelButton()->GetScreenRect();
        wxUIActionSimulator simulator;
        simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        simulator.MouseClick();
    }
    // Read by the cases afterwards. Without this check a request that failed for another reason
    // could pass for a cancelled one.
    bool m_bDone = false;

private:
    CPeerServer& m_rServer;
};

// ---- the repository wizard ----

TEST_F(ReposAdminTest, WizardChecksNamesInOrderAndOnlyTheFirstFailure)
{
    ASSERT_NE(Connect(), nullptr);
    CWizardRepos wizard(m_pFrame, m_pFactory->GetConnection());
    // The page is made by hand and the wizard is never run, so OnExit can be asked directly; the
    // case destroys the page itself at the end.
    auto* page = new CWzPgReposStreams(&wizard);
    EXPECT_EQ(page->GetStreamName(), L"My Project");
    // 256 characters is the longest name accepted. The table tries exactly this length and then
    // one more, which is refused.
    const std::string longName(256, 'r');
    // The rows are ordered as the checks are. The first leaves both names empty and expects only
    // the message for the repository, and the project is judged only once the repository name
    // passes. "mAIN" collides with "Main", so the search for an existing name ignores case.
    const struct
    {
        std::string repos;
        std::string project;
        std::string expected; // empty: accepted
    } cases[] = {
        {"", "", "You must specify a name for the repository"},
        {"   ", "", "'   ' is not a valid repository name"},
        {"a/b", "", "'a/b' is not a valid repository name"},
        {longName, "My Project", ""},
        {longName + "r", "", "'" + longName + "r' is too long for a repository name"},
        {"mAIN", "", "The repository 'mAIN' already exists. Please specify a unique name"},
        {"New", "", "You must specify a name for the initial project"},
        {"New", " P", "' P' is not a valid project name"},
        {"New", "a:b", "'a:b' is not a valid project name"},
        {"New", "My Project", ""},
    };
    for (const auto& c : cases)
    {
        Type(page, "edtReposName", wxString::FromUTF8(c.repos));
        Type(page, "edtProjectName", wxString::FromUTF8(c.project));
        // Drops the boxes of earlier steps, so the list taken after OnExit belongs to this row
        // alone.
        TakeBoxes();
        EXPECT_EQ(page->OnExit(CWizard::DIRECTION_FINISH), c.expected.empty()) << c.repos;
        const std::vector<std::string> boxes = TakeBoxes();
        // Comparing the whole list, not just looking for the message, also catches a second box
        // for the same Finish.
        const std::vector<std::string> expected =
            c.expected.empty() ? std::vector<std::string>() : std::vector<std::string>{c.expected};
        EXPECT_EQ(boxes, expected) << c.repos;
    }
    // Back never checks.
    Type(page, "edtReposName", L"");
    // The empty name just typed would be refused by Finish, as the first row shows, so a true
    // result proves that the direction is what skips the checks.
    EXPECT_TRUE(page->OnExit(CWizard::DIRECTION_BACKWARD));
    EXPECT_TRUE(TakeBoxes().empty());
    // Not even the accepted rows send anything: leaving the page checks the names, and the request
    // is a later step of the wizard.
    EXPECT_TRUE(Calls().empty());
    page->Destroy();
}

TEST_F(ReposAdminTest, WizardCreatesTheRepositoryWithOneRequestAndNamesRefusals)
{
    ASSERT_NE(Connect(), nullptr);
    // Runs one whole wizard. m_fScript gets the dialog once it is up, types the name, leaves the
    // default project name and finishes; the result is that of Run. The script is cleared
    // afterwards so that it does not act on a later dialog with a cast meant for the wizard.
    auto run = [this](const wxString& name)
    {
        m_fScript = [name](wxDialog* dialog)
        {
            auto* wizard = static_cast<CWizardRepos*>(dialog);
            wxWindow* page = wizard->GetCurrentPage();
            // There is no transfer here, unlike in Type: finishing has to bring the text over from
            // the control itself.
            ByName<wxTextCtrl>(page, "edtReposName")->ChangeValue(name);
            wizard->DoFinish();
        };
        CWizardRepos wizard(m_pFrame, m_pFactory->GetConnection());
        const bool made = wizard.Run();
        m_fScript = nullptr;
        return made;
    };
    EXPECT_TRUE(run(L"Second"));
    // The second part is the project name the page offers by default. One entry in the list also
    // proves that the project is made by the same request as the repository.
    EXPECT_EQ(Calls(), std::vector<std::string>{"add Second|My Project|110||0|0"});
    bool found = false;
    for (const TModelRepos& one : m_oModel.GetRepositories())
        found |= one.m_strName == "Second";
    EXPECT_TRUE(found);
    EXPECT_TRUE(TakeBoxes().empty());
    // The connection's repositories, which the tree and the repository choice are built from,
    // hold it at once.
    VRO::CReposViewProxy* made = nullptr;
    EXPECT_TRUE(m_pFactory->GetConnection()->GetReposByName(L"Second", made));
    EXPECT_NE(made, nullptr);

    const struct
    {
        uint8_t result;
        const char* expected;
    } refusals[] = {
        {4, "Unable to add repository 'Third' due to insufficient access rights.\nPlease ask the "
            "policy administrator to enable the 'Repository Admin' policy.\n"},
        {1, "Unable to add repository 'Third' due to an unexpected server error.\nPlease ask the "
            "administrator to check the event log"},
    };
    for (const auto& r : refusals)
    {
        // Type 0 with code 5 is the message that adds a repository. Only the result differs
        // between the rows: 4 gives the text about access rights, 1 the general one.
        m_oServer.AddFault(Refuse(0, 5, r.result));
        EXPECT_FALSE(run(L"Third"));
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{r.expected});
    }
    // Still the one call of "Second": a refused request leaves no note in the model.
    EXPECT_EQ(Calls().size(), 1u);

    // Cancelled while the server works on it: not an error of the server, and the repository
    // may well be there.
    TPeerFault hold;
    // A held message stays at the server unanswered until ReleaseHeld, which keeps the wizard
    // waiting long enough to be cancelled.
    hold.m_eAction = TPeerFault::HOLD;
    hold.m_nType = 0;
    hold.m_nCode = 5;
    m_oServer.AddFault(hold);
    // Made before run, because run blocks this thread in the wizard and nothing could be started
    // after it.
    CCancelHeld cancel(m_oServer);
    // A second thread is needed since the main one is inside the wizard. It waits up to 1000 times
    // 10 ms, about ten seconds, for the message to be held and only then moves the test clock on.
    // If nothing is ever held, the loop still ends, so the join below cannot hang on it.
    std::thread clock(
        [this]
        {
            for (int i = 0; i < 1000 && m_oServer.GetHeldCount() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_oClock.AdvanceMs(1000);
        });
    EXPECT_FALSE(run(L"Fourth"));
    // The thread uses members of the test and has to be joined before the case can leave:
    // destroying a thread that is still joinable ends the program.
    clock.join();
    EXPECT_TRUE(cancel.m_bDone);
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::string>{
                  "The creation of repository 'Fourth' was cancelled: the server may "
                  "or may not have made it.\nThe list of repositories is read again."});
    // The held request now goes on and the repository is made after all, which is the case the
    // careful wording of the message allows for. The server works on its own, hence the wait
    // instead of a direct check.
    m_oServer.ReleaseHeld();
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            for (const TModelRepos& one : m_oModel.GetRepositories())
                if (one.m_strName == "Fourth")
                    return true;
            return false;
        }));
}

// The server's delete of a repository (as the repository node asks it): a name that is not the
// repository's is refused; the right one takes it out of the user's list, which the connection
// then holds without it.
TEST_F(ReposAdminTest, TheServerDeletesARepositoryOfThatIdAndName)
{
    // Added before connecting, so that the connection's first list already holds both
    // repositories.
    const uint32_t second = m_oModel.AddRepos("Second");
    m_oModel.AddStream(second, "Second", 0);
    ASSERT_NE(Connect(), nullptr);
    // The delete is asked of the online connection object, not of the proxy that the rest of the
    // case uses for its lists.
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        m_pFactory->GetConnection()->GetConnectionOnline();
    ASSERT_TRUE(connection.IsOk());
    const auto listed = [this](const char* name)
    {
        // Looks in the server's model, not in the client's list, so the result does not depend on
        // when the client hears of the change.
        for (const TModelRepos& one : m_oModel.GetRepositories())
            if (one.m_strName == name)
                return true;
        return false;
    };
    // The id is that of "Second" while the name is that of another existing repository. A result
    // other than 0 is a refusal, so neither a valid id nor a valid name is enough alone.
    EXPECT_NE(connection->DeleteRepository(second, L"Main"), 0);
    EXPECT_TRUE(listed("Second"));
    EXPECT_EQ(connection->DeleteRepository(second, L"Second"), 0);
    EXPECT_FALSE(listed("Second"));
    EXPECT_TRUE(listed("Main"));
    // One note for two requests: the refused delete is not recorded.
    EXPECT_EQ(Calls(), std::vector<std::string>{"delete Second"});
    VRO::CReposViewProxy* gone = nullptr;
    // The connection's list follows the server with some delay. GetReposByName turns false once
    // the name is gone, and that ends the wait.
    EXPECT_TRUE(
        WaitUntil([&] { return !m_pFactory->GetConnection()->GetReposByName(L"Second", gone); }));
    TakeBoxes();
}

// ---- the repository sheet ----

TEST_F(ReposAdminTest, PagesFollowTheAccessWordInTheirOrder)
{
    RegisterProbe();
    // Each row sets one bit and the last sets all of them. 0x2 brings the two issue pages,
    // 0x400000 the report page and 0x20000 the custom actions; 0x10000 alone brings none. The last
    // row shows that the order is fixed: the report page stands between the two issue pages, not
    // after both.
    const struct
    {
        uint32_t access;
        std::vector<std::string> titles;
    } cases[] = {
        {0x0, {"General", "File Security", "Stream Security"}},
        {0x2,
         {"General", "File Security", "Stream Security", "Issue Requirements",
          "Issue View Security"}},
        {0x400000, {"General", "File Security", "Stream Security", "Report Security"}},
        {0x20000, {"General", "File Security", "Stream Security", "Custom Actions"}},
        {0x10000, {"General", "File Security", "Stream Security"}},
        {0x430002,
         {"General", "File Security", "Stream Security", "Issue Requirements", "Report Security",
          "Issue View Security", "Custom Actions"}},
    };
    std::vector<std::wstring> names;
    for (const auto& c : cases)
    {
        // The size is taken before the name is added, so the names run from R0 upwards. All the
        // repositories are made before the one Connect, which then delivers every access word.
        names.push_back(L"R" + std::to_wstring(names.size()));
        m_oModel.SetReposAccess(m_oModel.AddRepos(std::string(wxString(names.back()).utf8_str())),
                                c.access);
    }
    ASSERT_NE(Connect(), nullptr);
    size_t at = 0;
    for (const auto& c : cases)
    {
        VRO::CReposViewProxy* repos = Repos(names[at++].c_str());
        ASSERT_NE(repos, nullptr);
        // Makes sure that the access word reached the client. Otherwise a wrong set of pages could
        // come from the setup rather than from the sheet.
        ASSERT_EQ(repos->GetReposAccess(), c.access);
        // Reset for each sheet, so that made counts the calls for this one only.
        m_tProbe = TActionsProbe();
        CReposPropSheet sheet(m_pFrame, repos);
        EXPECT_EQ(Titles(sheet), c.titles) << c.access;
        EXPECT_EQ(m_tProbe.made, (c.access & 0x20000) ? 1 : 0) << c.access;
        if (c.access & 0x20000)
        {
            EXPECT_EQ(m_tProbe.repos, repos->GetID());
            // 0x20000 decides whether the page exists and 0x10000 whether it can be changed. The
            // row 0x20000 expects read-only, the row 0x430002 does not.
            EXPECT_EQ(m_tProbe.readOnly, (c.access & 0x10000) == 0) << c.access;
        }
    }
}

TEST_F(ReposAdminTest, WithoutTheCustomActionsMakerNoSuchPage)
{
    // Both bits for the custom actions are set, so the access word would allow an editable page.
    // Only the maker that SetUp emptied is missing, and the three basic pages remain.
    m_oModel.SetReposAccess(m_nRepos, 0x30000);
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    CReposPropSheet sheet(m_pFrame, repos);
    EXPECT_EQ(sheet.GetCustomActionsPage(), nullptr);
    EXPECT_EQ(Titles(sheet).size(), 3u);
}

// The general page on a server of that access word and version.
class ReposGeneralPageTest : public ReposAdminTest
{
protected:
    // Builds the sheet against a server with the given access word and version, and checks that
    // the fields and the add button are locked together and that the version row is there or
    // absent.
    void Check(uint32_t serverAccess, unsigned int major, unsigned int minor, bool readOnly,
               bool versionRow)
    {
        SetAdmin(
            [](TPeerReposAdmin& a)
            {
                a.m_strChangeFormat = "C-$n";
                a.m_strVersionFormat = "V-$v";
            });
        // Both have to be set before Repos, whose first call connects; a later change would not be
        // what the sheet was built from.
        m_oModel.SetServerAccess(serverAccess);
        m_oServer.PresentVersion(major, minor, 0);
        VRO::CReposViewProxy* repos = Repos();
        ASSERT_NE(repos, nullptr);
        CReposPropSheet sheet(m_pFrame, repos);
        CReposPropSheetGenPg* page = sheet.GetGeneralPage();
        // The sheet is never shown here, so the case itself asks the page to fill its controls.
        page->TransferDataToWindow();
        EXPECT_EQ(page->IsReadOnly(), readOnly);
        for (const char* name : {"edtName", "edtChangeFormat"})
            EXPECT_EQ(ByName<wxTextCtrl>(page, name)->IsEditable(), !readOnly) << name;
        // Found by its id, 5002, the same id whose click the placeholder case sends to the page.
        auto* add = dynamic_cast<wxButton*>(page->FindWindow(5002));
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->IsEnabled(), !readOnly);
        EXPECT_EQ(ByName<wxTextCtrl>(page, "edtChangeFormat")->GetValue(), L"C-$n");
        wxTextCtrl* version = ByName<wxTextCtrl>(page, "edtVersionChangeFormat");
        // The row is missing altogether on a server without it, not merely hidden or disabled, and
        // HasVersionFormat has to agree with the control.
        EXPECT_EQ(version != nullptr, versionRow);
        EXPECT_EQ(page->HasVersionFormat(), versionRow);
        // Guards the read: a failed EXPECT does not stop the function, and the pointer is rightly
        // null for servers without the row.
        if (version)
        {
            EXPECT_EQ(version->GetValue(), L"V-$v");
        }
    }
};

TEST_F(ReposGeneralPageTest, EditableWithTheServerBit)
{
    Check(0xff, 2016, 1, false, true);
}

TEST_F(ReposGeneralPageTest, ReadOnlyWithoutTheServerBit)
{
    // 0xf7 is 0xff without bit 0x08, so that one bit makes the difference to the case before it.
    // The version row stays, because it depends on the version alone.
    Check(0xf7, 2016, 1, true, true);
}

TEST_F(ReposGeneralPageTest, VersionRowFrom2013_2)
{
    // The first version with the row; the next case takes the one just below it, so that the two
    // together fix the limit.
    Check(0xff, 2013, 2, false, true);
}

TEST_F(ReposGeneralPageTest, NoVersionRowBefore2013_2)
{
    Check(0xff, 2013, 1, false, false);
}

TEST_F(ReposAdminTest, GeneralPageAppendsPlaceholders)
{
    SetAdmin([](TPeerReposAdmin& a) { a.m_strChangeFormat = "C-$n"; });
    // Add offers 12 choices, Add on the version format all 14; the second "month" is "$M".
    const VCM::CArray<VCM::CString> plain = CReposPropSheetGenPg::PlaceholderNames(false);
    const VCM::CArray<VCM::CString> all = CReposPropSheetGenPg::PlaceholderNames(true);
    // The shorter list lacks two entries that stand before "$M": it is at index 12 of the full
    // list but at 10 of the short one. A choice therefore has to be looked up in the same list
    // that was offered, or the wrong placeholder is appended.
    EXPECT_EQ(plain.GetCount(), 12);
    EXPECT_EQ(all.GetCount(), 14);
    EXPECT_EQ(all[6], L"$p");
    EXPECT_EQ(all[12], L"$M");
    VRO::CReposViewProxy* repos = Repos();
    CReposPropSheet sheet(m_pFrame, repos);
    CReposPropSheetGenPg* page = sheet.GetGeneralPage();
    page->TransferDataToWindow();
    int offered = 0;
    // Runs while the choice dialog is open, inside the ProcessEvent call below, so offered is
    // filled in by the time that call returns.
    m_fScript = [&](wxDialog* dialog)
    {
        auto* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog);
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->GetTitle(), L"Select placeholder");
        // The dialog gives no access to its list, so the case looks for the list box among its
        // children to count what is offered.
        for (wxWindow* child : choice->GetChildren())
            if (auto* list = dynamic_cast<wxListBox*>(child))
                offered = static_cast<int>(list->GetCount());
        choice->SetSelection(10); // the second "month" of the twelve
        choice->EndModal(wxID_OK);
    };
    // The event goes straight to the page's handler and needs no visible button. It is used again
    // for the cancelled choice.
    wxCommandEvent click(wxEVT_BUTTON, 5002);
    page->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(offered, 12);
    // The placeholder goes to the end of the text that is there: "C-$n" becomes "C-$n$M". The
    // member and the control have to agree, because OK and the user each see one of them.
    EXPECT_EQ(page->GetChangeFormat(), L"C-$n$M");
    EXPECT_EQ(ByName<wxTextCtrl>(page, "edtChangeFormat")->GetValue(), L"C-$n$M");
    // Cancel changes nothing.
    m_fScript = [](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); };
    page->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(page->GetChangeFormat(), L"C-$n$M");
}

TEST_F(ReposAdminTest, OkSendsEachChangeOnceInOrder)
{
    // The bit for the issue pages, which the block on the failing check needs. The blocks below
    // share this one repository and build on each other's names, so their order matters.
    m_oModel.SetReposAccess(m_nRepos, 0x2);
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    {
        // Only the name: one rename call; the sheet says so to its caller.
        CReposPropSheet sheet(m_pFrame, repos);
        Type(sheet.GetGeneralPage(), "edtName", L"Renamed");
        EXPECT_TRUE(sheet.OnOk());
        EXPECT_EQ(Calls(), std::vector<std::string>{"rename 1 Renamed"});
        VCM::CString name;
        EXPECT_TRUE(sheet.HaveRenamedRepos(name));
        EXPECT_EQ(name, L"Renamed");
        // The sheet only reports the new name; the caller puts it into the view object. Without
        // this line the next sheet would start from the old name and its case-only change would be
        // an ordinary rename.
        repos->SetName(name);
    }
    m_oModel.Repos().ClearCalls();
    {
        // Another case is a change; nothing else changed, nothing else goes.
        CReposPropSheet sheet(m_pFrame, repos);
        // Only the first letter differs from "Renamed", so the sheet has to compare names exactly,
        // although the wizard ignores case when it looks for duplicates.
        Type(sheet.GetGeneralPage(), "edtName", L"renamed");
        EXPECT_TRUE(sheet.OnOk());
        EXPECT_EQ(Calls(), std::vector<std::string>{"rename 1 renamed"});
        repos->SetName(L"renamed");
    }
    m_oModel.Repos().ClearCalls();
    {
        // A refused rename: the formats still go, a changed permission page does not, and the
        // sheet stays open; the next OK runs the same steps again.
        CReposPropSheet sheet(m_pFrame, repos);
        Type(sheet.GetGeneralPage(), "edtName", L"Third");
        Type(sheet.GetGeneralPage(), "edtChangeFormat", L"X-$n");
        Type(sheet.GetGeneralPage(), "edtVersionChangeFormat", L"V-$v");
        // Turning inheritance on makes the page dirty, since the repository had not been told to
        // inherit by the user before; it gives OK a permission step that the failed rename has to
        // hold back.
        sheet.GetStreamPage()->DoInheritFromParentCheck(true);
        ASSERT_TRUE(sheet.GetStreamPage()->IsDirty());
        // Type 1 with code 77 is the rename. The refusal is used up by the first OK, so the second
        // one is answered normally.
        m_oServer.AddFault(Refuse(1, 77));
        TakeBoxes();
        EXPECT_FALSE(sheet.OnOk());
        // The formats are missing no change and are noted in full, while the stream page's step
        // does not appear: it would have been noted as "streams 1 ".
        EXPECT_EQ(Calls(), (std::vector<std::string>{"format 1 X-$n", "version format 1 V-$v"}));
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{
                                   "Failed to rename the repository due to an unexpected server "
                                   "error. Please consult the event log."});
        VCM::CString name;
        EXPECT_FALSE(sheet.HaveRenamedRepos(name));
        m_oModel.Repos().ClearCalls();
        EXPECT_TRUE(sheet.OnOk());
        // The second OK sends what is still open. The formats went through the first time and are
        // not repeated; the rename is tried again and the stream step follows it. Nothing stands
        // after "streams 1 " because inheriting is stored as an empty list.
        EXPECT_EQ(Calls(), (std::vector<std::string>{"rename 1 Third", "streams 1 "}));
        repos->SetName(L"Third");
    }
    m_oModel.Repos().ClearCalls();
    {
        // A failing check shows the control's message alone, and nothing is sent.
        CReposPropSheet sheet(m_pFrame, repos);
        ASSERT_NE(sheet.GetIssuePage(), nullptr);
        // The flag and the check mark the page as changed while its list has no user, and that is
        // the combination the control refuses.
        sheet.GetIssuePage()->DoMergedIssuesCheck(true);
        sheet.GetIssuePage()->DoPermissionCheck();
        ASSERT_TRUE(sheet.GetIssuePage()->IsDirty());
        TakeBoxes();
        EXPECT_FALSE(sheet.OnOk());
        EXPECT_EQ(TakeBoxes(),
                  std::vector<std::string>{"You must specify issue permissions for one or more "
                                           "users/groups."});
        // The checks run before the steps, so a refused page also keeps the changes of other pages
        // from being sent half.
        EXPECT_TRUE(Calls().empty());
    }
    {
        // A name the server cannot hold is refused before any call.
        CReposPropSheet sheet(m_pFrame, repos);
        // One sheet serves all three names, since a refused OK leaves it usable. An empty name
        // gives the same sentence with empty quotes here, not the separate message that the wizard
        // has for it.
        for (const wxString& bad : {wxString(L""), wxString(L"a|b"), wxString(L" lead")})
        {
            Type(sheet.GetGeneralPage(), "edtName", bad);
            EXPECT_FALSE(sheet.OnOk());
            EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"'" + std::string(bad.utf8_str()) +
                                                            "' is not a valid repository name"});
        }
        EXPECT_TRUE(Calls().empty());
    }
}

TEST_F(ReposAdminTest, OkWithoutTheServerSaysSoOnceAndSendsNothing)
{
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    CReposPropSheet sheet(m_pFrame, repos);
    Type(sheet.GetGeneralPage(), "edtName", L"Gone");
    // A second change beside the name: two steps would fail without the server, and yet only one
    // box may appear.
    sheet.GetFilePage()->DoInheritFromParentCheck(true);
    // Stopped only after the sheet is built and changed, because building it reads from the
    // server.
    m_oServer.Stop();
    TakeBoxes();
    EXPECT_FALSE(sheet.OnOk());
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{
                               "Failed to connect to the server. The repository has not been "
                               "updated."});
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ReposAdminTest, AHeldRenameShowsProgressAndEndsAtCancel)
{
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    CReposPropSheet sheet(m_pFrame, repos);
    Type(sheet.GetGeneralPage(), "edtName", L"Slow");
    TPeerFault hold;
    hold.m_eAction = TPeerFault::HOLD;
    // These two numbers select the rename, the same message that the refusal case picks. The
    // page's reads are not held, and the sheet was built before the fault was added.
    hold.m_nType = 1;
    hold.m_nCode = 77;
    m_oServer.AddFault(hold);
    // The timer has to run before OnOk, which blocks this thread until the Cancel; the clock
    // thread likewise.
    CCancelHeld cancel(m_oServer);
    std::thread clock(
        [this]
        {
            for (int i = 0; i < 1000 && m_oServer.GetHeldCount() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_oClock.AdvanceMs(1000);
        });
    TakeBoxes();
    EXPECT_FALSE(sheet.OnOk());
    clock.join();
    EXPECT_TRUE(cancel.m_bDone);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{
                               "The repository update was cancelled: it may or may not have "
                               "reached the server."});
    VCM::CString name;
    // After a Cancel the sheet claims no new name, because it cannot know the outcome. The lines
    // below show that the rename does reach the server once it is released.
    EXPECT_FALSE(sheet.HaveRenamedRepos(name));
    m_oServer.ReleaseHeld();
    EXPECT_TRUE(WaitUntil([&] { return !Calls().empty(); }));
}

TEST_F(ReposAdminTest, FormatsNeverReadAreNeverSent)
{
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    // The view cannot be had while the sheet is built: the first pages find none.
    for (int i = 0; i < 4; ++i)
        m_oServer.AddFault(Refuse(0, 4, 4));
    CReposPropSheet sheet(m_pFrame, repos);
    // The page has to remember that it never got the formats. Its empty fields are then not
    // mistaken for formats that the user cleared.
    EXPECT_FALSE(sheet.GetGeneralPage()->FormatsLoaded());
    // Lets OnOk reach a server that answers normally, so the empty call list below is the sheet's
    // own decision and not a result of the refusals.
    m_oServer.ClearFaults();
    EXPECT_TRUE(sheet.OnOk());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ReposAdminTest, FileAndStreamPagesShowEntriesInheritanceAndReadOnly)
{
    const uint32_t alice = m_oModel.FindUser("alice")->m_nID;
    // The repository gets file permissions of its own and none for streams, so that one page shows
    // own entries and the other inherited ones.
    SetAdmin([&](TPeerReposAdmin& a) { a.m_aFiles = {{alice, 0x22}}; });
    // The flag tells the two global lists apart: false is files, true is streams. Bob's file entry
    // must not appear on the file page, because the repository's own list replaces the global one.
    m_oModel.Repos().SetGlobal(false, {{m_nBob, 0x2}});
    m_oModel.Repos().SetGlobal(true, {{m_nBob, 0x6}});
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    {
        CReposPropSheet sheet(m_pFrame, repos);
        CReposPropSheetSecurityPg* files = sheet.GetFilePage();
        CReposPropSheetStreamSecurityPg* streams = sheet.GetStreamPage();
        EXPECT_EQ(files->GetPermissionType(), VDB::PERMISSION_TYPE_FOLDER);
        EXPECT_EQ(streams->GetPermissionType(), VDB::PERMISSION_TYPE_STREAM_FOLDER);
        EXPECT_FALSE(files->IsReadOnly());
        ASSERT_NE(files->GetInheritBox(), nullptr);
        EXPECT_FALSE(files->GetInheritBox()->IsChecked());
        // 34 is 0x22, the value set for alice; bob's global entry is not mixed in.
        EXPECT_EQ(Rows(*files), std::vector<std::string>{"alice=34"});
        // No own stream permissions: the server's are shown as inherited.
        ASSERT_NE(streams->GetInheritBox(), nullptr);
        EXPECT_TRUE(streams->GetInheritBox()->IsChecked());
        EXPECT_EQ(Rows(*streams), std::vector<std::string>{"bob=6"});
        // Removing the only entry and adding nothing is refused by the control; inheriting
        // sends the empty list.
        files->DoInheritFromParentCheck(true);
        EXPECT_TRUE(sheet.OnOk());
        // The text ends after the repository's id, so the stored list is empty. The untouched
        // stream page sends nothing, although it shows an entry.
        EXPECT_EQ(Calls(), std::vector<std::string>{"files 1 "});
    }
    // The user without the Permissions right at the root: both pages read-only.
    m_oServer.AddFault(Refuse(1, 45, 0));
    m_oServer.AddFault(Refuse(1, 46, 0));
    {
        CReposPropSheet sheet(m_pFrame, repos);
        EXPECT_TRUE(sheet.GetFilePage()->IsReadOnly());
        EXPECT_TRUE(sheet.GetStreamPage()->IsReadOnly());
        EXPECT_FALSE(sheet.GetFilePage()->EnableAdd());
        EXPECT_FALSE(sheet.GetStreamPage()->EnableDelete());
    }
}

TEST_F(ReposAdminTest, PagesOfAnOldServerHaveNoInheritBox)
{
    m_oServer.PresentVersion(2006, 1, 0);
    // Both bits are needed so that the issue and report pages exist. Their getters would otherwise
    // have no page to ask for the box.
    m_oModel.SetReposAccess(m_nRepos, 0x400002);
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    CReposPropSheet sheet(m_pFrame, repos);
    EXPECT_EQ(sheet.GetFilePage()->GetInheritBox(), nullptr);
    EXPECT_EQ(sheet.GetStreamPage()->GetInheritBox(), nullptr);
    EXPECT_EQ(sheet.GetReportPage()->GetInheritBox(), nullptr);
    EXPECT_EQ(sheet.GetIssueViewPage()->GetInheritBox(), nullptr);
    EXPECT_EQ(sheet.GetIssuePage()->GetInheritBox(), nullptr);
}

TEST_F(ReposAdminTest, ReportAndIssueViewPagesOfferFolderRightsAndFollowTheRoot)
{
    m_oModel.SetReposAccess(m_nRepos, 0x400002);
    // The two pages read from different places: the report root has its own list, the issue views
    // use the entry with id 0.
    m_oModel.Repos().SetReportRoot({{m_nBob, 0x2}});
    m_oModel.IssueViews().SetPermissions(0, {{m_nBob, 0x6}});
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    {
        CReposPropSheet sheet(m_pFrame, repos);
        CReposPropSheetReportSecurityPg* reports = sheet.GetReportPage();
        CReposPropSheetIssueViewSecurityPg* views = sheet.GetIssueViewPage();
        EXPECT_EQ(reports->GetPermissionType(), VDB::PERMISSION_TYPE_REPORT_FOLDER);
        EXPECT_EQ(views->GetPermissionType(), VDB::PERMISSION_TYPE_ISSUE_VIEW_FOLDER);
        EXPECT_GT(reports->GetOfferedRights().GetCount(), 0);
        EXPECT_EQ(Rows(*reports), std::vector<std::string>{"bob=2"});
        EXPECT_EQ(Rows(*views), std::vector<std::string>{"bob=6"});
        EXPECT_FALSE(reports->IsReadOnly());
        reports->DoDelete();
        views->DoDelete();
        TakeBoxes();
        // Emptied lists are refused by the controls: the report page's check stops OK.
        EXPECT_FALSE(sheet.OnOk());
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{
                                   "You must specify permissions for one or more users/groups."});
        EXPECT_TRUE(Calls().empty());
    }
    // A folder right ticked for the selected entry is what the server stores at OK.
    {
        // Nothing of the emptied lists was sent, so this new sheet reads bob's entry from the
        // server again.
        CReposPropSheet sheet(m_pFrame, repos);
        CReposPropSheetReportSecurityPg* reports = sheet.GetReportPage();
        // The row is selected from code and DoUserSelected is then called, so that the list of
        // rights shows the ticks of this entry before one is added.
        reports->GetUserList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        reports->DoUserSelected();
        int folderRight = -1;
        // Searches by value because the position of a right is not fixed here. The index in the
        // offered rights is also the row in the list of ticks.
        for (int i = 0; i < reports->GetOfferedRights().GetCount(); ++i)
            if (static_cast<unsigned int>(reports->GetOfferedRights()[i]) == 32)
                folderRight = i;
        // Has to stop the case: -1 converted to unsigned would be a huge row number in the Check
        // call below.
        ASSERT_GE(folderRight, 0);
        reports->GetRightsList()->Check(static_cast<unsigned int>(folderRight), true);
        reports->DoPermissionCheck();
        EXPECT_TRUE(sheet.OnOk());
        // 34 is 2 + 32: the right that bob had is kept and the ticked one is added. Replacing the
        // entry by the new tick alone would give 32.
        EXPECT_EQ(Calls(),
                  std::vector<std::string>{"report root " + std::to_string(m_nBob) + "=34"});
        EXPECT_EQ(m_oModel.Repos().GetReportRoot(), (TPeerRights{{m_nBob, 34}}));
    }
    // Root rights without the Permissions bit: read-only.
    m_oModel.Reports().SetRootRights(0x1f);
    m_oModel.IssueViews().SetRootRights(0x1f);
    {
        CReposPropSheet sheet(m_pFrame, repos);
        EXPECT_TRUE(sheet.GetReportPage()->IsReadOnly());
        EXPECT_TRUE(sheet.GetIssueViewPage()->IsReadOnly());
    }
    // A list that cannot be read: read-only, so that OK never replaces what it could not show.
    m_oModel.Reports().SetRootRights(0xff);
    m_oModel.IssueViews().SetRootRights(0xff);
    // One refusal for the report page's read. The issue view page reads its own list and so has to
    // stay editable, which the last check confirms.
    m_oServer.AddFault(Refuse(kTypeReportList, 6));
    {
        CReposPropSheet sheet(m_pFrame, repos);
        EXPECT_TRUE(sheet.GetReportPage()->IsReadOnly());
        EXPECT_TRUE(Rows(*sheet.GetReportPage()).empty());
        EXPECT_FALSE(sheet.GetIssueViewPage()->IsReadOnly());
    }
}

TEST_F(ReposAdminTest, IssueRequirementsRowsTypesFlagsAndWrites)
{
    m_oModel.SetReposAccess(m_nRepos, 0x2);
    const uint32_t alice = m_oModel.FindUser("alice")->m_nID;
    const uint32_t group = m_oModel.AddGroup("devs", {"bob"});
    SetAdmin(
        [&](TPeerReposAdmin& a)
        {
            // Four kinds of entry: a group with a type and the merged flag, a user with the other
            // flag and no types, an id that belongs to nobody, and id 0, which the page shows as
            // Everyone.
            TPeerRequirement one;
            one.m_nID = group;
            one.m_aTypes = {1};
            one.m_bMerged = true;
            TPeerRequirement two;
            two.m_nID = alice;
            two.m_bFullyMerged = true;
            TPeerRequirement gone;
            gone.m_nID = 777;
            TPeerRequirement everyone;
            everyone.m_nID = 0;
            a.m_mRequirements[0] = {one, two, gone, everyone};
        });
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    CReposPropSheet sheet(m_pFrame, repos);
    CReposPropSheetIssueSecurityPg* page = sheet.GetIssuePage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Names(page->GetUserList()),
              (std::vector<std::string>{"devs", "alice", "[Deleted User]", "Everyone"}));
    // Everyone counts as a group although its id is 0 and no such group was added.
    EXPECT_TRUE(page->GetUserList()->ItemIsGroup(0));
    EXPECT_TRUE(page->GetUserList()->ItemIsGroup(3));
    // The flags follow the selected row.
    EXPECT_TRUE(page->GetMergedBox()->GetValue());
    EXPECT_FALSE(page->GetFullyMergedBox()->GetValue());
    // Row 1 is selected before row 0 is released, so the list is never without a selection.
    // DoUserSelected then moves the boxes to alice's flags.
    page->GetUserList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    page->GetUserList()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    page->DoUserSelected();
    EXPECT_FALSE(page->GetMergedBox()->GetValue());
    EXPECT_TRUE(page->GetFullyMergedBox()->GetValue());
    page->DoMergedIssuesCheck(true);
    EXPECT_TRUE(sheet.OnOk());
    // Each entry reads id, types and the two flags, merged first. Alice had 01 and becomes 11
    // through the tick, while "devs" keeps type 1 and 10. The whole list is written, so the entry
    // of the deleted user goes back as well; leaving it out would remove it without the user
    // asking.
    EXPECT_EQ(Calls(),
              std::vector<std::string>{"requirements 1 0 " + std::to_string(group) + ":1:10," +
                                       std::to_string(alice) + "::11,777::00,0::00"});
    // Without the Issue Administration policy the page is read-only.
    SetAdmin([](TPeerReposAdmin& a) { a.m_bIssueAdmin = false; });
    CReposPropSheet readOnly(m_pFrame, repos);
    EXPECT_FALSE(readOnly.GetIssuePage()->EnableAdd());
    EXPECT_FALSE(readOnly.GetIssuePage()->EnableDelete());
}

TEST_F(ReposAdminTest, StreamRequirementsInheritCopyAndSendEmpty)
{
    // Registers the maker that m_fIssuePage calls below. The stream sheet knows this page only
    // through that registration.
    InstallStreamIssueRequirementsPage(VWX::Services());
    const uint32_t alice = m_oModel.FindUser("alice")->m_nID;
    SetAdmin(
        [&](TPeerReposAdmin& a)
        {
            TPeerRequirement root;
            root.m_nID = alice;
            root.m_aTypes = {2};
            // Key 0 holds the requirements of the root. The stream used below has id 5 and no
            // entry, so alice can only come from the parent.
            a.m_mRequirements[0] = {root};
        });
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    CTreeBookPropertySheet sheet(m_pFrame, L"Stream", L"", L"TestStreamSheet", 0,
                                 CDlgConfig::SIZE_MEDIUM);
    VRO::TStream stream;
    stream.m_nID = 5;
    // The maker returns the page as a window and as a step. The case adds the one to the sheet and
    // calls IsDirty and Apply on the other, as a sheet's OK would.
    const TStreamSheetPage made =
        VWX::Services().Get<VWX::CStreamSheetPages>().m_fIssuePage(&sheet, repos, stream);
    ASSERT_NE(made.page, nullptr);
    sheet.AddPage(made.page, L"Issue Requirements", true);
    auto* ctrl = dynamic_cast<CIssuePermissionsCtrl*>(made.page);
    ASSERT_NE(ctrl, nullptr);
    // No own requirements: inheriting the parent's, everything but the box disabled.
    ASSERT_NE(ctrl->GetInheritBox(), nullptr);
    EXPECT_TRUE(ctrl->GetInheritBox()->IsChecked());
    EXPECT_EQ(Names(ctrl->GetUserList()), std::vector<std::string>{"alice"});
    EXPECT_FALSE(ctrl->EnableAdd());
    EXPECT_FALSE(ctrl->GetMergedBox()->IsEnabled());
    VCM::CArray<VRO::TIssuePermission> reqs;
    // The list shows alice, but what would be saved is empty. If inherited rows were returned
    // here, a save would turn them into the stream's own.
    ctrl->GetPermissions(reqs);
    EXPECT_EQ(reqs.GetCount(), 0);
    // Unticking copies the parent's as own; ticking again sends the empty list.
    ctrl->DoInheritFromParentCheck(false);
    // The copy includes the required type, not just the user, so the requirements in force do not
    // change at the moment the box is unticked.
    ASSERT_EQ(ctrl->GetOwn().GetCount(), 1);
    EXPECT_EQ(ctrl->GetOwn()[0].TypeIDs.GetCount(), 1);
    EXPECT_TRUE(ctrl->EnableAdd());
    ctrl->DoInheritFromParentCheck(true);
    ASSERT_TRUE(made.step->IsDirty());
    EXPECT_TRUE(made.step->Apply());
    // Nothing after the stream's id: the empty list is how inheriting is stored.
    EXPECT_EQ(Calls(), std::vector<std::string>{"requirements 1 5 "});
    // The parent's entries are still at hand after a save, so unticking again copies them instead
    // of leaving an empty list.
    ctrl->DoInheritFromParentCheck(false);
    EXPECT_EQ(Names(ctrl->GetUserList()), std::vector<std::string>{"alice"});
}

// A read of the issue types cancelled while the page is built: the list shows no types and
// cannot be ticked, and a save of the requirement keeps the types it had.
TEST_F(ReposAdminTest, ACancelledReadOfTheIssueTypesLosesNoRequiredType)
{
    InstallStreamIssueRequirementsPage(VWX::Services());
    const uint32_t alice = m_oModel.FindUser("alice")->m_nID;
    SetAdmin(
        [&](TPeerReposAdmin& a)
        {
            TPeerRequirement own;
            own.m_nID = alice;
            // Own requirements of stream 5 with two types, so that a lost type would show in the
            // saved text.
            own.m_aTypes = {2, 3};
            a.m_mRequirements[5] = {own};
        });
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    TPeerFault hold;
    hold.m_eAction = TPeerFault::HOLD;
    hold.m_nType = 0;  // the connection
    hold.m_nCode = 22; // its issue type list
    // Added before the sheet and the page are made, because the read that it is meant to hold
    // happens while the page is being set up.
    m_oServer.AddFault(hold);
    CCancelHeld cancel(m_oServer);
    std::thread clock(
        [this]
        {
            for (int i = 0; i < 1000 && m_oServer.GetHeldCount() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_oClock.AdvanceMs(1000);
        });
    CTreeBookPropertySheet sheet(m_pFrame, L"Stream", L"", L"TestStreamSheet", 0,
                                 CDlgConfig::SIZE_MEDIUM);
    VRO::TStream stream;
    stream.m_nID = 5;
    const TStreamSheetPage made =
        VWX::Services().Get<VWX::CStreamSheetPages>().m_fIssuePage(&sheet, repos, stream);
    // The page reads the types as it is laid out.
    if (made.page)
        sheet.AddPage(made.page, L"Issue Requirements", true);
    clock.join();
    EXPECT_TRUE(cancel.m_bDone);
    m_oServer.ReleaseHeld();
    ASSERT_NE(made.page, nullptr);
    auto* ctrl = dynamic_cast<CIssuePermissionsCtrl*>(made.page);
    ASSERT_NE(ctrl, nullptr);
    // IsFilled tells a list that was never read from one that was read and is empty; the count is
    // 0 in both cases.
    EXPECT_FALSE(ctrl->GetTypesList()->IsFilled());
    EXPECT_EQ(ctrl->GetTypesList()->GetCount(), 0u);
    ASSERT_EQ(Names(ctrl->GetUserList()), std::vector<std::string>{"alice"});
    // With the types unknown, a tick could only replace them by a guess, so the list is locked.
    // The flags do not depend on it and stay usable.
    EXPECT_FALSE(ctrl->GetTypesList()->IsEnabled());
    EXPECT_TRUE(ctrl->GetMergedBox()->IsEnabled());
    // The user changes what can be changed; what was never read is sent as it was.
    Click(ctrl->GetMergedBox(), true, wxEVT_CHECKBOX);
    ASSERT_TRUE(made.step->IsDirty());
    TakeBoxes();
    EXPECT_TRUE(made.step->Apply());
    // The text still has "2+3" although the list on screen showed neither type. The save has to
    // take them from the requirement as it was read and not from the ticks, which would give an
    // empty set; only the merged flag, now 10, is new.
    EXPECT_EQ(Calls(),
              std::vector<std::string>{"requirements 1 5 " + std::to_string(alice) + ":2+3:10"});
    m_fScript = [&](wxDialog* dialog)
    {
        SettleScreen(200);
        EXPECT_TRUE(Screenshot(dialog, "stream-issue-requirements-types-unread").IsOk());
        dialog->EndModal(wxID_CANCEL);
    };
    // The script ends the dialog with Cancel after the picture has been taken, so nothing more is
    // sent.
    EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
    m_fScript = nullptr;
}

TEST_F(ReposAdminTest, ReadOnlyRequirementsKeepTheirInheritance)
{
    InstallStreamIssueRequirementsPage(VWX::Services());
    // Set before the page is made, which reads whether the user may change requirements as it is
    // built.
    SetAdmin([](TPeerReposAdmin& a) { a.m_bIssueAdmin = false; });
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    CTreeBookPropertySheet sheet(m_pFrame, L"Stream", L"", L"TestStreamSheet", 0,
                                 CDlgConfig::SIZE_MEDIUM);
    VRO::TStream stream;
    stream.m_nID = 5;
    const TStreamSheetPage made =
        VWX::Services().Get<VWX::CStreamSheetPages>().m_fIssuePage(&sheet, repos, stream);
    sheet.AddPage(made.page, L"Issue Requirements", true);
    auto* ctrl = dynamic_cast<CIssuePermissionsCtrl*>(made.page);
    ASSERT_NE(ctrl->GetInheritBox(), nullptr);
    EXPECT_FALSE(ctrl->GetInheritBox()->IsEnabled());
    // The change is sent to the page although the box is disabled. The handler has to refuse it by
    // itself: the box stays ticked and the page stays unchanged.
    Click(ctrl->GetInheritBox(), false, wxEVT_CHECKBOX);
    EXPECT_TRUE(ctrl->GetInheritBox()->IsChecked());
    EXPECT_FALSE(made.step->IsDirty());
}

// ---- the global sheet ----

TEST_F(ReposAdminTest, GlobalSheetStepsInOrderAndStopsAtARefusal)
{
    RegisterProbe();
    // The two global lists differ, 0x22 for files and 0x26 for streams, so that "bob=34" on the
    // file page proves it reads the right one.
    m_oModel.Repos().SetGlobal(false, {{m_nBob, 0x22}});
    m_oModel.Repos().SetGlobal(true, {{m_nBob, 0x26}});
    // 0x4ff is 0xff with bit 0x400, which makes the custom actions page editable.
    m_oModel.SetServerAccess(0x4ff);
    ASSERT_NE(Connect(), nullptr);
    {
        CGlobalPropSheet sheet(m_pFrame, m_pFactory->GetConnection());
        EXPECT_EQ(Titles(sheet),
                  (std::vector<std::string>{"File Security", "Stream Security", "Custom Actions"}));
        // Global actions are asked for with repository 0, which no longer is the probe's start
        // value of 99.
        EXPECT_EQ(m_tProbe.repos, 0u);
        EXPECT_FALSE(m_tProbe.readOnly);
        EXPECT_EQ(Rows(*sheet.GetFilePage()), std::vector<std::string>{"bob=34"});
        // The global permissions are the top of the chain, so there is nothing to inherit from and
        // no box.
        EXPECT_EQ(sheet.GetFilePage()->GetInheritBox(), nullptr);
        // Only the custom actions: no permission call.
        m_tProbe.dirty = true;
        // The probe stays dirty from here on, so every OK that reaches its step counts once more:
        // 1 now, still 1 after the refused one, 2 at the end.
        EXPECT_TRUE(sheet.OnOk());
        EXPECT_EQ(m_tProbe.applied, 1);
        EXPECT_TRUE(Calls().empty());
        // A refused file write skips the rest and keeps the sheet open.
        sheet.GetFilePage()->GetUserList()->SetItemState(0, wxLIST_STATE_SELECTED,
                                                         wxLIST_STATE_SELECTED);
        // Marks both permission pages as changed without altering a right, so that each has a step
        // to run.
        sheet.GetFilePage()->DoPermissionCheck();
        sheet.GetStreamPage()->DoPermissionCheck();
        // Type 0 with code 33 is the write of the global file permissions, the first of the steps.
        m_oServer.AddFault(Refuse(0, 33));
        TakeBoxes();
        EXPECT_FALSE(sheet.OnOk());
        EXPECT_EQ(TakeBoxes(),
                  std::vector<std::string>{"Failed to update the global permissions due to an "
                                           "unexpected server error. Please consult the system "
                                           "administrator."});
        // Unchanged: the stream step and the custom actions come after the file step and are both
        // skipped.
        EXPECT_EQ(m_tProbe.applied, 1);
        EXPECT_TRUE(Calls().empty());
        EXPECT_TRUE(sheet.OnOk());
        ASSERT_EQ(Calls().size(), 2u);
        // rfind with position 0 finds the text only at the very start, so this checks the kind and
        // order of the calls and leaves their lists open.
        EXPECT_EQ(Calls()[0].rfind("global files ", 0), 0u);
        EXPECT_EQ(Calls()[1].rfind("global streams ", 0), 0u);
        EXPECT_EQ(m_tProbe.applied, 2);
    }
}

TEST_F(ReposAdminTest, GlobalCustomActionsReadOnlyWithoutTheServerBit)
{
    RegisterProbe();
    // 0xff has no bit 0x400 to begin with, so the value stays 0xff; the mask names the bit that
    // this case is about.
    m_oModel.SetServerAccess(0xff & ~0x400u);
    ASSERT_NE(Connect(), nullptr);
    CGlobalPropSheet sheet(m_pFrame, m_pFactory->GetConnection());
    EXPECT_TRUE(m_tProbe.readOnly);
    // The page is still there beside the two permission pages. Without the bit it is locked, not
    // left out, unlike the page in a repository's sheet.
    EXPECT_EQ(Titles(sheet).size(), 3u);
}

TEST_F(ReposAdminTest, GlobalSheetWithoutTheServerSaysSo)
{
    ASSERT_NE(Connect(), nullptr);
    CGlobalPropSheet sheet(m_pFrame, m_pFactory->GetConnection());
    sheet.GetFilePage()->DoPermissionCheck();
    m_oServer.Stop();
    TakeBoxes();
    EXPECT_FALSE(sheet.OnOk());
    // Only the number of boxes matters here: one for the failed OK, not one for each step.
    EXPECT_EQ(TakeBoxes().size(), 1u);
    EXPECT_TRUE(Calls().empty());
}

// ---- how they look ----

TEST_F(ReposAdminTest, ScreenshotsOfEveryPage)
{
    RegisterProbe();
    // All the bits that bring pages to the repository sheet, so that none is missing from the
    // pictures.
    m_oModel.SetReposAccess(m_nRepos, 0x430002);
    m_oModel.SetServerAccess(0x4ff);
    const uint32_t alice = m_oModel.FindUser("alice")->m_nID;
    SetAdmin(
        [&](TPeerReposAdmin& a)
        {
            a.m_strChangeFormat = "$y$m$d-$4n";
            a.m_strVersionFormat = "$p-$v-$n";
            a.m_aFiles = {{alice, 0x3e}};
            TPeerRequirement req;
            req.m_nID = alice;
            req.m_bMerged = true;
            a.m_mRequirements[0] = {req};
        });
    // The entry with id 0 puts a row in the file page's picture that belongs to no single user.
    m_oModel.Repos().SetGlobal(false, {{m_nBob, 0x22}, {0, 0x3}});
    VRO::CReposViewProxy* repos = Repos();
    ASSERT_NE(repos, nullptr);
    // Runs the sheet as a real dialog, because a page has to be on screen to be pictured. The
    // script goes through the pages by number, which also names the pictures, then cancels; the
    // count returned lets the caller see that no page was skipped.
    auto shoot = [this](CPropertySheetBase& sheet, const std::string& prefix)
    {
        int shots = 0;
        m_fScript = [&](wxDialog* dialog)
        {
            for (int i = 0; i < sheet.GetPageCount(); ++i)
            {
                sheet.SetSelectedPage(sheet.GetPage(i));
                // Handles the waiting events, so the new page is laid out and painted before the
                // picture is taken.
                Pump();
                const wxImage image = Screenshot(dialog, prefix + std::to_string(i));
                EXPECT_TRUE(image.IsOk());
                ++shots;
            }
            dialog->EndModal(wxID_CANCEL);
        };
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
        m_fScript = nullptr;
        return shots;
    };
    {
        CReposPropSheet sheet(m_pFrame, repos);
        // Seven are the three basic pages, the two issue pages, the report page and the custom
        // actions.
        EXPECT_EQ(shoot(sheet, "ReposPropSheet-"), 7);
    }
    {
        CGlobalPropSheet sheet(m_pFrame, m_pFactory->GetConnection());
        EXPECT_EQ(shoot(sheet, "GlobalPropSheet-"), 3);
    }
    m_fScript = [](wxDialog* dialog)
    {
        auto* wizard = static_cast<CWizardRepos*>(dialog);
        ByName<wxTextCtrl>(wizard->GetCurrentPage(), "edtReposName")->ChangeValue(L"Widgets");
        Pump();
        EXPECT_TRUE(Screenshot(dialog, "ReposWizard").IsOk());
        dialog->EndModal(wxID_CANCEL);
    };
    CWizardRepos wizard(m_pFrame, m_pFactory->GetConnection());
    EXPECT_FALSE(wizard.Run());
    // Every dialog of the case ended with Cancel, and none of them may write anything on the way
    // out.
    EXPECT_TRUE(Calls().empty());
}

} // namespace
} // namespace TARNIX::TEST
