#include "vwxworkspace/VWXConsistencyFilters.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vcm/VCMResources.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxworkspace/VWXConsistencyFilterSets.h"
#include "vwxworkspace/VWXConsistencyWizard.h"
#include "vwxworkspace/VWXFileSelectionDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/tokenzr.h>
#include <wx/xrc/xmlres.h>

#include <set>

namespace TARNIX::VWX
{

namespace
{

VCM::CString FiltersHelp()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_CONSISTENCY, 3,
                                            VCM::CString());
}

void WarnFilters(wxWindow* parent, const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, MSGBOX_WARNING, parent, VCM::CString(), VCM::CString());
}

} // namespace

// ---- the list ----

CConsistencyFiltersCtrl::CConsistencyFiltersCtrl(wxWindow* parent, unsigned int workspaceID,
                                                 bool include)
    : m_bInclude(include), m_nWorkspaceID(workspaceID)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!(resources->Load(VCM::CResourcePath(L"CheckConsistencyFilterCtrl")) &&
          resources->LoadPanel(this, parent, L"CheckConsistencyFilterCtrl")))
        Create(parent);
    m_pFilters = dynamic_cast<wxListBox*>(FindWindow(XRCID("lstFilters")));
    Bind(wxEVT_BUTTON, &CConsistencyFiltersCtrl::OnNewFilter, this, XRCID("btnAdd"));
    Bind(wxEVT_BUTTON, &CConsistencyFiltersCtrl::OnUpdateFilter, this, XRCID("btnUpdate"));
    Bind(wxEVT_BUTTON, &CConsistencyFiltersCtrl::OnDeleteFilter, this, XRCID("btnDelete"));
    Bind(wxEVT_BUTTON, &CConsistencyFiltersCtrl::OnSaveFilter, this, XRCID("btnSave"));
    Bind(wxEVT_BUTTON, &CConsistencyFiltersCtrl::OnLoadFilter, this, XRCID("btnLoad"));
    Bind(wxEVT_LISTBOX_DCLICK, &CConsistencyFiltersCtrl::OnDblClickFilter, this);
    Bind(wxEVT_UPDATE_UI, &CConsistencyFiltersCtrl::OnUpdateUIUpdateFilter, this,
         XRCID("btnUpdate"));
    Bind(wxEVT_UPDATE_UI, &CConsistencyFiltersCtrl::OnUpdateUIDeleteFilter, this,
         XRCID("btnDelete"));
}

void CConsistencyFiltersCtrl::Initialise()
{
    VCM::CArray<VCM::CFilePath> filters;
    VRO::COptionsConfig().GetConsistencyFilters(m_nWorkspaceID, m_bInclude, filters);
    SetFilters(filters);
}

void CConsistencyFiltersCtrl::SetFilters(const VCM::CArray<VCM::CFilePath>& filters)
{
    if (!m_pFilters)
        return;
    m_pFilters->Clear();
    for (int i = 0; i < filters.GetCount(); ++i)
        m_pFilters->Append(filters[i].GeneratePath(L'/', false));
}

void CConsistencyFiltersCtrl::ParseLine(const VCM::CString& line,
                                        VCM::CArray<VCM::CFilePath>& filters)
{
    wxStringTokenizer pieces(line, L",;", wxTOKEN_RET_EMPTY_ALL);
    while (pieces.HasMoreTokens())
    {
        const VCM::CString piece = pieces.GetNextToken();
        // An empty piece ("a,,b") would be a pattern that matches nothing: in an include
        // list it would hide every new file.
        if (piece.empty())
            continue;
        VCM::CFilePath path;
        try
        {
            if (!path.Parse(piece.wc_str(), -1, false) || path.GetItemCount() == 0)
                continue;
        }
        catch (const EBaseException&)
        {
            continue;
        }
        filters.Add(path.InitPatternForMatchWild(true));
    }
}

void CConsistencyFiltersCtrl::GetFilters(VCM::CArray<VCM::CFilePath>& filters) const
{
    filters.RemoveAll();
    if (!m_pFilters)
        return;
    for (unsigned int i = 0; i < m_pFilters->GetCount(); ++i)
        ParseLine(m_pFilters->GetString(i), filters);
}

void CConsistencyFiltersCtrl::Finalise()
{
    VCM::CArray<VCM::CFilePath> filters;
    GetFilters(filters);
    VRO::COptionsConfig().SetConsistencyFilters(m_nWorkspaceID, m_bInclude, filters);
}

bool CConsistencyFiltersCtrl::IsValidSetName(const VCM::CString& name)
{
    return !name.empty() && name.find(L'/') == VCM::CString::npos;
}

int CConsistencyFiltersCtrl::SelectedCount() const
{
    if (!m_pFilters)
        return 0;
    wxArrayInt selections;
    return m_pFilters->GetSelections(selections);
}

void CConsistencyFiltersCtrl::OnNewFilter(wxCommandEvent&)
{
    if (!m_pFilters)
        return;
    CConsistencyFilterAddDlg dialog(this, m_bInclude);
    if (dialog.RunPropertySheet() != wxID_OK)
        return;
    wxStringTokenizer pieces(dialog.GetFilter(), L",", wxTOKEN_STRTOK);
    while (pieces.HasMoreTokens())
        m_pFilters->Append(pieces.GetNextToken());
}

void CConsistencyFiltersCtrl::OnUpdateFilter(wxCommandEvent&)
{
    UpdateFilter();
}

void CConsistencyFiltersCtrl::UpdateFilter()
{
    if (!m_pFilters)
        return;
    wxArrayInt selections;
    if (m_pFilters->GetSelections(selections) != 1)
        return;
    wxTextEntryDialog entry(this, L"Please enter the filter ( e.g. **\\*.cpp, src\\**\\file?.* )",
                            L"Tarnix", m_pFilters->GetString(selections[0]), wxOK | wxCANCEL);
    if (entry.ShowModal() == wxID_OK)
        m_pFilters->SetString(selections[0], entry.GetValue());
}

void CConsistencyFiltersCtrl::OnDblClickFilter(wxCommandEvent& event)
{
    if (!m_pFilters || event.GetInt() < 0)
        return;
    m_pFilters->SetSelection(wxNOT_FOUND);
    m_pFilters->SetSelection(event.GetInt());
    UpdateFilter();
}

void CConsistencyFiltersCtrl::OnDeleteFilter(wxCommandEvent&)
{
    if (!m_pFilters)
        return;
    wxArrayInt selections;
    m_pFilters->GetSelections(selections);
    std::set<int, std::greater<int>> order(selections.begin(), selections.end());
    for (int index : order)
        m_pFilters->Delete(static_cast<unsigned int>(index));
}

void CConsistencyFiltersCtrl::OnSaveFilter(wxCommandEvent&)
{
    wxTextEntryDialog entry(this, L"What is the name for this set of filters?", L"Tarnix",
                            wxString(), wxOK | wxCANCEL | wxCENTRE);
    for (;;)
    {
        if (entry.ShowModal() != wxID_OK)
            return;
        const VCM::CString name = entry.GetValue().Strip(wxString::both);
        // The name is a key of the options file: "/" would file it in a group of its own or
        // over another option.
        if (!IsValidSetName(name))
        {
            WarnFilters(this, L"A filter set needs a name, without '/'.");
            continue;
        }
        if (!CConsistencyFilterSetSelectionGenPg::AskReplace(this, m_bInclude, name))
            continue;
        VCM::CArray<VCM::CFilePath> filters;
        GetFilters(filters);
        VRO::COptionsConfig().AddFilterSet(m_bInclude, name, filters);
        return;
    }
}

void CConsistencyFiltersCtrl::OnLoadFilter(wxCommandEvent&)
{
    CConsistencyFilterSetSelectionDlg dialog(this, m_bInclude);
    if (dialog.RunPropertySheet() != wxID_OK)
        return;
    VCM::CArray<VCM::CFilePath> filters;
    VRO::COptionsConfig().GetFilterSet(m_bInclude, dialog.GetSelectedFilterName(), filters);
    SetFilters(filters);
}

void CConsistencyFiltersCtrl::OnUpdateUIUpdateFilter(wxUpdateUIEvent& event)
{
    event.Enable(SelectedCount() == 1);
}

void CConsistencyFiltersCtrl::OnUpdateUIDeleteFilter(wxUpdateUIEvent& event)
{
    event.Enable(SelectedCount() > 0);
}

// ---- the sheet ----

CConsistencyFiltersPg::CConsistencyFiltersPg(CConsistencyFiltersPropSheet* sheet,
                                             unsigned int workspaceID, bool include)
    : CPropertySheetPageBase(sheet, L"CheckConsistencyFilterPg")
{
    m_pCtrl = new CConsistencyFiltersCtrl(this, workspaceID, include);
    if (FindWindow(XRCID("frgFilters")))
        CWindow::AttachCtrl(L"frgFilters", m_pCtrl);
    else
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pCtrl, 1, wxEXPAND);
        SetSizer(sizer);
    }
    m_pCtrl->Initialise();
}

void CConsistencyFiltersPg::DoOk()
{
    m_pCtrl->Finalise();
}

bool CConsistencyFiltersPg::GetHelpLocation(VCM::CString& location)
{
    location = FiltersHelp();
    return true;
}

CConsistencyFiltersPropSheet::CConsistencyFiltersPropSheet(wxWindow* parent,
                                                           unsigned int workspaceID)
    : CTreeBookPropertySheet(parent, L"Specify which Files to Include/Exclude",
                             FiltersHelp().wc_str(), L"ConsistencyFiltersPropSheet", 14,
                             CDlgConfig::SIZE_MEDIUM)
{
    m_pInclude = new CConsistencyFiltersPg(this, workspaceID, true);
    AddPage(m_pInclude, L"Include Filters", true);
    m_pExclude = new CConsistencyFiltersPg(this, workspaceID, false);
    AddPage(m_pExclude, L"Exclude Filters", false);
}

// ---- the add dialog ----

CConsistencyFilterAddGenPg::CConsistencyFilterAddGenPg(CConsistencyFilterAddDlg* sheet,
                                                       bool include)
    : CPropertySheetPageBase(sheet, L"FilterAddDlg"), m_bInclude(include)
{
    m_pExtension = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("btnExtension")));
    m_pFolder = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("btnFolder")));
    m_pExpression = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("btnExpression")));
    if (m_pExtension)
        m_pExtension->SetLabel(include ? L"Include files with this extension:"
                                       : L"Exclude files with this extension:");
    if (m_pFolder)
        m_pFolder->SetLabel(include ? L"Include files within this folder:"
                                    : L"Exclude files within this folder:");
    if (m_pExpression)
        m_pExpression->SetLabel(include ? L"Include files matching this regular expression:"
                                        : L"Exclude files matching this regular expression:");
    for (const char* name : {"btnExtension", "btnFolder", "btnExpression"})
        Bind(wxEVT_RADIOBUTTON, &CConsistencyFilterAddGenPg::OnRadioBtn, this, XRCID(name));
}

void CConsistencyFilterAddGenPg::OnCreateControls()
{
    // The layout selects the extension first with its field enabled; the radios keep it so.
    EnableDisableFields();
    if (wxWindow* field = FindWindow(XRCID("edtExtension")))
        if (field->IsEnabled())
            field->SetFocus();
}

void CConsistencyFilterAddGenPg::OnRadioBtn(wxCommandEvent&)
{
    EnableDisableFields();
}

void CConsistencyFilterAddGenPg::EnableDisableFields()
{
    const std::pair<wxRadioButton*, const char*> pairs[] = {
        {m_pExtension, "edtExtension"}, {m_pFolder, "edtFolder"}, {m_pExpression, "edtExpression"}};
    for (const auto& [radio, name] : pairs)
        if (wxWindow* field = FindWindow(XRCID(name)))
            field->Enable(radio && radio->GetValue());
}

VCM::CString CConsistencyFilterAddGenPg::FieldText(const char* name) const
{
    auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(name)));
    return field ? VCM::CString(field->GetValue()) : VCM::CString();
}

VCM::CString CConsistencyFilterAddGenPg::GetFilter() const
{
    VCM::CString filter;
    if (m_pExtension && m_pExtension->GetValue() && FindWindow(XRCID("edtExtension")))
        filter.Format(L"**%c*.%s", L'/', FieldText("edtExtension").wc_str());
    else if (m_pFolder && m_pFolder->GetValue() && FindWindow(XRCID("edtFolder")))
        filter.Format(L"**%c%s%c**", L'/', FieldText("edtFolder").wc_str(), L'/');
    else if (m_pExpression && m_pExpression->GetValue() && FindWindow(XRCID("edtExpression")))
        filter = FieldText("edtExpression");
    return filter;
}

bool CConsistencyFilterAddGenPg::OnOk()
{
    if (m_pExtension && m_pExtension->GetValue())
    {
        const VCM::CString extension = FieldText("edtExtension");
        for (wxUniChar c : extension)
            if (!wxIsalpha(c))
            {
                WarnFilters(this,
                            L"An extension must only contains characters (e.g. 'txt', 'doc' or "
                            L"'c').");
                return false;
            }
    }
    else if (m_pFolder && m_pFolder->GetValue())
    {
        // A list line is split at "," and ";": a folder name holding one would become two
        // patterns that match other folders.
        if (FieldText("edtFolder").find_first_of(L",;") != VCM::CString::npos)
        {
            WarnFilters(this, L"A folder name must not contain ',' or ';'.");
            return false;
        }
    }
    return true;
}

CConsistencyFilterAddDlg::CConsistencyFilterAddDlg(wxWindow* parent, bool include)
    : CPropertySheetBase(parent, L"Add Filter", FiltersHelp().wc_str(), L"FilterAddDlg", 13,
                         CDlgConfig::SIZE_SMALL)
{
    m_pPage = new CConsistencyFilterAddGenPg(this, include);
    m_pPage->SetSize(100, 100);
    AddPage(m_pPage, L"General", true);
}

void InstallConsistencyFilters(CServices& services)
{
    services.Get<CConsistencyWizardOpeners>().m_fFilters =
        [](wxWindow* parent, unsigned int workspaceID)
    {
        CConsistencyFiltersPropSheet sheet(parent, workspaceID);
        sheet.RunPropertySheet();
    };
    services.Get<CFileSelectionDlgOpeners>().m_fFilterSheet = [](wxWindow* parent)
    {
        CConsistencyFiltersPropSheet sheet(parent, 0xFFFFFFFFu);
        sheet.RunPropertySheet();
    };
}

} // namespace TARNIX::VWX
