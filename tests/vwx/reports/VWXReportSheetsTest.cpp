// The report and report-folder sheets against the stateful test server, whose transcript of
// writes is the oracle of what OK sends and in which order: the pages by access and parameter
// type, the record OK writes, refusals that keep the sheet open, read-only sheets, and what
// the sheets keep of a record that the user cannot see.

#include "VWXReportsTestFixture.h"
#include "vdb/VDBReportProperties.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/services/VWXIssuePickers.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxreports/VWXReportFolderPropSheet.h"
#include "vwxreports/VWXReportParamsCtrl.h"
#include "vwxreports/VWXReportPropSheet.h"
#include "vwxreports/VWXReportsStartup.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

std::string Text(const wxString& text)
{
    // Copies the temporary UTF-8 buffer, so titles, captions and field values compare with plain
    // literals.
    return std::string(text.utf8_str());
}

// A picker tree that shows the one entry it was made with, selected.
class CPickedTree : public wxTreeCtrl, public IStreamTree, public IIssueViewTree
{
public:
    // One class serves as stream tree and as issue view tree. It holds nothing but the id it was
    // made with and answers the questions of both interfaces from it.
    CPickedTree(wxWindow* parent, unsigned int id) : wxTreeCtrl(parent, wxID_ANY), m_nID(id)
    {
        // The single root entry is labelled with the id and selected at once, so the page finds a
        // selection without any further step.
        SelectItem(AddRoot(std::to_string(id)));
    }
    wxWindow* GetTreeWindow() override { return this; }
    unsigned int GetSelectedStreamID() override { return m_nID; }
    // An id of 0 stands for nothing chosen: it does not validate as a stream, and IsFolder reports
    // it as a folder for views.
    bool ValidateSelection() override { return m_nID != 0; }
    unsigned int GetIssueViewID() override { return m_nID; }
    bool IsFolder() override { return m_nID == 0; }

private:
    unsigned int m_nID;
};

// The tests follow one course: put records into the model, connect, run a sheet with a script that
// plays the user, then compare the stored record and the transcript of writes.
class ReportSheetsTest : public CReportsTest
{
protected:
    void SetUp() override { CReportsTest::SetUp(); }
    // Adds a report whose description follows from its name and returns the id the model gives it.
    // The first report of a test gets id 1, which the expected transcripts such as "update 1
    // renamed" rely on.
    uint32_t AddReport(const std::string& name, uint16_t paramType = 1, uint32_t rights = 0xff,
                       uint32_t parent = 0)
    {
        TModelReport report;
        report.m_strName = name;
        report.m_strDescription = "about " + name;
        report.m_nParamType = paramType;
        report.m_nRights = rights;
        report.m_nParent = parent;
        report.m_strFileExtension = "HTML Files (*.html)|*.html";
        return m_oModel.Reports().Add(report);
    }
    // The id must exist, as the result of Find is dereferenced unchecked. What comes back is a
    // copy; a change to it reaches the model only through Replace.
    TModelReport Stored(uint32_t id) { return *m_oModel.Reports().Find(id); }
    // The transcript grows over the whole test, so a check after a second sheet also sees the
    // writes of the first.
    std::vector<std::string> Writes() { return m_oModel.Reports().Defs().Writes(); }
    // The captions come in the order of the pages; a sheet whose book is not a treebook gives an
    // empty list.
    static std::vector<std::string> Captions(CPropertySheetBase& sheet)
    {
        std::vector<std::string> out;
        auto* book = dynamic_cast<wxTreebook*>(sheet.GetBookCtrl());
        for (size_t i = 0; book && i < book->GetPageCount(); ++i)
            out.push_back(Text(book->GetPageText(i)));
        return out;
    }
    // Runs the sheet with the script; its result.
    int Run(CPropertySheetBase& sheet, const std::function<void(wxDialog*)>& script)
    {
        // The script is set first, since RunPropertySheet does not return until the dialog ends.
        // Each script therefore has to close it, with an accepted OK or with EndModal.
        m_fScript = script;
        return sheet.RunPropertySheet();
    }
    template <class T>
    static T* Find(wxWindow* page, const char* name)
    {
        // Null stands for a missing control as well as for one of another class.
        return dynamic_cast<T*>(page->FindWindow(XRCID(name)));
    }
    static void Click(wxRadioButton* button)
    {
        ASSERT_NE(button, nullptr);
        // SetValue selects the button but sends no event, so the page would not react. The event
        // follows by hand, with 1 for selected as a real click has it.
        button->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
        event.SetEventObject(button);
        event.SetInt(1);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // OK pressed; whether the sheet closed.
    static bool PressOk(wxDialog* dialog)
    {
        // Calls the sheet's own OK step without a mouse. A refusal gives false and leaves the
        // dialog running, so a script can correct the input and press again.
        auto* sheet = dynamic_cast<CPropertySheetBase*>(dialog);
        return sheet && sheet->DoOk();
    }
};

struct TPagesCase
{
    uint32_t m_nAccess;
    uint16_t m_nParamType;
    std::vector<std::string> m_aPages;
};

class ReportSheetPagesTest : public ReportSheetsTest,
                             public ::testing::WithParamInterface<TPagesCase>
{
};

// Runs once for each row of the table below. The captions are taken while the dialog is open and
// compared after it has closed.
TEST_P(ReportSheetPagesTest, PagesFollowTheAccessWordAndTheParameterType)
{
    const TPagesCase& test = GetParam();
    // The access word is set before connecting, so that the session starts with it.
    m_oModel.SetReposAccess(m_nRepos, test.m_nAccess);
    const uint32_t id = AddReport("weekly", test.m_nParamType);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportPropSheet sheet(m_pFrame, factory, id, false);
    // The title already has the report's name before the sheet runs, so the name is read when the
    // sheet is constructed.
    EXPECT_EQ(Text(sheet.GetTitle()), "Properties of report 'weekly'");
    std::vector<std::string> shown;
    std::string selected;
    EXPECT_EQ(wxID_CANCEL, Run(sheet,
                               [&](wxDialog* dialog)
                               {
                                   shown = Captions(sheet);
                                   auto* book = dynamic_cast<wxTreebook*>(sheet.GetBookCtrl());
                                   selected = Text(book->GetPageText(book->GetSelection()));
                                   dialog->EndModal(wxID_CANCEL);
                               }));
    EXPECT_EQ(shown, test.m_aPages);
    EXPECT_EQ(selected, "General");
    // Opening the sheet and cancelling it must not send a write.
    EXPECT_TRUE(Writes().empty());
}

// The rows separate the three influences on the pages: 0x2 brings Issue View, 0x100000 brings
// Projects, and the parameter types 256 and 32 bring XSLT where type 1 has none. The last row
// combines them and also fixes the order of the pages.
INSTANTIATE_TEST_SUITE_P(
    Access, ReportSheetPagesTest,
    ::testing::Values(
        TPagesCase{0x0, 1, {"General", "Streams", "Dates", "Components", "Security"}},
        TPagesCase{0x2, 1, {"General", "Streams", "Issue View", "Dates", "Components", "Security"}},
        TPagesCase{0x100000,
                   256,
                   {"General", "Projects", "Streams", "Dates", "Components", "XSLT", "Security"}},
        TPagesCase{0x100002,
                   32,
                   {"General", "Projects", "Streams", "Issue View", "Dates", "Components", "XSLT",
                    "Security"}}));

// Every page of both sheets on screen whole.
TEST_F(ReportSheetsTest, EveryPageShowsWhole)
{
    // The word contains 0x2 and 0x100000, and the report below has type 256, so the report sheet
    // shows the optional pages Issue View, Projects and XSLT together.
    m_oModel.SetReposAccess(m_nRepos, 0x4100002);
    const uint32_t id = AddReport("weekly", 256);
    const uint32_t folder = AddReport("Builds");
    {
        // AddReport makes plain reports; the folder mark is put on a copy, which is then written
        // back.
        TModelReport entry = Stored(folder);
        entry.m_bFolder = true;
        m_oModel.Reports().Replace(entry);
    }
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    // Shared by both sheets. The index of the page becomes part of the picture's name, as in
    // "report-sheet-0", so the prefix has to differ between the sheets.
    auto walk = [&](CPropertySheetBase& sheet, const std::string& prefix)
    {
        EXPECT_EQ(wxID_CANCEL, Run(sheet,
                                   [&](wxDialog* dialog)
                                   {
                                       auto* book = dynamic_cast<wxTreebook*>(sheet.GetBookCtrl());
                                       for (size_t i = 0; i < book->GetPageCount(); ++i)
                                       {
                                           // The page is selected and its pending events are run
                                           // before the picture is taken; otherwise the picture
                                           // could show the page before.
                                           book->SetSelection(i);
                                           Pump();
                                           const std::string name =
                                               prefix + "-" + std::to_string(i);
                                           Screenshot(dialog, name);
                                           EXPECT_EQ("", CutShort(book->GetPage(i))) << name;
                                       }
                                       dialog->EndModal(wxID_CANCEL);
                                   }));
    };
    CReportPropSheet sheet(m_pFrame, factory, id, false);
    walk(sheet, "report-sheet");
    CReportFolderPropSheet edit(m_pFrame, factory, folder, false);
    walk(edit, "report-folder-sheet");
}

TEST_F(ReportSheetsTest, OkWritesTheRecordThenThePermissionsAndStopsAtAFailure)
{
    // 0x2 gives the Issue View page but no Projects page, so the record below holds values of both
    // kinds: shown ones and ones the sheet has to carry along unseen.
    m_oModel.SetReposAccess(m_nRepos, 0x2);
    TModelReport stored;
    stored.m_strName = "weekly";
    stored.m_nParamType = 1;
    stored.m_nIssueView = 9;
    stored.m_nFlags = 0x40001 | 0x400000; // Projects is not offered without the projects bit
    stored.m_nExportType = 0;
    stored.m_strParams = "kept";
    stored.m_nRights = 0xff;
    const uint32_t id = m_oModel.Reports().Add(stored);
    // The stored permissions do not inherit, so ticking the box in the script is a real change
    // that OK has to send.
    m_oModel.Reports().Defs().SetPermissions(id, {false, {{0x1, 0x26}}});
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);

    // A refused update keeps the sheet open with the input; nothing follows it.
    m_oModel.Reports().Defs().SetUpdateResult(4);
    {
        // The update result set above stays in force until the script resets it, so the first OK
        // in this sheet fails and the second one succeeds.
        CReportPropSheet sheet(m_pFrame, factory, id, false);
        EXPECT_EQ(wxID_OK,
                  Run(sheet,
                      [&](wxDialog* dialog)
                      {
                          CReportPropSheetGenPg* general = sheet.GetGenPg();
                          Find<wxTextCtrl>(general, "edtName")->ChangeValue("renamed");
                          auto* type = Find<wxChoice>(general, "cmbType");
                          // The row is not the stored number: type 0 shows as row 1, and row 2 is
                          // stored as 1, which is EXPORT_CUSTOM_INTERMEDIARY.
                          EXPECT_EQ(1, type->GetSelection()); // custom without
                          type->SetSelection(2);
                          // Done before the first OK, so there is a permissions change waiting
                          // when the update is refused. The transcript can then show that it was
                          // not sent.
                          sheet.GetAccessPg()->DoInheritFromParentCheck(true);
                          EXPECT_FALSE(PressOk(dialog));
                          // The typed name is still in the field after the refusal, so the user
                          // can press OK again without entering it anew.
                          EXPECT_EQ("renamed",
                                    Text(Find<wxTextCtrl>(general, "edtName")->GetValue()));
                          m_oModel.Reports().Defs().SetUpdateResult(0);
                          EXPECT_TRUE(PressOk(dialog));
                      }));
        const VRO::TReport& updated = sheet.GetUpdatedReport();
        EXPECT_EQ("renamed", Text(updated.Name.c_str()));
        EXPECT_EQ(VDB::TReportRecord::EXPORT_CUSTOM_INTERMEDIARY, updated.ExportType);
    }
    // The refused update is in the transcript too, with no permissions line after it. The second
    // update is accepted and the permissions follow, record first.
    EXPECT_EQ(Writes(), (std::vector<std::string>{"update 1 renamed", "update 1 renamed",
                                                  "permissions 1 0"}));
    const TModelReport after = Stored(id);
    EXPECT_EQ("renamed", after.m_strName);
    EXPECT_EQ(1, after.m_nExportType);
    // What the sheet does not show stays as stored: the Projects component bit, the text.
    EXPECT_EQ(0x40001u | 0x400000u, after.m_nFlags);
    EXPECT_EQ("kept", after.m_strParams);
    // The Issue View page is present here and the user leaves it alone; the stored view 9 must
    // come through that page unchanged.
    EXPECT_EQ(9u, after.m_nIssueView);
    EXPECT_TRUE(m_oModel.Reports().Defs().GetPermissions(id).m_bInherit);
}

TEST_F(ReportSheetsTest, AnAbsentIssueViewPageKeepsTheStoredView)
{
    // Without 0x2 the sheet has no Issue View page, so no control holds the view while OK puts the
    // record together.
    m_oModel.SetReposAccess(m_nRepos, 0x0);
    TModelReport stored;
    stored.m_strName = "weekly";
    stored.m_nIssueView = 9;
    stored.m_nFlags = 0x40001 | 0x40;
    const uint32_t id = m_oModel.Reports().Add(stored);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportPropSheet sheet(m_pFrame, factory, id, false);
    EXPECT_EQ(wxID_OK, Run(sheet,
                           [&](wxDialog* dialog)
                           {
                               CReportFiltersCtrl* list = sheet.GetMandPg()->GetList();
                               ASSERT_NE(list, nullptr);
                               // Only the rows always offered: "Changesets" first, ticked.
                               EXPECT_EQ("Changesets", Text(list->GetString(0)));
                               // The tick comes from 0x40 in the stored flags.
                               EXPECT_TRUE(list->IsChecked(0));
                               list->Check(1, true); // "Changeset Items"
                               EXPECT_TRUE(PressOk(dialog));
                           }));
    const TModelReport after = Stored(id);
    EXPECT_EQ(9u, after.m_nIssueView);
    // Ticking the second row adds 0x80 and touches nothing else: 0x40041 becomes 0x400C1. The bits
    // in 0x40001 survive although the test never sees a row for them.
    EXPECT_EQ(0x40001u | 0x40u | 0x80u, after.m_nFlags);
}

TEST_F(ReportSheetsTest, AReadOnlySheetWritesOnlyChangedPermissions)
{
    const uint32_t id = AddReport("weekly", 1, 0x2 | 0x20);
    // AddReport leaves the parent at 0, and the permissions are put on that same id, so they lie
    // above the report and not on it.
    m_oModel.Reports().Defs().SetPermissions(0, {false, {{0x1, 0x2 | 0x4 | 0x20}}});
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    {
        CReportPropSheet sheet(m_pFrame, factory, id, true);
        EXPECT_EQ(wxID_OK,
                  Run(sheet,
                      [&](wxDialog* dialog)
                      {
                          CReportPropSheetGenPg* general = sheet.GetGenPg();
                          EXPECT_FALSE(Find<wxTextCtrl>(general, "edtName")->IsEnabled());
                          EXPECT_FALSE(Find<wxTextCtrl>(general, "edtFileExtension")->IsEnabled());
                          // The export type can still be chosen in a read-only sheet, unlike the
                          // name and the file extension. The empty transcript below shows that OK
                          // does not write the record all the same.
                          EXPECT_TRUE(Find<wxChoice>(general, "cmbType")->IsEnabled());
                          EXPECT_FALSE(
                              Find<wxRadioButton>(sheet.GetDatePg(), "btnStartAt")->IsEnabled());
                          // With nothing changed, OK has nothing to send; the sheet still closes
                          // with wxID_OK and not as if cancelled.
                          EXPECT_TRUE(PressOk(dialog));
                      }));
    }
    EXPECT_TRUE(Writes().empty());
    {
        // A fresh sheet for the same report, in which the inherit box is the one thing changed.
        CReportPropSheet sheet(m_pFrame, factory, id, true);
        EXPECT_EQ(wxID_OK, Run(sheet,
                               [&](wxDialog* dialog)
                               {
                                   sheet.GetAccessPg()->DoInheritFromParentCheck(false);
                                   EXPECT_TRUE(PressOk(dialog));
                               }));
    }
    // Asserted because the next line takes entry 0. The single entry also shows that no update of
    // the record went with the permissions.
    ASSERT_EQ(Writes().size(), 1u);
    // rfind with position 0 tests whether the line starts with the text. The rest of the line
    // after the id is left open.
    EXPECT_EQ(Writes()[0].rfind("permissions 1 ", 0), 0u);
}

TEST_F(ReportSheetsTest, TheDatesPageStoresItsSixValues)
{
    const uint32_t id = AddReport("weekly");
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    // Each row names the buttons to click and the values that must be stored for them.
    struct TCase
    {
        const char* m_pszStart;    // the start radio button chosen
        const char* m_pszInterval; // the interval radio button chosen
        int m_nIntervalRow;        // -1: leave it
        uint16_t m_nStartType;
        bool m_bStartTime;
        uint16_t m_nIntervalType;
        uint16_t m_nInterval;
    };
    // All three cases edit the same report, each sheet opening with what the one before stored.
    // The last row therefore also shows that an interval of 4 goes back to 100 once the interval
    // is dynamic.
    const TCase cases[] = {
        {"btnStartAll", "btnIntervalAutomatic", -1, 0, false, 0, 100},
        {"btnStartAt", "btnIntervalAt", 4, 1, true, 1, 4},
        {"btnStartDynamic", "btnIntervalDynamic", -1, 2, false, 2, 100},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_pszStart);
        CReportPropSheet sheet(m_pFrame, factory, id, false);
        EXPECT_EQ(wxID_OK, Run(sheet,
                               [&](wxDialog* dialog)
                               {
                                   CReportPropSheetDatePg* dates = sheet.GetDatePg();
                                   auto* interval = Find<wxChoice>(dates, "cmbTimeInterval");
                                   Click(Find<wxRadioButton>(dates, test.m_pszStart));
                                   Click(Find<wxRadioButton>(dates, test.m_pszInterval));
                                   // The interval list is usable for "btnIntervalAt" alone, the
                                   // case with type 1. The other two clicks must disable it, even
                                   // when the stored report had it enabled.
                                   EXPECT_EQ(interval->IsEnabled(), test.m_nIntervalType == 1);
                                   if (test.m_nIntervalRow >= 0)
                                       interval->SetSelection(test.m_nIntervalRow);
                                   EXPECT_TRUE(PressOk(dialog));
                               }));
        VDB::CReportProperties props = sheet.GetUpdatedReport().Props;
        // Only a fixed start, type 1, carries a time; for the other two types the stored time is
        // 0.
        EXPECT_EQ(test.m_nStartType, props.StartDateType());
        EXPECT_EQ(test.m_bStartTime, props.GetStartTime().GetUTC() != 0);
        // No case touches the end buttons, so the type and time of the end stay 0 throughout.
        EXPECT_EQ(0, props.EndDateType());
        EXPECT_EQ(0, props.GetEndTime().GetUTC());
        EXPECT_EQ(test.m_nIntervalType, props.IntervalType());
        EXPECT_EQ(test.m_nInterval, props.GetInterval());
    }
    // Fixed start and end on one day are refused before anything is sent.
    const size_t before = Writes().size();
    CReportPropSheet sheet(m_pFrame, factory, id, false);
    EXPECT_EQ(wxID_CANCEL, Run(sheet,
                               [&](wxDialog* dialog)
                               {
                                   CReportPropSheetDatePg* dates = sheet.GetDatePg();
                                   Click(Find<wxRadioButton>(dates, "btnStartAt"));
                                   Click(Find<wxRadioButton>(dates, "btnEndAt"));
                                   // The check refuses the dates and the sheet stays open, so the
                                   // script has to end it itself; that is why the run returns
                                   // wxID_CANCEL.
                                   EXPECT_FALSE(PressOk(dialog));
                                   dialog->EndModal(wxID_CANCEL);
                               }));
    ASSERT_FALSE(m_aBoxes.empty());
    // The earlier cases may not have left a box behind, hence the check for an empty list first
    // and the look at the last entry.
    EXPECT_EQ("The end date must be after the start date", m_aBoxes.back());
    EXPECT_EQ(before, Writes().size());
}

// The target stream: kept from the stored properties of a report without a parameter control
// when set, the Streams page's choice only when none is stored; the dates always rewritten.
TEST_F(ReportSheetsTest, TheTargetStreamRule)
{
    struct TCase
    {
        const char* m_pszName;
        // The bytes contain zeros, so the string is built with an explicit length; built from the
        // literal alone it would end at the first zero and be empty.
        std::string m_strProps; // as the record travels
        uint32_t m_nTarget;
    };
    // Properties 101 (target stream) and 104 (start date type) as tag, length, value.
    const TCase cases[] = {
        {"five", std::string("\0\x65\0\x04\0\0\0\x05\0\x68\0\x02\0\x01", 14), 5},
        {"none", std::string(), 0},
    };
    // The ids keep the order of the cases, so index i names the case and its record in the loop
    // below.
    std::vector<uint32_t> ids;
    for (const TCase& test : cases)
    {
        TModelReport stored;
        stored.m_strName = test.m_pszName;
        stored.m_strProperties = test.m_strProps;
        ids.push_back(m_oModel.Reports().Add(stored));
    }
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        SCOPED_TRACE(cases[i].m_pszName);
        CReportPropSheet sheet(m_pFrame, factory, ids[i], false);
        EXPECT_EQ(wxID_OK, Run(sheet,
                               [&](wxDialog* dialog)
                               {
                                   auto* all = Find<wxRadioButton>(sheet.GetStreamPg(),
                                                                   "btnIncludeAllStreams");
                                   // The page shows the stored state from the start: "all streams"
                                   // is chosen when no target is stored and not chosen for stream
                                   // 5.
                                   EXPECT_EQ(cases[i].m_nTarget == 0, all->GetValue());
                                   EXPECT_TRUE(PressOk(dialog));
                               }));
        const VDB::CReportProperties& props = sheet.GetUpdatedReport().Props;
        // OK is pressed without touching the page, so 5 stays 5 and none stays 0.
        EXPECT_EQ(cases[i].m_nTarget, props.GetTargetStreamID());
        // The stored fixed start without a time is rewritten from the page: fixed, today.
        EXPECT_EQ(i == 0 ? 1 : 0, props.StartDateType());
        // The record "five" had a start type but no time, and gets a time from the page; "none"
        // has no fixed start and keeps 0.
        EXPECT_EQ(i == 0, props.GetStartTime().GetUTC() != 0);
        // Neither record stores an interval; the page writes 100 for both.
        EXPECT_EQ(100, props.GetInterval());
    }
}

// The trees of the Streams and Issue View pages are made with the stored stream and view, so
// that they open with them selected.
TEST_F(ReportSheetsTest, TheScopeTreesOpenWithTheStoredStreamAndView)
{
    // The Issue View page exists only with 0x2; without it the view tree would not be made and the
    // list of views would stay empty.
    m_oModel.SetReposAccess(m_nRepos, 0x2);
    TModelReport stored;
    stored.m_strName = "weekly";
    stored.m_strProperties = std::string("\0\x65\0\x04\0\0\0\x05", 8); // stream 5
    stored.m_nIssueView = 9;
    const uint32_t id = m_oModel.Reports().Add(stored);
    std::vector<unsigned int> streams;
    std::vector<unsigned int> views;
    // The makers are put in place before the sheet is built, so its pages get these trees. Both
    // lambdas note the id they are asked for in a vector of this test.
    Services().Get<CStreamPickerMakers>().m_fStreamTree =
        [&](wxWindow* parent, VRO::CReposViewProxy*, long, unsigned int streamID) -> IStreamTree*
    {
        streams.push_back(streamID);
        return new CPickedTree(parent, streamID);
    };
    Services().Get<CIssuePickerMakers>().m_fViewTree = [&](wxWindow* parent, CReposNodeFactory*,
                                                           unsigned int viewID) -> IIssueViewTree*
    {
        views.push_back(viewID);
        return new CPickedTree(parent, viewID);
    };
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportPropSheet sheet(m_pFrame, factory, id, false);
    EXPECT_EQ(wxID_CANCEL, Run(sheet,
                               [&](wxDialog* dialog)
                               {
                                   auto* book = dynamic_cast<wxTreebook*>(sheet.GetBookCtrl());
                                   // Every page is selected once, so a page that makes its tree on
                                   // first being shown has done so before the dialog ends.
                                   for (size_t i = 0; book && i < book->GetPageCount(); ++i)
                                       book->SetSelection(i);
                                   Pump();
                                   dialog->EndModal(wxID_CANCEL);
                               }));
    // Exactly one entry each: the tree is made once, and at once with the stored id rather than
    // first with 0.
    EXPECT_EQ(streams, std::vector<unsigned int>{5});
    EXPECT_EQ(views, std::vector<unsigned int>{9});
    // The services outlast this test and the lambdas refer to its local vectors, so both makers
    // are taken out before the vectors go.
    Services().Get<CStreamPickerMakers>().m_fStreamTree = nullptr;
    Services().Get<CIssuePickerMakers>().m_fViewTree = nullptr;
}

// The radio buttons of the dates page as a user clicks them.
TEST_F(ReportSheetsTest, TheDatesPageFollowsClicks)
{
    const uint32_t id = AddReport("weekly");
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportPropSheet sheet(m_pFrame, factory, id, false);
    EXPECT_EQ(wxID_OK, Run(sheet,
                           [&](wxDialog* dialog)
                           {
                               auto* book = dynamic_cast<wxTreebook*>(sheet.GetBookCtrl());
                               // The page is found by its pointer, as its index depends on which
                               // optional pages the access word allows.
                               for (size_t i = 0; i < book->GetPageCount(); ++i)
                                   if (book->GetPage(i) == sheet.GetDatePg())
                                       book->SetSelection(i);
                               CReportPropSheetDatePg* dates = sheet.GetDatePg();
                               // The clicks that follow go to the screen, so the page has to be
                               // visible and settled first; a click sent too early would miss its
                               // button.
                               EXPECT_TRUE(WaitUntil([&] { return dates->IsShownOnScreen(); }));
                               SettleScreen(300);
                               auto* end = Find<wxDatePickerCtrl>(dates, "dateEndAt");
                               auto* interval = Find<wxChoice>(dates, "cmbTimeInterval");
                               // A new report has no fixed end, so the date picker starts out
                               // disabled.
                               EXPECT_FALSE(end->IsEnabled());
                               // Each click waits for its visible effect before the next one. The
                               // last end button clicked is the dynamic one, which disables the
                               // picker again and gives the end type 2 below; the interval stays
                               // fixed, type 1.
                               EXPECT_TRUE(ClickAndWait(Find<wxRadioButton>(dates, "btnIntervalAt"),
                                                        [&] { return interval->IsEnabled(); }));
                               EXPECT_TRUE(ClickAndWait(Find<wxRadioButton>(dates, "btnEndAt"),
                                                        [&] { return end->IsEnabled(); }));
                               EXPECT_TRUE(ClickAndWait(Find<wxRadioButton>(dates, "btnEndDynamic"),
                                                        [&] { return !end->IsEnabled(); }));
                               EXPECT_TRUE(PressOk(dialog));
                           }));
    const VDB::CReportProperties& props = sheet.GetUpdatedReport().Props;
    EXPECT_EQ(2, props.EndDateType());
    EXPECT_EQ(1, props.IntervalType());
    // The stored interval equals the row of the list, here 3, as row 4 gave 4 in the test of the
    // stored values.
    EXPECT_EQ(3, props.GetInterval()); // "Month" stays chosen
}

TEST_F(ReportSheetsTest, AReportThatIsNotThereIsNotEdited)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    // Constructing the sheet for an unknown id shows nothing yet. RunPropertySheet reports the
    // missing record in a box and returns wxID_CANCEL without opening a dialog, so no script is
    // needed.
    CReportPropSheet sheet(m_pFrame, factory, 42, false);
    EXPECT_EQ(wxID_CANCEL, sheet.RunPropertySheet());
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{"A report with id '42' does not exist."}));
    CReportFolderPropSheet folder(m_pFrame, factory, 43, false);
    EXPECT_EQ(wxID_CANCEL, folder.RunPropertySheet());
    // The boxes of both sheets collect in one list, so the folder's message is the last one.
    EXPECT_EQ(m_aBoxes.back(), "A report folder with id '43' does not exist.");
    EXPECT_TRUE(Writes().empty());
}

TEST_F(ReportSheetsTest, AReportWithoutAControlKeepsItsParameters)
{
    TModelReport stored;
    stored.m_strName = "trend";
    // The value 3 is 0x1 | 0x2, while the types that have controls elsewhere in these tests are
    // single bits.
    stored.m_nParamType = 3; // two bits: a type no control serves
    stored.m_strParams = "[period:week]";
    const uint32_t id = m_oModel.Reports().Add(stored);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportPropSheet sheet(m_pFrame, factory, id, false);
    EXPECT_EQ(wxID_OK, Run(sheet,
                           [&](wxDialog* dialog)
                           {
                               CReportPropSheetXSLTPg* xslt = sheet.GetXSLTPg();
                               ASSERT_NE(xslt, nullptr);
                               // The page is there without a control and shows the stored text in
                               // a field that cannot be edited.
                               EXPECT_FALSE(xslt->HasControl());
                               auto* text = Find<wxTextCtrl>(xslt, "edtParams");
                               ASSERT_NE(text, nullptr);
                               EXPECT_EQ("[period:week]", Text(text->GetValue()));
                               EXPECT_FALSE(text->IsEditable());
                               EXPECT_TRUE(PressOk(dialog));
                           }));
    // OK writes the record as a whole, so the text has to be carried through from the stored
    // report and not replaced by an empty one.
    EXPECT_EQ("[period:week]", Stored(id).m_strParams);
}

TEST_F(ReportSheetsTest, FoldersAreCreatedOnceAndTheirNameIsRequired)
{
    const uint32_t parent = AddReport("Builds");
    {
        // The new folder needs a parent that is itself a folder, so the stored report is marked as
        // one.
        TModelReport folder = Stored(parent);
        folder.m_bFolder = true;
        m_oModel.Reports().Replace(folder);
    }
    m_oModel.Reports().Defs().SetPermissions(parent, {false, {{0x1, 0x6}}});
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    {
        // Without the read-only argument the id names the parent of a new folder; with it, as in
        // the tests above, the id names the folder to edit.
        CReportFolderPropSheet sheet(m_pFrame, factory, parent);
        EXPECT_EQ(Text(sheet.GetTitle()), "Create new report folder");
        EXPECT_EQ(wxID_OK,
                  Run(sheet,
                      [&](wxDialog* dialog)
                      {
                          // The parent's entries show, the box ticked.
                          EXPECT_TRUE(sheet.GetAccessPg()->GetInheritBox()->GetValue());
                          // The one entry is the parent's, set above; the new folder has none of
                          // its own yet.
                          EXPECT_EQ(1, sheet.GetAccessPg()->GetUserList()->GetItemCount());
                          // The name is still empty. The refusal comes before anything is sent, as
                          // the transcript after this sheet has no trace of it.
                          EXPECT_FALSE(PressOk(dialog));
                          EXPECT_EQ(m_aBoxes,
                                    (std::vector<std::string>{"You must provide a name"}));
                          // Three blanks count as a name: the check refuses an empty field and
                          // does not trim. In the transcript they follow the blank after "add".
                          Find<wxTextCtrl>(sheet.GetGenPg(), "edtName")->ChangeValue("   ");
                          EXPECT_TRUE(PressOk(dialog));
                      }));
        EXPECT_EQ(parent, sheet.GetUpdatedReport().ParentID);
    }
    // One line only: the inherit box was left ticked, so no permissions follow the add.
    EXPECT_EQ(Writes(), (std::vector<std::string>{"add    "}));

    // A permissions failure after the add: the next OK changes that folder, no second one.
    m_oModel.Reports().Defs().SetSetPermissionsResult(4);
    {
        CReportFolderPropSheet sheet(m_pFrame, factory, 0);
        EXPECT_EQ(wxID_OK, Run(sheet,
                               [&](wxDialog* dialog)
                               {
                                   Find<wxTextCtrl>(sheet.GetGenPg(), "edtName")->ChangeValue("Qa");
                                   // Unticking the box gives the sheet permissions of its own to
                                   // send, and with them the step that is set to fail.
                                   sheet.GetAccessPg()->DoInheritFromParentCheck(false);
                                   // The folder has been added by now and just its permissions
                                   // were refused. From here on the sheet must remember the new
                                   // id.
                                   EXPECT_FALSE(PressOk(dialog));
                                   m_oModel.Reports().Defs().SetSetPermissionsResult(0);
                                   EXPECT_TRUE(PressOk(dialog));
                               }));
        // The id comes from the sheet, since the server gave it out during the first OK.
        const uint32_t added = sheet.GetUpdatedReport().ID;
        EXPECT_NE(0u, added);
        // The first line is left from the sheet before. Then come add and refused permissions from
        // the first OK, and update and permissions with the same id from the second; a second "add
        // Qa" would mean that the sheet had forgotten its folder.
        EXPECT_EQ(Writes(), (std::vector<std::string>{
                                "add    ", "add Qa", "permissions " + std::to_string(added) + " 0",
                                "update " + std::to_string(added) + " Qa",
                                "permissions " + std::to_string(added) + " 0"}));
    }
    // Counted in the model too, independently of the transcript. Each match adds 1, so a duplicate
    // would give 2.
    int folders = 0;
    for (const TModelReport& entry : m_oModel.Reports().All())
        folders += entry.m_bFolder && entry.m_strName == "Qa";
    EXPECT_EQ(1, folders);
}

// What the user does while the report sheet's OK waits for the server's held answer, with
// every gesture of the wait table (VWXWaitTestSupport.h).
TEST_F(ReportSheetsTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    constexpr uint8_t kReportList = 33; // the report list's object type
    const uint32_t id = AddReport("weekly");
    m_pFrame->Show();
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    // A weak reference becomes null when the dialog is destroyed, so asking for the window after
    // the sheet has gone gives null and not a dangling pointer.
    wxWeakRef<wxWindow> window; // the running sheet
    int made = 0;               // for names of their own
    using G = TGesture;
    const std::vector<TWaitCase> cases = {
        {"the report sheet's OK",
         [this]
         {
             // The fault holds back the server's answer for this object type and code, which keeps
             // OK waiting long enough for a gesture to arrive.
             TPeerFault fault;
             fault.m_eAction = TPeerFault::HOLD;
             fault.m_nType = kReportList;
             fault.m_nCode = 3;
             m_oServer.AddFault(fault);
         },
         [&]
         {
             // The counter gives each run a name not used before, so every OK has a changed name
             // to write.
             const std::string name = "weekly " + std::to_string(++made);
             CReportPropSheet sheet(m_pFrame, factory, id, false);
             const int result = Run(sheet,
                                    [&](wxDialog* dialog)
                                    {
                                        // Set inside the script, because the dialog is running
                                        // only from there on, and before OK, because the gestures
                                        // come while OK waits.
                                        window = dialog;
                                        Find<wxTextCtrl>(sheet.GetGenPg(), "edtName")
                                            ->ChangeValue(wxString::FromUTF8(name));
                                        // The result is not looked at: whether the sheet closes is
                                        // up to the gesture, and it shows in the value that Run
                                        // returns.
                                        PressOk(dialog);
                                    });
             // The script refers to the sheet and the name, which end with this function, so it is
             // removed before they do.
             m_fScript = nullptr;
             // 1 stands for an accepted sheet and 0 for a cancelled one. These are the numbers in
             // the gesture table: Cancel, Escape and Close end in 0, while a second OK or another
             // command leaves the first OK to finish with 1.
             return result == wxID_OK ? 1 : 0;
         },
         [&] { return window.get(); },
         {{G::CANCEL, 0}, {G::SECOND_OK, 1}, {G::ESCAPE, 0}, {G::CLOSE, 0}, {G::COMMAND, 1}},
         [&]
         {
             // Boxes and messages of one run are emptied here so that they are not counted for
             // another.
             m_aBoxes.clear();
             m_pFrame->Messages();
         }},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace
} // namespace TARNIX::TEST
