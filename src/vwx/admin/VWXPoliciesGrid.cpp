#include "vwxadmin/VWXPoliciesGrid.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

constexpr int kPolicyImage = 45;
constexpr long kListStyle = wxLC_REPORT | wxTAB_TRAVERSAL | wxBORDER_SUNKEN;

void WarnPolicy(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

void UseFrameImages(wxListCtrl* list)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxImageList* images = frame->GetImageList())
            list->SetImageList(images, wxIMAGE_LIST_SMALL);
}

// Whether the set holds the policy, read as its value type says.
bool Holds(const VDB::CPolicySet& set, const VDB::TPolicyTypeInfo& info, wxString* shown)
{
    if (info.m_eValueType != VDB::POLICY_VALUE_BOOL)
    {
        VCM::CString text;
        if (!set.GetPolicy(info.m_eType, text))
            return false;
        if (shown)
            *shown = wxString(text.wc_str());
        return true;
    }
    bool value = false;
    if (!set.GetPolicy(info.m_eType, value))
        return false;
    if (shown)
        *shown = value ? L"True" : L"False";
    return true;
}

} // namespace

// ---- the grid ----

wxBEGIN_EVENT_TABLE(CPoliciesGrid, wxListCtrl)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, CPoliciesGrid::OnItemActivated)
        EVT_CONTEXT_MENU(CPoliciesGrid::OnContextMenu) EVT_MENU(CMENU_NEW, CPoliciesGrid::OnNew)
            EVT_MENU(CMENU_DELETE, CPoliciesGrid::OnDelete)
                EVT_MENU(CMENU_PROPERTIES, CPoliciesGrid::OnProperties)
                    EVT_MENU(CPoliciesGrid::CMD_ENABLE, CPoliciesGrid::OnEnable)
                        EVT_MENU(CPoliciesGrid::CMD_DISABLE, CPoliciesGrid::OnDisable)
                            EVT_UPDATE_UI(CMENU_NEW, CPoliciesGrid::OnUpdateAlways)
                                EVT_UPDATE_UI(CMENU_PROPERTIES, CPoliciesGrid::OnUpdateOneSelected)
                                    EVT_UPDATE_UI(CMENU_DELETE,
                                                  CPoliciesGrid::OnUpdateOneOrMoreSelected)
                                        EVT_UPDATE_UI(CPoliciesGrid::CMD_ENABLE,
                                                      CPoliciesGrid::OnUpdateOneOrMoreSelected)
                                            EVT_UPDATE_UI(CPoliciesGrid::CMD_DISABLE,
                                                          CPoliciesGrid::OnUpdateOneOrMoreSelected)
                                                EVT_UPDATE_UI_RANGE(20000, 20393,
                                                                    CPoliciesGrid::OnUpdateOther)
                                                    wxEND_EVENT_TABLE()

                                                        CPoliciesGrid::CPoliciesGrid(
                                                            wxWindow* parent, const wxSize& size,
                                                            const VDB::CPolicySet& set,
                                                            VDB::TPolicyCategory category)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, size, kListStyle), m_oSet(set),
      m_eCategory(category)
{
    UseFrameImages(this);
    InsertColumn(0, L"Policy", wxLIST_FORMAT_LEFT, 250);
    InsertColumn(1, L"Value", wxLIST_FORMAT_LEFT, -1);
    m_oSet.FilterForCategory(category);
    Populate();
}

CPoliciesGrid::~CPoliciesGrid() = default;

VDB::TPolicyType CPoliciesGrid::GetRowType(long row) const
{
    if (row < 0 || row >= m_aRowTypes.GetCount())
        return VDB::POLICY_END;
    return m_aRowTypes[static_cast<int>(row)];
}

void CPoliciesGrid::Populate()
{
    DeleteAllItems();
    m_aRowTypes.RemoveAll();
    long row = 0;
    for (const VDB::TPolicyTypeInfo* info = VDB::s_atPolicyTypeInfos;
         info->m_eType != VDB::POLICY_END; ++info)
    {
        wxString value;
        if (info->m_eCategory != m_eCategory || !Holds(m_oSet, *info, &value))
            continue;
        InsertItem(row, info->m_pszName, kPolicyImage);
        SetItem(row, 1, value);
        m_aRowTypes.Add(info->m_eType);
        ++row;
    }
}

VCM::CArray<long> CPoliciesGrid::SelectedRows() const
{
    VCM::CArray<long> rows;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.Add(row);
    return rows;
}

void CPoliciesGrid::DoNew()
{
    CPolicySelectionDlg dialog(this, m_oSet, m_eCategory);
    if (dialog.ShowModal() != wxID_OK)
        return;
    for (int i = 0; i < dialog.GetPolicyCount(); ++i)
    {
        const VDB::TPolicyType type = dialog.GetPolicy(i);
        if (VDB::CPolicySet::GetPolicyValueType(type) != VDB::POLICY_VALUE_BOOL)
            m_oSet.SetPolicy(type, VDB::CPolicySet::GetStringDefault(type));
        else
            m_oSet.SetPolicy(type, !VDB::CPolicySet::GetBoolDefault(type));
    }
    Populate();
}

void CPoliciesGrid::DoDelete()
{
    const VCM::CArray<long> rows = SelectedRows();
    if (rows.GetCount() == 0)
    {
        WarnPolicy(L"You must select the policies you want to delete");
        return;
    }
    if (wxGetApp().DisplayMessage(L"Are you sure you want to delete the selected policies?",
                                  wxYES_NO | wxICON_QUESTION, nullptr, L"Delete Policies",
                                  L"MsgPoliciesDelete") != wxID_YES)
        return;
    for (int i = 0; i < rows.GetCount(); ++i)
        m_oSet.RemovePolicy(GetRowType(rows[i]));
    Populate();
}

void CPoliciesGrid::DoProperties()
{
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return;
    const VDB::TPolicyType type = GetRowType(row);
    const bool text = VDB::CPolicySet::GetPolicyValueType(type) != VDB::POLICY_VALUE_BOOL;
    bool enabled = false;
    VCM::CString value;
    if (text)
        m_oSet.GetPolicy(type, value);
    else
        m_oSet.GetPolicy(type, enabled);
    CPolicyTypeDescriptionDlg dialog(this, type, enabled, value);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (text)
        m_oSet.SetPolicy(type, value);
    else
        m_oSet.SetPolicy(type, enabled);
    Populate();
}

void CPoliciesGrid::DoEnable(bool enable)
{
    const VCM::CArray<long> rows = SelectedRows();
    for (int i = 0; i < rows.GetCount(); ++i)
    {
        const VDB::TPolicyType type = GetRowType(rows[i]);
        if (VDB::CPolicySet::GetPolicyValueType(type) == VDB::POLICY_VALUE_BOOL)
            m_oSet.SetPolicy(type, enable);
    }
    Populate();
}

wxMenu* CPoliciesGrid::MakeMenu()
{
    auto* menu = new CCommonMenu(this, false, false, false);
    menu->Append(CMD_ENABLE, L"Enable", VCM::CString());
    menu->Append(CMD_DISABLE, L"Disable", VCM::CString());
    menu->AppendSeparator();
    menu->Finalise(CNodePtr(), CNodePtr(), nullptr);
    return menu;
}

void CPoliciesGrid::OnContextMenu(wxContextMenuEvent&)
{
    std::unique_ptr<wxMenu> menu(MakeMenu());
    PopupMenu(menu.get());
}

void CPoliciesGrid::OnItemActivated(wxListEvent&)
{
    DoProperties();
}

void CPoliciesGrid::OnNew(wxCommandEvent&)
{
    DoNew();
}

void CPoliciesGrid::OnDelete(wxCommandEvent&)
{
    DoDelete();
}

void CPoliciesGrid::OnProperties(wxCommandEvent&)
{
    DoProperties();
}

void CPoliciesGrid::OnEnable(wxCommandEvent&)
{
    DoEnable(true);
}

void CPoliciesGrid::OnDisable(wxCommandEvent&)
{
    DoEnable(false);
}

void CPoliciesGrid::OnUpdateAlways(wxUpdateUIEvent& event)
{
    event.Enable(true);
}

void CPoliciesGrid::OnUpdateOneSelected(wxUpdateUIEvent& event)
{
    event.Enable(GetSelectedItemCount() == 1);
}

void CPoliciesGrid::OnUpdateOneOrMoreSelected(wxUpdateUIEvent& event)
{
    event.Enable(GetSelectedItemCount() > 0);
}

void CPoliciesGrid::OnUpdateOther(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

// ---- picking policies to add ----

wxBEGIN_EVENT_TABLE(CPolicySelectionDlg, CDialog) EVT_BUTTON(wxID_OK, CPolicySelectionDlg::OnOK)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, CPolicySelectionDlg::OnItemActivated) wxEND_EVENT_TABLE()

        CPolicySelectionDlg::CPolicySelectionDlg(wxWindow* parent, const VDB::CPolicySet& set,
                                                 VDB::TPolicyCategory category)
    : CDialog(parent, wxID_ANY, L"Select Policies", wxDefaultPosition, wxSize(500, 350),
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox")
{
    m_pList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, kListStyle);
    UseFrameImages(m_pList);
    m_pList->InsertColumn(0, L"Policy", wxLIST_FORMAT_LEFT, 200);
    m_pList->InsertColumn(1, L"Description", wxLIST_FORMAT_LEFT, 400);
    long row = 0;
    for (const VDB::TPolicyTypeInfo* info = VDB::s_atPolicyTypeInfos;
         info->m_eType != VDB::POLICY_END; ++info)
    {
        if (info->m_eCategory != category || Holds(set, *info, nullptr))
            continue;
        m_pList->InsertItem(row, info->m_pszName, kPolicyImage);
        m_pList->SetItem(row, 1, info->m_pszDescription);
        m_aRowTypes.Add(info->m_eType);
        ++row;
    }
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY,
                              L"Please select the policies you want to add to the policyset."));
    box->Add(m_pList, 1, wxEXPAND | wxTOP, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"&OK"));
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0, wxLEFT, 10);
    box->Add(buttons, 0, wxALIGN_CENTER | wxTOP, 10);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(box, 1, wxEXPAND | wxALL, 10);
    SetSizer(outer);
    // Wide enough for both columns whole.
    const wxSize best = GetBestSize();
    SetSize(wxSize(std::max(500, best.x), std::max(350, best.y)));
    Layout();
}

CPolicySelectionDlg::~CPolicySelectionDlg() = default;

void CPolicySelectionDlg::DoOK()
{
    if (m_pList->GetSelectedItemCount() == 0)
    {
        WarnPolicy(L"You must select the policies you want to add");
        return;
    }
    m_aPicked.RemoveAll();
    for (long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = m_pList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (row < m_aRowTypes.GetCount())
            m_aPicked.Add(m_aRowTypes[static_cast<int>(row)]);
    EndModal(wxID_OK);
}

void CPolicySelectionDlg::OnOK(wxCommandEvent&)
{
    DoOK();
}

void CPolicySelectionDlg::OnItemActivated(wxListEvent&)
{
    DoOK();
}

// ---- one policy's value ----

CPolicyTypeDescriptionDlg::CPolicyTypeDescriptionDlg(wxWindow* parent, VDB::TPolicyType type,
                                                     bool& enabled, VCM::CString& value)
    : CDialog(parent, wxID_ANY, L"Policy Setting", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_strValue(value.wc_str()), m_pValue(&value),
      m_bText(VDB::CPolicySet::GetPolicyValueType(type) != VDB::POLICY_VALUE_BOOL)
{
    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* name =
        new wxStaticText(this, wxID_ANY, VDB::CPolicySet::GetPolicyTypeName(type).wc_str());
    wxFont bold = name->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    name->SetFont(bold);
    main->Add(name, 0, wxEXPAND);
    main->Add(
        new wxStaticText(this, wxID_ANY, VDB::CPolicySet::GetPolicyTypeDescription(type).wc_str()),
        0, wxEXPAND | wxTOP, 20);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    if (m_bText)
    {
        auto* field = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                     0, wxGenericValidator(&m_strValue));
        inner->Add(field, 0, wxEXPAND | wxTOP, 20);
    }
    else
    {
        inner->Add(
            new wxStaticText(
                this, wxID_ANY,
                wxString::Format(L"By default this policy is %s.",
                                 VDB::CPolicySet::GetBoolDefault(type) ? L"enabled" : L"disabled")),
            0, wxEXPAND | wxTOP, 20);
        auto* on = new wxRadioButton(this, wxID_ANY, L"&Enable", wxDefaultPosition, wxDefaultSize,
                                     wxRB_GROUP, wxGenericValidator(&enabled));
        inner->Add(on, 0, wxTOP, 20);
        auto* off = new wxRadioButton(this, wxID_ANY, L"&Disable");
        off->SetValue(!enabled);
        inner->Add(off, 0, wxTOP, 10);
    }
    main->Add(inner, 1, wxEXPAND | wxLEFT | wxRIGHT, 20);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"&OK"), 0, wxRIGHT, 10);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"));
    main->Add(buttons, 0, wxALIGN_CENTER | wxTOP, 20);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(main, 1, wxEXPAND | wxALL, 10);
    SetSizerAndFit(outer);
}

CPolicyTypeDescriptionDlg::~CPolicyTypeDescriptionDlg() = default;

bool CPolicyTypeDescriptionDlg::TransferDataFromWindow()
{
    if (!CDialog::TransferDataFromWindow())
        return false;
    if (m_bText)
        *m_pValue = VCM::CString(m_strValue.wc_str());
    return true;
}

} // namespace TARNIX::VWX
