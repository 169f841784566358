#include "vwxstreams/VWXStreamFolderTreeCtrl.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vro/VROFileEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"

#include <string>

namespace TARNIX::VWX
{

namespace
{
constexpr long TREE_STYLE = 0x2005; // buttons, no lines, full-row highlight
constexpr int IMAGE_REPOS_ROOT = 31;
constexpr int IMAGE_WORKSPACE_ROOT = 5;
constexpr int IMAGE_FOLDER = 20;
constexpr int IMAGE_FOLDER_SELECTED = 19;
constexpr int IMAGE_SHARED = 102;

// A listed name that can be one item of a path.
bool IsFolderName(const VCM::CString& name)
{
    const std::wstring text = name.wc_str();
    return name.length() == text.size() && !text.empty() && text != L"." && text != L".." &&
           text.find_first_of(L"/\\") == std::wstring::npos;
}

VCM::CFilePath ParsePath(const VCM::CString& text)
{
    VCM::CFilePath path;
    if (!text.IsEmpty())
        path.Parse(text.wc_str(), -1, false);
    return path;
}

struct TListedFolder
{
    VCM::CString name;
    bool shared = false;
};

void ReadFolders(VRO::CFileEnum& files, std::vector<TListedFolder>& out)
{
    VRO::TFolder folder;
    for (bool more = files.GetFirstFolder(folder); more; more = files.GetNextFolder(folder))
        if (IsFolderName(folder.m_strName))
            out.push_back({folder.m_strName, folder.m_bFlag});
}

// Whether `path` is `prefix` or lies below it, names without regard to case.
bool OnPathTo(const VCM::CString& path, const VCM::CString& target)
{
    if (target.IsEmpty())
        return false;
    if (path.CmpNoCase(target) == 0)
        return true;
    return target.length() > path.length() && target[path.length()] == L'/' &&
           path.CmpNoCase(target.Left(path.length())) == 0;
}

class CTreeSelecting
{
public:
    explicit CTreeSelecting(int& count) : m_nCount(count) { ++m_nCount; }
    ~CTreeSelecting() { --m_nCount; }
    CTreeSelecting(const CTreeSelecting&) = delete;
    CTreeSelecting& operator=(const CTreeSelecting&) = delete;

private:
    int& m_nCount;
};
} // namespace

TStreamFolderItemData::TStreamFolderItemData(const VCM::CString& parentPath,
                                             const VCM::CString& name, bool shared)
    : m_strPath(parentPath.IsEmpty() ? name : VCM::CString(parentPath + L"/" + name)),
      m_bShared(shared)
{
}

CStreamFolderTreeCtrl::CStreamFolderTreeCtrl(wxWindow* parent, VRO::CReposViewProxy* repository,
                                             bool enabled, bool readOnly)
    : m_pRepos(repository), m_bEnabled(enabled), m_bReadOnly(readOnly), m_bWorkspace(false)
{
    Create(parent);
}

CStreamFolderTreeCtrl::CStreamFolderTreeCtrl(wxWindow* parent, const VRW::CWorkspacePtr& workspace,
                                             bool enabled, bool readOnly)
    : m_oWorkspace(workspace), m_bEnabled(enabled), m_bReadOnly(readOnly), m_bWorkspace(true)
{
    Create(parent);
}

CStreamFolderTreeCtrl::~CStreamFolderTreeCtrl() = default;

void CStreamFolderTreeCtrl::Create(wxWindow* parent)
{
    wxTreeCtrl::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, TREE_STYLE);
    if (wxTheApp)
        if (CFrameBase* frame = wxGetApp().GetFrame())
            SetImageList(frame->GetImageList());
    Bind(wxEVT_TREE_SEL_CHANGING, &CStreamFolderTreeCtrl::OnSelChanging, this);
    Bind(wxEVT_TREE_ITEM_EXPANDING, &CStreamFolderTreeCtrl::OnItemExpanding, this);
}

void CStreamFolderTreeCtrl::OnSelChanging(wxTreeEvent& event)
{
    if (m_bReadOnly && m_nProgrammatic == 0)
        event.Veto();
    else
        event.Skip();
}

void CStreamFolderTreeCtrl::OnItemExpanding(wxTreeEvent& event)
{
    event.Skip();
    if (m_nProgrammatic == 0)
        ListLevel(event.GetItem(), VCM::CString());
}

wxTreeItemId CStreamFolderTreeCtrl::ListLevel(const wxTreeItemId& item,
                                              const VCM::CString& selectPath)
{
    if (!item.IsOk())
        return wxTreeItemId();
    auto* data = dynamic_cast<TStreamFolderItemData*>(GetItemData(item));
    const bool isRoot = item == GetRootItem();
    // Each level is added once; a level asked for again (expanded anew, selected by path)
    // answers from the items it has.
    if (isRoot ? m_bRootListed : (!data || data->IsListed()))
        return ChildOnPath(item, selectPath);
    const VCM::CString parentPath = data ? data->GetPath() : VCM::CString();
    if (data)
        data->SetListed();
    else
        m_bRootListed = true;
    // The depth of the level listed: the parent's items plus one.
    const VCM::CFilePath parent = ParsePath(parentPath);
    std::vector<TListedFolder> folders;
    if (static_cast<int>(parent.GetItemCount()) < MAX_DEPTH)
    {
        if (m_bWorkspace)
        {
            if (m_oWorkspace.IsOk())
            {
                try
                {
                    VRO::TListHold<VRO::CFileEnum> listing{m_oWorkspace->GetFileEnum(
                        parent, true, VRW::CWorkspace::FILE_ENUM_FOLDERS)};
                    if (listing.Get())
                        ReadFolders(*listing.Get(), folders);
                }
                catch (const EBaseException& error)
                {
                    wxLogWarning(L"Could not list the workspace folder (%s)",
                                 wxString(error.GetErrorMessage()));
                }
            }
        }
        else if (m_pRepos && m_nStreamID != 0)
        {
            CServerProgressScope progress(m_pRepos->GetConnection(), L"Listing folders...");
            try
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
                if (view.IsOk())
                {
                    VRO::TListHold<VRO::CFileEnum> listing{
                        view->GetStreamFileEnum(m_nStreamID, parent, true, false)};
                    if (listing.Get())
                        ReadFolders(*listing.Get(), folders);
                }
            }
            catch (const EBaseException&)
            {
                // Offline, cancelled or refused: the level stays empty.
            }
        }
    }
    CTreeSelecting selecting(m_nProgrammatic);
    wxTreeItemId onPath;
    for (const TListedFolder& folder : folders)
    {
        auto* childData = new TStreamFolderItemData(parentPath, folder.name, folder.shared);
        const wxTreeItemId child =
            AppendItem(item, folder.name, folder.shared ? IMAGE_SHARED : IMAGE_FOLDER,
                       folder.shared ? IMAGE_SHARED : IMAGE_FOLDER_SELECTED, childData);
        SetItemHasChildren(child, true);
        if (!onPath.IsOk() && OnPathTo(childData->GetPath(), selectPath))
            onPath = child;
    }
    if (!isRoot && folders.empty())
        SetItemHasChildren(item, false);
    return onPath;
}

wxTreeItemId CStreamFolderTreeCtrl::ChildOnPath(const wxTreeItemId& item,
                                                const VCM::CString& selectPath)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
         child = GetNextChild(item, cookie))
        if (auto* data = dynamic_cast<TStreamFolderItemData*>(GetItemData(child)))
            if (OnPathTo(data->GetPath(), selectPath))
                return child;
    return wxTreeItemId();
}

void CStreamFolderTreeCtrl::RefreshFolders(unsigned int streamID, const VCM::CString& rootText,
                                           VCM::CString selectPath)
{
    const wxTreeItemId selected = GetSelection();
    if (selected.IsOk())
        if (auto* data = dynamic_cast<TStreamFolderItemData*>(GetItemData(selected)))
            selectPath = data->GetPath();
    m_nStreamID = streamID;
    {
        CTreeSelecting selecting(m_nProgrammatic);
        DeleteAllItems();
        m_bRootListed = false;
        const int image =
            m_bWorkspace && m_oWorkspace.IsOk() ? IMAGE_WORKSPACE_ROOT : IMAGE_REPOS_ROOT;
        AddRoot(rootText, image, image);
    }
    wxTreeItemId item = GetRootItem();
    wxTreeItemId found;
    for (int depth = 0; item.IsOk() && depth <= MAX_DEPTH; ++depth)
    {
        const wxTreeItemId next = ListLevel(item, selectPath);
        CTreeSelecting selecting(m_nProgrammatic);
        if (item != GetRootItem() && GetChildrenCount(item, false) > 0)
            Expand(item);
        item = next;
        if (item.IsOk())
        {
            auto* data = dynamic_cast<TStreamFolderItemData*>(GetItemData(item));
            if (data && data->GetPath().CmpNoCase(selectPath) == 0)
            {
                found = item;
                break;
            }
        }
    }
    CTreeSelecting selecting(m_nProgrammatic);
    Expand(GetRootItem());
    if (found.IsOk())
    {
        EnsureVisible(found);
        SelectItem(found);
    }
    SetFocus();
    Enable(m_bEnabled);
}

VCM::CString CStreamFolderTreeCtrl::GetSelectedPath()
{
    const wxTreeItemId item = GetSelection();
    auto* data = item.IsOk() ? dynamic_cast<TStreamFolderItemData*>(GetItemData(item)) : nullptr;
    return data ? data->GetPath() : VCM::CString();
}

bool CStreamFolderTreeCtrl::IsSelectedItemComponent()
{
    const wxTreeItemId item = GetSelection();
    auto* data = item.IsOk() ? dynamic_cast<TStreamFolderItemData*>(GetItemData(item)) : nullptr;
    return data && data->IsComponent();
}

bool CStreamFolderTreeCtrl::SetSelection(const VCM::CFilePath& path)
{
    wxTreeItemId item = GetRootItem();
    if (!item.IsOk())
        return false;
    for (unsigned long index = 0; index < path.GetItemCount(); ++index)
    {
        ListLevel(item, VCM::CString());
        const VCM::CString name = path.GetItemText(index);
        wxTreeItemIdValue cookie;
        wxTreeItemId child = GetFirstChild(item, cookie);
        while (child.IsOk() && VCM::CString(GetItemText(child)) != name)
            child = GetNextChild(item, cookie);
        if (!child.IsOk())
            return false;
        item = child;
    }
    CTreeSelecting selecting(m_nProgrammatic);
    EnsureVisible(item);
    SelectItem(item);
    return true;
}

} // namespace TARNIX::VWX
