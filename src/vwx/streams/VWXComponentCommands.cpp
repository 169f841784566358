// The commands of the shared-folder list and of a shared folder: create, remove and update,
// each run to its end on the GUI thread, its server calls under the connection's cancellable
// progress, every component list it asks for released once.

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxstreams/VWXComponentNodes.h"
#include "vwxstreams/VWXComponentWizard.h"
#include "vwxstreams/VWXManageComponents.h"
#include "vwxstreams/VWXStreamTreeFactory.h"
#include "vwxstreams/VWXStreamsNode.h"

namespace TARNIX::VWX
{

namespace
{

constexpr long kLinkErrorBox = 0x204;    // OK, error icon
constexpr long kLinkOkCancelBox = 0x114; // OK and Cancel, exclamation icon

// Gives the dialogs and wizards below their parent window. wxTheApp is tested before wxGetApp() is
// used; without an application or a main frame the result is null, and the dialogs are made with a
// null parent.
wxWindow* LinkCommandsParent()
{
    CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    return frame ? frame->GetFrameWindow() : nullptr;
}

void LinkError(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, kLinkErrorBox, nullptr, VCM::CString(), VCM::CString());
}

// A component list's call and the list's release, once, under the progress. `call` gets the
// list of the stream; false when the view was offline, the list missing, or the wait cancelled
// or failed.
template <class F>
bool WithLinks(VRO::CReposViewProxy* repos, unsigned int streamID, const wchar_t* text, F&& call)
{
    if (!repos)
        return false;
    bool done = false;
    // Opened before the try block, so that the scope is still alive in the last line, where
    // WasCancelled() is read.
    CServerProgressScope progress(repos->GetConnection(), text);
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
            return false;
        VRO::CComponentEnum* links = view->GetComponentEnum(streamID);
        if (!links)
            return false;
        // Declared after view and so destroyed before it: the list is released while the view
        // reference is still held, also when call throws.
        VRO::TListHold<VRO::CComponentEnum> release(links);
        call(*links);
        done = true;
    }
    catch (const EBaseException&)
    {
        return false;
    }
    // A cancel noticed after call has returned gives false as well, so false does not prove that
    // the server did nothing. Callers that need the server's answer keep it in a variable of their
    // own.
    return done && !progress.WasCancelled();
}

// Tests only whether the repository can be brought online. The view reference is a temporary that
// ends with the return statement, so later steps ask for the online view again and can still fail.
bool IsOnline(VRO::CReposViewProxy* repos, const wchar_t* text)
{
    if (!repos)
        return false;
    CServerProgressScope progress(repos->GetConnection(), text);
    try
    {
        return repos->GetReposViewOnline().IsOk() && !progress.WasCancelled();
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

// Does nothing while the factory has no streams node. The arguments of Refresh are depth, force
// and defer.
void RefreshStreams(CReposNodeFactory* repos)
{
    if (!repos)
        return;
    if (CStreamsNodePtr streams = repos->GetStreamsNode())
        CNodePtr(streams.GetNode())->Refresh(-1, true, true);
}

} // namespace

// ---- the list ----

void CComponentsNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_CREATE, L"Create", L"Create Shared Folder", static_cast<ETBImageId>(57));
    menu.AppendSeparator();
}

bool CComponentsNode::OnTreeUpdateUI(unsigned int id)
{
    return id == CMD_CREATE;
}

bool CComponentsNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMD_CREATE)
        return false;
    CStreamTreeFactory* factory = GetStreamFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // A missing factory or connection is handled like a server older than 2008.3: the message
    // appears, and true marks the command as handled.
    if (!connection || !connection->IsServerVersionAtLeast(2008, 3, true))
    {
        wxGetApp().DisplayMessage(L"You will not be able to view modify shared folders until you "
                                  L"upgrade your server to 2008-3 or later.",
                                  kLinkOkCancelBox, nullptr,
                                  L"Managing shared folders on an old server",
                                  L"ManageComponentPre83");
        return true;
    }
    AddComponent();
    return true;
}

// The wizard comes first and the server second. The inner block destroys the wizard before the
// progress opens, while the record it filled lives on for the call. Leaving the wizard without
// finishing it sends nothing.
void CComponentsNode::AddComponent()
{
    CStreamTreeFactory* factory = GetStreamFactory();
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    if (!repos)
        return;
    VRO::TComponent record;
    {
        CStreamComponentWizard wizard(LinkCommandsParent(), repos, m_nStreamID);
        if (!wizard.Run())
            return;
        wizard.GetComponent(record);
    }
    // Any start value other than 0 would do, because 0 is read as success below. If WithLinks
    // gives false, the method ends before the result is looked at.
    unsigned char result = 2;
    if (!WithLinks(repos->GetRepos(), record.StreamID, L"Creating the shared folder...",
                   [&](VRO::CComponentEnum& links)
                   {
                       result =
                           links.CreateComponent(record.StreamID, record.FolderPath,
                                                 record.LinkedStreamID, record.LinkedFolderPath);
                   }))
        return;
    if (result == 0)
    {
        Refresh(-1, true, true);
        RefreshStreams(repos);
    }
    else if (result == VRO::kResultAccessDenied)
        LinkError(L"Failed to create shared folder. You do not have the necessary permissions.");
    else
        LinkError(L"Failed to create shared folder. Please consult the event log.");
}

// ---- one shared folder ----

void CComponentNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_UPDATE, L"Update", L"Update shared folder", static_cast<ETBImageId>(59));
    menu.AppendBitmap(CMD_REMOVE, L"Remove", L"Remove shared folder", static_cast<ETBImageId>(58));
    menu.AppendSeparator();
}

bool CComponentNode::OnTreeUpdateUI(unsigned int id)
{
    return id == CMD_REMOVE || id == CMD_UPDATE;
}

// The checks run from the general to the particular: online, then the right to modify the stream,
// then the dialogs. The user is thus not led through a wizard or a question before the permission
// is known. Both commands count as handled even when they are refused.
bool CComponentNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    // Only the node's own commands ask the server; the rest go on to whoever handles them.
    if (id != CMD_REMOVE && id != CMD_UPDATE)
        return false;
    CStreamTreeFactory* factory = GetStreamFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!IsOnline(repos, L"Connecting..."))
    {
        LinkError(L"Failed to go online");
        return true;
    }
    // Stays false unless CanModify answers yes. The return value of WithLinks is not used, so a
    // call that could not be made ends in the refusal below too.
    bool allowed = false;
    const unsigned int stream = m_tRecord.StreamID;
    WithLinks(repos, stream, L"Checking permissions...",
              [&](VRO::CComponentEnum& links) { allowed = links.CanModify(stream); });
    if (!allowed)
    {
        wxGetApp().DisplayMessage(
            L"You do not have permission to modify shared folders on this stream.", MSGBOX_WARNING,
            nullptr, L"Cannot Modify Shared Folder", L"MsgNoPermissionsComponent");
        return true;
    }
    if (id == CMD_REMOVE)
        OnDelete();
    else
        OnUpdate();
    return true;
}

// Looks up the stream's path, asks the user, asks again if the files go too, then deletes and
// refreshes. The path serves only the two questions, and the progress of its lookup is closed
// before the first of them opens.
void CComponentNode::OnDelete()
{
    CStreamTreeFactory* factory = GetStreamFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VCM::CString streamPath;
    // Two flags keep the failures apart: online is false after a failed connection, an exception
    // or a cancel, while online with listed still false means that the view gave no stream list.
    bool online = false;
    bool listed = false;
    if (repos)
    {
        CServerProgressScope progress(repos->GetConnection(), L"Finding the stream...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            online = view.IsOk();
            if (VRO::CStreamEnum* streams = online ? view->GetStreamEnum() : nullptr)
            {
                listed = true;
                streamPath = streams->GetPathFromID(m_tRecord.StreamID, false);
            }
        }
        catch (const EBaseException&)
        {
            online = false;
        }
        online = online && !progress.WasCancelled();
    }
    if (!online)
    {
        LinkError(L"Failed to go online");
        return;
    }
    if (!listed)
    {
        LinkError(L"Failed to enumerate streams");
        return;
    }
    const VCM::CString path = m_tRecord.Path();
    bool deleteFiles = false;
    {
        CDeleteComponentDlg question(
            LinkCommandsParent(), VCM::CString().Format(L"Delete the folder '%s' from stream '%s'?",
                                                        path.wc_str(), streamPath.wc_str()));
        // 5100 is the modal result for OK; every other result leaves before anything is sent to
        // the server.
        if (question.ShowModal() != 5100)
            return;
        deleteFiles = question.DeleteFiles();
    }
    // Only the deletion of files needs this second OK. Removing the link while keeping the files
    // takes the first question alone.
    if (deleteFiles)
    {
        CMessageBox again(LinkCommandsParent(), L"Delete Shared Folder",
                          VCM::CString().Format(
                              L"Are you sure you want to delete the folder '%s' from stream '%s'.",
                              path.wc_str(), streamPath.wc_str()),
                          kLinkOkCancelBox, VCM::CString(),
                          L"This will delete all of its files and subfolders.", VCM::CString());
        if (again.ShowModal() != 5100)
            return;
    }
    unsigned char result = 2;
    // A copy, so that a change of m_tRecord during the call cannot alter which folder is deleted.
    const VRO::TComponent record = m_tRecord;
    // The return value is not needed: if DeleteComponent was never reached, result still holds its
    // non-zero start value and one of the error texts is shown.
    WithLinks(repos, record.StreamID,
              VCM::CString().Format(L"Deleting Shared Folder '%s'", path.wc_str()).wc_str(),
              [&](VRO::CComponentEnum& links)
              { result = links.DeleteComponent(record, deleteFiles); });
    if (result == 0)
        RefreshComponents();
    else if (result == VRO::kResultAccessDenied)
        LinkError(L"Failed to remove shared folder. You do not have the necessary permissions.");
    else
        LinkError(L"Failed to remove shared folder");
}

// The wizard starts from the node's present record and hands back an edited one. m_tRecord itself
// is not changed here; after a success the lists are refreshed instead.
void CComponentNode::OnUpdate()
{
    CStreamTreeFactory* factory = GetStreamFactory();
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    if (!repos)
        return;
    VRO::TComponent record;
    {
        CStreamComponentWizard wizard(LinkCommandsParent(), repos, m_tRecord);
        if (!wizard.Run())
            return;
        wizard.GetComponent(record);
    }
    unsigned char result = 2;
    // The list is opened for the stream the node has now, while the call itself receives the
    // wizard's record.
    if (!WithLinks(repos->GetRepos(), m_tRecord.StreamID, L"Updating the shared folder...",
                   [&](VRO::CComponentEnum& links) { result = links.UpdateComponent(record); }))
        return;
    if (result == 0)
        RefreshComponents();
    else if (result == VRO::kResultAccessDenied)
        LinkError(L"Failed to update shared folder. You do not have the necessary permissions.");
    else
        LinkError(L"Failed to Update shared folder. Please consult the event log.");
}

// Runs after a successful removal or update, since one link can appear in several places: the
// stream's own list, the streams node and the repository-wide list. Nodes that do not exist yet
// are passed over. The forced refresh also makes the repository-wide list drop its stored stream
// paths.
void CComponentNode::RefreshComponents()
{
    CStreamTreeFactory* factory = GetStreamFactory();
    if (!factory)
        return;
    if (CComponentsNodePtr list = factory->GetComponentsNode())
        CNodePtr(list.GetNode())->Refresh(-1, true, true);
    CReposNodeFactory* repos = factory->GetReposFactory();
    RefreshStreams(repos);
    // The repository-wide list only once it was shown.
    if (repos)
        if (CComponentsAdminNodePtr admin = repos->GetComponentsAdminNode())
            if (admin->IsInitialised())
                CNodePtr(admin.GetNode())->Refresh(-1, true, true);
}

} // namespace TARNIX::VWX
