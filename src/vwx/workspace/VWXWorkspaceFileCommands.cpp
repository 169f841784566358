// The workspace factory's router of item commands and its file commands: add, check-out,
// check-in, undo of a check-out and delete. Each command records through one change proxy of
// the workspace and commits once; a command that stops early records nothing.

#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include "vcm/VCMFileUtils.h"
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
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/filefn.h>
#include <wx/msgdlg.h>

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

} // namespace TARNIX::VWX
