// The changeset parameter controls in both hosts against the stateful test server: the
// columns a stored text shows and writes back, the defaults of a new report, the buttons by
// selection and read-only state, the column dialog's rows, the users of a new by-user report,
// the checks of the release-notes control and the properties it gives.

#include "VWXReportsTestFixture.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwxreports/VWXReportChangesetParamsCtrl.h"
#include "vwxreports/VWXReportPropSheet.h"
#include "vwxreports/VWXReportsStartup.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

std::string Str(const wxString& text)
{
    return std::string(text.utf8_str());
}

class ReportChangesetCtrlsTest : public CReportsTest
{
protected:
    void SetUp() override
    {
        CReportsTest::SetUp();
        m_nBob = m_oModel.AddUser("bob", "secret");
    }
    // A host page of its own: a panel in a frame of the test's size.
    wxPanel* Host()
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, L"host", wxPoint(500, 80), wxSize(640, 360));
        auto* panel = new wxPanel(frame);
        frame->Show();
        frame->Raise();
        return panel;
    }
    static void Place(wxPanel* host, CReportParamsCtrlBase* ctrl)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(ctrl->GetWindow(), 1, wxEXPAND);
        host->SetSizer(sizer);
        host->GetParent()->Layout();
        host->Layout();
        Pump();
    }
    static std::vector<std::string> Rows(wxListCtrl* list)
    {
        std::vector<std::string> out;
        for (long i = 0; list && i < list->GetItemCount(); ++i)
            out.push_back(Str(list->GetItemText(i)));
        return out;
    }
    static bool Enabled(wxWindow* ctrl, const char* name)
    {
        wxWindow* button = ctrl->FindWindow(XRCID(name));
        EXPECT_NE(button, nullptr) << name;
        // The events run first, as between two clicks of the user: a lookup's progress gives
        // the windows their input back once its caller has returned.
        Pump();
        ctrl->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return button && button->IsEnabled();
    }
    static void Select(wxListCtrl* list, long row)
    {
        for (long i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, i == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    static void Press(wxWindow* ctrl, const char* name)
    {
        wxCommandEvent event(wxEVT_BUTTON, XRCID(name));
        event.SetEventObject(ctrl->FindWindow(XRCID(name)));
        ctrl->GetEventHandler()->ProcessEvent(event);
    }

    uint32_t m_nBob = 0;
};

TEST_F(ReportChangesetCtrlsTest, AStoredTextShowsAndComesBackUnchanged)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    wxPanel* host = Host();
    auto* ctrl = dynamic_cast<CReportChangesetParamsCtrl*>(
        CReportParamsCtrls::Make(512, host, factory, false));
    ASSERT_NE(ctrl, nullptr);
    ASSERT_TRUE(ctrl->IsLoaded());
    VRO::TReport report;
    report.ID = 4;
    report.Name = L"items";
    ctrl->CreateControls(512, report, 0, L"[changeid,files,stream]", false);
    Place(host, ctrl);
    EXPECT_EQ(Rows(ctrl->GetColumnList()),
              (std::vector<std::string>{"ChangeID", "Files", "Stream"}));
    EXPECT_EQ("[changeid,files,stream]", Str(ctrl->GetParams().c_str()));
    Screenshot(host->GetParent(), "report-changeset-ctrl");
    EXPECT_EQ("", CutShort(ctrl));

    // Buttons by selection: nothing selected leaves Delete, Up and Down off.
    EXPECT_TRUE(Enabled(ctrl, "btnNew"));
    EXPECT_FALSE(Enabled(ctrl, "btnDelete"));
    EXPECT_FALSE(Enabled(ctrl, "btnUp"));
    Select(ctrl->GetColumnList(), 0);
    EXPECT_TRUE(Enabled(ctrl, "btnDelete"));
    EXPECT_FALSE(Enabled(ctrl, "btnUp"));
    EXPECT_TRUE(Enabled(ctrl, "btnDown"));
    Press(ctrl, "btnDown");
    EXPECT_EQ("[files,changeid,stream]", Str(ctrl->GetParams().c_str()));
    EXPECT_TRUE(Enabled(ctrl, "btnUp"));
    Press(ctrl, "btnDown");
    EXPECT_FALSE(Enabled(ctrl, "btnDown"));
    Press(ctrl, "btnDelete");
    EXPECT_EQ("[files,stream]", Str(ctrl->GetParams().c_str()));
    Press(ctrl, "btnDelete");
    EXPECT_TRUE(ctrl->IsOk());
    Select(ctrl->GetColumnList(), 0);
    Press(ctrl, "btnDelete");
    Select(ctrl->GetColumnList(), 0);
    Press(ctrl, "btnDelete");
    EXPECT_FALSE(ctrl->IsOk());
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                            "You must select one or more columns to include in the report"}));
}

TEST_F(ReportChangesetCtrlsTest, ReadOnlyShowsButChangesNothing)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    wxPanel* host = Host();
    auto* ctrl = dynamic_cast<CReportChangesetParamsCtrl*>(
        CReportParamsCtrls::Make(256, host, factory, true));
    ASSERT_NE(ctrl, nullptr);
    ctrl->CreateControls(256, VRO::TReport(), 0, L"[changeid,user]", false);
    Place(host, ctrl);
    Select(ctrl->GetColumnList(), 1);
    for (const char* name : {"btnNew", "btnDelete", "btnUp", "btnDown", "btnPreview"})
        EXPECT_FALSE(Enabled(ctrl, name)) << name;
    EXPECT_EQ(2, ctrl->GetColumnList()->GetItemCount());
}

TEST_F(ReportChangesetCtrlsTest, TheColumnDialogOffersTheTypesOtherColumns)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    {
        CReportChangesetParamSelectionDlg dialog(m_pFrame, factory, 4096, {0x400});
        ASSERT_TRUE(dialog.IsLoaded());
        const std::vector<std::string> rows = Rows(dialog.GetList());
        EXPECT_EQ(rows,
                  (std::vector<std::string>{"User", "Date", "Time", "Description", "Is Merge"}));
    }
    wxPanel* host = Host();
    auto* ctrl = dynamic_cast<CReportChangesetParamsCtrl*>(
        CReportParamsCtrls::Make(512, host, factory, false));
    ASSERT_NE(ctrl, nullptr);
    ctrl->CreateControls(512, VRO::TReport(), 0, VCM::CString(), true);
    Place(host, ctrl);
    EXPECT_EQ("[changeid,description,files]", Str(ctrl->GetParams().c_str()));
    bool okOff = false;
    m_fScript = [&](wxDialog* shown)
    {
        auto* dialog = dynamic_cast<CReportChangesetParamSelectionDlg*>(shown);
        ASSERT_NE(dialog, nullptr);
        wxListCtrl* list = dialog->GetList();
        EXPECT_EQ(Rows(list)[0], "User");
        EXPECT_NE(std::find(Rows(list).begin(), Rows(list).end(), "Stream"), Rows(list).end());
        shown->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        okOff = !shown->FindWindow(XRCID("btnOK"))->IsEnabled();
        Screenshot(shown, "report-changeset-column-dialog");
        EXPECT_EQ("", CutShort(list));
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
        activated.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(activated);
    };
    Press(ctrl, "btnNew");
    EXPECT_TRUE(okOff);
    EXPECT_EQ("[changeid,description,files,user,time]", Str(ctrl->GetParams().c_str()));
}

TEST_F(ReportChangesetCtrlsTest, ANewReportByUserCoversEveryUser)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    wxPanel* host = Host();
    auto* ctrl = dynamic_cast<CReportUserChangesetParamsCtrl*>(
        CReportParamsCtrls::Make(1024, host, factory, false));
    ASSERT_NE(ctrl, nullptr);
    ctrl->CreateControls(1024, VRO::TReport(), 3, VCM::CString(), true);
    Place(host, ctrl);
    EXPECT_EQ(2u, ctrl->GetUsers().size());
    const std::string text = Str(ctrl->GetParams().c_str());
    EXPECT_EQ(0u, text.rfind("[changeid,user,date,description];[user-", 0));
    EXPECT_NE(std::string::npos, text.find("user-" + std::to_string(m_nBob) + "]"));
    Screenshot(host->GetParent(), "report-user-changeset-ctrl");
    EXPECT_EQ("", CutShort(ctrl));

    auto* stored = dynamic_cast<CReportUserChangesetParamsCtrl*>(
        CReportParamsCtrls::Make(2048, host, factory, false));
    stored->CreateControls(2048, VRO::TReport(), 0, L"[files];[]", false);
    EXPECT_FALSE(stored->IsOk());
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                            "You must select one or more users to include in the report"}));
    EXPECT_EQ("[files];[]", Str(stored->GetParams().c_str()));
}

TEST_F(ReportChangesetCtrlsTest, ReleaseNotesNeedTwoDifferentStreams)
{
    const uint32_t base = m_oModel.AddStream(m_nRepos, "main", 0);
    const uint32_t target = m_oModel.AddStream(m_nRepos, "release", base);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    wxPanel* host = Host();
    auto* ctrl = dynamic_cast<CReportRlsNoteChangesetParamsCtrl*>(
        CReportParamsCtrls::Make(4096, host, factory, false));
    ASSERT_NE(ctrl, nullptr);
    ctrl->CreateControls(4096, VRO::TReport(), 0, VCM::CString(), true);
    Place(host, ctrl);
    auto label = [&](const char* name)
    { return Str(dynamic_cast<wxStaticText*>(ctrl->FindWindow(XRCID(name)))->GetLabel()); };
    EXPECT_EQ("[Select a stream using the browse button]", label("stcBaseStream"));
    EXPECT_FALSE(Enabled(ctrl, "btnPreview"));
    EXPECT_FALSE(ctrl->IsOk());
    ctrl->SetStreams(base, 0);
    EXPECT_FALSE(ctrl->IsOk());
    ctrl->SetStreams(base, base);
    EXPECT_FALSE(ctrl->IsOk());
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{"You must select a base stream",
                                                  "You must select a target stream",
                                                  "The base and target streams must be "
                                                  "different"}));
    ctrl->SetStreams(base, target);
    EXPECT_TRUE(ctrl->IsOk());
    EXPECT_TRUE(Enabled(ctrl, "btnPreview"));
    EXPECT_NE("[Select a stream using the browse button]", label("stcTargetStream"));
    EXPECT_EQ(std::to_string(base) + "," + std::to_string(target) + ",[changeid,description]",
              Str(ctrl->GetParams().c_str()));
    const VDB::CReportProperties props = ctrl->GetProperties();
    EXPECT_EQ(base, props.GetBaseStreamID());
    EXPECT_EQ(target, props.GetTargetStreamID());
    host->Layout();
    host->Refresh();
    Pump();
    Screenshot(host->GetParent(), "report-rlsnote-changeset-ctrl");
    EXPECT_EQ("", CutShort(ctrl));
}

TEST_F(ReportChangesetCtrlsTest, TheSheetKeepsTheControlsStreamsAndText)
{
    m_oModel.SetReposAccess(m_nRepos, 0);
    TModelReport stored;
    stored.m_strName = "notes";
    stored.m_nParamType = 4096;
    stored.m_strParams = "2,3,[changeid,user]";
    // Properties 100 and 101 as they travel: tag, length, big-endian value.
    stored.m_strProperties = std::string("\0\x64\0\x04\0\0\0\x02\0\x65\0\x04\0\0\0\x03", 16);
    const uint32_t id = m_oModel.Reports().Add(stored);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportPropSheet sheet(m_pFrame, factory, id, false);
    m_fScript = [&](wxDialog* dialog)
    {
        ASSERT_NE(sheet.GetXSLTPg(), nullptr);
        ASSERT_TRUE(sheet.GetXSLTPg()->HasControl());
        EXPECT_TRUE(sheet.DoOk());
        (void)dialog;
    };
    EXPECT_EQ(wxID_OK, sheet.RunPropertySheet());
    const TModelReport after = *m_oModel.Reports().Find(id);
    EXPECT_EQ("2,3,[changeid,user]", after.m_strParams);
    EXPECT_EQ(2u, sheet.GetUpdatedReport().Props.GetBaseStreamID());
    EXPECT_EQ(3u, sheet.GetUpdatedReport().Props.GetTargetStreamID());
}

} // namespace
} // namespace TARNIX::TEST
