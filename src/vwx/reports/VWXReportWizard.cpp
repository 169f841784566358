/*
 * Walks the user through five pages and then adds a report to the repository, with or without a
 * template as its base. The template page's stored template steers the rest: the wizard's
 * GetTemplate passes it on, and the page overrides of GetNext and GetPrev test it to skip pages
 * that do not apply. Pages reach each other only through the wizard, so MakePages must run before
 * its page getters are used. Server reads and writes go through WithReposView callbacks, which
 * report back in captured locals. OnFinished collects the answers of the pages, generates the
 * stylesheets, adds the record and uploads the sheets, in that order.
 */
#include "vwxreports/VWXReportWizard.h"
#include "vro/VROReposAccess.h"

#include "vro/VROReportEnum.h"
#include "vro/VROReportTemplateEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXIssuePickers.h"
#include "vwxreports/VWXReportParamsCtrl.h"
#include "vwxreports/VWXReportServerCalls.h"

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

using namespace ReportDefs;

// ---- template page ----

CReportWizTemplatePg::CReportWizTemplatePg(CReportWizard* wizard)
    : CWizardPage(wizard, L"ReportWizTemplatePg", L"Report Template",
                  L"Which template would you like to base the report on?"),
      m_pWizard(wizard)
{
    // GetTemplate returns false while this ID is 0, so until a forward exit stores a template the
    // wizard behaves as for an empty report.
    m_tTemplate.ID = 0;
}

CReportWizTemplatePg::~CReportWizTemplatePg() = default;

void CReportWizTemplatePg::OnCreateControls()
{
    m_pCategory = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbTemplateType")));
    m_pList = dynamic_cast<wxListCtrl*>(FindWindow(XRCID("lstTemplates")));
    m_pDescription = FindWindow(XRCID("edtDescription"));
    m_pTemplateLabel = FindWindow(XRCID("stcTemplate"));
    m_pDescriptionLabel = FindWindow(XRCID("stcDescription"));
    VRO::CReposViewProxy* repos = m_pWizard->GetReposProxy();
    // Without a repository the mask is 0, which leaves just the General Report and None
    // categories.
    const unsigned int access = repos ? repos->GetReposAccess() : 0;
    if (m_pCategory)
    {
        m_pCategory->SetMinSize(wxSize(300, -1));
        // Label and type are appended together, so a row of the choice is also the index into
        // m_aCategories. Adding an item to one without the other would shift every later category.
        auto add = [this](const wchar_t* label, VDB::TReportType type)
        {
            m_pCategory->Append(label);
            m_aCategories.Add(type);
        };
        if (access & VRO::ACCESS_TASKS)
            add(L"Task Report", VDB::REPORT_TYPE_TASK);
        if (access & VRO::ACCESS_ISSUES)
        {
            add(L"Issue Report", VDB::REPORT_TYPE_ISSUE);
            add(L"Issue Trend Report", VDB::REPORT_TYPE_ISSUE_TREND);
        }
        // The row of a category depends on the access rights. With issue access but no task access
        // the rows are Issue, Issue Trend, General and None, so General is row 2; with both rights
        // it is row 3. Map rows through GetTemplateType, not by fixed numbers.
        add(L"General Report", VDB::REPORT_TYPE_GENERAL);
        add(L"None", VDB::REPORT_TYPE_NONE);
        // Setting the selection from code sends no wxEVT_CHOICE, which is why FillTemplates is
        // called directly further down.
        m_pCategory->SetSelection(0);
        m_pCategory->Bind(wxEVT_CHOICE, &CReportWizTemplatePg::OnSelectTemplateType, this);
    }
    if (m_pList)
    {
        // SetImageList leaves ownership with the frame; AssignImageList would make this list
        // delete images the frame still uses.
        if (CFrameBase* frame = wxGetApp().GetFrame())
            m_pList->SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
        m_pList->InsertColumn(0, L"Template Name", wxLIST_FORMAT_LEFT);
        m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, &CReportWizTemplatePg::OnSelectTemplate, this);
    }
    if (m_pDescription)
        m_pDescription->SetValidator(wxGenericValidator(&m_strDescription));
    FillTemplates();
    if (m_pList)
        m_pList->SetFocus();
}

// A missing control, no selection (wxNOT_FOUND is -1) and a row past the array all count as
// REPORT_TYPE_NONE.
VDB::TReportType CReportWizTemplatePg::GetTemplateType() const
{
    const int row = m_pCategory ? m_pCategory->GetSelection() : wxNOT_FOUND;
    return row >= 0 && row < m_aCategories.GetSize() ? m_aCategories[row] : VDB::REPORT_TYPE_NONE;
}

unsigned int CReportWizTemplatePg::GetTemplateID() const
{
    if (!m_pList)
        return 0;
    // Starting at -1 includes row 0 in the search; the result is -1 when nothing is selected, and
    // the range check turns that into ID 0.
    const long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return row >= 0 && row < m_aTemplateIDs.GetSize() ? m_aTemplateIDs[static_cast<int>(row)] : 0;
}

// Hands out the template stored by the last forward exit, not the row now selected in the list. On
// false, out is left untouched.
bool CReportWizTemplatePg::GetTemplate(VRO::TReportTemplate& out) const
{
    if (m_tTemplate.ID == 0)
        return false;
    out = m_tTemplate;
    return true;
}

void CReportWizTemplatePg::OnSelectTemplateType(wxCommandEvent&)
{
    FillTemplates();
}

void CReportWizTemplatePg::OnSelectTemplate(wxListEvent&)
{
    FillDescription();
}

// Rebuilds the list for the current category. Rows and m_aTemplateIDs are cleared and filled in
// step, because GetTemplateID uses the row as index into the array.
void CReportWizTemplatePg::FillTemplates()
{
    if (!m_pList)
        return;
    m_pList->DeleteAllItems();
    m_aTemplateIDs.RemoveAll();
    const VDB::TReportType category = GetTemplateType();
    if (category != VDB::REPORT_TYPE_NONE)
    {
        // Matches are collected in the callback and the rows are made afterwards. If the
        // enumeration is not available the vector stays empty and the page looks as it does for a
        // category without templates.
        std::vector<VRO::TReportTemplate> templates;
        WithReposView(m_pWizard->GetReposProxy(), L"Reading report templates",
                      [&](VRO::CReposView& view)
                      {
                          VRO::CReportTemplateEnum* list = view.GetReportTemplateEnum();
                          if (!list)
                              return false;
                          VRO::TReportTemplate item;
                          for (bool more = list->GetFirst(item); more; more = list->GetNext(item))
                              if (item.Type == category)
                                  templates.push_back(item);
                          return true;
                      });
        for (const VRO::TReportTemplate& item : templates)
        {
            m_pList->InsertItem(m_pList->GetItemCount(), item.Name.c_str(), kReportImage);
            m_aTemplateIDs.Add(item.ID);
        }
        // Preselecting the first row means a non-empty category always starts with a valid
        // template ID.
        if (m_pList->GetItemCount() > 0)
            m_pList->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    // With no rows, as for None, the list, the description and both labels are hidden together, so
    // no empty controls remain on the page.
    const bool any = m_pList->GetItemCount() > 0;
    for (wxWindow* window :
         {static_cast<wxWindow*>(m_pList), m_pDescription, m_pTemplateLabel, m_pDescriptionLabel})
        if (window)
            window->Show(any);
    if (any)
    {
        m_pList->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
        // Called explicitly so that the description matches the preselected row without relying on
        // a selection event.
        FillDescription();
    }
    // Showing or hiding windows does not rearrange the sizer by itself, so the page is laid out
    // again.
    Layout();
}

// Reads the description from the server at each selection, as just the IDs are kept per row. The
// text is cleared first, so no selection or a failed lookup shows an empty description instead of
// the previous one.
void CReportWizTemplatePg::FillDescription()
{
    m_strDescription.clear();
    const unsigned int id = GetTemplateID();
    if (id != 0)
    {
        VRO::TReportTemplate item;
        bool found = false;
        WithReposView(m_pWizard->GetReposProxy(), L"Reading report templates",
                      [&](VRO::CReposView& view)
                      {
                          VRO::CReportTemplateEnum* list = view.GetReportTemplateEnum();
                          found = list && list->GetByID(id, item);
                          return true;
                      });
        if (found)
            m_strDescription = item.Description.c_str();
    }
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    if (auto* text = dynamic_cast<wxTextCtrl*>(m_pDescription))
        text->ChangeValue(m_strDescription);
}

// Going back is never blocked and keeps the stored template. Going forward looks the selected
// template up again, so one that was deleted after the list was filled is caught here.
bool CReportWizTemplatePg::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    // Cleared before the checks, so that a refused exit leaves no earlier template behind for
    // ShowIssueViewPg and ShowParamsPg to act on.
    m_tTemplate = VRO::TReportTemplate();
    m_tTemplate.ID = 0;
    if (!m_pCategory || m_pCategory->GetSelection() == wxNOT_FOUND)
    {
        Warn(this, L"You must select a template category");
        return false;
    }
    const unsigned int id = GetTemplateID();
    // ID 0 is an error just for a real category. With None it is the expected value, and the page
    // is left with no template stored, which leads to an empty report.
    if (GetTemplateType() != VDB::REPORT_TYPE_NONE && id == 0)
    {
        Warn(this, L"You must select a template");
        return false;
    }
    if (id == 0)
        return true;
    // OFFLINE is the starting value because the callback overwrites it in both branches: if it is
    // still set afterwards, the callback never ran.
    enum
    {
        FOUND,
        OFFLINE,
        NO_LIST,
        MISSING
    } outcome = OFFLINE;
    VRO::TReportTemplate chosen;
    WithReposView(m_pWizard->GetReposProxy(), L"Reading report templates",
                  [&](VRO::CReposView& view)
                  {
                      VRO::CReportTemplateEnum* list = view.GetReportTemplateEnum();
                      if (!list)
                          outcome = NO_LIST;
                      else
                          outcome = list->GetByID(id, chosen) ? FOUND : MISSING;
                      return true;
                  });
    switch (outcome)
    {
    case FOUND:
        m_tTemplate = chosen;
        return true;
    case OFFLINE:
        Warn(this, L"Failed to connect to server");
        return false;
    case NO_LIST:
        Warn(this, L"Failed to enumerate templates");
        return false;
    case MISSING:
        Warn(this, L"The selected template does not exist");
        return false;
    }
    return false;
}

// ---- general page ----

CReportWizGenPg::CReportWizGenPg(CReportWizard* wizard)
    : CWizardPage(wizard, L"ReportWizGenPg", L"Report Details", L"What are the Report Details?"),
      m_pWizard(wizard)
{
}

// The validators tie the edits to the members, and wxFILTER_ASCII restricts both texts to ASCII
// characters.
void CReportWizGenPg::OnCreateControls()
{
    const std::pair<const char*, wxString*> texts[] = {{"edtName", &m_strName},
                                                       {"edtDescription", &m_strDescription}};
    for (const auto& [name, text] : texts)
        if (wxWindow* edit = FindWindow(XRCID(name)))
            edit->SetValidator(wxTextValidator(wxFILTER_ASCII, text));
}

// Each forward entry with a template replaces name and description by the template's, including
// what was typed before going back to the template page. Coming back from a later page keeps the
// typed text, and without a template nothing is overwritten.
bool CReportWizGenPg::OnEnter(CWizard::TDirection direction)
{
    VRO::TReportTemplate chosen;
    if (direction == CWizard::DIRECTION_FORWARD && m_pWizard->GetTemplate(chosen))
    {
        m_strName = chosen.Name.c_str();
        m_strDescription = chosen.Description.c_str();
        // The members alone do not change the edits; this pushes them through the validators.
        TransferDataToWindow();
    }
    return true;
}

bool CReportWizGenPg::OnExit(CWizard::TDirection direction)
{
    // m_strName is the validator's copy, so the window's data must have been transferred before
    // this test sees what was typed.
    if (direction == CWizard::DIRECTION_FORWARD && m_strName.empty())
    {
        Warn(this, L"You must specify a report name");
        return false;
    }
    return true;
}

// Decided anew at each call, since the user may go back and choose another template. Without a
// template both tests are false and the summary follows directly.
CWizardPage* CReportWizGenPg::GetNext()
{
    if (m_pWizard->ShowIssueViewPg())
        return m_pWizard->GetIssueViewPg();
    if (m_pWizard->ShowParamsPg())
        return m_pWizard->GetParamsPg();
    return m_pWizard->GetFarewellPg();
}

// ---- issue view page ----

CReportWizIssueViewPg::CReportWizIssueViewPg(CReportWizard* wizard)
    : CWizardPage(wizard, L"ReportWizIssueViewPg", L"Report Issue View",
                  L"Which issue view should the report use?"),
      m_pWizard(wizard)
{
    // Radio button events are command events and travel up from the buttons, so one binding on the
    // page serves both of them.
    Bind(wxEVT_RADIOBUTTON, &CReportWizIssueViewPg::OnDynamicIssueView, this);
}

CReportWizIssueViewPg::~CReportWizIssueViewPg()
{
    // The page owns the tree object that MakeViewTree returned. Deleting null is harmless if the
    // controls were never created.
    delete m_pTree;
}

void CReportWizIssueViewPg::OnCreateControls()
{
    m_pTree = CIssuePickers::MakeViewTree(this, m_pWizard->GetReposFactory());
    if (wxWindow* tree = m_pTree ? m_pTree->GetTreeWindow() : nullptr)
    {
        CWindow::AttachCtrl(L"lstIssueViews", tree);
        // Matches the initial m_bDynamic of true: a view can be picked only after the other button
        // is chosen.
        tree->Enable(false);
    }
    if (wxWindow* button = FindWindow(XRCID("btnDynamicIssueView")))
        button->SetValidator(wxGenericValidator(&m_bDynamic));
    // Only the dynamic button has a validator; its counterpart is set by hand to the opposite
    // value.
    if (auto* button = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("btnUseThisIssueView"))))
        button->SetValue(!m_bDynamic);
}

void CReportWizIssueViewPg::OnDynamicIssueView(wxCommandEvent&)
{
    // Must come first: the validator updates m_bDynamic only on a transfer, and without it the
    // tree would be switched by the previous choice.
    TransferDataFromWindow();
    if (wxWindow* tree = m_pTree ? m_pTree->GetTreeWindow() : nullptr)
        tree->Enable(!m_bDynamic);
}

// 0 stands for a dynamic view, and is also the answer when there is no tree.
unsigned int CReportWizIssueViewPg::GetIssueViewID() const
{
    if (m_bDynamic)
        return 0;
    return m_pTree ? m_pTree->GetIssueViewID() : 0;
}

bool CReportWizIssueViewPg::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD || m_bDynamic)
        return true;
    // A folder in the tree is not a view. With the fixed choice, a selected folder or a missing
    // tree keeps the user on the page.
    if (m_pTree && !m_pTree->IsFolder())
        return true;
    Warn(this, L"You must select a valid issue view");
    return false;
}

CWizardPage* CReportWizIssueViewPg::GetNext()
{
    if (m_pWizard->ShowParamsPg())
        return m_pWizard->GetParamsPg();
    return m_pWizard->GetFarewellPg();
}

// ---- parameters page ----

CReportWizParamsPg::CReportWizParamsPg(CReportWizard* wizard)
    : CWizardPage(wizard, L"Report Parameters",
                  L"Which fields would you like to include in the report?"),
      m_pWizard(wizard)
{
}

// The control needs no delete here: it is a child window, and wxWidgets destroys children with
// their parent.
CReportWizParamsPg::~CReportWizParamsPg() = default;

bool CReportWizParamsPg::OnEnter(CWizard::TDirection direction)
{
    VRO::TReportTemplate chosen;
    if (direction != CWizard::DIRECTION_FORWARD || !m_pWizard->GetTemplate(chosen))
        return true;
    // The control is rebuilt only for a different template. Going back and returning with template
    // 5 keeps the control and its entries; returning with template 7 replaces it.
    if (chosen.ID != m_nTemplateID)
    {
        if (m_pCtrl)
        {
            wxWindow* old = m_pCtrl->GetWindow();
            // Drops the old sizer, which still refers to the control's window, before that window
            // is destroyed.
            SetSizer(nullptr);
            delete m_pCtrl;
            (void)old;
            m_pCtrl = nullptr;
        }
        m_pCtrl =
            CReportParamsCtrls::Make(chosen.ParamType, this, m_pWizard->GetReposFactory(), false);
        if (m_pCtrl)
        {
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(m_pCtrl->GetWindow(), 1, wxEXPAND);
            SetSizer(sizer);
            m_pCtrl->GetWindow()->SetFocus();
            // A provisional record that only gives the new control its context; ID 0 because
            // nothing has been added yet. OnFinished builds the record that is stored.
            VRO::TReport report;
            report.ID = 0;
            report.IsFolder = false;
            report.ParentID = 0;
            report.Name = m_pWizard->GetGenPg()->GetReportName();
            report.Description = m_pWizard->GetGenPg()->GetDescription();
            report.IssueViewID = m_pWizard->GetIssueViewPg()->GetIssueViewID();
            report.Flags = chosen.Flags;
            report.FileExtension = chosen.FileExtension;
            report.ParamType = chosen.ParamType;
            report.ParamFlags = chosen.ParamFlags;
            report.ExportType = chosen.ExportType;
            m_pCtrl->CreateControls(chosen.ParamType, report, chosen.ID, VCM::CString(), true);
        }
        // Also set when Make returned null, so a template without a control is not tried again at
        // each entry.
        m_nTemplateID = chosen.ID;
    }
    Layout();
    return true;
}

// Back is always allowed; any other direction needs the control's consent. Without a control there
// is nothing to check.
bool CReportWizParamsPg::OnExit(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_BACKWARD || !m_pCtrl)
        return true;
    return m_pCtrl->IsOk();
}

// Mirrors the GetNext overrides of the earlier pages; a change to the page conditions has to be
// made in both directions, or Back would land on a page that Next skipped.
CWizardPage* CReportWizParamsPg::GetPrev()
{
    if (m_pWizard->ShowIssueViewPg())
        return m_pWizard->GetIssueViewPg();
    return m_pWizard->GetGenPg();
}

VCM::CString CReportWizParamsPg::GetParams() const
{
    return m_pCtrl ? m_pCtrl->GetParams() : VCM::CString();
}

VDB::CReportProperties CReportWizParamsPg::GetProperties() const
{
    return m_pCtrl ? m_pCtrl->GetProperties() : VDB::CReportProperties();
}

// ---- farewell page ----

CReportWizFarewellPg::CReportWizFarewellPg(CReportWizard* wizard)
    : CWizardFarewellPage(wizard, L"Completing the Report Wizard",
                          L"The details of the report are shown below"),
      m_pWizard(wizard)
{
}

// Tests in the reverse order of CReportWizGenPg::GetNext, so Back finds the last page that was
// shown.
CWizardPage* CReportWizFarewellPg::GetPrev()
{
    if (m_pWizard->ShowParamsPg())
        return m_pWizard->GetParamsPg();
    if (m_pWizard->ShowIssueViewPg())
        return m_pWizard->GetIssueViewPg();
    return m_pWizard->GetGenPg();
}

// ---- the wizard ----

CReportWizard::CReportWizard(wxWindow* parent, CReposNodeFactory* factory,
                             unsigned int parentFolderID)
    : CWizard(
          parent, L"Report Wizard",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_REPORTS, 2, L"").c_str(),
          L"WizReport", kReportImage, CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_nParentFolderID(parentFolderID)
{
}

CReportWizard::~CReportWizard() = default;

VRO::CReposViewProxy* CReportWizard::GetReposProxy() const
{
    return m_pFactory ? m_pFactory->GetRepos() : nullptr;
}

// Also false before MakePages has created the template page.
bool CReportWizard::GetTemplate(VRO::TReportTemplate& out) const
{
    return m_pTemplatePg && m_pTemplatePg->GetTemplate(out);
}

bool CReportWizard::ShowIssueViewPg() const
{
    VRO::TReportTemplate chosen;
    return GetTemplate(chosen) && VDB::ReportParamTypeNeedsIssueView(chosen.ParamType);
}

bool CReportWizard::ShowParamsPg() const
{
    VRO::TReportTemplate chosen;
    // Parameter type 1 is the one without a parameters page; OnFinished gives the same type to a
    // report made without a template.
    return GetTemplate(chosen) && chosen.ParamType != 1;
}

// Creates the pages once; a second call returns early, so pages made before Run keep their state
// and are not doubled.
void CReportWizard::MakePages()
{
    if (m_pTemplatePg)
        return;
    m_pTemplatePg = new CReportWizTemplatePg(this);
    m_pGenPg = new CReportWizGenPg(this);
    m_pIssueViewPg = new CReportWizIssueViewPg(this);
    m_pParamsPg = new CReportWizParamsPg(this);
    m_pFarewellPg = new CReportWizFarewellPg(this);
    // Links all five pages in a row. The GetNext and GetPrev overrides then skip: a template of
    // parameter type 1 that needs no issue view goes from the details straight to the summary.
    CWizardPage::Chain(m_pTemplatePg, m_pGenPg);
    CWizardPage::Chain(m_pGenPg, m_pIssueViewPg);
    CWizardPage::Chain(m_pIssueViewPg, m_pParamsPg);
    CWizardPage::Chain(m_pParamsPg, m_pFarewellPg);
}

bool CReportWizard::Run()
{
    MakePages();
    return CWizard::Run(m_pTemplatePg);
}

VCM::CString CReportWizard::GetFarewellText()
{
    VRO::TReportTemplate chosen;
    VCM::CString first;
    if (GetTemplate(chosen))
        first.Format(L"A report will be created based on the template '%s'.\n",
                     chosen.Name.c_str());
    else
        first = L"An empty report will be created.\n";
    VCM::CString text;
    text.Format(L"%s\nThe report will be called '%s'\n\nThe description for the report will "
                L"be:\n\n%s",
                first.c_str(), m_pGenPg->GetReportName().c_str(),
                m_pGenPg->GetDescription().c_str());
    return text;
}

// Returns true only if the report was added. Stylesheets are generated before the add, so a
// failure there leaves nothing in the repository.
bool CReportWizard::OnFinished()
{
    VRO::TReport report;
    report.IsFolder = false;
    report.ParentID = m_nParentFolderID;
    report.Name = m_pGenPg->GetReportName();
    report.Description = m_pGenPg->GetDescription();
    // The issue view page may still hold a pick made for an earlier template; the test keeps it
    // out of a report whose template reads no issue view.
    report.IssueViewID = ShowIssueViewPg() ? m_pIssueViewPg->GetIssueViewID() : 0;
    VRO::TReportTemplate chosen;
    const bool withTemplate = GetTemplate(chosen);
    if (withTemplate)
    {
        report.Flags = chosen.Flags;
        report.FileExtension = chosen.FileExtension;
        report.ParamType = chosen.ParamType;
        report.ParamFlags = chosen.ParamFlags;
        report.ExportType = chosen.ExportType;
    }
    else
    {
        report.Flags = 0x40001;
        report.FileExtension = L"HTML Files (*.html)|*.html";
        report.ParamType = 1;
        report.ParamFlags = 0;
        report.ExportType = VDB::TReportRecord::EXPORT_STANDARD;
    }
    report.Params = m_pParamsPg->GetParams();
    report.Props = m_pParamsPg->GetProperties();

    VCM::CString xslt, intermediary;
    bool sheetsOk = true;
    WithReposView(
        GetReposProxy(), L"Reading the template's stylesheets",
        [&](VRO::CReposView& view)
        {
            VRO::CReportTemplateEnum* list = view.GetReportTemplateEnum();
            if (!list)
                return true;
            const unsigned int id = withTemplate ? chosen.ID : 0;
            if (list->GetReportXSLT(id, VCM::CString(), VCM::CString(), false, xslt) != 0)
            {
                LogWarning(L"Failed to generate xslt from template");
                sheetsOk = false;
                return true;
            }
            // The second stylesheet is requested only for the custom intermediary export, as the
            // call stands last in the condition. In other cases intermediary stays empty and the
            // upload loop passes over it.
            if (withTemplate &&
                chosen.ExportType == VDB::TReportRecord::EXPORT_CUSTOM_INTERMEDIARY &&
                list->GetReportXSLT(id, VCM::CString(), VCM::CString(), true, intermediary) != 0)
            {
                LogWarning(L"Failed to generate intermediary xslt from template");
                sheetsOk = false;
            }
            return true;
        });
    if (!sheetsOk)
        return false;

    bool added = false;
    WithReposView(GetReposProxy(), L"Adding report",
                  [&](VRO::CReposView& view)
                  {
                      VRO::CReportEnum* reports = view.GetReportEnum();
                      // A non-zero result means the add failed; added then stays false and
                      // OnFinished reports failure.
                      if (!reports || reports->Add(report) != 0)
                          return false;
                      added = true;
                      // Copied after Add, so GetAddedReport returns the record as it stood once
                      // the call had succeeded.
                      m_tAdded = report;
                      // The report exists: a failed upload is told, never a reason to add it
                      // again.
                      const std::pair<const VCM::CString*, bool> sheets[] = {{&xslt, false},
                                                                             {&intermediary, true}};
                      // The flag selects the slot: false for the main stylesheet, true for the
                      // intermediary one. Empty texts are not uploaded.
                      for (const auto& [text, second] : sheets)
                          if (!text->IsEmpty() &&
                              reports->SetReportXSLT(report.ID, second, *text) != 0)
                              LogWarning(VCM::CString().Format(
                                  second ? L"Failed to upload the intermediary xslt of report '%s'"
                                         : L"Failed to upload the xslt of report '%s'",
                                  report.Name.c_str()));
                      return true;
                  });
    return added;
}

} // namespace TARNIX::VWX
