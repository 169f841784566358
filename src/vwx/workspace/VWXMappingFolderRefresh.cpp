// The folder node's children: the workspace's pages under the top-level node, the folders and
// files of the database listing, and what the disk holds beside them; and their order.

#include "vwxworkspace/VWXMappingFolderNode.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROFileEnum.h"
#include "vro/VROListHold.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwxworkspace/VWXMappingClientNodes.h"
#include "vwxworkspace/VWXMappingDelNodes.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/dir.h>
#include <wx/log.h>

#include <string>
#include <unordered_set>

namespace TARNIX::VWX
{

namespace
{
// The last path items of the children of the kind (exact, with case), looked up per disk entry.
std::unordered_set<std::wstring> NamesOf(const VCM::CArray<CNodePtr>& children, TNodeType type)
{
    std::unordered_set<std::wstring> names;
    for (int i = 0; i < children.GetSize(); ++i)
    {
        if (children[i].GetType() != type)
            continue;
        const VCM::CFilePath& path =
            static_cast<CFolderItemNode*>(children[i].GetNode())->GetFilePath();
        if (path.GetItemCount() > 0)
            names.insert(path.GetLastItemText());
    }
    return names;
}

// The names of a folder's entries of the kind (files or folders), hidden ones included.
std::vector<wxString> ListEntries(const VCM::CString& folder, int flags)
{
    std::vector<wxString> names;
    if (folder.empty() || !wxDir::Exists(folder))
        return names;
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return names;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, flags | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        names.push_back(name);
    return names;
}

void ReportRefreshFailure(CWorkspaceNodeFactory* factory, const EBaseException& error)
{
    if (VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr)
        connection->DisplayErrorMsg(L"Handled exception whilst refreshing workspace node (%s)",
                                    error.GetErrorMessage().wc_str());
}
} // namespace

bool CMappingFolderNode::ChildPath(const VCM::CString& name, VCM::CFilePath& path) const
{
    VCM::CFilePath item;
    item.Add(name);
    if (path.AssignUnderRoot(GetFilePath(), item, VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
        return true;
    wxLogWarning(L"The workspace lists '%s' in '%s', a name that cannot be shown; it was left out.",
                 name.wc_str(), GetFilePath().GeneratePath().wc_str());
    return false;
}

void CMappingFolderNode::PerformRefresh(bool defer)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace || workspace->HasNoDatabase() || m_bWorkspaceDeleted)
        return;
    if (defer)
    {
        CNode::PerformRefresh(true);
        return;
    }
    try
    {
        VRW::CWorkspacePtr attached(workspace); // held for the whole refresh
        const VCM::CString before = m_bTopLevel ? GetTreeTxt() : VCM::CString();
        CNode::PerformRefresh(false);
        // The root's text counts the local change items, read again by the refresh; when only
        // the count changed (a submit, a revert) the children are the same ones and nothing
        // else would draw the root anew.
        if (m_bTopLevel && GetTreeTxt() != before)
            SetDirty(false);
    }
    catch (const EBaseException& error)
    {
        ReportRefreshFailure(factory, error);
    }
}

bool CMappingFolderNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace || workspace->HasNoDatabase() || m_bWorkspaceDeleted)
        return true;
    CheckFolderID();
    m_nChangesCount = -1;
    m_bStatusFailed = false;
    if (m_bTopLevel)
    {
        // What the server last reported; the commands (Refresh Status, Update All) ask it, and
        // wait for its answer without freezing the window, which a refresh must not do.
        UpdateServerStatus();
        UpdateTreeText();
        const unsigned int access = factory->GetReposAccess();
        auto add = [&children](CNodePtr node)
        {
            if (node.IsOk())
                children.Add(node);
        };
        if (access & 0x80)
            add(factory->GetSingleNode(NODE_MY_CHANGESETS));
        add(factory->GetSingleNode(NODE_PENDING_CHANGESETS));
        add(factory->GetSingleNode(NODE_INTEG_CHANGESETS));
        if ((access & 0x80) && (access & 0x2))
        {
            CNodePtr issues = factory->GetSingleNode(NODE_ACTIVE_ISSUES);
            if (issues.IsOk())
            {
                issues->Refresh(0, true, true);
                children.Add(issues);
            }
        }
    }
    m_nFolderCount = 0;
    m_nFileCount = 0;
    VRW::CWorkspacePtr attached;
    try
    {
        attached = VRW::CWorkspacePtr(workspace);
    }
    catch (const EBaseException& error)
    {
        ReportRefreshFailure(factory, error);
        return false;
    }
    const unsigned int folderID = m_tFolder.m_nID;
    VRO::TListHold<VRO::CFileEnum> listing{workspace->GetFileEnum(
        GetFilePath(), true,
        VRW::CWorkspace::FILE_ENUM_FOLDERS | VRW::CWorkspace::FILE_ENUM_FILES)};
    if (!listing.Get())
        return false;
    VRO::CFileEnum& list = *listing.Get();
    VCM::CFilePath path;
    VRO::TFolder folder;
    for (bool more = list.GetFirstFolder(folder); more; more = list.GetNextFolder(folder))
        if (ChildPath(folder.m_strName, path))
        {
            ++m_nFolderCount;
            children.Add(CNodePtr(factory->GetMappingFolderNode(folder, folderID, path)));
        }
    VRO::TDeletedFolder deletedFolder;
    for (bool more = list.GetFirstDeletedFolder(deletedFolder); more;
         more = list.GetNextDeletedFolder(deletedFolder))
        if (ChildPath(deletedFolder.m_strName, path))
            children.Add(CNodePtr(factory->GetMappingDelFolderNode(deletedFolder, folderID, path)));
    if (workspace->IsSimpleWorkspace() || IsInMappedFolder())
    {
        VRO::TFile file;
        for (bool more = list.GetFirstFile(file); more; more = list.GetNextFile(file))
            if (ChildPath(file.m_strName, path))
            {
                ++m_nFileCount;
                children.Add(CNodePtr(factory->GetMappingFileNode(file, folderID, path, true)));
            }
        VRO::TDeletedFile deletedFile;
        for (bool more = list.GetFirstDeletedFile(deletedFile); more;
             more = list.GetNextDeletedFile(deletedFile))
            if (ChildPath(deletedFile.m_strName, path))
                children.Add(CNodePtr(factory->GetMappingDelFileNode(deletedFile, folderID, path)));
        if (ExistsOnClient())
            AddLocalFiles(children);
    }
    if (ExistsOnClient())
        AddLocalFolders(children);
    return true;
}

void CMappingFolderNode::AddLocalFiles(VCM::CArray<CNodePtr>& children)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    if (!factory || !GetWorkspaceObject())
        return;
    const std::unordered_set<std::wstring> versioned = NamesOf(children, NODE_MAPPING_FILE);
    VCM::CFilePath path;
    for (const wxString& name : ListEntries(GetDiskPath(), wxDIR_FILES))
        if (!versioned.count(name.ToStdWstring()) && ChildPath(name, path))
            children.Add(CNodePtr(factory->GetMappingClientFileNode(path)));
}

void CMappingFolderNode::AddLocalFolders(VCM::CArray<CNodePtr>& children)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    if (!factory || !GetWorkspaceObject())
        return;
    const VCM::CString disk = GetDiskPath();
    const std::unordered_set<std::wstring> files = NamesOf(children, NODE_MAPPING_FILE);
    const std::unordered_set<std::wstring> folders = NamesOf(children, NODE_MAPPING_FOLDER);
    VCM::CFilePath path;
    for (const wxString& name : ListEntries(disk, wxDIR_DIRS))
    {
        // The workspace's database folder is never shown; ChildPath refuses it too.
        if (name.CmpNoCase(L".tarnix") == 0 || name.CmpNoCase(L"_tarnix") == 0)
            continue;
        const bool link = VCM::IsSymbolicLink(disk + L"/" + name);
        if ((link ? files : folders).count(name.ToStdWstring()) || !ChildPath(name, path))
            continue;
        if (link)
            children.Add(CNodePtr(factory->GetMappingClientFileNode(path)));
        else
            children.Add(CNodePtr(factory->GetMappingClientFolderNode(path)));
    }
}

// ---- order ----

namespace
{
template <class T>
int ThreeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The first number of a revision column ("3/5" gives 3).
unsigned long FirstNumber(const VCM::CString& text)
{
    unsigned long number = 0;
    for (wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            break;
        number = number * 10 + static_cast<unsigned long>(c - L'0');
    }
    return number;
}
} // namespace

int CMappingFolderNode::Sort(CNodePtr a, CNodePtr b, char column)
{
    const TNodeType typeA = a.GetType();
    const TNodeType typeB = b.GetType();
    if (typeA != typeB)
    {
        static const TNodeType s_aOrder[] = {NODE_MAPPING_FOLDER,        NODE_MAPPING_DEL_FOLDER,
                                             NODE_MAPPING_CLIENT_FOLDER, NODE_MAPPING_FILE,
                                             NODE_MAPPING_DEL_FILE,      NODE_MAPPING_CLIENT_FILE};
        for (TNodeType type : s_aOrder)
        {
            if (type == typeA)
                return -1;
            if (type == typeB)
                return 1;
        }
        return 0;
    }
    if (typeA != NODE_MAPPING_FILE)
        return CNode::Sort(a, b, 0);
    CMappingFileNodePtr fileA(a);
    CMappingFileNodePtr fileB(b);
    if (!fileA.IsOk() || !fileB.IsOk())
        return 0;
    // Three-way comparisons: differences of sizes and times overflow an int.
    switch (column)
    {
    case CFolderItemNode::N_NAME_COL:
        return fileA->GetFile().m_strName.CmpNoCase(fileB->GetFile().m_strName);
    case CFolderItemNode::N_REVN_COL:
        return ThreeWay(FirstNumber(fileA->GetRevisionColTxt()),
                        FirstNumber(fileB->GetRevisionColTxt()));
    case CFolderItemNode::N_SIZE_COL:
        return ThreeWay(fileA->GetFileSize(), fileB->GetFileSize());
    case CFolderItemNode::N_DATE_COL:
        return ThreeWay(fileA->GetFileModTime().GetLocal(), fileB->GetFileModTime().GetLocal());
    case CFolderItemNode::N_LOCKED_COL:
        return fileA->GetFile().m_strLockedBy.CmpNoCase(fileB->GetFile().m_strLockedBy);
    case CFolderItemNode::N_MIME_COL:
        return fileA->GetFile().m_strMIMEType.CmpNoCase(fileB->GetFile().m_strMIMEType);
    default:
        return 0;
    }
}

} // namespace TARNIX::VWX
