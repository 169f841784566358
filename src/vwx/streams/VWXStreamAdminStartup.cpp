#include "vwx/VWXStreamOpeners.h"
#include "vwxstreams/VWXMoveStreamDlg.h"
#include "vwxstreams/VWXStreamPropSheet.h"
#include "vwxstreams/VWXStreamWizard.h"
#include "vwxstreams/VWXStreamsStartup.h"

namespace TARNIX::VWX
{

void InstallStreamAdministration()
{
    CStreamOpeners::s_fNewStream = [](wxWindow* parent, VRO::CReposViewProxy* repos,
                                      unsigned int folderID, bool folder, bool offerImport,
                                      bool& createdWorkspace)
    {
        CStreamWizard wizard(parent, repos, folderID, folder, offerImport);
        const bool created = wizard.Run();
        createdWorkspace = wizard.CreatedWorkspace();
        return created;
    };
    CStreamOpeners::s_fStreamFrom =
        [](wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& stream)
    {
        CStreamWizard wizard(parent, repos, stream, VCM::CString());
        return wizard.Run();
    };
    CStreamOpeners::s_fMoveStream =
        [](wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& stream)
    {
        CMoveStreamDlg dialog(parent, repos, stream);
        return dialog.ShowModal();
    };
    CStreamOpeners::s_fStreamProperties =
        [](wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& stream)
    {
        CStreamPropSheet sheet(parent, repos, stream);
        return sheet.RunPropertySheet();
    };
    CStreamOpeners::s_fDeleteQuestion = [](wxWindow* parent, const VCM::CString& name)
    {
        CDeleteStreamDlg dialog(parent, name);
        return dialog.ShowModal();
    };
}

} // namespace TARNIX::VWX
