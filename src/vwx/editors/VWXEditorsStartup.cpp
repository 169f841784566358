#include "vwxeditors/VWXEditorsStartup.h"

#include "vwx/VWXFormEditorMakers.h"
#include "vwx/VWXViewMakers.h"
#include "vwxeditors/VWXDiff.h"
#include "vwxeditors/VWXEditor.h"
#include "vwxeditors/VWXScriptEditWnd.h"
#include "vwxeditors/VWXXRCEditWnd.h"

namespace TARNIX::VWX
{

void InstallEditorsWindows()
{
    CViewMakers::SetEditorMaker(&CEditor::Make);
    CViewMakers::SetScriptEditorMaker(&MakeScriptEditor);
    CViewMakers::SetDiffMaker(&CDiff::Make);
    CFormEditorMakers::SetXRCViewMaker(&MakeXRCEditWnd);
}

} // namespace TARNIX::VWX
