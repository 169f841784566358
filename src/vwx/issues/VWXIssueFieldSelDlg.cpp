/*
 * Builds either a plain check list or the custom values editor; the constructor decides once, and
 * the other methods go by which of the two pointers is set. OnPreModal ticks the rows named in the
 * string given to the constructor, after filling the plain list, for which it asks the server when
 * the field holds users and groups. GetValues reads the ticks from the same controls, so the
 * dialog object must still exist after the modal run. With the editor it also sends changed values
 * or a changed default to the server.
 */
#include "vwxissues/VWXIssueFieldSelDlg.h"

#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionAccess.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROUserEnum.h"
#include "vwx/issuecontrols/VWXIssueFieldValuesSel.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxissues/VWXIssueForm.h"
#include "vwxissues/VWXIssuesCommon.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <vector>

namespace TARNIX::VWX
{

CXRCIssueFieldSelDlg::CXRCIssueFieldSelDlg(wxWindow* parent, CReposNodeFactory* factory,
                                           const VRO::TIssueField& field,
                                           const VCM::CString& values)
    : CDialog(parent, wxID_ANY, L"Select Values", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, L"dialogBox"),
      m_pFactory(factory), m_tField(field), m_strValues(values),
      m_oSettings(L"XRCIssueFieldSelDlg", 0, 0)
{
    m_oSettings.Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_SMALL);
    // Escape arrives as a menu command with the btnCancel ID, which is why OnCancel is bound to
    // wxEVT_MENU. The Cancel button does not use that ID; it carries wxID_CANCEL.
    wxAcceleratorEntry escape(wxACCEL_NORMAL, WXK_ESCAPE, XRCID("btnCancel"));
    SetAcceleratorTable(wxAcceleratorTable(1, &escape));
    Bind(wxEVT_MENU, &CXRCIssueFieldSelDlg::OnCancel, this, XRCID("btnCancel"));
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    // A users field gets the plain list even where the connection allows the editor; a custom
    // field gets it when there is no connection or the access bit is not set.
    const bool editor = field.ValueType != VDB::kIssueValueUsers && proxy &&
                        (proxy->GetConnectionAccess() & VRM::CONNECTION_ACCESS_ISSUE_VALUES) != 0;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (editor)
    {
        m_pEditor = new CIssueFieldValuesSelCtrl(this, field, true);
        sizer->Add(m_pEditor, 1, wxEXPAND | wxALL, 5);
    }
    else
    {
        m_pList = new wxCheckListBox(this, wxID_ANY);
        sizer->Add(m_pList, 1, wxEXPAND);
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, L"&OK");
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0, wxALL, 5);
    sizer->Add(buttons, 0, wxEXPAND);
    SetSizer(sizer);
    SetEscapeId(wxID_CANCEL);
    // Enter in the list takes the ticked values.
    ok->SetDefault();
    if (GetSize().GetWidth() < 200)
        SetSize(320, 360);
}

CXRCIssueFieldSelDlg::~CXRCIssueFieldSelDlg()
{
    m_oSettings.Finalise(static_cast<wxTopLevelWindow*>(this));
}

wxCheckListBox* CXRCIssueFieldSelDlg::GetCheckList() const
{
    return m_pEditor ? m_pEditor->GetCheckListBox() : m_pList;
}

void CXRCIssueFieldSelDlg::OnPreModal()
{
    // The 0 turns off wxSplit's escape character, so a backslash in a value is kept as it is.
    // Index compares with case: "A|C" ticks the rows A and C, but not a row "a".
    const wxArrayString tokens = wxSplit(m_strValues, '|', 0);
    const auto isToken = [&](const wxString& text) { return tokens.Index(text) != wxNOT_FOUND; };
    if (m_pEditor && m_tField.ValueType == VDB::kIssueValueCustom)
    {
        wxCheckListBox* list = m_pEditor->GetCheckListBox();
        for (unsigned int i = 0; list && i < list->GetCount(); ++i)
            if (isToken(list->GetString(i)))
                list->Check(i);
        return;
    }
    if (!m_pList)
        return;
    if (m_tField.ValueType == VDB::kIssueValueCustom)
    {
        VRO::TIssueField field = m_tField;
        VCM::CString value;
        for (bool more = field.GetFirstEnumValue(value); more; more = field.GetNextEnumValue(value))
        {
            const int at = m_pList->Append(value);
            if (isToken(value))
                m_pList->Check(static_cast<unsigned int>(at));
        }
        return;
    }
    if (m_tField.ValueType != VDB::kIssueValueUsers)
        return;
    // Both lists are collected during the server call and become rows after it. If either list
    // cannot be had, nothing is collected, so users do not appear without the groups.
    std::vector<VRO::TUser> users;
    std::vector<VRO::TGroup> groups;
    RunIssueCall(m_pFactory, L"Listing users and groups...",
                 [&](VRO::CReposView&, VRM::CConnection& connection)
                 {
                     auto userList = IssueListOf<VRO::CUserEnum>(connection.GetUserEnum());
                     auto groupList = IssueListOf<VRO::CGroupEnum>(connection.GetGroupEnum());
                     if (!userList.IsOk() || !groupList.IsOk())
                         return;
                     VRO::TUser user;
                     unsigned int pos = 0;
                     for (bool more = userList->GetFirst(user, pos); more;
                          more = userList->GetNext(user, pos))
                         users.push_back(user);
                     VRO::TGroup group;
                     pos = 0;
                     for (bool more = groupList->GetFirst(group, pos); more;
                          more = groupList->GetNext(group, pos))
                         groups.push_back(group);
                 });
    for (const VRO::TUser& user : users)
    {
        // The row shows more than the name, but the tick goes by the bare name. In the same way a
        // group QA is shown below as "QA [Group]" and ticked by the token "QA".
        VCM::CString text = user.m_strName;
        if (!user.m_strDescription.empty())
            text += VCM::GetBriefDescription(user.m_strDescription, true);
        const int at = m_pList->Append(text);
        if (isToken(user.m_strName))
            m_pList->Check(static_cast<unsigned int>(at));
    }
    for (const VRO::TGroup& group : groups)
    {
        const int at =
            m_pList->Append(VCM::CString().Format(L"%s [Group]", group.m_strName.wc_str()));
        if (isToken(group.m_strName))
            m_pList->Check(static_cast<unsigned int>(at));
    }
}

// More than a getter: with the editor it may write to the server. It does not look at how the
// dialog ended, so it is to be called only after OK, or edits the user cancelled would be sent
// too.
VCM::CString CXRCIssueFieldSelDlg::GetValues()
{
    wxCheckListBox* list = GetCheckList();
    VCM::CString joined;
    for (unsigned int i = 0; list && i < list->GetCount(); ++i)
    {
        if (!list->IsChecked(i))
            continue;
        VCM::CString text = list->GetString(i);
        // Rows of users and groups can carry a description or "[Group]" behind the name, so they
        // go through IssueRowValue before they are joined.
        if (m_tField.ValueType == VDB::kIssueValueUsers)
            text = IssueRowValue(text);
        joined = joined.empty() ? text : VCM::CString(joined + L"|" + text);
    }
    if (m_pEditor && (m_pEditor->GetValuesString() != m_tField.CustomValues ||
                      m_pEditor->GetDefault() != m_tField.DefaultValue))
    {
        // m_tField takes the edits before the call, so another GetValues without further edits
        // finds no difference and sends nothing.
        m_tField.CustomValues = m_pEditor->GetValuesString();
        m_tField.DefaultValue = m_pEditor->GetDefault();
        // Stays 1 if the field list cannot be had, so that case is reported like a failed update.
        // The ticked values are returned either way.
        unsigned char result = 1;
        const VRO::TIssueField field = m_tField;
        RunIssueCall(m_pFactory, L"Updating the issue field...",
                     [&](VRO::CReposView&, VRM::CConnection& connection)
                     {
                         auto fields =
                             IssueListOf<VRO::CIssueFieldEnum>(connection.GetIssueFieldEnum());
                         if (fields.IsOk())
                             result = fields->UpdateIssueField(field);
                     });
        if (result != 0)
            IssueMessage(L"Failed to update issue field values. Please consult the event log "
                         L"for further details.",
                         ISSUE_MSG_WARNING);
    }
    return joined;
}

void CXRCIssueFieldSelDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

} // namespace TARNIX::VWX
