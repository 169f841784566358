/*
 * Shows a report's properties as a sheet of pages and saves the edited report. The constructor
 * reads the record into m_tStored, the pages fill their controls from it, and OnOk copies it to
 * m_tUpdated, lays the pages' values over the copy and sends that to the server. RunPropertySheet
 * builds the pages and must follow a successful read. Pages that depend on the repository's access
 * or on the parameter type may be absent, and their stored values are then kept. Permissions are
 * read by their own page and saved by a separate call.
 */
#include "vwxreports/VWXReportPropSheet.h"
#include "vro/VROReposAccess.h"

#include "vro/VROReportEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxreports/VWXReportParamsCtrl.h"
#include "vwxreports/VWXReportServerCalls.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

using namespace ReportDefs;

namespace
{

// One row of the components list: the bit it stands for in the report's flags, and the repository
// access needed to see it.
struct TComponentRow
{
    const wchar_t* m_pszLabel;
    unsigned int m_nBit;
    unsigned int m_nAccess; // 0: always offered
};

// The order here is the order on screen, not that of the bits. Each row has a single bit of its
// own, so rows can be set, cleared and masked independently. A new row must keep to that.
const TComponentRow kComponents[] = {
    {L"Issues", 0x1, VRO::ACCESS_ISSUES},
    {L"Issue Setup", 0x10000, VRO::ACCESS_ISSUES},
    {L"Issue Field Values", 0x40000, VRO::ACCESS_ISSUES},
    {L"Issue History", 0x20000, VRO::ACCESS_ISSUES},
    {L"Unmerged Issues", 0x200000, VRO::ACCESS_ISSUES},
    {L"Changesets", 0x40, 0},
    {L"Changeset Items", 0x80, 0},
    {L"Files", 0x1000, 0},
    {L"Folders", 0x2000, 0},
    {L"File Head Revisions", 0x8000, 0},
    {L"Policysets", 0x8, 0},
    {L"File Locks", 0x400, 0},
    {L"File Permissions", 0x800, 0},
    {L"File Types", 0x4000, 0},
    {L"Events", 0x4, 0},
    {L"Users and Groups", 0x2, 0},
    {L"Stream Hierarchy", 0x80000, 0},
    {L"Unmerged Changes", 0x100000, 0},
    {L"Projects", 0x400000, VRO::ACCESS_PROJECTS},
    {L"Completed Project Items", 0x4000000, VRO::ACCESS_PROJECTS},
    {L"Features", 0x800000, VRO::ACCESS_PROJECTS},
    {L"Project Backlog", 0x8000000, VRO::ACCESS_PROJECTS},
    {L"Tasks", 0x1000000, VRO::ACCESS_TASKS},
    {L"Task History", 0x2000000, VRO::ACCESS_TASKS},
};

// The order is that of the choice's rows; the page turns a selected row back into its value by
// index.
const std::pair<const wchar_t*, VDB::TReportRecord::ExportType> kExportTypes[] = {
    {L"Standard", VDB::TReportRecord::EXPORT_STANDARD},
    {L"Custom without intermediary xslt", VDB::TReportRecord::EXPORT_CUSTOM},
    {L"Custom with intermediary xslt", VDB::TReportRecord::EXPORT_CUSTOM_INTERMEDIARY},
};

} // namespace

// ---- General ----

CReportPropSheetGenPg::CReportPropSheetGenPg(CReportPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"ReportGenPg"), m_pSheet(sheet),
      m_strName(sheet->GetOrigReport().Name.c_str()),
      m_strDescription(sheet->GetOrigReport().Description.c_str()),
      m_strFileExtension(sheet->GetOrigReport().FileExtension.c_str())
{
}

CReportPropSheetGenPg::~CReportPropSheetGenPg() = default;

void CReportPropSheetGenPg::OnCreateControls()
{
    // The validators keep pointers to these members, so the strings must live as long as the edit
    // fields. Text moves between the two only when the window's data is transferred, and the
    // getters below read the members, not the fields.
    const std::pair<const char*, wxString*> texts[] = {{"edtName", &m_strName},
                                                       {"edtDescription", &m_strDescription},
                                                       {"edtFileExtension", &m_strFileExtension}};
    for (const auto& [name, text] : texts)
        if (wxWindow* edit = FindWindow(XRCID(name)))
        {
            edit->SetValidator(wxTextValidator(wxFILTER_ASCII, text));
            edit->Enable(!m_pSheet->IsReadOnly());
        }
    if (auto* type = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbType"))))
    {
        for (const auto& [label, value] : kExportTypes)
        {
            type->Append(label);
            // Filled in step with the choice: entry n of the array is the value of row n, which
            // GetReportExportType relies on.
            m_aExportTypes.Add(value);
        }
        // A stored EXPORT_CUSTOM selects row 1. A value that is in no row leaves the choice
        // without a selection, and it is then read back as EXPORT_STANDARD.
        for (int row = 0; row < m_aExportTypes.GetSize(); ++row)
            if (m_aExportTypes[row] == m_pSheet->GetOrigReport().ExportType)
            {
                type->SetSelection(row);
                break;
            }
    }
}

bool CReportPropSheetGenPg::OnOk()
{
    // Tests the text last transferred from the field, so the transfer has to come before this
    // check.
    if (m_strName.empty())
    {
        Warn(this, L"You must provide a name");
        return false;
    }
    return true;
}

VCM::CString CReportPropSheetGenPg::GetReportName() const
{
    return VCM::CString(m_strName.wc_str());
}

VCM::CString CReportPropSheetGenPg::GetReportDescription() const
{
    return VCM::CString(m_strDescription.wc_str());
}

VCM::CString CReportPropSheetGenPg::GetReportFileExtension() const
{
    return VCM::CString(m_strFileExtension.wc_str());
}

VDB::TReportRecord::ExportType CReportPropSheetGenPg::GetReportExportType() const
{
    const auto* type = dynamic_cast<const wxChoice*>(FindWindow(XRCID("cmbType")));
    const int row = type ? type->GetSelection() : wxNOT_FOUND;
    // wxNOT_FOUND is -1, so a missing choice and an empty selection both end in the standard type.
    if (row < 0 || row >= m_aExportTypes.GetSize())
        return VDB::TReportRecord::EXPORT_STANDARD;
    return m_aExportTypes[row];
}

// ---- Security ----

CReportAccessPgBase::CReportAccessPgBase(CPropertySheetBase* sheet, VDB::TPermissionType type,
                                         const VRO::TReport& record, VRO::CReposViewProxy* repos)
    : CPropertySheetPageBase(sheet), m_eType(type), m_rRecord(record), m_pRepos(repos)
{
    SetSize(500, 300);
}

CReportAccessPgBase::~CReportAccessPgBase() = default;

// Reads the report's own permissions and those of its parent in one view, then builds the controls
// from the four lists. The lists are declared outside the lambda because the controls are created
// after the view has been used.
void CReportAccessPgBase::OnCreateControls(wxSizer* sizer)
{
    VCM::CArray<unsigned int> ownIDs, ownRights, parentIDs, parentRights;
    bool ownFailed = false;
    bool parentFailed = false;
    WithReposView(m_pRepos, L"Reading report permissions",
                  [&](VRO::CReposView& view)
                  {
                      VRO::CReportEnum* reports = view.GetReportEnum();
                      if (!reports)
                          return false;
                      bool inherit = false;
                      if (reports->GetPermissions(m_rRecord.ID, ownIDs, ownRights, inherit) != 0)
                          ownFailed = true;
                      else if (inherit)
                      {
                          // Ids and rights are parallel lists and must be emptied together.
                          ownIDs.RemoveAll();
                          ownRights.RemoveAll();
                      }
                      // Filled because the call needs it, but not used: whatever the parent
                      // returns counts as the parent's rights.
                      bool parentInherit = false;
                      if (reports->GetPermissions(m_rRecord.ParentID, parentIDs, parentRights,
                                                  parentInherit) != 0)
                          parentFailed = true;
                      // True even if a read failed: the failures are kept in the two flags and
                      // logged after the call.
                      return true;
                  });
    if (ownFailed)
        LogWarning(L"Failed to get report permissions");
    if (parentFailed)
    {
        LogWarning(L"Failed to get report parent permissions");
        parentIDs.RemoveAll();
        parentRights.RemoveAll();
    }
    // The last argument is true when the user lacks the right to change permissions. It comes from
    // the report's rights, not from the sheet's read-only state, which is why OnOk also saves
    // permissions on a read-only sheet.
    CreatePermissionControls(this, sizer, m_pRepos ? m_pRepos->GetConnection() : nullptr, false,
                             m_eType, &ownIDs, &ownRights, &parentIDs, &parentRights,
                             (m_rRecord.UserPermissions & VRO::kReportRightPermissions) == 0);
    BindPermissionEvents(this);
}

CReportPropSheetAccessPg::CReportPropSheetAccessPg(CReportPropSheet* sheet)
    : CReportAccessPgBase(sheet, VDB::PERMISSION_TYPE_REPORT, sheet->GetOrigReport(),
                          sheet->GetReposProxy())
{
}

// ---- Components ----

CReportFiltersCtrl::CReportFiltersCtrl(wxWindow* parent, unsigned int flags, bool readOnly,
                                       unsigned int access)
    : wxCheckListBox(parent, wxID_ANY)
{
    // Skipped rows make the list's row numbers differ from the table's, so m_aValues records the
    // bit of each row really added. Without any access bits the first row shown is "Changesets",
    // and m_aValues[0] is 0x40 although that is the sixth row of the table.
    for (const TComponentRow& row : kComponents)
    {
        if (row.m_nAccess != 0 && (access & row.m_nAccess) == 0)
            continue;
        const int item = Append(row.m_pszLabel);
        m_aValues.Add(row.m_nBit);
        Check(item, (flags & row.m_nBit) != 0);
    }
    Enable(!readOnly);
}

CReportFiltersCtrl::~CReportFiltersCtrl() = default;

// Covers only the rows shown. A stored bit whose row was left out is missing from the result, so
// the caller has to merge it back.
unsigned int CReportFiltersCtrl::GetReportFilters() const
{
    unsigned int bits = 0;
    for (int row = 0; row < m_aValues.GetSize(); ++row)
        if (IsChecked(row))
            bits |= m_aValues[row];
    return bits;
}

// The mask for that merge: every bit the user could have changed, checked or not.
unsigned int CReportFiltersCtrl::GetOfferedBits() const
{
    unsigned int bits = 0;
    for (int row = 0; row < m_aValues.GetSize(); ++row)
        bits |= m_aValues[row];
    return bits;
}

CReportPropSheetMandPg::CReportPropSheetMandPg(CReportPropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet)
{
}

CReportPropSheetMandPg::~CReportPropSheetMandPg() = default;

void CReportPropSheetMandPg::OnCreateControls(wxSizer* sizer)
{
    // The page is the parent window and destroys the list with itself, so m_pList is not deleted
    // here.
    m_pList = new CReportFiltersCtrl(this, m_pSheet->GetOrigReport().Flags, m_pSheet->IsReadOnly(),
                                     m_pSheet->GetReposAccess());
    sizer->Add(
        new wxStaticText(this, wxID_ANY, L"Which components would you like to generate xml for?"),
        0, wxBOTTOM, 10);
    sizer->Add(m_pList, 1, wxEXPAND);
}

unsigned int CReportPropSheetMandPg::GetFlags() const
{
    // Example: 0x41 is stored, Issues (0x1) is not offered, and the user unchecks Changesets
    // (0x40) and checks Files (0x1000). Masking leaves 0x1 and the checked rows add 0x1000, giving
    // 0x1001. Without a list nothing could be changed, so the stored flags go back whole.
    const unsigned int stored = m_pSheet->GetOrigReport().Flags;
    if (!m_pList)
        return stored;
    // Only what the user can see changes: the bits of rows not offered stay as stored.
    return (stored & ~m_pList->GetOfferedBits()) | m_pList->GetReportFilters();
}

// ---- XSLT ----

CReportPropSheetXSLTPg::CReportPropSheetXSLTPg(CReportPropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet)
{
}

CReportPropSheetXSLTPg::~CReportPropSheetXSLTPg() = default;

void CReportPropSheetXSLTPg::OnCreateControls(wxSizer* sizer)
{
    const VRO::TReport& report = m_pSheet->GetOrigReport();
    // Null for a type that has no control; the other methods of this page test m_pCtrl for that
    // reason.
    m_pCtrl = CReportParamsCtrls::Make(report.ParamType, this, m_pSheet->GetReposFactory(),
                                       m_pSheet->IsReadOnly());
    if (m_pCtrl)
    {
        // The 0 means no template, and false asks for the stored parameters instead of the type's
        // defaults. This must run before the window goes into the sizer's layout and before any
        // value is read back.
        m_pCtrl->CreateControls(report.ParamType, report, 0, report.Params, false);
        sizer->Add(m_pCtrl->GetWindow(), 1, wxEXPAND);
        return;
    }
    // No control for the type: the stored parameters are shown, and kept as they are.
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Parameters:"), 0, wxBOTTOM, 4);
    // Read-only whatever the sheet's mode, because GetParams returns the stored text in this case
    // and would ignore anything typed.
    auto* text = new wxTextCtrl(this, XRCID("edtParams"), report.Params.c_str(), wxDefaultPosition,
                                wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY);
    sizer->Add(text, 1, wxEXPAND);
}

bool CReportPropSheetXSLTPg::OnOk()
{
    // Without a control there is nothing the user could have left out, so the page passes.
    return !m_pCtrl || m_pCtrl->IsOk();
}

VCM::CString CReportPropSheetXSLTPg::GetParams() const
{
    return m_pCtrl ? m_pCtrl->GetParams() : m_pSheet->GetOrigReport().Params;
}

VDB::CReportProperties CReportPropSheetXSLTPg::GetProperties() const
{
    // Falls back on the stored properties as a whole, so saving a type without a control does not
    // reset them.
    return m_pCtrl ? m_pCtrl->GetProperties() : m_pSheet->GetOrigReport().Props;
}

// ---- the sheet ----

CReportPropSheet::CReportPropSheet(wxWindow* parent, CReposNodeFactory* factory,
                                   unsigned int reportID, bool readOnly)
    : CTreeBookPropertySheet(
          parent, VCM::CString().Format(L"Properties of report with id '%d'", reportID).c_str(),
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_REPORTS, 6, L"").c_str(),
          L"ReportPropSheet", kReportImage, CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_bReadOnly(readOnly)
{
    // Set once the list of reports could be asked. It keeps the "does not exist" message for a
    // report that is really absent and not for a repository that could not be reached.
    bool looked = false;
    WithReposView(GetReposProxy(), L"Reading report",
                  [&](VRO::CReposView& view)
                  {
                      VRO::CReportEnum* reports = view.GetReportEnum();
                      if (!reports)
                          return false;
                      looked = true;
                      // A folder with this id counts as not found, since the sheet edits reports
                      // only.
                      m_bFound = reports->GetByID(reportID, m_tStored) && !m_tStored.IsFolder;
                      return true;
                  });
    if (m_bFound)
        SetTitle(
            VCM::CString().Format(L"Properties of report '%s'", m_tStored.Name.c_str()).c_str());
    else if (looked)
        Warn(parent, VCM::CString().Format(L"A report with id '%d' does not exist.", reportID));
}

CReportPropSheet::~CReportPropSheet() = default;

VRO::CReposViewProxy* CReportPropSheet::GetReposProxy() const
{
    return m_pFactory ? m_pFactory->GetRepos() : nullptr;
}

unsigned int CReportPropSheet::GetReposAccess() const
{
    VRO::CReposViewProxy* repos = GetReposProxy();
    // Without a repository no access bit is set, so the pages and component rows that need one are
    // not offered.
    return repos ? repos->GetReposAccess() : 0;
}

// Builds the pages in the order they appear. It needs the record read by the constructor, because
// the pages take their first values from it.
void CReportPropSheet::CommonConstruct()
{
    // The General page is always built, so its pointer shows that the pages exist; a second run
    // would add them all again.
    if (m_pGenPg)
        return;
    const unsigned int access = GetReposAccess();
    m_pGenPg = new CReportPropSheetGenPg(this);
    AddPage(m_pGenPg, L"General", true);
    // Optional page: OnOk tests its pointer before using it, as it does for the issue view and
    // XSLT pages.
    if (access & VRO::ACCESS_PROJECTS)
    {
        m_pProjectPg = new CReportPropSheetProjectPg(this);
        AddPage(m_pProjectPg, L"Projects", false);
    }
    m_pStreamPg = new CReportPropSheetStreamPg(this);
    AddPage(m_pStreamPg, L"Streams", false);
    if (access & VRO::ACCESS_ISSUES)
    {
        m_pIssueViewPg = new CReportPropSheetIssueViewPg(this);
        AddPage(m_pIssueViewPg, L"Issue View", false);
    }
    m_pDatePg = new CReportPropSheetDatePg(this);
    AddPage(m_pDatePg, L"Dates", false);
    m_pMandPg = new CReportPropSheetMandPg(this);
    AddPage(m_pMandPg, L"Components", false);
    // Type 1 has no row in the table of parameter controls. Without this page OnOk leaves the
    // stored Params and Props in place as its starting point.
    if (m_tStored.ParamType != 1)
    {
        m_pXSLTPg = new CReportPropSheetXSLTPg(this);
        AddPage(m_pXSLTPg, L"XSLT", false);
    }
    m_pAccessPg = new CReportPropSheetAccessPg(this);
    AddPage(m_pAccessPg, L"Security", false);
    SetSelectedPage(m_pGenPg);
}

int CReportPropSheet::RunPropertySheet()
{
    // A report that could not be read is never edited over a default record.
    if (!m_bFound)
        return wxID_CANCEL;
    // Comes after the check above, so no page is ever built over an empty record.
    CommonConstruct();
    return CTreeBookPropertySheet::RunPropertySheet();
}

// Collects the values of all pages into one record, updates the report and then saves the
// permissions if they were changed. It returns true only if the view was used and each step that
// ran succeeded.
bool CReportPropSheet::OnOk()
{
    bool success = false;
    bool reached = false;
    const bool written =
        WithReposView(GetReposProxy(), L"Saving report",
                      [&](VRO::CReposView& view)
                      {
                          VRO::CReportEnum* reports = view.GetReportEnum();
                          reached = true;
                          if (!reports)
                          {
                              Warn(this, L"Failed to enumerate reports");
                              return false;
                          }
                          // Starts from a full copy, so fields that no page edits, such as the ID,
                          // keep their stored values. m_tStored itself stays unchanged, and
                          // another OK after a failure starts from the same record.
                          m_tUpdated = m_tStored;
                          bool ok = true;
                          if (!m_bReadOnly)
                          {
                              m_tUpdated.IsFolder = false;
                              m_tUpdated.Name = m_pGenPg->GetReportName();
                              m_tUpdated.Description = m_pGenPg->GetReportDescription();
                              // Without the page the stored issue view stays.
                              if (m_pIssueViewPg)
                                  m_tUpdated.IssueViewID = m_pIssueViewPg->GetIssueViewID();
                              m_tUpdated.Flags = m_pMandPg->GetFlags();
                              m_tUpdated.FileExtension = m_pGenPg->GetReportFileExtension();
                              m_tUpdated.ExportType = m_pGenPg->GetReportExportType();
                              // Replaces Props as a whole, so it has to come before the stream,
                              // project and date values are set below; in the reverse order those
                              // would be lost.
                              if (m_pXSLTPg)
                              {
                                  m_tUpdated.Params = m_pXSLTPg->GetParams();
                                  m_tUpdated.Props = m_pXSLTPg->GetProperties();
                              }
                              VDB::CReportProperties& props = m_tUpdated.Props;
                              // A target stream already in the properties wins; the Streams page
                              // supplies one only when the ID is 0.
                              if (props.GetTargetStreamID() == 0)
                                  props.SetTargetStream(m_pStreamPg->GetStreamID());
                              // Without the Projects page the stream data ID stays as the
                              // properties have it.
                              if (m_pProjectPg)
                                  props.SetStreamDataID(m_pProjectPg->GetStreamDataID());
                              props.SetStartDateType(m_pDatePg->GetStartDateType());
                              props.SetStartTime(m_pDatePg->GetStartDateAt());
                              props.SetEndDateType(m_pDatePg->GetEndDateType());
                              props.SetEndTime(m_pDatePg->GetEndDateAt());
                              props.SetIntervalType(m_pDatePg->GetIntervalType());
                              props.SetInterval(m_pDatePg->GetInterval());
                              // Update returns 0 on success; any other value also skips the
                              // permissions below.
                              ok = reports->Update(m_tUpdated) == 0;
                          }
                          // Outside the read-only test on purpose of the flow above: a read-only
                          // sheet skips the update, and ok is still true here, so changed
                          // permissions are saved on their own.
                          if (ok && m_pAccessPg && m_pAccessPg->IsDirty())
                          {
                              ok = m_pAccessPg->CheckPermissions();
                              VCM::CArray<unsigned int> ids, rights;
                              // Reads the lists only after the check has passed, and && keeps them
                              // from being sent if reading them fails. SetPermissions also
                              // receives m_tUpdated.UserPermissions.
                              if (ok)
                                  ok = m_pAccessPg->GetPermissions(ids, rights) &&
                                       reports->SetPermissions(m_tUpdated.ID, ids, rights,
                                                               m_tUpdated.UserPermissions) == 0;
                          }
                          // Kept apart from the lambda's own result, which is true here even when
                          // the update or the permissions failed.
                          success = ok;
                          return true;
                      });
    return written && reached && success;
}

} // namespace TARNIX::VWX
