// The commands of a versioned workspace file: open (built-in editor, the file type's editor,
// a chosen one, the system's application), the permanent choice of the editor, compares with
// the stored and the server's revisions, history, annotated history, properties, rename and
// the removal of another developer's lock. The commands that record changes go to the
// factory's router (VWXWorkspaceFileCommands.cpp).

#include "vrm/VRMConnectionAccess.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROReposAccess.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwxworkspace/VWXMappingFileNode.h"

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROFileEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFile.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/dialogs/VWXOpenWithDlg.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXAnnotateOpener.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxworkspace/VWXFileCommandParts.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWSFileHistoryNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/filename.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <sys/stat.h>

namespace TARNIX::VWX
{

namespace
{

// Parent for the properties sheet and the rename dialog. Null when the application has no frame,
// which leaves the dialog without a parent.
wxWindow* MainWindow()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetFrameWindow() : nullptr;
}

// Picks the parent for dialogs and diff windows: the window that contains the perspective, or the
// application's visible frame when there is no perspective or it has no window yet.
wxWindow* ContainingWindow(const CPerspectivePtr& psp)
{
    if (CPerspective* perspective = psp.GetPerspective())
        if (wxWindow* window = perspective->GetContainingWnd())
            return window;
    return wxGetApp().GetVisibleFrame();
}

// The connection of the factory's server, else the one the repository view reports through.
VRM::IConnectionProxyBase* ConnectionOf(CWorkspaceNodeFactory* factory)
{
    // Accepts null, so callers can pass the result of GetMappingFactory directly and test only the
    // connection they get back.
    if (!factory)
        return nullptr;
    if (VRM::IConnectionProxyBase* connection = factory->GetConnection())
        return connection;
    VRO::CReposViewProxy* repos = factory->GetRepos();
    return repos ? repos->GetConnection() : nullptr;
}

// The perspective to open a window in: the one asked for while it is still the main window's,
// else the active one (a command from outside a perspective, or one that closed meanwhile).
CPerspectivePtr StillOpen(const CPerspectivePtr& psp)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    // Without a frame there is no list of registered perspectives to check against, so the
    // caller's pointer is returned as it came.
    if (!frame)
        return psp;
    // A non-null pointer is not enough, because the perspective may have been closed since the
    // command began. The frame's registration decides. The active perspective returned otherwise
    // may itself be empty, so callers that need one must still test it.
    if (psp.GetPerspective() && frame->IsRegisteredPerspective(psp.GetPerspective()))
        return psp;
    return frame->GetActivePerspective();
}

void ShowError(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, false);
}

// Returns the text after the last dot, without the dot: "a.tar.gz" gives "gz". A name with no dot,
// with its last dot in front (".profile") or with a trailing dot ("notes.") has no extension and
// gives an empty string.
VCM::CString ExtensionOf(const VCM::CString& name)
{
    const std::wstring text = name.wc_str();
    const size_t dot = text.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0 || dot + 1 == text.size())
        return VCM::CString();
    return VCM::CString(text.substr(dot + 1).c_str());
}

// The server's latest revision of a workspace file, downloaded on a task's own thread into a
// file kept until the program ends (an external diff may still read it), then compared with
// the disk file by the connection's diff.
class CServerVersionDiff : public wxObject
{
public:
    // The input fields are filled by OnDiffAgainstCurrentServer before the worker is created.
    // After that Work uses them on its thread, and Complete reads them once Work has ended, so no
    // lock guards them.
    VCM::TObjectInvokeRef<VRO::CReposView> m_oView;
    VRM::IConnectionProxyBase* m_pConnection = nullptr; // kept alive by the view's proxy
    CPerspectivePtr m_oPerspective;
    unsigned int m_nStreamID = 0;
    // The server's ID for the file, taken from ParentID of the workspace record. The workspace's
    // own file ID would not match in the server's listing.
    unsigned int m_nServerFileID = 0;
    VCM::CFilePath m_oPath;
    VCM::CString m_strDisk;
    // Starts as the type of the workspace revision and is handed to the download call. Complete
    // gives it to the diff for both sides.
    VDB::TMIMERecord m_tType;
    // Path of the downloaded revision, filled by GetFileRevisionFile and usable only while
    // m_pFailure is null.
    VCM::CString m_strTarget;
    bool m_bUseDefault = true;
    // Each message is a format string with one %s, which Complete fills with the workspace path. A
    // new message must keep exactly one.
    const wchar_t* m_pFailure = nullptr; // the failing step's message; null: done
    VCM::CString m_strError;             // an exception's text

    // Finds the file in the server's listing of its folder and downloads the head revision.
    // Nothing is shown from here: a failing step leaves its message in m_pFailure, and Complete
    // does the reporting.
    void Work(void*)
    {
        VRO::TListHold<VRO::CFileEnum> listing;
        try
        {
            VRM::CProgressBarAuto progress(m_pConnection, L"Getting file");
            // The server lists by folder, so the file name is cut off: "src/a.cpp" becomes "src",
            // and "a.cpp" becomes an empty path, the top folder.
            VCM::CFilePath folder(m_oPath);
            if (folder.GetItemCount() > 0)
                folder.RemoveLastItem();
            listing.Reset(m_oView->GetStreamFileEnum(m_nStreamID, folder, false, false));
            if (!listing)
            {
                m_pFailure = L"Failed to show differences for file '%s'. Can not find server "
                             L"information for parent folder.";
                return;
            }
            VRO::TFile record;
            // The order of the chain matters: GetFileByID fills record, and the download in the
            // next branch takes the file ID and head revision from it.
            if (!listing->GetFileByID(m_nServerFileID, record))
                m_pFailure = L"Failed to show differences for file '%s'. Can not find the server "
                             L"file record.";
            else if (!m_oView->GetFileRevisionFile(m_nStreamID, record.m_nID,
                                                   record.m_nHeadRevision, m_oPath, m_strTarget,
                                                   wxGetApp().GetTempDirPath(), m_tType, false))
                m_pFailure = L"Failed to show differences for file '%s'. Can not download latest "
                             L"server version.";
        }
        catch (const EBaseException& error)
        {
            // The text is copied because the exception object is gone by the time Complete runs.
            m_strError = error.GetErrorMessage();
            m_pFailure = L"Failed to show differences for file '%s'. Can not download latest "
                         L"server version.";
        }
    }
    // Runs after Work, reports a failure or starts the diff, and then destroys the task. If no
    // perspective is left to show the diff in, it is dropped without a message.
    void Complete(void*)
    {
        const VCM::CString path = m_oPath.GeneratePath();
        if (m_pFailure)
        {
            // The exception's text goes through "%s" so that a percent sign in it is not read as a
            // format. The general message with the path follows in either case.
            if (!m_strError.empty() && m_pConnection)
                m_pConnection->DisplayErrorMsg(L"%s", m_strError.wc_str());
            ShowError(VCM::CString().Format(m_pFailure, path.wc_str()));
        }
        else if (m_pConnection)
        {
            // The perspective may have closed while the revision came.
            const CPerspectivePtr target = StillOpen(m_oPerspective);
            const CDiffHeaders headers(path, m_strDisk, L"Server Version");
            if (target.GetPerspective())
                m_pConnection->RunDiff(ContainingWindow(target), target, headers, m_strDisk,
                                       m_strTarget, m_tType, m_tType, m_bUseDefault);
        }
        // Ends the task's life, and with it the references to the view and perspective. Nothing
        // may use the object after this line.
        delete this;
    }
};

} // namespace

// ---- what the node offers ----

bool CMappingFileNode::IsLauncher(const VCM::CString& diskPath)
{
    // The extension is compared without regard to case, so "Run.JAR" counts as a launcher even
    // when its execute bits are clear.
    const VCM::CString extension = ExtensionOf(wxFileName(diskPath).GetFullName());
    if (extension.CmpNoCase(L"desktop") == 0 || extension.CmpNoCase(L"jar") == 0)
        return true;
    // Any of the three execute bits on a regular file makes it a launcher: mode 0755 does, 0644
    // does not. The S_ISREG test is needed because directories normally carry execute bits too.
    // stat follows symbolic links, so the link's target decides, and a path that can't be read
    // gives false.
    struct stat info;
    const wxCharBuffer name = diskPath.fn_str();
    return name.data() && ::stat(name.data(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool CMappingFileNode::IsBinary()
{
    // Only an answer read from the database is cached. Failures below return false without setting
    // the checked flag, so the next call tries again. OnEditProperties clears the flag when it
    // reads the type anew.
    if (m_bIsBinaryChecked)
        return m_bIsBinary;
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace)
        return false;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        VRW::CWSDatabase* db = attached.IsOk() ? workspace->GetDB() : nullptr;
        if (!db)
            return false;
        const VDB::TMIMERecord* record = db->GetMIMERecordFromType(m_tFile.m_strMIMEType);
        // A type without a database record counts as text, and that answer is cached as well.
        m_bIsBinary = record && record->IsBinary();
        m_bIsBinaryChecked = true;
    }
    catch (const EBaseException&)
    {
        return false;
    }
    return m_bIsBinary;
}

bool CMappingFileNode::OnTreeUpdateUI(unsigned int id)
{
    // Decides from the node's current state which commands are offered. OnTreeCmd calls it again
    // for annotate, rename and removing another's lock, so a change to those cases also changes
    // what is executed, not just what the menu shows.
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    const bool write = factory && (factory->GetReposAccess() & VRO::ACCESS_WRITE) != 0;
    VRM::IConnectionProxyBase* connection = ConnectionOf(factory);
    // Covers the null connection as well, so the cases below need no test of their own.
    auto connected = [connection] { return connection && connection->IsConnected(); };
    switch (id)
    {
    case CMDID_SYNC_LATEST:
    case CMDID_SYNCHRONISE:
        return !IsOutForEdit();
    case CMDID_FILE_HISTORY:
        // The history window comes with its family.
        return static_cast<bool>(CMappingNodeFactory::GetHistoryWindowOpener());
    case CMDID_OPEN:
    case CMDID_OPEN_WITH:
    case CMDID_OPEN_DEFAULT:
    case CMDID_OPEN_EDITOR:
    case CMDID_PROPERTIES:
        return true;
    case CMDID_FILE_ANNOTATE:
        // IsBinary comes last because it may read the workspace database. Without an opener that
        // read is skipped.
        return static_cast<bool>(Services().Get<CWorkspaceAnnotateOpener>().m_fOpener) &&
               !IsBinary();
    case CMDID_SUBMIT:
        // The file's local changeset submits it (with the changeset family's nodes); the
        // server takes it only from a writer over a live connection.
        return write && IsBeingChanged() && connected() &&
               static_cast<bool>(CMappingNodeFactory::GetKindMaker(NODE_CURRENT_CHANGESET));
    case CMDID_RENAME:
    case CMDID_DELETE:
    case CMDID_MOVE:
        return write && ExistsOnServer();
    case CMDID_CHECKOUT:
        // Check out and check in exclude each other: the first needs a file that is not out for
        // edit, the second one that is. Lock and unlock below are paired the same way on
        // IsLockedByMe.
        return write && !IsOutForEdit();
    case CMDID_CHECKIN:
    case CMDID_UNDO_REVISION:
        return write && IsOutForEdit();
    case CMDID_REVERT:
        return write && IsBeingChanged();
    case CMDID_COMPARE_LOCAL:
    case CMDID_COMPARE_LOCAL_USING:
        return IsOutForEdit();
    case CMDID_COMPARE_CHANGES:
    case CMDID_COMPARE_CHANGES_USING:
        return ExistsOnServer();
    case CMDID_COMPARE_SERVER:
    case CMDID_COMPARE_SERVER_USING:
        // The only compare here that needs a live connection, since it downloads the server's
        // current revision.
        return connected();
    case CMDID_LOCK:
        return write && IsBeingChanged() && !IsLockedByMe();
    case CMDID_UNLOCK:
        return write && IsBeingChanged() && IsLockedByMe();
    case CMDID_UNLOCK_OTHER:
        // Write access alone is not enough to remove another's lock; the connection must also
        // grant the right to unlock files.
        return write && IsLockedByOthers() && connection &&
               (connection->GetConnectionAccess() & VRM::CONNECTION_ACCESS_UNLOCK_FILES) != 0;
    default:
        return CMappingFolderItemNode::OnTreeUpdateUI(id);
    }
}

bool CMappingFileNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    // Runs the viewing, comparing and dialog commands in this class and sends those that change
    // the workspace's records to the factory. Returning true means the command was handled, even
    // if the method it called gave up early.
    switch (id)
    {
    case CMDID_FILE_HISTORY:
        OnShowHistory(psp);
        return true;
    case CMDID_FILE_ANNOTATE:
        // The test is repeated when the command runs, so a command that arrives by a way other
        // than the menu, or after the state has changed, does nothing.
        if (OnTreeUpdateUI(CMDID_FILE_ANNOTATE))
            OnShowAnnotatedHistory(psp);
        return true;
    case CMDID_OPEN:
        // The modifier keys choose the way to open: Ctrl for the default application, Shift for
        // editor type 0, neither for type 1. The user is not asked about a permanent choice here,
        // unlike in the two explicit commands below.
        if (wxGetKeyState(WXK_CONTROL))
            OnOpenDefault(psp);
        else
            OnOpen(psp, wxGetKeyState(WXK_SHIFT) ? 0 : 1);
        return true;
    case CMDID_OPEN_WITH:
        OnOpen(psp, 2);
        return true;
    case CMDID_OPEN_DEFAULT:
        // The question comes before the file is opened. The answer affects later opens only: this
        // one uses the default application whether the user says yes or no.
        PromptForAlwaysOpenWithThisApp(psp, false);
        OnOpenDefault(psp);
        return true;
    case CMDID_OPEN_EDITOR:
        PromptForAlwaysOpenWithThisApp(psp, true);
        OnOpen(psp, 0);
        return true;
    case CMDID_PROPERTIES:
        OnEditProperties();
        return true;
    case CMDID_RENAME:
        if (OnTreeUpdateUI(CMDID_RENAME))
            OnRename();
        return true;
    case CMDID_COMPARE_LOCAL:
        OnDiff(psp, true);
        return true;
    case CMDID_COMPARE_LOCAL_USING:
        OnDiff(psp, false);
        return true;
    case CMDID_COMPARE_CHANGES:
        OnDiffAgainstServer(psp, true);
        return true;
    case CMDID_COMPARE_CHANGES_USING:
        OnDiffAgainstServer(psp, false);
        return true;
    case CMDID_COMPARE_SERVER:
        OnDiffAgainstCurrentServer(psp, true);
        return true;
    case CMDID_COMPARE_SERVER_USING:
        OnDiffAgainstCurrentServer(psp, false);
        return true;
    case CMDID_UNLOCK_OTHER:
        if (OnTreeUpdateUI(CMDID_UNLOCK_OTHER))
            OnUnlockOthers();
        return true;
    case CMDID_SYNC_LATEST:
    case CMDID_SYNCHRONISE:
    case CMDID_SUBMIT:
    case CMDID_DELETE:
    case CMDID_CHECKOUT:
    case CMDID_CHECKIN:
    case CMDID_UNDO_REVISION:
    case CMDID_REVERT:
    case CMDID_LOCK:
    case CMDID_UNLOCK:
    case CMDID_MOVE:
        // The factory's own result is passed on. Without a factory the command counts as handled,
        // so the base class doesn't get it.
        if (CWorkspaceNodeFactory* factory = GetMappingFactory())
            return factory->OnMappingItemCmd(id, CNodePtr(this), psp);
        return true;
    default:
        return CMappingFolderItemNode::OnTreeCmd(id, psp);
    }
}

bool CMappingFileNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    // Activation goes through the Open command, so the Ctrl and Shift choices apply to it too.
    return OnTreeCmd(CMDID_OPEN, psp);
}

// ---- opening ----

namespace
{
// The file type of the file's workspace revision, and its record; false without a database.
bool TypeOfRevision(VRW::CWorkspace* workspace, unsigned int fileID, unsigned int revision,
                    VCM::CString& name, VDB::TMIMERecord& record)
{
    VRW::CWorkspacePtr attached(workspace);
    VRW::CWSDatabase* db = attached.IsOk() ? workspace->GetDB() : nullptr;
    if (!db)
        return false;
    name = workspace->GetMIMETypeOfFile(fileID, revision);
    // An unknown type leaves the caller's record untouched, and the function still returns true.
    // Callers therefore pass in a record that is usable as it is.
    if (const VDB::TMIMERecord* found = db->GetMIMERecordFromType(name))
        record = *found;
    return true;
}

// The workspace's last revision of a file written to a fresh file of the program's temporary
// folder (read only), for a file missing from disk; false when the database has none.
bool RegenerateRevision(VRW::CWorkspace* workspace, unsigned int fileID, const VCM::CFilePath& path,
                        VCM::CString& copy, VDB::TMIMERecord& type)
{
    VRW::CWorkspacePtr attached(workspace);
    VRW::CWSDatabase* db = attached.IsOk() ? workspace->GetDB() : nullptr;
    VDB::TStreamRecord* local = db ? db->GetStreamRecord(2) : nullptr;
    if (!local)
        return false;
    VDB::TFileRecord file;
    // The ID is the key for the search; GetEqual fills in the rest. The iterator sits in a block
    // of its own, so it is gone before the revision table is opened.
    file.ID = fileID;
    {
        VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
        if (!files.GetEqual(&file))
            return false;
    }
    unsigned int stream = 0;
    unsigned int head = 0;
    // Gives the stream that holds the file's revision and its number there. Both go into the
    // revision key below and into the parameters for generating the file, so the two always name
    // the same revision.
    if (file.FindStreamInfo(*local, stream, head) < 0)
        return false;
    VDB::TFileRevRecord rev;
    rev.ID = fileID;
    rev.StreamID = stream;
    rev.Revision = head;
    {
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, nullptr);
        if (!revisions.GetEqual(&rev))
            return false;
    }
    // type changes only when the database knows the revision's type. OnOpen relies on this and
    // puts the record it already has in before the call.
    if (const VDB::TMIMERecord* found = db->GetMIMERecordFromType(rev.MIMEType))
        type = *found;
    VRW::CGenFileRevParams params;
    params.SetFileID(fileID);
    params.SetStreamID(stream);
    params.SetRevision(head);
    if (!db->GetFileRevisionFile(params, path, copy, wxGetApp().GetTempDirPath()))
        return false;
    // Edits to this copy would never reach the workspace, so it is write-protected before a caller
    // can open it.
    VCM::MakeFileReadOnly(copy.wc_str());
    return true;
}
} // namespace

void CMappingFileNode::OnOpen(CPerspectivePtr psp, int editorType)
{
    // Replaced before anything else, so the dialog and the editor below both use a perspective
    // that is still registered.
    psp = StillOpen(psp);
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    VRM::IConnectionProxyBase* connection = ConnectionOf(factory);
    if (!factory || !workspace || !connection)
        return;
    VCM::CString typeName;
    VDB::TMIMERecord record;
    try
    {
        // A workspace without a database ends the command quietly, while an exception is reported
        // through the connection.
        if (!TypeOfRevision(workspace, m_tFile.m_nID, m_tFile.m_nRevision, typeName, record))
            return;
    }
    catch (const EBaseException& error)
    {
        connection->DisplayErrorMsg(L"Handled exception whilst opening the workspace (%s)",
                                    error.GetErrorMessage().wc_str());
        return;
    }
    const VCM::CString name = m_tFile.m_strName;
    if (editorType == 1)
    {
        COpenWithDlg dialog(ContainingWindow(psp), typeName, name);
        if (dialog.ShowModal() != wxID_OK)
            return;
    }
    const VCM::CString disk = GetDiskPath();
    if (!disk.empty() && FileCmd::ExistsOnDisk(disk))
    {
        // The file on disk is opened with its workspace, path and factory, so the editor knows
        // which workspace file it has. The regenerated copy further down gets empty values for
        // these.
        connection->RunEditor(psp, disk, name, record, true,
                              static_cast<VRM::TEditorType>(editorType), GetTreeImage(false),
                              factory->GetWorkspace(), GetFilePath(), factory);
        return;
    }
    // Gone from disk: the workspace's revision, read only.
    VCM::CString copy;
    // Starts from the type found above, as RegenerateRevision overwrites it only when the database
    // has a record for the revision's type.
    VDB::TMIMERecord copyType = record;
    bool made = false;
    try
    {
        made = RegenerateRevision(workspace, m_tFile.m_nID, GetFilePath(), copy, copyType);
    }
    catch (const EBaseException&)
    {
        made = false;
    }
    // Both an exception and a plain false arrive here, so the user gets one message for either.
    if (!made)
    {
        connection->DisplayErrorMsg(L"Failed to get the workspace revision of '%s'",
                                    GetFilePath().GeneratePath().wc_str());
        return;
    }
    connection->RunEditor(psp, copy, name, copyType, false,
                          static_cast<VRM::TEditorType>(editorType), GetTreeImage(false),
                          VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(), nullptr);
}

void CMappingFileNode::OnOpenDefault(CPerspectivePtr psp)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRM::IConnectionProxyBase* connection = ConnectionOf(factory);
    // The connection starts the application, so nothing can be opened without one. A null factory
    // ends here too, through ConnectionOf.
    if (!connection)
        return;
    const VCM::CString disk = GetDiskPath();
    VCM::CString target = disk;
    if (disk.empty() || !FileCmd::ExistsOnDisk(disk))
    {
        VDB::TMIMERecord type;
        bool made = false;
        try
        {
            // Fills target with the path of the copy, so the launcher test and the application
            // below see the file that will really be opened. The type is not needed, because the
            // system chooses the application.
            made = RegenerateRevision(GetWorkspaceObject(), m_tFile.m_nID, GetFilePath(), target,
                                      type);
        }
        catch (const EBaseException&)
        {
            made = false;
        }
        if (!made)
            return;
    }
    // What the desktop would run rather than show stays with the built-in editor.
    if (IsLauncher(target))
    {
        OnOpen(psp, 0);
        return;
    }
    connection->RunDefaultApp(target);
}

// Offers to make the editor just chosen the first one for files of this kind. It changes settings
// only and opens nothing; each caller opens the file afterwards, whatever the answer.
// builtInEditor says which of the two choices is meant: the built-in editor, or the system's
// default application.
void CMappingFileNode::PromptForAlwaysOpenWithThisApp(CPerspectivePtr psp, bool builtInEditor)
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace)
        return;
    VCM::CString typeName;
    VDB::TMIMERecord record;
    try
    {
        if (!TypeOfRevision(workspace, m_tFile.m_nID, m_tFile.m_nRevision, typeName, record))
            return;
    }
    catch (const EBaseException&)
    {
        return;
    }
    const VCM::CString name = m_tFile.m_strName;
    VRO::CMIMEAppConfig config;
    VRO::TMIMEAppFilter filter;
    if (!config.GetMIMEFilterFromType(typeName, name, filter))
        return;
    // Recognises an entry of the chosen kind. It serves twice: to see whether that kind is already
    // first, and to find it in the list later.
    auto ofKind = [builtInEditor](const VRO::TMIMEApp& app)
    { return builtInEditor ? app.IsTarnix() : app.IsDefaultApp(); };
    VRO::TMIMEApp first;
    // No question when the first editor is already of the chosen kind, as a yes would change
    // nothing.
    if (config.GetDefaultEditorApp(filter, first) && ofKind(first))
        return;
    const VCM::CString extension = ExtensionOf(name);
    const VCM::CString files = extension.empty()
                                   ? VCM::CString(L"files without an extension")
                                   : VCM::CString().Format(L"'%s' files", extension.wc_str());
    CMessageBox box(ContainingWindow(psp), L"Default Editor",
                    VCM::CString().Format(L"Do you want to always use this editor when opening %s?",
                                          files.wc_str()),
                    wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, L"MsgAlwaysUseThisEditor",
                    VCM::CString(), VCM::CString());
    // No is the preselected button, and anything other than Yes leaves the configuration
    // untouched.
    if (box.ShowModal() != wxID_YES)
        return;
    // The lists of the filter that applies now: a filter made for this extension starts from
    // them rather than from nothing.
    VCM::CArray<VRO::TMIMEApp> old;
    VRO::TMIMEApp app;
    for (bool more = config.GetFirstMIMEEditorApp(filter, app); more;
         more = config.GetNextMIMEApp(app))
        old.Add(app);
    VRO::TMIMEAppFilter target = filter;
    // A filter without extensions covers more than this file's extension, so changing it would
    // affect other files too. For "notes.txt" a filter for "txt" is added instead. A filter that
    // already names extensions, or a file without one, has the existing filter changed.
    if (!filter.HasExtensions() && !extension.empty())
    {
        // Both lists are read from the old filter before the new one is added. Without the copy,
        // files with this extension would lose their diff and merge tools as soon as the new
        // filter applies.
        VCM::CArray<VRO::TMIMEApp> diffs;
        for (bool more = config.GetFirstMIMEDiffApp(filter, app); more;
             more = config.GetNextMIMEApp(app))
            diffs.Add(app);
        VCM::CArray<VRO::TMIMEApp> merges;
        for (bool more = config.GetFirstMIMEMergeApp(filter, app); more;
             more = config.GetNextMIMEApp(app))
            merges.Add(app);
        target.m_strExtensions = extension;
        // The filter must be in the configuration before its lists can be set. If adding fails,
        // the old settings stay as they were.
        if (!config.AddMIMEFilter(target))
            return;
        // An empty list is not written, so the new filter simply has no diff tools of its own, as
        // the old one had none.
        if (diffs.GetCount() > 0)
            config.SetDiffApps(target, diffs);
        if (merges.GetCount() > 0)
            config.SetMergeApps(target, merges);
    }
    VCM::CArray<VRO::TMIMEApp> apps;
    bool found = false;
    for (int i = 0; i < old.GetCount(); ++i)
    {
        // Moves the chosen kind to the front and keeps the order of the others. From A, built-in,
        // B with the built-in editor chosen: A is appended, built-in goes in before it, B is
        // appended, which gives built-in, A, B.
        if (ofKind(old[i]))
        {
            apps.InsertAt(0, old[i]);
            found = true;
        }
        else
            apps.Add(old[i]);
    }
    // The list had no entry of that kind, so a new one is put first. The entries already there
    // stay behind it as further choices.
    if (!found)
        apps.InsertAt(0, builtInEditor
                             ? VRO::TMIMEApp(L"Tarnix Editor", VCM::CString(), VCM::CString(), true)
                             : VRO::TMIMEApp(L"Default Application", L"@", VCM::CString(), true));
    config.SetEditorApps(target, apps);
}

// Builds the detail view for a selected file. Failures return null without a message, because the
// user has only selected the node and not asked to open anything.
IWndDetail* CMappingFileNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    const CViewMakers::TEditorMaker& maker = Services().Get<CViewMakers>().m_fEditor;
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    CPerspective* perspective = psp.GetPerspective();
    const VCM::CString disk = GetDiskPath();
    // maker may be unset when no editor view has been registered. It is called only on the path
    // for a file on disk, but without it neither path gives a view.
    if (!maker || !factory || !workspace || !perspective)
        return nullptr;
    if (disk.empty() || !FileCmd::ExistsOnDisk(disk))
    {
        // Gone from disk: the workspace's revision, read only, as Open shows it (regenerated
        // from the workspace database: a selection never waits for the server).
        VCM::CString copy;
        VDB::TMIMERecord copyType;
        try
        {
            if (!RegenerateRevision(workspace, m_tFile.m_nID, GetFilePath(), copy, copyType))
                return nullptr;
        }
        catch (const EBaseException&)
        {
            return nullptr;
        }
        return MakeEditorView(psp, m_tFile.m_strName, copy, copyType, false, false);
    }
    VCM::CString typeName;
    VDB::TMIMERecord record;
    try
    {
        if (!TypeOfRevision(workspace, m_tFile.m_nID, m_tFile.m_nRevision, typeName, record))
            return nullptr;
    }
    catch (const EBaseException&)
    {
        return nullptr;
    }
    TEditorRequest request;
    request.m_eForm = TEditorRequest::FORM_FILE;
    request.m_pParent = perspective->GetContainingWnd();
    request.m_oPerspective = psp;
    request.m_pProxy = ConnectionOf(factory);
    request.m_strTitle = m_tFile.m_strName;
    request.m_strTip = disk;
    // Points to the local record, so the pointer is valid only until this method returns. The
    // maker has to take what it needs during the call.
    request.m_pType = &record;
    request.m_bFlag = true;
    CFrameBase* frame = wxGetApp().GetFrame();
    // The small toolbar is the default: it is used without a frame and for each status other than
    // large.
    request.m_bSmallToolbar = !frame || frame->GetToolbarStatus() != TOOLBAR_LARGE;
    request.m_oWorkspace = factory->GetWorkspace();
    request.m_oPath = GetFilePath();
    request.m_pFactory = factory;
    return maker(request);
}

// ---- history and annotation ----

void CMappingFileNode::OnShowHistory(CPerspectivePtr psp)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    // The opener is tested although it isn't called here: without it there is no history window to
    // show the node in. The same test enables the menu entry.
    if (!factory || !psp.GetPerspective() || !CMappingNodeFactory::GetHistoryWindowOpener())
        return;
    CWSFileHistoryNodePtr history =
        factory->GetWSFileHistoryNode(GetFilePath(), m_tFile.m_nID, GetTreeImage(false));
    if (history.IsOk())
        psp->OpenWindow(CNodePtr(history), 0, 0);
}

void CMappingFileNode::OnShowAnnotatedHistory(CPerspectivePtr psp)
{
    const CWorkspaceAnnotateOpener::TOpener& opener =
        Services().Get<CWorkspaceAnnotateOpener>().m_fOpener;
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!opener || !factory || !workspace)
        return;
    // The settings of the file's own type: the file name alone may pick another filter.
    VCM::CString typeName;
    VDB::TMIMERecord record;
    try
    {
        // The result is not checked. Without a database typeName stays empty, and the filter
        // search below still has the file name to go by. An exception falls back to the type
        // stored in the node.
        TypeOfRevision(workspace, m_tFile.m_nID, m_tFile.m_nRevision, typeName, record);
    }
    catch (const EBaseException&)
    {
        typeName = m_tFile.m_strMIMEType;
    }
    // Both options stay false when no filter matches, so the annotation then compares lines
    // exactly.
    bool ignoreWhitespace = false;
    bool ignoreCase = false;
    {
        // The block ends the configuration object's life before the opener runs, so it isn't kept
        // while the annotation is prepared.
        VRO::CMIMEAppConfig config;
        VRO::TMIMEAppFilter filter;
        if (config.GetMIMEFilterFromType(typeName, m_tFile.m_strName, filter))
        {
            ignoreWhitespace = config.IgnoreMIMEWhitespace(filter);
            ignoreCase = config.IgnoreMIMECase(filter);
        }
    }
    opener(factory->GetWorkspace(), m_tFile.m_nID, GetFilePath(), ignoreWhitespace, ignoreCase,
           factory->GetReposFactory(), psp, ContainingWindow(psp));
}

// ---- compares ----

void CMappingFileNode::OnDiff(CPerspectivePtr psp, bool defaultTool)
{
    psp = StillOpen(psp);
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace)
        return;
    try
    {
        // The attached pointer is passed on to the diff as well. If attaching fails, the command
        // ends without a message; only exceptions are shown.
        VRW::CWorkspacePtr attached(workspace);
        if (attached.IsOk())
            workspace->DiffFileRevWithLocal(ContainingWindow(psp), psp, 2, m_tFile.m_nID,
                                            GetFilePath(), 0, attached, defaultTool);
    }
    catch (const EBaseException& error)
    {
        ShowError(error.GetErrorMessage());
    }
}

void CMappingFileNode::OnDiffAgainstServer(CPerspectivePtr psp, bool defaultTool)
{
    // Works like OnDiff except for the third argument of DiffFileRevWithLocal, 1 here and 2 there,
    // which selects the revision to compare with. It does not fetch the server's current revision;
    // OnDiffAgainstCurrentServer does that.
    psp = StillOpen(psp);
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace)
        return;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (attached.IsOk())
            workspace->DiffFileRevWithLocal(ContainingWindow(psp), psp, 1, m_tFile.m_nID,
                                            GetFilePath(), 0, attached, defaultTool);
    }
    catch (const EBaseException& error)
    {
        ShowError(error.GetErrorMessage());
    }
}

// Prepares the compare on the calling thread and leaves the download to a worker: it finds the
// server's ID for the file, gets an online view, fills a CServerVersionDiff and starts it. The
// diff window opens later, from Complete.
void CMappingFileNode::OnDiffAgainstCurrentServer(CPerspectivePtr psp, bool defaultTool)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    const VCM::CString path = GetFilePath().GeneratePath();
    // Captures path by reference, so it may be used only inside this method. The worker reports
    // through its own fields instead.
    auto fail = [&path](const wchar_t* text)
    { ShowError(VCM::CString().Format(text, path.wc_str())); };
    if (!factory || !workspace)
        return;
    unsigned int serverID = 0;
    VDB::TMIMERecord type;
    try
    {
        VCM::CString typeName;
        TypeOfRevision(workspace, m_tFile.m_nID, m_tFile.m_nRevision, typeName, type);
        VRW::CWorkspacePtr attached(workspace);
        VCM::TObjectInvokeRef<VRW::CFile> file = attached.IsOk()
                                                     ? workspace->GetFile(GetFilePath())
                                                     : VCM::TObjectInvokeRef<VRW::CFile>();
        // ParentID links the workspace's record to the server's file. It stays 0 when the file
        // can't be found or an exception occurs, and 0 is what the test below takes as "not on the
        // server".
        if (file.IsOk())
            serverID = file->GetRecord().ParentID;
    }
    catch (const EBaseException&)
    {
        serverID = 0;
    }
    if (serverID == 0)
    {
        fail(L"Failed to show differences for file '%s'. Can not find the server file record.");
        return;
    }
    VRO::CReposViewProxy* repos = factory->GetRepos();
    VCM::TObjectInvokeRef<VRO::CReposView> view;
    {
        // The progress display covers only the connecting step. Its block ends before the worker
        // starts, which shows progress of its own.
        CServerProgressScope progress(ConnectionOf(factory), L"Connecting");
        try
        {
            if (repos)
                view = repos->GetReposViewOnline();
        }
        catch (const EBaseException&)
        {
            view = VCM::TObjectInvokeRef<VRO::CReposView>();
        }
        // A cancel by the user ends quietly. It has to be tested before the view, because a
        // cancelled attempt may also leave no view and would then be reported as a failure.
        if (progress.WasCancelled())
            return;
    }
    if (!view.IsOk())
    {
        fail(L"Failed to show differences for file '%s'. Can not connect to the server.");
        return;
    }
    auto* task = new CServerVersionDiff();
    // The task takes over the reference to the view, which keeps it usable on the worker's thread
    // after this method has returned.
    task->m_oView = std::move(view);
    task->m_pConnection = ConnectionOf(factory);
    task->m_oPerspective = psp;
    task->m_nStreamID = factory->GetStreamID();
    task->m_nServerFileID = serverID;
    task->m_oPath = GetFilePath();
    task->m_strDisk = GetDiskPath();
    task->m_tType = type;
    task->m_bUseDefault = defaultTool;
    // Must stay last: the worker may begin at once, so each field of the task has to be set before
    // this line. From here on the task belongs to the worker and deletes itself in Complete.
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), task,
                          static_cast<CWindowTaskWorker::TPart>(&CServerVersionDiff::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CServerVersionDiff::Complete),
                          nullptr, CWindowTaskWorker::TARGET_OWNED);
}

// ---- properties and rename ----

void CMappingFileNode::OnEditProperties()
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace)
        return;
    // The sheet works on a copy of the node's record, whose type is brought up to date below from
    // the workspace database.
    VRO::TFile record = m_tFile;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        VRW::CWSDatabase* db = attached.IsOk() ? workspace->GetDB() : nullptr;
        VDB::TStreamRecord* local = db ? db->GetStreamRecord(2) : nullptr;
        if (!local)
            return;
        VDB::TFileRecord file;
        file.ID = m_tFile.m_nID;
        {
            VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
            if (!files.GetEqual(&file))
                return;
        }
        unsigned int stream = 0;
        unsigned int head = 0;
        if (file.FindStreamInfo(*local, stream, head) < 0)
            return;
        VDB::TFileRevRecord rev;
        rev.ID = file.ID;
        rev.StreamID = stream;
        rev.Revision = head;
        {
            VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, nullptr);
            if (!revisions.GetEqual(&rev))
                return;
        }
        // The type may have changed since the node was filled, so both the copy and the node take
        // it from the revision record. Clearing the checked flag makes IsBinary decide again;
        // otherwise the annotate command would go by the old type.
        record.m_strMIMEType = rev.MIMEType;
        m_tFile.m_strMIMEType = rev.MIMEType;
        m_bIsBinaryChecked = false;
    }
    catch (const EBaseException& error)
    {
        ShowError(error.GetErrorMessage());
        return;
    }
    // The workspace is not held while the sheet is open.
    CFilePropSheet sheet(MainWindow(), factory->GetWorkspace(), GetFilePath(), record, false);
    // The record's lock pull and push wait on a background thread, the window live.
    const VCM::TObjectRef<VRW::CWorkspace> ref = factory->GetWorkspace();
    // The list and the workspace reference are captured by value, so the recorder doesn't depend
    // on this node, which a refresh could replace.
    const std::vector<std::pair<unsigned int, VCM::CFilePath>> files = {
        {m_tFile.m_nID, GetFilePath()}};
    sheet.SetFileTypeRecorder([ref, files](const VCM::CString& type)
                              { return FileCmd::RecordFileTypes(ref, files, type); });
    // Only a sheet closed with OK can have changed something that the parent nodes show.
    if (sheet.RunPropertySheet() == wxID_OK)
        factory->RefreshParentNodes(CNodePtr(this));
}

// Checks the new name completely before the server is involved: it must differ from the old one,
// be a single valid name in the same folder and not be in use on disk. Only then is the move
// recorded and committed.
void CMappingFileNode::OnRename()
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace)
        return;
    wxTextEntryDialog dialog(MainWindow(), L"Please enter the new name", L"Tarnix",
                             m_tFile.m_strName, wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const VCM::CString name(dialog.GetValue());
    const VCM::CFilePath from = GetFilePath();
    const VCM::CString shown = from.GeneratePath();
    VRM::IConnectionProxyBase* connection = workspace->GetConnection();
    // Warnings go through the workspace's connection and are dropped when it has none; the rename
    // is refused in either case.
    auto warn = [&](const wchar_t* text)
    {
        if (connection)
            connection->DisplayWarningMsg(text, shown);
    };
    if (name == m_tFile.m_strName)
    {
        warn(L"Failed to rename file '%s'. New name must differ from existing name");
        return;
    }
    // One name in the same folder: no separator, nothing that climbs or stays in place.
    const std::wstring text = name.wc_str();
    VCM::CFilePath folder(from);
    if (folder.GetItemCount() > 0)
        folder.RemoveLastItem();
    // The folder and the new name are kept as separate paths, so AssignUnderRoot can check the
    // name against the folder it must stay in. For "src/a.cpp" renamed to "b.cpp" the result is
    // "src/b.cpp".
    VCM::CFilePath item;
    item.Add(name);
    VCM::CFilePath to;
    // Each test refuses another kind of name: empty, "." or "..", and anything with a slash or
    // backslash, such as "sub/b.cpp". The length comparison catches a name whose converted text
    // stops early, as at an embedded null character, which would otherwise be shortened without
    // notice.
    if (text.empty() || text == L"." || text == L".." ||
        text.find_first_of(L"/\\") != std::wstring::npos || name.length() != text.size() ||
        text.find(L'\0') != std::wstring::npos ||
        !to.AssignUnderRoot(folder, item, VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
    {
        warn(L"Failed to rename file '%s'. Invalid new name");
        return;
    }
    // Never over another entry: the move would replace it.
    const VCM::CString target = workspace->MakeExternalPath(to);
    // An empty target means the path has no place on disk. It is refused as well, because the
    // existence test could say nothing about it.
    if (target.empty() || FileCmd::ExistsOnDisk(target))
    {
        if (connection)
            connection->DisplayWarningMsg(L"Failed to rename file '%s'. '%s' already exists", shown,
                                          name);
        return;
    }
    FileCmd::TServerResult result;
    // The callback captures both paths by value, so it does not depend on this method's locals. A
    // false result ends the rename here with no refresh of the tree.
    if (!FileCmd::RunServerPart(
            factory->GetWorkspace(), L"Renaming File", L"Failed to rename file",
            [from, to](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run, FileCmd::TServerResult& out)
            {
                VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = FileCmd::WorkProxy(ws);
                if (!proxy.IsOk())
                    return;
                // Zero means the move was recorded. With any other value the callback leaves
                // before m_bRecorded is set, and nothing is committed.
                if (proxy->MoveFile(from, to, VCM::CString(), true, false) != 0)
                    return;
                // Set before the commit, so a cancelled or failed commit can still be told from a
                // move that was never recorded.
                out.m_bRecorded = true;
                FileCmd::CommitUnlessCancelled(*proxy.GetObject(), run, out);
            },
            result))
        return;
    // A move that is recorded but not committed doesn't refresh the nodes.
    if (result.m_bCommitted)
        factory->RefreshParentNodes(CNodePtr(this));
}

// ---- another developer's lock ----

void CMappingFileNode::OnUnlockOthers()
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = ConnectionOf(factory);
    if (!factory || !workspace || !repos || !connection)
        return;
    const unsigned int streamID = factory->GetStreamID();
    // The warning is tied to the factory: after one Yes, further unlocks through the same factory
    // go ahead without asking. A No is not remembered.
    if (!factory->UnlockAgreed())
    {
        const int answer = wxGetApp().DisplayMessage(
            L"Are you sure you want to remove this file lock?\n\n Locks held for this file in any "
            L"Shelved Changeset or Review will be removed.",
            wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr, L"File Unlock",
            L"FileLockDeleteWarning");
        if (answer != wxID_YES)
            return;
        factory->SetUnlockAgreed();
    }
    unsigned int serverID = 0;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        VCM::TObjectInvokeRef<VRW::CFile> file = attached.IsOk()
                                                     ? workspace->GetFile(GetFilePath())
                                                     : VCM::TObjectInvokeRef<VRW::CFile>();
        // The unlock request needs the server's file ID, which the workspace record keeps as
        // ParentID. If it stays 0, the command ends before any contact with the server.
        if (file.IsOk())
            serverID = file->GetRecord().ParentID;
    }
    catch (const EBaseException&)
    {
        serverID = 0;
    }
    if (serverID == 0)
        return;
    // Starts as a failure, since only 0 counts as success. asked is kept apart from it to tell a
    // refused request from one that was never sent.
    unsigned char result = 255;
    bool asked = false;
    {
        CServerProgressScope progress(connection, L"Unlocking File");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            // The listing of the file's folder carries the request.
            VCM::CFilePath folder = GetFilePath();
            if (folder.GetItemCount() > 0)
                folder.RemoveLastItem();
            VRO::CFileEnum* files =
                view.IsOk() ? view->GetStreamFileEnum(streamID, folder, false, false) : nullptr;
            // Releases the listing when the block ends, also when UnlockFile throws. It is created
            // before the null test and holds null when there is no listing.
            VRO::TListHold<VRO::CFileEnum> release(files);
            if (files)
            {
                // Set before the call, so an exception from UnlockFile is reported as a failed
                // unlock. If connecting or listing fails earlier, asked stays false and the
                // command ends without the message below.
                asked = true;
                result = files->UnlockFile(streamID, serverID);
            }
        }
        catch (const EBaseException&)
        {
            result = 255;
        }
        // After a cancel neither an error nor a refresh follows, even if the request had already
        // reached the server.
        if (progress.WasCancelled())
            return;
    }
    if (!asked)
        return;
    if (result != 0)
    {
        wxGetApp().DisplayMessage(
            L"Failed to unlock file.\nPlease consult the event log for further information.",
            wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(), VCM::CString());
        return;
    }
    // Reached only after a successful unlock. The server status is refreshed from the root mapping
    // node first, and then this node's parents, so that they are redrawn with the new lock state.
    if (CMappingFolderNodePtr root = factory->GetMappingNode(); root.IsOk())
        root->RefreshServerStatus(false);
    SetDirty(false);
    RefreshParents(-1, true, true);
}

} // namespace TARNIX::VWX
