/*
 * Drives the wizard that adds or changes one user and writes the record and its group memberships
 * to the server. Each page keeps its own copy of the values it edits, and Store moves them into
 * m_tUser after the wizard was finished, so a cancelled run leaves the record as it was. The
 * authentication page also checks the user name, because domain credentials can stand in for one.
 * An unchanged password is sent empty, and Wipe overwrites the copies held in m_tUser and in the
 * page.
 */
#include "vwxusers/VWXWzdUser.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionLists.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valgen.h>

#include <algorithm>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// Shown in both password boxes when password login is already on, in place of a password the
// wizard does not have. Left untouched it is never taken as the password, since OnExit reads the
// boxes only after an edit.
const wchar_t* const kPlaceholder = L"*****";

void WarnUser(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

// Gives an empty text when USER is not set in the environment, which leaves the name of a new user
// blank.
VCM::CString LoginName()
{
    wxString user;
    if (!wxGetEnv(L"USER", &user))
        return VCM::CString();
    return VCM::CString(user);
}

// Overwrites a text's characters before it is let go.
void Wipe(wxString& text)
{
    // The overwriting has to come before clear, which sets the length to zero and would leave the
    // loop nothing to visit. Only this one string is reached, so each member that holds a password
    // needs its own call.
    for (size_t i = 0; i < text.length(); ++i)
        text[i] = L' ';
    text.clear();
}

} // namespace

// ---- the wizard ----

CWizardUser::CWizardUser(wxWindow* parent)
    : CWizard(
          parent, L"User Wizard",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_USERS_AND_GROUPS, 3, L"")
              .wc_str(),
          L"WizUser", IMAGE_USER, CDlgConfig::SIZE_MEDIUM),
      m_bEdit(false)
{
    // Suggests the login name for a new user. The program fills the box and not the keyboard, so
    // this does not count as a changed name.
    m_tUser.m_strName = LoginName();
}

CWizardUser::CWizardUser(wxWindow* parent, const VRO::TUser& user)
    : CWizard(
          parent, L"User Wizard",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_USERS_AND_GROUPS, 3, L"")
              .wc_str(),
          L"WizUser", IMAGE_USER, CDlgConfig::SIZE_MEDIUM),
      m_bEdit(true), m_tUser(user)
{
    // Drops the password that came with the copied record. The caller's own record is not touched.
    m_tUser.m_strPassword = VCM::CString();
}

CWizardUser::~CWizardUser()
{
    Wipe(m_tUser.m_strPassword);
}

bool CWizardUser::HasUserNameChanged() const
{
    return m_pNamePage && m_pNamePage->HasUserNameChanged();
}

bool CWizardUser::Run(VRM::IConnectionProxyBase* connection)
{
    // The pages are made once and kept for later runs, together with the values in them. One check
    // covers the name and authentication pages because they are always created as a pair.
    if (!m_pNamePage)
    {
        m_pNamePage = new CWzPgUserName(this);
        m_pAuthPage = new CWzPgUserAuth(this);
    }
    CWizardPage::Chain(m_pNamePage, m_pAuthPage);
    if (!m_pGroupsPage)
        m_pGroupsPage = new CWzPgUserGroups(this, connection);
    if (!m_pFarewell)
        m_pFarewell = new CWizardFarewellPage(this, L"Completing the User Wizard",
                                              L"The details of the user are shown below");
    // The groups page has read its list in its constructor, so the answer is known before the
    // chain is closed. Without rows the authentication page leads straight to the summary, and
    // Store then makes no membership calls.
    const bool withGroups = m_pGroupsPage->AreGroups();
    if (withGroups)
    {
        CWizardPage::Chain(m_pAuthPage, m_pGroupsPage);
        CWizardPage::Chain(m_pGroupsPage, m_pFarewell);
    }
    else
        CWizardPage::Chain(m_pAuthPage, m_pFarewell);
    // Cleared before the pages show, so a cancelled run does not keep the result of an earlier
    // one.
    m_bStored = false;
    if (!CWizard::Run(m_pNamePage))
        return false;
    return Store(connection, withGroups);
}

// The format must hold exactly one %s for the user name. Store copies the name from the page
// before its first call to this.
void CWizardUser::Say(const wchar_t* format) const
{
    WarnUser(VCM::CString().Format(format, m_tUser.m_strName));
}

// Returns true only when the user and every membership change went through. After a false result
// m_bStored tells whether the user record itself was stored.
bool CWizardUser::Store(VRM::IConnectionProxyBase* connection, bool withGroups)
{
    m_tUser.m_strName = m_pNamePage->GetUserName();
    m_tUser.m_strEmail = m_pNamePage->GetEmailAddress();
    m_tUser.m_strDescription = m_pNamePage->GetDescription();
    m_tUser.m_bLocked = m_pNamePage->GetIsLocked();
    m_tUser.m_bPasswordAuth = m_pAuthPage->IsPassAuth();
    m_tUser.m_strPassword = m_pAuthPage->GetPassword();
    // The getters of the authentication page return an empty text for a login whose box is not
    // ticked, so unticking one clears its credentials in the record.
    m_tUser.m_strDomainCredentials = m_pAuthPage->GetNTCredentials();
    m_tUser.m_strCertificateName = m_pAuthPage->GetCertCommonName();
    m_tUser.m_bUnixPasswordAuth = m_pAuthPage->IsUnixAuth();
    if (!m_tUser.m_bPasswordAuth || !m_pAuthPage->PasswordChanged())
        Wipe(m_tUser.m_strPassword); // sent empty: the password does not change

    if (connection && !connection->IsConnected() && connection->ShouldAutoConnect())
        ConnectWithProgress(
            connection, wxGetApp().GetFrame() ? wxGetApp().GetFrame()->GetFrameWindow() : nullptr);
    VRO::CUserEnum* users = VRO::GetConnectionUserEnum(connection);
    // 1 is neither success nor the code for missing rights, so a null user list or a call that
    // never runs ends in the general error text.
    unsigned char result = 1;
    bool ok = true;
    VCM::CString error;
    const bool ran =
        users && RunUsersCall(
                     connection, L"Storing the user...",
                     [&]
                     {
                         result = m_bEdit ? users->Update(m_tUser) : users->Add(m_tUser);
                         if (result != 0)
                             return;
                         // Set before the membership calls, because the user exists on the server
                         // from here on even if one of them fails.
                         m_bStored = true;
                         if (!withGroups)
                             return;
                         VCM::CArray<unsigned int> selected;
                         unsigned int id = 0;
                         for (bool more = m_pGroupsPage->GetFirstRequiredId(id); more;
                              more = m_pGroupsPage->GetNextRequiredId(id))
                             selected.Add(id);
                         // Take a user in groups 2 and 5 with ticks on 5 and 6, all three listed:
                         // 5 is skipped, 6 is added, then 2 is removed, which leaves 5 and 6. A
                         // group without a row on the page is kept, since there was no choice to
                         // make about it.
                         VCM::CArray<unsigned int>& groups = m_tUser.m_aGroupIDs;
                         for (int i = 0; i < selected.GetCount(); ++i)
                         {
                             if (m_bEdit && groups.Find(selected[i]))
                                 continue;
                             // The group ID comes first and the user ID second, here and in
                             // DeleteUserGroupMap. Both are unsigned int, so swapped arguments
                             // would still compile. For a new user m_nID has to be filled in by
                             // Add.
                             if (users->AddUserGroupMap(selected[i], m_tUser.m_nID) != 0)
                             {
                                 Say(L"Unable to update user '%s' due to a server "
                                     L"error.");
                                 ok = false;
                                 continue;
                             }
                             groups.Add(selected[i]);
                         }
                         if (!m_bEdit)
                             return;
                         const VCM::CArray<unsigned int>& shown = m_pGroupsPage->GetListedIds();
                         // Counts down because RemoveAt moves the later entries one place forward,
                         // and an index counting up would miss one after each removal.
                         for (int i = groups.GetCount() - 1; i >= 0; --i)
                         {
                             const unsigned int group = groups[i];
                             if (selected.Find(group) || !shown.Find(group))
                                 continue;
                             if (users->DeleteUserGroupMap(group, m_tUser.m_nID) != 0)
                             {
                                 Say(L"Unable to update user '%s' due to a server "
                                     L"error.");
                                 ok = false;
                             }
                             groups.RemoveAt(i);
                         }
                     },
                     &error);
    // Comes after the call, which still needs the password, and before the first return, so that
    // every outcome passes through it.
    Wipe(m_tUser.m_strPassword);
    // Refused membership calls have been reported one by one by now; the texts below are for a
    // record that was not stored.
    if (m_bStored)
        return ran && ok;
    if (ran && result == 4)
    {
        Say(m_bEdit ? L"Unable to update user '%s' due to insufficient access rights.\nPlease "
                      L"ask the policy administrator to enable the 'User Admin' policy.\n"
                    : L"Unable to add user '%s' due to insufficient access rights.\nPlease ask "
                      L"the policy administrator to enable the 'User Admin' policy.\n");
        return false;
    }
    Say(m_bEdit ? L"Unable to update user '%s' due to an unexpected server error.\nPlease ask "
                  L"the administrator to check the event log"
                : L"Unable to add user '%s' due to an unexpected server error.\nPlease ask the "
                  L"administrator to check the event log");
    return false;
}

// Reads the pages and not m_tUser, which Store fills only after the summary has been left.
VCM::CString CWizardUser::GetFarewellText()
{
    VCM::CString lines;
    // Puts the line break in front of each text but the first, so the list has no blank line at
    // its end. Password login plus a certificate named web1 gives two lines, the second being
    // Certificate Authentication (web1).
    auto line = [&](const VCM::CString& text)
    {
        if (!lines.empty())
            lines += L"\n";
        lines += text;
    };
    if (m_pAuthPage->IsPassAuth())
        line(L"\tPassword Authentication");
    if (m_pAuthPage->IsUnixAuth())
        line(L"\tUnix Password Authentication");
    // An unticked login gives an empty text here, so testing the text also tests its check box.
    if (!m_pAuthPage->GetNTCredentials().empty())
        line(VCM::CString().Format(L"\tNT Domain Authentication (%s)",
                                   m_pAuthPage->GetNTCredentials()));
    if (!m_pAuthPage->GetCertCommonName().empty())
        line(VCM::CString().Format(L"\tCertificate Authentication (%s)",
                                   m_pAuthPage->GetCertCommonName()));
    return VCM::CString().Format(L"The user name is '%s'\n\nThe user details are:\n%s\n",
                                 m_pNamePage->GetUserName(), lines);
}

// ---- the details page ----

CWzPgUserName::CWzPgUserName(CWizardUser* wizard)
    : CWizardPage(wizard, L"User Details", L"What are the user details?"), m_pWizard(wizard),
      m_strName(wizard->GetUser().m_strName), m_strEmail(wizard->GetUser().m_strEmail),
      m_strDescription(wizard->GetUser().m_strDescription), m_bLocked(wizard->GetUser().m_bLocked)
{
}

// The validators point at the page's own fields, which the constructor filled from the record, so
// typing does not reach m_tUser.
void CWzPgUserName::OnCreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Username:"), 0, wxBOTTOM, 3);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // This box is kept in a member because HasUserNameChanged has to ask it; the other controls
    // are reached through their validators.
    m_pName = new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxSize(300, 21), 0,
                             wxGenericValidator(&m_strName));
    row->Add(m_pName, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(new wxCheckBox(this, wxID_ANY, L"Disabled", wxDefaultPosition, wxDefaultSize, 0,
                            wxGenericValidator(&m_bLocked)),
             0, wxLEFT | wxALIGN_CENTER_VERTICAL, 10);
    sizer->Add(row, 0, wxBOTTOM, 10);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"E-Mail Address:"), 0, wxBOTTOM, 3);
    sizer->Add(new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxSize(300, 21), 0,
                              wxGenericValidator(&m_strEmail)),
               0, wxBOTTOM, 10);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Description:"), 0, wxBOTTOM, 3);
    sizer->Add(new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_PROCESS_TAB | wxTE_RICH,
                              wxGenericValidator(&m_strDescription)),
               1, wxEXPAND);
    SetSizer(sizer);
    Layout();
}

// The authentication page calls this when it takes the name from the domain credentials.
// TransferDataToWindow rewrites every control here that has a validator, so the other fields must
// be up to date as well.
void CWzPgUserName::SetUserName(const VCM::CString& name)
{
    m_strName = name;
    TransferDataToWindow();
}

// IsModified reacts to typing and not to values set by the program, so neither a suggested name
// nor one from SetUserName counts. It is a flag and not a comparison: typing the old name again is
// still a change. The box is null until OnCreateControls has run.
bool CWzPgUserName::HasUserNameChanged() const
{
    return m_pName && m_pName->IsModified();
}

// ---- the authentication page ----

wxBEGIN_EVENT_TABLE(CWzPgUserAuth, CWizardPage)
    EVT_CHECKBOX(CWzPgUserAuth::ID_DOMAIN_AUTH, CWzPgUserAuth::OnCheckNTAuth)
        EVT_CHECKBOX(CWzPgUserAuth::ID_PASSWORD_AUTH, CWzPgUserAuth::OnCheckPassAuth)
            EVT_CHECKBOX(CWzPgUserAuth::ID_CERTIFICATE_AUTH, CWzPgUserAuth::OnCheckCertAuth)
                EVT_TEXT(CWzPgUserAuth::ID_PASSWORD, CWzPgUserAuth::OnEditPassword)
                    wxEND_EVENT_TABLE()

                        CWzPgUserAuth::CWzPgUserAuth(CWizardUser* wizard)
    : CWizardPage(wizard, L"Select Authentication", L"What are the authentication requirements?"),
      m_pWizard(wizard), m_bPassword(wizard->GetUser().m_bPasswordAuth),
      m_bDomain(!wizard->GetUser().m_strDomainCredentials.empty()),
      m_bCertificate(!wizard->GetUser().m_strCertificateName.empty()),
      m_bUnix(wizard->GetUser().m_bUnixPasswordAuth),
      m_strDomain(wizard->GetUser().m_strDomainCredentials),
      m_strCertificate(wizard->GetUser().m_strCertificateName)
{
    BuildControls();
    // Set only after the controls are built, so text events raised while the boxes are being
    // filled do not count as password edits.
    m_bReady = true;
}

CWzPgUserAuth::~CWzPgUserAuth()
{
    Wipe(m_strPassword);
    Wipe(m_strRepeat);
}

void CWzPgUserAuth::BuildControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    std::vector<wxStaticText*> labels;
    // Builds one row of label and text box and hands both back through the reference arguments.
    // The row is returned so that the caller can hide it, and the label is collected for the
    // common width worked out at the end.
    auto labelled = [&](wxStaticText*& label, wxTextCtrl*& box, const wchar_t* text, int id,
                        long style, const wxValidator& validator)
    {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        label = new wxStaticText(this, wxID_ANY, text);
        labels.push_back(label);
        box = new wxTextCtrl(this, id, L"", wxDefaultPosition, wxSize(200, 20), style, validator);
        row->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        row->Add(box, 0, wxALIGN_CENTER_VERTICAL);
        sizer->Add(row, 0, wxLEFT | wxBOTTOM, 5);
        return row;
    };
    // Domain logins are kept and checked but never shown.
    auto* domainBox =
        new wxCheckBox(this, ID_DOMAIN_AUTH, L"Domain Authentication   (eg. domain\\user)",
                       wxDefaultPosition, wxSize(300, 20), 0, wxGenericValidator(&m_bDomain));
    sizer->Add(domainBox, 0, wxBOTTOM, 5);
    wxSizer* domainRow = labelled(m_pDomainLabel, m_pDomain, L"NT Credentials", wxID_ANY, 0,
                                  wxGenericValidator(&m_strDomain));
    // Both items must already be in the sizer to be hidden. Their fields stay in use behind them,
    // so an existing domain login survives a change to other values.
    sizer->Hide(domainBox);
    sizer->Hide(domainRow);

    sizer->Add(new wxCheckBox(this, ID_PASSWORD_AUTH, L"Password Authentication", wxDefaultPosition,
                              wxSize(300, 20), 0, wxGenericValidator(&m_bPassword)),
               0, wxBOTTOM, 5);
    // The password boxes get the default validator, which moves no data. Their text reaches
    // m_strPassword and m_strRepeat only in OnExit.
    labelled(m_pPasswordLabel, m_pPassword, L"Password", ID_PASSWORD, wxTE_PASSWORD,
             wxDefaultValidator);
    labelled(m_pRepeatLabel, m_pRepeat, L"Rpt Password", wxID_ANY, wxTE_PASSWORD,
             wxDefaultValidator);
    if (m_bPassword)
    {
        // ChangeValue raises no text event, unlike SetValue, so the filler does not mark the
        // password as changed.
        m_pPassword->ChangeValue(kPlaceholder);
        m_pRepeat->ChangeValue(kPlaceholder);
    }
    sizer->Add(new wxCheckBox(this, ID_CERTIFICATE_AUTH, L"Certificate Authentication",
                              wxDefaultPosition, wxSize(300, 20), 0,
                              wxGenericValidator(&m_bCertificate)),
               0, wxTOP | wxBOTTOM, 5);
    labelled(m_pCertificateLabel, m_pCertificate, L"Certificate Common Name", wxID_ANY, 0,
             wxGenericValidator(&m_strCertificate));
    sizer->Add(new wxCheckBox(this, wxID_ANY, L"Unix Password Authentication", wxDefaultPosition,
                              wxSize(300, 20), 0, wxGenericValidator(&m_bUnix)),
               0, wxTOP, 5);
    // One column of labels, 150 wide or as wide as the widest ("Certificate Common Name").
    int width = 150;
    // A widest label of 170 gives 175 with the margin of 5, while one of 120 leaves the width at
    // 150. The hidden domain label is measured too.
    for (wxStaticText* label : labels)
        width = std::max(width, label->GetBestSize().GetWidth() + 5);
    // Needs a second pass, because the width is not final until every label has been measured.
    for (wxStaticText* label : labels)
        label->SetMinSize(wxSize(width, 20));
    SetSizer(sizer);
    TransferDataToWindow();
    EnableControls();
    Layout();
}

VCM::CString CWzPgUserAuth::GetPassword() const
{
    return m_bPassword ? VCM::CString(m_strPassword) : VCM::CString();
}

VCM::CString CWzPgUserAuth::GetNTCredentials() const
{
    return m_bDomain ? VCM::CString(m_strDomain) : VCM::CString();
}

// The typed name stays in m_strCertificate while the box is unticked. With web1 typed and the box
// cleared this returns an empty text; ticking the box again brings web1 back.
VCM::CString CWzPgUserAuth::GetCertCommonName() const
{
    return m_bCertificate ? VCM::CString(m_strCertificate) : VCM::CString();
}

// Goes by the fields and not by the check boxes, so the window's data must be transferred before a
// click can show its effect. Unix login has no text box and so no entry here.
void CWzPgUserAuth::EnableControls()
{
    m_pDomainLabel->Enable(m_bDomain);
    m_pDomain->Enable(m_bDomain);
    m_pPasswordLabel->Enable(m_bPassword);
    m_pPassword->Enable(m_bPassword);
    m_pRepeatLabel->Enable(m_bPassword);
    m_pRepeat->Enable(m_bPassword);
    m_pCertificateLabel->Enable(m_bCertificate);
    m_pCertificate->Enable(m_bCertificate);
}

void CWzPgUserAuth::OnCheckNTAuth(wxCommandEvent&)
{
    // The order matters: the transfer brings the click into m_bDomain, which EnableControls then
    // reads.
    TransferDataFromWindow();
    EnableControls();
}

void CWzPgUserAuth::OnCheckPassAuth(wxCommandEvent&)
{
    TransferDataFromWindow();
    EnableControls();
}

void CWzPgUserAuth::OnCheckCertAuth(wxCommandEvent&)
{
    TransferDataFromWindow();
    EnableControls();
}

// Bound to the first password box alone. Text in the repeat box is compared in OnExit but does not
// set the flag.
void CWzPgUserAuth::OnEditPassword(wxCommandEvent&)
{
    if (m_bReady)
        m_bPasswordChanged = true;
}

// Going back is never blocked, so a half-filled page can be left. Going forward, the checks run
// from name to password to certificate and stop at the first problem with one message.
bool CWzPgUserAuth::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    CWzPgUserName* names = m_pWizard->GetNamePage();
    if (m_bDomain)
    {
        if (m_strDomain.empty())
        {
            WarnUser(L"You must supply the NT Credentials");
            return false;
        }
        if (names->GetUserName().empty())
            names->SetUserName(VCM::CString(m_strDomain));
    }
    else if (names->GetUserName().empty())
    {
        // The name is demanded here and not on the details page, because only now is it known
        // whether domain credentials will supply one.
        WarnUser(L"You must specify a User Name.");
        return false;
    }
    if (m_bPassword)
    {
        if (m_bPasswordChanged)
        {
            // Texts from an earlier pass through this page are overwritten before new ones are
            // assigned.
            Wipe(m_strPassword);
            Wipe(m_strRepeat);
            m_strPassword = m_pPassword->GetValue();
            m_strRepeat = m_pRepeat->GetValue();
            if (m_strPassword.empty())
            {
                WarnUser(L"You must supply a Password");
                return false;
            }
            if (m_strRepeat.empty())
            {
                WarnUser(L"You must supply a Repeat Password");
                return false;
            }
            if (m_strPassword != m_strRepeat)
            {
                WarnUser(L"The Repeat Password must match the Password");
                return false;
            }
        }
        else if (m_pWizard->HasUserNameChanged())
        {
            // Tested ahead of the check for a new user, so a new user whose name was typed gets
            // this message, and one who kept the suggested name gets the one below. An existing
            // user with name and password untouched passes both, and Store then sends the password
            // empty.
            WarnUser(L"After changing the username you must enter a password");
            return false;
        }
        else if (!m_pWizard->IsEdit())
        {
            WarnUser(L"You must supply a Password");
            return false;
        }
    }
    if (m_bCertificate && m_strCertificate.empty())
    {
        WarnUser(L"You must supply the Certificate Common Name");
        return false;
    }
    return true;
}

// ---- the groups page ----

CWzPgUserGroups::CWzPgUserGroups(CWizardUser* wizard, VRM::IConnectionProxyBase* connection)
    : CWizardPage(wizard, L"Select Groups", L"Which groups does the user belong to?"),
      m_pWizard(wizard)
{
    m_pList = new wxCheckListBox(this, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pList, 1, wxEXPAND);
    SetSizer(sizer);
    // Filled here and not when the page is shown, because Run asks AreGroups before it links the
    // pages.
    PopulateListBox(connection);
    Layout();
}

void CWzPgUserGroups::PopulateListBox(VRM::IConnectionProxyBase* connection)
{
    std::vector<VRO::TGroup> groups;
    ReadUsersAndGroups(connection, nullptr, &groups);
    // Each row pairs the name to show with the ID that Store later sends.
    std::vector<std::pair<VCM::CString, unsigned int>> rows;
    for (const VRO::TGroup& group : groups)
        rows.emplace_back(group.m_strName, group.m_nID);
    m_oRows.Fill(m_pList, rows, m_pWizard->GetUserGroupMap());
}

bool CWzPgUserGroups::OnExit(CWizard::TDirection direction)
{
    // Going back leaves the selection taken earlier as it was; the next move forward takes the
    // ticks afresh.
    if (direction == CWizard::DIRECTION_FORWARD)
        m_oRows.TakeSelection(m_pList);
    return true;
}

} // namespace TARNIX::VWX
