// The shared-folder commands of a stream folder: the lookup of the shared folder placed at the
// folder, the rights question, Add Shared Folder, Show Links, and Update and Remove passed on
// to the shared folder's node.

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROComponentEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwxstreams/VWXComponentNodes.h"
#include "vwxstreams/VWXComponentWizard.h"
#include "vwxstreams/VWXStreamFolderNode.h"
#include "vwxstreams/VWXStreamTreeFactory.h"
#include "vwxstreams/VWXStreamsNode.h"

namespace TARNIX::VWX
{

namespace
{

constexpr long kFolderLinkError = 0x204; // OK, error icon
constexpr long kFolderLinkOldServer = 0x114;

// Gives the shared folder wizard its parent. Null when there is no application object or no frame;
// wxTheApp is tested first because wxGetApp() needs an application that exists.
wxWindow* FolderLinksParent()
{
    CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    return frame ? frame->GetFrameWindow() : nullptr;
}

int FolderLinkBox(const wchar_t* text, long style, const wchar_t* caption = L"",
                  const wchar_t* key = L"")
{
    return wxGetApp().DisplayMessage(text, style, nullptr, caption, key);
}

// Runs work with the online view under the cancellable progress; false offline, cancelled or
// failed.
template <class F>
bool OnFolderView(VRO::CReposViewProxy* repos, const wchar_t* text, F&& work)
{
    // Without a repository proxy there is no connection to show progress for, so work does not run
    // at all.
    if (!repos)
        return false;
    // Built before the view is requested, so the wait for the connection is covered too, and still
    // alive at the last return, where it is asked about a cancel.
    CServerProgressScope progress(repos->GetConnection(), text);
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
            return false;
        // work runs inside this call, so the callers' lambdas can capture their locals by
        // reference.
        work(*view.GetObject());
    }
    catch (const EBaseException&)
    {
        return false;
    }
    // A cancel is looked at after work has returned, so false does not prove that work did
    // nothing. AddSharedFolder therefore keeps a flag of its own.
    return !progress.WasCancelled();
}

} // namespace

// Hands out a copy of the record the last successful lookup kept. It starts no lookup itself, and
// leaves `out` untouched when it returns false.
bool CStreamFolderNode::GetComponent(VRO::TComponent& out) const
{
    if (!m_pComponent)
        return false;
    out = *m_pComponent;
    return true;
}

// Finds the shared folder placed at this path and keeps it in m_pComponent. True means the
// question is settled, not that something was found: callers must still test m_pComponent. After
// false, m_bLookedUp stays unset and the next call asks the server again.
bool CStreamFolderNode::LoadComponentNode()
{
    if (m_bLookedUp)
        return true;
    const bool root = GetFilePath().GetItemCount() == 0;
    // A folder below the root whose record lacks the flag is settled without a server call. The
    // root is looked up whatever its flag says.
    if (!m_pFolder->m_bFlag && !root)
    {
        m_bLookedUp = true;
        return true;
    }
    // A menu or tool bar update while the lookup waits does not start a second one.
    if (m_bLookingUp)
        return false;
    m_bLookingUp = true;
    // Clears m_bLookingUp on every way out below, exceptions included. If the flag stayed set,
    // each later call would return false at once and the shared folder commands would stay
    // disabled.
    struct TLooking
    {
        bool& flag;
        ~TLooking() { flag = false; }
    } looking{m_bLookingUp};
    CStreamTreeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    bool listed = false;
    VCM::CArray<VRO::TComponent> found;
    VCM::CString streamPath;
    const unsigned int stream = GetStreamID();
    const VCM::CFilePath path = GetFilePath();
    const bool online = OnFolderView(repos, L"Looking up the shared folder...",
                                     [&](VRO::CReposView& view)
                                     {
                                         VRO::CComponentEnum* links = view.GetComponentEnum(stream);
                                         if (!links)
                                             return;
                                         VRO::TListHold<VRO::CComponentEnum> release(links);
                                         // Kept apart from the result of OnFolderView: the view
                                         // can be online while this list fails to arrive, and an
                                         // empty `found` would then look like "nothing shared
                                         // here".
                                         listed = links->GetDataFromServer();
                                         links->GetByPath(path, found);
                                         if (VRO::CStreamEnum* streams = view.GetStreamEnum())
                                             streamPath = streams->GetPathFromID(stream, false);
                                     });
    if (!online)
    {
        // Reached when offline, cancelled or failed alike. m_pComponent keeps what an earlier
        // lookup found.
        SetNeedOnlineConnection();
        return false;
    }
    if (!listed)
        return false;
    // Only a single shared folder here names the node; a lookup that finds none forgets it.
    if (found.GetCount() == 1)
    {
        // With exactly one match the record is copied, together with the path of this stream,
        // which GetComponentNode needs later. Two or more matches take neither branch, so
        // m_pComponent stays as it was and the lookup still counts as done.
        m_pComponent = std::make_unique<VRO::TComponent>(found[0]);
        m_strComponentStream = streamPath;
        // The root's image depends on this flag in GetTreeImage, so the node is marked dirty when
        // the flag first turns on and not at each later lookup.
        if (root && !m_bRootShared)
        {
            m_bRootShared = true;
            SetDirty(false);
        }
    }
    else if (found.GetCount() == 0)
        m_pComponent.reset();
    m_bLookedUp = true;
    return true;
}

// Asks the server whether this user may change shared folders on the stream. Each refusal shows
// its own message box, so the caller just returns on false.
bool CStreamFolderNode::CanModifyComponents()
{
    CStreamTreeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!connection || !connection->IsServerVersionAtLeast(2008, 3, true))
    {
        FolderLinkBox(L"You will not be able to manage shared folders until you upgrade your "
                      L"server to 2008-3 or later.",
                      kFolderLinkOldServer, L"Managing Shared Folder on an old server",
                      L"ManageComponentPre83");
        return false;
    }
    // Stays false when the list cannot be had, which then ends in the permission message below.
    bool allowed = false;
    const unsigned int stream = GetStreamID();
    const bool online = OnFolderView(repos, L"Checking permissions...",
                                     [&](VRO::CReposView& view)
                                     {
                                         VRO::CComponentEnum* links = view.GetComponentEnum(stream);
                                         VRO::TListHold<VRO::CComponentEnum> release(links);
                                         if (!links)
                                             return;
                                         allowed = links->CanModify(stream);
                                     });
    // Offline, cancelled and failed cannot be told apart here; one message serves all three.
    if (!online)
    {
        FolderLinkBox(L"Failed to go online", kFolderLinkError);
        return false;
    }
    if (allowed)
        return true;
    FolderLinkBox(L"You do not have permission to modify shared folders on this stream.",
                  MSGBOX_WARNING, L"Cannot Modify Shared Folders", L"MsgNoPermissionsComponent");
    return false;
}

// Add and Show Links work on this folder and need no component record. Any other id is passed to
// the component's node, so OnTreeCmd must send only shared folder commands here.
bool CStreamFolderNode::SharedFolderCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_ADD_SHARED:
        AddSharedFolder();
        return true;
    case CMD_SHOW_LINKS:
        ShowLinks(psp);
        return true;
    default:
        break;
    }
    // Update and Remove belong to the shared folder's node; without one, nothing to do.
    LoadComponentNode();
    // The result of the lookup is not tested: if it failed, a record kept from an earlier lookup
    // still serves.
    CStreamTreeFactory* factory = GetFactory();
    if (!m_pComponent || !factory)
        return true;
    CComponentNodePtr node = factory->GetComponentNode(*m_pComponent, m_strComponentStream);
    if (!node.IsOk())
        return true;
    const bool handled = node->OnTreeCmd(id, psp);
    SetDirty(false);
    return handled;
}

// Opens the list of linked folders for this folder in a floating window.
void CStreamFolderNode::ShowLinks(CPerspectivePtr psp)
{
    CStreamTreeFactory* factory = GetFactory();
    CPerspective* perspective = psp.GetPerspective();
    if (!factory)
        return;
    CLinkedFoldersComponentNodePtr links =
        factory->GetLinkedFoldersComponentNode(GetFolderID(), GetFilePath());
    if (!links.IsOk())
        return;
    CNodePtr node(links.GetNode());
    // The list is refreshed before the window opens on it. Without a perspective the refresh still
    // happens, but no window opens.
    node->Refresh(-1, true, true);
    if (perspective)
        perspective->OpenWindow(node, LAUNCH_FLOAT, 0);
}

// Checks the rights, lets the wizard collect a record, creates the link on the server, then
// refreshes the tree. The rights come first so that nobody fills in the wizard only to be refused.
void CStreamFolderNode::AddSharedFolder()
{
    if (!CanModifyComponents())
        return;
    CReposNodeFactory* repos = GetReposFactory();
    if (!repos)
        return;
    VRO::TComponent record;
    {
        // The inner block destroys the wizard before the server call begins; the record is copied
        // out first.
        CStreamComponentWizard wizard(FolderLinksParent(), repos, GetStreamID(), GetFilePath());
        if (!wizard.Run())
            return;
        wizard.GetComponent(record);
    }
    // Starts nonzero so that an exception inside CreateComponent, which OnFolderView swallows, is
    // reported as a failure and not as success.
    unsigned char result = 2;
    bool called = false;
    OnFolderView(repos->GetRepos(), L"Creating the shared folder...",
                 [&](VRO::CReposView& view)
                 {
                     VRO::CComponentEnum* links = view.GetComponentEnum(record.StreamID);
                     VRO::TListHold<VRO::CComponentEnum> release(links);
                     if (!links)
                         return;
                     // Set before the call, so that a throw or a cancel during the creation still
                     // leads to the result handling below. If it is never set, nothing was sent
                     // and the method ends silently.
                     called = true;
                     result =
                         links->CreateComponent(record.StreamID, record.FolderPath,
                                                record.LinkedStreamID, record.LinkedFolderPath);
                 });
    if (!called)
        return;
    if (result == 0)
    {
        // Both the streams node and this folder are refreshed, as the new link can change what
        // either shows.
        if (CStreamsNodePtr streams = repos->GetStreamsNode())
            streams->Refresh(-1, true, true);
        Refresh(-1, true, true);
    }
    else if (result == VRO::kResultAccessDenied)
        FolderLinkBox(L"Failed to create shared folder. You do not have the necessary permissions.",
                      kFolderLinkError);
    else
        FolderLinkBox(L"Failed to create shared folder. Please consult the event log.",
                      kFolderLinkError);
}

} // namespace TARNIX::VWX
