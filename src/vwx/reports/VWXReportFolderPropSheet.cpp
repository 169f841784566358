/*
 * Creates a report folder or edits an existing one in a property sheet with a general and a
 * security page. One constructor prepares a blank record, the other reads the folder from the
 * repository; both leave it in m_tStored before BuildPages creates the pages, which take their
 * starting values from the sheet. On OK the sheet copies m_tStored to m_tUpdated, puts in the
 * entered texts and saves the record first and changed permissions second. If the folder couldn't
 * be read, no pages exist and RunPropertySheet returns at once.
 */
#include "vwxreports/VWXReportFolderPropSheet.h"

#include "vro/VROReportEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxreports/VWXReportServerCalls.h"

#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

using namespace ReportDefs;

namespace
{

VCM::CString HelpLocation()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_REPORTS, 4, L"");
}
} // namespace

CReportFolderPropSheetGenPg::CReportFolderPropSheetGenPg(CReportFolderPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"ReportFolderGenPg"), m_pSheet(sheet)
{
    // For a new folder both strings stay empty. They are set before OnCreateControls ties them to
    // the edit fields.
    if (!sheet->IsCreation())
    {
        m_strName = sheet->GetOrigReport().Name.c_str();
        m_strDescription = sheet->GetOrigReport().Description.c_str();
    }
}

CReportFolderPropSheetGenPg::~CReportFolderPropSheetGenPg() = default;

void CReportFolderPropSheetGenPg::OnCreateControls()
{
    const std::pair<const char*, wxString*> texts[] = {{"edtName", &m_strName},
                                                       {"edtDescription", &m_strDescription}};
    for (const auto& [name, text] : texts)
        if (wxWindow* edit = FindWindow(XRCID(name)))
        {
            // The validator keeps the pointer and moves text between the field and the member
            // string, so the strings must live as long as the fields. wxFILTER_ASCII refuses
            // characters outside ASCII.
            edit->SetValidator(wxTextValidator(wxFILTER_ASCII, text));
            edit->Enable(!m_pSheet->IsReadOnly());
        }
}

bool CReportFolderPropSheetGenPg::OnOk()
{
    // Tests the member string, not the field, so the validator must have transferred its text
    // before this runs. A name of spaces passes; just the empty one is refused.
    if (m_strName.empty())
    {
        Warn(this, L"You must provide a name");
        return false;
    }
    return true;
}

// Uses the sheet's record and proxy while the sheet is still being constructed, so both must be
// set before BuildPages runs.
CReportFolderPropSheetAccessPg::CReportFolderPropSheetAccessPg(CReportFolderPropSheet* sheet)
    : CReportAccessPgBase(sheet, VDB::PERMISSION_TYPE_REPORT_FOLDER, sheet->GetOrigReport(),
                          sheet->GetReposProxy())
{
}

CReportFolderPropSheet::CReportFolderPropSheet(wxWindow* parent, CReposNodeFactory* factory,
                                               unsigned int parentID)
    : CTreeBookPropertySheet(parent, L"Create new report folder", HelpLocation().c_str(),
                             L"ReportFolderPropSheet", kFolderImage, CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_bCreation(true), m_bReadOnly(false)
{
    // These fields must be filled before BuildPages. OnOk starts from a copy of this record, so
    // the parent folder reaches Add from here.
    m_tStored.IsFolder = true;
    m_tStored.ParentID = parentID;
    m_tStored.UserPermissions = 0xFFFFFFFFu;
    BuildPages();
}

CReportFolderPropSheet::CReportFolderPropSheet(wxWindow* parent, CReposNodeFactory* factory,
                                               unsigned int folderID, bool readOnly)
    : CTreeBookPropertySheet(parent, L"Properties of report folder", HelpLocation().c_str(),
                             L"ReportFolderPropSheet", kFolderImage, CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_bCreation(false), m_bReadOnly(readOnly)
{
    // Two flags keep two failures apart: `looked` says that the report list was available, `found`
    // that it held this folder. The message about a missing id is thus shown only after a real
    // lookup.
    bool looked = false;
    bool found = false;
    WithReposView(GetReposProxy(), L"Reading report folder",
                  [&](VRO::CReposView& view)
                  {
                      VRO::CReportEnum* reports = view.GetReportEnum();
                      if (!reports)
                          return false;
                      looked = true;
                      // An id that belongs to a report and not to a folder counts as not found.
                      found = reports->GetByID(folderID, m_tStored) && m_tStored.IsFolder;
                      return true;
                  });
    if (found)
    {
        SetTitle(VCM::CString()
                     .Format(L"Properties of report folder '%s'", m_tStored.Name.c_str())
                     .c_str());
        // Left out when the folder wasn't found; the null m_pGenPg then tells RunPropertySheet not
        // to open the sheet.
        BuildPages();
    }
    else if (looked)
        Warn(parent,
             VCM::CString().Format(L"A report folder with id '%d' does not exist.", folderID));
}

CReportFolderPropSheet::~CReportFolderPropSheet() = default;

// Gives null without a factory; the constructor and OnOk pass the result on to WithReposView
// unchecked.
VRO::CReposViewProxy* CReportFolderPropSheet::GetReposProxy() const
{
    return m_pFactory ? m_pFactory->GetRepos() : nullptr;
}

void CReportFolderPropSheet::BuildPages()
{
    m_pGenPg = new CReportFolderPropSheetGenPg(this);
    AddPage(m_pGenPg, L"General", true);
    m_pAccessPg = new CReportFolderPropSheetAccessPg(this);
    AddPage(m_pAccessPg, L"Security", false);
    SetSelectedPage(m_pGenPg);
}

int CReportFolderPropSheet::RunPropertySheet()
{
    if (!m_pGenPg)
        return wxID_CANCEL;
    return CTreeBookPropertySheet::RunPropertySheet();
}

// True only if the view was obtained, the callback ran and each save step succeeded. The callback
// returns true even when a save step fails, so `success` carries that result out separately.
bool CReportFolderPropSheet::OnOk()
{
    bool success = false;
    bool reached = false;
    const bool done =
        WithReposView(GetReposProxy(), L"Saving report folder",
                      [&](VRO::CReposView& view)
                      {
                          VRO::CReportEnum* reports = view.GetReportEnum();
                          reached = true;
                          if (!reports)
                          {
                              Warn(this, L"Failed to enumerate reports");
                              return false;
                          }
                          // Each attempt starts afresh from the stored record, so fields the pages
                          // don't offer, such as ParentID, keep their values and nothing is left
                          // over from a failed attempt.
                          m_tUpdated = m_tStored;
                          bool ok = true;
                          if (!m_bReadOnly)
                          {
                              m_tUpdated.IsFolder = true;
                              m_tUpdated.Name = m_pGenPg->GetReportName();
                              m_tUpdated.Description = m_pGenPg->GetReportDescription();
                              m_tUpdated.IssueViewID = 0;
                              m_tUpdated.Flags = 0;
                              m_tUpdated.FileExtension.Empty();
                              if (m_bCreation && m_nAddedID == 0)
                              {
                                  ok = reports->Add(m_tUpdated) == 0;
                                  // Add fills in the ID of the new folder. It is kept in the sheet
                                  // because m_tUpdated is overwritten at the next OK.
                                  if (ok)
                                      m_nAddedID = m_tUpdated.ID;
                              }
                              else
                              {
                                  // A folder this sheet already added is changed, never added
                                  // twice.
                                  if (m_nAddedID != 0)
                                      m_tUpdated.ID = m_nAddedID;
                                  // Reached on a retry as well: if Add gave ID 7 and
                                  // SetPermissions then failed, the next OK updates folder 7 and
                                  // tries the permissions again.
                                  ok = reports->Update(m_tUpdated) == 0;
                              }
                          }
                          // Has to follow the save, since a new folder has no ID before Add. An
                          // untouched security page sends nothing, and a failed save skips this
                          // step.
                          if (ok && m_pAccessPg->IsDirty())
                          {
                              VCM::CArray<unsigned int> ids, rights;
                              ok = m_pAccessPg->GetPermissions(ids, rights) &&
                                   reports->SetPermissions(m_tUpdated.ID, ids, rights,
                                                           m_tUpdated.UserPermissions) == 0;
                          }
                          success = ok;
                          return true;
                      });
    return done && reached && success;
}

} // namespace TARNIX::VWX
