/*
 * Shows a stream's shelved changesets and their items, and carries out the commands on them:
 * delete, remove ownership, open and save. Refreshes get a repository view, enumerate records
 * under the connection's cancellable progress and add a node for each. The two commands that
 * change a shelveset share RunSyncCall, which separates "not asked" from the server's answer, and
 * the tree is refreshed only after success. Item nodes download the shelved file, either to a
 * read-only private copy for an editor or to a path the user picks. InstallShelvesetNodes has to
 * register the makers before the factories can produce these nodes.
 */
#include "vwxchangesets/VWXShelveChangesetNodes.h"
#include "vro/VROReposAccess.h"
#include "vwx/app/VWXOnlineView.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROListHold.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROChangeItemSyncEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgStreamData.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"
#include "vwxchangesets/VWXMyShelvesetsNode.h"

#include <wx/filedlg.h>

#include <sys/stat.h>

namespace TARNIX::VWX
{

namespace
{

VRO::CReposViewProxy* ReposOf(CStreamNodeFactory* factory)
{
    // Lets callers pass on a null factory; the null repository then goes to ConnectedOnlineView or
    // is tested by the caller.
    return factory ? factory->GetRepos() : nullptr;
}

// Runs a call of the change-item sync object; false when there was none to ask (or the user
// cancelled), else result holds the server's answer.
bool RunSyncCall(VRO::CReposViewProxy* repos, const wchar_t* text,
                 const std::function<unsigned char(VRO::CChangeItemSyncEnum&)>& call,
                 unsigned char& result)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = ConnectedOnlineView(repos);
    // No usable view means that the call was not made, so result keeps the value the caller gave
    // it.
    if (!view.IsOk())
        return false;
    bool asked = false;
    RunCancellableLookup(repos->GetConnection(), text,
                         [&]
                         {
                             // The cast gives null both when the view returns no object and when
                             // the object is of another class; either way asked stays false.
                             auto* sync = dynamic_cast<VRO::CChangeItemSyncEnum*>(
                                 view->GetChangeItemSyncEnum());
                             if (!sync)
                                 return;
                             // Set before the call, so from here on the caller goes by result.
                             // Callers start it at 1, which reads as a failure until the server's
                             // answer replaces it.
                             asked = true;
                             result = call(*sync);
                         });
    return asked;
}

// The last name of a path ("a.txt" of "/src/a.txt"); empty for the root.
VCM::CString LastNameOf(const VCM::CFilePath& path)
{
    const std::wstring text(path.GeneratePath().wc_str());
    // The slash itself is cut off: "/src/a.txt" has its last one at 4, so the name starts at 5. A
    // path without a slash is returned whole, and "/" leaves nothing.
    const size_t slash = text.find_last_of(L'/');
    return VCM::CString((slash == std::wstring::npos ? text : text.substr(slash + 1)).c_str());
}

} // namespace

// ---- the commands both shelveset lists share ----

bool ShelvesetCommands::Delete(VRO::CReposViewProxy* repos, const VRO::TChange& change,
                               const wchar_t* key)
{
    // The question comes before any contact with the server, so a refusal costs no connection. The
    // text shows the brief description, not the reference number.
    const VCM::CString question =
        VCM::CString().Format(L"Are you sure you want to delete the shelved changeset '%s'?",
                              VCM::GetBriefDescription(change.m_strDescription, false).wc_str());
    // No is the default button. The key is handed to DisplayMessage as the caller gave it.
    const int answer =
        wxGetApp().DisplayMessage(question, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                                  L"Delete Shelved Changeset", key);
    // Anything but an explicit Yes, such as closing the question, keeps the shelveset.
    if (answer != wxID_YES)
        return false;
    unsigned char result = 1;
    // False from here is silent: there was no view or no sync object, and so no server answer to
    // report. The caller sees the same false as for a refused question and leaves its tree alone.
    if (!RunSyncCall(
            repos, L"Deleting the shelved changeset",
            [&](VRO::CChangeItemSyncEnum& sync)
            { return sync.DeleteShelveset(change.m_nChangeID); },
            result))
        return false;
    // 0 is the server's success value; any other value becomes one general warning, without the
    // number.
    if (result != 0)
    {
        repos->GetConnection()->DisplayWarningMsg(
            L"Failed to delete shelved changeset. See the event log for more details");
        return false;
    }
    return true;
}

bool ShelvesetCommands::RemoveOwnership(VRO::CReposViewProxy* repos, const VRO::TChange& change)
{
    // Follows the same steps as Delete but asks no question first, so the call goes out as soon as
    // the command is chosen. Starting at 1 makes 0 the only way to success.
    unsigned char result = 1;
    if (!RunSyncCall(
            repos, L"Removing the ownership",
            [&](VRO::CChangeItemSyncEnum& sync)
            { return sync.RemoveShelvesetOwnership(change.m_nChangeID); },
            result))
        return false;
    if (result != 0)
    {
        repos->GetConnection()->DisplayWarningMsg(L"Failed to remove shelved changeset "
                                                  L"ownership. See the event log for more details");
        return false;
    }
    return true;
}

// ---- "Shelved Changesets" of a stream ----

CShelveChangesetsNode::CShelveChangesetsNode(CStreamNodeFactory* factory)
    : CNode(NODE_SHELVE_CHANGESETS, factory, static_cast<EImageId>(27), static_cast<EImageId>(27),
            L"Shelved Changesets", 2)
{
    SetListColWidth(CShelveChangesetNode::N_DESC_COL, -2);
}

CShelveChangesetsNode::~CShelveChangesetsNode() = default;

CStreamNodeFactory* CShelveChangesetsNode::GetStreamFactory() const
{
    // The cast is unchecked and relies on the constructor, which accepts nothing but a
    // CStreamNodeFactory. A null factory stays null.
    return static_cast<CStreamNodeFactory*>(GetFactory());
}

VCM::CString CShelveChangesetsNode::GetListColTxt(int col)
{
    // Only the first column of this node's own row has text; the other columns exist for the
    // shelvesets below it.
    return col == 0 ? CNode::GetListColTxt(col) : VCM::CString();
}

VCM::CString CShelveChangesetsNode::GetListColHeader(int col) const
{
    // The column numbers are the child's, so that each heading stands over the value which
    // CShelveChangesetNode::GetListColTxt returns for the same constant.
    switch (col)
    {
    case CShelveChangesetNode::N_REFNO_COL:
        return L"Ref No";
    case CShelveChangesetNode::N_CLIENT_COL:
        return L"Client";
    case CShelveChangesetNode::N_DESC_COL:
        return L"Description";
    case CShelveChangesetNode::N_DATE_COL:
        return L"Date";
    default:
        return VCM::CString();
    }
}

bool CShelveChangesetsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = ConnectedOnlineView(ReposOf(factory));
    // An offline refresh counts as done: the node is marked as needing a connection and gets no
    // children.
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    // A lookup that ends early is not treated apart, so the children added up to then remain.
    RunCancellableLookup(factory->GetConnection(), L"Reading the shelved changesets",
                         [&]
                         {
                             VRO::CChangeEnum* changes =
                                 view->EnumShelveChanges(factory->GetStream().m_nID);
                             // Holds the pointer before it is tested, so that both the early
                             // return and the end of the loop pass through the hold's destructor.
                             VRO::TListHold<VRO::CChangeEnum> release(changes);
                             if (!changes)
                                 return;
                             VRO::TChange change;
                             VRO::POSITION pos = nullptr;
                             for (bool more = changes->GetFirst(change, pos); more;
                                  more = changes->GetNext(change, pos))
                             {
                                 // Goes through the factory, which uses the maker and the update
                                 // function registered in InstallShelvesetNodes; an empty pointer
                                 // is skipped.
                                 CNodePtr node = factory->GetShelveChangesetNode(change);
                                 if (node.IsOk())
                                     children.Add(node);
                             }
                         });
    return true;
}

void CShelveChangesetsNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

// ---- one shelveset ----

CShelveChangesetNode::CShelveChangesetNode(CStreamNodeFactory* factory, const VRO::TChange& change)
    : CNode(NODE_SHELVE_CHANGESET, factory, static_cast<EImageId>(28), static_cast<EImageId>(28),
            VCM::CString(), 3),
      m_tChange(change)
{
    SetListColWidth(CShelveChangesetItemNode::N_FILENAME_COL, -2);
    SetSortCol(0, false);
}

CShelveChangesetNode::~CShelveChangesetNode() = default;

CStreamNodeFactory* CShelveChangesetNode::GetStreamFactory() const
{
    return static_cast<CStreamNodeFactory*>(GetFactory());
}

int CShelveChangesetNode::GetDisplayWndType()
{
    return IWndDetail::WND_CHANGESET;
}

IWndDetail* CShelveChangesetNode::GetDisplayWnd(CPerspectivePtr perspective, IWndDetail*,
                                                unsigned int)
{
    // The current window is ignored and each request builds a new one. The data object is made
    // first because the dialog takes it in its constructor; it is not deleted here.
    auto* data = new CChangesetDlgViewShelvesetData(m_tChange, GetStreamFactory());
    return new CChangesetDlg(perspective.GetContainingWnd(), perspective, data);
}

VCM::CString CShelveChangesetNode::GetTreeTxt()
{
    const VCM::CString brief = VCM::GetBriefDescription(m_tChange.m_strDescription, true);
    // An empty brief text would leave bare quotes, so the client's name is returned alone.
    // Otherwise "ws1" and "Fix menu" become "ws1 'Fix menu'", which GetTitle also builds on.
    if (brief.IsEmpty())
        return m_tChange.m_strClientName;
    return VCM::CString().Format(L"%s '%s'", m_tChange.m_strClientName.wc_str(), brief.wc_str());
}

VCM::CString CShelveChangesetNode::GetTitle()
{
    return VCM::CString().Format(L"Details of change %s", GetTreeTxt().wc_str());
}

VCM::CString CShelveChangesetNode::GetListColTxt(int col)
{
    switch (col)
    {
    case N_REFNO_COL:
        // Change number 42 reads "shelveset/42". The cast makes the argument match %d whatever
        // integer type the record uses.
        return VCM::CString().Format(L"shelveset/%d", static_cast<int>(m_tChange.m_nChangeID));
    case N_CLIENT_COL:
        return m_tChange.m_strClientName;
    case N_DESC_COL:
        return VCM::GetBriefDescription(m_tChange.m_strDescription, false);
    case N_DATE_COL:
        // Shown in the user's local time. The fields have a fixed width and run from year to
        // second, so comparing the texts also compares the times.
        return m_tChange.m_tTime.Format(L"%Y-%m-%d %H:%M:%S", wxDateTime::Local);
    default:
        return VCM::CString();
    }
}

VCM::CString CShelveChangesetNode::GetListColHeader(int col) const
{
    // The headings are for the item rows below this node and use the item class's constants; this
    // node's own columns are headed by CShelveChangesetsNode.
    switch (col)
    {
    case CShelveChangesetItemNode::N_FILENAME_COL:
        return L"File";
    case CShelveChangesetItemNode::N_LOCKS_COL:
        return L"Lock Type";
    case CShelveChangesetItemNode::N_RENAME_COL:
        return L"Rename Path";
    default:
        return VCM::CString();
    }
}

bool CShelveChangesetNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = ConnectedOnlineView(ReposOf(factory));
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    RunCancellableLookup(
        factory->GetConnection(), L"Reading the shelved items",
        [&]
        {
            // The numeric change number selects the shelveset, as it does in the delete and
            // ownership calls.
            VRO::CChangeItemEnum* items = view->GetShelveChangeItemEnum(m_tChange.m_nChangeID);
            VRO::TListHold<VRO::CChangeItemEnum> release(items);
            if (!items)
                return;
            VRO::TChangeItem item;
            VRO::POSITION pos = nullptr;
            // One record is filled again and again, so a node must not keep a reference to it; the
            // item node stores a copy.
            for (bool more = items->GetFirst(item, pos); more; more = items->GetNext(item, pos))
            {
                CNodePtr node = GetShelveChangesetItemNode(*factory, item);
                if (node.IsOk())
                    children.Add(node);
            }
        });
    return true;
}

bool CShelveChangesetNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMDID_PROPERTIES:
        return true;
    case CMDID_DELETE:
    case CMDID_REMOVE_OWNERSHIP:
    {
        VRO::CReposViewProxy* repos = ReposOf(GetStreamFactory());
        // Both commands need the changeset administration right. Without a repository they are
        // disabled, and the test order keeps the null pointer from being used.
        return repos && (repos->GetReposAccess() & VRO::ACCESS_CHANGESET_ADMIN) != 0;
    }
    default:
        return false;
    }
}

bool CShelveChangesetNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMDID_PROPERTIES:
        // Without a perspective there is nowhere to open the window, yet the command still counts
        // as handled.
        if (psp.GetPerspective())
            psp->OpenWindow(CNodePtr(this), 0, 0);
        return true;
    case CMDID_DELETE:
        // The right is checked again here, because the command may arrive without the menu state
        // having been asked. True is still returned, which says that the command was taken, not
        // that it ran.
        if (!OnTreeUpdateUI(id))
            return true;
        // The parents are refreshed only if the server confirmed the deletion; after a No or a
        // failure the node stays as it is.
        if (ShelvesetCommands::Delete(ReposOf(GetStreamFactory()), m_tChange,
                                      L"MsgShelevsetDelete2"))
            RefreshParents(0, true, true);
        return true;
    case CMDID_REMOVE_OWNERSHIP:
        if (!OnTreeUpdateUI(id))
            return true;
        if (ShelvesetCommands::RemoveOwnership(ReposOf(GetStreamFactory()), m_tChange))
        {
            RefreshParents(0, true, true);
            SetDirty(false);
        }
        return true;
    default:
        return false;
    }
}

bool CShelveChangesetNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    // Activating the node does the same as choosing its properties, so both open the window
    // through one path.
    return OnTreeCmd(CMDID_PROPERTIES, psp);
}

void CShelveChangesetNode::PopulateTreeMenu(CCommonMenu& menu)
{
    // The base class fills the menu first, so this entry follows its entries. It is appended
    // whatever the user's rights are; OnTreeUpdateUI and OnTreeCmd check those.
    CNode::PopulateTreeMenu(menu);
    menu.Append(CMDID_REMOVE_OWNERSHIP, L"&Remove ownership",
                L"Remove the ownership of the shelved changeset");
}

// ---- one shelved item ----

CShelveChangesetItemNode::CShelveChangesetItemNode(CStreamNodeFactory* factory,
                                                   const VRO::TChangeItem& item)
    : CNode(NODE_SHELVE_CHANGESET_ITEM, factory, static_cast<EImageId>(13),
            static_cast<EImageId>(13), VCM::CString(), 3),
      m_tItem(item)
{
}

CShelveChangesetItemNode::~CShelveChangesetItemNode() = default;

CStreamNodeFactory* CShelveChangesetItemNode::GetStreamFactory() const
{
    return static_cast<CStreamNodeFactory*>(GetFactory());
}

bool CShelveChangesetItemNode::GetChangeItem(VRO::TChangeItem& item)
{
    // The record is copied out in either case; the return value tells whether it carries a change
    // ID, so the caller has to test it before using the item.
    item = m_tItem;
    return !item.m_strChangeID.IsEmpty();
}

VCM::CString CShelveChangesetItemNode::GetListColTxt(int col)
{
    switch (col)
    {
    case N_FILENAME_COL:
        return m_tItem.m_oPath.GeneratePath();
    case N_LOCKS_COL:
        // Bit 0x1 is tested first and hides 0x8: flags 9 read "Exclusive", 8 reads "Pending
        // Review", 0 reads "Normal".
        if (m_tItem.m_nLockFlags & 0x1)
            return L"Exclusive";
        return (m_tItem.m_nLockFlags & 0x8) ? L"Pending Review" : L"Normal";
    case N_RENAME_COL:
        // A rename path is shown only for types 0 and 1; for a higher type the column stays empty
        // even if the record has such a path.
        if (m_tItem.m_nType <= 1 && !m_tItem.m_oRenamePath.GeneratePath().IsEmpty())
            return m_tItem.m_oRenamePath.GeneratePath();
        return VCM::CString();
    default:
        return VCM::CString();
    }
}

EImageId CShelveChangesetItemNode::GetTreeImage(bool)
{
    // The image depends on the type alone; the lock flags play no part here. A type outside 0 to 4
    // gets 13, the image set in the constructor.
    switch (m_tItem.m_nType)
    {
    case 0:
        return static_cast<EImageId>(14);
    case 1:
        return static_cast<EImageId>(16);
    case 2:
        return static_cast<EImageId>(21);
    case 3:
        return static_cast<EImageId>(15);
    case 4:
        return static_cast<EImageId>(22);
    default:
        return static_cast<EImageId>(13);
    }
}

bool CShelveChangesetItemNode::OnListUpdateUI(unsigned int id)
{
    // The three commands work on file contents, so they are refused for an item that is not a
    // file. OnListCmd uses this same test as its gate, so a new command has to be added here too.
    return (id == CMDID_OPEN_DEFAULT || id == CMDID_OPEN_WITH || id == CMDID_SAVE_AS) &&
           m_tItem.IsFileType();
}

bool CShelveChangesetItemNode::OnListCmd(unsigned int id, CPerspectivePtr psp)
{
    if (!OnListUpdateUI(id))
        return false;
    // After the gate only three commands are left, so whatever is not "Save As" is one of the two
    // open commands, and the flag tells View which.
    if (id == CMDID_SAVE_AS)
        SaveAs();
    else
        View(psp, id == CMDID_OPEN_DEFAULT);
    return true;
}

bool CShelveChangesetItemNode::OnListActivateItem(CPerspectivePtr psp)
{
    // An item that is not a file has nothing to open, but the activation still counts as handled.
    if (m_tItem.IsFileType())
        View(psp, true);
    return true;
}

void CShelveChangesetItemNode::PopulateListMenu(CCommonMenu& menu)
{
    // The base class's entries are not added; the menu gets just the commands that OnListUpdateUI
    // accepts.
    menu.Append(CMDID_OPEN_DEFAULT, L"Open With Default Editor",
                L"Open with the editor associated with this type of file");
    menu.Append(CMDID_OPEN_WITH, L"Open With", L"Open the file with a selected editor");
    menu.AppendSeparator();
    menu.Append(CMDID_SAVE_AS, L"Save As", L"Save the file to your computer");
    menu.AppendSeparator();
}

void CShelveChangesetItemNode::View(CPerspectivePtr perspective, bool defaultEditor)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // Progress, errors and the editor all go through the connection, so without one nothing can be
    // done or reported.
    if (!connection)
        return;
    VCM::TObjectInvokeRef<VRO::CReposView> view = ConnectedOnlineView(ReposOf(factory));
    if (!view.IsOk())
    {
        connection->DisplayErrorMsg(L"Failed to connect to server");
        return;
    }
    // A name of its own in the program's private folder; the view adds the extension.
    static unsigned int s_nView = 0;
    // The counter is shared by all items and goes up with each view, so opening item 3 of change
    // 12 twice gives names ending in "12-3-1" and "12-3-2". A second view therefore doesn't run
    // into the read-only copy left by the first.
    const VCM::CString prefix =
        VCM::CString().Format(L"%s/shelveset-%u-%u-%u", wxGetApp().GetTempDirPath().wc_str(),
                              static_cast<unsigned int>(m_tItem.m_nChangeID),
                              static_cast<unsigned int>(m_tItem.m_nItemNo), ++s_nView);
    VCM::CString file;
    VFH::TEncoding encoding = VFH::ENC_UNKNOWN;
    VCM::CString mimeType;
    bool done = false;
    VDB::TMIMERecord type;
    bool known = false;
    // A false result ends the view without a message. A download that ran but failed is told apart
    // by done and reported below.
    if (!RunCancellableLookup(connection, L"Downloading the shelved file",
                              [&]
                              {
                                  done =
                                      view->GetShelveFile(factory->GetStream().m_nID, m_tItem, file,
                                                          prefix, encoding, mimeType, false);
                                  // The MIME type is filled in by the download, so it can be
                                  // looked up only after that has succeeded.
                                  if (!done)
                                      return;
                                  if (VRO::CMIMEEnum* types = view->GetMIMEEnum(true))
                                      known = types->GetByType(mimeType, type);
                              }))
        return;
    if (!done)
    {
        connection->DisplayErrorMsg(L"Failed to get shelve file data");
        return;
    }
    // The copy is the server's: an edit of it would be lost, so it is opened read-only.
    ::chmod(file.utf8_str(), 0400);
    // An unknown type does not stop the view: the user is told, the record is reset to a blank one
    // in case the lookup left something in it, and the editor is still run.
    if (!known)
    {
        connection->DisplayErrorMsg(L"Unknown file type '%s'", mimeType.wc_str());
        type = VDB::TMIMERecord();
    }
    VCM::CString title = m_tItem.m_oPath.GeneratePath();
    // The title shows the item's path in the repository, not the private copy's name, and always
    // with forward slashes: "\src\a.txt" becomes "/src/a.txt".
    title.Replace(L"\\", L"/");
    // EDITOR_CHOOSE serves "Open With", EDITOR_DEFAULT the default editor command and activation.
    // The workspace and the local path are passed empty, as the file is a private copy.
    connection->RunEditor(perspective, file, title, type, false,
                          defaultEditor ? VRM::EDITOR_DEFAULT : VRM::EDITOR_CHOOSE,
                          static_cast<EImageId>(13), VCM::TObjectRef<VRW::CWorkspace>(),
                          VCM::CFilePath(), nullptr);
}

void CShelveChangesetItemNode::SaveAs()
{
    CStreamNodeFactory* factory = GetStreamFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!connection)
        return;
    VCM::CString name = LastNameOf(m_tItem.m_oPath);
    // A renamed item is offered under its new name: "/src/a.txt" renamed to "/src/b.txt" suggests
    // "b.txt".
    if (!m_tItem.m_oRenamePath.GeneratePath().IsEmpty())
        name = LastNameOf(m_tItem.m_oRenamePath);
    const std::wstring text(name.wc_str());
    const size_t dot = text.find_last_of(L'.');
    // The filter follows the last extension: "a.tar.gz" gives "*.gz". A name with no dot, or with
    // the dot at its end as in "notes.", has no extension to filter by and gets "*.*".
    const VCM::CString filter = dot == std::wstring::npos || dot + 1 == text.size()
                                    ? VCM::CString(L"*.*")
                                    : VCM::CString().Format(L"*.%s", text.substr(dot + 1).c_str());
    CFrameBase* frame = wxGetApp().GetFrame();
    // The dialog itself asks before an existing file is chosen, so the code below does not ask
    // again.
    wxFileDialog dialog(frame ? frame->GetFrameWindow() : nullptr, L"Save File As", wxString(),
                        wxString(name.wc_str()), wxString(filter.wc_str()),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The connection is sought only after a path has been chosen, so cancelling the dialog never
    // contacts the server.
    VCM::TObjectInvokeRef<VRO::CReposView> view = ConnectedOnlineView(ReposOf(factory));
    if (!view.IsOk())
    {
        connection->DisplayErrorMsg(L"Failed to connect to server");
        return;
    }
    const VCM::CString target(dialog.GetPath().wc_str());
    VFH::TEncoding encoding = VFH::ENC_UNKNOWN;
    VCM::CString mimeType;
    bool done = false;
    // As in View, a false result returns without a message, and only a save that ran and failed is
    // reported.
    if (!RunCancellableLookup(connection, L"Saving the shelved file",
                              [&]
                              {
                                  done = view->SaveShelveFile(factory->GetStream().m_nID, m_tItem,
                                                              target, encoding, mimeType, false);
                              }))
        return;
    if (!done)
        connection->DisplayErrorMsg(L"Failed to get shelve file date");
}

// ---- start-up ----

void InstallShelvesetNodes(CServices& services)
{
    // This kind is registered with a maker alone: it has no record, so there is nothing to update.
    services.Get<CStreamNodeMakers>().SetNodeMaker<>(
        NODE_SHELVE_CHANGESETS,
        [](CStreamNodeFactory& factory) { return MadeNode(new CShelveChangesetsNode(&factory)); });
    // The first function creates a node from a record, the second puts a newer record into an
    // existing node. The second gets an untyped pointer and casts it unchecked, so it must name
    // the class that the first one creates.
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChange>(
        NODE_SHELVE_CHANGESET,
        [](CStreamNodeFactory& factory, const VRO::TChange& change)
        { return MadeNode(new CShelveChangesetNode(&factory, change)); },
        [](void* node, const VRO::TChange& change)
        { static_cast<CShelveChangesetNode*>(node)->UpdateChange(change); });
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChangeItem>(
        NODE_SHELVE_CHANGESET_ITEM,
        [](CStreamNodeFactory& factory, const VRO::TChangeItem& item)
        { return MadeNode(new CShelveChangesetItemNode(&factory, item)); },
        [](void* node, const VRO::TChangeItem& item)
        { static_cast<CShelveChangesetItemNode*>(node)->UpdateChangeItem(item); });
    // The "my shelvesets" nodes are registered with the repository's makers, not the stream's, and
    // their functions therefore receive a CReposNodeFactory.
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_MY_SHELVESETS,
        [](CReposNodeFactory& factory) { return MadeNode(new CMyShelvesetsNode(&factory)); });
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TChange>(
        NODE_MY_SHELVESET,
        [](CReposNodeFactory& factory, const VRO::TChange& change)
        { return MadeNode(new CMyShelvesetNode(&factory, change)); },
        [](void* node, const VRO::TChange& change)
        { static_cast<CMyShelvesetNode*>(node)->Update(change); });
}

} // namespace TARNIX::VWX
