// The permissions control in a test page against the stateful test server: the rights each
// kind of object offers and a new entry's default word, inheriting and editing, entries of
// users and groups that have gone, the checks before OK, and Add and Remove.

#include "VWXUsersFixture.h"

#include "vcm/VCMFilePath.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/controls/VWXPermissionsCtrl.h"
#include "vwx/controls/VWXUserPickers.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// The labels are joined in the order shown, so a comparison checks the order of the rights as well
// as their names: two rows give "Read, Edit".
std::string Labels(wxCheckListBox* box)
{
    std::string labels;
    for (unsigned int i = 0; i < box->GetCount(); ++i)
        labels += (i ? ", " : "") + std::string(box->GetString(i).utf8_str());
    return labels;
}

// The separator depends on what has been collected so far and not on the row number, since the
// first ticked right may stand further down than row 0.
std::string Ticked(wxCheckListBox* box)
{
    std::string labels;
    for (unsigned int i = 0; i < box->GetCount(); ++i)
        if (box->IsChecked(i))
            labels += (labels.empty() ? "" : ", ") + std::string(box->GetString(i).utf8_str());
    return labels;
}

// Each test builds a control through Host, acts on it, and reads the entries back with
// GetPermissions as two parallel arrays, IDs and rights words. Bit 0x1 of a word marks a group,
// 0x2 is Read and 0x20 is Permissions; the expected values below rest on these.
class PermissionsCtrlTest : public CUsersTest
{
protected:
    void SetUp() override
    {
        CUsersTest::SetUp();
        m_nBob = m_oModel.AddUser("bob", "pw");
        m_nDevs = m_oModel.AddGroup("devs", "Developers");
    }
    // A page hosting the control in the frame.
    CPermissionsCtrl& Host(bool noParent, VDB::TPermissionType type,
                           const VCM::CArray<unsigned int>& ownIds,
                           const VCM::CArray<unsigned int>& ownRights,
                           const VCM::CArray<unsigned int>& parentIds,
                           const VCM::CArray<unsigned int>& parentRights, bool readOnly = false)
    {
        // A test may call this repeatedly. The old page is destroyed before the old control is
        // replaced, and the new control then takes its place in m_pCtrl. A reference returned by
        // an earlier call is dead from then on and must not be used again.
        if (m_pPage)
            m_pPage->Destroy();
        m_pCtrl = std::make_unique<CPermissionsCtrl>();
        m_pPage = new wxPanel(m_pFrame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        m_pCtrl->CreatePermissionControls(m_pPage, sizer, Proxy(), noParent, type, &ownIds,
                                          &ownRights, &parentIds, &parentRights, readOnly);
        // The events are bound on the page once its controls exist; the button states and the
        // reaction to ticking a right are tested through them.
        m_pCtrl->BindPermissionEvents(m_pPage);
        auto* outer = new wxBoxSizer(wxVERTICAL);
        outer->Add(sizer, 1, wxEXPAND | wxALL, 10);
        m_pPage->SetSizer(outer);
        auto* frame = new wxBoxSizer(wxVERTICAL);
        frame->Add(m_pPage, 1, wxEXPAND);
        m_pFrame->SetSizer(frame);
        m_pFrame->SetSize(600, 520);
        m_pFrame->Show();
        m_pFrame->Layout();
        Pump();
        return *m_pCtrl;
    }
    void Select(long row)
    {
        m_pCtrl->GetUserList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Pump();
    }
    bool Enabled(int id)
    {
        // The buttons get their state from update events that normally arrive in idle time.
        // Sending them now, down through the children, makes the answer current.
        m_pPage->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return m_pPage->FindWindow(id)->IsEnabled();
    }
    // Ticks or clears a right as a click does.
    void TickRight(const char* label, bool on)
    {
        wxCheckListBox* rights = m_pCtrl->GetRightsList();
        const int item = rights->FindString(label);
        // FindString gives -1 for a label this kind of object does not offer, and that must not
        // reach the unsigned index below.
        ASSERT_GE(item, 0) << label;
        rights->Check(static_cast<unsigned int>(item), on);
        // Check changes the box without sending an event, so the event a click would cause is
        // built and sent by hand; without it the control would not store the new right.
        wxCommandEvent event(wxEVT_CHECKLISTBOX, rights->GetId());
        event.SetEventObject(rights);
        event.SetInt(item);
        rights->GetEventHandler()->ProcessEvent(event);
    }
    void TearDown() override
    {
        // Removing the sizer deletes the layout that Host gave the frame, and the control is
        // released before the base class takes down the rest.
        m_pFrame->SetSizer(nullptr);
        m_pCtrl.reset();
        CUsersTest::TearDown();
    }

    uint32_t m_nBob = 0;
    uint32_t m_nDevs = 0;
    wxPanel* m_pPage = nullptr;
    std::unique_ptr<CPermissionsCtrl> m_pCtrl;
};

TEST_F(PermissionsCtrlTest, RightsAndDefaultsOfEachKind)
{
    ASSERT_NE(Connect(), nullptr);
    struct TCase
    {
        VDB::TPermissionType type;
        const char* labels;
        unsigned int defaults;
    };
    // None of the default words contains 0x20, so a new entry starts without the Permissions right
    // although each kind offers it. For a file the default 0x116 makes Everyone's stored word
    // 0x117, while bob gets 0x116 as it is.
    const TCase cases[] = {
        {VDB::PERMISSION_TYPE_FILE, "Read, Edit, Rename, Delete, Permissions", 0x116},
        {VDB::PERMISSION_TYPE_FOLDER,
         "Read, Add, Edit, Rename, Delete, Folder Add, Folder Delete, Permissions", 0x1DE},
        {VDB::PERMISSION_TYPE_STREAM,
         "Read, Move, Delete, Permissions, Create Shared Folder From, Modify Shared Folders, "
         "Submit without a Task, Exclude Folders And Files",
         0x7C12},
        {VDB::PERMISSION_TYPE_STREAM_FOLDER,
         "Read, Add, Move, Delete, Folder Add, Folder Delete, Permissions, Create Shared Folder "
         "From, Modify Shared Folders, Submit without a Task, Exclude Folders And Files",
         0x7CDA},
        {VDB::PERMISSION_TYPE_REPORT, "Read, Edit, Delete, Permissions", 0x16},
        {VDB::PERMISSION_TYPE_ISSUE_VIEW, "Read, Edit, Delete, Permissions", 0x16},
        {VDB::PERMISSION_TYPE_REPORT_FOLDER,
         "Read, Add, Edit, Delete, Folder Add, Folder Delete, Permissions", 0xDE},
        {VDB::PERMISSION_TYPE_ISSUE_VIEW_FOLDER,
         "Read, Add, Edit, Delete, Folder Add, Folder Delete, Permissions", 0xDE},
    };
    for (const TCase& c : cases)
    {
        CPermissionsCtrl& ctrl = Host(true, c.type, IDs({}), IDs({}), IDs({}), IDs({}));
        EXPECT_EQ(Labels(ctrl.GetRightsList()), c.labels) << c.type;
        EXPECT_EQ(ctrl.GetDefaultRights(), c.defaults) << c.type;
        // Add gives a user the default word and a group the default word with 0x1.
        m_fScript = [&](wxDialog* shown)
        {
            auto* dialog = static_cast<CUserSelectionDlg*>(shown);
            dialog->GetList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            shown->EndModal(wxID_OK);
        };
        ctrl.DoAdd(); // Everyone, the first row offered
        // The script is replaced between the two calls because the rows differ: Everyone is first
        // in the offer, and bob is reached through the last row whatever the number of rows.
        m_fScript = [&](wxDialog* shown)
        {
            auto* dialog = static_cast<CUserSelectionDlg*>(shown);
            CUserGroupList* rows = dialog->GetList();
            rows->SetItemState(rows->GetItemCount() - 1, wxLIST_STATE_SELECTED,
                               wxLIST_STATE_SELECTED);
            shown->EndModal(wxID_OK);
        };
        ctrl.DoAdd(); // bob, the last
        VCM::CArray<unsigned int> ids;
        VCM::CArray<unsigned int> rights;
        ctrl.GetPermissions(ids, rights);
        // Everyone is stored under ID 0 and counts as a group, hence the 0x1 in its word. The
        // entries come back in the order they were added.
        EXPECT_EQ(Vec(ids), (std::vector<unsigned int>{0, m_nBob}));
        EXPECT_EQ(Vec(rights), (std::vector<unsigned int>{c.defaults | 1, c.defaults}));
        EXPECT_TRUE(ctrl.IsDirty());
    }
}

TEST_F(PermissionsCtrlTest, InheritingAndEditing)
{
    ASSERT_NE(Connect(), nullptr);
    // No own entries: ticked, the parent's entries shown, nothing editable.
    CPermissionsCtrl& ctrl = Host(false, VDB::PERMISSION_TYPE_FILE, IDs({}), IDs({}),
                                  IDs({m_nDevs, m_nBob}), IDs({0x1DE | 1, 0x1DE}));
    EXPECT_TRUE(ctrl.GetInheritBox()->IsChecked());
    EXPECT_EQ(ctrl.GetUserList()->GetItemCount(), 2);
    EXPECT_FALSE(ctrl.GetRightsList()->IsEnabled());
    EXPECT_FALSE(Enabled(wxID_NEW));
    EXPECT_FALSE(Enabled(wxID_CLEAR));
    Screenshot(m_pFrame, "users_permissions_inheriting");
    EXPECT_EQ(CutShort(m_pPage), "");
    VCM::CArray<unsigned int> ids;
    VCM::CArray<unsigned int> rights;
    // Inheriting is reported as success with two empty arrays, although two rows are on display.
    // Those rows belong to the parent and are not returned as the object's own.
    EXPECT_TRUE(ctrl.GetPermissions(ids, rights));
    EXPECT_EQ(ids.GetCount(), 0);
    EXPECT_EQ(rights.GetCount(), 0);
    EXPECT_TRUE(ctrl.CheckPermissions());
    EXPECT_FALSE(ctrl.IsDirty());

    // Unticked: the parent's entries become editable own ones.
    Toggle(ctrl.GetInheritBox(), false);
    EXPECT_TRUE(ctrl.IsDirty());
    EXPECT_TRUE(ctrl.GetRightsList()->IsEnabled());
    EXPECT_TRUE(Enabled(wxID_NEW));
    EXPECT_TRUE(Enabled(wxID_CLEAR)); // row 0 is selected
    // 0x1DE on a file: Read, Edit, Rename, Delete; Permissions ticked stores 0x136 (+ group).
    EXPECT_EQ(Ticked(ctrl.GetRightsList()), "Read, Edit, Rename, Delete");
    Select(1);
    EXPECT_EQ(Ticked(ctrl.GetRightsList()), "Read, Edit, Rename, Delete");
    // Ticking a right rebuilds the word from what a file offers. From 0x1DE the bits 0x8, 0x40 and
    // 0x80 drop out, which leaves 0x116, and Permissions adds 0x20, giving 0x136. The group's row
    // was selected but not edited, so its word keeps those extra bits.
    TickRight("Permissions", true);
    Screenshot(m_pFrame, "users_permissions_editable");
    ctrl.GetPermissions(ids, rights);
    EXPECT_EQ(Vec(ids), (std::vector<unsigned int>{m_nDevs, m_nBob}));
    EXPECT_EQ(Vec(rights), (std::vector<unsigned int>{0x1DE | 1, 0x136}));
    EXPECT_TRUE(ctrl.CheckPermissions());

    // Ticked again: the edits go; unticked once more: the parent's entries again.
    Toggle(ctrl.GetInheritBox(), true);
    // The arrays still hold the two entries read above, so a count of 0 also shows that
    // GetPermissions empties them before filling them.
    ctrl.GetPermissions(ids, rights);
    EXPECT_EQ(ids.GetCount(), 0);
    Toggle(ctrl.GetInheritBox(), false);
    ctrl.GetPermissions(ids, rights);
    // Bob's word is 0x1DE again and not 0x136: unticking starts from the parent's entries each
    // time, not from the earlier edits.
    EXPECT_EQ(Vec(rights), (std::vector<unsigned int>{0x1DE | 1, 0x1DE}));

    // Own entries start editable; gone users and groups keep their rows and rights.
    CPermissionsCtrl& own = Host(false, VDB::PERMISSION_TYPE_FOLDER, IDs({900, 901, 0}),
                                 IDs({0x22, 0x23, 0x3}), IDs({m_nBob}), IDs({0x2}));
    EXPECT_FALSE(own.GetInheritBox()->IsChecked());
    // The server knows neither 900 nor 901, so the group bit alone decides the label: 0x22 reads
    // as a deleted user and 0x23 as a deleted group. ID 0 with the group bit is Everyone, which
    // needs no lookup among the groups.
    CUserGroupList* list = own.GetUserList();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0), "[Deleted User]");
    EXPECT_EQ(list->GetItemText(1), "[Deleted Group]");
    EXPECT_EQ(list->GetItemText(2), "Everyone");
    own.GetPermissions(ids, rights);
    EXPECT_EQ(Vec(ids), (std::vector<unsigned int>{900, 901, 0}));
    EXPECT_EQ(Vec(rights), (std::vector<unsigned int>{0x22, 0x23, 0x3}));

    // No parent: no box, and without own entries the parent arrays are shown and returned.
    CPermissionsCtrl& top =
        Host(true, VDB::PERMISSION_TYPE_FOLDER, IDs({}), IDs({}), IDs({m_nBob}), IDs({0x22}));
    EXPECT_EQ(top.GetInheritBox(), nullptr);
    // Compare the first control above, which returned nothing while it showed its parent's
    // entries: without a box to tick there is no inheriting, so the entries passed as the parent's
    // count as the object's own.
    top.GetPermissions(ids, rights);
    EXPECT_EQ(Vec(ids), (std::vector<unsigned int>{m_nBob}));

    // Read-only: nothing to edit.
    Host(false, VDB::PERMISSION_TYPE_FOLDER, IDs({m_nBob}), IDs({0x22}), IDs({}), IDs({}), true);
    // The returned reference was dropped, so these checks go through m_pCtrl, which now holds the
    // read-only control.
    EXPECT_FALSE(m_pCtrl->GetInheritBox()->IsEnabled());
    EXPECT_FALSE(m_pCtrl->GetRightsList()->IsEnabled());
    EXPECT_FALSE(Enabled(wxID_NEW));
    EXPECT_FALSE(Enabled(wxID_CLEAR));
}

// The list asks for the online connection: a registration that connects by itself connects
// first instead of saying it failed.
TEST_F(PermissionsCtrlTest, TheListConnectsFirst)
{
    m_oServer.Start();
    m_bStarted = true;
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
    ASSERT_TRUE(node.IsOk());
    m_pFactory = node->GetFactory();
    // This secures the starting point: fetching the node and its factory has not connected yet, so
    // the connection found after Host must have been made while the control was built.
    ASSERT_FALSE(Proxy()->IsConnected());
    CPermissionsCtrl& ctrl = Host(false, VDB::PERMISSION_TYPE_FILE, IDs({}), IDs({}),
                                  IDs({m_nDevs, m_nBob}), IDs({0x1DE | 1, 0x1DE}));
    EXPECT_TRUE(Proxy()->IsConnected());
    EXPECT_EQ(ctrl.GetUserList()->GetItemCount(), 2);
    // No message box may have appeared on the way; a list that gave up before connecting would
    // have reported its failure in one.
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

TEST_F(PermissionsCtrlTest, ChecksBeforeOK)
{
    ASSERT_NE(Connect(), nullptr);
    struct TCase
    {
        std::vector<unsigned int> ids, rights;
        const char* message; // empty: accepted
    };
    // Bob's 0x10 lacks both Read and Permissions and yet gets the message about Read, so that
    // check comes first. The words 0x2 and 0x6 both contain Read, but neither has 0x20, so nobody
    // could change the permissions. A word of 0x0 is accepted beside 0x22: an entry without any
    // rights needs no Read. With 0x23 a group alone satisfies the last check.
    const TCase cases[] = {
        {{}, {}, "You must specify permissions for one or more users/groups."},
        {{m_nAlice, m_nBob},
         {0x22, 0x4},
         "You must include the 'read' permission rights when including any other rights."},
        {{m_nBob},
         {0x10},
         "You must include the 'read' permission rights when including any "
         "other rights."},
        {{m_nAlice, m_nBob}, {0x2, 0x6}, "One or more users/groups must have permission rights."},
        {{m_nAlice, m_nBob}, {0x0, 0x22}, ""},
        {{m_nDevs}, {0x23}, ""},
    };
    for (const TCase& c : cases)
    {
        VCM::CArray<unsigned int> ids;
        VCM::CArray<unsigned int> rights;
        for (unsigned int id : c.ids)
            ids.Add(id);
        for (unsigned int word : c.rights)
            rights.Add(word);
        CPermissionsCtrl& ctrl =
            Host(true, VDB::PERMISSION_TYPE_FOLDER, ids, rights, IDs({}), IDs({}));
        // Boxes left over from building the control are taken away first, so the second call
        // returns what CheckPermissions itself raised.
        TakeBoxes();
        const bool accepted = ctrl.CheckPermissions();
        EXPECT_EQ(accepted, std::string(c.message).empty()) << c.message;
        const std::vector<std::string> boxes = TakeBoxes();
        if (accepted)
            EXPECT_TRUE(boxes.empty());
        else
            EXPECT_EQ(boxes, (std::vector<std::string>{c.message}));
    }
}

TEST_F(PermissionsCtrlTest, AddOffersWhatIsNotListedAndRemoveGives)
{
    // A group of number 7 beside the user alice (7).
    uint32_t seven = 0;
    // Groups are added until one gets alice's number; users and groups are numbered separately, so
    // the two can meet. The names count from g2, because devs already took the first group number,
    // which keeps name and number in step up to g7.
    for (int n = 2; seven != m_nAlice; ++n)
        seven = m_oModel.AddGroup("g" + std::to_string(n));
    ASSERT_NE(Connect(), nullptr);
    CPermissionsCtrl& ctrl =
        Host(true, VDB::PERMISSION_TYPE_FOLDER, IDs({m_nAlice}), IDs({0x22}), IDs({}), IDs({}));
    std::vector<std::string> offered;
    int pick = -1; // the row chosen; -1 cancels
    m_fScript = [&](wxDialog* shown)
    {
        CUserGroupList* rows = static_cast<CUserSelectionDlg*>(shown)->GetList();
        // The offer is recorded before the row is picked, so a cancelled dialog reports it too,
        // and clearing it keeps the rows of one call apart from those of the next.
        offered.clear();
        for (long row = 0; row < rows->GetItemCount(); ++row)
            offered.push_back(std::string(rows->GetItemText(row).utf8_str()));
        if (pick < 0)
        {
            shown->EndModal(wxID_CANCEL);
            return;
        }
        rows->SetItemState(pick, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        shown->EndModal(wxID_OK);
    };
    // User 7 listed hides group 7 too; a cancel changes nothing.
    ctrl.DoAdd();
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Everyone"), 1);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "g7"), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "alice"), 0);
    EXPECT_FALSE(ctrl.IsDirty());
    // Everyone taken: not offered again; removed: offered again.
    pick = 0;
    ctrl.DoAdd();
    EXPECT_EQ(ctrl.GetUserList()->GetItemCount(), 2);
    // Row 0 is still the choice, so this call records the new offer and then also takes whichever
    // entry now stands first in it.
    ctrl.DoAdd();
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Everyone"), 0);
    pick = -1;
    ctrl.GetUserList()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    Select(1);
    Select(1);
    // The row is found by its text, since its position after the additions is not assumed. The
    // loop stops right after the removal, when the row numbers have changed.
    for (long row = 0; row < ctrl.GetUserList()->GetItemCount(); ++row)
        if (ctrl.GetUserList()->GetItemText(row) == "Everyone")
        {
            ctrl.GetUserList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            ctrl.DoDelete();
            break;
        }
    ctrl.DoAdd();
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Everyone"), 1);
}

// The Security page of a stream folder's properties builds the control the users family
// registered, from the folder's own and inherited entries; an untouched page closes with OK.
TEST_F(PermissionsCtrlTest, SecurityPageOfTheFileProperties)
{
    m_oModel.AddRepos("Main");
    ASSERT_NE(Connect(), nullptr);
    ASSERT_TRUE(CFilePropSheet::HasPermissionsMaker());
    VRO::CReposViewProxy* repos = nullptr;
    // The list of repositories arrives from the server after connecting, so it is asked for
    // repeatedly until a first one is there; the sheet below needs that pointer.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            unsigned int pos = 0;
            return Proxy()->GetFirstRepos(repos, pos) && repos;
        }));
    VRO::TStream stream;
    stream.m_nID = 5;
    VRO::TFolder folder;
    folder.m_nID = 4;
    // The folder has no entries of its own, and the two arrays pair up by index: the group devs
    // with 0x1DE plus the group bit. The page should therefore open with the inherit box and one
    // row reading "devs".
    folder.m_aInheritedPairs1.Add(m_nDevs);
    folder.m_aInheritedPairs2.Add(0x1DE | 1);
    VCM::CFilePath path;
    path.Parse(L"/src");
    CFilePropSheet sheet(nullptr, repos, stream, path, folder, false);
    std::vector<std::string> rows;
    bool closed = false;
    bool inheriting = false;
    // This runs while RunPropertySheet below is still waiting, so rows, inheriting and closed are
    // filled in by the time that call returns.
    m_fScript = [&](wxDialog* shown)
    {
        auto* props = dynamic_cast<CFilePropSheet*>(shown);
        if (!props)
            return;
        props->SetSelectedPage(props->GetPage(1));
        Pump();
        // The lambda calls itself for each child, which needs a named std::function captured by
        // reference; auto could not be used inside its own initializer. It walks the whole sheet
        // because the list and the box lie several levels down.
        std::function<void(wxWindow*)> walk = [&](wxWindow* window)
        {
            for (wxWindow* child : window->GetChildren())
            {
                if (auto* list = dynamic_cast<CUserGroupList*>(child))
                    for (long row = 0; row < list->GetItemCount(); ++row)
                        rows.push_back(std::string(list->GetItemText(row).utf8_str()));
                // The flag is kept once set, so other check boxes visited later cannot clear it.
                // Finding this ID proves that the permissions control was built on the page.
                if (auto* box = dynamic_cast<wxCheckBox*>(child))
                    inheriting = inheriting || box->GetId() == CPermissionsCtrl::ID_INHERIT;
                walk(child);
            }
        };
        walk(shown);
        SettleScreen(300);
        Screenshot(shown, "users_file_security_page");
        // DoOk reports whether the sheet accepted its pages. When it refuses, the sheet is
        // cancelled by hand so that the test fails on the flag and does not hang.
        closed = props->DoOk();
        if (!closed)
            shown->EndModal(wxID_CANCEL);
    };
    sheet.RunPropertySheet();
    EXPECT_EQ(rows, (std::vector<std::string>{"devs"}));
    EXPECT_TRUE(inheriting);
    EXPECT_TRUE(closed);
    // The check for missing entries would have raised a box here had the inherited state been
    // taken for an empty list of own entries.
    EXPECT_TRUE(TakeBoxes().empty());
}

} // namespace
} // namespace TARNIX::TEST
