#pragma once

// The properties of one form element in a property grid. OK checks that the element's field
// is not shown by another element, applies the edited bag and records the change for undo.

#include "vwe/VWECtrlBase.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"

#include <memory>

class wxPropertyGrid;

namespace TARNIX::VWE
{

class CFrame;

class CPropertiesDlg : public VWX::CDialog
{
public:
    CPropertiesDlg(CFrame* frame, CCtrlBase* element);
    ~CPropertiesDlg() override;

    // Whether element or one below it, other than the one of excludedId, shows field and may
    // not share it.
    static bool IsFieldBeingUsed(CCtrlBase* element, const VCM::CString& field, int excludedId);
    wxPropertyGrid* GetGrid() const { return m_pGrid; }

private:
    void OnOk(wxCommandEvent& event);

    CFrame* m_pFrame;                             // also the parent
    CCtrlBase* m_pElement;                        // the element edited
    CProperties m_oBag;                           // its properties, edited in place by OK
    wxPropertyGrid* m_pGrid = nullptr;            // child window
    std::unique_ptr<VWX::CDlgConfig> m_pSettings; // geometry under "XRCCtrlProps"

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWE
