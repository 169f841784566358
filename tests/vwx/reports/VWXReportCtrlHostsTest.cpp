// The parameter controls in their two hosts against the stateful test server: a report made
// from a template of each parameter type through the report wizard stores the text its
// control wrote, and the report sheet opened on that report shows the same control, which
// gives the stored text back (also read-only); and the controls' Preview, from a template and
// from a stored report, with the log line of each failure.

#include "VWXReportsTestFixture.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vwx/nodes/VWXNodeTypes.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwxreports/VWXReportPropSheet.h"
#include "vwxreports/VWXReportStateParamsCtrl.h"
#include "vwxreports/VWXReportWizard.h"
#include "vwxreports/VWXReportsNodeTypes.h"
#include "vwxreports/VWXReportsNodes.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

std::string HostText(const wxString& text)
{
    return std::string(text.utf8_str());
}

class ReportCtrlHostsTest : public CReportsTest
{
protected:
    void SetUp() override
    {
        CReportsTest::SetUp();
        m_oModel.SetReposAccess(m_nRepos, 0x2);
        const uint32_t defect = m_oModel.AddIssueType("Defect", "DEF-%d");
        const uint32_t task = m_oModel.AddIssueType("Task", "TSK-%d");
        const uint32_t open = m_oModel.AddIssueState(defect, "Open");
        m_oModel.AddIssueAction(defect, "Raise", 0, open);
        m_oModel.AddIssueAction(defect, "Fix", open, open);
        m_oModel.AddIssueAction(task, "Create", 0, m_oModel.AddIssueState(task, "Todo"));
        // With display fields a new report's columns come back whole (without one the
        // issue field value row is written as issuefield-0, which reads back as nothing).
        const std::pair<uint32_t, uint32_t> display[] = {
            {defect, m_oModel.AddIssueField(defect, "Summary", 0)},
            {task, m_oModel.AddIssueField(task, "Note", 0)}};
        m_oModel.AddIssueField(defect, "Severity", 3);
        for (TModelIssueType type : m_oModel.GetIssueTypes())
            for (const auto& [id, field] : display)
                if (type.m_nID == id)
                {
                    type.m_nDisplayField = field;
                    m_oModel.ModifyIssueType(type);
                }
        m_oModel.AddUser("bob", "secret");
    }
    uint32_t AddTemplate(uint32_t id, const std::string& name, uint32_t paramType)
    {
        TModelTemplate entry;
        entry.m_nID = id;
        entry.m_nType = 1;
        entry.m_strName = name;
        entry.m_strDescription = "about " + name;
        entry.m_nParamType = paramType;
        entry.m_nParamFlags = 0xFFFFFFFFu;
        entry.m_nExportType = 2;
        return m_oModel.Reports().Defs().AddTemplate(entry);
    }
    // The wizard on its parameters page for the template in row `row` of the general
    // templates; false when the page was not reached.
    static bool ToParams(CReportWizard& wizard, long row)
    {
        CReportWizTemplatePg* first = wizard.GetTemplatePg();
        wxChoice* category = first->GetCategoryChoice();
        category->SetSelection(static_cast<int>(category->GetCount()) - 2); // "General Report"
        wxCommandEvent event(wxEVT_CHOICE, category->GetId());
        event.SetEventObject(category);
        category->GetEventHandler()->ProcessEvent(event);
        first->GetTemplateList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        for (int step = 0; step < 4 && wizard.GetCurrentPage() != wizard.GetParamsPg(); ++step)
            wizard.DoNext();
        return wizard.GetCurrentPage() == wizard.GetParamsPg();
    }
    std::optional<TModelReport> ReportNamed(const std::string& name)
    {
        for (const TModelReport& entry : m_oModel.Reports().All())
            if (entry.m_strName == name)
                return entry;
        return std::nullopt;
    }
    static void Press(wxWindow* page, const char* name)
    {
        wxWindow* button = page->FindWindow(XRCID(name));
        ASSERT_NE(button, nullptr) << name;
        wxCommandEvent event(wxEVT_BUTTON, XRCID(name));
        event.SetEventObject(button);
        page->GetEventHandler()->ProcessEvent(event);
    }
    static int FloatingFrames()
    {
        int count = 0;
        for (wxWindow* top : wxTopLevelWindows)
            if (dynamic_cast<CFloatingFrame*>(top) && !top->IsBeingDeleted())
                ++count;
        return count;
    }
    // The message of a new report's control that refuses to go on as it starts.
    static const char* Refusal(uint32_t type)
    {
        if (type == 64)
            return "You must select one or more users to include in the report";
        if (type == 128)
            return "You must select one or more states to include in the report";
        return nullptr;
    }
    std::vector<std::string> Warnings(const char* text)
    {
        std::vector<std::string> out;
        for (const std::string& line : m_pFrame->Messages())
            if (line.find(text) != std::string::npos)
                out.push_back(line);
        return out;
    }
};

// Every type whose new report the wizard can finish without further choices: the control the
// wizard shows is whole, its text is what the report stores, and the sheet on that report, in
// both modes, shows a control of the type that writes the stored text again and saves it
// unchanged.
TEST_F(ReportCtrlHostsTest, TheWizardStoresTheControlsTextAndTheSheetGivesItBack)
{
    const uint32_t types[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};
    uint32_t id = 10;
    for (uint32_t type : types)
        AddTemplate(id++, "T" + std::to_string(type), type);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    long row = 0;
    for (uint32_t type : types)
    {
        SCOPED_TRACE(type);
        const std::string name = "T" + std::to_string(type);
        std::string written;
        CReportWizard wizard(m_pFrame, factory, 0);
        m_fScript = [&](wxDialog* dialog)
        {
            if (!ToParams(wizard, row))
            {
                ADD_FAILURE() << "no parameters page";
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            CReportParamsCtrlBase* ctrl = wizard.GetParamsPg()->GetControl();
            if (!ctrl)
            {
                ADD_FAILURE() << "no control";
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            EXPECT_FALSE(ctrl->IsReadOnly());
            Pump();
            EXPECT_EQ("", CutShort(ctrl->GetWindow()));
            Screenshot(&wizard, "report-wizard-params-" + std::to_string(type));
            written = HostText(ctrl->GetParams().c_str());
            if (Refusal(type))
            {
                // Nobody to trend or no state to count: the control's check keeps the page.
                wizard.DoNext();
                EXPECT_EQ(wizard.GetCurrentPage(), wizard.GetParamsPg());
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            for (int step = 0; step < 3 && wizard.GetCurrentPage() != wizard.GetFarewellPg();
                 ++step)
                wizard.DoNext();
            EXPECT_EQ(wizard.GetCurrentPage(), wizard.GetFarewellPg());
            wizard.DoFinish();
        };
        EXPECT_EQ(wizard.Run(), Refusal(type) == nullptr);
        ++row;
        if (const char* refusal = Refusal(type))
        {
            EXPECT_EQ(m_aBoxes, std::vector<std::string>{refusal});
            m_aBoxes.clear();
            EXPECT_FALSE(ReportNamed(name));
            continue;
        }
        const std::optional<TModelReport> added = ReportNamed(name);
        ASSERT_TRUE(added);
        EXPECT_EQ(type, added->m_nParamType);
        EXPECT_FALSE(written.empty());
        EXPECT_EQ(written, added->m_strParams);

        for (bool readOnly : {false, true})
        {
            SCOPED_TRACE(readOnly ? "read-only" : "editable");
            CReportPropSheet sheet(m_pFrame, factory, added->m_nID, readOnly);
            std::string shown;
            m_fScript = [&](wxDialog* dialog)
            {
                ASSERT_NE(sheet.GetXSLTPg(), nullptr);
                CReportParamsCtrlBase* ctrl = sheet.GetXSLTPg()->GetControl();
                ASSERT_NE(ctrl, nullptr);
                EXPECT_EQ(readOnly, ctrl->IsReadOnly());
                shown = HostText(ctrl->GetParams().c_str());
                if (readOnly)
                    dialog->EndModal(wxID_CANCEL);
                else
                    EXPECT_TRUE(sheet.DoOk());
            };
            sheet.RunPropertySheet();
            EXPECT_EQ(written, shown);
            EXPECT_EQ(written, m_oModel.Reports().Find(added->m_nID)->m_strParams);
        }
    }
}

// Preview from a template: the page's own part goes to the template's stylesheet call and the
// viewer opens on what came back; a failure logs its line and opens nothing.
TEST_F(ReportCtrlHostsTest, PreviewFromATemplateSendsThePagesPartAndOpensTheViewer)
{
    const uint32_t tpl = AddTemplate(7, "Issues", 2);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportWizard wizard(m_pFrame, factory, 0);
    std::string part, whole, first, second;
    int opened = 0, afterFailure = 0;
    m_fScript = [&](wxDialog* dialog)
    {
        ASSERT_TRUE(ToParams(wizard, 0));
        auto* notebook = dynamic_cast<CReportStateParamsCtrl*>(wizard.GetParamsPg()->GetControl());
        ASSERT_NE(notebook, nullptr);
        ASSERT_EQ(notebook->GetPages().size(), 2u);
        CReportIssueParamCtrlBase* page = notebook->GetPages()[0];
        part = HostText(page->GetParam());
        whole = HostText(notebook->GetParams().c_str());
        Press(page, "btnPreview");
        Pump();
        opened = FloatingFrames();
        for (wxWindow* top : wxTopLevelWindows)
            if (dynamic_cast<CFloatingFrame*>(top))
            {
                // The frame holds the report's viewer.
                EXPECT_FALSE(top->GetChildren().empty());
                Pump(20);
                Screenshot(top, "report-params-preview");
            }
        auto* node = dynamic_cast<CReportNode*>(factory->FindTableNode(NODE_REPORT, 0));
        ASSERT_NE(node, nullptr);
        first = HostText(node->GetFirstXSLT());
        second = HostText(node->GetSecondXSLT());
        EXPECT_EQ(first,
                  CPeerReportDefs::BuiltXSLT(tpl, HostText(node->GetReport().Name), part, false));
        EXPECT_EQ(second,
                  CPeerReportDefs::BuiltXSLT(tpl, HostText(node->GetReport().Name), part, true));
        m_oModel.Reports().Defs().SetTemplateXSLTResult(1, true);
        Press(page, "btnPreview");
        Pump();
        afterFailure = FloatingFrames();
        dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_FALSE(wizard.Run());
    EXPECT_NE(part, whole); // the page's part, not the whole text
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(afterFailure, 1);
    EXPECT_EQ(Warnings("Failed to generate xslt from template").size(), 1u);
}

// Preview of a stored report from its sheet: the report's own stylesheets open in the viewer;
// a report without them logs the failure and opens nothing; offline nothing happens.
TEST_F(ReportCtrlHostsTest, PreviewOfAStoredReportOpensItsStylesheetsOrLogsTheFailure)
{
    TModelReport stored;
    stored.m_strName = "changes";
    stored.m_nParamType = 256;
    stored.m_strParams = "[changeid,user]";
    const uint32_t id = m_oModel.Reports().Add(stored);
    m_oModel.Reports().SetXSLT(id, false, "<first/>");
    m_oModel.Reports().SetXSLT(id, true, "<second/>");
    stored.m_strName = "bare";
    const uint32_t bare = m_oModel.Reports().Add(stored);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    for (uint32_t report : {id, bare})
    {
        SCOPED_TRACE(report);
        CReportPropSheet sheet(m_pFrame, factory, report, false);
        m_fScript = [&](wxDialog* dialog)
        {
            ASSERT_NE(sheet.GetXSLTPg(), nullptr);
            CReportParamsCtrlBase* ctrl = sheet.GetXSLTPg()->GetControl();
            ASSERT_NE(ctrl, nullptr);
            Press(ctrl->GetWindow(), "btnPreview");
            Pump();
            dialog->EndModal(wxID_CANCEL);
        };
        sheet.RunPropertySheet();
    }
    EXPECT_EQ(FloatingFrames(), 1);
    // Offline the preview asks nothing and opens nothing.
    {
        CReportPropSheet sheet(m_pFrame, factory, id, false);
        m_fScript = [&](wxDialog* dialog)
        {
            ASSERT_NE(sheet.GetXSLTPg(), nullptr);
            CReportParamsCtrlBase* ctrl = sheet.GetXSLTPg()->GetControl();
            ASSERT_NE(ctrl, nullptr);
            factory->GetConnection()->GoOffline();
            Press(ctrl->GetWindow(), "btnPreview");
            Pump();
            dialog->EndModal(wxID_CANCEL);
        };
        sheet.RunPropertySheet();
    }
    EXPECT_EQ(FloatingFrames(), 1);
    auto* node = dynamic_cast<CReportNode*>(factory->FindTableNode(NODE_REPORT, id));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(HostText(node->GetFirstXSLT()), "<first/>");
    EXPECT_EQ(HostText(node->GetSecondXSLT()), "<second/>");
    EXPECT_EQ(factory->FindTableNode(NODE_REPORT, bare), nullptr);
    EXPECT_EQ(Warnings("Failed to generate xslt for report").size(), 1u);
}

} // namespace
} // namespace TARNIX::TEST
