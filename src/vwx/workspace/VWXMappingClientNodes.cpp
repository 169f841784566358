/*
 * Gives a workspace's unversioned files and folders their icons, menu states, commands, child
 * lists and editors. Both node classes keep a lazily computed ignore answer, which decides the
 * icon and whether Add is enabled; UpdateFile and UpdateFolder drop it, so that the next question
 * goes to the workspace database again. Renaming happens here, directly on disk, while add and
 * delete are passed on to the node factory, which also supplies the child nodes for the entries a
 * folder finds on disk. A node can be without a factory or a workspace, so the methods test for
 * that first.
 */
#include "vwxworkspace/VWXMappingClientNodes.h"
#include "vro/VROReposAccess.h"
#include "vwx/services/VWXCommandIds.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

namespace TARNIX::VWX
{

namespace
{
// The ignore rules' answer for the node's path; false when the database can't be had.
bool AskIgnored(const CMappingFolderItemNode& node, bool folder)
{
    VRW::CWorkspace* workspace = node.GetWorkspaceObject();
    if (!workspace)
        return false;
    try
    {
        // Keeps the workspace attached for the whole question; the database is asked for only when
        // attaching worked.
        VRW::CWorkspacePtr attached(workspace);
        VRW::CWSDatabase* db = attached.IsOk() ? workspace->GetDB() : nullptr;
        return db && db->ShouldFileBeIgnored(node.GetFilePath(), folder);
    }
    catch (const EBaseException&)
    {
        // A failure counts as "not ignored", so the item gets the local icon. The callers store
        // this answer like a real one and don't ask again until their stored answer is dropped.
        return false;
    }
}

// No factory means no write access. The enable tests use this, and the rename commands ask it once
// more before they touch the disk.
bool HasWriteAccess(const CMappingFolderItemNode& node)
{
    CWorkspaceNodeFactory* factory = node.GetMappingFactory();
    return factory && (factory->GetReposAccess() & VRO::ACCESS_WRITE) != 0;
}
} // namespace

void RenameUnversionedItem(CMappingFolderItemNode& node)
{
    CWorkspaceNodeFactory* factory = node.GetMappingFactory();
    const VCM::CString disk = node.GetDiskPath();
    if (!factory || disk.empty())
        return;
    // At least one item is required: the last one is the current name, and the rest is the folder
    // the new name is joined to.
    VCM::CFilePath path;
    if (!path.Parse(disk) || path.GetItemCount() == 0)
        return;
    const VCM::CString current = path.GetLastItemText();
    CFrameBase* frame = wxGetApp().GetFrame();
    wxTextEntryDialog dialog(frame ? frame->GetFrameWindow() : nullptr,
                             L"Please enter the new name", L"Tarnix", current,
                             wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString name = dialog.GetValue();
    auto warn = [frame](const wxString& text)
    {
        if (frame)
            frame->DisplayWarningMsg(text);
    };
    // The typed text is added as one item and then joined below the folder, so AssignUnderRoot can
    // refuse a name that would lead elsewhere. NUL is looked for separately, because a C string
    // ends there: "a", NUL, "b" would reach the system as "a".
    VCM::CFilePath item;
    item.Add(name);
    VCM::CFilePath folder(path);
    folder.RemoveLastItem();
    VCM::CFilePath target;
    if (name.empty() || name.find(L'\0') != wxString::npos ||
        !target.AssignUnderRoot(folder, item, VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
    {
        warn(wxString::Format(L"'%s' is not a valid name.", name));
        return;
    }
    // Must come before the test for an existing entry, which would find the item itself and warn
    // about an unchanged name.
    if (name == current)
        return;
    const VCM::CString to = target.GeneratePath();
    // Never over another entry: a rename would replace it.
    if (VCM::CheckFileExists(to.wc_str()) || VCM::IsSymbolicLink(to))
    {
        warn(wxString::Format(L"Failed to rename '%s': '%s' already exists.", current.wc_str(),
                              name));
        return;
    }
    // wxRename returns 0 on success; any other value is reported as a failure.
    if (wxRename(disk, to) != 0)
        warn(wxString::Format(L"Failed to rename '%s' to '%s'.", current.wc_str(), name));
    // Reached after a failed rename as well as a successful one. A cancelled dialog, a refused
    // name or an unchanged one returns earlier and refreshes nothing.
    factory->RefreshParentNodes(CNodePtr(&node));
}

// ---- unversioned file ----

CMappingClientFileNode::CMappingClientFileNode(CWorkspaceNodeFactory* factory,
                                               const VCM::CFilePath& path)
    : CMappingFolderItemNode(NODE_MAPPING_CLIENT_FILE, factory, path, IMAGE_IGNORED, IMAGE_IGNORED,
                             0x3)
{
    SetExistsOnClient(true);
    SetDisplayWndIsPrimary(true);
}

// Only drops the stored ignore answer; the path passed in is not used. m_bIgnored keeps its old
// value so that ShouldBeIgnored can tell whether the new answer differs.
void CMappingClientFileNode::UpdateFile(const VCM::CFilePath&)
{
    m_bIgnoreChecked = false;
    SetDirty(false);
}

// Asks the database once and then answers from the stored value until UpdateFile clears
// m_bIgnoreChecked. The members are mutable because the icon and menu tests come through this
// const method.
bool CMappingClientFileNode::ShouldBeIgnored() const
{
    if (m_bIgnoreChecked)
        return m_bIgnored;
    const bool old = m_bIgnored;
    m_bIgnored = AskIgnored(*this, false);
    // Set before SetDirty, so that a call leading back here would get the stored answer instead of
    // a second query.
    m_bIgnoreChecked = true;
    // Marks the node only when the answer changed. A new node starts with false, so a first answer
    // of true marks it and a first answer of false does not.
    if (old != m_bIgnored)
        const_cast<CMappingClientFileNode*>(this)->SetDirty(true);
    return m_bIgnored;
}

// A file has no separate icon for the selected state, so the argument is ignored.
EImageId CMappingClientFileNode::GetTreeImage(bool)
{
    return ShouldBeIgnored() ? IMAGE_IGNORED : IMAGE_LOCAL;
}

bool CMappingClientFileNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMDID_OPEN:
    case CMDID_OPEN_WITH:
    case CMDID_OPEN_DEFAULT:
    case CMDID_OPEN_EDITOR:
        return true;
    case CMDID_RENAME:
    case CMDID_DELETE:
        return HasWriteAccess(*this);
    // Adding needs more than write access: an item the ignore rules exclude can't be added from
    // its menu.
    case CMDID_ADD:
        return HasWriteAccess(*this) && !ShouldBeIgnored();
    default:
        return false;
    }
}

bool CMappingClientFileNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    // Ctrl is tested first and wins over Shift: Ctrl opens the default application, Shift the
    // program's editor (0), and neither key the file type's editor (1).
    case CMDID_OPEN:
        if (wxGetKeyState(WXK_CONTROL))
            return OnTreeCmd(CMDID_OPEN_DEFAULT, psp);
        OnOpen(psp, wxGetKeyState(WXK_SHIFT) ? 0 : 1);
        return true;
    case CMDID_OPEN_WITH:
        OnOpen(psp, 2);
        return true;
    case CMDID_OPEN_DEFAULT:
        if (VRW::CWorkspace* workspace = GetWorkspaceObject())
            if (VRM::IConnectionProxyBase* connection = workspace->GetConnection())
                connection->RunDefaultApp(GetDiskPath());
        return true;
    case CMDID_OPEN_EDITOR:
        OnOpen(psp, 0);
        return true;
    // Without write access nothing is renamed, yet the command still counts as handled.
    case CMDID_RENAME:
        if (HasWriteAccess(*this))
            RenameUnversionedItem(*this);
        return true;
    case CMDID_ADD:
    case CMDID_DELETE:
        if (CWorkspaceNodeFactory* factory = GetMappingFactory())
            return factory->OnMappingItemCmd(id, CNodePtr(this), psp);
        return true;
    default:
        return false;
    }
}

VDB::TMIMERecord CMappingClientFileNode::TypeOfDiskFile(const VCM::CString& disk)
{
    VDB::TMIMERecord record;
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace)
        return record;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        VRW::CWSDatabase* db = attached.IsOk() ? workspace->GetDB() : nullptr;
        if (db)
        {
            VRO::COptionsConfig options;
            const VCM::CString type = db->GetMIMETypeOfFile(disk, options.ReadEntireFileOnAdd(),
                                                            options.FileAddBinaryTolerance());
            // The lookup gives null for a type without a record. The record is copied out, so the
            // result doesn't depend on the database's pointer once the workspace is released at
            // the end of the block.
            if (VDB::TMIMERecord* found = db->GetMIMERecordFromType(type))
                record = *found;
        }
    }
    catch (const EBaseException&)
    {
        // Opened without a known type.
    }
    return record;
}

IWndDetail* CMappingClientFileNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    const VCM::CString disk = GetDiskPath();
    // Without a workspace or a disk path there is nothing to show, and the caller gets null.
    if (!GetWorkspaceObject() || disk.empty())
        return nullptr;
    return MakeEditorView(psp, GetTreeTxt(), disk, TypeOfDiskFile(disk), true, false);
}

void CMappingClientFileNode::OnOpen(CPerspectivePtr psp, int editorType)
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace)
        return;
    const VCM::CString disk = GetDiskPath();
    const VDB::TMIMERecord record = TypeOfDiskFile(disk);
    VRM::IConnectionProxyBase* connection = workspace->GetConnection();
    // The program's own editor serves both as choice 0 and as the fallback when no connection is
    // there to run another one. In this branch nothing opens without a perspective.
    if (editorType == 0 || !connection)
    {
        if (psp.GetPerspective())
            psp->OpenEditor(connection, GetTreeTxt(), disk, record, true, GetTreeImage(false),
                            VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(), nullptr);
        return;
    }
    // As in the call above, the workspace reference and the item path are left empty; the file is
    // described by its disk path, title and type record alone.
    connection->RunEditor(psp, disk, GetTreeTxt(), record, true,
                          static_cast<VRM::TEditorType>(editorType), GetTreeImage(false),
                          VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(), nullptr);
}

// ---- unversioned folder ----

CMappingClientFolderNode::CMappingClientFolderNode(CWorkspaceNodeFactory* factory,
                                                   const VCM::CFilePath& path)
    : CMappingFolderItemNode(NODE_MAPPING_CLIENT_FOLDER, factory, path, IMAGE_IGNORED_SELECTED,
                             IMAGE_IGNORED, 0x2)
{
    SetExistsOnClient(true);
    SetSupportsMultiSelectMenu(true);
}

// Works like the file node's UpdateFile: the stored ignore answer is dropped, its old value kept
// for comparison, and the path not used.
void CMappingClientFolderNode::UpdateFolder(const VCM::CFilePath&)
{
    m_bIgnoreChecked = false;
    SetDirty(false);
}

bool CMappingClientFolderNode::ShouldBeIgnored() const
{
    if (m_bIgnoreChecked)
        return m_bIgnored;
    // Remembered to detect a change, as in the file node; the difference is that the rules are
    // asked about a folder here.
    const bool old = m_bIgnored;
    m_bIgnored = AskIgnored(*this, true);
    m_bIgnoreChecked = true;
    if (old != m_bIgnored)
        const_cast<CMappingClientFolderNode*>(this)->SetDirty(true);
    return m_bIgnored;
}

EImageId CMappingClientFolderNode::GetTreeImage(bool selected)
{
    if (ShouldBeIgnored())
        return selected ? IMAGE_IGNORED_SELECTED : IMAGE_IGNORED;
    return selected ? IMAGE_LOCAL_SELECTED : IMAGE_LOCAL;
}

// Walks the full child list and stops at the first folder. The position stays that of the full
// list, so GetNextTreeChildItem can go on from it.
bool CMappingClientFolderNode::GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    for (bool more = GetFirstChildItem(child, pos); more; more = GetNextChildItem(child, pos))
        if (child.GetType() == NODE_MAPPING_CLIENT_FOLDER)
            return true;
    return false;
}

bool CMappingClientFolderNode::GetNextTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    // Other kinds are skipped rather than ending the search, because a link to a directory is
    // listed among the folders as a file node. For folder a, link b, folder c, file d the tree
    // gets a, then c, then false.
    for (bool more = GetNextChildItem(child, pos); more; more = GetNextChildItem(child, pos))
        if (child.GetType() == NODE_MAPPING_CLIENT_FOLDER)
            return true;
    return false;
}

bool CMappingClientFolderNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    const VCM::CString disk = GetDiskPath();
    // A folder that is gone from the disk, or can't be opened below, simply has no children; the
    // result is true all the same.
    if (!factory || disk.empty() || !wxDir::Exists(disk))
        return true;
    // Silences wxWidgets' own log messages, such as the one for a directory that can't be opened,
    // until the method returns.
    wxLogNull quiet;
    wxDir dir(disk);
    if (!dir.IsOpened())
        return true;
    // Each name becomes a child only when it is a safe item below this folder.
    auto childPath = [this](const wxString& name, VCM::CFilePath& path)
    {
        VCM::CFilePath item;
        item.Add(name);
        return path.AssignUnderRoot(GetFilePath(), item,
                                    VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER);
    };
    VCM::CFilePath path;
    wxString name;
    // Directories come in a first pass of their own, which puts folders ahead of files. Without
    // wxDIR_DOTDOT, wxDir leaves out "." and "..".
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
    {
        if (!childPath(name, path))
            continue;
        // A link to a directory becomes a file node, which has no children here. As a folder it
        // would be followed, and a link to one of its own parents could be expanded without end.
        if (VCM::IsSymbolicLink(disk + L"/" + name))
            children.Add(CNodePtr(factory->GetMappingClientFileNode(path)));
        else
            children.Add(CNodePtr(factory->GetMappingClientFolderNode(path)));
    }
    // The second pass adds the files, hidden ones included, under the same rule for names.
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        if (childPath(name, path))
            children.Add(CNodePtr(factory->GetMappingClientFileNode(path)));
    return true;
}

bool CMappingClientFolderNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMDID_ADD:
        return HasWriteAccess(*this) && !ShouldBeIgnored();
    case CMDID_RENAME:
    case CMDID_DELETE:
        return HasWriteAccess(*this);
    // Offered only for a folder that isn't ignored already, and only with a connection whose known
    // server version is 2009.2.3 or later.
    case CMDID_EXCLUDE:
    {
        CWorkspaceNodeFactory* factory = GetMappingFactory();
        VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
        // An enable test never connects: the version known so far decides.
        return connection && connection->IsServerVersionAtLeast(2009, 2, 3, false) &&
               !ShouldBeIgnored();
    }
    case 20132:
    case 20133:
        return true;
    default:
        return false;
    }
}

bool CMappingClientFolderNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMDID_RENAME:
        if (HasWriteAccess(*this))
            RenameUnversionedItem(*this);
        return true;
    case CMDID_ADD:
    case CMDID_DELETE:
        if (CWorkspaceNodeFactory* factory = GetMappingFactory())
            return factory->OnMappingItemCmd(id, CNodePtr(this), psp);
        return true;
    case CMDID_EXCLUDE:
        if (CWorkspaceNodeFactory* factory = GetMappingFactory())
        {
            factory->ExcludeFolderPath(psp, GetFilePath());
            // The exclusion may have changed the ignore rules, so the stored answer is dropped.
            // The dirty mark is cleared as in UpdateFolder; the next ShouldBeIgnored sets it again
            // if the answer went from false to true.
            m_bIgnoreChecked = false;
            SetDirty(false);
        }
        return true;
    default:
        return false;
    }
}

bool CMappingClientFolderNode::OnListMultiUpdateUI(unsigned int id,
                                                   const VCM::CArray<CNodePtr>& nodes)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    // Without a factory every command on several items is disabled.
    return factory && factory->OnMappingItemMultiUpdateUI(id, nodes);
}

bool CMappingClientFolderNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                              CPerspectivePtr psp)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    // The factory gets the first chance; the base class sees the command only when the factory is
    // missing or did not handle it.
    if (factory && factory->OnMappingItemMultiCmd(id, nodes, psp))
        return true;
    return CMappingFolderItemNode::OnListMultiCmd(id, nodes, psp);
}

void CMappingClientFolderNode::PopulateMultiListMenu(CCommonMenu& menu,
                                                     const VCM::CArray<CNodePtr>&)
{
    // Several selected items get the same menu as a single folder in the tree, whatever the
    // selection holds.
    PopulateTreeMenu(menu);
}

} // namespace TARNIX::VWX
