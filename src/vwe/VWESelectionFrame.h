#pragma once

// The form editor of an issue type: the design ("Form Editor") and its XRC text ("XRC") on two
// tabs. The design is the master copy: the text is generated on every entry into its tab, and
// the design is rebuilt from it on the way back.

#include "vcm/VCMString.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXFormEditorMakers.h"
#include "vwx/services/VWXServices.h"

#include <wx/panel.h>

class wxBookCtrlEvent;
class wxNotebook;

namespace TARNIX::VWE
{

class CFrame;

class CSelectionFrame : public wxPanel, public VWX::IWndDetail
{
public:
    CSelectionFrame(wxWindow* parent, VWX::CPerspectivePtr perspective, unsigned int issueTypeId,
                    VWX::CConnectionNodeFactory* factory, VCM::CString issueTypeName);

    void LoadFromXrc(const VCM::CString& text);
    void Populate() override;
    void OnNavigateAway(bool closing) override;
    wxWindow* GetWxWnd() override { return this; }

    CFrame* GetFrame() const { return m_pFrame; }
    VWX::IXRCTextView* GetXRCView() const { return m_pXRCView; }
    wxNotebook* GetNotebook() const { return m_pNotebook; }

private:
    void OnSelectionChanged(wxBookCtrlEvent& event);

    CFrame* m_pFrame = nullptr;              // the "Form Editor" page
    VWX::IXRCTextView* m_pXRCView = nullptr; // the "XRC" page; null without its maker
    wxNotebook* m_pNotebook = nullptr;       // child window
    bool m_bSwitching = false;               // inside a tab switch put back
};

// Registers the form editor's maker (VWXFormEditorMakers.h).
void InstallFormEditor(VWX::CServices& services);

} // namespace TARNIX::VWE
