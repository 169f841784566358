#include "vwxprojects/VWXProjectTreeCtrl.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxprojects/VWXProjectSheetSupport.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <wx/msgdlg.h>

namespace TARNIX::VWX
{

namespace
{

CNodePtr ProjectsRoot(CReposNodeFactory* factory)
{
    return factory ? CNodePtr(factory->GetProjectsNode()) : CNodePtr();
}

} // namespace

CProjectTreeCtrl::CProjectTreeCtrl(wxWindow* parent, CPerspectivePtr perspective,
                                   CReposNodeFactory* factory, unsigned int flags)
    : CStreamSelectionTree(parent, perspective, ProjectsRoot(factory), factory, flags)
{
}

CProjectTreeCtrl::~CProjectTreeCtrl() = default;

void CProjectTreeCtrl::Warn(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxCENTRE | wxICON_EXCLAMATION, this, VCM::CString(),
                              VCM::CString());
}

CStreamTypeNodePtr CProjectTreeCtrl::GetStreamTypeNode(CNodePtr node)
{
    if (!node.IsOk())
        return CStreamTypeNodePtr();
    if (node.GetType() == NODE_PROJECT_BACKLOG)
    {
        auto* backlog = dynamic_cast<CProjectBacklogNode*>(node.GetNode());
        CReposNodeFactory* factory = GetReposFactory();
        return backlog && factory ? factory->GetStreamDataNode(backlog->GetProjectID(), false)
                                  : CStreamTypeNodePtr();
    }
    if (node.GetType() == NODE_STREAM_TYPE)
        return CStreamTypeNodePtr(node);
    return CStreamTypeNodePtr();
}

CStreamTypeNodePtr CProjectTreeCtrl::GetSelectedStreamTypeNode()
{
    return GetStreamTypeNode(GetSelectedNode());
}

bool CProjectTreeCtrl::ValidateSelection(const VRO::TStreamData& item, VCM::CString& message) const
{
    message.clear();
    auto need = [&](unsigned int bit, const wchar_t* text)
    {
        if (!HasDisplayFlag(bit))
            message = text;
    };
    switch (item.Type)
    {
    case VDB::STREAM_TYPE_PROJECT:
        need(SEL_PROJECTS, L"You cannot select a project for this operation.");
        break;
    case VDB::STREAM_TYPE_VERSION:
        need(SEL_VERSIONS, L"You cannot select a version for this operation.");
        break;
    case VDB::STREAM_TYPE_FEATURE:
        if (item.IsFolder())
            need(SEL_FEATURE_FOLDERS, L"You cannot select a folder for this operation.");
        else
            need(SEL_FEATURES, L"You cannot select a feature for this operation.");
        break;
    case VDB::STREAM_TYPE_RELEASE:
        need(SEL_RELEASES, L"You cannot select a release for this operation.");
        break;
    case VDB::STREAM_TYPE_FOLDER:
        need(SEL_PROJECT_FOLDERS, item.ProjectID != 0
                                      ? L"You cannot select a version folder for this operation."
                                      : L"You cannot select a project folder for this operation.");
        break;
    case VDB::STREAM_TYPE_NONE:
        need(SEL_PROJECT_FOLDERS, L"You cannot select a project folder for this operation.");
        break;
    default:
        message = L"You cannot select this item for this operation.";
        break;
    }
    if (message.IsEmpty() && HasDisplayFlag(SEL_LINKED_STREAM) && item.StreamID == 0)
        message = L"You must select an item which has a linked stream.";
    return message.IsEmpty();
}

bool CProjectTreeCtrl::DisplayNodeType(CNodePtr node)
{
    if (!node.IsOk())
        return false;
    switch (static_cast<unsigned int>(node.GetType()))
    {
    case NODE_STREAM_TYPE_CHILD_FEATURES:
        return DisplayFeatures();
    case NODE_STREAM_TYPE_CHILD_RELEASES:
        return DisplayReleases();
    case NODE_PROJECT_BACKLOG:
        return false;
    case NODE_STREAM_TYPE:
    {
        CStreamTypeNodePtr item(node);
        if (!item.IsOk())
            return false;
        const VRO::TStreamData& data = item->GetData();
        switch (data.Type)
        {
        case VDB::STREAM_TYPE_PROJECT:
            return DisplayProjects();
        case VDB::STREAM_TYPE_VERSION:
            return DisplayVersions();
        case VDB::STREAM_TYPE_FEATURE:
            return DisplayFeatures() || (data.IsFolder() && HasDisplayFlag(SEL_FEATURE_FOLDERS));
        case VDB::STREAM_TYPE_RELEASE:
            return DisplayReleases();
        case VDB::STREAM_TYPE_FOLDER:
            return HasDisplayFlag(SEL_PROJECT_FOLDERS) ||
                   (data.ProjectID != 0 ? DisplayVersions() : DisplayProjects());
        default:
            return false;
        }
    }
    default:
        return CStreamSelectionTree::DisplayNodeType(node);
    }
}

VCM::CString CProjectTreeCtrl::GetTreeTxt(CNodePtr parent, CNodePtr node)
{
    CStreamTypeNodePtr item(node);
    if (HasDisplayFlag(SEL_BACKLOG) && item.IsOk() &&
        item->GetData().Type == VDB::STREAM_TYPE_PROJECT)
    {
        VCM::CString text;
        text.Format(L"%s Back-Log", CStreamSelectionTree::GetTreeTxt(parent, node).wc_str());
        return text;
    }
    return CStreamSelectionTree::GetTreeTxt(parent, node);
}

bool CProjectTreeCtrl::GetSelection(VCM::CFilePath& streamPath, VCM::CString& name,
                                    VCM::CFilePath& folderPath, bool showMessages,
                                    VCM::CString& text, bool flag)
{
    CStreamTypeNodePtr item = GetSelectedStreamTypeNode();
    if (item.IsOk())
        folderPath = VCM::CFilePath();
    else
    {
        if (!CStreamSelectionTree::GetSelection(streamPath, name, folderPath, showMessages, text,
                                                flag))
            return false;
        wxTreeItemId at = wxTreeCtrl::GetSelection();
        for (at = at.IsOk() ? GetItemParent(at) : at; at.IsOk() && !item.IsOk();
             at = GetItemParent(at))
            item = GetStreamTypeNode(GetNodeFromItemId(at));
    }
    if (!item.IsOk())
        return false;
    VCM::CString message;
    if (!ValidateSelection(item->GetData(), message))
    {
        if (showMessages)
            Warn(message);
        return false;
    }
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    RunSheetCall(factory, L"Reading the item's folder",
                 [&] { streamPath = item->GetData().GetRecommendedPath(repos); });
    name = item->GetData().Name;
    return true;
}

bool CProjectTreeCtrl::GetSelectedStream(unsigned int& streamID, unsigned int& itemID,
                                         unsigned int& folderID, VCM::CFilePath& folderPath)
{
    CStreamTypeNodePtr item = GetSelectedStreamTypeNode();
    if (!item.IsOk())
        return CStreamSelectionTree::GetSelectedStream(streamID, itemID, folderID, folderPath);
    folderID = 0;
    folderPath = VCM::CFilePath();
    VCM::CString message;
    if (!ValidateSelection(item->GetData(), message))
    {
        Warn(message);
        return false;
    }
    streamID = item->GetData().StreamID;
    itemID = item->GetData().ID;
    return true;
}

unsigned int CProjectTreeCtrl::GetSelectedStreamID()
{
    CStreamTypeNodePtr item = GetSelectedStreamTypeNode();
    return item.IsOk() ? item->GetData().StreamID : CStreamSelectionTree::GetSelectedStreamID();
}

bool CProjectTreeCtrl::GetSelectedData(VRO::TStreamData& item, bool showMessages)
{
    CStreamTypeNodePtr selected = GetSelectedStreamTypeNode();
    if (!selected.IsOk())
    {
        if (showMessages)
            Warn(L"You must select a stream for this operation");
        return false;
    }
    item = selected->GetData();
    if ((GetDisplayFlags() & 0x160) == 0x160)
    {
        const bool may = VRO::TStreamData::CanLinkToStream(item.Type);
        if (!may && showMessages)
            Warn(L"The selected Task cannot be linked to a data stream.");
        return may;
    }
    VCM::CString message;
    if (!ValidateSelection(item, message))
    {
        if (showMessages)
            Warn(message);
        return false;
    }
    return true;
}

VCM::CString CProjectTreeCtrl::GetSelectedDisplayName()
{
    try
    {
        VRO::TStreamData item;
        if (!GetSelectedData(item, false))
            return CStreamSelectionTree::GetSelectedDisplayName();
        if (item.Type == VDB::STREAM_TYPE_VERSION || item.Type == VDB::STREAM_TYPE_RELEASE)
        {
            CReposNodeFactory* factory = GetReposFactory();
            CStreamTypeNodePtr project =
                factory ? factory->GetStreamDataNode(item.ProjectID, false) : CStreamTypeNodePtr();
            return project.IsOk() ? project->GetData().Name : item.Name;
        }
        return item.Name;
    }
    catch (const EBaseException&)
    {
        return VCM::CString();
    }
}

bool CProjectTreeCtrl::IsValidParent(const VRO::TStreamData& item, bool showMessages)
{
    CStreamTypeNodePtr selected = GetSelectedStreamTypeNode();
    if (selected.IsOk() && item.IsValidParent(selected->GetData()))
        return true;
    if (showMessages)
        Warn(L"Selected item is not a valid parent.");
    return false;
}

bool CProjectTreeCtrl::SetSelection(const unsigned int& streamID, const VCM::CFilePath& path)
{
    if (streamID == 0)
    {
        UnselectAll();
        return true;
    }
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
        return false;
    VCM::CArray<VRO::TStreamData> items;
    RunSheetCall(factory, L"Finding the stream's project items",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     VRO::CStreamDataEnumPtr list =
                         view.IsOk() ? view->GetStreamDataEnumForStream(streamID, false)
                                     : VRO::CStreamDataEnumPtr();
                     VRO::TStreamData record;
                     unsigned int pos = 0;
                     for (bool more = list.IsOk() && list->GetFirst(record, pos); more;
                          more = list->GetNext(record, pos))
                         items.Add(record);
                 });
    for (int i = 0; i < items.GetSize(); ++i)
        if (SetSelection(items[i], path))
            return true;
    return false;
}

bool CProjectTreeCtrl::SetSelection(const VRO::TStreamData& item, const VCM::CFilePath& path)
{
    if (!item.IsOk())
        return item.StreamID != 0 && SetSelection(item.StreamID, path);
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
        return false;
    VCM::CArray<VRO::TStreamData> ancestors;
    bool listed = false;
    RunSheetCall(factory, L"Finding the project item",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     VRO::CStreamDataEnumPtr list = view.IsOk()
                                                        ? view->GetStreamDataEnumParents(item.ID)
                                                        : VRO::CStreamDataEnumPtr();
                     if (!list.IsOk())
                         return;
                     listed = true;
                     VRO::TStreamData record;
                     unsigned int pos = 0;
                     for (bool more = list->GetLast(record, pos); more;
                          more = list->GetPrevious(record, pos))
                         ancestors.Add(record);
                 });
    if (!listed)
        return false;
    // From the top-most ancestor down, each opened where the tree shows it.
    for (int i = 0; i < ancestors.GetSize(); ++i)
    {
        CStreamTypeNodePtr node = factory->GetStreamDataNode(ancestors[i]);
        const wxTreeItemId shown = node.IsOk() ? GetItemFromNode(CNodePtr(node)) : wxTreeItemId();
        if (!shown.IsOk())
            return false;
        DoItemExpanding(CNodePtr(node), shown);
    }
    CNodePtr target(factory->GetStreamDataNode(item));
    if (!target.IsOk() || !GetItemFromNode(target).IsOk())
        return false;
    if (path.GetItemCount() > 0 && !SelectFolderPath(target, path))
        return false;
    return SelectNodeIfPossible(target);
}

void InstallProjectTreePicker(CServices& services)
{
    services.Get<CStreamPickerMakers>().m_fProjectTab =
        [](wxWindow* parent, CReposNodeFactory* factory, unsigned int flags,
           VCM::CString& title) -> CStreamSelectionInterface*
    {
        title = CProjectTreeCtrl::GetTitle();
        return new CProjectTreeCtrl(parent, CPerspectivePtr(), factory, flags);
    };
}

} // namespace TARNIX::VWX
