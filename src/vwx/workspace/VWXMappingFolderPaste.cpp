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
#include "vcm/VCMInvariant.h"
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

// Whether every node of the clipboard can be pasted here; tells the user why not.
bool ClipboardPastable(const VCM::CArray<CNodePtr>& clipboard, bool cut,
                       const CWorkspaceNodeFactory* factory)
{
    for (int i = 0; i < clipboard.GetCount(); ++i)
    {
        if (!clipboard[i].IsOk() || !CNode::FindNode(clipboard[i]->GetID()))
        {
            LogError(L"Failed to copy item. Cannot find item information.");
            return false;
        }
        const TNodeType type = clipboard[i]->GetType();
        if (type != NODE_MAPPING_FILE && type != NODE_MAPPING_FOLDER)
        {
            LogError(L"Failed to copy item. Cannot paste this type of item here.");
            return false;
        }
        // A move records the items of its own workspace only.
        if (cut && clipboard[i]->GetFactory() != factory)
        {
            LogError(L"Failed to move items. Items can only be moved within their own workspace; "
                     L"copy them instead.");
            return false;
        }
    }
    return true;
}

// Attaches a workspace for the paste; an empty holder when it cannot be attached.
VRW::CWorkspacePtr Attach(VRW::CWorkspace* workspace)
{
    try
    {
        if (workspace)
            return VRW::CWorkspacePtr(workspace);
    }
    catch (const EBaseException&)
    {
        // The caller tells the user that the workspace cannot be had.
    }
    return VRW::CWorkspacePtr();
}

// A copy of nodes into one folder of a workspace. The walk sorts every target file into the
// list of the file command it needs first; the commands then run list by list, each list
// handing what it made versioned to the next, and only what ends checked out or new is
// written.
class CCopyPaste
{
public:
    CCopyPaste(CWorkspaceNodeFactory& factory, VRW::CWorkspace& target, const VCM::CFilePath& root,
               unsigned int folderID)
        : m_oFactory(factory), m_oTarget(target), m_oRoot(root), m_nFolderID(folderID)
    {
    }

    // Walks the clipboard's nodes and the folders below them into the lists.
    void Gather(const VCM::CArray<CNodePtr>& clipboard, const VCM::CFilePath& folder);
    // Runs the file commands of the lists and writes the files.
    void Run();

private:
    void GatherFolder(CMappingFolderNode& folder, const TCopyFolderItem& entry);
    void GatherFile(CMappingFileNode& file, const TCopyFolderItem& entry);
    // The source and target of a file; false (told) when it cannot be copied.
    bool MakeItem(CMappingFileNode& file, const TCopyFolderItem& entry, TCopyNodeItem& item);
    // Puts the item into the list its target needs; nothing when the user declines.
    void Sort(CMappingFileNode& file, const TCopyFolderItem& entry, TCopyNodeItem& item);
    // Finds the targets of from again as versioned files, for the next command.
    void Refind(const std::vector<TCopyNodeItem>& from, std::vector<TCopyNodeItem>& to);
    void AddAdopted();
    void WriteEdited();
    void AddNew();

    CWorkspaceNodeFactory& m_oFactory;
    VRW::CWorkspace& m_oTarget;   // attached by the caller for the whole paste
    const VCM::CFilePath m_oRoot; // disk path of the folder pasted into; nothing is written
                                  // outside it
    const unsigned int m_nFolderID;
    std::vector<TCopyFolderItem> m_aWork; // nodes still to walk; grows with each folder
    // The targets by the first command they need: an edit, a check-in before the edit, a
    // reinstate before the edit, an add of the unversioned file before the check-in, a
    // write and add of a new file.
    std::vector<TCopyNodeItem> m_aEdit, m_aCheckin, m_aReinstate, m_aAdopt, m_aNew;
    CQuestion m_oReplace{L"The file '%s' already exists. Would you like to replace it?"};
    CQuestion m_oReinstate{L"The file '%s' already exists but is deleted. Would you like to "
                           L"reinstate it?"};
    CQuestion m_oAdopt{L"The file '%s' already exists but is not controlled by Tarnix. Would "
                       L"you like to replace it?"};
};

void CCopyPaste::Gather(const VCM::CArray<CNodePtr>& clipboard, const VCM::CFilePath& folder)
{
    for (int i = 0; i < clipboard.GetCount(); ++i)
        m_aWork.push_back({clipboard[i], clipboard[i]->GetID(), folder, m_oRoot});
    // GatherFolder appends to the work list, so the walk goes by index.
    for (size_t w = 0; w < m_aWork.size(); ++w)
    {
        const TCopyFolderItem entry = m_aWork[w];
        CNode* node = CNode::FindNode(entry.m_nNodeID);
        if (!node)
        {
            LogError(L"Failed to copy item. Unable to recognise item type.");
            continue;
        }
        if (node->GetType() == NODE_MAPPING_FOLDER)
        {
            auto* sub = dynamic_cast<CMappingFolderNode*>(node);
            if (sub)
                GatherFolder(*sub, entry);
            else
                LogError(L"Failed to copy folder. Unable to get folder information.");
            continue;
        }
        if (node->GetType() != NODE_MAPPING_FILE)
            continue; // unversioned and deleted items inside a copied folder
        auto* file = dynamic_cast<CMappingFileNode*>(node);
        if (file)
            GatherFile(*file, entry);
        else
            LogError(L"Failed to copy file. Unable to recognise file.");
    }
}

void CCopyPaste::GatherFolder(CMappingFolderNode& folder, const TCopyFolderItem& entry)
{
    VCM::CFilePath name;
    name.Add(folder.GetFolderName());
    VCM::CFilePath newFolder, newFolderDisk;
    if (!newFolder.AssignUnderRoot(entry.m_oFolder, name,
                                   VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER) ||
        !newFolderDisk.AssignUnderRoot(entry.m_oFolderDisk, name,
                                       VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
    {
        LogError(VCM::CString().Format(L"Failed to copy folder '%s'. Invalid folder name.",
                                       folder.GetFolderName().wc_str()));
        return;
    }
    if (newFolderDisk.IsWriteSafeUnder(m_oRoot, true))
        VCM::EnsureDirectoryExists(newFolderDisk.GeneratePath().wc_str(), false, 0777);
    CNodePtr child;
    unsigned int pos = 0;
    bool any = false;
    for (bool more = folder.GetFirstChildItem(child, pos); more;
         more = folder.GetNextChildItem(child, pos))
    {
        any = true;
        if (!child.IsOk())
        {
            LogError(
                VCM::CString().Format(L"Failed to copy item in folder '%s'. Item data is invalid.",
                                      newFolder.GeneratePath().wc_str()));
            continue;
        }
        m_aWork.push_back({child, child->GetID(), newFolder, newFolderDisk});
    }
    if (!any)
    {
        wxLogWarning(L"Folder '%s' does not contain any controlled items.",
                     newFolder.GeneratePath().wc_str());
        LogError(VCM::CString().Format(L"Failed to add folder '%s' to Tarnix.",
                                       newFolder.GeneratePath().wc_str()));
    }
}

void CCopyPaste::GatherFile(CMappingFileNode& file, const TCopyFolderItem& entry)
{
    TCopyNodeItem item;
    if (MakeItem(file, entry, item))
        Sort(file, entry, item);
}

bool CCopyPaste::MakeItem(CMappingFileNode& file, const TCopyFolderItem& entry, TCopyNodeItem& item)
{
    const VCM::CFilePath source = file.GetFilePath();
    VCM::CFilePath name;
    if (source.GetItemCount() > 0)
        name.Add(source.GetLastItemText());
    if (!item.m_oTarget.AssignUnderRoot(entry.m_oFolder, name,
                                        VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER) ||
        !item.m_oTargetDisk.AssignUnderRoot(entry.m_oFolderDisk, name,
                                            VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
    {
        LogError(VCM::CString().Format(L"Failed to copy file '%s'. Invalid file name.",
                                       source.GeneratePath().wc_str()));
        return false;
    }
    VRW::CWorkspace* sourceWs = file.GetWorkspaceObject();
    const VRW::CWorkspacePtr sourceAttached = Attach(sourceWs);
    if (!sourceWs || !sourceAttached.IsOk())
    {
        LogError(VCM::CString().Format(
            L"Failed to copy file '%s'. Cannot identify the source workspace.",
            source.GeneratePath().wc_str()));
        return false;
    }
    item.m_oSourceDisk.Parse(sourceWs->MakeExternalPath(source));
    if (item.m_oSourceDisk.GeneratePath() == item.m_oTargetDisk.GeneratePath() ||
        SameFile(item.m_oSourceDisk, item.m_oTargetDisk))
    {
        LogError(
            VCM::CString().Format(L"Failed to copy file '%s'. You cannot copy a file onto itself.",
                                  item.m_oTarget.GeneratePath().wc_str()));
        return false;
    }
    TARNIX_INVARIANT(item.m_oTargetDisk.GetItemCount() > m_oRoot.GetItemCount());
    return true;
}

void CCopyPaste::Sort(CMappingFileNode& file, const TCopyFolderItem& entry, TCopyNodeItem& item)
{
    CListing listing(m_oTarget.GetFileEnum(entry.m_oFolder, true, 2));
    if (!listing)
    {
        // A folder the target does not know yet: what lies there is replaced only when the
        // user says so.
        if (!ExistsOnDisk(item.m_oTargetDisk) || m_oAdopt.Ask(item.m_oTarget))
            m_aNew.push_back(item);
        return;
    }
    VRO::TFile found;
    if (listing->GetFileByName(file.GetFile().m_strName.wc_str(), found))
    {
        if (found.m_nState & CMappingFileNode::STATE_LOCKED_BY_OTHERS)
        {
            LogError(
                VCM::CString().Format(L"You cannot edit file '%s' it is locked by another user.",
                                      item.m_oTarget.GeneratePath().wc_str()));
            LogFailed(item.m_oSourceDisk);
            return;
        }
        if (!m_oReplace.Ask(item.m_oTarget))
            return;
        item.m_oNode =
            CNodePtr(m_oFactory.GetMappingFileNode(found, m_nFolderID, item.m_oTarget, true));
        if (!item.m_oNode.IsOk())
        {
            LogError(VCM::CString().Format(L"Cannot find information for file '%s'.",
                                           item.m_oTarget.GeneratePath().wc_str()));
            LogFailed(item.m_oSourceDisk);
            return;
        }
        ((found.m_nState & CMappingFileNode::STATE_CHECKED_OUT) ? m_aCheckin : m_aEdit)
            .push_back(item);
        return;
    }
    VRO::TDeletedFile deleted;
    if (listing->GetDeletedFileByName(file.GetFile().m_strName.wc_str(), deleted))
    {
        if (!m_oReinstate.Ask(item.m_oTarget))
            return;
        item.m_oNode =
            CNodePtr(m_oFactory.GetMappingDelFileNode(deleted, m_nFolderID, item.m_oTarget));
        if (!item.m_oNode.IsOk())
        {
            LogError(VCM::CString().Format(L"Cannot find information for deleted file '%s'.",
                                           item.m_oTarget.GeneratePath().wc_str()));
            LogFailed(item.m_oSourceDisk);
            return;
        }
        m_aReinstate.push_back(item);
        return;
    }
    if (!ExistsOnDisk(item.m_oTargetDisk))
        m_aNew.push_back(item);
    else if (m_oAdopt.Ask(item.m_oTarget))
        m_aAdopt.push_back(item);
}

void CCopyPaste::Refind(const std::vector<TCopyNodeItem>& from, std::vector<TCopyNodeItem>& to)
{
    for (const TCopyNodeItem& item : from)
    {
        VCM::CFilePath folder = item.m_oTarget;
        folder.RemoveLastItem();
        CListing listing(m_oTarget.GetFileEnum(folder, true, 2));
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
            node =
                CNodePtr(m_oFactory.GetMappingFileNode(found, m_nFolderID, item.m_oTarget, true));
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
}

void CCopyPaste::Run()
{
    AddAdopted();
    if (!m_aCheckin.empty() && m_oFactory.FileCheckin(NodesOf(m_aCheckin), true))
        m_aEdit.insert(m_aEdit.end(), m_aCheckin.begin(), m_aCheckin.end());
    if (!m_aReinstate.empty() && m_oFactory.FileReinstate(NodesOf(m_aReinstate), true))
        Refind(m_aReinstate, m_aEdit);
    WriteEdited();
    AddNew();
}

void CCopyPaste::AddAdopted()
{
    if (m_aAdopt.empty())
        return;
    VCM::CArray<CNodePtr> nodes;
    for (const TCopyNodeItem& item : m_aAdopt)
    {
        CNodePtr node(m_oFactory.GetMappingClientFileNode(item.m_oTarget));
        if (node.IsOk())
            nodes.Add(node);
        else
        {
            LogError(VCM::CString().Format(L"Failed to add file '%s'. Cannot get file data.",
                                           item.m_oTarget.GeneratePath().wc_str()));
            LogFailed(item.m_oSourceDisk);
        }
    }
    // Added, they are versioned files still to be checked in before their edit.
    if (nodes.GetCount() > 0 && m_oFactory.FileAdd(nodes, true))
        Refind(m_aAdopt, m_aCheckin);
}

void CCopyPaste::WriteEdited()
{
    if (m_aEdit.empty())
        return;
    VCM::CArray<VCM::CFilePath> checkedOut;
    m_oFactory.FileEdit(NodesOf(m_aEdit), true, &checkedOut);
    // Only what is checked out now is overwritten.
    for (const TCopyNodeItem& item : m_aEdit)
    {
        bool out = false;
        for (int i = 0; i < checkedOut.GetCount() && !out; ++i)
            out = checkedOut[i] == item.m_oTarget;
        if (!out)
        {
            CMappingFileNodePtr node(item.m_oNode);
            out = node.IsOk() && node->IsOutForEdit();
        }
        if (!out || !item.Copy(m_oRoot))
            LogFailed(item.m_oSourceDisk);
    }
}

void CCopyPaste::AddNew()
{
    if (m_aNew.empty())
        return;
    VCM::CArray<CNodePtr> nodes;
    for (const TCopyNodeItem& item : m_aNew)
    {
        if (!item.Copy(m_oRoot))
        {
            LogFailed(item.m_oSourceDisk);
            continue;
        }
        CNodePtr node(m_oFactory.GetMappingClientFileNode(item.m_oTarget));
        if (node.IsOk())
            nodes.Add(node);
    }
    if (nodes.GetCount() > 0)
        m_oFactory.FileAdd(nodes, true);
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
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    if (clipboard.GetCount() == 0 || !ClipboardPastable(clipboard, cut, factory))
        return;
    if (cut)
    {
        if (factory && factory->FileMove(clipboard, true, CNodePtr(this)))
            frame->EmptyCopyNodes();
        return;
    }
    if (!factory || !factory->GetWorkspace().IsOk())
        return;
    const VRW::CWorkspacePtr target = Attach(factory->GetWorkspace().GetObject());
    VCM::CFilePath root;
    if (!target.IsOk() || !root.Parse(target->MakeExternalPath(GetFilePath())) ||
        root.GetItemCount() == 0)
    {
        LogError(L"Failed to copy files. Cannot get workspace information.");
        return;
    }
    CCopyPaste paste(*factory, *target.GetObject(), root, GetFolderID());
    paste.Gather(clipboard, GetFilePath());
    paste.Run();
}

} // namespace TARNIX::VWX
