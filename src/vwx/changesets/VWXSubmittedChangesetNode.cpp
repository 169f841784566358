// One changeset submitted to a stream and its items: the menu, its enable rules and commands,
// the item list and the items' hand-over to the stream's nodes.

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposAccess.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXOnlineView.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgRefreshParentsFunctor.h"
#include "vwxchangesets/VWXChangesetDlgStreamData.h"
#include "vwxchangesets/VWXSubmittedChangesetNodes.h"

#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// The bit of m_nAvailability that GetCustomActions tests. An action with 0x30 has it and is
// listed; one with 0x0F does not and is left out.
constexpr unsigned int ACTION_ON_CHANGESET = 0x10;

// Accepts a null factory, so the helpers below need only one test, on the connection it returns.
VRM::IConnectionProxyBase* ConnectionOf(CStreamNodeFactory* factory)
{
    return factory ? factory->GetConnection() : nullptr;
}

// The known version: a menu or an enable rule never connects to learn it.
bool KnownVersionAtLeast(CStreamNodeFactory* factory, int major, int minor)
{
    VRM::IConnectionProxyBase* connection = ConnectionOf(factory);
    return connection && connection->IsServerVersionAtLeast(major, minor, 0, false);
}

// False without a factory or connection as well as when offline, so a true result also proves that
// ConnectionOf gives a non-null pointer.
bool IsConnected(CStreamNodeFactory* factory)
{
    VRM::IConnectionProxyBase* connection = ConnectionOf(factory);
    return connection && connection->IsConnected();
}

// Without a repository view the rights are 0, and every mask test on them fails: unknown access
// counts as no access.
unsigned int AccessOf(CStreamNodeFactory* factory)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    return repos ? repos->GetReposAccess() : 0;
}

// Versions and releases made from a changeset: servers from 2014.2.0 on, for a project
// administrator.
bool MayCreateVersionsFrom(CStreamNodeFactory* factory)
{
    VRM::IConnectionProxyBase* connection = ConnectionOf(factory);
    // IsConnected has to stay first: it is what proves connection non-null before the version is
    // asked for.
    return IsConnected(factory) && connection->IsServerVersionAtLeast(2014, 2, 0, false) &&
           (AccessOf(factory) & VRO::ACCESS_PROJECT_ADMIN) != 0;
}

// The stream's repository view online, looked up under the connection's progress.
VCM::TObjectInvokeRef<VRO::CReposView> OnlineViewOf(CStreamNodeFactory* factory)
{
    // Callers have to test the result with IsOk before use; an offline connection gives no view.
    return ConnectedOnlineView(factory ? factory->GetRepos() : nullptr, ConnectionOf(factory));
}

wxWindow* MainWindow()
{
    return wxGetApp().GetVisibleFrame();
}

} // namespace

// ---- one submitted changeset ----

CSubmittedChangesetNode::CSubmittedChangesetNode(CStreamNodeFactory* factory,
                                                 const VRO::TChange& change)
    : CChangesetNode(factory, change),
      m_pCustomActions(std::make_unique<VCM::CArray<VRO::TCustomAction>>())
{
}

CSubmittedChangesetNode::~CSubmittedChangesetNode() = default;

// The record is copied out in every case. The result tells whether it has a change ID, so a caller
// must not take false to mean that change was left untouched.
bool CSubmittedChangesetNode::GetChangeRecord(VRO::TChange& change)
{
    change = GetChange();
    return !change.m_strChangeID.empty();
}

CReposNodeFactory* CSubmittedChangesetNode::GetReposFactory() const
{
    return GetStreamFactory() ? GetStreamFactory()->GetReposFactory() : nullptr;
}

// Builds the path from the stream nodes already known and so never waits for the server, which
// makes it fit for painting a list. It walks from the stream up to a parent ID of 0.
VCM::CString CSubmittedChangesetNode::KnownStreamPath(CReposNodeFactory* repos,
                                                      unsigned int streamID)
{
    CStreamNodeFactory* stream = repos ? repos->FindStreamFactory(streamID) : nullptr;
    if (!stream)
        return L"Unknown";
    // The path grows at its front: a stream Fix below Dev below Main goes from "Fix" to "Dev/Fix"
    // to "Main/Dev/Fix".
    VCM::CString path = stream->GetStream().m_strName;
    unsigned int parent = stream->GetStream().m_nParentID;
    // A parent chain that loops ends after a bounded number of steps.
    for (int steps = 0; parent != 0 && steps < 256; ++steps)
    {
        CStreamNodeFactory* above = repos->FindStreamFactory(parent);
        // One unknown parent makes the whole path "Unknown". A path without its upper part could
        // be mistaken for that of another stream.
        if (!above)
            return L"Unknown";
        path = above->GetStream().m_strName + L"/" + path;
        parent = above->GetStream().m_nParentID;
    }
    return path;
}

int CSubmittedChangesetNode::GetDisplayWndType()
{
    return IWndDetail::WND_CHANGESET;
}

IWndDetail* CSubmittedChangesetNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    // The window opens in view mode on this changeset's record. The functor set below holds a
    // pointer to this node, which keeps the node reachable for the refresh of its parents after a
    // save.
    auto* data = new CChangesetDlgStreamData(CSDLG_VIEW, GetChange(), GetStreamFactory());
    auto* dlg = new CChangesetDlg(psp.GetContainingWnd(), psp, data);
    dlg->SetSaveFunctor(new CChangesetDlgRefreshParentsFunctor(CNodePtr(this)));
    return dlg;
}

VCM::CString CSubmittedChangesetNode::GetListColTxt(int col)
{
    // Only the stream column differs from the base class. The base knows nothing of the stream's
    // parents, which KnownStreamPath needs.
    if (col == N_STREAM_COL)
        return KnownStreamPath(GetReposFactory(), GetChange().m_nStreamID);
    return CChangesetNode::GetListColTxt(col);
}

VCM::CString CSubmittedChangesetNode::GetListColHeader(int col) const
{
    // These are the headers of the list shown for this node, whose rows are its items. That is why
    // the column numbers come from CChangesetItemNode, while GetListColTxt above answers for the
    // changeset's own row.
    switch (col)
    {
    case CChangesetItemNode::N_FILE_COL:
        return L"File";
    case CChangesetItemNode::N_REVISION_COL:
        return L"Revision";
    case CChangesetItemNode::N_MODIFIED_COL:
        return L"Modified";
    case CChangesetItemNode::N_RENAME_COL:
        return L"Rename Path";
    default:
        return VCM::CString();
    }
}

int CSubmittedChangesetNode::GetListColFormat(int col) const
{
    switch (col)
    {
    case CChangesetItemNode::N_REVISION_COL:
        return wxLIST_FORMAT_RIGHT;
    case CChangesetItemNode::N_MODIFIED_COL:
        return wxLIST_FORMAT_CENTRE;
    default:
        return wxLIST_FORMAT_LEFT;
    }
}

// Offline, the node is marked as needing a connection and the refresh still returns true. Online,
// one item node is made for each record the factory accepts.
bool CSubmittedChangesetNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineViewOf(factory);
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    RunCancellableLookup(ConnectionOf(factory), L"Reading the changeset's items",
                         [&]
                         {
                             VRO::CChangeItemEnum* items = view->GetChangeItemEnum(GetChangeID());
                             // The hold is made before the null test, so that every later way out
                             // of the lambda, an exception included, releases the listing.
                             VRO::TListHold<VRO::CChangeItemEnum> release(items);
                             if (!items)
                                 return;
                             VRO::TChangeItem item;
                             VRO::POSITION pos = nullptr;
                             for (bool more = items->GetFirst(item, pos); more;
                                  more = items->GetNext(item, pos))
                             {
                                 CNodePtr node = factory->GetChangesetItemNode(item);
                                 if (node.IsOk())
                                     children.Add(node);
                             }
                         });
    return true;
}

void CSubmittedChangesetNode::PopulateTreeMenu(CCommonMenu& menu)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    // The rule and the command for this item are not in this class: OnTreeUpdateUI and OnTreeCmd
    // fall to their default for it. CArchivedChangesetsNode handles it for its rows, because
    // finding the previous changeset takes the list around this one.
    menu.AppendBitmap(CMD_CHANGESET_COMPARE, L"Compare with Previous",
                      L"Compare this change with the previous state", static_cast<ETBImageId>(72));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_CHANGESET_MERGE, L"Merge Change To",
                      L"Merge a change to a selected stream", static_cast<ETBImageId>(65));
    menu.AppendBitmap(CMD_CHANGESET_ROLLBACK, L"Rollback",
                      L"Rollback/revert the selected changeset", static_cast<ETBImageId>(18));
    menu.AppendSeparator();
    // The submenu is filled first and attached to the menu further down under "Create". Passing it
    // as the first argument puts an item into the submenu instead of the main menu.
    auto* create = new wxMenu;
    menu.AppendBitmap(create, CMD_CHANGESET_STREAM_FROM, L"Stream From",
                      L"Create a child stream based on this changeset",
                      static_cast<ETBImageId>(50));
    menu.AppendTreeBitmap(create, CMD_CHANGESET_VERSION_FROM, L"Version From",
                          L"Create a version based on this changeset", static_cast<EImageId>(136));
    menu.AppendTreeBitmap(create, CMD_CHANGESET_RELEASE_FROM, L"Release From",
                          L"Create a release based on this changeset", static_cast<EImageId>(122));
    menu.Append(wxID_ANY, L"Create", create, VCM::CString());
    menu.AppendBitmap(CMD_CHANGESET_GET_FILES, L"Get Files",
                      L"Download all stream files as they were after this changeset was submitted",
                      static_cast<ETBImageId>(51));
    menu.AppendSeparator();
    // This item is left out altogether unless the known version, the access right and an installed
    // launcher all allow it. The items above are always present and are only greyed out by
    // OnTreeUpdateUI.
    if (KnownVersionAtLeast(factory, 2016, 1) && (AccessOf(factory) & VRO::ACCESS_CUSTOM_ACTIONS) &&
        Services().Get<CStreamOpeners>().m_fCustomActions)
    {
        menu.Append(CMD_CHANGESET_CUSTOM_ACTIONS, L"Custom &Actions", L"Launch custom actions");
        menu.AppendSeparator();
    }
    auto* advanced = new wxMenu;
    menu.AppendBitmap(advanced, CMD_CHANGESET_MERGE_FORCED, L"Merge Change To (Forced)",
                      L"Force the change to be merged to the selected stream",
                      static_cast<ETBImageId>(38));
    menu.Append(wxID_ANY, L"Advanced", advanced, VCM::CString());
    menu.AppendSeparator();
}

// Runs often, so it uses only what is already known and asks the server nothing. Commands carried
// out through an opener also need that opener to be installed; otherwise they stay greyed out.
bool CSubmittedChangesetNode::OnTreeUpdateUI(unsigned int id)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    switch (id)
    {
    case CMD_CHANGESET_ROLLBACK:
    case CMD_CHANGESET_PROPERTIES:
    case CMD_CHANGESET_MERGE:
        return IsConnected(factory);
    case CMD_CHANGESET_STREAM_FROM:
        return IsConnected(factory) && Services().Get<CStreamOpeners>().m_fStreamFromChangeset;
    case CMD_CHANGESET_VERSION_FROM:
        return MayCreateVersionsFrom(factory) && Services().Get<CProjectOpeners>().m_fNewVersion;
    case CMD_CHANGESET_RELEASE_FROM:
        return MayCreateVersionsFrom(factory) && Services().Get<CProjectOpeners>().m_fNewRelease;
    case CMD_CHANGESET_GET_FILES:
        return IsConnected(factory) && Services().Get<CStreamOpeners>().m_fGetFiles;
    case CMD_CHANGESET_CUSTOM_ACTIONS:
        return IsConnected(factory) && Services().Get<CStreamOpeners>().m_fCustomActions;
    case CMD_CHANGESET_MERGE_FORCED:
        return KnownVersionAtLeast(factory, 2010, 1);
    default:
        return false;
    }
}

namespace
{

// Returns a reference to the installed hook, which may be empty; AskFolder tests it before the
// call.
CSubmittedChangesetNode::TFolderAsker& FolderAsker()
{
    return Services().Get<CSubmittedChangesetHooks>().m_fFolderAsker;
}

// An installed hook takes the place of the system's folder dialog. An empty string means that the
// user cancelled, and GetFiles then stops.
VCM::CString AskFolder(wxWindow* parent, const VCM::CString& title)
{
    if (FolderAsker())
        return FolderAsker()(parent, title);
    wxDirDialog dialog(parent, title, wxEmptyString, wxDD_DEFAULT_STYLE);
    return dialog.ShowModal() == wxID_OK ? VCM::CString(dialog.GetPath()) : VCM::CString();
}

} // namespace

// Asks for a folder, warns when it is in use, and leaves the download itself to the installed
// opener. Each refusal on the way returns before anything has been written.
void CSubmittedChangesetNode::GetFiles(CPerspectivePtr psp)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    CReposNodeFactory* repos = GetReposFactory();
    if (!factory || !repos || !Services().Get<CStreamOpeners>().m_fGetFiles)
        return;
    wxWindow* parent = psp.GetPerspective() ? psp.GetContainingWnd() : MainWindow();
    const VCM::CString chosen = AskFolder(parent, L"Download Folder");
    if (chosen.IsEmpty())
        return;
    // A folder with anything in it is written into only when the user agrees.
    if (wxDirExists(chosen))
    {
        wxDir dir;
        // A folder that cannot be opened is treated like one with content, so the user is asked in
        // that case too. An empty folder, or one that does not exist yet, goes ahead without a
        // question.
        if (!dir.Open(chosen) || dir.HasFiles() || dir.HasSubDirs())
            if (wxGetApp().DisplayMessage(L"Files in this directory will be overwritten by Tarnix.",
                                          wxOK | wxCANCEL | wxICON_EXCLAMATION, parent,
                                          VCM::CString(), VCM::CString()) != wxID_OK)
                return;
    }
    VCM::CFilePath folder;
    // A text that does not parse, or that parses to a path without items, names no folder to write
    // to and ends the command.
    if (!folder.Parse(chosen) || folder.GetItemCount() == 0)
        return;
    Services().Get<CStreamOpeners>().m_fGetFiles(parent, repos, factory->GetStream(), GetChangeID(),
                                                 folder);
}

bool CSubmittedChangesetNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    // Activating the row is the same as its Properties command, so both open the same window
    // through one piece of code.
    return OnTreeCmd(CMD_CHANGESET_PROPERTIES, psp);
}

// Both merge commands come here. Unlike the merge of several changesets in the stream's History,
// this one starts no task of its own but passes a list of one to the repository's factory.
void CSubmittedChangesetNode::MergeTo(bool forced)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    CReposNodeFactory* repos = GetReposFactory();
    if (!factory || !repos)
        return;
    unsigned int chosen = 0;
    // Stream ID 0 means that nothing was chosen, even if the picker was closed with OK.
    if (CStreamPickers::RunStreamSelection(MainWindow(), repos, chosen) != wxID_OK || chosen == 0)
        return;
    const unsigned int own = factory->GetStream().m_nID;
    // Only the plain merge refuses the changeset's own stream; a forced merge lets it through as
    // the destination.
    if (!forced && chosen == own)
    {
        wxGetApp().DisplayMessage(L"You cannot merge a change into itself. Select another stream.",
                                  wxOK | wxICON_WARNING, nullptr, VCM::CString(), VCM::CString());
        return;
    }
    VCM::CArray<VRO::TChange> changes;
    changes.Add(GetChange());
    repos->MergeChangesets(own, chosen, changes, forced, false, false);
}

// True means that the command belongs to this node, not that it succeeded: a missing factory or a
// cancelled dialog also gives true. Only an unknown ID gives false.
bool CSubmittedChangesetNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    CReposNodeFactory* repos = GetReposFactory();
    switch (id)
    {
    case CMD_CHANGESET_PROPERTIES:
        if (psp.GetPerspective())
            psp->OpenWindow(CNodePtr(this), 0, 0);
        return true;
    case CMD_CHANGESET_MERGE:
        MergeTo(false);
        return true;
    case CMD_CHANGESET_MERGE_FORCED:
        MergeTo(true);
        return true;
    case CMD_CHANGESET_ROLLBACK:
        if (factory && repos)
            repos->RollbackChangeset(factory->GetStream().m_nID, GetChange());
        return true;
    case CMD_CHANGESET_STREAM_FROM:
        // The opener runs only when it is installed, and the stream list is refreshed only when it
        // reports success, so a cancelled dialog causes no reading from the server.
        if (factory && repos && Services().Get<CStreamOpeners>().m_fStreamFromChangeset &&
            Services().Get<CStreamOpeners>().m_fStreamFromChangeset(
                MainWindow(), factory->GetRepos(), factory->GetStream(), GetChangeID()))
        {
            CNodePtr streams = repos->GetKeptNode(NODE_STREAMS);
            if (streams.IsOk())
                streams->Refresh(-1, true, true);
        }
        return true;
    case CMD_CHANGESET_VERSION_FROM:
    case CMD_CHANGESET_RELEASE_FROM:
        VersionOrReleaseFrom(id, psp);
        return true;
    case CMD_CHANGESET_GET_FILES:
        GetFiles(psp);
        return true;
    case CMD_CHANGESET_CUSTOM_ACTIONS:
        // GetCustomActions has to come before the size test, because it is what fills
        // m_pCustomActions. When it fails, or no action fits a changeset, nothing is launched.
        if (factory && GetCustomActions() && m_pCustomActions->GetSize() > 0 &&
            Services().Get<CStreamOpeners>().m_fCustomActions)
        {
            // A copy, because a later load replaces the array behind m_pCustomActions. The
            // launcher may show a window, and its list must not vanish while that is open.
            const VCM::CArray<VRO::TCustomAction> actions = *m_pCustomActions;
            VRO::CReposViewProxy* proxy = factory->GetRepos();
            Services().Get<CStreamOpeners>().m_fCustomActions(
                MainWindow(), factory->GetConnection(), actions, proxy ? proxy->GetID() : 0,
                factory->GetStream().m_nID, GetChange().m_nServerRefNo);
        }
        return true;
    default:
        return false;
    }
}

// Serves both commands, which differ only in the opener they call. The stream has to be linked to
// a project item, and the new version or release is created below that item.
void CSubmittedChangesetNode::VersionOrReleaseFrom(unsigned int id, CPerspectivePtr psp)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    CReposNodeFactory* repos = GetReposFactory();
    const bool version = id == CMD_CHANGESET_VERSION_FROM;
    if (!factory || !repos ||
        (version ? !Services().Get<CProjectOpeners>().m_fNewVersion
                 : !Services().Get<CProjectOpeners>().m_fNewRelease))
        return;
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineViewOf(factory);
    if (!view.IsOk())
        return;
    // The project item the changeset's stream is linked to.
    unsigned int itemID = 0;
    const unsigned int streamID = factory->GetStream().m_nID;
    // A lookup that is stopped ends the command without a message. This keeps it apart from itemID
    // 0 after a complete lookup, which means that the stream has no project item.
    if (!RunCancellableLookup(ConnectionOf(factory), L"Reading the stream's project item",
                              [&]
                              {
                                  // The ID is only assigned when the listing is there; otherwise
                                  // itemID keeps its 0 and the user gets the same message as for
                                  // an unlinked stream.
                                  VRO::CStreamDataEnumPtr items = view->GetStreamDataEnum();
                                  if (items.IsOk())
                                      itemID = items->GetLinkedStreamDataID(streamID);
                              }))
        return;
    CFrameBase* frame = wxGetApp().GetFrame();
    if (itemID == 0)
    {
        if (frame)
            frame->DisplayNtfMsg(L"You cannot create a version or release from a stream which "
                                 L"is not a version, feature or release.");
        return;
    }
    // The link may exist while its node cannot be had. This is reported separately, so the user
    // can tell it from a stream without any link.
    CStreamTypeNodePtr item = repos->GetStreamDataNode(itemID, false);
    if (!item.IsOk())
    {
        if (frame)
            frame->DisplayNtfMsg(
                L"Failed to create version or release. Failed to get parent project item.");
        return;
    }
    wxWindow* parent = psp.GetPerspective() ? psp.GetContainingWnd() : MainWindow();
    const unsigned int changeRef = GetChange().m_nServerRefNo;
    if (version)
    {
        // The opener takes this as an output argument. Its value is not needed here, because the
        // refresh below reads the projects anew.
        unsigned int newID = 0;
        Services().Get<CProjectOpeners>().m_fNewVersion(parent, item, changeRef, newID);
    }
    else
        Services().Get<CProjectOpeners>().m_fNewRelease(parent, item, changeRef);
    // Whatever the sheet's answer, the projects show what the server now holds.
    CNodePtr projects = repos->GetSingleRow(NODE_PROJECTS);
    if (projects.IsOk())
        projects->Refresh(-1, true, true);
}

// Loads the actions once and then answers from memory. True means that m_pCustomActions holds a
// complete list, which may still be empty when no action applies to changesets.
bool CSubmittedChangesetNode::GetCustomActions()
{
    CStreamNodeFactory* factory = GetStreamFactory();
    VRM::IConnectionProxyBase* connection = ConnectionOf(factory);
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!connection || !repos || !connection->IsConnected())
    {
        // Forgetting the loaded state when offline makes the next call with a connection read the
        // list again, as it may have changed in the meantime.
        m_bCustomActionsLoaded = false;
        return false;
    }
    if (m_bCustomActionsLoaded)
        return true;
    CServerProgressScope progress(connection, L"Reading custom actions...");
    try
    {
        VCM::TObjectInvokeRef<VRM::CConnection> online = connection->GetConnectionOnline();
        if (!online.IsOk())
            return false;
        VCM::TObjectInvokeRef<VRO::CCustomActionEnum> list = VRO::GetCustomActionEnum(
            *online.GetObject(), repos->GetID(), factory->GetStream().m_nID, true);
        if (!list.IsOk())
            return false;
        // The actions are gathered in a separate array. Whatever fails before the end, the array
        // held so far stays untouched.
        auto actions = std::make_unique<VCM::CArray<VRO::TCustomAction>>();
        VRO::TCustomAction action;
        unsigned int pos = 0;
        for (bool more = list->GetFirst(action, pos); more; more = list->GetNext(action, pos))
            if (action.m_nAvailability & ACTION_ON_CHANGESET)
                actions->Add(action);
        // A list that broke off is thrown away rather than kept. m_bCustomActionsLoaded is still
        // false at this point, so the next call tries again.
        if (!list->IsComplete())
            return false;
        m_pCustomActions = std::move(actions);
        m_bCustomActionsLoaded = true;
    }
    catch (const EBaseException&)
    {
        // A server error gives the same answer as being offline. It does not leave this method, so
        // callers need no handler of their own.
        return false;
    }
    return true;
}

const VCM::CArray<VRO::TCustomAction>& CSubmittedChangesetNode::GetLoadedCustomActions() const
{
    // The pointer is never null: the constructor makes an empty array, and a load only replaces it
    // with another one. The reference is good until the next load replaces the array.
    return *m_pCustomActions;
}

// ---- one item of a submitted changeset ----

CChangesetItemNode::CChangesetItemNode(CStreamNodeFactory* factory, const VRO::TChangeItem& item)
    : CNode(NODE_CHANGESET_ITEM, factory, static_cast<EImageId>(13), static_cast<EImageId>(13),
            VCM::CString(), 3),
      m_pStreamFactory(factory), m_pItem(std::make_unique<VRO::TChangeItem>(item))
{
}

CChangesetItemNode::~CChangesetItemNode() = default;

void CChangesetItemNode::UpdateChangeItem(const VRO::TChangeItem& item)
{
    *m_pItem = item;
}

// The item is copied in every case; the result tells whether it has a change ID.
bool CChangesetItemNode::GetChangeItem(VRO::TChangeItem& item)
{
    item = *m_pItem;
    return !m_pItem->m_strChangeID.IsEmpty();
}

VCM::CString CChangesetItemNode::GetChangeID() const
{
    return m_pItem->m_strChangeID;
}

unsigned int CChangesetItemNode::GetItemNo() const
{
    return m_pItem->m_nItemNo;
}

bool CChangesetItemNode::IsFileType() const
{
    return m_pItem->IsFileType();
}

EImageId CChangesetItemNode::KindImage(unsigned int kind)
{
    // The table is indexed by kind and covers 0 to 4: kind 0 gives image 14 and kind 4 gives 22.
    // Kind 5 and above give 13, the image the constructor also starts with. The bound 5 has to
    // grow with the table.
    static constexpr int images[] = {14, 16, 21, 15, 22};
    return static_cast<EImageId>(kind < 5 ? images[kind] : 13);
}

EImageId CChangesetItemNode::GetTreeImage(bool)
{
    return KindImage(m_pItem->m_nType);
}

VCM::CString CChangesetItemNode::GetTreeTxt()
{
    return m_pItem->m_oPath.GeneratePath();
}

VCM::CString CChangesetItemNode::GetListColTxt(int col)
{
    // Only types 0 and 1 show a revision and a time. For the other types both columns stay blank
    // instead of showing a value that does not apply.
    const bool fileKept = m_pItem->m_nType == 0 || m_pItem->m_nType == 1;
    switch (col)
    {
    case N_FILE_COL:
        return m_pItem->m_oPath.GeneratePath();
    case N_REVISION_COL:
        return fileKept
                   ? VCM::CString().Format(L"%d", static_cast<int>(m_pItem->m_nLocalNewRevision))
                   : VCM::CString();
    case N_MODIFIED_COL:
        return fileKept ? VCM::CString(m_pItem->m_tTime.Format(wxDateTime::Local)) : VCM::CString();
    case N_RENAME_COL:
        // The column is filled only for an item that has a rename path; GetFileNode uses the same
        // test to choose its path.
        return m_pItem->m_oRenamePath.GetItemCount() > 0 ? m_pItem->m_oRenamePath.GeneratePath()
                                                         : VCM::CString();
    default:
        return VCM::CString();
    }
}

// Forgets the node found and the fact that it was looked for, so the next GetFileNode asks the
// server again. Without clearing m_bLookedUp, an earlier miss would last as long as this row.
void CChangesetItemNode::Refresh(int depth, bool force, bool defer)
{
    m_oTarget = CNodePtr();
    m_bLookedUp = false;
    CNode::Refresh(depth, force, defer);
}

// Finds the stream's own node for this item and keeps it, so that menu, commands and activation
// can be passed on to it. The result is empty when nothing was found, and each caller has to test
// it.
CNodePtr CChangesetItemNode::GetFileNode()
{
    // The flag makes a miss count as an answer too. Without it, each menu or command on an item
    // that has no node would go to the server again.
    if (m_oTarget.IsOk() || m_bLookedUp)
        return m_oTarget;
    CStreamNodeFactory* factory = m_pStreamFactory;
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineViewOf(factory);
    if (!view.IsOk())
        return m_oTarget; // offline: tried again next time
    // Set before the lookup, so a miss or a stopped lookup is not repeated until Refresh clears
    // the flag. The offline return above comes earlier and leaves it unset.
    m_bLookedUp = true;
    // A renamed item is looked up under its new path, since that is where the stream has it after
    // the change. Without a rename the item's own path is used.
    const VCM::CFilePath path =
        m_pItem->m_oRenamePath.GetItemCount() > 0 ? m_pItem->m_oRenamePath : m_pItem->m_oPath;
    const unsigned int streamID = factory->GetStream().m_nID;
    if (IsFileType())
    {
        RunCancellableLookup(factory->GetConnection(), L"Reading the file's history",
                             [&]
                             {
                                 VRO::CFileHistoryEnum* history =
                                     view->GetFileHistoryEnum(streamID, m_pItem->m_nFileID, 0);
                                 VRO::TListHold<VRO::CFileHistoryEnum> release(history);
                                 if (!history)
                                     return;
                                 VRO::THistoryItem entry;
                                 unsigned int pos = 0;
                                 // The file's history is searched for the entry with this item's
                                 // server revision, and the walk ends at the first match. The list
                                 // column shows m_nLocalNewRevision, which is a different field
                                 // and must not be used for the match.
                                 for (bool more = history->GetFirst(entry, pos); more;
                                      more = history->GetNext(entry, pos))
                                     if (entry.m_nRevision == m_pItem->m_nServerNewRevision)
                                     {
                                         m_oTarget = factory->GetFileHistoryItemNode(
                                             entry, m_pItem->m_nFileID, path);
                                         break;
                                     }
                             });
    }
    else
    {
        // A folder: the stream's node of it, found in its parent's listing.
        VCM::CFilePath parent = path;
        // For a folder src/lib the parent becomes src, whose content is then listed. path keeps
        // the full form, which the folder's node needs below.
        parent.RemoveLastItem();
        RunCancellableLookup(factory->GetConnection(), L"Listing the folder",
                             [&]
                             {
                                 VRO::CFileEnum* listing =
                                     view->GetStreamFileEnum(streamID, parent, false, false);
                                 VRO::TListHold<VRO::CFileEnum> release(listing);
                                 VRO::TFolder folder;
                                 // The match goes by ID and not by name. When there is no listing
                                 // or no such folder, m_oTarget stays empty.
                                 if (listing && listing->GetFolderByID(m_pItem->m_nFileID, folder))
                                     m_oTarget = factory->GetStreamFolderNode(folder, path);
                             });
    }
    return m_oTarget;
}

namespace
{

// The rows whose stream node an enable rule asked for before the row's menu was ever opened.
// The rule runs at idle time, where no server wait may run: the lookup runs once the program's
// events have, by a timer, and the tool bar and keys follow at the next update.
class CDeferredTargets : public wxTimer
{
public:
    // Takes the node's ID and not a pointer, because the row may be deleted before the timer
    // fires.
    static void Ask(unsigned int nodeID)
    {
        static CDeferredTargets* s_pOne = new CDeferredTargets; // lives as long as the program
        // The enable rule runs again and again for the same row, and for several commands each
        // time, so an ID that is already waiting is not added twice.
        if (std::find(s_pOne->m_aIDs.begin(), s_pOne->m_aIDs.end(), nodeID) == s_pOne->m_aIDs.end())
            s_pOne->m_aIDs.push_back(nodeID);
        // A running timer is left alone, as starting it again at each update would keep putting
        // the lookup off. All IDs gathered by the time it fires are handled together.
        if (!s_pOne->IsRunning())
            s_pOne->StartOnce(1);
    }
    void Notify() override
    {
        std::vector<unsigned int> ids;
        // The list is emptied before the first lookup. A lookup may let other events run and Ask
        // add new IDs; these go into m_aIDs for the next firing and cannot disturb the loop over
        // the local copy.
        ids.swap(m_aIDs);
        // A row gone meanwhile is no longer there to look up.
        for (unsigned int id : ids)
            if (auto* row = dynamic_cast<CChangesetItemNode*>(CNode::FindNode(id)))
                row->GetFileNode();
    }

private:
    std::vector<unsigned int> m_aIDs; // GUI thread only
};

} // namespace

// The menu shown is that of the file or folder node behind the item. Opening it may wait for the
// server, and an item without such a node adds nothing to the menu.
void CChangesetItemNode::PopulateTreeMenu(CCommonMenu& menu)
{
    CNodePtr target = GetFileNode();
    if (target.IsOk())
        target->PopulateTreeMenu(menu);
}

bool CChangesetItemNode::OnTreeUpdateUI(unsigned int id)
{
    // The enable rules of the node already found: an update never waits for the server. Not
    // looked up yet (the row selected, its menu never opened), it is looked up soon after.
    if (!m_oTarget.IsOk() && !m_bLookedUp && IsConnected(m_pStreamFactory))
        CDeferredTargets::Ask(GetID());
    // Until a node has been found every command is disabled; afterwards its own rule decides.
    // After a miss m_bLookedUp is set, so no further lookup is requested and the commands stay
    // disabled.
    return m_oTarget.IsOk() && m_oTarget->OnTreeUpdateUI(id);
}

bool CChangesetItemNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    // Unlike the enable rule, a command may look the node up at once, since the user is waiting
    // for it. False tells the caller that no node was there to handle the command.
    CNodePtr target = GetFileNode();
    return target.IsOk() && target->OnTreeCmd(id, psp);
}

bool CChangesetItemNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    // Activation goes to the node found, so it does here what it does on the stream's own row for
    // that file or folder.
    CNodePtr target = GetFileNode();
    return target.IsOk() && target->OnTreeActivateItem(psp);
}

} // namespace TARNIX::VWX
