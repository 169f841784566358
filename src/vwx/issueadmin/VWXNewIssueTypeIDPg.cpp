// The reference format page of the new issue type wizard.

#include "vcm/VCMProperties.h"
#include "vdb/VDBIssueRecord.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBServerTables.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROConnectionProxy.h"
#include "vwxissueadmin/VWXIssueAdminCommon.h"
#include "vwxissueadmin/VWXNewIssueTypeWizard.h"

#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace TARNIX::VWX
{

namespace
{

// Ties the Add button to OnAdd through the event table.
constexpr int kAddPlaceholder = 5002;

// The labels of the placeholder table, in its order.
wxArrayString PlaceholderLabels()
{
    wxArrayString labels;
    // The table ends at the row whose token is null. No row may be skipped or sorted here, since
    // OnAdd uses the position of the chosen label as an index into the same table.
    for (const VDB::TIssueRecord::TPlaceholder* row = VDB::TIssueRecord::s_aPlaceholders;
         row->m_pszToken; ++row)
        labels.Add(row->m_pszLabel);
    return labels;
}

} // namespace

wxBEGIN_EVENT_TABLE(CNewIssueTypeIDPg, CWizardPage)
    EVT_BUTTON(kAddPlaceholder, CNewIssueTypeIDPg::OnAdd)
        EVT_TEXT(wxID_ANY, CNewIssueTypeIDPg::OnTextUpdated) wxEND_EVENT_TABLE()

            CNewIssueTypeIDPg::CNewIssueTypeIDPg(CNewIssueTypeWizard* wizard)
    : CWizardPage(wizard, L"Select Issue ID Format",
                  L"How would you like issue IDs to be formatted?"),
      m_pWizard(wizard)
{
    // User and host serve the example text only, so the page also works without a connection.
    if (VRM::CConnectionProxy* proxy = wizard->GetConnection())
    {
        m_strUser = proxy->GetServerInfo().GetUsername();
        m_strHost = proxy->GetServerInfo().GetHostname();
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"When an issue is created it is given an ID from which it is "
                                L"identified. This ID can be\ncustomised by editing the field "
                                L"below, or adding a placeholder with the 'Add' button."));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_pFormat = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1), 0,
                               wxDefaultValidator, L"txtFormat");
    row->Add(m_pFormat);
    row->Add(new wxButton(this, kAddPlaceholder, L"&Add"), 0, wxLEFT, 10);
    m_pExample = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  0, L"lblExample");
    row->Add(m_pExample, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    sizer->Add(row, 0, wxEXPAND | wxTOP, 20);
    wxString list = L"Placeholders include:";
    for (const VDB::TIssueRecord::TPlaceholder* one = VDB::TIssueRecord::s_aPlaceholders;
         one->m_pszToken; ++one)
        list = wxString::Format(L"%s\n    %s (%s)", list, one->m_pszLabel, one->m_pszToken);
    sizer->Add(new wxStaticText(this, wxID_ANY, list, wxDefaultPosition, wxDefaultSize, 0,
                                L"lblPlaceholders"),
               1, wxEXPAND | wxTOP, 20);
    SetSizer(sizer);
    Layout();
    // The question is held in a replaceable function, so OnAdd does not depend on a modal dialog.
    // An empty optional means the user cancelled.
    m_fnChoose = [this](const wxArrayString& labels) -> std::optional<int>
    {
        wxSingleChoiceDialog dialog(this, L"Which placeholder would you like to append?",
                                    L"Select placeholder", labels);
        if (dialog.ShowModal() != wxID_OK)
            return std::nullopt;
        return dialog.GetSelection();
    };
}

// The next page depends on the choice made on the intro page, with the template tested before the
// copy. When neither applies, the format is the last thing asked and the farewell page follows.
CWizardPage* CNewIssueTypeIDPg::GetNext()
{
    if (m_pWizard->GetIntroPg()->CreateFromTemplate())
        return m_pWizard->GetTemplateSelPg();
    if (m_pWizard->GetIntroPg()->CreateFromCopy())
        return m_pWizard->GetCopyTypeSelPg();
    return m_pWizard->GetFarewellPg();
}

bool CNewIssueTypeIDPg::OnEnter(CWizard::TDirection direction)
{
    // The default is rebuilt on each forward entry until the user edits it, so going back to
    // rename the type also updates the format. A type named "Bug" gives "Bug/$n".
    if (direction == CWizard::DIRECTION_FORWARD && !m_bEdited)
    {
        // SetValue raises a text event at once, and OnTextUpdated would take it for an edit by the
        // user. The flag must be set around the call, or the default would never be refreshed
        // again.
        m_bSettingDefault = true;
        m_pFormat->SetValue(
            wxString::Format(L"%s/$n", wxString(m_pWizard->GetNamePg()->GetTypeName())));
        m_bSettingDefault = false;
        m_bEdited = false;
    }
    return true;
}

bool CNewIssueTypeIDPg::OnExit(CWizard::TDirection direction)
{
    // Only moving forward needs a format; going back with an empty box is allowed.
    if (direction == CWizard::DIRECTION_FORWARD && m_pFormat->GetValue().IsEmpty())
    {
        AdminRefuse(L"You must specify an issue ID format");
        return false;
    }
    return true;
}

VCM::CString CNewIssueTypeIDPg::GetFormat() const
{
    return VCM::CString(m_pFormat->GetValue());
}

// Replaces the clock for the example with a given time and redraws it at once. The handler ignores
// its event argument, so a blank event will do.
void CNewIssueTypeIDPg::SetExampleTime(const std::tm& when)
{
    m_oWhen = when;
    wxCommandEvent again;
    OnTextUpdated(again);
}

void CNewIssueTypeIDPg::OnTextUpdated(wxCommandEvent&)
{
    // A text event can arrive while the page is still being built, before both controls exist.
    if (!m_pFormat || !m_pExample)
        return;
    // Sample counters: the tenth issue of the type here, the 15th of all, user 1 with 5 issues.
    VDB::TIssueTypeReposRecord counters;
    counters.NextIssueNo = 10;
    // The two arrays run in parallel: entry 0 says that user 1 has 5 as the next number.
    counters.anNextIssueUser.Add(1);
    counters.anNextIssueNo.Add(5);
    VDB::TIssueTypeRecord type;
    type.IssueRefFormat = VCM::CString(m_pFormat->GetValue());
    type.SetGlobalIssueNo(15);
    VCM::CProperties values;
    VDB::CIterator<VDB::TIssueFieldRecord> fields;
    std::tm when{};
    if (m_oWhen)
        when = *m_oWhen;
    else
    {
        const std::time_t now = std::time(nullptr);
        // The _r form writes into the local struct instead of the C library's shared buffer.
        localtime_r(&now, &when);
    }
    // The example comes from GetNewIssueRef working on throwaway records, with no field values
    // supplied, so typing here uses up no real issue number.
    const VCM::CString reference =
        counters.GetNewIssueRef(type, m_strUser, m_strHost, 1, 15, values, fields, &when);
    m_pExample->SetLabel(wxString::Format(L"e.g. '%s'", wxString(reference)));
    if (!m_bSettingDefault)
        m_bEdited = true;
}

void CNewIssueTypeIDPg::OnAdd(wxCommandEvent&)
{
    // A missing chooser is treated like a cancelled one. The range test protects the table access
    // below from an index such as wxNOT_FOUND.
    const std::optional<int> chosen = m_fnChoose ? m_fnChoose(PlaceholderLabels()) : std::nullopt;
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(PlaceholderLabels().GetCount()))
        return;
    // The token goes at the end of the text, not at the cursor. SetValue raises the text event,
    // which refreshes the example and marks the format as edited, so the default no longer
    // overwrites it.
    m_pFormat->SetValue(m_pFormat->GetValue() +
                        VDB::TIssueRecord::s_aPlaceholders[*chosen].m_pszToken);
}

} // namespace TARNIX::VWX
