// The workspace factory's router of item commands and its file commands: add, check-out,
// check-in, undo of a check-out and delete. Each command records through one change proxy of
// the workspace and commits once; a command that stops early records nothing.

#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include "tdb/TDBError.h"
#include "vcm/VCMFileUtils.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROFileEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWUpdateQueueWSPauser.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXFrameBase.h"
#include "vwx/VWXMsgBox.h"
#include "vwx/VWXWindowTaskWorker.h"
#include "vwxworkspace/VWXFileMoveDlg.h"
#include "vwxworkspace/VWXMappingDelNodes.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VWX
{

namespace
{
CWorkspaceNodeFactory::TConsistencyOpener& ConsistencyOpener()
{
    static CWorkspaceNodeFactory::TConsistencyOpener opener;
    return opener;
}

void Warn(const VCM::CString& text)
{
    if (wxTheApp)
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayWarningMsg(text);
}

// The workspace attached for a command; empty when it cannot be.
VRW::CWorkspacePtr Attached(const VCM::TObjectRef<VRW::CWorkspace>& workspace)
{
    try
    {
        return workspace.IsOk() ? VRW::CWorkspacePtr(workspace) : VRW::CWorkspacePtr();
    }
    catch (const EBaseException&)
    {
        return VRW::CWorkspacePtr();
    }
}

// The workspace node a local-changeset item stands for; the node itself otherwise.
CNodePtr Linked(const CNodePtr& node)
{
    if (node.IsOk() && (node.GetType() == NODE_CURRENT_CHANGESET_FILE_ITEM ||
                        node.GetType() == NODE_CURRENT_CHANGESET_FOLDER_ITEM))
    {
        if (auto* item = dynamic_cast<IMappingLinkedItem*>(node.GetNode()))
            return item->GetLinkNode();
        return CNodePtr();
    }
    return node;
}

VCM::CArray<CNodePtr> Converted(const VCM::CArray<CNodePtr>& nodes)
{
    VCM::CArray<CNodePtr> out;
    for (int i = 0; i < nodes.GetCount(); ++i)
        out.Add(nodes[i].IsOk() && nodes[i].GetType() == NODE_CURRENT_CHANGESET_FILE_ITEM
                    ? Linked(nodes[i])
                    : nodes[i]);
    return out;
}

const VCM::CFilePath* PathOfNode(const CNodePtr& node)
{
    if (auto* item = dynamic_cast<CFolderItemNode*>(node.GetNode()))
        return &item->GetFilePath();
    return nullptr;
}

// Removes an entry of the disk that is not under version control: a link as a link, a folder
// with its content; true when it is gone.
bool RemoveUnversioned(const VCM::CString& path)
{
    struct stat st;
    if (::lstat(path.utf8_str().data(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return ::unlink(path.utf8_str().data()) == 0;
    if (S_ISDIR(st.st_mode))
        return VCM::DeleteFolder(path.wc_str(), true, true) && !wxDirExists(path);
    if (!VCM::MakeFileWritable(path.wc_str()))
        return false;
    return ::unlink(path.utf8_str().data()) == 0;
}
} // namespace

void CWorkspaceNodeFactory::SetConsistencyOpener(TConsistencyOpener opener)
{
    ConsistencyOpener() = std::move(opener);
}

// ---- the router ----

bool CWorkspaceNodeFactory::OnMappingItemCmd(unsigned int id, CNodePtr node,
                                             CPerspectivePtr perspective)
{
    VCM::CArray<CNodePtr> nodes;
    nodes.Add(node);
    return OnMappingItemMultiCmd(id, nodes, perspective);
}

bool CWorkspaceNodeFactory::OnMappingItemMultiCmd(unsigned int id,
                                                  const VCM::CArray<CNodePtr>& nodes,
                                                  CPerspectivePtr perspective)
{
    (void)perspective;
    switch (id)
    {
    case 20104:
        FileAdd(nodes, true);
        return true;
    case 20166:
    {
        VCM::CArray<CNodePtr> others;
        for (int i = 0; i < nodes.GetCount(); ++i)
        {
            if (nodes[i].IsOk() && nodes[i].GetType() == NODE_PENDING_CHANGESET_ITEM)
                nodes[i]->OnTreeCmd(20166, perspective);
            else
                others.Add(nodes[i]);
        }
        if (others.GetCount() > 0)
            FileDelete(others, true);
        return true;
    }
    case 20169:
        FileEdit(Converted(nodes), true);
        return true;
    case 20170:
        FileCheckin(Converted(nodes), true);
        return true;
    case 20172:
        FileUndo(nodes, true);
        return true;
    case 20174:
        FileRevert(nodes, true, false);
        return true;
    case 20189:
        FileLock(Converted(nodes));
        return true;
    case 20190:
        FileUnlock(Converted(nodes));
        return true;
    case 20192:
        FileReinstate(nodes, true);
        return true;
    case 20208:
        FileMove(nodes, true, CNodePtr());
        return true;
    default:
        return false;
    }
}

// ---- gathering ----

void CWorkspaceNodeFactory::GetFilePaths(const VCM::CArray<CNodePtr>& nodes, int state,
                                         VCM::CArray<VCM::CFilePath>& paths, bool& expanded)
{
    paths.RemoveAll();
    expanded = false;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        if (!nodes[i].IsOk())
            continue;
        CNodePtr node = Linked(nodes[i]);
        if (!node.IsOk())
            continue;
        const TNodeType type = node.GetType();
        if (type == NODE_MAPPING_FILE)
            paths.Add(*PathOfNode(node));
        else if (type == NODE_MAPPING_FOLDER || type == NODE_MAPPING_CLIENT_FOLDER)
        {
            if (auto* folder = dynamic_cast<CMappingFolderItemNode*>(node.GetNode()))
            {
                folder->GetFiles(static_cast<CMappingFolderItemNode::TGetState>(state), paths);
                expanded = true;
            }
        }
    }
}

// ---- add ----

bool CWorkspaceNodeFactory::FileAdd(const VCM::CArray<CNodePtr>& nodes, bool refresh)
{
    VCM::CArray<VCM::CFilePath> paths;
    bool folder = false;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        const TNodeType type = nodes[i].GetType();
        if (type == NODE_MAPPING_FOLDER || type == NODE_MAPPING_CLIENT_FILE ||
            type == NODE_MAPPING_CLIENT_FOLDER)
            paths.Add(*PathOfNode(nodes[i]));
        folder = folder || type == NODE_MAPPING_FOLDER || type == NODE_MAPPING_CLIENT_FOLDER;
    }
    if (folder)
    {
        if (ConsistencyOpener())
            ConsistencyOpener()(paths, this, 1);
        if (refresh)
            Refresh(true);
        return false;
    }
    bool ok = false;
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (workspace.IsOk() && paths.GetCount() > 0)
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, true);
        if (proxy.IsOk())
        {
            ok = true;
            for (int i = 0; ok && i < paths.GetCount(); ++i)
            {
                VCM::CFilePath path = paths[i];
                const VCM::CString disk = workspace->MakeExternalPath(path);
                struct stat st;
                const bool exists = ::lstat(disk.utf8_str().data(), &st) == 0;
                unsigned int result = 0;
                if (exists && S_ISDIR(st.st_mode))
                    result = proxy->AddFolder(path, VCM::CString(), false);
                else if (exists)
                    result =
                        proxy->AddFile(path, true, nullptr, true, VCM::CString(), VCM::CString());
                else
                {
                    Warn(VCM::CString().Format(L"Failed to add file '%s'. The file does not "
                                               L"exist.",
                                               disk.wc_str()));
                    ok = false;
                    break;
                }
                if (result != 0)
                {
                    Warn(VCM::CString().Format(L"Failed to add file '%s'.", disk.wc_str()));
                    ok = false;
                }
            }
            ok = ok && proxy->Commit(false) == 0;
        }
    }
    if (refresh)
        Refresh(true);
    return ok;
}

// ---- check-out ----

bool CWorkspaceNodeFactory::FileEdit(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                                     VCM::CArray<VCM::CFilePath>* checkedOut)
{
    VCM::CArray<VCM::CFilePath> paths;
    bool expanded = false;
    GetFilePaths(nodes, CMappingFolderItemNode::GET_NOT_CHECKED_OUT, paths, expanded);
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk())
        return false;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, true);
    if (!proxy.IsOk())
        return false;
    unsigned int flags = VRW::CChangeProxy::EDIT_CHECK_DISK;
    if (nodes.GetCount() < 50)
        flags |= VRW::CChangeProxy::EDIT_HEAD_REV_DATA;
    bool failed = false;
    bool locked = false;
    VCM::CArray<VCM::CFilePath> done;
    for (int i = 0; i < paths.GetCount() && !failed; ++i)
    {
        VCM::CFilePath path = paths[i];
        const VCM::CString disk = workspace->MakeExternalPath(path);
        if (paths.GetCount() < 100)
        {
            unsigned int folderID = 0;
            VRO::TFile file;
            if (workspace->GetFileDetails(path, folderID, file) &&
                file.m_nRevision != file.m_nHeadRevision)
            {
                if (wxGetApp().DisplayMessage(
                        VCM::CString().Format(
                            L"File '%s' has been synchronised to a previous revision.\n\n"
                            L"Checking out this file will mean you can't get back the latest "
                            L"changes without losing any new edits.\n\nAre you sure you want to "
                            L"checkout the file?",
                            disk.wc_str()),
                        wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, nullptr, L"Synchronize File",
                        L"MsgSyncFileWarning") != wxID_YES)
                {
                    failed = true;
                    break;
                }
            }
        }
        const unsigned int result = proxy->EditFile(path, flags, nullptr, VCM::CString(), false);
        if (result == 0)
            done.Add(paths[i]);
        else if (result == 6)
            locked = true;
        else
        {
            Warn(VCM::CString().Format(L"Failed to checkout file '%s'.", disk.wc_str()));
            failed = true;
        }
    }
    const bool ok = !failed && proxy->Commit(false) == 0;
    if (locked)
    {
        CMessageBox box(wxGetApp().GetVisibleFrame(), L"Locked Files",
                        VCM::CString().Format(
                            L"One or more of the files you are trying to check out are locked by "
                            L"another developer. If you wait for the developer to submit the "
                            L"changes then you will be able to check the files out.%s%s"
                            L"Alternatively a user with the 'File Lock Administrator' policy "
                            L"enabled can delete the lock in the Administration view by going to "
                            L"the stream and deleting the local changeset, or right-clicking on "
                            L"the file and deleting the lock.",
                            L"\n", L"\n"),
                        wxOK | wxICON_INFORMATION, L"MsgLockHelp", VCM::CString(), VCM::CString());
        box.ShowModal();
    }
    if (ok && checkedOut)
        for (int i = 0; i < done.GetCount(); ++i)
            checkedOut->Add(done[i]);
    if (ok && refresh)
        RefreshParentNodes(nodes);
    return ok;
}

// ---- check-in ----

bool CWorkspaceNodeFactory::FileCheckin(const VCM::CArray<CNodePtr>& nodes, bool refresh)
{
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk())
        return false;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, true);
    if (!proxy.IsOk())
        return false;
    VCM::CArray<VCM::CFilePath> paths;
    bool expanded = false;
    GetFilePaths(nodes, CMappingFolderItemNode::GET_CHECKED_OUT, paths, expanded);
    bool any = false;
    for (int i = 0; i < paths.GetCount(); ++i)
    {
        VCM::CFilePath path = paths[i];
        if (proxy->CheckinFile(path, VRW::CCheckinParams()) == 0)
            any = true;
        else
            Warn(VCM::CString().Format(L"Failed to checkin file '%s'.",
                                       workspace->MakeExternalPath(path).wc_str()));
    }
    if (!any)
        return false;
    const bool ok = proxy->Commit(false) == 0;
    if (refresh)
        RefreshParentNodes(nodes);
    return ok;
}

// ---- undo of a check-out ----

bool CWorkspaceNodeFactory::FileUndo(const VCM::CArray<CNodePtr>& nodes, bool refresh)
{
    VCM::CArray<VCM::CFilePath> paths;
    bool expanded = false;
    GetFilePaths(nodes, CMappingFolderItemNode::GET_CHECKED_OUT, paths, expanded);
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk())
        return false;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, true);
    if (!proxy.IsOk())
        return false;
    // Anything but a plain "unchanged" (a missing file, a failed read) counts as changed: the
    // user is asked before edits are thrown away.
    for (int i = 0; i < paths.GetCount(); ++i)
    {
        if (proxy->IsFileChanged(paths[i], 1, nullptr) == VRW::tnxFileUnchanged)
            continue;
        if (proxy->IsFileChanged(paths[i], 2, nullptr) == VRW::tnxFileUnchanged)
            continue;
        if (wxGetApp().DisplayMessage(
                nodes.GetCount() < 2
                    ? L"The file contents have changed.  Proceed with Undo Checkout?"
                    : L"One or more files contents have changed.  Proceed with Undo Checkout?",
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr, L"Undo Checkout",
                L"MsgUndoCheckoutWarning") != wxID_YES)
            return false;
        break;
    }
    VRW::CUpdateQueueWSPauser pause(m_tWorkspace);
    bool failed = false;
    for (int i = 0; i < paths.GetCount(); ++i)
    {
        VCM::CFilePath path = paths[i];
        if (proxy->UndoFileCheckout(path, true) != 0)
        {
            Warn(VCM::CString().Format(L"Failed to undo the checkout of file '%s'.",
                                       workspace->MakeExternalPath(path).wc_str()));
            failed = true;
        }
    }
    if (failed)
        return false;
    const bool ok = proxy->Commit(false) == 0;
    if (ok && refresh)
        RefreshParentNodes(nodes);
    return ok;
}

// ---- delete ----

bool CWorkspaceNodeFactory::FileDelete(const VCM::CArray<CNodePtr>& nodes, bool refresh)
{
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk())
        return false;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, true);
    if (!proxy.IsOk())
        return false;
    VCM::CArray<VCM::CFilePath> files, folders, unversioned;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        CNodePtr node = Linked(nodes[i]);
        if (!node.IsOk())
            continue;
        const TNodeType type = node.GetType();
        if (type == NODE_MAPPING_FILE)
            files.Add(*PathOfNode(node));
        else if (type == NODE_MAPPING_FOLDER)
            folders.Add(*PathOfNode(node));
        else if (type == NODE_MAPPING_CLIENT_FILE || type == NODE_MAPPING_CLIENT_FOLDER)
            unversioned.Add(*PathOfNode(node));
    }
    CMessageBox box(wxGetApp().GetVisibleFrame(), L"Delete Files",
                    L"Do you want to delete these files from your local disk?",
                    wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION, VCM::CString(),
                    L"The files will be permanently deleted", VCM::CString());
    const int answer = box.ShowModal();
    if (answer != wxID_YES && answer != wxID_NO)
        return false;
    const bool fromDisk = answer == wxID_YES;
    VRW::CUpdateQueueWSPauser pause(m_tWorkspace);
    bool deleted = false;
    VCM::CArray<VCM::CString> leftFolders;
    for (int i = 0; i < files.GetCount(); ++i)
    {
        VCM::CFilePath path = files[i];
        if (proxy->DeleteFile(path, nullptr, VCM::CString(), fromDisk) == 0)
            deleted = true;
        else
            Warn(VCM::CString().Format(L"Failed to delete file '%s'",
                                       workspace->MakeExternalPath(path).wc_str()));
    }
    for (int i = 0; i < folders.GetCount(); ++i)
    {
        VCM::CFilePath path = folders[i];
        if (proxy->DeleteFolder(path, VCM::CString(), fromDisk) == 0)
        {
            deleted = true;
            leftFolders.Add(workspace->MakeExternalPath(path));
        }
        else
            Warn(VCM::CString().Format(L"Failed to delete folder '%s'",
                                       workspace->MakeExternalPath(path).wc_str()));
    }
    bool ok = false;
    if (deleted || unversioned.GetCount() > 0)
    {
        // Unversioned items go only once the recorded deletions are committed, so that a
        // failed commit leaves the disk as it was.
        ok = !deleted || proxy->Commit(false) == 0;
        if (ok && fromDisk)
        {
            for (int i = 0; i < unversioned.GetCount(); ++i)
                if (RemoveUnversioned(workspace->MakeExternalPath(unversioned[i])))
                    deleted = true;
            for (int i = 0; i < leftFolders.GetCount(); ++i)
            {
                if (!wxDirExists(leftFolders[i]))
                    continue;
                if (wxGetApp().DisplayMessage(
                        VCM::CString().Format(L"Non-controlled files have been found in folder "
                                              L"%s.\nDo you want to permanently remove them?",
                                              leftFolders[i].wc_str()),
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                        L"Delete Non-Controlled Files", L"MsgNonControlledFilesDelete") == wxID_YES)
                    VCM::DeleteFolder(leftFolders[i].wc_str(), true, true);
            }
        }
        if (refresh)
            RefreshParentNodes(nodes);
    }
    return ok && deleted;
}

// ---- locks ----

namespace
{
template <class TCall>
void ChangeLocks(CWorkspaceNodeFactory& factory, const VCM::TObjectRef<VRW::CWorkspace>& ref,
                 const VCM::CArray<CNodePtr>& nodes, TCall call)
{
    try
    {
        VRW::CWorkspacePtr workspace = Attached(ref);
        if (!workspace.IsOk())
            return;
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, true);
        if (!proxy.IsOk())
            return;
        for (int i = 0; i < nodes.GetCount(); ++i)
        {
            CMappingFileNodePtr file(nodes[i]);
            if (file.IsOk())
                call(*proxy.GetObject(), file->GetFileID(), file->GetFile().m_strName);
        }
        proxy->Commit(false);
        factory.RefreshParentNodes(nodes);
    }
    catch (const TDB::EDatabaseError&)
    {
        if (VRM::IConnectionProxyBase* connection = factory.GetConnection())
            connection->DisplayErrorMsg(L"Exception handled while updating local lock records");
    }
}
} // namespace

void CWorkspaceNodeFactory::FileLock(const VCM::CArray<CNodePtr>& nodes)
{
    ChangeLocks(*this, m_tWorkspace, nodes,
                [](VRW::CChangeProxy& proxy, unsigned int id, const VCM::CString& name)
                { proxy.AddFileLock(id, name, true); });
}

void CWorkspaceNodeFactory::FileUnlock(const VCM::CArray<CNodePtr>& nodes)
{
    ChangeLocks(*this, m_tWorkspace, nodes,
                [](VRW::CChangeProxy& proxy, unsigned int id, const VCM::CString& name)
                { proxy.RemoveFileLock(id, name); });
}

// ---- move ----

namespace
{
struct TMoveLists
{
    VCM::CArray<VCM::CFilePath> m_aFiles, m_aFolders, m_aClientFiles, m_aClientFolders;
    int Count() const
    {
        return m_aFiles.GetCount() + m_aFolders.GetCount() + m_aClientFiles.GetCount() +
               m_aClientFolders.GetCount();
    }
};

TMoveLists SortForMove(const VCM::CArray<CNodePtr>& nodes)
{
    TMoveLists lists;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        CNodePtr node = Linked(nodes[i]);
        const VCM::CFilePath* path = node.IsOk() ? PathOfNode(node) : nullptr;
        if (!path)
            continue;
        switch (node.GetType())
        {
        case NODE_MAPPING_FILE:
            lists.m_aFiles.Add(*path);
            break;
        case NODE_MAPPING_FOLDER:
            lists.m_aFolders.Add(*path);
            break;
        case NODE_MAPPING_CLIENT_FILE:
            lists.m_aClientFiles.Add(*path);
            break;
        case NODE_MAPPING_CLIENT_FOLDER:
            lists.m_aClientFolders.Add(*path);
            break;
        default:
            break;
        }
    }
    return lists;
}

bool IsPlainItem(const wchar_t* item)
{
    const std::wstring text(item ? item : L"");
    return !text.empty() && text != L"." && text != L".." && text.find(L'/') == std::wstring::npos;
}

bool ExistsOnDisk(const VCM::CString& path)
{
    struct stat st;
    return ::lstat(path.utf8_str().data(), &st) == 0;
}
} // namespace

bool CWorkspaceNodeFactory::FileMove(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                                     CNodePtr target)
{
    const TMoveLists lists = SortForMove(nodes);
    if (lists.Count() == 0)
        return FileMoveTo(nodes, refresh, VCM::CString());
    const VCM::CFilePath& first = lists.m_aFiles.GetCount()         ? lists.m_aFiles[0]
                                  : lists.m_aFolders.GetCount()     ? lists.m_aFolders[0]
                                  : lists.m_aClientFiles.GetCount() ? lists.m_aClientFiles[0]
                                                                    : lists.m_aClientFolders[0];
    const VCM::CString name =
        lists.Count() == 1 ? VCM::CString(first.GetLastItemText()) : VCM::CString();
    if (!target.IsOk())
    {
        VCM::CFilePath source = first;
        source.RemoveLastItem();
        CFileMoveDlg dialog(wxTheApp ? wxGetApp().GetVisibleFrame() : nullptr,
                            source.GeneratePath(), name,
                            lists.m_aFolders.GetCount() + lists.m_aClientFolders.GetCount() > 0);
        if (dialog.ShowModal() != wxID_OK)
            return true;
        return FileMoveTo(nodes, refresh, dialog.GetValue());
    }
    CMappingFolderNodePtr folder(target);
    if (!folder.IsOk())
        return false;
    VCM::CString destination = folder->GetFilePath().GeneratePath();
    if (!name.IsEmpty())
    {
        VCM::CFilePath whole = folder->GetFilePath();
        whole.Add(name);
        destination = whole.GeneratePath();
    }
    else if (!destination.EndsWith(L"/"))
        destination += L"/";
    return FileMoveTo(nodes, refresh, destination);
}

bool CWorkspaceNodeFactory::FileMoveTo(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                                       const VCM::CString& destinationText)
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    auto error = [&](const VCM::CString& text)
    {
        if (connection)
            connection->DisplayErrorMsg(text);
        else
            Warn(text);
        return false;
    };
    const TMoveLists lists = SortForMove(nodes);
    if (lists.Count() == 0)
        return error(L"Failed to move files/folders. There are no files or folders to move!");
    const bool single = lists.Count() == 1;
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk())
        return false;
    try
    {
        VRW::CUpdateQueueWSPauser pause(m_tWorkspace);
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, true);
        if (!proxy.IsOk())
            return false;
        VCM::CFilePath destination;
        if (!destination.Parse(destinationText.wc_str(), -1, false))
            return error(VCM::CString().Format(L"Failed to move files/folders. There path '%s' "
                                               L"cannot be parsed.",
                                               destinationText.wc_str()));
        // Every item of the destination is a plain name: "." and ".." never reach the moves.
        for (unsigned long i = 0; i < destination.GetItemCount(); ++i)
            if (!IsPlainItem(destination.GetItemText(i)))
                return error(VCM::CString().Format(L"Failed to move files/folders. There path "
                                                   L"'%s' cannot be parsed.",
                                                   destinationText.wc_str()));
        // The whole destination of one item.
        auto target = [&](const VCM::CFilePath& item)
        {
            VCM::CFilePath to = destination;
            if (!single)
                to.Add(VCM::CString(item.GetLastItemText()));
            return to;
        };
        // A move never replaces what is there already.
        auto taken = [&](const VCM::CFilePath& item)
        {
            const VCM::CFilePath to = target(item);
            if (to.GeneratePath() == item.GeneratePath())
                return false;
            return ExistsOnDisk(workspace->MakeExternalPath(to));
        };
        for (const VCM::CArray<VCM::CFilePath>* list :
             {&lists.m_aFiles, &lists.m_aFolders, &lists.m_aClientFiles, &lists.m_aClientFolders})
            for (int i = 0; i < list->GetCount(); ++i)
                if (taken((*list)[i]))
                    return error(VCM::CString().Format(L"Failed to move '%s'. '%s' exists already.",
                                                       (*list)[i].GeneratePath().wc_str(),
                                                       target((*list)[i]).GeneratePath().wc_str()));
        for (int i = 0; i < lists.m_aFiles.GetCount(); ++i)
            if (proxy->MoveFile(lists.m_aFiles[i], target(lists.m_aFiles[i]), VCM::CString(), true,
                                false) != 0)
                return error(VCM::CString().Format(L"Failed to move file '%s'.",
                                                   lists.m_aFiles[i].GeneratePath().wc_str()));
        for (int i = 0; i < lists.m_aFolders.GetCount(); ++i)
        {
            VCM::CFilePath from = lists.m_aFolders[i];
            VCM::CFilePath to = target(from);
            const VCM::CString name = from.GeneratePath();
            if (name == to.GeneratePath())
                return error(VCM::CString().Format(L"Failed to move folder '%s'. The destination "
                                                   L"folder is the same as the source folder.",
                                                   name.wc_str()));
            if (to.IsSupersetOf(from))
                return error(VCM::CString().Format(L"Failed to move folder '%s'. The destination "
                                                   L"folder is a subfolder of the source folder.",
                                                   name.wc_str()));
            if (proxy->MoveFolder(from, to, VCM::CString(), false, true) != 0)
                return error(VCM::CString().Format(L"Failed to move folder '%s'.", name.wc_str()));
        }
        if (proxy->Commit(false) != 0)
            return error(L"Failed to move files/folders. Failed to commit the changes.");
        auto rename = [&](const VCM::CArray<VCM::CFilePath>& list, const wchar_t* format)
        {
            for (int i = 0; i < list.GetCount(); ++i)
            {
                const VCM::CString from = workspace->MakeExternalPath(list[i]);
                const VCM::CString to = workspace->MakeExternalPath(target(list[i]));
                // Never over an entry that appeared meanwhile.
                if (ExistsOnDisk(to) || ::rename(from.utf8_str().data(), to.utf8_str().data()) != 0)
                {
                    const VCM::CString text =
                        VCM::CString().Format(format, list[i].GeneratePath().wc_str());
                    if (connection)
                        connection->DisplayWarningMsg(text);
                    else
                        Warn(text);
                }
            }
        };
        rename(lists.m_aClientFiles, L"Failed to rename file '%s'.");
        rename(lists.m_aClientFolders, L"Failed to rename folder '%s'.");
    }
    catch (const EBaseException& failure)
    {
        return error(VCM::CString().Format(L"Failed to move files/folders - %s.",
                                           failure.GetErrorMessage().wc_str()));
    }
    if (refresh)
        Refresh(true);
    return true;
}

// ---- reinstate ----

bool CWorkspaceNodeFactory::FileReinstate(const VCM::CArray<CNodePtr>& nodes, bool refresh)
{
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk())
        return false;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, true);
    if (!proxy.IsOk())
        return false;
    std::vector<std::pair<unsigned int, VCM::CFilePath>> files, folders;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        CMappingDelFileNodePtr file(nodes[i]);
        CMappingDelFolderNodePtr folder(nodes[i]);
        if (file.IsOk())
            files.emplace_back(file->GetFileID(), file->GetFilePath());
        else if (folder.IsOk())
            folders.emplace_back(folder->GetFolderID(), folder->GetFilePath());
    }
    bool contents = false;
    if (!folders.empty())
    {
        const int answer =
            wxGetApp().DisplayMessage(L"Do you want the reinstate the selected folder(s) contents?",
                                      wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                                      L"Reinstate Folder", L"MsgReinstateFolderContents");
        if (answer != wxID_YES && answer != wxID_NO)
            return false;
        contents = answer == wxID_YES;
    }
    VRW::CUpdateQueueWSPauser pause(m_tWorkspace);
    bool any = false;
    for (auto& [id, path] : files)
    {
        if (proxy->ReinstateFile(id, path, nullptr, VCM::CString(), false) == 0)
            any = true;
        else
            Warn(VCM::CString().Format(L"Failed to reinstate file '%s'",
                                       workspace->MakeExternalPath(path).wc_str()));
    }
    for (auto& [id, path] : folders)
    {
        if (proxy->ReinstateFolder(id, path, contents, VCM::CString()) == 0)
            any = true;
        else
            Warn(VCM::CString().Format(L"Failed to reinstate folder '%s'",
                                       workspace->MakeExternalPath(path).wc_str()));
    }
    if (!any)
        return false;
    const bool ok = proxy->Commit(false) == 0;
    if (refresh)
        RefreshParentNodes(nodes);
    return ok;
}

// ---- revert ----

namespace
{
std::set<const VRW::CWorkspace*>& LongTasks()
{
    static std::set<const VRW::CWorkspace*> running;
    return running;
}

// One revert: what the questions decided, done on a worker with a change proxy of its own;
// the nodes are found again by ID when it completes.
class CRevertTask : public wxObject
{
public:
    CRevertTask(VCM::TObjectRef<VRW::CWorkspace> workspace, std::vector<unsigned int> nodeIDs,
                VCM::CArray<VCM::CFilePath> files, VCM::CArray<VCM::CFilePath> folders,
                bool deleteAdded, bool refresh)
        : m_tWorkspace(std::move(workspace)), m_aNodeIDs(std::move(nodeIDs)), m_aFiles(files),
          m_aFolders(folders), m_bDeleteAdded(deleteAdded), m_bRefresh(refresh)
    {
        LongTasks().insert(m_tWorkspace.GetObject());
        m_oSteps = std::make_unique<VRM::CMultiProgressBarAuto>(Connection());
        m_oSteps->Begin(L"Reverting Files", 2);
    }
    ~CRevertTask() override { LongTasks().erase(m_tWorkspace.GetObject()); }

    void Work(void*)
    {
        try
        {
            VRW::CWorkspacePtr workspace(m_tWorkspace);
            VRW::CUpdateQueueWSPauser pause(m_tWorkspace);
            VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
                workspace->GetChangeProxy(nullptr, true);
            if (!proxy.IsOk())
                return;
            VRM::IConnectionProxyBase* connection = Connection();
            bool ok = true;
            {
                VRM::CProgressBarAuto bar(connection);
                bar.Begin(L"Reverting Files", m_aFiles.GetCount(), true, false);
                for (int i = 0; ok && i < m_aFiles.GetCount(); ++i)
                {
                    if (connection && connection->OnProgressGetDoCancel())
                        ok = false;
                    else if (proxy->RevertFile(m_aFiles[i], 0, m_bDeleteAdded) != 0)
                    {
                        if (connection)
                            connection->DisplayWarningMsg(
                                VCM::CString().Format(L"Failed to revert file '%s'.",
                                                      m_aFiles[i].GeneratePath().wc_str()));
                        ok = false;
                    }
                    if (connection)
                        connection->OnProgressUpdate(i, nullptr);
                }
            }
            // Deeper folders first.
            std::vector<VCM::CFilePath> folders;
            for (int i = 0; i < m_aFolders.GetCount(); ++i)
                folders.push_back(m_aFolders[i]);
            std::stable_sort(folders.begin(), folders.end(),
                             [](const VCM::CFilePath& a, const VCM::CFilePath& b)
                             { return a.GetItemCount() > b.GetItemCount(); });
            {
                VRM::CProgressBarAuto bar(connection);
                bar.Begin(L"Reverting Folders", static_cast<int>(folders.size()), true, false);
                for (size_t i = 0; ok && i < folders.size(); ++i)
                {
                    if (connection && connection->OnProgressGetDoCancel())
                        ok = false;
                    else if (proxy->RevertFolder(folders[i], true, m_bDeleteAdded) != 0)
                    {
                        if (connection)
                            connection->DisplayWarningMsg(
                                VCM::CString().Format(L"Failed to revert folder '%s'.",
                                                      folders[i].GeneratePath().wc_str()));
                        ok = false;
                    }
                    if (connection)
                        connection->OnProgressUpdate(static_cast<int>(i), nullptr);
                }
            }
            if (ok)
                m_bCommitted = proxy->Commit(false) == 0;
        }
        catch (const EBaseException& error)
        {
            m_strError = error.GetErrorMessage();
        }
    }
    void Complete(void*)
    {
        std::unique_ptr<CRevertTask> self(this);
        if (!m_strError.IsEmpty())
            if (VRM::IConnectionProxyBase* connection = Connection())
                connection->DisplayErrorMsg(
                    VCM::CString().Format(L"Failed to revert files - %s.", m_strError.wc_str()));
        if (!m_bRefresh)
            return;
        VCM::CArray<CNodePtr> nodes;
        CWorkspaceNodeFactory* factory = nullptr;
        for (unsigned int id : m_aNodeIDs)
            if (CNode* node = CNode::FindNode(id))
            {
                nodes.Add(CNodePtr(node));
                if (!factory)
                    factory = dynamic_cast<CWorkspaceNodeFactory*>(node->GetFactory());
            }
        if (factory)
            factory->RefreshParentNodes(nodes);
    }
    bool Committed() const { return m_bCommitted; }

private:
    VRM::IConnectionProxyBase* Connection() const
    {
        return m_tWorkspace.IsOk() ? m_tWorkspace.GetObject()->GetConnection() : nullptr;
    }

    VCM::TObjectRef<VRW::CWorkspace> m_tWorkspace;
    std::vector<unsigned int> m_aNodeIDs; // nodes may go while the task runs
    VCM::CArray<VCM::CFilePath> m_aFiles;
    VCM::CArray<VCM::CFilePath> m_aFolders;
    bool m_bDeleteAdded;
    bool m_bRefresh;
    bool m_bCommitted = false;
    VCM::CString m_strError;
    std::unique_ptr<VRM::CMultiProgressBarAuto> m_oSteps; // ends with the task
};
} // namespace

bool CWorkspaceNodeFactory::IsLongTaskRunning(const VRW::CWorkspace* workspace)
{
    return LongTasks().count(workspace) != 0;
}

bool CWorkspaceNodeFactory::BeginLongTask(const VRW::CWorkspace* workspace)
{
    return workspace && LongTasks().insert(workspace).second;
}

void CWorkspaceNodeFactory::EndLongTask(const VRW::CWorkspace* workspace)
{
    LongTasks().erase(workspace);
}

bool CWorkspaceNodeFactory::FileRevert(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                                       bool sameThread)
{
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk() || IsLongTaskRunning(m_tWorkspace.GetObject()))
        return false;
    // A proxy for the questions only; the worker makes its own.
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, true);
    if (!proxy.IsOk())
        return false;
    VCM::CArray<VCM::CFilePath> files, folders;
    std::vector<unsigned int> ids;
    bool changed = false, added = false;
    VCM::CFilePath single;
    bool haveSingle = false; // exactly one added path was met
    const bool many = nodes.GetCount() > 500;
    if (many)
        changed = added = true;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        const CNodePtr& node = nodes[i];
        const TNodeType type = node.GetType();
        const VCM::CFilePath* path = node.IsOk() ? PathOfNode(node) : nullptr;
        if (!path || (type != NODE_MAPPING_FILE && type != NODE_MAPPING_FOLDER &&
                      type != NODE_MAPPING_DEL_FILE && type != NODE_MAPPING_DEL_FOLDER))
        {
            wxGetApp().DisplayMessage(L"Failed to revert file(s)/folder(s). One or more of the "
                                      L"selected\nitems cannot be reverted.",
                                      wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                      VCM::CString());
            return false;
        }
        ids.push_back(node->GetID());
        const bool folder = type == NODE_MAPPING_FOLDER || type == NODE_MAPPING_DEL_FOLDER;
        (folder ? folders : files).Add(*path);
        if (many || type == NODE_MAPPING_DEL_FILE || type == NODE_MAPPING_DEL_FOLDER)
            continue;
        if (changed && added && !haveSingle)
            continue;
        if (type == NODE_MAPPING_FILE)
        {
            const unsigned int r = proxy->IsFileChangedFromServer(*path);
            if (r == VRW::tnxFileChanged)
                changed = true;
            else if (r == 11)
            {
                if (added)
                    haveSingle = false;
                else
                {
                    added = true;
                    haveSingle = true;
                    single = *path;
                }
            }
            else if (!changed)
                changed = proxy->IsFileChanged(*path, 1, nullptr) != VRW::tnxFileUnchanged &&
                          proxy->IsFileChanged(*path, 2, nullptr) != VRW::tnxFileUnchanged;
        }
        else
        {
            // A folder: any file in it that is not plainly unchanged counts as changed.
            changed = true;
        }
    }
    proxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    if (changed)
    {
        const bool one = nodes.GetCount() == 1;
        if (wxGetApp().DisplayMessage(
                one ? L"The file contents have changed.  Proceed with Revert?"
                    : L"One or more files contents have changed.  Proceed with Revert?",
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                one ? VCM::CString(L"Revert File") : VCM::CString(),
                one ? VCM::CString(L"MsgFileRevertWarning") : VCM::CString()) != wxID_YES)
            return false;
    }
    bool deleteAdded = false;
    if (added)
    {
        CMessageBox box(wxGetApp().GetVisibleFrame(), L"Revert Files",
                        !haveSingle ? VCM::CString(L"Do you want to delete the added files?")
                                    : VCM::CString().Format(L"Do you want to delete '%s'?",
                                                            single.GeneratePath().wc_str()),
                        wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION, VCM::CString(),
                        L"The file(s) will be permanently deleted", VCM::CString());
        const int answer = box.ShowModal();
        if (answer != wxID_YES && answer != wxID_NO)
            return false;
        deleteAdded = answer == wxID_YES;
    }
    auto* task = new CRevertTask(m_tWorkspace, ids, files, folders, deleteAdded, refresh);
    if (sameThread)
    {
        task->Work(nullptr);
        const bool ok = task->Committed();
        task->Complete(nullptr);
        return ok;
    }
    auto* worker = new CWindowTaskWorker(
        wxGetApp().GetVisibleFrame(), task,
        static_cast<CWindowTaskWorker::TPart>(&CRevertTask::Work),
        static_cast<CWindowTaskWorker::TPart>(&CRevertTask::Complete), nullptr);
    (void)worker;
    return true;
}

} // namespace TARNIX::VWX
