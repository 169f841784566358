/*
 * Gives the workspace item nodes their shared way from a node to its factory, on to the workspace
 * and from there to a path on disk. Each step passes a missing factory or workspace on as null or
 * as an empty path, so callers test the result. The file collection walks the node tree itself and
 * lists folders that were never opened on the way. The editor view is made by a registered maker,
 * which gets everything it needs in one request.
 */
#include "vwxworkspace/VWXMappingFolderItemNode.h"

#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

namespace TARNIX::VWX
{

CMappingFolderItemNode::CMappingFolderItemNode(TNodeType type, CWorkspaceNodeFactory* factory,
                                               const VCM::CFilePath& path, EImageId image1,
                                               EImageId image2, unsigned int properties)
    : CFolderItemNode(type, factory, path, factory ? factory->GetStreamID() : 0, image1, image2,
                      properties)
{
}

CWorkspaceNodeFactory* CMappingFolderItemNode::GetMappingFactory() const
{
    // The cast is unchecked: it holds because the constructor accepts no other kind of factory. A
    // null factory stays null.
    return static_cast<CWorkspaceNodeFactory*>(GetFactory());
}

VRW::CWorkspace* CMappingFolderItemNode::GetWorkspaceObject() const
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    return factory ? factory->GetWorkspace().GetObject() : nullptr;
}

VCM::CString CMappingFolderItemNode::GetDiskPath() const
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    return workspace ? workspace->MakeExternalPath(GetFilePath()) : VCM::CString();
}

void CMappingFolderItemNode::PopulateTreeMenu(CCommonMenu& menu)
{
    if (CWorkspaceNodeFactory* factory = GetMappingFactory())
        factory->PopulateMappingItemMenu(menu);
}

void CMappingFolderItemNode::GetFiles(TGetState state, VCM::CArray<VCM::CFilePath>& paths)
{
    // A folder never expanded has no children yet, so without this its files would be missed. Each
    // sub-folder does the same when the recursion reaches it.
    if (!IsInitialised())
        Refresh(0, false, false);
    const VCM::CArray<CNodePtr>& children = GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
    {
        // The typed pointer is not OK for a child of another kind, which is how folders are passed
        // over here and files in the second loop.
        CMappingFileNodePtr file(children[i]);
        if (!file.IsOk())
            continue;
        const bool out = file->IsOutForEdit();
        if ((state == GET_CHECKED_OUT && out) || (state == GET_NOT_CHECKED_OUT && !out))
            paths.Add(file->GetFilePath());
    }
    // Copied: a sub-folder's refresh may change this node's children meanwhile.
    const VCM::CArray<CNodePtr> folders = GetChildren();
    for (int i = 0; i < folders.GetSize(); ++i)
    {
        CMappingFolderNodePtr folder(folders[i]);
        if (folder.IsOk())
            folder->GetFiles(state, paths);
    }
}

IWndDetail* CMappingFolderItemNode::MakeEditorView(CPerspectivePtr psp, const VCM::CString& title,
                                                   const VCM::CString& disk,
                                                   const VDB::TMIMERecord& type, bool editable,
                                                   bool ofWorkspace)
{
    const CViewMakers::TEditorMaker& maker = Services().Get<CViewMakers>().m_fEditor;
    CPerspective* perspective = psp.GetPerspective();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!maker || !perspective || disk.empty())
        return nullptr;
    TEditorRequest request;
    request.m_eForm = TEditorRequest::FORM_FILE;
    request.m_pParent = perspective->GetContainingWnd();
    request.m_oPerspective = psp;
    request.m_pProxy = workspace ? workspace->GetConnection() : nullptr;
    request.m_strTitle = title;
    request.m_strTip = disk;
    // Only the address is kept, so the caller's record must live at least until the maker returns.
    request.m_pType = &type;
    request.m_bFlag = editable;
    CFrameBase* frame = wxGetApp().GetFrame();
    request.m_bSmallToolbar = !frame || frame->GetToolbarStatus() != TOOLBAR_LARGE;
    // A read-only view, or one of a temporary copy, goes without these three, so the editor has no
    // workspace item to act on.
    if (ofWorkspace && editable)
    {
        CWorkspaceNodeFactory* factory = GetMappingFactory();
        request.m_oWorkspace =
            factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
        request.m_oPath = GetFilePath();
        request.m_pFactory = factory;
    }
    return maker(request);
}

} // namespace TARNIX::VWX
