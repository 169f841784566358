#include "vwxeditors/VWXEditorsStartup.h"

#include "vwx/VWXViewMakers.h"
#include "vwxeditors/VWXDiff.h"
#include "vwxeditors/VWXEditor.h"
#include "vwxeditors/VWXScriptEditWnd.h"

namespace TARNIX::VWX
{

void InstallEditorsWindows()
{
    CViewMakers::SetEditorMaker(&CEditor::Make);
    CViewMakers::SetScriptEditorMaker(&MakeScriptEditor);
    CViewMakers::SetDiffMaker(&CDiff::Make);
}

} // namespace TARNIX::VWX
