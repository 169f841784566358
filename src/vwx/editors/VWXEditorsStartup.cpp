/*
 * Fills the slots of the shared services with the editors' functions, so that code knowing only a
 * slot can open these windows without including their headers. Each assignment replaces what the
 * slot held before.
 */
#include "vwxeditors/VWXEditorsStartup.h"

#include "vwx/controls/VWXTextPreviewCtrl.h"
#include "vwx/services/VWXFormEditorMakers.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxeditors/VWXDiff.h"
#include "vwxeditors/VWXEditor.h"
#include "vwxeditors/VWXReportXSLTEditor.h"
#include "vwxeditors/VWXScriptEditWnd.h"
#include "vwxeditors/VWXTextFontSelDlg.h"
#include "vwxeditors/VWXXRCEditWnd.h"

namespace TARNIX::VWX
{

void InstallEditorsWindows(CServices& services)
{
    services.Get<CViewMakers>().m_fEditor = &CEditor::Make;
    services.Get<CViewMakers>().m_fScriptEditor = &MakeScriptEditor;
    services.Get<CViewMakers>().m_fDiff = &CDiff::Make;
    services.Get<CFormEditorMakers>().m_fXRCView = &MakeXRCEditWnd;
    services.Get<CReportOpeners>().m_fEditXSLT = &EditReportXSLT;
    // The dialog is modal and lives only for the call. The chosen fonts are assigned to the
    // caller's style only after OK, and the result tells the caller whether that happened.
    services.Get<CStyleDialogRunner>().m_fRunner = [](wxWindow* parent, const VCM::CString& title,
                                                      const VCM::CString& sample,
                                                      VRO::CFontsInfo& style, int pointSize)
    {
        CTextFontSelDlg dialog(parent, title, sample, style, pointSize);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        style = dialog.GetFonts();
        return true;
    };
}

} // namespace TARNIX::VWX
