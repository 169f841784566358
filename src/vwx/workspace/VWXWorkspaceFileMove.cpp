// The move of workspace items: into a versioned folder or to a typed destination. What the
// disk and the destination allow is checked first, the moves are recorded and committed in the
// background (VWXCommandWait.h), and unversioned items follow on disk after the commit.

#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include "vwxworkspace/VWXFileCommandParts.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWUpdateQueueWSPauser.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwxworkspace/VWXFileMoveDlg.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <cstdio>
#include <string>

namespace TARNIX::VWX
{

using FileCmd::Attached;
using FileCmd::CommitUnlessCancelled;
using FileCmd::ExistsOnDisk;
using FileCmd::Linked;
using FileCmd::PathOfNode;
using FileCmd::Warn;
using FileCmd::WorkProxy;

namespace
{
// Moves a selection of workspace nodes to one destination. FileMove turns a drop target or a
// dialog answer into a destination text and hands it to FileMoveTo, which parses and checks it
// before anything is changed. Both sort the nodes with SortForMove, and the number of sorted items
// decides how the destination is read: as the new full path of a single item, or as the folder
// that receives several. Versioned items then go through a change proxy inside RunServerPart, and
// renames on disk follow only when that part reports no failure.
struct TMoveLists
{
    // The first two lists hold versioned items, which are moved through the change proxy; the
    // client lists hold unversioned ones, which are only renamed on disk.
    VCM::CArray<VCM::CFilePath> m_aFiles, m_aFolders, m_aClientFiles, m_aClientFolders;
    int Count() const
    {
        return m_aFiles.GetCount() + m_aFolders.GetCount() + m_aClientFiles.GetCount() +
               m_aClientFolders.GetCount();
    }
};

// Type and path are both read from the node that Linked returns, not from the selected one. Nodes
// without a path and nodes of other types are dropped silently, so the count can be lower than the
// selection and can even be zero. Selection order is kept within each list.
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

// Null counts as empty and is refused. Only the exact texts "." and ".." are refused, so a name
// such as "..a" passes, while "a/b" fails because of its slash.
bool IsPlainItem(const wchar_t* item)
{
    const std::wstring text(item ? item : L"");
    return !text.empty() && text != L"." && text != L".." && text.find(L'/') == std::wstring::npos;
}
} // namespace

// Returns true when the user cancels the dialog, so true does not prove that something was moved.
// A target that is not a mapping folder gives false without a message.
bool CWorkspaceNodeFactory::FileMove(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                                     CNodePtr target)
{
    const TMoveLists lists = SortForMove(nodes);
    // The empty destination does no harm here: FileMoveTo tests for an empty selection before it
    // parses the text, and shows the message for it.
    if (lists.Count() == 0)
        return FileMoveTo(nodes, refresh, VCM::CString());
    // The count is not zero, so when the first three lists are empty the last one must have an
    // element 0. The reference points into lists, which lives until the method returns.
    const VCM::CFilePath& first = lists.m_aFiles.GetCount()         ? lists.m_aFiles[0]
                                  : lists.m_aFolders.GetCount()     ? lists.m_aFolders[0]
                                  : lists.m_aClientFiles.GetCount() ? lists.m_aClientFiles[0]
                                                                    : lists.m_aClientFolders[0];
    // Stays empty for several items, and the test further down relies on that to tell the two
    // cases apart.
    const VCM::CString name =
        lists.Count() == 1 ? VCM::CString(first.GetLastItemText()) : VCM::CString();
    if (!target.IsOk())
    {
        // The dialog starts from the parent folder of the first item, even when the other items
        // come from elsewhere.
        VCM::CFilePath source = first;
        source.RemoveLastItem();
        CFileMoveDlg dialog(wxTheApp ? wxGetApp().GetVisibleFrame() : nullptr,
                            VRW::CWorkspacePtr(GetWorkspace().GetObject()), source.GeneratePath(),
                            name,
                            lists.m_aFolders.GetCount() + lists.m_aClientFolders.GetCount() > 0);
        if (dialog.ShowModal() != wxID_OK)
            return true;
        return FileMoveTo(nodes, refresh, dialog.GetValue());
    }
    CMappingFolderNodePtr folder(target);
    if (!folder.IsOk())
        return false;
    // One item a.txt dropped on folder /Main/Doc gives /Main/Doc/a.txt, while several items give
    // /Main/Doc/ and get their names added later in FileMoveTo.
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
    // Returns false so that a check can report and leave in one statement; without a connection
    // the text goes to a plain warning.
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
    auto target = [destination, single](const VCM::CFilePath& item)
    {
        // With destination /Doc/b.txt a single item /Main/a.txt becomes /Doc/b.txt, so a move can
        // also rename. With destination /Doc and several items it becomes /Doc/a.txt. The captures
        // are copies because this lambda is also handed to the server part.
        VCM::CFilePath to = destination;
        if (!single)
            to.Add(VCM::CString(item.GetLastItemText()));
        return to;
    };
    // A move never replaces what is there already.
    auto taken = [&](const VCM::CFilePath& item)
    {
        // An item whose destination is its own path would find itself on disk, so that case is not
        // a conflict here; for versioned folders the loop below reports it with a message of its
        // own.
        const VCM::CFilePath to = target(item);
        if (to.GeneratePath() == item.GeneratePath())
            return false;
        return ExistsOnDisk(workspace->MakeExternalPath(to));
    };
    // All four lists are checked before the first move, so a conflict found on the last item still
    // leaves everything in place.
    for (const VCM::CArray<VCM::CFilePath>* list :
         {&lists.m_aFiles, &lists.m_aFolders, &lists.m_aClientFiles, &lists.m_aClientFolders})
        for (int i = 0; i < list->GetCount(); ++i)
            if (taken((*list)[i]))
                return error(VCM::CString().Format(L"Failed to move '%s'. '%s' exists already.",
                                                   (*list)[i].GeneratePath().wc_str(),
                                                   target((*list)[i]).GeneratePath().wc_str()));
    for (int i = 0; i < lists.m_aFolders.GetCount(); ++i)
    {
        const VCM::CFilePath& from = lists.m_aFolders[i];
        const VCM::CFilePath to = target(from);
        const VCM::CString name = from.GeneratePath();
        if (name == to.GeneratePath())
            return error(VCM::CString().Format(L"Failed to move folder '%s'. The destination "
                                               L"folder is the same as the source folder.",
                                               name.wc_str()));
        // True when the destination starts with the whole source path, as with /Doc moved to
        // /Doc/Old/Doc. Equal paths would match too, which is why they are tested first.
        if (to.IsSupersetOf(from))
            return error(VCM::CString().Format(L"Failed to move folder '%s'. The destination "
                                               L"folder is a subfolder of the source folder.",
                                               name.wc_str()));
    }
    FileCmd::TServerResult result;
    const VCM::TObjectRef<VRW::CWorkspace> ref = m_tWorkspace;
    const VCM::CArray<VCM::CFilePath> files = lists.m_aFiles, folders = lists.m_aFolders;
    // A false return or a failure flag ends the method here, before any unversioned item has been
    // touched on disk.
    if (!FileCmd::RunServerPart(
            m_tWorkspace, L"Moving Files", L"Failed to move files/folders",
            [files, folders, target, ref](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run,
                                          FileCmd::TServerResult& out)
            {
                // Declared before the proxy, so it is destroyed after it on every way out of this
                // function.
                VRW::CUpdateQueueWSPauser pause(ref);
                VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = WorkProxy(ws);
                if (!proxy.IsOk())
                {
                    out.m_bFailed = true;
                    return;
                }
                // Only stores the text and the flag in the result; the caller reads the flag after
                // the run.
                auto fail = [&](const VCM::CString& text)
                {
                    out.m_aErrors.push_back(text);
                    out.m_bFailed = true;
                };
                const int total = files.GetCount() + folders.GetCount();
                for (int i = 0; i < files.GetCount(); ++i)
                {
                    // Leaving here skips the commit, so the moves recorded so far are not
                    // committed.
                    if (run.IsCancelled())
                        return;
                    VCM::CFilePath from = files[i];
                    if (proxy->MoveFile(from, target(from), VCM::CString(), true, false) != 0)
                        return fail(VCM::CString().Format(L"Failed to move file '%s'.",
                                                          from.GeneratePath().wc_str()));
                    run.SetProgress(i + 1, total);
                }
                for (int i = 0; i < folders.GetCount(); ++i)
                {
                    if (run.IsCancelled())
                        return;
                    VCM::CFilePath from = folders[i];
                    VCM::CFilePath to = target(from);
                    if (proxy->MoveFolder(from, to, VCM::CString(), false, true) != 0)
                        return fail(VCM::CString().Format(L"Failed to move folder '%s'.",
                                                          from.GeneratePath().wc_str()));
                    // Files and folders share one progress range: with 3 files and 2 folders, the
                    // first folder reports 4 of 5.
                    run.SetProgress(files.GetCount() + i + 1, total);
                }
                CommitUnlessCancelled(*proxy.GetObject(), run, out);
                // A missing commit is an error only when nobody cancelled.
                if (!run.IsCancelled() && !out.m_bCommitted)
                    fail(L"Failed to move files/folders. Failed to commit the changes.");
            },
            result) ||
        result.m_bFailed)
        return false;
    // A failed rename only warns and the loop goes on, since the versioned moves are already done;
    // the method still returns true.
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
    // Files go before folders: if /A/x.txt and /A are both selected, moving /A first would leave
    // no file at the old path of x.txt.
    rename(lists.m_aClientFiles, L"Failed to rename file '%s'.");
    rename(lists.m_aClientFolders, L"Failed to rename folder '%s'.");
    if (refresh)
        Refresh(true);
    return true;
}

} // namespace TARNIX::VWX
