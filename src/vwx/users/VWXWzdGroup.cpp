/*
 * Drives the wizard that adds or changes one group and then writes it to the server. The name page
 * edits the wizard's own m_tGroup through validators, while the members page keeps its ticks to
 * itself until Store reads them. Run builds and links the pages, shows them and calls Store only
 * after the wizard was finished, so no change is sent before that. Store sends the group first,
 * because the membership calls need its ID.
 */
#include "vwxusers/VWXWzdGroup.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionLists.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"

#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

namespace TARNIX::VWX
{

namespace
{

void WarnGroup(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

} // namespace

CWizardGroup::CWizardGroup(wxWindow* parent)
    : CWizard(
          parent, L"Group Wizard",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_USERS_AND_GROUPS, 2, L"")
              .wc_str(),
          L"WizGroup", IMAGE_GROUP, CDlgConfig::SIZE_MEDIUM),
      m_bEdit(false)
{
}

// Works on a copy of the group, so the caller's record stays as it was; GetGroup hands back the
// changed one.
CWizardGroup::CWizardGroup(wxWindow* parent, const VRO::TGroup& group)
    : CWizard(
          parent, L"Group Wizard",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_USERS_AND_GROUPS, 2, L"")
              .wc_str(),
          L"WizGroup", IMAGE_GROUP, CDlgConfig::SIZE_MEDIUM),
      m_bEdit(true), m_tGroup(group)
{
}

CWizardGroup::~CWizardGroup() = default;

// True only if the wizard was finished and every call in Store succeeded. False can still mean
// that the group was stored and a membership call failed; WasStored tells the two apart.
bool CWizardGroup::Run(VRM::IConnectionProxyBase* connection)
{
    // The pages are created once and reused by a later Run, so the user list stays the one read
    // from the connection of the first call.
    if (!m_pNamePage)
        m_pNamePage = new CWzPgGroupName(this);
    if (!m_pUsersPage)
        m_pUsersPage = new CWzPgGroupUsers(this, connection);
    if (!m_pFarewell)
        m_pFarewell = new CWizardFarewellPage(this, L"Completing the Group Wizard",
                                              L"The details of the Group are shown below");
    // The members page fills its list in its constructor because the answer is needed here, before
    // the pages are linked. With no rows the name page leads straight to the summary, and Store
    // leaves the memberships alone.
    const bool withUsers = m_pUsersPage->AreUsers();
    if (withUsers)
    {
        CWizardPage::Chain(m_pNamePage, m_pUsersPage);
        CWizardPage::Chain(m_pUsersPage, m_pFarewell);
    }
    else
        CWizardPage::Chain(m_pNamePage, m_pFarewell);
    // Cleared before the pages show, so that WasStored does not report an earlier run after a
    // cancel.
    m_bStored = false;
    if (!CWizard::Run(m_pNamePage))
        return false;
    return Store(connection, withUsers);
}

// The format must hold exactly one %s, which takes the group name.
void CWizardGroup::Say(const wchar_t* format) const
{
    WarnGroup(VCM::CString().Format(format, m_tGroup.m_strName));
}

bool CWizardGroup::Store(VRM::IConnectionProxyBase* connection, bool withUsers)
{
    if (connection && !connection->IsConnected() && connection->ShouldAutoConnect())
        ConnectWithProgress(
            connection, wxGetApp().GetFrame() ? wxGetApp().GetFrame()->GetFrameWindow() : nullptr);
    VRO::CGroupEnum* groups = VRO::GetConnectionGroupEnum(connection);
    // 1 is neither success nor the code for missing rights, so a null group list or a call that
    // never runs ends in the general error text.
    unsigned char result = 1;
    bool ok = true;
    const bool ran =
        groups &&
        RunUsersCall(connection, L"Storing the group...",
                     [&]
                     {
                         result = m_bEdit ? groups->Update(m_tGroup) : groups->Add(m_tGroup);
                         if (result != 0)
                             return;
                         // Set as soon as the record is in and before any membership call, so a
                         // later failure does not hide that the group exists.
                         m_bStored = true;
                         if (!withUsers)
                             return;
                         VCM::CArray<unsigned int> selected;
                         unsigned int id = 0;
                         for (bool more = m_pUsersPage->GetFirstRequiredId(id); more;
                              more = m_pUsersPage->GetNextRequiredId(id))
                             selected.Add(id);
                         // Take members 3, 7 and 9, rows shown for 3, 7 and 8, and ticks on 7 and
                         // 8. The first loop skips 7 and adds 8, the second removes 3. User 9 had
                         // no row, so the missing tick means nothing and 9 stays.
                         VCM::CArray<unsigned int>& members = m_tGroup.m_aUserIDs;
                         for (int i = 0; i < selected.GetCount(); ++i)
                         {
                             if (m_bEdit && members.Find(selected[i]))
                                 continue;
                             // m_nID must be valid by now. The pages never set it, so for a new
                             // group Add has to fill it in.
                             if (groups->AddUserGroupMap(m_tGroup.m_nID, selected[i]) != 0)
                             {
                                 Say(L"Unable to update group '%s' due to a server "
                                     L"error.");
                                 ok = false;
                                 // A user who could not be added stays out of members, and the
                                 // loop goes on so that one refusal does not stop the rest.
                                 continue;
                             }
                             members.Add(selected[i]);
                         }
                         // A new group has no earlier members to take away.
                         if (!m_bEdit)
                             return;
                         const VCM::CArray<unsigned int>& shown = m_pUsersPage->GetListedIds();
                         // Runs from the end because RemoveAt shifts the later entries down;
                         // counting up would skip the entry after each removal.
                         for (int i = members.GetCount() - 1; i >= 0; --i)
                         {
                             const unsigned int user = members[i];
                             if (selected.Find(user) || !shown.Find(user))
                                 continue;
                             if (groups->DeleteUserGroupMap(m_tGroup.m_nID, user) != 0)
                             {
                                 Say(L"Unable to update group '%s' due to a server "
                                     L"error.");
                                 ok = false;
                             }
                             members.RemoveAt(i);
                         }
                     });
    if (m_bStored)
        return ran && ok;
    // Code 4 selects the text about missing rights. Every other failure falls through to the
    // general text.
    if (ran && result == 4)
    {
        Say(m_bEdit ? L"Unable to update group '%s' due to insufficient access rights.\nPlease "
                      L"ask the policy administrator to enable the 'User Admin' policy.\n"
                    : L"Unable to add group '%s' due to insufficient access rights.\nPlease ask "
                      L"the policy administrator to enable the 'User Admin' policy.\n");
        return false;
    }
    Say(m_bEdit ? L"Unable to update group '%s' due to an unexpected server error.\nPlease ask "
                  L"the administrator to check the event log"
                : L"Unable to add group '%s' due to an unexpected server error.\nPlease ask the "
                  L"administrator to check the event log");
    return false;
}

VCM::CString CWizardGroup::GetFarewellText()
{
    return VCM::CString().Format(L"The group name is '%s'\n", m_tGroup.m_strName);
}

// ---- the details page ----

CWzPgGroupName::CWzPgGroupName(CWizardGroup* wizard)
    : CWizardPage(wizard, L"Group Details", L"What are the group details?"), m_pWizard(wizard)
{
}

void CWzPgGroupName::OnCreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Group Name:"), 0, wxBOTTOM, 3);
    // The validator keeps a pointer into the wizard's m_tGroup, so typed text lands in the record
    // itself. GetGroupName and GetGroupDesc must therefore go on returning references to members
    // and not copies.
    sizer->Add(new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxSize(300, 21), 0,
                              wxGenericValidator(&m_pWizard->GetGroupName())),
               0, wxBOTTOM, 10);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Description:"), 0, wxBOTTOM, 3);
    sizer->Add(new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_PROCESS_TAB | wxTE_RICH,
                              wxGenericValidator(&m_pWizard->GetGroupDesc())),
               1, wxEXPAND);
    SetSizer(sizer);
    Layout();
}

// Checks the record and not the text box, so it counts on the validator having copied the text
// first.
bool CWzPgGroupName::OnExit(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_FORWARD && m_pWizard->GetGroupName().empty())
    {
        WarnGroup(L"You must specify a Group Name.");
        return false;
    }
    return true;
}

// ---- the members page ----

CWzPgGroupUsers::CWzPgGroupUsers(CWizardGroup* wizard, VRM::IConnectionProxyBase* connection)
    : CWizardPage(wizard, L"Select Users", L"Which users belong to the group?"), m_pWizard(wizard)
{
    m_pList = new wxCheckListBox(this, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pList, 1, wxEXPAND);
    SetSizer(sizer);
    PopulateListBox(connection);
    Layout();
}

// The null argument asks for users only. A read that yields none leaves the list empty, and Run
// then drops the page from the chain.
void CWzPgGroupUsers::PopulateListBox(VRM::IConnectionProxyBase* connection)
{
    std::vector<VRO::TUser> users;
    ReadUsersAndGroups(connection, &users, nullptr);
    std::vector<std::pair<VCM::CString, unsigned int>> rows;
    for (const VRO::TUser& user : users)
        rows.emplace_back(user.m_strName, user.m_nID);
    m_oRows.Fill(m_pList, rows, m_pWizard->GetUserGroupMap());
}

bool CWzPgGroupUsers::OnExit(CWizard::TDirection direction)
{
    // The ticks are taken on the way forward, which is how the summary is reached when this page
    // is in the chain. Store later walks the selection taken here.
    if (direction == CWizard::DIRECTION_FORWARD)
        m_oRows.TakeSelection(m_pList);
    return true;
}

} // namespace TARNIX::VWX
