// Revert of workspace items: the questions first, on the GUI thread, then the revert in a
// background task with a change proxy of its own; the nodes are found again by ID when it
// completes.

#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspaceStatusRequest.h"

#include "vwxworkspace/VWXFileCommandParts.h"

#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROChangeEnum.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWUpdateQueueWSPauser.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <wx/thread.h>

#include <memory>
#include <vector>

namespace TARNIX::VWX
{

using FileCmd::Attached;
using FileCmd::PathOfNode;

namespace
{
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
        BeginLongTask(m_tWorkspace.GetObject());
        m_oSteps = std::make_unique<VRM::CMultiProgressBarAuto>(Connection());
        m_oSteps->Begin(L"Reverting Files", 2);
    }
    ~CRevertTask() override { EndLongTask(m_tWorkspace.GetObject()); }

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
            // A cancel of the progress arrives as EProgressCancel from the next update; the
            // dialog's do-cancel flag only says how a cancel would be shown, never that one
            // was asked for.
            {
                VRM::CProgressBarAuto bar(connection);
                bar.Begin(L"Reverting Files", m_aFiles.GetCount(), true, false);
                for (int i = 0; ok && i < m_aFiles.GetCount(); ++i)
                {
                    if (proxy->RevertFile(m_aFiles[i], 0, m_bDeleteAdded) != 0)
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
                    if (proxy->RevertFolder(folders[i], true, m_bDeleteAdded) != 0)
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
        catch (const VRM::EProgressCancel&)
        {
            // Nothing is committed: the proxy's transaction goes with it.
            if (VRM::IConnectionProxyBase* connection = Connection())
                connection->DisplayInfoMsg(L"File revert cancelled.");
        }
        catch (const EBaseException& error)
        {
            if (VRM::IConnectionProxyBase* connection = Connection())
                connection->DisplayInfoMsg(
                    VCM::CString().Format(L"Unhandled exception during file revert. %s",
                                          error.GetErrorMessage().wc_str()));
        }
    }
    void Complete(void*)
    {
        std::unique_ptr<CRevertTask> self(this);
        if (!m_bRefresh)
            return;
        try
        {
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
        catch (const EBaseException& error)
        {
            if (VRM::IConnectionProxyBase* connection = Connection())
                connection->DisplayInfoMsg(
                    VCM::CString().Format(L"Unhandled exception during file revert completion. %s",
                                          error.GetErrorMessage().wc_str()));
        }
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
    std::unique_ptr<VRM::CMultiProgressBarAuto> m_oSteps; // ends with the task
};
} // namespace

namespace
{
// True when a file of the pending changes lies in the folder (or is it) and has changed: its
// server revision differs, or its disk differs in time and content from its revision. A change
// that cannot be judged counts as changed. Added files met set `added`.
bool HasFolderContentChanged(const VCM::CFilePath& folder, VRW::CChangeProxy& proxy, bool& added)
{
    added = false;
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = proxy.GetChangeItemProxy();
    if (!items.IsOk())
        return true;
    VDB::TChangeItemRecord item;
    for (bool more = items->GetFirstItem(0, item, false, false); more;
         more = items->GetNextItem(item, false))
    {
        if (!item.IsFileItemType())
            continue;
        const VCM::CFilePath path =
            item.RenamePath.GetItemCount() != 0 ? item.RenamePath : item.Path;
        if (!path.IsSupersetOf(folder))
            continue;
        if (item.Type == 0)
            added = true;
        const unsigned int r = proxy.IsFileChangedFromServer(path);
        if (r == VRW::tnxFileChanged)
            return true;
        if (r == 11)
            continue;
        if (proxy.IsFileChanged(path, 1, nullptr) != VRW::tnxFileUnchanged &&
            proxy.IsFileChanged(path, 2, nullptr) != VRW::tnxFileUnchanged)
            return true;
    }
    return false;
}
} // namespace

bool CWorkspaceNodeFactory::IsLongTaskRunning(const VRW::CWorkspace* workspace)
{
    return IsLongTask(workspace);
}

bool CWorkspaceNodeFactory::BeginLongTask(const VRW::CWorkspace* workspace)
{
    if (!workspace || !VWX::BeginLongTask(workspace))
        return false;
    // An update, switch, fix, move or revert rewrites the database the status question would
    // write its answer to: the question ends first, unanswered (the task's end shows the
    // status anew).
    if (wxIsMainThread())
        EndStatusRequest(workspace);
    return true;
}

void CWorkspaceNodeFactory::EndLongTask(const VRW::CWorkspace* workspace)
{
    VWX::EndLongTask(workspace);
}

bool CWorkspaceNodeFactory::FileRevert(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                                       bool sameThread)
{
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk())
        return false;
    if (IsLongTaskRunning(m_tWorkspace.GetObject()))
    {
        wxGetApp().DisplayMessage(L"Another task is still running on this workspace.",
                                  wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                  VCM::CString());
        return false;
    }
    // A proxy for the questions only, which asks the server nothing; the worker makes its own.
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, false);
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
        TNodeType type = node.GetType();
        const VCM::CFilePath* path = node.IsOk() ? PathOfNode(node) : nullptr;
        // A local changeset's item reverts the path its change item names: a file item (the
        // rename path when it has one) like a versioned file, the others like deleted items.
        // An item whose change item cannot be read stops the revert: nothing of the selection
        // is left out unsaid.
        VCM::CFilePath itemPath;
        if (node.IsOk() && type >= NODE_CURRENT_CHANGESET_FILE_ITEM &&
            type <= NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM)
        {
            auto* linked = dynamic_cast<IMappingLinkedItem*>(node.GetNode());
            VRO::TChangeItem item;
            path = nullptr;
            if (linked && linked->GetChangeItem(item))
            {
                itemPath = type == NODE_CURRENT_CHANGESET_FILE_ITEM &&
                                   item.m_oRenamePath.GetItemCount() > 0
                               ? item.m_oRenamePath
                               : item.m_oPath;
                path = &itemPath;
                type = type == NODE_CURRENT_CHANGESET_FILE_ITEM       ? NODE_MAPPING_FILE
                       : type == NODE_CURRENT_CHANGESET_DEL_FILE_ITEM ? NODE_MAPPING_DEL_FILE
                                                                      : NODE_MAPPING_DEL_FOLDER;
            }
        }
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
            bool addedInFolder = false;
            if (HasFolderContentChanged(*path, *proxy.GetObject(), addedInFolder))
                changed = true;
            if (addedInFolder)
            {
                // Counted like one added file, named by the folder.
                if (added)
                    haveSingle = false;
                else
                {
                    added = true;
                    haveSingle = true;
                    single = *path;
                }
            }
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
    auto* worker =
        new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), task,
                              static_cast<CWindowTaskWorker::TPart>(&CRevertTask::Work),
                              static_cast<CWindowTaskWorker::TPart>(&CRevertTask::Complete),
                              nullptr, CWindowTaskWorker::TARGET_OWNED);
    (void)worker;
    return true;
}

} // namespace TARNIX::VWX
