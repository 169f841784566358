#include "vwxadmin/VWXCustomActionDlgs.h"

#include "vcm/VCMResources.h"
#include "vwx/app/VWXApplication.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

const wchar_t* const kActionResource = L"CustomActionPropDlg";
const wchar_t* const kPropResource = L"CustomPropPropDlg";
constexpr unsigned int kAvailabilityItems = 5;

void RefuseName(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_ERROR, nullptr, VCM::CString(), VCM::CString());
}

// Loads the layout into the dialog; binds OK, Cancel and Escape to the handlers.
template <class TDialog>
bool LoadLayout(TDialog* dialog, wxWindow* parent, const wchar_t* resource)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(resource)) ||
        !resources->LoadDialog(dialog, parent, resource))
        return false;
    if (wxWindow* ok = dialog->FindWindow(XRCID("btnOK")))
        dialog->SetAffirmativeId(ok->GetId());
    if (wxWindow* cancel = dialog->FindWindow(XRCID("btnCancel")))
        dialog->SetEscapeId(cancel->GetId());
    return true;
}

void BindAscii(wxWindow* dialog, const char* name, wxString* value)
{
    if (auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID(name))))
        field->SetValidator(wxTextValidator(wxFILTER_ASCII, value));
}

} // namespace

// ---- one custom action ----

CCustomActionPropDlg::CCustomActionPropDlg(wxWindow* parent, const VRO::TCustomAction& action)
    : m_strName(action.m_strName), m_oConfig(kActionResource, 0, 0)
{
    m_bLoaded = LoadLayout(this, parent, kActionResource);
    if (!m_bLoaded)
        return;
    BindAscii(this, "edtName", &m_strName);
    m_pAvailability = dynamic_cast<wxCheckListBox*>(FindWindow(XRCID("chkAvailability")));
    if (m_pAvailability)
        for (unsigned int i = 0; i < kAvailabilityItems && i < m_pAvailability->GetCount(); ++i)
            m_pAvailability->Check(i, (action.m_nAvailability & (1u << i)) != 0);
    Bind(wxEVT_BUTTON, &CCustomActionPropDlg::OnOK, this, XRCID("btnOK"));
    Bind(wxEVT_BUTTON, &CCustomActionPropDlg::OnCancel, this, XRCID("btnCancel"));
    m_oConfig.Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_SMALL);
}

CCustomActionPropDlg::~CCustomActionPropDlg()
{
    if (m_bLoaded)
        m_oConfig.Finalise(static_cast<wxTopLevelWindow*>(this));
    wxXmlResource::Get()->Unload(VCM::CResourcePath(kActionResource));
}

unsigned int CCustomActionPropDlg::GetAvailabilityBitset() const
{
    if (!m_pAvailability)
        return 0;
    unsigned int bits = 0;
    for (unsigned int i = 0; i < kAvailabilityItems && i < m_pAvailability->GetCount(); ++i)
        if (m_pAvailability->IsChecked(i))
            bits |= 1u << i;
    return bits;
}

void CCustomActionPropDlg::OnOK(wxCommandEvent&)
{
    if (!Validate() || !TransferDataFromWindow())
        return;
    if (m_strName.empty())
    {
        RefuseName(L"You must specify a name for the custom action");
        return;
    }
    EndModal(wxID_OK);
}

void CCustomActionPropDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

// ---- one custom property ----

CCustomPropPropDlg::CCustomPropPropDlg(wxWindow* parent, const VRO::TCustomAction& property)
    : m_strName(property.m_strName), m_strValue(property.m_strValue), m_oConfig(kPropResource, 0, 0)
{
    m_bLoaded = LoadLayout(this, parent, kPropResource);
    if (!m_bLoaded)
        return;
    BindAscii(this, "edtName", &m_strName);
    BindAscii(this, "edtValue", &m_strValue);
    Bind(wxEVT_BUTTON, &CCustomPropPropDlg::OnOK, this, XRCID("btnOK"));
    Bind(wxEVT_BUTTON, &CCustomPropPropDlg::OnCancel, this, XRCID("btnCancel"));
    m_oConfig.Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_SMALL);
}

CCustomPropPropDlg::~CCustomPropPropDlg()
{
    if (m_bLoaded)
        m_oConfig.Finalise(static_cast<wxTopLevelWindow*>(this));
    wxXmlResource::Get()->Unload(VCM::CResourcePath(kPropResource));
}

void CCustomPropPropDlg::OnOK(wxCommandEvent&)
{
    if (!Validate() || !TransferDataFromWindow())
        return;
    if (m_strName.empty())
    {
        RefuseName(L"You must specify a name for the custom property");
        return;
    }
    EndModal(wxID_OK);
}

void CCustomPropPropDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

} // namespace TARNIX::VWX
