// The report wizard and the report template wizard against the stateful test server: the
// categories and templates offered, the page flow, the summaries, what Finish adds and
// uploads, and the log lines of failures; and the table that chooses a report's parameter
// control.

#include "VWXReportsTestFixture.h"
#include "vwx/nodes/VWXNodeTypes.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwxreports/VWXReportFolderPropSheet.h"
#include "vwxreports/VWXReportParamsCtrl.h"
#include "vwxreports/VWXReportPropSheet.h"
#include "vwxreports/VWXReportTemplateWizard.h"
#include "vwxreports/VWXReportWizard.h"
#include "vwxreports/VWXReportsNodes.h"
#include "vwxreports/VWXReportsStartup.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Turns the toolkit's text into UTF-8 bytes, a form that the tests can compare with literals and
// that a failure can print.
std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Puts templates and reports into the test server's model, runs a wizard with a script that plays
// the user, and then reads the model and the log to see what Finish did.
class ReportWizardsTest : public CReportsTest
{
protected:
    void SetUp() override { CReportsTest::SetUp(); }
    // The flags, the parameter flags and the file extension are fixed values that differ from
    // those of an empty report. When they turn up in a finished report, they can only have come
    // from the template.
    uint32_t AddTemplate(uint32_t id, uint8_t type, const std::string& name, uint32_t paramType,
                         uint8_t exportType = 2)
    {
        TModelTemplate entry;
        entry.m_nID = id;
        entry.m_nType = type;
        entry.m_strName = name;
        entry.m_strDescription = "about " + name;
        entry.m_nFlags = 0x40;
        entry.m_nParamType = paramType;
        entry.m_nParamFlags = 0x400;
        entry.m_strFileExtension = "CSV Files (*.csv)|*.csv";
        entry.m_nExportType = exportType;
        return m_oModel.Reports().Defs().AddTemplate(entry);
    }
    // A missing control gives an empty list, so a comparison fails with a readable difference
    // instead of a crash. The overload for the list control does the same.
    static std::vector<std::string> Items(wxChoice* choice)
    {
        std::vector<std::string> out;
        for (unsigned int i = 0; choice && i < choice->GetCount(); ++i)
            out.push_back(Utf8(choice->GetString(i)));
        return out;
    }
    static std::vector<std::string> Items(wxListCtrl* list)
    {
        std::vector<std::string> out;
        for (long i = 0; list && i < list->GetItemCount(); ++i)
            out.push_back(Utf8(list->GetItemText(i)));
        return out;
    }
    // Looks a control up by its resource name below the given page. The result is null both when
    // the name is unknown and when the control has another type.
    template <class T>
    static T* Find(wxWindow* page, const char* name)
    {
        return dynamic_cast<T*>(page->FindWindow(XRCID(name)));
    }
    // The page on screen whole, with a screenshot under the name.
    static void Shows(CWizard* wizard, const std::string& name)
    {
        // The picture is taken before the check, so a page with text cut short leaves a screenshot
        // to look at.
        Screenshot(wizard, name);
        EXPECT_EQ("", CutShort(wizard->GetCurrentPage())) << name;
    }
    // The log lines of the test's work, without the connection's.
    std::vector<std::string> LogLines()
    {
        std::vector<std::string> out;
        for (const std::string& line : m_pFrame->Messages())
            if (line.find("Connected to server") == std::string::npos)
                out.push_back(line);
        return out;
    }
    std::optional<TModelReport> ReportNamed(const std::string& name)
    {
        // Takes the first entry of that name, so the tests give their reports different names. The
        // result is a copy and stays as it was when the model changes later.
        for (const TModelReport& entry : m_oModel.Reports().All())
            if (entry.m_strName == name)
                return entry;
        return std::nullopt;
    }
};

// The reports tree's commands open the report windows the family installs: New Report the
// report wizard, New Folder and a folder's Properties the folder sheet, a report's Properties
// its sheet and Create Template From the template wizard; Escape leaves each.
TEST_F(ReportWizardsTest, TheTreesCommandsOpenTheReportWindows)
{
    // The rights are set before the connection is made; the commands below are enabled, as
    // OnTreeUpdateUI has to confirm, under the rights given here.
    m_oModel.Reports().SetRootRights(0x8 | 0x40 | 0x80);
    TModelReport folder;
    folder.m_strName = "Shared";
    folder.m_bFolder = true;
    m_oModel.Reports().Add(folder);
    TModelReport report;
    report.m_strName = "weekly";
    report.m_nRights = 0xff;
    m_oModel.Reports().Add(report);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CReportsNodePtr root = repos->GetReportsNode();
    ASSERT_TRUE(root.IsOk());
    // Loads the root's children, which the loop below then looks through.
    root->Refresh(0, true, false);
    CNode* shared = nullptr;
    CNode* weekly = nullptr;
    for (int i = 0; i < root->GetChildren().GetSize(); ++i)
    {
        // A child with any name other than "Shared" is taken for the weekly report. That holds
        // because the model was given just these two entries.
        CNode* child = root->GetChildren()[i].GetNode();
        (Utf8(child->GetTreeTxt().c_str()) == "Shared" ? shared : weekly) = child;
    }
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(weekly, nullptr);
    std::string shown;
    // Called while a dialog runs modally. It notes which kind of window opened and leaves it by
    // Escape; a dialog of another kind is not touched, so the name stays empty and the comparison
    // fails.
    m_fScript = [&](wxDialog* dialog)
    {
        if (dynamic_cast<CReportWizard*>(dialog))
            shown = "wizard";
        else if (dynamic_cast<CReportFolderPropSheet*>(dialog))
            shown = "folder sheet";
        else if (dynamic_cast<CReportPropSheet*>(dialog))
            shown = "report sheet";
        else if (dynamic_cast<CReportTemplateWizard*>(dialog))
            shown = "template wizard";
        else
            return;
        // Escape, as the window's focused control hands it on, once the window is on screen.
        if (PumpUntil([&] { return dialog->IsShownOnScreen(); }))
        {
            wxWindow* focus = wxWindow::FindFocus();
            // The focus may still be in another window, such as the main frame. The key then goes
            // to the dialog itself, since it would otherwise not reach the window under test.
            wxWindow* target = focus && wxGetTopLevelParent(focus) == dialog ? focus : dialog;
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            escape.SetEventObject(target);
            target->GetEventHandler()->ProcessEvent(escape);
        }
        // If Escape did not close the window, it is ended here so that the modal loop returns and
        // the remaining commands are still tried.
        if (!PumpUntil([&] { return !dialog->IsModal(); }))
            dialog->EndModal(wxID_CANCEL);
    };
    struct TCase
    {
        CNode* node;
        unsigned int command;
        const char* window;
    };
    // Properties appears twice because the node decides the window: a folder opens the folder
    // sheet, a report its own.
    for (const TCase& c : {TCase{root.GetNode(), RPT_CMD_NEW_REPORT, "wizard"},
                           TCase{root.GetNode(), RPT_CMD_NEW_FOLDER, "folder sheet"},
                           TCase{shared, RPT_CMD_PROPERTIES, "folder sheet"},
                           TCase{weekly, RPT_CMD_PROPERTIES, "report sheet"},
                           TCase{weekly, RPT_CMD_NEW_TEMPLATE, "template wizard"}})
    {
        // Cleared for each command, so a command that opens nothing cannot pass with the window of
        // the one before.
        shown.clear();
        // A command the tree shows as disabled could not be chosen by a user, so it has to be
        // enabled before it is run.
        ASSERT_TRUE(c.node->OnTreeUpdateUI(c.command)) << c.window;
        c.node->OnTreeCmd(c.command, CPerspectivePtr());
        EXPECT_EQ(shown, c.window) << c.command;
    }
}

TEST_F(ReportWizardsTest, AnEmptyReportGoesTemplateDetailsSummary)
{
    // The access rights decide which categories are offered. With this value "Task Report" leads
    // the list; with 0x2 the issue categories remain without it, and with 0 "General Report" and
    // "None" are left, as the other tests show.
    m_oModel.SetReposAccess(m_nRepos, 0x4000002);
    AddTemplate(3, 4, "Tasks", 1);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    // The 7 is the ID of the folder the report goes into, found again as the parent of the added
    // report.
    CReportWizard wizard(m_pFrame, factory, 7);
    bool finished = false;
    // The script runs inside Run, while the wizard is modal, so it has to end the wizard itself,
    // here with Finish.
    m_fScript = [&](wxDialog*)
    {
        CReportWizTemplatePg* first = wizard.GetTemplatePg();
        ASSERT_EQ(wizard.GetCurrentPage(), first);
        wxChoice* category = first->GetCategoryChoice();
        EXPECT_EQ(Items(category),
                  (std::vector<std::string>{"Task Report", "Issue Report", "Issue Trend Report",
                                            "General Report", "None"}));
        EXPECT_EQ(0, category->GetSelection());
        EXPECT_EQ(Items(first->GetTemplateList()), (std::vector<std::string>{"Tasks"}));
        Shows(&wizard, "report-wizard-template");
        // Row 4 is "None". Setting the selection from code sends no event, so the choice event is
        // built and processed by hand; without it the page would go on showing the first
        // category's templates.
        category->SetSelection(4);
        wxCommandEvent event(wxEVT_CHOICE, category->GetId());
        event.SetEventObject(category);
        category->GetEventHandler()->ProcessEvent(event);
        EXPECT_FALSE(first->GetTemplateList()->IsShown());
        EXPECT_FALSE(Find<wxWindow>(first, "stcDescription")->IsShown());
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetGenPg());
        Shows(&wizard, "report-wizard-details");
        // Next without a name has to keep the page and put up one message box, whose text the
        // fixture has collected.
        wizard.DoNext();
        EXPECT_EQ(m_aBoxes, (std::vector<std::string>{"You must specify a report name"}));
        Find<wxTextCtrl>(wizard.GetGenPg(), "edtName")->ChangeValue("Audit");
        Find<wxTextCtrl>(wizard.GetGenPg(), "edtDescription")->ChangeValue("who did what");
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetFarewellPg());
        // The summary is compared as a whole, line breaks included, because its first sentence and
        // the description part depend on what the user chose.
        EXPECT_EQ("An empty report will be created.\n\nThe report will be called 'Audit'\n\nThe "
                  "description for the report will be:\n\nwho did what",
                  Utf8(wizard.GetFarewellPg()->GetTextCtrl()->GetValue()));
        Shows(&wizard, "report-wizard-summary-empty");
        // Going back from the summary and forward again must leave the typed name and description
        // as they were; the added report below carries the name.
        wizard.DoBack();
        EXPECT_EQ(wizard.GetCurrentPage(), wizard.GetGenPg());
        wizard.DoNext();
        wizard.DoFinish();
        // Taken inside the script, right after Finish, to show that Finish itself ended the wizard
        // rather than something after it.
        finished = !wizard.IsModal();
    };
    EXPECT_TRUE(wizard.Run());
    EXPECT_TRUE(finished);
    const std::optional<TModelReport> added = ReportNamed("Audit");
    ASSERT_TRUE(added);
    EXPECT_EQ(7u, added->m_nParent);
    EXPECT_FALSE(added->m_bFolder);
    // Without a template these values are the wizard's own defaults. They differ from what
    // AddTemplate sets: the extension is HTML here and CSV there.
    EXPECT_EQ(0x40001u, added->m_nFlags);
    EXPECT_EQ("HTML Files (*.html)|*.html", added->m_strFileExtension);
    EXPECT_EQ(1, added->m_nParamType);
    EXPECT_EQ(2, added->m_nExportType);
    EXPECT_EQ(0u, added->m_nIssueView);
    // The stylesheet of "no template", uploaded; no intermediary one.
    EXPECT_EQ(m_oModel.Reports().GetXSLT(added->m_nID, false),
              CPeerReportDefs::BuiltXSLT(0, "", "", false));
    EXPECT_FALSE(m_oModel.Reports().GetXSLT(added->m_nID, true));
}

TEST_F(ReportWizardsTest, ATemplateFillsTheDetailsAndDecidesThePages)
{
    m_oModel.SetReposAccess(m_nRepos, 0x2);
    // The trend's new report counts the issues raised.
    const uint32_t type = m_oModel.AddIssueType("Defect", "DEF-%d");
    // The state is made first, as the inner call, because the action needs its ID as the state it
    // leads to.
    m_oModel.AddIssueAction(type, "Raise", 0, m_oModel.AddIssueState(type, "Open"));
    // The IDs are added out of order, 5 before 2, so the list "Trend", "Changes" shows that the
    // page sorts by ID and not by arrival. Template 9 is of another type and must not appear among
    // the general ones.
    AddTemplate(5, 1, "Changes", 256, 1);
    AddTemplate(2, 1, "Trend", 32);
    AddTemplate(9, 2, "Bugs", 1);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportWizard wizard(m_pFrame, factory, 0);
    m_fScript = [&](wxDialog*)
    {
        CReportWizTemplatePg* first = wizard.GetTemplatePg();
        wxChoice* category = first->GetCategoryChoice();
        EXPECT_EQ(Items(category), (std::vector<std::string>{"Issue Report", "Issue Trend Report",
                                                             "General Report", "None"}));
        // With no task category in this list, row 2 is "General Report"; with task rights it would
        // be row 3.
        category->SetSelection(2);
        wxCommandEvent event(wxEVT_CHOICE, category->GetId());
        event.SetEventObject(category);
        category->GetEventHandler()->ProcessEvent(event);
        // By ID, the first selected and described.
        EXPECT_EQ(Items(first->GetTemplateList()), (std::vector<std::string>{"Trend", "Changes"}));
        EXPECT_EQ("about Trend", Utf8(Find<wxTextCtrl>(first, "edtDescription")->GetValue()));

        // Type 32 reads an issue view: template, details, issue view, parameters, summary.
        wizard.DoNext();
        EXPECT_EQ("Trend", Utf8(Find<wxTextCtrl>(wizard.GetGenPg(), "edtName")->GetValue()));
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetIssueViewPg());
        Shows(&wizard, "report-wizard-issue-view");
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetParamsPg());
        Shows(&wizard, "report-wizard-parameters");
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetFarewellPg());
        // Four steps lead from the summary through the parameters, the issue view and the details
        // to the template page, the same pages as on the way there.
        wizard.DoBack();
        wizard.DoBack();
        wizard.DoBack();
        wizard.DoBack();
        ASSERT_EQ(wizard.GetCurrentPage(), first);

        // Type 256 does not: details, parameters, summary; the typed name gives way again.
        first->GetTemplateList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wizard.DoNext();
        EXPECT_EQ("Changes", Utf8(Find<wxTextCtrl>(wizard.GetGenPg(), "edtName")->GetValue()));
        // A name typed on the details page replaces the template's for the report, while the
        // summary still names the template itself as "Changes".
        Find<wxTextCtrl>(wizard.GetGenPg(), "edtName")->ChangeValue("Weekly changes");
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetParamsPg());
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetFarewellPg());
        EXPECT_EQ("A report will be created based on the template 'Changes'.\n\nThe report will "
                  "be called 'Weekly changes'\n\nThe description for the report will be:\n\n"
                  "about Changes",
                  Utf8(wizard.GetFarewellPg()->GetTextCtrl()->GetValue()));
        Shows(&wizard, "report-wizard-summary-template");
        // The page before the summary is the parameters page, so the issue view is passed over on
        // the way back as well.
        wizard.DoBack();
        EXPECT_EQ(wizard.GetCurrentPage(), wizard.GetParamsPg());
        wizard.DoNext();
        wizard.DoFinish();
    };
    EXPECT_TRUE(wizard.Run());
    const std::optional<TModelReport> added = ReportNamed("Weekly changes");
    ASSERT_TRUE(added);
    // These values were given to template 5 by AddTemplate and have to arrive unchanged in the
    // report.
    EXPECT_EQ(0x40u, added->m_nFlags);
    EXPECT_EQ("CSV Files (*.csv)|*.csv", added->m_strFileExtension);
    EXPECT_EQ(256, added->m_nParamType);
    EXPECT_EQ(0x400u, added->m_nParamFlags);
    EXPECT_EQ(1, added->m_nExportType);
    EXPECT_EQ(m_oModel.Reports().GetXSLT(added->m_nID, false),
              CPeerReportDefs::BuiltXSLT(5, "", "", false));
    // Template 5 was added with export type 1, and its second stylesheet is uploaded as well. The
    // empty report, with export type 2, has just the main one.
    EXPECT_EQ(m_oModel.Reports().GetXSLT(added->m_nID, true),
              CPeerReportDefs::BuiltXSLT(5, "", "", true));
}

TEST_F(ReportWizardsTest, TheParameterControlIsKeptForTheSameTemplateOnly)
{
    AddTemplate(5, 1, "Changes", 256);
    AddTemplate(6, 1, "Items", 512);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportWizard wizard(m_pFrame, factory, 0);
    m_fScript = [&](wxDialog* dialog)
    {
        CReportWizTemplatePg* first = wizard.GetTemplatePg();
        wxChoice* category = first->GetCategoryChoice();
        // Counted from the end, where "General Report" stands just before "None", so the line
        // holds whatever categories the rights put in front.
        category->SetSelection(static_cast<int>(category->GetCount()) - 2); // "General Report"
        wxCommandEvent event(wxEVT_CHOICE, category->GetId());
        event.SetEventObject(category);
        category->GetEventHandler()->ProcessEvent(event);
        ASSERT_EQ(Items(first->GetTemplateList()), (std::vector<std::string>{"Changes", "Items"}));
        // Two steps reach the parameters, over the details page, because type 256 has no issue
        // view in between.
        wizard.DoNext();
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetParamsPg());
        CReportParamsCtrlBase* made = wizard.GetParamsPg()->GetControl();
        ASSERT_NE(made, nullptr);
        // A new control starts with the default columns of its type. Type 512 gives other columns
        // further down, although the two types share one control class.
        EXPECT_EQ("[changeid,user,date,description]", Utf8(made->GetParams().c_str()));
        Shows(&wizard, "report-wizard-changeset-parameters");
        // The same template again: the same control with what it holds.
        wizard.DoBack();
        wizard.DoBack();
        wizard.DoNext();
        wizard.DoNext();
        // The pointers are compared, not the texts: a control built anew would show the same
        // defaults but would have lost what the user had entered.
        EXPECT_EQ(made, wizard.GetParamsPg()->GetControl());
        // Another template: a new control with that template's defaults.
        wizard.DoBack();
        wizard.DoBack();
        first->GetTemplateList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wizard.DoNext();
        wizard.DoNext();
        CReportParamsCtrlBase* other = wizard.GetParamsPg()->GetControl();
        ASSERT_NE(other, nullptr);
        // The text is compared here, because the new control might be placed at the old one's
        // address and the pointers would then prove nothing.
        EXPECT_EQ("[changeid,description,files]", Utf8(other->GetParams().c_str()));
        // Cancel ends the wizard without a report, and so Run returns false.
        dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_FALSE(wizard.Run());
}

TEST_F(ReportWizardsTest, FinishFailuresKeepTheWizardOpenOrWarnOfTheUploads)
{
    m_oModel.SetReposAccess(m_nRepos, 0);
    AddTemplate(5, 1, "Changes", 1);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    // Makes the server fail to build the template's stylesheet, the step that has to succeed
    // before a report can be added.
    m_oModel.Reports().Defs().SetTemplateXSLTResult(1, false);
    {
        CReportWizard wizard(m_pFrame, factory, 0);
        m_fScript = [&](wxDialog* dialog)
        {
            wxChoice* category = wizard.GetTemplatePg()->GetCategoryChoice();
            EXPECT_EQ(Items(category), (std::vector<std::string>{"General Report", "None"}));
            // "General Report" comes first under these rights and its one template is already
            // selected, so the script can go on without choosing.
            wizard.DoNext();
            wizard.DoNext();
            wizard.DoFinish();
            // After a failed Finish the wizard has to stay open so that the user can try again or
            // cancel; the script cancels it.
            EXPECT_TRUE(wizard.IsModal());
            dialog->EndModal(wxID_CANCEL);
        };
        EXPECT_FALSE(wizard.Run());
    }
    // The stylesheet failed before the report was added, so nothing may be left in the model.
    EXPECT_FALSE(ReportNamed("Changes"));
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"warning: Failed to generate xslt from template"}));

    // The report is added even when an upload fails; the log names it.
    m_oModel.Reports().Defs().SetTemplateXSLTResult(0, false);
    // Now the stylesheet is built but storing it fails. The report exists by then, so Finish
    // closes the wizard and Run returns true.
    m_oModel.Reports().SetStoreXSLTResult(4);
    {
        CReportWizard wizard(m_pFrame, factory, 0);
        m_fScript = [&](wxDialog*)
        {
            wizard.DoNext();
            wizard.DoNext();
            wizard.DoFinish();
        };
        EXPECT_TRUE(wizard.Run());
    }
    EXPECT_TRUE(ReportNamed("Changes"));
    // The warning of the first wizard is still in the log, so the new one is looked for at its
    // end.
    EXPECT_EQ(LogLines().back(), "warning: Failed to upload the xslt of report 'Changes'");
}

TEST_F(ReportWizardsTest, NamesTakeOnlyAsciiKeystrokes)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportWizard wizard(m_pFrame, factory, 0);
    m_fScript = [&](wxDialog* dialog)
    {
        wxChoice* category = wizard.GetTemplatePg()->GetCategoryChoice();
        // The last row is "None", whatever the rights, and leads to the details page without a
        // template. No event is sent, because the script does not look at the template page again.
        category->SetSelection(static_cast<int>(category->GetCount()) - 1);
        wizard.DoNext();
        for (const char* field : {"edtName", "edtDescription"})
        {
            auto* text = Find<wxTextCtrl>(wizard.GetGenPg(), field);
            ASSERT_NE(text, nullptr);
            // The filter is looked at directly, since text set from code does not pass through the
            // key events that it works on.
            auto* filter = dynamic_cast<wxTextValidator*>(text->GetValidator());
            ASSERT_NE(filter, nullptr) << field;
            EXPECT_TRUE(filter->HasFlag(wxFILTER_ASCII));
            // IsValid returns an error message, so an empty string means that the text is
            // accepted.
            EXPECT_TRUE(filter->IsValid(L"Weekly report 1").empty());
            EXPECT_FALSE(filter->IsValid(L"R\u00e9sum\u00e9").empty());
        }
        dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_FALSE(wizard.Run());
}

TEST_F(ReportWizardsTest, ATemplateIsMadeFromAReport)
{
    // The report exists twice: in the server's model, which holds its stylesheets, and further
    // down as the record handed to the wizard. Both carry the same ID, by which the wizard's
    // template gets the right sheets.
    TModelReport source;
    source.m_strName = "Changes";
    source.m_strDescription = "what changed";
    source.m_nParamType = 256;
    source.m_nFlags = 0x1 | 0x1000000;
    source.m_nExportType = 1;
    source.m_strFileExtension = "CSV Files (*.csv)|*.csv";
    const uint32_t id = m_oModel.Reports().Add(source);
    // Two different texts, so that a template with its sheets exchanged would be noticed.
    m_oModel.Reports().SetXSLT(id, false, "main sheet");
    m_oModel.Reports().SetXSLT(id, true, "second sheet");
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    VRO::TReport report;
    report.ID = id;
    report.Name = L"Changes";
    report.Description = L"what changed";
    report.ParamType = 256;
    report.Flags = 0x1 | 0x1000000;
    report.ExportType = VDB::TReportRecord::EXPORT_CUSTOM_INTERMEDIARY;
    report.FileExtension = L"CSV Files (*.csv)|*.csv";

    // The first Finish is to be refused; the script sets the result back to 0 before it tries
    // again.
    m_oModel.Reports().Defs().SetAddTemplateResult(4);
    CReportTemplateWizard wizard(m_pFrame, factory->GetRepos(), report);
    m_fScript = [&](wxDialog*)
    {
        auto* category = Find<wxChoice>(wizard.GetGenPg(), "cmbType");
        EXPECT_EQ(Items(category),
                  (std::vector<std::string>{"General", "Task", "Issue", "Issue Trend"}));
        EXPECT_EQ(2, category->GetSelection()); // "Issue" wins over "Task"
        Shows(&wizard, "template-wizard-details");
        wizard.DoNext();
        auto* type = Find<wxComboBox>(wizard.GetParamTypePg(), "cmbParamType");
        // The type is chosen from the report's own parameter type, 256, and does not have to be
        // picked again.
        EXPECT_EQ("Changeset", Utf8(type->GetStringSelection()));
        // Fifteen rows: "None" and the fourteen types with a parameter control, which the last
        // test of this file lists.
        EXPECT_EQ(15u, type->GetCount());
        Shows(&wizard, "template-wizard-parameter-type");
        wizard.DoNext();
        CReportTemplateParamFlagsCtrl* list = wizard.GetParamFlagsPg()->GetList();
        std::vector<std::string> items;
        for (unsigned int i = 0; i < list->GetCount(); ++i)
        {
            items.push_back(Utf8(list->GetString(i)));
            // The page starts with every box ticked, so a user takes away what the template should
            // not offer.
            EXPECT_TRUE(list->IsChecked(i));
        }
        EXPECT_EQ(items, (std::vector<std::string>{
                             "ChangeID - (changeid)", "User - (user)", "Date - (date)",
                             "Time - (time)", "Stream - (stream)", "Client - (client)",
                             "Description - (description)", "Is Merge - (ismerge)"}));
        Shows(&wizard, "template-wizard-parameters");
        list->Check(5, false);
        list->Check(7, false);
        // Each ticked box adds one bit. Eight boxes less the two just cleared, rows 5 and 7, leave
        // six, and 0x6cc0 has six bits set.
        EXPECT_EQ(0x6cc0u, wizard.GetParamFlagsPg()->GetParamFlags());
        // Back and forward with the same type keeps the ticks.
        wizard.DoBack();
        wizard.DoNext();
        // The list pointer from before is used on purpose: the page keeps its control as long as
        // the type stays the same, so the cleared box is still clear.
        EXPECT_FALSE(list->IsChecked(5));
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetFarewellPg());
        EXPECT_EQ("The template will be called 'Changes'\nThe template will have the "
                  "Description:\n\n'what changed'\n\nThe template will be categorized with the "
                  "issue reports.\n",
                  Utf8(wizard.GetFarewellPg()->GetTextCtrl()->GetValue()));
        Shows(&wizard, "template-wizard-summary");
        // Refused: a warning line, the wizard stays; then accepted.
        wizard.DoFinish();
        // A refused template must not cost the user the entries, so the wizard stays modal and the
        // second Finish uses them as they stand.
        EXPECT_TRUE(wizard.IsModal());
        m_oModel.Reports().Defs().SetAddTemplateResult(0);
        wizard.DoFinish();
    };
    EXPECT_TRUE(wizard.Run());
    // One line for each try, in order: the refusal stays in the log when the second try succeeds.
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"warning: Failed to generate template for report 'Changes'",
                                        "info: Generated template for report 'Changes'"}));
    // Exactly one template is expected, so the refused try must not have left one behind.
    const std::vector<TModelTemplate> templates = m_oModel.Reports().Defs().Templates();
    ASSERT_EQ(1u, templates.size());
    const TModelTemplate& made = templates[0];
    EXPECT_EQ(2, made.m_nType);
    EXPECT_EQ("Changes", made.m_strName);
    EXPECT_EQ("what changed", made.m_strDescription);
    EXPECT_EQ(256u, made.m_nParamType);
    // The same value the flags page gave after the two boxes were cleared, so the ticks reach the
    // server.
    EXPECT_EQ(0x6cc0u, made.m_nParamFlags);
    EXPECT_EQ(0x1u | 0x1000000u, made.m_nFlags);
    EXPECT_EQ("CSV Files (*.csv)|*.csv", made.m_strFileExtension);
    EXPECT_EQ(2, made.m_nExportType);
    // Both sheets have to arrive, each in its own place.
    EXPECT_EQ("main sheet", made.m_strXSLT);
    EXPECT_EQ("second sheet", made.m_strIntermediaryXSLT);
}

TEST_F(ReportWizardsTest, ATemplateOfNoParametersSkipsTheFlagsPage)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    VRO::TReport report;
    // A report with default values is enough here, since the wizard reads its name and type from
    // the record and needs the ID for the stylesheet.
    report.ID = m_oModel.Reports().Add(TModelReport{});
    report.Name = L"Plain";
    m_oModel.Reports().SetXSLT(report.ID, false, "sheet");
    CReportTemplateWizard wizard(m_pFrame, factory->GetRepos(), report);
    m_fScript = [&](wxDialog*)
    {
        // With no category flag set on the record, the choice falls to the first row, "General".
        EXPECT_EQ(0, Find<wxChoice>(wizard.GetGenPg(), "cmbType")->GetSelection());
        wizard.DoNext();
        EXPECT_EQ(
            "None",
            Utf8(Find<wxComboBox>(wizard.GetParamTypePg(), "cmbParamType")->GetStringSelection()));
        // The type "None" has no flags to tick, so this one step leads from the parameter type to
        // the summary.
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetFarewellPg());
        EXPECT_EQ("The template will be called 'Plain'\nThe template will not have a "
                  "description.\nThe template will be categorized with the general reports.\n",
                  Utf8(wizard.GetFarewellPg()->GetTextCtrl()->GetValue()));
        // The skipped page must be left out on the way back too, or the user would land on an
        // empty list.
        wizard.DoBack();
        EXPECT_EQ(wizard.GetCurrentPage(), wizard.GetParamTypePg());
        wizard.DoNext();
        wizard.DoFinish();
    };
    EXPECT_TRUE(wizard.Run());
    const std::vector<TModelTemplate> templates = m_oModel.Reports().Defs().Templates();
    ASSERT_EQ(1u, templates.size());
    // No flags page was shown, so the flags stay 0. The type "None" is stored as 1, not 0, and the
    // second sheet stays empty because the report was given a main one alone.
    EXPECT_EQ(0u, templates[0].m_nParamFlags);
    EXPECT_EQ(1u, templates[0].m_nParamType);
    EXPECT_EQ("", templates[0].m_strIntermediaryXSLT);
}

TEST(ReportParamsCtrlsTest, EveryTypeHasOneClassAndOthersNone)
{
    // Each type is a single bit, from 2 up to 0x4000. Neighbouring types may share a class: both
    // changeset types, 256 and 512, use CReportChangesetParamsCtrl.
    const std::pair<unsigned int, const char*> rows[] = {
        {2, "CReportStateParamsCtrl"},
        {4, "CReportStateParamsCtrl"},
        {8, "CReportStateParamsCtrl"},
        {16, "CReportStateParamsCtrl"},
        {32, "CReportActionTrendParamsCtrl"},
        {64, "CReportUserActionTrendParamsCtrl"},
        {128, "CReportStateDistributionParamsCtrl"},
        {256, "CReportChangesetParamsCtrl"},
        {512, "CReportChangesetParamsCtrl"},
        {1024, "CReportUserChangesetParamsCtrl"},
        {2048, "CReportUserChangesetParamsCtrl"},
        {4096, "CReportRlsNoteChangesetParamsCtrl"},
        {8192, "CReportRlsNoteChangesetParamsCtrl"},
        {0x4000, "CReportRlsNoteIssueParamsCtrl"},
    };
    for (const auto& [type, name] : rows)
    {
        // Find gives the table row, which exists before a maker is set, so the class names can be
        // checked without creating a window.
        const CReportParamsCtrls::TRow* row = CReportParamsCtrls::Find(type);
        ASSERT_NE(row, nullptr) << type;
        EXPECT_EQ(std::string(name), row->m_pszClass);
    }
    // The lookup needs the exact value and does not test bits: 3 contains the bit of type 2 and
    // still finds nothing. Type 1 stands for no parameters, and 0x8000 is one bit past the last
    // row.
    for (unsigned int type : {1u, 0u, 3u, 0x8000u})
    {
        EXPECT_EQ(CReportParamsCtrls::Find(type), nullptr) << type;
        // An unknown type gives null here as well, so a caller has to be ready for a report
        // without a control.
        EXPECT_EQ(CReportParamsCtrls::Make(type, nullptr, nullptr, false), nullptr);
    }
    // A row without a maker makes nothing; a maker is called with the host's read-only flag.
    EXPECT_EQ(CReportParamsCtrls::Make(256, nullptr, nullptr, true), nullptr);
    bool readOnly = false;
    // The maker is set on the shared service, where the static Make finds it. It returns null
    // because the test needs just the flag, not a window.
    VWX::Services().Get<VWX::CReportParamsCtrls>().SetMaker(
        256,
        [&](wxWindow*, CReposNodeFactory*, bool flag)
        {
            readOnly = flag;
            return nullptr;
        });
    EXPECT_TRUE(CReportParamsCtrls::HasMaker(256));
    // The result is not used. The call is there to carry the fourth argument, true, through to the
    // maker, which changes the flag from its starting value of false.
    CReportParamsCtrls::Make(256, nullptr, nullptr, true);
    EXPECT_TRUE(readOnly);
}

} // namespace
} // namespace TARNIX::TEST
