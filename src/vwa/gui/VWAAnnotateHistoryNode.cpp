/*
 * Passes annotate data from a perspective's node to the frame that displays it, and registers the
 * functions through which annotations are opened. A node starts out owning its data; the first
 * GetDisplayWnd call moves that ownership to a new frame, and later calls return null.
 * InstallAnnotateWindows fills in the node maker and the two openers, so it has to run before
 * those services are used to open an annotation.
 */
#include "vwagui/VWAAnnotateHistoryNode.h"

#include "vcm/VCMFileUtils.h"
#include "vwa/VWAFileData.h"
#include "vwagui/VWAAnnotateFrame.h"
#include "vwagui/VWARevisionAnnotateRequest.h"
#include "vwagui/VWAWSAnnotateRequest.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXAnnotateOpener.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

CAnnotateHistoryNode::CAnnotateHistoryNode(CReposNodeFactory* factory, const VCM::CFilePath& path,
                                           const VWA::CFileData* data)
    : CNode(NODE_ANNOTATE_HISTORY, factory, IMAGE_NONE, IMAGE_NONE, L"Tarnix Annotate",
            NODE_PROP_CAN_OPEN),
      m_pReposFactory(factory), m_oPath(path), m_pData(data)
{
}

// The pointer is null once a frame has the data, and deleting null does nothing. The delete needs
// the complete CFileData type, which the header only declares, so VWAFileData.h is included here.
CAnnotateHistoryNode::~CAnnotateHistoryNode()
{
    // Data never handed to a window is still the node's.
    delete m_pData;
}

int CAnnotateHistoryNode::GetDisplayWndType()
{
    return IWndDetail::WND_ANNOTATE;
}

VCM::CString CAnnotateHistoryNode::TitleFor(const VCM::CFilePath& path)
{
    VCM::CString title;
    title.Format(L"Tarnix Annotate - [%s]", VCM::GetShortPath(path.GeneratePath(), 50, L'/'));
    return title;
}

IWndDetail* CAnnotateHistoryNode::GetDisplayWnd(CPerspectivePtr perspective, IWndDetail*,
                                                unsigned int)
{
    if (!m_pData)
        return nullptr;
    SetTitle(TitleFor(m_oPath));
    // Without a perspective the new frame becomes a child of the application's visible frame.
    wxWindow* parent = perspective.GetPerspective() ? perspective->GetContainingWnd()
                                                    : wxGetApp().GetVisibleFrame();
    // With no application object or no main frame, the tool bar gets the small images.
    CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    const bool large = frame && frame->GetToolbarStatus() == TOOLBAR_LARGE;
    VWA::CFileData* data = const_cast<VWA::CFileData*>(m_pData);
    // Cleared because the frame takes over ownership; otherwise the destructor would delete data
    // that is still on display.
    m_pData = nullptr;
    return new VWA::CFrameTarnixAnnotate(parent, perspective, data, large, m_pReposFactory);
}

void InstallAnnotateWindows(CServices& services)
{
    services.Get<CReposNodeMakers>().SetNodeMaker<VCM::CFilePath, const VWA::CFileData*>(
        NODE_ANNOTATE_HISTORY, [](CReposNodeFactory& factory, const VCM::CFilePath& path,
                                  const VWA::CFileData* const& data)
        { return MadeNode(new CAnnotateHistoryNode(&factory, path, data)); });
    services.Get<CWorkspaceAnnotateOpener>().m_fOpener =
        [](const VCM::TObjectRef<VRW::CWorkspace>& workspace, unsigned int fileID,
           const VCM::CFilePath& path, bool ignoreWhitespace, bool ignoreCase,
           CReposNodeFactory* factory, CPerspectivePtr perspective, wxWindow* parent)
    {
        // Callers learn only whether a non-null result came back, not the pointer itself.
        return ShowWorkspaceAnnotation(workspace, fileID, path, ignoreWhitespace, ignoreCase,
                                       factory, perspective, parent) != nullptr;
    };
    services.Get<CRevisionAnnotateOpener>().m_fOpener =
        [](CReposNodeFactory* factory, unsigned int streamID, unsigned int fileID,
           unsigned int revision, const VCM::CFilePath& path, const VCM::CString& localFile,
           const VDB::TMIMERecord& type, CPerspectivePtr perspective)
    {
        return ShowRevisionAnnotation(factory, streamID, fileID, revision, path, localFile, type,
                                      perspective) != nullptr;
    };
}

} // namespace TARNIX::VWX
