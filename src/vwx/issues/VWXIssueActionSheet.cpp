/*
 * Shows the property sheet on which the user confirms an issue action, and collects the end user
 * or group, the description and the time. The sheet owns the flow and the issue being worked on,
 * while its single page owns the controls and works out who may be chosen. The page is added
 * before anything else is decided, since its filled list tells whether a creation needs the sheet
 * on screen at all. Results are read from the page through the sheet once RunPropertySheet has
 * returned wxID_OK.
 */
#include "vwxissues/VWXIssueActionSheet.h"

#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROUserEnum.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwxissues/VWXIssueActionMgr.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssuesCommon.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

constexpr int IMAGE_ACTION_SHEET = 37;

// Gives null both when no window has the name and when the window is of another class, so callers
// test the result before use.
template <class T>
T* Find(wxWindow* parent, const char* name)
{
    return dynamic_cast<T*>(parent->FindWindow(XRCID(name)));
}

// Replaces every occurrence of the token, going through wxString; text without the token stays as
// it is.
void Replace(VCM::CString& text, const wchar_t* token, const VCM::CString& value)
{
    wxString copy(text.c_str());
    copy.Replace(token, value.c_str(), true);
    text = VCM::CString(copy);
}

} // namespace

// ---- the sheet ----

CUserIssueActionPropSheet::CUserIssueActionPropSheet(wxWindow* parent, CUserIssueActionMgr* mgr,
                                                     unsigned int currUserID,
                                                     const VRO::TIssueType& type,
                                                     const VRO::TIssue& issue,
                                                     const VRO::TIssueAction& action)
    : CPropertySheetBase(parent, L"",
                         CHelpDefsHelper::GetHelpFilePath(
                             CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1, VCM::CString())
                             .c_str(),
                         L"UserIssueActionPropSheet", IMAGE_ACTION_SHEET, CDlgConfig::SIZE_MEDIUM),
      m_nCurrUserID(currUserID), m_tType(type), m_tIssue(issue), m_tAction(action), m_pMgr(mgr)
{
    // An action named Close on an issue with reference BUG-12 is titled "Close 'BUG-12'"; a
    // creation has no reference to show and names the issue type instead.
    VCM::CString title;
    if (IsCreation())
        title.Format(L"%s new %s", action.Name.c_str(), type.Name.c_str());
    else
        title.Format(L"%s '%s'", action.Name.c_str(), issue.Reference.c_str());
    SetTitle(title.c_str());
}

CUserIssueActionPropSheet::~CUserIssueActionPropSheet() = default;

CReposNodeFactory* CUserIssueActionPropSheet::GetReposFactory() const
{
    return m_pMgr ? m_pMgr->GetReposFactory() : nullptr;
}

// Only a creation can finish without being shown. For an existing issue the mandatory fields are
// checked in OnOk instead, where the user can still open the issue and fill them in.
int CUserIssueActionPropSheet::RunPropertySheet()
{
    m_pGenPage = new CUserIssueActionGenPage(this);
    AddPage(m_pGenPage, L"General", true);
    if (IsCreation())
    {
        if (!m_pMgr->CheckMandatoryFields(m_tAction, m_tIssue))
            return ISSUE_SHEET_MISSING_FIELDS;
        // Nothing is left to ask, so the preselected entry becomes the end user, and the result
        // looks the same to the caller as a confirmed sheet.
        if (!m_pGenPage->NeedsShowing())
            return wxID_OK;
    }
    return CPropertySheetBase::RunPropertySheet();
}

// Gives 0, the value OnOk rejects, as long as RunPropertySheet has not created the page.
unsigned int CUserIssueActionPropSheet::GetEndUserID() const
{
    return m_pGenPage ? m_pGenPage->GetEndUserGroup() : 0;
}

VCM::CString CUserIssueActionPropSheet::GetDescription() const
{
    return m_pGenPage ? m_pGenPage->GetDescription() : VCM::CString();
}

VCM::CString CUserIssueActionPropSheet::GetTime() const
{
    return m_pGenPage ? m_pGenPage->GetTime() : VCM::CString();
}

void CUserIssueActionPropSheet::EditIssue()
{
    CReposNodeFactory* factory = GetReposFactory();
    CIssueNodePtr node = factory ? factory->GetIssueNode(m_tIssue) : CIssueNodePtr();
    if (!node.IsOk())
        return;
    auto* frame = new CFloatingFrame(false);
    frame->OpenWindow(CNodePtr(node.GetNode()), 0, 0);
}

// The end user is checked first because that needs no server call. A false return keeps the sheet
// open.
bool CUserIssueActionPropSheet::OnOk()
{
    if (GetEndUserID() == 0)
    {
        IssueMessage(L"Please specify a valid end user/group", ISSUE_MSG_WARNING, nullptr);
        return false;
    }
    CReposNodeFactory* factory = GetReposFactory();
    // An existing issue is read again so that fields filled in through its own window since the
    // sheet opened count in the check below. If the read fails, found stays false and the check
    // uses the issue already held.
    if (factory && factory->GetRepos() && !IsCreation())
    {
        VRO::TIssue fresh;
        bool found = false;
        RunIssueCall(factory, L"Reading the issue...",
                     [&](VRO::CReposView& view, VRM::CConnection&)
                     {
                         VCM::TObjectInvokeRef<VRO::CIssueEnum> issues(
                             view.GetIssueEnum(m_tIssue.ID));
                         VRO::TListHold<VRO::CIssueEnum> release(issues.GetObject());
                         found = issues.IsOk() && issues->GetByID(m_tIssue.ID, fresh);
                     });
        if (found)
        {
            m_tIssue = fresh;
            factory->GetIssueNode(m_tIssue);
        }
    }
    if (m_pMgr->CheckMandatoryFields(m_tAction, m_tIssue))
        return CPropertySheetBase::OnOk();
    // CheckMandatoryFields has already named the missing field; opening the issue lets the user
    // supply it and press OK again.
    EditIssue();
    return false;
}

// ---- the page ----

CUserIssueActionGenPage::CUserIssueActionGenPage(CUserIssueActionPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"UserIssueAction"), m_pSheet(sheet)
{
}

CUserIssueActionGenPage::~CUserIssueActionGenPage() = default;

// With action Close and reference BUG-12, the label "%a %i" becomes "Close BUG-12"; %t stands for
// the name of the issue type.
void CUserIssueActionGenPage::ParseText(VCM::CString& text) const
{
    Replace(text, L"%a", m_pSheet->GetAction().Name);
    Replace(text, L"%i", m_pSheet->GetIssue()->Reference);
    Replace(text, L"%t", m_pSheet->GetType()->Name);
}

void CUserIssueActionGenPage::OnCreateControls()
{
    for (const char* name : {"txtIssue", "txtOwner"})
        if (auto* label = Find<wxStaticText>(this, name))
        {
            VCM::CString text(label->GetLabel());
            ParseText(text);
            label->SetLabel(text.c_str());
        }
    // The button is measured only after its tokens are replaced, since the final text decides the
    // width. A text 80 pixels wide gives a minimum width of 110, and the height is left alone.
    if (auto* edit = Find<wxButton>(this, "btnEdit"))
    {
        VCM::CString text(edit->GetLabel());
        ParseText(text);
        edit->SetLabel(text.c_str());
        wxClientDC dc(edit);
        dc.SetFont(edit->GetFont());
        const wxSize extent = dc.GetTextExtent(edit->GetLabelText());
        edit->SetMinSize(wxSize(extent.GetWidth() + 30, edit->GetSize().GetHeight()));
        Bind(wxEVT_BUTTON, &CUserIssueActionGenPage::OnEditIssue, this, edit->GetId());
    }
    m_pUsers = Find<wxComboBox>(this, "cmbUser");
    PopulateEndUsers();
    // The validators move text between the controls and these page strings, which is where the
    // page's OnOk picks it up.
    if (auto* description = Find<wxTextCtrl>(this, "edtDescription"))
        description->SetValidator(wxTextValidator(wxFILTER_ASCII, &m_strDescriptionText));
    if (auto* time = Find<wxTextCtrl>(this, "edtTime"))
        time->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strTimeText));
    Layout();
    Fit();
}

// Turns the action's end-user entries into combo items. An EndUserType of 0 lists users and
// groups, 1 only groups and 2 only users. Without a connection or one of the two lists the combo
// is left unfilled.
void CUserIssueActionGenPage::PopulateEndUsers()
{
    if (!m_pUsers)
        return;
    TIssueConnection connection = IssuesConnectionNow(m_pSheet->GetReposFactory());
    if (!connection.IsOk())
        return;
    auto users = IssueListOf<VRO::CUserEnum>(connection->GetUserEnum());
    auto groups = IssueListOf<VRO::CGroupEnum>(connection->GetGroupEnum());
    if (!users.IsOk() || !groups.IsOk())
        return;
    const VRO::TIssueAction& action = m_pSheet->GetAction();
    const unsigned int kind = action.EndUserType;
    const bool listUsers = kind == 0 || kind == 2;
    const bool listGroups = kind == 0 || kind == 1;
    std::vector<std::pair<unsigned int, VCM::CString>> userList;
    std::vector<std::pair<unsigned int, VCM::CString>> groupList;
    // Skips ID 0 and users the list does not know, so a placeholder that resolves to nobody adds
    // no item.
    auto addUser = [&](unsigned int id)
    {
        VRO::TUser user;
        if (id != 0 && users->GetByID(id, user))
            userList.emplace_back(id, user.m_strName);
    };
    for (int i = 0; i < action.EndUsers.GetCount(); ++i)
    {
        const unsigned int entry = action.EndUsers[i];
        if (entry == VRO::kIssueOperator)
        {
            if (listUsers)
                addUser(m_pSheet->GetCurrUserID());
            continue;
        }
        if (entry == VRO::kIssueOwner)
        {
            if (listUsers)
                addUser(m_pSheet->GetIssue()->OwnerID);
            continue;
        }
        // Added whatever the EndUserType is, unlike the entries for users and groups.
        if (entry == VRO::kIssueNobody)
        {
            userList.emplace_back(VRO::kIssueNobody, VCM::CString(L"None"));
            continue;
        }
        // An entry is tried as a group before it is taken for a user. A group with members 3 and 8
        // adds the group and both users for type 0, only the group for type 1 and only the two
        // users for type 2.
        VRO::TGroup group;
        if (groups->GetByID(entry, group))
        {
            if (listGroups)
                groupList.emplace_back(entry, group.m_strName);
            if (listUsers)
                for (int m = 0; m < group.m_aUserIDs.GetCount(); ++m)
                    addUser(group.m_aUserIDs[m]);
            continue;
        }
        if (listUsers)
            addUser(entry);
    }
    m_pUsers->Clear();
    // A user can arrive by several routes, for example as operator and again as a group member;
    // the first occurrence is kept and sets his position.
    std::vector<unsigned int> seen;
    for (const auto& [id, name] : userList)
    {
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
            continue;
        seen.push_back(id);
        // The ID itself is stored in the pointer-sized client data, so there is no object to free;
        // GetEndUserGroup casts it back.
        const int item = m_pUsers->Append(name.c_str(), reinterpret_cast<void*>(uintptr_t(id)));
        if (id == m_pSheet->GetCurrUserID())
            m_pUsers->SetSelection(item);
    }
    for (const auto& [id, name] : groupList)
        m_pUsers->Append(name.c_str(), reinterpret_cast<void*>(uintptr_t(id)));
    // A combo with entries always ends up with a selection, which the path that skips showing the
    // sheet relies on.
    if (m_pUsers->GetSelection() == wxNOT_FOUND && m_pUsers->GetCount() > 0)
        m_pUsers->SetSelection(0);
}

unsigned int CUserIssueActionGenPage::GetEndUserGroup() const
{
    if (!m_pUsers)
        return 0;
    const int selected = m_pUsers->GetSelection();
    if (selected == wxNOT_FOUND)
        return 0;
    return static_cast<unsigned int>(
        reinterpret_cast<uintptr_t>(m_pUsers->GetClientData(static_cast<unsigned int>(selected))));
}

// The sheet can be skipped only with exactly one candidate and neither a description nor a time
// required. With no candidates it is shown, and the sheet's OnOk then refuses because the end user
// is 0.
bool CUserIssueActionGenPage::NeedsShowing() const
{
    const VRO::TIssueAction& action = m_pSheet->GetAction();
    const unsigned int count = m_pUsers ? m_pUsers->GetCount() : 0;
    return !(count == 1 && !action.NeedsDescription && !action.RequiresTime);
}

// Takes over both texts before checking them and reports only the first problem, in the order
// description, missing time, malformed time. The numeric validator filters characters as they are
// typed, so the shape of the whole number is checked here.
bool CUserIssueActionGenPage::OnOk()
{
    m_strDescription = VCM::CString(m_strDescriptionText);
    m_strTime = VCM::CString(m_strTimeText);
    const VRO::TIssueAction& action = m_pSheet->GetAction();
    VCM::CString problem;
    if (action.NeedsDescription && m_strDescription.IsEmpty())
        problem = L"You must specify a description";
    else if (action.RequiresTime && m_strTime.IsEmpty())
        problem = L"You must specify the number of hours it took to perform the action";
    else if (!VCM::IsValidDecimal(m_strTime))
        problem.Format(L"'%s' is not a valid number", m_strTime.c_str());
    if (problem.IsEmpty())
        return true;
    IssueMessage(problem, ISSUE_MSG_WARNING, nullptr);
    return false;
}

void CUserIssueActionGenPage::OnEditIssue(wxCommandEvent&)
{
    m_pSheet->EditIssue();
}

} // namespace TARNIX::VWX
