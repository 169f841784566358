/*
 * Asks for the name, type and local path of an issue's file attachment, for a new file or one that
 * exists already. Construction creates the controls, ties them to three strings through validators
 * and reads the repository's file types. For a new file ShowModal opens the file chooser before
 * the form; the path picked there fills an empty name and leads to a proposed type. The strings
 * and the controls are two copies, so methods that use the strings transfer from the window first,
 * and DoBrowse transfers back after changing them.
 */
#include "vwxissues/VWXIssueFileDlg.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMEncodingDetect.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwxissues/VWXIssuesCommon.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

// The repository's file types, read under the connection's progress; false offline.
bool ReadTypes(VRO::CReposViewProxy* repos, std::vector<VDB::TMIMERecord>& out)
{
    VRM::IConnectionProxyBase* proxy = repos ? repos->GetConnection() : nullptr;
    if (!proxy || !proxy->WorkOnline())
        return false;
    bool done = false;
    CServerProgressScope progress(proxy, L"Reading the file types...");
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        VRO::CMIMEEnum* types = view.IsOk() ? view->GetMIMEEnum(true) : nullptr;
        if (!types)
            return false;
        VDB::TMIMERecord record;
        for (bool more = types->GetFirst(record); more; more = types->GetNext(record))
            out.push_back(record);
        done = true;
    }
    catch (const EBaseException&)
    {
        done = false;
    }
    // A cancelled read counts as failed. Records read before a cancel or an exception stay in out,
    // so the caller has to go by the result, not by the size.
    return done && !progress.WasCancelled();
}

} // namespace

// Picks the type in order of rank: the first fitting forced type ends the search, then comes the
// first fitting type with filters, then the first without. If A has no filters, B has a matching
// one and both fit, B wins even when A is listed first; a forced C after them still beats both.
// Symbolic link types are passed over, and an empty string means that nothing fits.
VCM::CString ProposeIssueFileType(const std::vector<VDB::TMIMERecord>& types,
                                  const VCM::CString& name, VFH::TEncoding detected)
{
    VCM::CFilePath path;
    path.Parse(name);
    VCM::CString filtered;
    VCM::CString general;
    for (const VDB::TMIMERecord& type : types)
    {
        VDB::TMimeRecordHelper helper(type);
        if (helper.IsSymbolicLink() || !helper.IsValidFilter(path))
            continue;
        const VFH::TEncoding encoding = helper.GetEncodingType();
        // A type set to ENC_DETECT takes any detected encoding but binary, ENC_UNKNOWN included.
        const bool fits =
            encoding == detected || (encoding == VFH::ENC_DETECT && detected != VFH::ENC_BINARY);
        if (!fits)
            continue;
        if (helper.IsForceType())
            return helper.Type;
        if (helper.Filters.empty())
        {
            if (general.empty())
                general = helper.Type;
        }
        else if (filtered.empty())
            filtered = helper.Type;
    }
    return filtered.empty() ? general : filtered;
}

namespace
{
bool ChooseFile(wxWindow* parent, const VCM::CString& name, VCM::CString& path)
{
    if (const CIssueFileDlg::TFileChooser& chooser =
            Services().Get<CIssueFileDlgHooks>().m_fChooser)
        return chooser(parent, name, path);
    // wxFD_CHANGE_DIR makes the chosen file's folder the current directory of the process, which
    // relative paths used later will follow. path is written only on OK.
    wxFileDialog dialog(parent, wxFileSelectorPromptStr, wxEmptyString, name,
                        wxFileSelectorDefaultWildcardStr,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}
} // namespace

CIssueFileDlg::CIssueFileDlg(wxWindow* parent, VRO::CReposViewProxy* view)
    : m_pView(view), m_bNew(true)
{
    CommonConstruct(parent);
}

// m_strPath starts empty here; while it stays empty, OnOK asks no question about replacing the
// contents.
CIssueFileDlg::CIssueFileDlg(wxWindow* parent, VRO::CReposViewProxy* view,
                             const VRO::TIssueFile& file)
    : m_pView(view), m_strName(file.Name), m_strType(file.MIMEType), m_bNew(false)
{
    CommonConstruct(parent);
}

void CIssueFileDlg::CommonConstruct(wxWindow* parent)
{
    Create(parent, wxID_ANY, L"File Attachment", wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, L"IssueFileDlg");
    auto* grid = new wxFlexGridSizer(3, 5, 5);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, L"&Name:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* name = new wxTextCtrl(this, XRCID("edtName"), wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, L"edtName");
    grid->Add(name, 1, wxEXPAND);
    // An empty cell for the third column; without it the next label would move up into this row.
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, L"File &type:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* type = new wxChoice(this, XRCID("cmbFileType"), wxDefaultPosition, wxDefaultSize, 0,
                              nullptr, 0, wxDefaultValidator, L"cmbFileType");
    grid->Add(type, 1, wxEXPAND);
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, L"&File:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* path = new wxTextCtrl(this, XRCID("edtPath"), wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, L"edtPath");
    grid->Add(path, 1, wxEXPAND);
    grid->Add(new wxButton(this, XRCID("btnBrowse"), L"&Browse...", wxDefaultPosition,
                           wxDefaultSize, 0, wxDefaultValidator, L"btnBrowse"));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, XRCID("btnOK"), L"OK", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, L"btnOK");
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(new wxButton(this, XRCID("btnCancel"), L"Cancel", wxDefaultPosition, wxDefaultSize,
                              0, wxDefaultValidator, L"btnCancel"),
                 0, wxALL, 5);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 8);
    top->Add(buttons, 0, wxEXPAND);
    SetSizer(top);
    ok->SetDefault();
    // The buttons carry their own IDs instead of wxID_OK and wxID_CANCEL, so the dialog has to be
    // told which one Escape stands for and which one confirms.
    SetEscapeId(XRCID("btnCancel"));
    SetAffirmativeId(XRCID("btnOK"));

    // The validators keep the addresses of the three strings. The choice can select only a type
    // that it lists, so it is filled before TransferDataToWindow runs.
    name->SetValidator(wxGenericValidator(&m_strName));
    type->SetValidator(wxGenericValidator(&m_strType));
    path->SetValidator(wxGenericValidator(&m_strPath));
    PopulateFileTypes(type);
    Bind(wxEVT_BUTTON, &CIssueFileDlg::OnOK, this, XRCID("btnOK"));
    Bind(wxEVT_BUTTON, &CIssueFileDlg::OnCancel, this, XRCID("btnCancel"));
    Bind(wxEVT_BUTTON, &CIssueFileDlg::OnBrowse, this, XRCID("btnBrowse"));
    TransferDataToWindow();
    SetSize(FromDIP(wxSize(400, 150)).GetWidth(), -1);
    Layout();
    Fit();
    // Fit may have made the dialog narrower than the width set before it. A fitted width of 310
    // becomes 400 at normal scaling, while 450 is kept.
    SetSize(std::max(GetSize().GetWidth(), FromDIP(400)), GetSize().GetHeight());
}

void CIssueFileDlg::PopulateFileTypes(wxChoice* choice)
{
    // Types from an incomplete read are still offered in the choice, but m_bTypesRead is then
    // false and ProposeType makes no proposal from them.
    m_bTypesRead = ReadTypes(m_pView, m_aTypes);
    for (const VDB::TMIMERecord& type : m_aTypes)
        choice->Append(type.Type);
}

// For a new file, cancelling the chooser cancels the whole dialog, and the form is not shown.
int CIssueFileDlg::ShowModal()
{
    if (m_bNew && !DoBrowse())
        return wxID_CANCEL;
    return CDialog::ShowModal();
}

bool CIssueFileDlg::DoBrowse()
{
    // Fetches what the user has typed, since the transfer at the end would otherwise overwrite it
    // with older strings.
    TransferDataFromWindow();
    VCM::CString chosen;
    if (!ChooseFile(this, m_strName, chosen))
        return false;
    m_strPath = chosen;
    // Only empty fields are filled, so a name or type already given survives a new choice of file.
    // The name comes first because ProposeType matches the filters against it, not against the
    // path.
    if (m_strName.empty())
        m_strName = wxFileName(chosen).GetFullName();
    if (m_strType.empty())
        ProposeType();
    TransferDataToWindow();
    return true;
}

void CIssueFileDlg::ProposeType()
{
    if (!m_bTypesRead)
        return;
    VRO::COptionsConfig options;
    const VFH::TEncoding detected =
        VCM::GetFileEncodingType(m_strPath.wc_str(), options.ReadEntireFileOnAdd(),
                                 options.FileAddBinaryTolerance(), VFH::ENC_UNKNOWN);
    m_strType = ProposeIssueFileType(m_aTypes, m_strName, detected);
}

// Each early return leaves the dialog open for the user to correct the entry. The type may well be
// empty here, as ProposeType can find nothing that fits.
void CIssueFileDlg::OnOK(wxCommandEvent&)
{
    if (!TransferDataFromWindow())
        return;
    if (m_strName.empty())
    {
        IssueMessage(L"You must specify the file name", ISSUE_MSG_WARNING, this);
        return;
    }
    if (m_strType.empty())
    {
        IssueMessage(L"You must specify the file type", ISSUE_MSG_WARNING, this);
        return;
    }
    // The question is asked only when an existing attachment is given a new path; a change of name
    // or type alone goes through without it.
    if (!m_bNew && !m_strPath.empty() &&
        IssueMessage(wxString::Format(L"Are you sure that you want to replace the contents "
                                      L"of the issue file '%s' with the contents of the "
                                      L"file '%s'?",
                                      m_strName.wc_str(), m_strPath.wc_str()),
                     wxOK | wxCANCEL | wxICON_QUESTION, this, L"Updating Issue File",
                     L"MsgUpdatingIssueFileConfirmation") != wxID_OK)
        return;
    EndModal(wxID_OK);
}

void CIssueFileDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CIssueFileDlg::OnBrowse(wxCommandEvent&)
{
    DoBrowse();
}

} // namespace TARNIX::VWX
