/*
 * Presents single revisions of a workspace file as rows with column texts, an image, a menu and
 * commands. Activating a row or choosing a menu command goes through OnTreeCmd to one action, and
 * each action attaches the workspace through Attach for its own duration. Revert and Undo write
 * through a change proxy, commit, let the proxy go and then refresh the factory, in that order.
 * The base node serves local revisions; the submitted node adds the changeset's data and the
 * command that opens the changeset, and leaves the rest to the base.
 */
#include "vwxworkspace/VWXWSFileHistoryRevNodes.h"
#include "vro/VROReposAccess.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

namespace TARNIX::VWX
{

namespace
{
enum TCommand : unsigned int
{
    CMD_SAVE_AS = CMDID_SAVE_AS,
    CMD_OPEN = CMDID_OPEN,
    CMD_OPEN_USING = CMDID_OPEN_WITH,
    CMD_OPEN_DEFAULT = CMDID_OPEN_DEFAULT,
    CMD_REVERT_BACK = 20169, // not the checkout command
    CMD_ROLLBACK = CMDID_UNDO_REVISION,
    CMD_COMPARE_LOCAL = CMDID_COMPARE_LOCAL,
    CMD_COMPARE_LOCAL_USING = CMDID_COMPARE_LOCAL_USING,
    // These two share their numbers with the compare commands of CWSFileHistoryNode. There they
    // act on two selected rows, here on one row and the revision before it, so renumbering one
    // side needs a look at the other.
    CMD_COMPARE_PREVIOUS = 20187,
    CMD_COMPARE_PREVIOUS_USING = 20188,
    CMD_SHOW_CHANGESET = 20268,
    CMD_ADVANCED = 20210,
};

void ShowError(const wxString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, false);
}

VCM::CString PathText(const VCM::CFilePath& path)
{
    return path.GeneratePath();
}

// Used when no asker is set in CWSFileHistoryRevHooks. path is written only after OK, so a
// cancelled dialog leaves the caller's string as it was.
bool AskSavePath(wxWindow* parent, const wxString& name, const wxString& wildcard, long style,
                 wxString& path)
{
    wxFileDialog dialog(parent, L"Save File As", wxString(), name, wildcard, style);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}

} // namespace

CWSFileHistoryBaseRevNode::CWSFileHistoryBaseRevNode(CWorkspaceNodeFactory* factory, TNodeType type,
                                                     const VDB::TFileRevRecord& record,
                                                     const VCM::CFilePath& path)
    : CNode(type, factory, static_cast<EImageId>(19), static_cast<EImageId>(20), VCM::CString(),
            NODE_PROP_TREE_LEAF),
      m_tFileRev(record), m_oHeadPath(path)
{
}

CWorkspaceNodeFactory* CWSFileHistoryBaseRevNode::GetMappingFactory() const
{
    return static_cast<CWorkspaceNodeFactory*>(GetFactory());
}

CMappingNodeFactory* CWSFileHistoryBaseRevNode::GetRevisionFactory() const
{
    return GetMappingFactory();
}

// Asked twice for the same command: by OnTreeUpdateUI to enable it and by OnTreeCmd before running
// it, so a command that arrives without the menu is held to the same rule. No factory counts as no
// write access.
bool CWSFileHistoryBaseRevNode::MayChangeFiles() const
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    return factory && (factory->GetReposAccess() & VRO::ACCESS_WRITE) != 0;
}

// Column numbers follow the headers in CWSFileHistoryNode. A local revision has no changeset,
// server revision or user to show, so column 0 says "Local" and columns 1 and 2 stay blank. The
// path appears on revision 1 alone.
VCM::CString CWSFileHistoryBaseRevNode::GetListColTxt(int column)
{
    switch (column)
    {
    case 0:
        return L"Local";
    case 3:
        return m_tFileRev.Timestamp.IsZero() ? VCM::CString()
                                             : m_tFileRev.Timestamp.Format(wxDateTime::Local);
    case 4:
        return m_tFileRev.Revision == 1 ? PathText(m_oHeadPath) : VCM::CString();
    case 5:
        return m_tFileRev.MIMEType;
    default:
        return VCM::CString();
    }
}

EImageId CWSFileHistoryBaseRevNode::GetTreeImage(bool)
{
    return static_cast<EImageId>(m_tFileRev.Revision == 1 ? 14 : 16);
}

// Adds its items whatever the revision; OnTreeUpdateUI decides which of them are enabled. CMD_OPEN
// has no item here and is reached by activating a first revision.
void CWSFileHistoryBaseRevNode::PopulateTreeMenu(CCommonMenu& menu)
{
    auto image = [](int n) { return static_cast<ETBImageId>(n); };
    menu.AppendBitmap(CMD_COMPARE_PREVIOUS, L"&Compare with Previous Revision",
                      L"Diff this revision with the previous revision", image(72));
    menu.AppendBitmap(CMD_COMPARE_LOCAL, L"&Compare with Local File",
                      L"Diff this revision with the local copy in the workspae", image(72));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_SHOW_CHANGESET, L"Show Chan&geset",
                      L"View the changeset in which this revision was created", image(38));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_REVERT_BACK, L"Re&vert Back to Revision",
                      L"Checkout the file and copy the selected revision", image(18));
    menu.AppendBitmap(CMD_ROLLBACK, L"&Rollback Revision",
                      L"Checkout the file and undo the selected revision", image(29));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_SAVE_AS, L"Sa&ve File As", L"Save the selected revision to a file",
                      image(19));
    menu.AppendSeparator();
    auto* advanced = new wxMenu(wxString());
    advanced->Append(CMD_OPEN_DEFAULT, L"Open With Default Editor",
                     L"Open with the editor associated with this type of file", wxITEM_NORMAL);
    advanced->Append(CMD_OPEN_USING, L"Open With", L"Open the file with a selected editor",
                     wxITEM_NORMAL);
    advanced->AppendSeparator();
    menu.AppendBitmap(advanced, CMD_COMPARE_PREVIOUS_USING, L"Compare with Previous Revision Using",
                      L"Diff with the previous revision using a selected diff application",
                      image(72));
    menu.AppendBitmap(advanced, CMD_COMPARE_LOCAL_USING, L"Compare with Local File Using",
                      L"Diff with the local revision using a selected diff application", image(72));
    // The submenu is filled first and then attached to its item. From there wxWidgets owns it and
    // deletes it with the menu.
    menu.Append(
        new wxMenuItem(&menu, CMD_ADVANCED, L"Advanced", wxString(), wxITEM_NORMAL, advanced));
    menu.AppendSeparator();
}

// CMD_SHOW_CHANGESET falls to the default and stays off, because a local revision has no changeset
// to show; the submitted node turns it on.
bool CWSFileHistoryBaseRevNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMD_SAVE_AS:
    case CMD_OPEN:
    case CMD_OPEN_USING:
    case CMD_OPEN_DEFAULT:
    case CMD_COMPARE_LOCAL:
    case CMD_COMPARE_LOCAL_USING:
        return true;
    case CMD_REVERT_BACK:
    case CMD_ROLLBACK:
        // Both change the workspace's files.
        return MayChangeFiles();
    case CMD_COMPARE_PREVIOUS:
    case CMD_COMPARE_PREVIOUS_USING:
        return m_tFileRev.Revision > 1;
    default:
        return false;
    }
}

// True means that the command belongs to this node, even when write access is missing and nothing
// is done. The submitted node takes CMD_SHOW_CHANGESET before calling this, so here that command
// gives false.
bool CWSFileHistoryBaseRevNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_SAVE_AS:
        Save(psp);
        return true;
    case CMD_OPEN:
    case CMD_OPEN_DEFAULT:
        View(psp, true);
        return true;
    case CMD_OPEN_USING:
        View(psp, false);
        return true;
    case CMD_REVERT_BACK:
        if (MayChangeFiles())
            Revert(psp);
        return true;
    case CMD_ROLLBACK:
        if (MayChangeFiles())
            Undo(psp);
        return true;
    case CMD_COMPARE_LOCAL:
        CompareWithLocal(psp, true);
        return true;
    case CMD_COMPARE_LOCAL_USING:
        CompareWithLocal(psp, false);
        return true;
    case CMD_COMPARE_PREVIOUS:
        Compare(psp, true);
        return true;
    case CMD_COMPARE_PREVIOUS_USING:
        Compare(psp, false);
        return true;
    default:
        return false;
    }
}

// Revision 1 has nothing before it and opens in the default editor; revision 4 is compared with
// revision 3.
bool CWSFileHistoryBaseRevNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    return OnTreeCmd(m_tFileRev.Revision < 2 ? CMD_OPEN : CMD_COMPARE_PREVIOUS, psp);
}

namespace
{
// The workspace attached for one action; null handle when there is none.
struct TAttached
{
    VRW::CWorkspace* m_pWorkspace = nullptr;
    VRW::CWorkspacePtr m_oHandle;
};

// Callers must go by the result and not by the pointer: m_pWorkspace is set before the attach and
// stays set when the attach fails. An exception is shown to the user, while a missing workspace or
// a handle that is not OK just gives false.
bool Attach(CWorkspaceNodeFactory* factory, TAttached& attached)
{
    attached.m_pWorkspace = factory ? factory->GetWorkspace().GetObject() : nullptr;
    if (!attached.m_pWorkspace)
        return false;
    try
    {
        attached.m_oHandle = VRW::CWorkspacePtr(attached.m_pWorkspace);
    }
    catch (const EBaseException& error)
    {
        if (VRM::IConnectionProxyBase* connection = factory->GetConnection())
            connection->DisplayErrorMsg(L"Handled exception whilst opening the workspace (%s)",
                                        error.GetErrorMessage().wc_str());
        return false;
    }
    return attached.m_oHandle.IsOk();
}
} // namespace

// Compares with the next lower revision in the same stream, older side first: revision 5 gives 4
// and 5. The bound is tested here as well because OnTreeCmd does not ask OnTreeUpdateUI, and
// revision 1 would otherwise ask for revision 0.
void CWSFileHistoryBaseRevNode::Compare(CPerspectivePtr, bool useDefault)
{
    TAttached attached;
    if (m_tFileRev.Revision < 2 || !Attach(GetMappingFactory(), attached))
        return;
    auto* frame = new CFloatingFrame(false);
    attached.m_pWorkspace->DiffFileRevs(
        frame, CPerspectivePtr(frame), m_tFileRev.ID, m_tFileRev.StreamID, m_tFileRev.Revision - 1,
        m_tFileRev.StreamID, m_tFileRev.Revision, m_oHeadPath, attached.m_oHandle, useDefault);
}

// Sets the revision against the workspace's local copy, so unlike Compare it also works for
// revision 1.
void CWSFileHistoryBaseRevNode::CompareWithLocal(CPerspectivePtr, bool useDefault)
{
    TAttached attached;
    if (!Attach(GetMappingFactory(), attached))
        return;
    auto* frame = new CFloatingFrame(false);
    attached.m_pWorkspace->DiffFileRevWithLocal(frame, CPerspectivePtr(frame), m_tFileRev.StreamID,
                                                m_tFileRev.ID, m_oHeadPath, m_tFileRev.Revision,
                                                attached.m_oHandle, useDefault);
}

void CWSFileHistoryBaseRevNode::View(CPerspectivePtr psp, bool useDefault)
{
    TAttached attached;
    if (!Attach(GetMappingFactory(), attached))
        return;
    attached.m_pWorkspace->ViewFileRevInEditor(psp, m_tFileRev, m_oHeadPath, useDefault,
                                               wxGetApp().GetTempDirPath(), GetTreeImage(false));
}

// Asks for the target first and attaches the workspace afterwards, so that it is not held while
// the dialog is open.
void CWSFileHistoryBaseRevNode::Save(CPerspectivePtr psp)
{
    const VCM::CString name = m_oHeadPath.GetItemCount() > 0
                                  ? VCM::CString(m_oHeadPath.GetLastItemText())
                                  : VCM::CString();
    const wxString extension = wxFileName(name).GetExt();
    // 'notes.txt' gives the filter '*.txt'; a name without an extension gives '*.*'.
    const wxString wildcard = extension.empty() ? wxString(L"*.*") : L"*." + extension;
    wxWindow* parent = psp.GetPerspective() ? psp->GetWxWnd() : wxGetApp().GetTopWindow();
    // The process's folder stays where it is: background work resolves paths against it.
    const long style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    wxString chosen;
    // An asker set in the hooks replaces the dialog and gets the same arguments. If it agrees but
    // gives no path, that counts as a cancel.
    const CWSFileHistoryBaseRevNode::TSavePathAsker& asker =
        Services().Get<CWSFileHistoryRevHooks>().m_fSavePathAsker;
    const bool ok = asker ? asker(parent, name, wildcard, style, chosen)
                          : AskSavePath(parent, name, wildcard, style, chosen);
    if (!ok || chosen.empty())
        return;
    TAttached attached;
    if (!Attach(GetMappingFactory(), attached))
        return;
    attached.m_pWorkspace->GenerateFileRevision(m_tFileRev, m_oHeadPath, chosen);
}

// Brings an older content back as a new edit: reverting to 3 when the head is 7 leaves revisions 4
// to 7 in the history and writes the content of 3 over the file on disk. That write comes last,
// after the checkout is committed, so a failure in an earlier step returns before it.
void CWSFileHistoryBaseRevNode::Revert(CPerspectivePtr)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    TAttached attached;
    if (!Attach(factory, attached))
        return;
    VRW::CWorkspace* workspace = attached.m_pWorkspace;
    VCM::CFilePath path(m_oHeadPath);
    bool checkedOut = false;
    {
        // Let go before the change proxy writes: its reads would hold the database.
        VCM::TObjectInvokeRef<VRW::CLockProxy> locks = workspace->GetLockProxy(nullptr);
        // Without a lock proxy the file counts as not checked out, and the EditFile branch runs.
        checkedOut = locks.IsOk() && locks->IsFileCheckedOut(m_tFileRev.ID);
    }
    VCM::TObjectInvokeRef<VRW::CChangeProxy> changes = workspace->GetChangeProxy(nullptr, true);
    if (!changes.IsOk())
        return;
    if (checkedOut)
    {
        // The file is already being edited, so its present content is checked in first and stays
        // in the history when the older content replaces it. KeepCheckedOut leaves the file
        // checked out for the write that follows.
        if (changes->CheckinFile(path, VRW::CCheckinParams().KeepCheckedOut(true)) != 0)
        {
            ShowError(L"Failed to revert back to revision because the file checkin failed");
            return;
        }
    }
    else if (changes->EditFile(path, 8, nullptr, VCM::CString(), false) != 0)
    {
        ShowError(L"Failed to revert back to revision because the file checkout failed");
        return;
    }
    if (changes->Commit(false) != 0)
    {
        ShowError(L"Failed to revert back to revision because the file checkout commit failed");
        return;
    }
    // Assigning an empty reference lets the proxy go before the refresh and the file write, which
    // use the same workspace.
    changes = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    factory->Refresh(true);
    const VCM::CString disk = workspace->MakeExternalPath(path);
    if (!disk.empty() && workspace->GenerateFileRevision(m_tFileRev, path, disk))
    {
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayNtfMsg(
                VCM::CString().Format(L"The file '%s' has been reverted back to revision '%u'",
                                      disk.wc_str(), m_tFileRev.Revision));
    }
    else
        ShowError(L"Failed to revert back to revision because the file revision data could not be "
                  L"written");
}

// Asks for the rollback of the selected revision by itself, where Revert puts the whole content of
// that revision back. A non-zero result from the rollback or the commit ends the action before the
// refresh.
void CWSFileHistoryBaseRevNode::Undo(CPerspectivePtr psp)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    TAttached attached;
    if (!Attach(factory, attached))
        return;
    VRW::CWorkspace* workspace = attached.m_pWorkspace;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> changes = workspace->GetChangeProxy(nullptr, true);
    if (!changes.IsOk())
        return;
    VCM::CFilePath path(m_oHeadPath);
    if (changes->RollbackFileRevision(m_tFileRev.ID, path, m_tFileRev.Revision) != 0)
        return;
    if (changes->Commit(false) != 0)
        return;
    changes = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxWindow* window = frame->GetFrameWindow())
            window->Refresh();
    factory->Refresh(true);
    // A rollback that made a merge to resolve opens it.
    VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = workspace->GetPendingChanges();
    // Looks at just the first pending change. The tests run from left to right, so GetRecord is
    // not reached unless GetFirst has found a change.
    if (pending.IsOk() && pending->GetFirst() && pending->GetChange() &&
        pending->GetRecord().IsMergeChange() && psp.GetPerspective())
    {
        VRO::TChange change = *pending->GetChange();
        // Called so that the factory makes the changeset's node; FindKept then fetches it by
        // changeset ID, and a window opens only if it is found.
        factory->GetPendingChangesetNode(change, nullptr, true);
        CNodePtr node = factory->FindKept(NODE_PENDING_CHANGESET, change.m_strChangeID);
        if (node.IsOk())
            psp->OpenWindow(node, 0, 0);
    }
}

// ---- submitted revision ----

CWSFileHistorySubmittedRevNode::CWSFileHistorySubmittedRevNode(CWorkspaceNodeFactory* factory,
                                                               const VDB::TFileRevRecord& record,
                                                               const VCM::CFilePath& path,
                                                               unsigned int serverRevision,
                                                               const VDB::TChangeRecord& change,
                                                               const VDB::TChangeItemRecord& item)
    : CWSFileHistoryBaseRevNode(factory, NODE_WS_FILE_HISTORY_SUBMITTED_REV, record, path),
      m_nServerRevision(serverRevision), m_tChange(change), m_tChangeItem(item)
{
}

VCM::CString CWSFileHistorySubmittedRevNode::GetListColTxt(int column)
{
    switch (column)
    {
    case 0:
        return m_tChange.ChangeID;
    case 1:
        // Zero means that there is no server revision to show, and the cell stays blank.
        return m_nServerRevision ? VCM::CString().Format(L"%u", m_nServerRevision) : VCM::CString();
    case 2:
        return m_tChange.Client;
    case 4:
        // A rename path wins on whatever revision it occurs. Otherwise the item's path appears on
        // revision 1 alone, as in the base.
        if (m_tChangeItem.RenamePath.GetItemCount() > 0)
            return PathText(m_tChangeItem.RenamePath);
        return GetFileRevRec().Revision == 1 ? PathText(m_tChangeItem.Path) : VCM::CString();
    case 5:
        return m_tChangeItem.MIMEType;
    default:
        return CWSFileHistoryBaseRevNode::GetListColTxt(column);
    }
}

// Goes by the type of the change and not by the revision number, as the base does. A type 1 change
// that reinstates the file gets the same image as type 0, and a type outside 0 to 4 falls back to
// the image of an ordinary type 1.
EImageId CWSFileHistorySubmittedRevNode::GetTreeImage(bool)
{
    switch (m_tChangeItem.Type)
    {
    case 0:
        return static_cast<EImageId>(14);
    case 1:
        return static_cast<EImageId>(m_tChangeItem.Reinstate() ? 14 : 16);
    case 2:
        return static_cast<EImageId>(21);
    case 3:
        return static_cast<EImageId>(15);
    case 4:
        return static_cast<EImageId>(22);
    default:
        return static_cast<EImageId>(16);
    }
}

bool CWSFileHistorySubmittedRevNode::OnTreeUpdateUI(unsigned int id)
{
    return id == CMD_SHOW_CHANGESET || CWSFileHistoryBaseRevNode::OnTreeUpdateUI(id);
}

// Takes the one command the base does not handle and passes on the others, so the base's test for
// write access still applies to them.
bool CWSFileHistorySubmittedRevNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (id == CMD_SHOW_CHANGESET)
    {
        ShowChangeset(psp);
        return true;
    }
    return CWSFileHistoryBaseRevNode::OnTreeCmd(id, psp);
}

void CWSFileHistorySubmittedRevNode::ShowChangeset(CPerspectivePtr psp)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    TAttached attached;
    if (!Attach(factory, attached))
        return;
    CPerspective* perspective = psp.GetPerspective();
    // A perspective whose window is top-level opens the changeset in mode 3, one inside another
    // window in mode 1.
    const int mode =
        perspective && perspective->GetWxWnd() && perspective->GetWxWnd()->IsTopLevel() ? 3 : 1;
    // ChangeRef is the changeset's reference number, the same value by which
    // CWSFileHistoryNode::DoRefresh finds the change record.
    VCM::TObjectInvokeRef<VRW::CChangeEnum> change =
        attached.m_pWorkspace->GetChangeByRef(GetFileRevRec().ChangeRef);
    if (!change.IsOk() || !change->GetChange())
    {
        if (VRM::IConnectionProxyBase* connection = factory->GetConnection())
            connection->DisplayErrorMsg(L"Failed to enumerate changeset");
        return;
    }
    const VRO::TChange record = *change->GetChange();
    // As in Undo, the factory is asked for the node first and FindKept then returns it by
    // changeset ID. Without a perspective there is nowhere to open it, and nothing is shown.
    factory->GetIntegChangesetNode(record);
    CNodePtr node = factory->FindKept(NODE_INTEG_CHANGESET, record.m_strChangeID);
    if (node.IsOk() && perspective)
        psp->OpenWindow(node, mode, 0);
}

} // namespace TARNIX::VWX
