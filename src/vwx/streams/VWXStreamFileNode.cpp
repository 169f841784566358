/*
 * Shows, opens, saves and unlocks the files of a stream, with CStreamFileCommands holding the work
 * that live and deleted file nodes have in common. A node packs file ID, revision and path into a
 * TStreamRevision, and the command starts a fetch whose callback goes on once the local copy is
 * there. Nodes, factories and perspectives may disappear during that wait, so callbacks keep
 * connection references, copied values or node IDs and look things up again. Unlocking is
 * different: it talks to the server directly and then refreshes the parents.
 */
#include "vwxstreams/VWXStreamFileNode.h"
#include "vrm/VRMConnectionAccess.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vdb/VDBMIMETable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROFileEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXAnnotateOpener.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamRevision.h"
#include "vwxstreams/VWXStreamTreeFactory.h"

#include <wx/filedlg.h>
#include <wx/utils.h>

namespace TARNIX::VWX
{

namespace
{

// Answers a reference into the service registry, so a caller can install an asker through it as
// well as read the present one.
CStreamFileCommands::TSavePathAsker& SavePathAsker()
{
    return Services().Get<CStreamFileHooks>().m_fSavePathAsker;
}

bool AskSavePath(wxWindow* parent, const VCM::CString& name, const VCM::CString& wildcard,
                 VCM::CString& path)
{
    // An installed asker replaces the dialog completely, including its question before an existing
    // file is overwritten.
    if (SavePathAsker())
        return SavePathAsker()(parent, name, wildcard, path);
    wxFileDialog dialog(parent, L"Save File As", wxString(), name, wildcard,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // On cancel, path keeps the value the caller gave it.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}

// Null while there is no frame; the dialogs are then opened without a parent.
wxWindow* MainWindow()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetFrameWindow() : nullptr;
}

// The path of the root has no items, so it gives an empty name rather than a read past its end.
VCM::CString LastItem(const VCM::CFilePath& path)
{
    return path.GetItemCount() > 0 ? VCM::CString(path.GetLastItemText()) : VCM::CString();
}

} // namespace

// ---- what the file nodes share ----

VCM::CString CStreamFileCommands::Wildcard(const VCM::CString& name)
{
    // The filter comes from the text after the last dot: "main.cpp" gives "*.cpp" and "a.tar.gz"
    // gives "*.gz". "Makefile", with no dot, and "name.", with nothing after it, both give "*.*".
    const std::wstring text = name.wc_str();
    const size_t dot = text.rfind(L'.');
    if (dot == std::wstring::npos || dot + 1 == text.size())
        return L"*.*";
    return VCM::CString(L"*.") + VCM::CString(text.substr(dot + 1).c_str());
}

// The name to propose in the save dialog, or an empty one when the stored name is not a plain file
// name. "notes.txt" is kept, while "..", "a/b.txt" and "a\b.txt" give an empty string; the user
// can still type a name.
VCM::CString CStreamFileCommands::OfferedName(const VCM::CString& name)
{
    const std::wstring text = name.wc_str();
    // The wide text ends at the first null character, so a length that differs reveals a null
    // inside the name.
    if (name.length() != text.size() || text.empty() || text == L"." || text == L".." ||
        text.find_first_of(L"/\\") != std::wstring::npos)
        return VCM::CString();
    return name;
}

void CStreamFileCommands::AppendViewingItems(CCommonMenu& menu)
{
    auto tb = [](int id) { return static_cast<ETBImageId>(id); };
    menu.AppendBitmap(CMD_FILE_SAVE_AS, L"Sa&ve As", L"Save the file to a selected location",
                      tb(19));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_FILE_HISTORY, L"Show &History", L"Show the Revision History of the file",
                      tb(46));
    menu.AppendBitmap(CMD_FILE_ANNOTATE, L"Show &Annotated History",
                      L"Show the annotated history of the file", tb(47));
    menu.AppendSeparator();
}

namespace
{
void AppendAdvanced(CCommonMenu& menu)
{
    auto* advanced = new wxMenu(wxString());
    advanced->Append(CMD_FILE_OPEN_EDITOR, L"Open With Tarnix Editor  Shift+Double Click",
                     L"Open with the Tarnix editor");
    advanced->Append(CMD_FILE_OPEN_DEFAULT, L"Open With Default Editor  Ctrl+Double Click",
                     L"Open with the editor associated with this type of file");
    advanced->Append(CMD_FILE_OPEN_WITH, L"Open With",
                     L"Open the file with a selected application");
    menu.Append(CMD_FILE_ADVANCED, L"Advanced", advanced, VCM::CString());
}
} // namespace

// Usually runs twice for a file that is not held locally. The first call finds no copy, starts the
// download and answers null; the callback then has the perspective open the node again, and that
// second call finds the copy and builds the editor. Callers must therefore not treat null as an
// error.
IWndDetail* CStreamFileCommands::MakeDisplayWnd(CStreamTreeFactory& factory,
                                                const TStreamRevision& what, CPerspectivePtr psp,
                                                unsigned int nodeID, const VCM::CString& find,
                                                unsigned int line, int reopenMode)
{
    const CViewMakers::TEditorMaker& maker = Services().Get<CViewMakers>().m_fEditor;
    CPerspective* perspective = psp.GetPerspective();
    if (!maker || !perspective)
        return nullptr;
    VCM::CString local;
    VDB::TMIMERecord type;
    // The lookup and the fetch get the same revision and the same flag, so the second pass looks
    // for just what the first one fetched.
    if (!FindStreamRevisionCopy(factory, what, true, local, type))
    {
        StartStreamRevisionFetch(
            factory, what, true,
            [perspective, nodeID, reopenMode](bool ok, const VCM::CString&, const VDB::TMIMERecord&)
            {
                CFrameBase* frame = wxGetApp().GetFrame();
                CNode* node = CNode::FindNode(nodeID);
                // The perspective was captured as a bare pointer and may have been destroyed
                // meanwhile. It must be found among the registered ones before it is used; the
                // node is looked up by ID for the same reason.
                if (!ok || !node || !frame || !frame->IsRegisteredPerspective(perspective))
                    return;
                CNodePtr shown = perspective->GetDisplayNode();
                // A mode of 0 or more opens the node whatever is on display. A negative one
                // reopens only if this node is still shown: if node 12 was asked for and the user
                // has moved to 15, the download changes nothing on screen.
                if (reopenMode >= 0)
                    perspective->OpenWindow(CNodePtr(node), reopenMode, 0);
                else if (shown.IsOk() && shown->GetID() == nodeID)
                    perspective->OpenWindow(CNodePtr(node), 0, 0);
            });
        return nullptr;
    }
    TEditorRequest request;
    request.m_eForm = TEditorRequest::FORM_FILE;
    request.m_pParent = perspective->GetContainingWnd();
    request.m_oPerspective = psp;
    request.m_pProxy = factory.GetConnection();
    request.m_strTitle = LastItem(what.path);
    request.m_strTip = local;
    // Points at a local variable, so the record is valid only until the maker returns.
    request.m_pType = &type;
    request.m_bFlag = false; // the server's revision is never edited in place
    CFrameBase* frame = wxGetApp().GetFrame();
    // The small toolbar is used unless the frame reports status 1; having no frame counts as
    // small.
    request.m_bSmallToolbar = !frame || frame->GetToolbarStatus() != 1;
    request.m_strFind = find;
    request.m_nLine = line;
    return maker(request);
}

namespace
{
using TConnectionRef = VCM::TObjectInvokeRef<VRM::IConnectionProxyBase>;

// The perspective to open a window in once a download has come: the one asked for while it is
// still the main window's, else the active one (the user may have closed it meanwhile).
CPerspectivePtr StillOpen(const CPerspectivePtr& psp)
{
    // An empty perspective, or a missing frame, is handed back unchanged, so the result can still
    // be empty.
    CFrameBase* frame = wxGetApp().GetFrame();
    if (!psp.GetPerspective() || !frame || frame->IsRegisteredPerspective(psp.GetPerspective()))
        return psp;
    return frame->GetActivePerspective();
}
} // namespace

void CStreamFileCommands::Open(CStreamTreeFactory& factory, const TStreamRevision& what,
                               CPerspectivePtr psp, int editorType, EImageId image)
{
    // Held until the download has come: its server's node may go meanwhile.
    const TConnectionRef connection(factory.GetConnection());
    const VCM::CString title = LastItem(what.path);
    // The callback copies the title, the perspective and the connection and leaves the factory
    // alone, as that may not outlive the download.
    StartStreamRevisionFetch(
        factory, what, false,
        [=](bool ok, const VCM::CString& local, const VDB::TMIMERecord& type)
        {
            if (!ok)
                return;
            const CPerspectivePtr target = StillOpen(psp);
            // The built-in editor opens in the perspective itself; other types go through the
            // connection, so without a connection the built-in one is the fallback.
            if (editorType == VRM::EDITOR_BUILT_IN || !connection.IsOk())
            {
                // With no perspective left to hold the editor, the command ends quietly.
                if (target.GetPerspective())
                    target->OpenEditor(connection.GetObject(), title, local, type, false, image,
                                       VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(),
                                       nullptr);
                return;
            }
            // The cast needs a real editor type. The nodes' activation code diverts -1 to
            // OpenWithAssociated before it gets here.
            connection->RunEditor(target, local, title, type, false,
                                  static_cast<VRM::TEditorType>(editorType), image,
                                  VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(), nullptr);
        });
}

void CStreamFileCommands::OpenWithAssociated(CStreamTreeFactory& factory,
                                             const TStreamRevision& what)
{
    const TConnectionRef connection(factory.GetConnection());
    StartStreamRevisionFetch(
        factory, what, false,
        [connection](bool ok, const VCM::CString& local, const VDB::TMIMERecord&)
        {
            // Server content: neither written to nor run by whatever the
            // system opens it with.
            if (ok && MakeCopyReadOnly(local) && connection.IsOk())
                connection->RunDefaultApp(local);
        });
}

void CStreamFileCommands::Save(CStreamTreeFactory& factory, const TStreamRevision& what,
                               long modified)
{
    const VCM::CString name = LastItem(what.path);
    VCM::CString target;
    // Asked before the download starts, so a cancelled dialog costs no server traffic.
    if (!AskSavePath(MainWindow(), OfferedName(name), Wildcard(name), target))
        return;
    const TConnectionRef connection(factory.GetConnection());
    // Copied by value, since what is a reference that need not outlive this call, while the
    // callback runs later.
    const unsigned int revision = what.revision;
    StartStreamRevisionSave(factory, what, target, modified,
                            [connection, revision](bool ok)
                            {
                                // Only a failure is reported, and only while there is a connection
                                // to show it through.
                                if (!ok && connection.IsOk())
                                    connection->DisplayErrorMsg(L"Failed to get Revision %d",
                                                                revision);
                            });
}

void CStreamFileCommands::ShowAnnotatedHistory(CStreamTreeFactory& factory,
                                               const TStreamRevision& what, CPerspectivePtr psp,
                                               unsigned int nodeID)
{
    // Without an opener the result could not be shown, so nothing is downloaded.
    if (!Services().Get<CRevisionAnnotateOpener>().m_fOpener)
        return;
    // Read now, because the callback must not touch the factory.
    const unsigned int streamID = factory.GetStream().m_nID;
    StartStreamRevisionFetch(
        factory, what, true,
        [=](bool ok, const VCM::CString& local, const VDB::TMIMERecord& type)
        {
            // The node, and with it its factories, may have gone while the download ran.
            CNode* node = CNode::FindNode(nodeID);
            // The type is tested before the factory is cast: these two node types are constructed
            // with a CStreamTreeFactory, and for another type the cast would be wrong.
            const bool file = node && (node->GetType() == NODE_STREAM_FILE ||
                                       node->GetType() == NODE_STREAM_DEL_FILE);
            auto* owner = file ? static_cast<CStreamTreeFactory*>(node->GetFactory()) : nullptr;
            CReposNodeFactory* repos = owner ? owner->GetReposFactory() : nullptr;
            if (!ok || !repos)
                return;
            // Can be tested only now, as the file type arrives together with the downloaded copy.
            if (type.IsBinary())
            {
                VCM::CString text;
                text.Format(L"Failed to show annotated history for file '%s'. Annotated history "
                            L"is only available for text files.",
                            what.path.GeneratePath().wc_str());
                if (CFrameBase* frame = wxGetApp().GetFrame())
                    frame->DisplayErrorMsg(text, false);
                return;
            }
            // Fetched from the services again rather than captured, so the opener used is the one
            // registered when the download ends.
            if (const CRevisionAnnotateOpener::TOpener& opener =
                    Services().Get<CRevisionAnnotateOpener>().m_fOpener)
                opener(repos, streamID, what.fileID, what.revision, what.path, local, type,
                       StillOpen(psp));
        });
}

void CStreamFileCommands::OpenHistory(CStreamTreeFactory& factory, const VCM::CFilePath& path,
                                      unsigned int fileID, EImageId image, CPerspectivePtr psp)
{
    if (!psp.GetPerspective())
        return;
    CNodePtr history = factory.GetStreamFileHistoryNode(path, fileID, image);
    if (history.IsOk())
        psp->OpenWindow(history, 0, 0);
}

bool CStreamFileCommands::HistoryEnabled(CStreamTreeFactory* factory)
{
    // The server keeps file histories from 2007.3 on, as the hello said.
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    return connection && connection->IsServerVersionAtLeast(2007, 3, false);
}

// Reads the keys held down at the moment of the call: Ctrl gives -1 for the associated
// application, Shift the built-in editor, neither the default editor. Ctrl is tested first, so
// Ctrl+Shift also gives -1.
int CStreamFileCommands::ActivationEditorType()
{
    if (wxGetKeyState(WXK_CONTROL))
        return -1;
    return wxGetKeyState(WXK_SHIFT) ? VRM::EDITOR_BUILT_IN : VRM::EDITOR_DEFAULT;
}

// ---- the file node ----

CStreamFileNode::CStreamFileNode(CStreamTreeFactory* factory, const VRO::TFile& file,
                                 const VCM::CFilePath& path)
    : CFolderItemNode(NODE_STREAM_FILE, factory, path, factory->GetStream().m_nID, IMAGE_FILE,
                      IMAGE_FILE, NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN),
      m_pFile(std::make_unique<VRO::TFile>(file))
{
    SetDisplayWndIsPrimary(true);
}

CStreamFileNode::~CStreamFileNode() = default;

unsigned int CStreamFileNode::GetFileID() const
{
    return m_pFile->m_nID;
}

VCM::CString CStreamFileNode::GetFileName() const
{
    return m_pFile->m_strName;
}

CStreamTreeFactory* CStreamFileNode::GetFactory() const
{
    return static_cast<CStreamTreeFactory*>(CNode::GetFactory());
}

void CStreamFileNode::UpdateFile(const VRO::TFile& file)
{
    *m_pFile = file;
    // The record has just been replaced by the newer one, so the node no longer counts as out of
    // date.
    SetDirty(false);
}

// Taken from the record alone, with no server call, so it names the head revision as of the last
// UpdateFile.
TStreamRevision CStreamFileNode::Head() const
{
    TStreamRevision what;
    what.fileID = m_pFile->m_nID;
    what.revision = m_pFile->m_nHeadRevision;
    what.path = GetFilePath();
    return what;
}

VCM::CString CStreamFileNode::GetNameColTxt()
{
    return m_pFile->m_strName;
}

VCM::CString CStreamFileNode::GetRevisionColTxt()
{
    VCM::CString text;
    text.Format(L"%d", m_pFile->m_nHeadRevision);
    return text;
}

VCM::CString CStreamFileNode::GetDateColTxt()
{
    // Shown in the user's local time, while OnFileSave passes the same moment on as UTC.
    return m_pFile->m_tModified.Format(L"%Y-%m-%d %H:%M:%S", wxDateTime::Local);
}

VCM::CString CStreamFileNode::GetLockedByColTxt()
{
    return m_pFile->m_strLockedBy;
}

VCM::CString CStreamFileNode::GetFileTypeColTxt()
{
    return m_pFile->m_strMIMEType;
}

EImageId CStreamFileNode::GetTreeImage(bool)
{
    // Follows the state bit alone; the name of the lock holder plays no part in the image.
    return (m_pFile->m_nState & STATE_LOCKED) ? IMAGE_LOCKED : IMAGE_FILE;
}

// 0 means nobody holds a lock, 1 that this client does, 3 that another does and the locked bit is
// set, 2 that another does without the bit. The own lock is tested first, so it gives 1 even with
// the bit set. Case is ignored: "WS1" and "ws1" are the same client.
int CStreamFileNode::GetListItemColourEnum()
{
    if (m_pFile->m_strLockedBy.empty())
        return 0;
    VRM::IConnectionProxyBase* connection = GetFactory() ? GetFactory()->GetConnection() : nullptr;
    if (connection &&
        m_pFile->m_strLockedBy.CmpNoCase(connection->GetServerInfo().GetClientName()) == 0)
        return 1;
    return (m_pFile->m_nState & STATE_LOCKED) ? 3 : 2;
}

IWndDetail* CStreamFileNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    return GetFactory() ? CStreamFileCommands::MakeDisplayWnd(*GetFactory(), Head(), psp, GetID())
                        : nullptr;
}

void CStreamFileNode::PopulateTreeMenu(CCommonMenu& menu)
{
    CStreamFileCommands::AppendViewingItems(menu);
    menu.AppendBitmap(CMD_FILE_UNLOCK, L"&Unlock", L"Unlock the file", static_cast<ETBImageId>(55));
    menu.AppendSeparator();
    AppendAdvanced(menu);
}

bool CStreamFileNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMD_FILE_SAVE_AS:
    case CMD_FILE_ACTIVATE:
    case CMD_FILE_OPEN_WITH:
    case CMD_FILE_OPEN_DEFAULT:
    case CMD_FILE_OPEN_EDITOR:
    case CMD_FILE_PROPERTIES:
        return true;
    case CMD_FILE_ANNOTATE:
        // Brought by the annotate views.
        return static_cast<bool>(Services().Get<CRevisionAnnotateOpener>().m_fOpener);
    case CMD_FILE_HISTORY:
        return CStreamFileCommands::HistoryEnabled(GetFactory());
    case CMD_FILE_UNLOCK:
    {
        // Each condition must hold: a known connection, a recorded lock holder, a recent enough
        // server, a live connection and the right to unlock. The lock holder comes from the node's
        // record, so the item follows the last listing, not the server's present state.
        VRM::IConnectionProxyBase* connection =
            GetFactory() ? GetFactory()->GetConnection() : nullptr;
        // What the hello said of the server: a menu never connects to find it out.
        return connection && !m_pFile->m_strLockedBy.empty() &&
               connection->IsServerVersionAtLeast(2008, 1, false) && connection->IsConnected() &&
               (connection->GetConnectionAccess() & VRM::CONNECTION_ACCESS_UNLOCK_FILES) != 0;
    }
    default:
        return false;
    }
}

bool CStreamFileNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_FILE_SAVE_AS:
        OnFileSave();
        return true;
    case CMD_FILE_ACTIVATE:
    {
        const int type = CStreamFileCommands::ActivationEditorType();
        if (type < 0)
            OnFileOpenWithAssociated();
        else
            OnFileOpen(psp, type);
        return true;
    }
    case CMD_FILE_OPEN_WITH:
        OnFileOpen(psp, VRM::EDITOR_CHOOSE);
        return true;
    case CMD_FILE_OPEN_DEFAULT:
        OnFileOpenWithAssociated();
        return true;
    case CMD_FILE_OPEN_EDITOR:
        OnFileOpen(psp, VRM::EDITOR_BUILT_IN);
        return true;
    case CMD_FILE_UNLOCK:
        OnUnlock();
        return true;
    case CMD_FILE_PROPERTIES:
        OnEditProperties();
        return true;
    case CMD_FILE_ANNOTATE:
        OnFileShowAnnotatedHistory(psp);
        return true;
    case CMD_FILE_HISTORY:
        // The command counts as handled even without a factory; the node simply opens nothing.
        if (GetFactory())
            CStreamFileCommands::OpenHistory(*GetFactory(), GetFilePath(), GetFileID(),
                                             GetTreeImage(false), psp);
        return true;
    default:
        return false;
    }
}

bool CStreamFileNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    return OnTreeCmd(CMD_FILE_ACTIVATE, psp);
}

void CStreamFileNode::OnFileOpen(CPerspectivePtr psp, int editorType)
{
    if (GetFactory())
        CStreamFileCommands::Open(*GetFactory(), Head(), psp, editorType, GetTreeImage(false));
}

void CStreamFileNode::OnFileOpenWithAssociated()
{
    if (GetFactory())
        CStreamFileCommands::OpenWithAssociated(*GetFactory(), Head());
}

void CStreamFileNode::OnFileSave()
{
    // The record's modification time goes along with the save, in UTC.
    if (GetFactory())
        CStreamFileCommands::Save(*GetFactory(), Head(), m_pFile->m_tModified.GetUTC());
}

void CStreamFileNode::OnFileShowAnnotatedHistory(CPerspectivePtr psp)
{
    if (GetFactory())
        CStreamFileCommands::ShowAnnotatedHistory(*GetFactory(), Head(), psp, GetID());
}

void CStreamFileNode::OnEditProperties()
{
    CStreamTreeFactory* factory = GetFactory();
    if (!factory)
        return;
    // Starts as cancel, so only an explicit OK from the sheet leads to a refresh.
    int result = wxID_CANCEL;
    {
        // The inner block destroys the sheet before the parents are refreshed, so it is not alive
        // while this node's record may be updated.
        CFilePropSheet sheet(MainWindow(), factory->GetRepos(), factory->GetStream(), GetFilePath(),
                             *m_pFile, false);
        result = sheet.RunPropertySheet();
    }
    if (result == wxID_OK)
        RefreshParents(0, true, true);
}

// Confirms with the user, asks the server to drop the lock, and refreshes the parents if that
// worked. A missing factory, stream node, online view or listing ends it without a message; only a
// refusal from UnlockFile is shown.
void CStreamFileNode::OnUnlock()
{
    CStreamTreeFactory* factory = GetFactory();
    if (!factory)
        return;
    CStreamNodePtr stream = factory->GetStreamNode();
    if (!stream.IsOk())
        return;
    // The answer is remembered on the stream node, not on the file: after one yes, unlocking other
    // files of the same stream node skips the question while the flag stays set. A no is not
    // remembered, so the question comes back next time.
    if (!stream->DisplayedUnlockMsg())
    {
        const int answer = wxGetApp().DisplayMessage(
            L"Are you sure you want to remove this file lock?\n\n Locks held for this file in "
            L"any Shelved Changeset or Review will be removed.",
            MSGBOX_YES_NO_DEFAULT_NO, nullptr, L"File Unlock", L"FileLockDeleteWarning");
        if (answer != wxID_YES)
            return;
        stream->SetDisplayedUnlockMsg(true);
    }
    VRO::CReposViewProxy* repos = factory->GetRepos();
    VCM::TObjectInvokeRef<VRO::CReposView> view =
        repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
    if (!view.IsOk())
        return;
    // The listing of the file's folder carries the request: a file is not a folder to list.
    VCM::CFilePath folder = GetFilePath();
    // Cuts the file's own name off: src/lib/a.cpp becomes src/lib, and a.cpp at the top becomes
    // the empty path of the root folder. The test keeps an empty path from being shortened.
    if (folder.GetItemCount() > 0)
        folder.RemoveLastItem();
    VRO::CFileEnum* files = view->GetStreamFileEnum(GetStreamID(), folder, false, false);
    VRO::TListHold<VRO::CFileEnum> release(files);
    if (!files)
        return;
    const unsigned char result = files->UnlockFile(GetStreamID(), GetFileID());
    // Given back now rather than at the end of the method, so the listing is not held while the
    // message box waits or while the refresh lists again.
    release.Reset();
    // Zero is success; other values are failures and leave the tree unrefreshed.
    if (result != 0)
    {
        wxGetApp().DisplayMessage(
            L"Failed to unlock file.\nPlease consult the event log for further information.",
            MSGBOX_WARNING, nullptr, VCM::CString(), VCM::CString());
        return;
    }
    // The node still carries the old lock holder, so a new listing is needed before its colour,
    // image and menu can change.
    RefreshParents(-1, true, true);
}

} // namespace TARNIX::VWX
