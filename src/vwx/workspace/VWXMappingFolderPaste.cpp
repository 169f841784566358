// Paste into a workspace folder: a cut moves the workspace items here; a copy writes the files
// here on disk and records them through the file commands, each target as an add, or as an
// edit of what stands there (checked in first when it was checked out, reinstated first when
// it was deleted, added first when it was unversioned), asking once per existing target.
//
// What holds:
// 1. Every target is placed under this folder from database names (CFilePath::AssignUnderRoot)
//    and checked right before it is written (IsWriteSafeUnder); a link at a target is replaced,
//    never written through.
// 2. A file is never copied onto itself, also through another spelling of its name or a link:
//    device and inode of source and target are compared.
// 3. An existing file at a target is overwritten only after the user said so, also below a
//    folder the target workspace does not know yet.
// 4. A versioned target is overwritten only once it is checked out; a copy that fails is told.
// 5. A cut is moved only inside its own workspace.

#include "vwxworkspace/VWXMappingFolderNode.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vro/VROListHold.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxworkspace/VWXMappingClientNodes.h"
#include "vwxworkspace/VWXMappingDelNodes.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXYesToAllDlg.h"

#include <wx/log.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TARNIX::VWX
{

namespace
{
// A node to paste into one target folder.
struct TCopyFolderItem
{
    CNodePtr m_oNode;
    unsigned int m_nNodeID = 0;
    VCM::CFilePath m_oFolder;     // workspace path of the target folder
    VCM::CFilePath m_oFolderDisk; // its disk path
};

// One file whose copy is pending.
struct TCopyNodeItem
{
    CNodePtr m_oNode; // the node the next file command acts on; empty while none is known
    VCM::CFilePath m_oSourceDisk;
    VCM::CFilePath m_oTargetDisk;
    VCM::CFilePath m_oTarget; // workspace path of the target

    // Writes the source's content at the target below root: into a new file beside it, then
    // renamed over it, so that a link at the target is replaced and never followed.
    bool Copy(const VCM::CFilePath& root) const;
};

std::string Native(const VCM::CFilePath& path)
{
    std::string out;
    VCM::ToFileSystemName(path.GeneratePath(), out);
    return out;
}

bool TCopyNodeItem::Copy(const VCM::CFilePath& root) const
{
    if (!m_oTargetDisk.IsWriteSafeUnder(root, false))
        return false;
    const std::string source = Native(m_oSourceDisk);
    const std::string target = Native(m_oTargetDisk);
    if (source.empty() || target.empty())
        return false;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(in);
        return false;
    }
    std::string temp;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt)
    {
        temp = target + ".tnx-paste-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n == 0)
            break;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n && ok;)
        {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                ok = false;
            else
                done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    ok = ok && ::fchmod(out, (st.st_mode & 07777) | S_IWUSR) == 0;
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

// The same file (device and inode) at both paths; false when either is missing.
bool SameFile(const VCM::CFilePath& a, const VCM::CFilePath& b)
{
    struct stat sa, sb;
    return ::stat(Native(a).c_str(), &sa) == 0 && ::stat(Native(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ExistsOnDisk(const VCM::CFilePath& path)
{
    struct stat st;
    return ::lstat(Native(path).c_str(), &st) == 0;
}

void LogError(const VCM::CString& text)
{
    wxLogError(L"%s", text.wc_str());
}

void LogFailed(const VCM::CFilePath& source)
{
    LogError(VCM::CString().Format(L"Failed to copy file '%s'.", source.GeneratePath().wc_str()));
}

// Releases a listing when it goes.
using CListing = VRO::TListHold<VRO::CFileEnum>;

// One question of the paste and the answer remembered for the rest of it.
class CQuestion
{
public:
    explicit CQuestion(const wchar_t* format) : m_pszFormat(format) {}
    bool Ask(const VCM::CFilePath& target)
    {
        if (m_nAnswer == CYesToAllDlg::ANSWER_YES_TO_ALL)
            return true;
        if (m_nAnswer == CYesToAllDlg::ANSWER_NO_TO_ALL)
            return false;
        CYesToAllDlg dialog(wxGetApp().GetFrame() ? wxGetApp().GetVisibleFrame() : nullptr,
                            L"Replace File",
                            VCM::CString().Format(m_pszFormat, target.GeneratePath().wc_str()));
        const int answer = dialog.ShowModal();
        if (answer == CYesToAllDlg::ANSWER_YES_TO_ALL || answer == CYesToAllDlg::ANSWER_NO_TO_ALL)
            m_nAnswer = answer;
        return answer == CYesToAllDlg::ANSWER_YES || answer == CYesToAllDlg::ANSWER_YES_TO_ALL;
    }

private:
    const wchar_t* m_pszFormat;
    int m_nAnswer = 4; // ask
};

VCM::CArray<CNodePtr> NodesOf(const std::vector<TCopyNodeItem>& items)
{
    VCM::CArray<CNodePtr> nodes;
    for (const TCopyNodeItem& item : items)
        nodes.Add(item.m_oNode);
    return nodes;
}
} // namespace

void CMappingFolderNode::DoEditPaste()
{
    CheckFolderID();
    CFrameBase* frame = wxGetApp().GetFrame();
    if (!frame)
        return;
    VCM::CArray<CNodePtr> clipboard;
    bool cut = false;
    frame->GetCopyNodes(clipboard, cut);
    if (clipboard.GetCount() == 0)
        return;
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    for (int i = 0; i < clipboard.GetCount(); ++i)
    {
        if (!clipboard[i].IsOk() || !CNode::FindNode(clipboard[i]->GetID()))
        {
            LogError(L"Failed to copy item. Cannot find item information.");
            return;
        }
        const TNodeType type = clipboard[i]->GetType();
        if (type != NODE_MAPPING_FILE && type != NODE_MAPPING_FOLDER)
        {
            LogError(L"Failed to copy item. Cannot paste this type of item here.");
            return;
        }
        // A move records the items of its own workspace only.
        if (cut && clipboard[i]->GetFactory() != factory)
        {
            LogError(L"Failed to move items. Items can only be moved within their own workspace; "
                     L"copy them instead.");
            return;
        }
    }
    if (cut)
    {
        if (factory && factory->FileMove(clipboard, true, CNodePtr(this)))
            frame->EmptyCopyNodes();
        return;
    }
    if (!factory || !factory->GetWorkspace().IsOk())
        return;
    VRW::CWorkspacePtr target;
    try
    {
        target = VRW::CWorkspacePtr(factory->GetWorkspace());
    }
    catch (const EBaseException&)
    {
        // A workspace that cannot be attached is reported just below.
    }
    if (!target.IsOk())
    {
        LogError(L"Failed to copy files. Cannot get workspace information.");
        return;
    }
    VRW::CWorkspace& targetWs = *factory->GetWorkspace().GetObject();
    VCM::CFilePath root;
    if (!root.Parse(targetWs.MakeExternalPath(GetFilePath())) || root.GetItemCount() == 0)
    {
        LogError(L"Failed to copy files. Cannot get workspace information.");
        return;
    }
    const unsigned int folderID = GetFolderID();

    std::vector<TCopyFolderItem> work;
    for (int i = 0; i < clipboard.GetCount(); ++i)
        work.push_back({clipboard[i], clipboard[i]->GetID(), GetFilePath(), root});

    std::vector<TCopyNodeItem> editList, checkinList, reinstateList, adoptList, newList;
    CQuestion replace(L"The file '%s' already exists. Would you like to replace it?");
    CQuestion reinstate(L"The file '%s' already exists but is deleted. Would you like to "
                        L"reinstate it?");
    CQuestion adopt(L"The file '%s' already exists but is not controlled by Tarnix. Would you "
                    L"like to replace it?");

    for (size_t w = 0; w < work.size(); ++w)
    {
        const TCopyFolderItem entry = work[w];
        CNode* node = CNode::FindNode(entry.m_nNodeID);
        if (!node)
        {
            LogError(L"Failed to copy item. Unable to recognise item type.");
            continue;
        }
        if (node->GetType() == NODE_MAPPING_FOLDER)
        {
            auto* folder = dynamic_cast<CMappingFolderNode*>(node);
            if (!folder)
            {
                LogError(L"Failed to copy folder. Unable to get folder information.");
                continue;
            }
            VCM::CFilePath name;
            name.Add(folder->GetFolderName());
            VCM::CFilePath newFolder, newFolderDisk;
            if (!newFolder.AssignUnderRoot(entry.m_oFolder, name,
                                           VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER) ||
                !newFolderDisk.AssignUnderRoot(entry.m_oFolderDisk, name,
                                               VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
            {
                LogError(VCM::CString().Format(L"Failed to copy folder '%s'. Invalid folder name.",
                                               folder->GetFolderName().wc_str()));
                continue;
            }
            if (newFolderDisk.IsWriteSafeUnder(root, true))
                VCM::EnsureDirectoryExists(newFolderDisk.GeneratePath().wc_str(), false, 0777);
            CNodePtr child;
            unsigned int pos = 0;
            bool any = false;
            for (bool more = folder->GetFirstChildItem(child, pos); more;
                 more = folder->GetNextChildItem(child, pos))
            {
                any = true;
                if (!child.IsOk())
                {
                    LogError(VCM::CString().Format(
                        L"Failed to copy item in folder '%s'. Item data is invalid.",
                        newFolder.GeneratePath().wc_str()));
                    continue;
                }
                work.push_back({child, child->GetID(), newFolder, newFolderDisk});
            }
            if (!any)
            {
                wxLogWarning(L"Folder '%s' does not contain any controlled items.",
                             newFolder.GeneratePath().wc_str());
                LogError(VCM::CString().Format(L"Failed to add folder '%s' to Tarnix.",
                                               newFolder.GeneratePath().wc_str()));
            }
            continue;
        }
        if (node->GetType() != NODE_MAPPING_FILE)
            continue; // unversioned and deleted items inside a copied folder
        auto* file = dynamic_cast<CMappingFileNode*>(node);
        if (!file)
        {
            LogError(L"Failed to copy file. Unable to recognise file.");
            continue;
        }
        const VCM::CFilePath source = file->GetFilePath();
        VCM::CFilePath name;
        if (source.GetItemCount() > 0)
            name.Add(source.GetLastItemText());
        TCopyNodeItem item;
        if (!item.m_oTarget.AssignUnderRoot(entry.m_oFolder, name,
                                            VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER) ||
            !item.m_oTargetDisk.AssignUnderRoot(entry.m_oFolderDisk, name,
                                                VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
        {
            LogError(VCM::CString().Format(L"Failed to copy file '%s'. Invalid file name.",
                                           source.GeneratePath().wc_str()));
            continue;
        }
        VRW::CWorkspace* sourceWs = file->GetWorkspaceObject();
        VRW::CWorkspacePtr sourceAttached;
        try
        {
            if (sourceWs)
                sourceAttached = VRW::CWorkspacePtr(sourceWs);
        }
        catch (const EBaseException&)
        {
            // A source that cannot be attached is reported just below.
        }
        if (!sourceWs || !sourceAttached.IsOk())
        {
            LogError(VCM::CString().Format(
                L"Failed to copy file '%s'. Cannot identify the source workspace.",
                source.GeneratePath().wc_str()));
            continue;
        }
        item.m_oSourceDisk.Parse(sourceWs->MakeExternalPath(source));
        if (item.m_oSourceDisk.GeneratePath() == item.m_oTargetDisk.GeneratePath() ||
            SameFile(item.m_oSourceDisk, item.m_oTargetDisk))
        {
            LogError(VCM::CString().Format(
                L"Failed to copy file '%s'. You cannot copy a file onto itself.",
                item.m_oTarget.GeneratePath().wc_str()));
            continue;
        }
        CListing listing(targetWs.GetFileEnum(entry.m_oFolder, true, 2));
        if (!listing)
        {
            // A folder the target does not know yet: what lies there is replaced only when
            // the user says so.
            if (!ExistsOnDisk(item.m_oTargetDisk) || adopt.Ask(item.m_oTarget))
                newList.push_back(item);
            continue;
        }
        VRO::TFile found;
        if (listing->GetFileByName(file->GetFile().m_strName.wc_str(), found))
        {
            if (found.m_nState & 0x0002)
            {
                LogError(VCM::CString().Format(
                    L"You cannot edit file '%s' it is locked by another user.",
                    item.m_oTarget.GeneratePath().wc_str()));
                LogFailed(item.m_oSourceDisk);
                continue;
            }
            if (!replace.Ask(item.m_oTarget))
                continue;
            item.m_oNode =
                CNodePtr(factory->GetMappingFileNode(found, folderID, item.m_oTarget, true));
            if (!item.m_oNode.IsOk())
            {
                LogError(VCM::CString().Format(L"Cannot find information for file '%s'.",
                                               item.m_oTarget.GeneratePath().wc_str()));
                LogFailed(item.m_oSourceDisk);
                continue;
            }
            ((found.m_nState & 0x0001) ? checkinList : editList).push_back(item);
            continue;
        }
        VRO::TDeletedFile deleted;
        if (listing->GetDeletedFileByName(file->GetFile().m_strName.wc_str(), deleted))
        {
            if (!reinstate.Ask(item.m_oTarget))
                continue;
            item.m_oNode =
                CNodePtr(factory->GetMappingDelFileNode(deleted, folderID, item.m_oTarget));
            if (!item.m_oNode.IsOk())
            {
                LogError(VCM::CString().Format(L"Cannot find information for deleted file '%s'.",
                                               item.m_oTarget.GeneratePath().wc_str()));
                LogFailed(item.m_oSourceDisk);
                continue;
            }
            reinstateList.push_back(item);
            continue;
        }
        if (!ExistsOnDisk(item.m_oTargetDisk))
            newList.push_back(item);
        else if (adopt.Ask(item.m_oTarget))
            adoptList.push_back(item);
    }

    // Finds the targets of the list again as versioned files, for the next command.
    auto refind = [&](const std::vector<TCopyNodeItem>& from, std::vector<TCopyNodeItem>& to)
    {
        for (const TCopyNodeItem& item : from)
        {
            VCM::CFilePath folder = item.m_oTarget;
            folder.RemoveLastItem();
            CListing listing(targetWs.GetFileEnum(folder, true, 2));
            if (!listing)
            {
                LogError(VCM::CString().Format(L"Failed to get folder information for folder '%s'.",
                                               folder.GeneratePath().wc_str()));
                LogFailed(item.m_oSourceDisk);
                continue;
            }
            VRO::TFile found;
            CNodePtr node;
            if (listing->GetFileByName(item.m_oTarget.GetLastItemText(), found))
                node = CNodePtr(factory->GetMappingFileNode(found, folderID, item.m_oTarget, true));
            if (!node.IsOk())
            {
                LogError(VCM::CString().Format(L"Failed to find information for file '%s'.",
                                               item.m_oTarget.GeneratePath().wc_str()));
                LogFailed(item.m_oSourceDisk);
                continue;
            }
            TCopyNodeItem next = item;
            next.m_oNode = node;
            to.push_back(next);
        }
    };

    if (!adoptList.empty())
    {
        VCM::CArray<CNodePtr> nodes;
        for (const TCopyNodeItem& item : adoptList)
        {
            CNodePtr node(factory->GetMappingClientFileNode(item.m_oTarget));
            if (node.IsOk())
                nodes.Add(node);
            else
            {
                LogError(VCM::CString().Format(L"Failed to add file '%s'. Cannot get file data.",
                                               item.m_oTarget.GeneratePath().wc_str()));
                LogFailed(item.m_oSourceDisk);
            }
        }
        if (nodes.GetCount() > 0 && factory->FileAdd(nodes, true))
            refind(adoptList, checkinList);
    }
    if (!checkinList.empty() && factory->FileCheckin(NodesOf(checkinList), true))
        editList.insert(editList.end(), checkinList.begin(), checkinList.end());
    if (!reinstateList.empty() && factory->FileReinstate(NodesOf(reinstateList), true))
        refind(reinstateList, editList);
    if (!editList.empty())
    {
        VCM::CArray<VCM::CFilePath> checkedOut;
        factory->FileEdit(NodesOf(editList), true, &checkedOut);
        // Only what is checked out now is overwritten.
        for (const TCopyNodeItem& item : editList)
        {
            bool out = false;
            for (int i = 0; i < checkedOut.GetCount() && !out; ++i)
                out = checkedOut[i] == item.m_oTarget;
            if (!out)
            {
                CMappingFileNodePtr node(item.m_oNode);
                out = node.IsOk() && node->IsOutForEdit();
            }
            if (!out || !item.Copy(root))
                LogFailed(item.m_oSourceDisk);
        }
    }
    if (!newList.empty())
    {
        VCM::CArray<CNodePtr> nodes;
        for (const TCopyNodeItem& item : newList)
        {
            if (!item.Copy(root))
            {
                LogFailed(item.m_oSourceDisk);
                continue;
            }
            CNodePtr node(factory->GetMappingClientFileNode(item.m_oTarget));
            if (node.IsOk())
                nodes.Add(node);
        }
        if (nodes.GetCount() > 0)
            factory->FileAdd(nodes, true);
    }
}

} // namespace TARNIX::VWX
