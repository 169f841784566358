/*
 * Builds the pages of a properties sheet for a file, a folder or a free text, and on OK writes
 * back what the user changed. Each constructor stores its source data and ends in Init, which
 * creates the pages; these keep a pointer to the sheet and read their data through its getters. On
 * OK a changed type goes into the workspace database through a change proxy inside a transaction,
 * unless a recorder is installed, while changed permissions go to the online repository view.
 * Server work runs under a progress scope that has ended before a failure message appears, and a
 * false result keeps the sheet open.
 */
#include "vwx/dialogs/VWXFilePropSheet.h"

#include "tdb/TDBError.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/services/VWXServices.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valgen.h>

namespace TARNIX::VWX
{

namespace
{
// Hands out the slot itself, not a copy, so a maker registered later is seen by the next sheet. An
// empty function means that no Security page is built.
CFilePropSheet::TPermissionsMaker& PermissionsMaker()
{
    return Services().Get<CFilePropSheetMakers>().m_fPermissions;
}

void Warn(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

VCM::CString HelpLocation()
{
    return CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TUserGuideChapter>(4), 6,
                                            VCM::CString());
}

// An item "a.txt" gives the title "Properties of 'a.txt'".
VCM::CString Title(const VCM::CString& item)
{
    return VCM::CString().Format(L"Properties of '%s'", item.wc_str());
}

// An empty path has no last item to ask for, so it yields an empty text and the title shows empty
// quotes.
VCM::CString LastItem(const VCM::CFilePath& path)
{
    return path.GetItemCount() > 0 ? VCM::CString(path.GetLastItemText()) : VCM::CString();
}

constexpr const wchar_t* kTypeFailed =
    L"Failed to update File Type.\nAn unexpected database error occurred.";
} // namespace

bool CFilePropSheet::HasPermissionsMaker()
{
    return static_cast<bool>(PermissionsMaker());
}

// The title and help texts are temporaries whose character pointers are valid only during the base
// constructor call. Init has to stay in the body: the General page's constructor reads the kind
// and the file, which must be set by then.
CFilePropSheet::CFilePropSheet(wxWindow* parent, const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                               const VCM::CFilePath& path, const VRO::TFile& file, bool readOnly)
    : CTreeBookPropertySheet(parent, Title(LastItem(path)).wc_str(), HelpLocation().wc_str(),
                             L"FilePropSheet", 13, CDlgConfig::SIZE_MEDIUM),
      m_eKind(KIND_WORKSPACE_FILE), m_tWorkspace(workspace), m_tFile(file), m_oPath(path),
      m_bReadOnly(readOnly)
{
    Init(LastItem(path));
}

// The sheet keeps the bare repos pointer and uses it again when OK sends the permissions, so the
// proxy must outlive the sheet.
CFilePropSheet::CFilePropSheet(wxWindow* parent, VRO::CReposViewProxy* repos,
                               const VRO::TStream& stream, const VCM::CFilePath& path,
                               const VRO::TFile& file, bool readOnly)
    : CTreeBookPropertySheet(parent, Title(LastItem(path)).wc_str(), HelpLocation().wc_str(),
                             L"FilePropSheet", 13, CDlgConfig::SIZE_MEDIUM),
      m_eKind(KIND_STREAM_FILE), m_pRepos(repos), m_tFile(file), m_tStream(stream), m_oPath(path),
      m_bReadOnly(readOnly)
{
    Init(LastItem(path));
}

// m_tFile stays default constructed for a folder, so code that serves several kinds must test
// GetType before it uses GetFile or GetFolder.
CFilePropSheet::CFilePropSheet(wxWindow* parent, VRO::CReposViewProxy* repos,
                               const VRO::TStream& stream, const VCM::CFilePath& path,
                               const VRO::TFolder& folder, bool readOnly)
    : CTreeBookPropertySheet(parent, Title(LastItem(path)).wc_str(), HelpLocation().wc_str(),
                             L"FilePropSheet", 13, CDlgConfig::SIZE_MEDIUM),
      m_eKind(KIND_STREAM_FOLDER), m_pRepos(repos), m_tFolder(folder), m_tStream(stream),
      m_oPath(path), m_bReadOnly(readOnly)
{
    Init(LastItem(path));
}

// No path object, file record or read-only flag is set here. The flag stays false, which lets
// FillChoice offer the workspace's whole list of types.
CFilePropSheet::CFilePropSheet(wxWindow* parent, const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                               const VCM::CString& pathText, const VCM::CString& initialType)
    : CTreeBookPropertySheet(parent, Title(pathText).wc_str(), HelpLocation().wc_str(),
                             L"FilePropSheet", 13, CDlgConfig::SIZE_MEDIUM),
      m_eKind(KIND_TEXT), m_tWorkspace(workspace), m_strInitialType(initialType),
      m_strPathText(pathText)
{
    Init(pathText);
}

CFilePropSheet::~CFilePropSheet() = default;

void CFilePropSheet::Init(const VCM::CString&)
{
    // Only the two stream kinds can have a second page, and only with a registered maker. The test
    // for the tree and the test for adding the page must agree, or a lone page would sit in a tree
    // or two pages would lack one.
    const bool stream = m_eKind == KIND_STREAM_FILE || m_eKind == KIND_STREAM_FOLDER;
    // A single page shows without the tree.
    if (!stream || !HasPermissionsMaker())
        DisableTreebook();
    m_pGeneral = new CFilePropSheetGenPg(this);
    AddPage(m_pGeneral, _("General"), true);
    if (stream && HasPermissionsMaker())
    {
        m_pSecurity = new CFilePropSheetSecurityPg(this);
        AddPage(m_pSecurity, _("Security"), false);
    }
}

VCM::CString CFilePropSheet::GetMIMEType() const
{
    return m_pGeneral ? m_pGeneral->GetMIMEType() : VCM::CString();
}

// Writes the type through the workspace's change proxy and returns true only when both the update
// and the proxy's commit gave 0. It blocks the calling thread until the server has answered or the
// user cancels.
bool CFilePropSheet::RecordFileType(const VCM::CString& type)
{
    VRW::CWorkspace* workspace = m_tWorkspace.GetObject();
    if (!workspace)
    {
        Warn(kTypeFailed);
        return false;
    }
    // Two flags, because a cancel is neither success nor failure: it leaves both false, so the
    // sheet stays open without an error message.
    bool done = false;
    bool failed = false;
    {
        // The change proxy asks the server for other clients' locks first.
        CServerProgressScope progress(workspace->GetConnection(), L"Updating File Type");
        try
        {
            // Declared before the transaction and therefore destroyed after it, so the workspace
            // stays attached for as long as the transaction uses its database.
            VRW::CWorkspacePtr attached(workspace);
            VRW::CWSDatabase* db = attached.IsOk() ? workspace->GetDB() : nullptr;
            if (db)
            {
                VDB::CTransaction txn(db->GetDB(), 60000);
                VCM::TObjectInvokeRef<VRW::CChangeProxy> changes =
                    workspace->GetChangeProxy(&txn, true);
                if (!changes.IsOk())
                    failed = true;
                else
                {
                    // The call gets a copy, so the sheet's own path stays as it was constructed.
                    VCM::CFilePath path(m_oPath);
                    // The proxy's commit is tried only when the update returned 0; any other code
                    // from either call leaves done false and the transaction is aborted below.
                    done = changes->UpdateFileFileType(m_tFile.m_nID, path, type, VCM::CString()) ==
                               0 &&
                           changes->Commit(false) == 0;
                    // The proxy was created on this transaction, so the reference is dropped
                    // before the transaction is committed or aborted.
                    changes = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
                    if (done)
                        txn.Commit();
                    else
                        txn.Abort();
                }
            }
            else
                failed = true;
        }
        catch (VRM::EProgressCancel&)
        {
            // The user chose to stop, so the result is false and no message follows.
            done = false;
        }
        catch (TDB::EDatabaseError&)
        {
            failed = true;
        }
        catch (EBaseException&)
        {
            failed = true;
        }
        // Catches a cancel that did not arrive as an exception; it also takes precedence over a
        // pending failure message.
        if (progress.WasCancelled())
            return false;
    }
    // Shown once the progress is down and the windows take input again.
    if (failed)
        Warn(kTypeFailed);
    return done;
}

// Each step may veto the closing, and the base class runs only when none did. The first two never
// both have work: the type is written for a workspace file, while the Security page exists only
// for stream items.
bool CFilePropSheet::OnOk()
{
    if (!m_bReadOnly && m_eKind == KIND_WORKSPACE_FILE && m_pGeneral)
    {
        // With a stored type "text/plain", choosing "text/plain" again writes nothing, while
        // "text/html" goes to the recorder if one is set and to RecordFileType otherwise.
        const VCM::CString chosen = m_pGeneral->GetMIMEType();
        // No choice made (a type the workspace does not list) is no change either.
        if (!chosen.empty() && chosen != m_tFile.m_strMIMEType &&
            !(m_fRecorder ? m_fRecorder(chosen) : RecordFileType(chosen)))
            return false;
    }
    if (m_pSecurity && !m_pSecurity->Apply())
        return false;
    return CTreeBookPropertySheet::OnOk();
}

// ---- General ----

CFilePropSheetGenPg::CFilePropSheetGenPg(CFilePropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet)
{
    // The type must be known before the controls are built, because the choice is bound to this
    // string and preselected from it. A folder has no type and leaves it empty.
    switch (sheet->GetType())
    {
    case CFilePropSheet::KIND_WORKSPACE_FILE:
    case CFilePropSheet::KIND_STREAM_FILE:
        m_strType = sheet->GetFile().m_strMIMEType;
        break;
    case CFilePropSheet::KIND_TEXT:
        m_strType = sheet->GetInitialFileType();
        break;
    default:
        break;
    }
}

void CFilePropSheetGenPg::OnCreateControls(wxSizer* sizer)
{
    const int kind = m_pSheet->GetType();
    auto* grid = new wxFlexGridSizer(2, 10, 20);
    // Each call fills one line of the two-column grid. Label and control must be added as a pair,
    // or every later cell would move by one.
    auto row = [&](const wxString& label, wxWindow* control)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 0, wxALIGN_CENTER_VERTICAL);
    };
    const VCM::CString path = kind == CFilePropSheet::KIND_TEXT
                                  ? m_pSheet->GetUncontrolledPath()
                                  : m_pSheet->GetPath().GeneratePath();
    row(_("Path:"), new wxStaticText(this, wxID_ANY, path));
    if (kind == CFilePropSheet::KIND_WORKSPACE_FILE || kind == CFilePropSheet::KIND_STREAM_FILE)
    {
        const VRO::TFile& file = m_pSheet->GetFile();
        // Revision 3 of a file whose head is 7 shows as "3/7".
        row(_("Revision:"),
            new wxStaticText(this, wxID_ANY,
                             wxString::Format(L"%u/%u", file.m_nRevision, file.m_nHeadRevision)));
    }
    if (kind != CFilePropSheet::KIND_STREAM_FOLDER)
    {
        // The validator ties the choice to m_strType: the user's selection reaches the string, and
        // so GetMIMEType, only when the window's data is transferred.
        m_pChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                 wxGenericValidator(&m_strType));
        row(_("File Type:"), m_pChoice);
    }
    sizer->Add(grid, 0, wxBOTTOM, 15);
    // A folder has no type row, so there is nothing to fill or measure.
    if (!m_pChoice)
        return;
    // The entries must be in place before the size is measured, since the best width depends on
    // the longest one. A best width of 120 gives 200, one of 260 stays 260.
    FillChoice();
    // 200 wide, or the toolkit's own size for the longest type: GTK cuts a narrower one short.
    m_pChoice->InvalidateBestSize();
    m_pChoice->SetMinSize(wxSize(std::max(200, m_pChoice->GetBestSize().GetWidth()), -1));
}

// Ends in one of two states: an enabled list read from the workspace's MIME table, or a disabled
// choice holding just the current type. The flag listed tells them apart and becomes true only
// after the whole table was read.
void CFilePropSheetGenPg::FillChoice()
{
    const int kind = m_pSheet->GetType();
    bool listed = false;
    if (!m_pSheet->IsReadOnly() &&
        (kind == CFilePropSheet::KIND_WORKSPACE_FILE || kind == CFilePropSheet::KIND_TEXT))
    {
        VRW::CWorkspace* workspace = m_pSheet->GetWorkspace().GetObject();
        try
        {
            // The attachment stays in scope for the whole walk through the table, because the
            // iterator reads from the database obtained through it.
            VRW::CWorkspacePtr attached(workspace);
            VRW::CWSDatabase* db = workspace && attached.IsOk() ? workspace->GetDB() : nullptr;
            if (db)
            {
                VDB::CIterator<VDB::TMIMERecord> it(&db->GetMIMETable(), 0, nullptr);
                VDB::TMIMERecord record;
                for (bool found = it.GetFirst(&record); found; found = it.GetNext(&record))
                {
                    const int at = m_pChoice->Append(wxString(record.Type));
                    // The comparison is exact. When no record matches, nothing is selected, and
                    // OnOk takes the resulting empty type as no change.
                    if (wxString(record.Type) == m_strType)
                        m_pChoice->SetSelection(at);
                }
                listed = true;
            }
        }
        catch (const EBaseException&)
        {
            // A database that cannot be opened offers the current type alone, unchangeable.
            m_pChoice->Clear();
            listed = false;
        }
    }
    if (listed)
    {
        m_pChoice->Enable();
        return;
    }
    // The single entry is the type the sheet started with, so reading the choice back gives the
    // same text and OnOk finds nothing to record.
    m_pChoice->Append(m_strType);
    m_pChoice->SetSelection(0);
    m_pChoice->Disable();
}

// ---- Security ----

CFilePropSheetSecurityPg::CFilePropSheetSecurityPg(CFilePropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet)
{
    SetMinSize(wxSize(350, 400));
}

CFilePropSheetSecurityPg::~CFilePropSheetSecurityPg() = default;

// Copies the item's permission lists into one common form, so the control need not know whether
// they came from a file or a folder record.
void CFilePropSheetSecurityPg::OnCreateControls(wxSizer* sizer)
{
    TItemPermissions permissions;
    const bool file = m_pSheet->GetType() == CFilePropSheet::KIND_STREAM_FILE;
    permissions.m_nType = file ? 1 : 2;
    if (file)
    {
        const VRO::TFile& record = m_pSheet->GetFile();
        // IDs and rights are parallel lists: the entry at an index in one belongs to the same
        // index in the other, so they must be copied together.
        permissions.m_aOwnIDs = record.m_aOwnPairs1;
        permissions.m_aOwnRights = record.m_aOwnPairs2;
        permissions.m_aInheritedIDs = record.m_aInheritedPairs1;
        permissions.m_aInheritedRights = record.m_aInheritedPairs2;
    }
    else
    {
        const VRO::TFolder& record = m_pSheet->GetFolder();
        permissions.m_aOwnIDs = record.m_aOwnPairs1;
        permissions.m_aOwnRights = record.m_aOwnPairs2;
        permissions.m_aInheritedIDs = record.m_aInheritedPairs1;
        permissions.m_aInheritedRights = record.m_aInheritedPairs2;
    }
    VRO::CReposViewProxy* repos = m_pSheet->GetReposProxy();
    const CFilePropSheet::TPermissionsMaker& maker = PermissionsMaker();
    // The maker puts its controls into this page's sizer and hands over ownership of the result.
    // If it returns null, OnOk and Apply treat the page as having nothing to check or send.
    // Without a proxy it gets a null connection.
    if (maker)
        m_pControl = maker(this, sizer, repos ? repos->GetConnection() : nullptr, permissions);
}

bool CFilePropSheetSecurityPg::OnOk()
{
    return !m_pControl || m_pControl->CheckPermissions();
}

// Returns true for success, for nothing to do and for a failure already reported; false is left
// for a cancel, which keeps the sheet open so the user can try again.
bool CFilePropSheetSecurityPg::Apply()
{
    // An untouched list causes no server call at all.
    if (!m_pControl || !m_pControl->IsDirty())
        return true;
    const bool file = m_pSheet->GetType() == CFilePropSheet::KIND_STREAM_FILE;
    VCM::CArray<unsigned int> ids;
    VCM::CArray<unsigned int> rights;
    // An unreadable list is never sent: empty lists would tell the server to inherit.
    // A failed update is reported and the sheet closes with OK all the same: it is not retried.
    if (!m_pControl->GetPermissions(ids, rights))
    {
        Warn(L"An unexpected error occurred whilst getting permissions.");
        return true;
    }
    VRO::CReposViewProxy* repos = m_pSheet->GetReposProxy();
    // Starts as a value that is neither 0 nor 4, so an exception during the update ends in the
    // general server error message.
    unsigned char result = 255;
    // Separates a missing connection from a failed update. If getting the view throws, this stays
    // false and the connection message appears; if the update itself throws, it is already true
    // and the server error is shown.
    bool online = false;
    {
        CServerProgressScope progress(repos ? repos->GetConnection() : nullptr,
                                      L"Updating Permissions");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view =
                repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
            online = view.IsOk();
            if (online)
                result = file ? view->SetFilePermissions(m_pSheet->GetFile().m_nID,
                                                         m_pSheet->GetStream().m_nID,
                                                         m_pSheet->GetPath(), ids, rights)
                              : view->SetFolderPermissions(m_pSheet->GetFolder().m_nID,
                                                           m_pSheet->GetStream().m_nID,
                                                           m_pSheet->GetPath(), ids, rights);
        }
        catch (VRM::EProgressCancel&)
        {
            return false;
        }
        catch (EBaseException&)
        {
            result = 255;
        }
        // Must come before the checks below, or a cancelled call could be reported as a lost
        // connection or a server error.
        if (progress.WasCancelled())
            return false;
    }
    // Tested before result, which still holds its starting value when no view was available.
    if (!online)
    {
        Warn(L"Unable to connect to server when updating the file permissions.\nThe "
             L"permissions have not been updated.");
        return true;
    }
    if (result == 0)
        return true;
    // Code 4 is told as missing rights; every other code except 0 gets the general text.
    if (result == 4)
        Warn(file ? L"You do not have sufficient permissions to update the file permissions."
                  : L"You do not have sufficient permissions to update the folder permissions.");
    else
        Warn(file ? L"An unexpected server error occurred when updating the file "
                    L"permissions.\nPlease consult the administrator."
                  : L"An unexpected server error occurred when updating the folder "
                    L"permissions.\nPlease consult the administrator.");
    return true;
}

} // namespace TARNIX::VWX
