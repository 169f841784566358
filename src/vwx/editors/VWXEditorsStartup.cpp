#include "vwxeditors/VWXEditorsStartup.h"

#include "vwx/VWXFormEditorMakers.h"
#include "vwx/VWXReportOpeners.h"
#include "vwx/VWXTextPreviewCtrl.h"
#include "vwx/VWXViewMakers.h"
#include "vwxeditors/VWXDiff.h"
#include "vwxeditors/VWXEditor.h"
#include "vwxeditors/VWXReportXSLTEditor.h"
#include "vwxeditors/VWXScriptEditWnd.h"
#include "vwxeditors/VWXTextFontSelDlg.h"
#include "vwxeditors/VWXXRCEditWnd.h"

namespace TARNIX::VWX
{

void InstallEditorsWindows()
{
    CViewMakers::SetEditorMaker(&CEditor::Make);
    CViewMakers::SetScriptEditorMaker(&MakeScriptEditor);
    CViewMakers::SetDiffMaker(&CDiff::Make);
    CFormEditorMakers::SetXRCViewMaker(&MakeXRCEditWnd);
    CReportOpeners::Get().m_fEditXSLT = &EditReportXSLT;
    CStyleDialog::Set(
        [](wxWindow* parent, const VCM::CString& title, const VCM::CString& sample,
           VRO::CFontsInfo& style, int pointSize)
        {
            CTextFontSelDlg dialog(parent, title, sample, style, pointSize);
            if (dialog.ShowModal() != wxID_OK)
                return false;
            style = dialog.GetFonts();
            return true;
        });
}

} // namespace TARNIX::VWX
