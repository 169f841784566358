/*
 * Collects a template's name, category, parameter type and parameter flags over a chain of pages,
 * then adds the template on the server with the stylesheets of the report it starts from. The
 * wizard holds a copy of that report and the pointers to its pages; the pages reach each other's
 * answers through the wizard, not directly. MakePages has to run before the summary text or
 * OnFinished, since both read the pages without a null check. The parameter type steers the path:
 * with type 1 the flags page is passed over in both directions.
 */
#include "vwxreports/VWXReportTemplateWizard.h"

#include "vdb/VDBReportParamDtls.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReportTemplateEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxreports/VWXReportParamsCtrl.h"
#include "vwxreports/VWXReportServerCalls.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

using namespace ReportDefs;

namespace
{

// Bits looked for in the report's Flags to preselect a category on the general page. Each is
// tested on its own, so other bits in Flags do not matter.
constexpr unsigned int kComponentIssues = 0x1;
constexpr unsigned int kComponentTasks = 0x1000000;

} // namespace

// ---- the flags list ----

CReportTemplateParamFlagsCtrl::CReportTemplateParamFlagsCtrl(wxWindow* parent)
    : wxCheckListBox(parent, wxID_ANY)
{
}

// The row's nTypes is a mask, so one parameter can serve several types: a row with 96 is listed
// for type 32 (96 & 32 is 32), a row with 64 is not (64 & 32 is 0). The walk ends at the row whose
// nColumn is kReportParamEnd, which the table must have.
void CReportTemplateParamFlagsCtrl::Populate(VDB::TReportParamType type)
{
    Clear();
    m_aBits.RemoveAll();
    for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
        if (row->nTypes & type)
        {
            const int item =
                Append(VCM::CString().Format(L"%s - (%s)", row->pszName, row->pszKey).c_str());
            Check(item, true);
            // Added in step with Append, so that item i of the list and m_aBits[i] are the same
            // parameter; GetFlags relies on this.
            m_aBits.Add(row->nColumn);
        }
}

// ORs together the bits of the ticked items: ticks on items holding 0x2 and 0x8 give 0xA. An empty
// list gives 0.
unsigned int CReportTemplateParamFlagsCtrl::GetFlags() const
{
    unsigned int flags = 0;
    for (int item = 0; item < m_aBits.GetSize(); ++item)
        if (IsChecked(item))
            flags |= m_aBits[item];
    return flags;
}

// ---- general page ----

CReportTemplateWizGenPg::CReportTemplateWizGenPg(CReportTemplateWizard* wizard)
    : CWizardPage(wizard, L"ReportTemplateGenPg", L"Template Details",
                  L"What are the template details?"),
      m_pWizard(wizard), m_strName(wizard->GetOrigReport().Name.c_str()),
      m_strDescription(wizard->GetOrigReport().Description.c_str())
{
}

void CReportTemplateWizGenPg::OnCreateControls()
{
    const std::pair<const char*, wxString*> texts[] = {{"edtName", &m_strName},
                                                       {"edtDescription", &m_strDescription}};
    // The validators keep pointers to m_strName and m_strDescription and copy the edits' text into
    // them on transfer, which is why the strings are members. An edit the layout lacks is skipped
    // and its string keeps the report's own text.
    for (const auto& [name, text] : texts)
        if (wxWindow* edit = FindWindow(XRCID(name)))
            edit->SetValidator(wxTextValidator(wxFILTER_ASCII, text));
    m_pType = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbType")));
    if (!m_pType)
        return;
    m_pType->SetMinSize(wxSize(200, -1));
    // The order counts: the preselection below uses the positions 1 and 2 for Task and Issue, and
    // m_aTypes maps a position back to its type.
    const std::pair<const wchar_t*, VDB::TReportType> types[] = {
        {L"General", VDB::REPORT_TYPE_GENERAL},
        {L"Task", VDB::REPORT_TYPE_TASK},
        {L"Issue", VDB::REPORT_TYPE_ISSUE},
        {L"Issue Trend", VDB::REPORT_TYPE_ISSUE_TREND}};
    for (const auto& [label, type] : types)
    {
        m_pType->Append(label);
        m_aTypes.Add(type);
    }
    const unsigned int flags = m_pWizard->GetOrigReport().Flags;
    // General is the fallback when neither bit is set. The later test wins, so a report with both
    // bits starts as Issue. Issue Trend is not derived from the flags; the user has to pick it.
    m_pType->SetSelection(0);
    if (flags & kComponentTasks)
        m_pType->SetSelection(1);
    if (flags & kComponentIssues)
        m_pType->SetSelection(2);
}

// Turns the chosen position into a type through m_aTypes. A missing choice control or no selection
// gives REPORT_TYPE_NONE, which OnExit refuses.
VDB::TReportType CReportTemplateWizGenPg::GetTemplateType() const
{
    const int row = m_pType ? m_pType->GetSelection() : wxNOT_FOUND;
    return row >= 0 && row < m_aTypes.GetSize() ? m_aTypes[row] : VDB::REPORT_TYPE_NONE;
}

// Going back is allowed with incomplete details; only a forward step is checked. Both checks run
// before the result is returned, so a page with two gaps gives two warnings.
bool CReportTemplateWizGenPg::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    bool ok = true;
    if (m_strName.empty())
    {
        Warn(this, L"You must specify a template name");
        ok = false;
    }
    if (GetTemplateType() == VDB::REPORT_TYPE_NONE)
    {
        Warn(this, L"You must select a template category");
        ok = false;
    }
    return ok;
}

// ---- parameter type page ----

CReportTemplateWizParamTypePg::CReportTemplateWizParamTypePg(CReportTemplateWizard* wizard)
    : CWizardPage(wizard, L"ReportTemplateParamTypePg", L"Template Parameter Type",
                  L"Which parameters does the template use?"),
      m_pWizard(wizard)
{
}

void CReportTemplateWizParamTypePg::OnCreateControls()
{
    m_pParamType = dynamic_cast<wxComboBox*>(FindWindow(XRCID("cmbParamType")));
    if (!m_pParamType)
        return;
    // Type 1 stands for "None" and takes position 0, ahead of the rows from CReportParamsCtrls, so
    // m_aTypes stays parallel to the items.
    m_pParamType->Append(L"None");
    m_aTypes.Add(1);
    int count = 0;
    const CReportParamsCtrls::TRow* rows = CReportParamsCtrls::GetRows(count);
    for (int i = 0; i < count; ++i)
    {
        m_pParamType->Append(rows[i].m_pszLabel);
        m_aTypes.Add(rows[i].m_nType);
    }
    // Starts on the report's own parameter type, or on "None" if it is not in the list. With
    // m_aTypes holding 1, 32 and 64, a report of type 64 selects position 2.
    int selected = 0;
    for (int i = 0; i < m_aTypes.GetSize(); ++i)
        if (m_aTypes[i] == m_pWizard->GetOrigReport().ParamType)
            selected = i;
    m_pParamType->SetSelection(selected);
}

VDB::TReportParamType CReportTemplateWizParamTypePg::GetParamType() const
{
    const int row = m_pParamType ? m_pParamType->GetSelection() : wxNOT_FOUND;
    return row >= 0 && row < m_aTypes.GetSize() ? m_aTypes[row] : 1;
}

// Overrides the chained order: "None" has no parameters to tick, so it leads straight to the
// summary. The farewell page's GetPrev makes the same test, and the two must agree for Back to
// retrace Next.
CWizardPage* CReportTemplateWizParamTypePg::GetNext()
{
    if (GetParamType() == 1)
        return m_pWizard->GetFarewellPg();
    return m_pWizard->GetParamFlagsPg();
}

// ---- parameter flags page ----

CReportTemplateWizParamFlagsPg::CReportTemplateWizParamFlagsPg(CReportTemplateWizard* wizard)
    : CWizardPage(wizard, L"Template Parameter Type", L"Which parameters does the template use?"),
      m_pWizard(wizard), m_pList(new CReportTemplateParamFlagsCtrl(this))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Which parameters does the template support?"), 0,
               wxBOTTOM, 10);
    sizer->Add(m_pList, 1, wxEXPAND);
    SetSizer(sizer);
}

bool CReportTemplateWizParamFlagsPg::OnEnter(CWizard::TDirection direction)
{
    const VDB::TReportParamType type = m_pWizard->GetParamType();
    // Populate ticks every item again, so it runs only when the type has changed; otherwise going
    // back and forth would lose the user's ticks. The member starts at 1, the type for which this
    // page is skipped.
    if (direction == CWizard::DIRECTION_FORWARD && type != m_nFilledFor)
    {
        m_nFilledFor = type;
        m_pList->Populate(type);
    }
    return true;
}

// ---- farewell ----

CReportTemplateWizFarewellPg::CReportTemplateWizFarewellPg(CReportTemplateWizard* wizard)
    : CWizardFarewellPage(wizard, L"Completing the Report Template Wizard",
                          L"The details of the template are shown below"),
      m_pWizard(wizard)
{
}

CWizardPage* CReportTemplateWizFarewellPg::GetPrev()
{
    if (m_pWizard->GetParamType() == 1)
        return m_pWizard->GetParamTypePg();
    return m_pWizard->GetParamFlagsPg();
}

// ---- the wizard ----

CReportTemplateWizard::CReportTemplateWizard(wxWindow* parent, VRO::CReposViewProxy* repos,
                                             const VRO::TReport& report)
    : CWizard(
          parent, L"Report Template Wizard",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_REPORTS, 2, L"").c_str(),
          L"WizReportTemplate", kReportImage, CDlgConfig::SIZE_MEDIUM),
      m_pRepos(repos), m_tReport(report)
{
}

CReportTemplateWizard::~CReportTemplateWizard() = default;

void CReportTemplateWizard::MakePages()
{
    // The first page's pointer tells whether the pages exist, so a caller may make them ahead of
    // Run without getting a second set.
    if (m_pGenPg)
        return;
    m_pGenPg = new CReportTemplateWizGenPg(this);
    m_pParamTypePg = new CReportTemplateWizParamTypePg(this);
    m_pParamFlagsPg = new CReportTemplateWizParamFlagsPg(this);
    m_pFarewellPg = new CReportTemplateWizFarewellPg(this);
    // Links the full sequence of four pages. The overrides of GetNext and GetPrev cut the flags
    // page out when the type is 1.
    CWizardPage::Chain(m_pGenPg, m_pParamTypePg);
    CWizardPage::Chain(m_pParamTypePg, m_pParamFlagsPg);
    CWizardPage::Chain(m_pParamFlagsPg, m_pFarewellPg);
}

bool CReportTemplateWizard::Run()
{
    MakePages();
    return CWizard::Run(m_pGenPg);
}

VDB::TReportParamType CReportTemplateWizard::GetParamType() const
{
    return m_pParamTypePg ? m_pParamTypePg->GetParamType() : 1;
}

VCM::CString CReportTemplateWizard::GetFarewellText()
{
    VCM::CString text;
    text.Format(L"The template will be called '%s'\n", m_pGenPg->GetTemplateName().c_str());
    const VCM::CString description = m_pGenPg->GetTemplateDescription();
    if (description.IsEmpty())
        text += L"The template will not have a description.\n";
    else
    {
        // The text so far is an argument of this Format, so the result is built in a second string
        // and then assigned back.
        VCM::CString with;
        with.Format(L"%sThe template will have the Description:\n\n'%s'\n\n", text.c_str(),
                    description.c_str());
        text = with;
    }
    switch (m_pGenPg->GetTemplateType())
    {
    case VDB::REPORT_TYPE_ISSUE:
        text += L"The template will be categorized with the issue reports.\n";
        break;
    case VDB::REPORT_TYPE_GENERAL:
        text += L"The template will be categorized with the general reports.\n";
        break;
    default:
        break;
    }
    return text;
}

bool CReportTemplateWizard::OnFinished()
{
    // Starts from a fresh record, so nothing from an earlier finish is carried over.
    m_tTemplate = VRO::TReportTemplate();
    m_tTemplate.Type = m_pGenPg->GetTemplateType();
    m_tTemplate.Name = m_pGenPg->GetTemplateName();
    m_tTemplate.Description = m_pGenPg->GetTemplateDescription();
    m_tTemplate.ParamType = GetParamType();
    // The ticks of the list as last filled; none when it never was.
    m_tTemplate.ParamFlags = m_pParamFlagsPg->GetParamFlags();
    // Flags and file extension come from the report unchanged; the category picked on the first
    // page goes into Type alone.
    m_tTemplate.Flags = m_tReport.Flags;
    m_tTemplate.FileExtension = m_tReport.FileExtension;
    m_tTemplate.ExportType = VDB::TReportRecord::EXPORT_STANDARD;

    // Set only by AddTemplate's result, apart from what the callback returns: the callback returns
    // true even when adding fails. Any earlier exit leaves it false, which gives the failure
    // message.
    bool added = false;
    WithReposView(m_pRepos, L"Generating report template",
                  [&](VRO::CReposView& view)
                  {
                      VRO::CReportTemplateEnum* templates = view.GetReportTemplateEnum();
                      VRO::CReportEnum* reports = view.GetReportEnum();
                      if (!templates || !reports)
                          return false;
                      VCM::CString xslt, intermediary;
                      const VCM::CTimestamp none;
                      if (reports->GetReportXSLT(m_tReport.ID, false, false, xslt, 0, none, none,
                                                 static_cast<VDB::TReportInterval>(3)) != 0)
                          return false;
                      // The second stylesheet is fetched only for a report with a custom
                      // intermediary export; for others the test stops at the export type and the
                      // string is passed on empty. A failed fetch ends the callback before
                      // anything is added.
                      if (m_tReport.ExportType == VDB::TReportRecord::EXPORT_CUSTOM_INTERMEDIARY &&
                          reports->GetReportXSLT(m_tReport.ID, false, true, intermediary, 0, none,
                                                 none, static_cast<VDB::TReportInterval>(3)) != 0)
                          return false;
                      added = templates->AddTemplate(m_tTemplate, xslt, intermediary) == 0;
                      return true;
                  });
    CFrameBase* frame = wxGetApp().GetFrame();
    VCM::CString line;
    line.Format(added ? L"Generated template for report '%s'"
                      : L"Failed to generate template for report '%s'",
                m_tTemplate.Name.c_str());
    // Without a frame no message is shown, but the caller still gets the result.
    if (frame)
    {
        if (added)
            frame->DisplayInfoMsg(line.c_str());
        else
            frame->DisplayWarningMsg(line.c_str());
    }
    return added;
}

} // namespace TARNIX::VWX
