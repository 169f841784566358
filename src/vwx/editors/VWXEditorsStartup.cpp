#include "vwxeditors/VWXEditorsStartup.h"

#include "vwx/VWXViewMakers.h"
#include "vwxeditors/VWXEditor.h"

namespace TARNIX::VWX
{

void InstallEditorsWindows()
{
    CViewMakers::SetEditorMaker(&CEditor::Make);
}

} // namespace TARNIX::VWX
