// The editor of a report's stylesheet, opened as the reports tree opens it, against the
// stateful test server, whose stored stylesheets are the oracle: the text read, typing and a
// save from the keyboard, the question on leaving with changes and each of its answers, a
// store the server refuses, the intermediary stylesheet, a stylesheet that could not be read,
// which is never written, and what the user does while a save waits.

#include "vwxeditors/VWXReportXSLTEditor.h"
#include "VWXEditorsTestSupport.h"
#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReport.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwxeditors/VWXEditorsStartup.h"
#include "vwxeditors/VWXTextEditorWnd.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

const char* const kXSLT = "<xsl:stylesheet version=\"1.0\">\n  <xsl:template match=\"/\"/>\n"
                          "</xsl:stylesheet>\n";

class ReportXSLTEditorTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallEditorsWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_oModel.AddRepos("Main");
        TModelReport report;
        report.m_strName = "Weekly";
        m_tReport.ID = m_oModel.Reports().Add(report);
        m_tReport.Name = L"Weekly";
        m_oHook.m_fAnswer = [this](wxDialog* dialog) -> int
        {
            if (!IsMessageBox(dialog))
                return wxID_NONE;
            m_aBoxes.push_back(std::string(dialog->GetTitle().utf8_str()) + ": " + BoxText(dialog));
            if (m_aAnswers.empty())
                return wxID_OK;
            const int answer = m_aAnswers.front();
            m_aAnswers.erase(m_aAnswers.begin());
            return answer;
        };
    }
    void TearDown() override
    {
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    VRO::CReposViewProxy* Connect()
    {
        m_oServer.Start();
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        return repos;
    }
    // Opens the editor through the reports tree's opener and runs the steps while it is up;
    // the steps end by leaving it (or the test fails on the open dialog).
    void Edit(bool intermediary, const std::function<void(CReportXSLTEditor&)>& steps)
    {
        if (!m_pRepos)
            m_pRepos = Connect();
        VRO::CReposViewProxy* repos = m_pRepos;
        ASSERT_NE(repos, nullptr);
        ASSERT_TRUE(VWX::Services().Get<VWX::CReportOpeners>().m_fEditXSLT);
        bool ran = false;
        m_oHook.m_fAction = [&](wxDialog* shown)
        {
            auto* editor = dynamic_cast<CReportXSLTEditor*>(shown);
            if (!editor)
                return;
            ran = true;
            PumpUntil([shown] { return shown->IsShownOnScreen(); });
            editor->GetEditor()->SetFocus();
            Pump();
            steps(*editor);
        };
        VWX::Services().Get<VWX::CReportOpeners>().m_fEditXSLT(m_pFrame, repos, m_tReport,
                                                               intermediary);
        EXPECT_TRUE(ran);
    }
    // Keys as the user types them into the focused window.
    static void Type(const char* text)
    {
        wxUIActionSimulator input;
        input.Text(text);
        Pump(10);
    }
    // Escape; true once the dialog has left its modal loop.
    static bool Leave(CReportXSLTEditor& editor)
    {
        wxUIActionSimulator input;
        input.Char(WXK_ESCAPE);
        return PumpUntil([&editor] { return !editor.IsModal(); }, 200);
    }
    static std::string Text(CReportXSLTEditor& editor)
    {
        return std::string(editor.GetEditor()->GetText().utf8_str());
    }
    std::string Stored(bool intermediary)
    {
        return m_oModel.Reports().GetXSLT(m_tReport.ID, intermediary).value_or("<none>");
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    CModalHook m_oHook;
    VRO::TReport m_tReport;
    VRO::CReposViewProxy* m_pRepos = nullptr; // connected by the first edit
    std::vector<std::string> m_aBoxes;        // "caption: text" of each message box
    std::vector<int> m_aAnswers;              // the next message boxes' answers (then OK)
};

TEST_F(ReportXSLTEditorTest, ReadsTypesSavesWithCtrlSAndAsksOnlyWhenThereIsSomethingToSave)
{
    m_oModel.Reports().SetXSLT(m_tReport.ID, false, kXSLT);
    Edit(false,
         [&](CReportXSLTEditor& editor)
         {
             EXPECT_EQ(std::string(editor.GetTitle().utf8_str()), "XSLT for Report 'Weekly'");
             EXPECT_EQ(Text(editor), kXSLT);
             EXPECT_EQ(editor.GetNotice(), wxString());
             EXPECT_FALSE(editor.GetEditor()->GetReadOnly());
             EXPECT_FALSE(editor.GetEditor()->IsModified());
             SettleScreen(300);
             Screenshot(&editor, "editors-report-xslt");

             editor.GetEditor()->DocumentEnd();
             Type("<!-- a -->");
             EXPECT_TRUE(editor.GetEditor()->IsModified());
             wxUIActionSimulator input;
             input.Char('S', wxMOD_CONTROL);
             EXPECT_TRUE(PumpUntil([&] { return !editor.GetEditor()->IsModified(); }));
             EXPECT_EQ(Stored(false), std::string(kXSLT) + "<!-- a -->");

             // Saved: leaving asks nothing.
             EXPECT_TRUE(Leave(editor));
         });
    EXPECT_EQ(m_aBoxes, std::vector<std::string>());
    EXPECT_EQ(Stored(true), "<none>");
}

TEST_F(ReportXSLTEditorTest, TheQuestionOnLeavingWithChanges)
{
    m_oModel.Reports().SetXSLT(m_tReport.ID, false, kXSLT);
    const std::string question = "Save Changes: Do you want to save changes?";
    Edit(false,
         [&](CReportXSLTEditor& editor)
         {
             editor.GetEditor()->DocumentEnd();
             Type("x");
             // Cancel stays; Yes saves and leaves.
             m_aAnswers = {wxID_CANCEL};
             EXPECT_FALSE(Leave(editor));
             EXPECT_TRUE(editor.IsModal());
             EXPECT_EQ(Stored(false), kXSLT);
             m_aAnswers = {wxID_YES};
             EXPECT_TRUE(Leave(editor));
         });
    EXPECT_EQ(Stored(false), std::string(kXSLT) + "x");
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{question, question}));

    // No drops the changes.
    m_aBoxes.clear();
    Edit(false,
         [&](CReportXSLTEditor& editor)
         {
             EXPECT_EQ(Text(editor), std::string(kXSLT) + "x");
             Type("y");
             m_aAnswers = {wxID_NO};
             EXPECT_TRUE(Leave(editor));
         });
    EXPECT_EQ(Stored(false), std::string(kXSLT) + "x");
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{question});
}

TEST_F(ReportXSLTEditorTest, ARefusedStoreKeepsTheEditorOpenAndTheTextModified)
{
    m_oModel.Reports().SetXSLT(m_tReport.ID, false, kXSLT);
    m_oModel.Reports().SetStoreXSLTResult(5);
    Edit(false,
         [&](CReportXSLTEditor& editor)
         {
             Type("z");
             m_aAnswers = {wxID_YES};
             EXPECT_FALSE(Leave(editor));
             EXPECT_TRUE(editor.IsModal());
             EXPECT_TRUE(editor.GetEditor()->IsModified());
             m_aAnswers = {wxID_NO};
             EXPECT_TRUE(Leave(editor));
         });
    EXPECT_EQ(Stored(false), kXSLT);
    EXPECT_EQ(m_oModel.Reports().GetXSLTStores(), 1);
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{"Save Changes: Do you want to save changes?",
                                                  "Tarnix: Failed to save report XSLT",
                                                  "Save Changes: Do you want to save changes?"}));
}

TEST_F(ReportXSLTEditorTest, TheIntermediaryStylesheetIsReadAndWrittenAlone)
{
    m_oModel.Reports().SetXSLT(m_tReport.ID, false, kXSLT);
    m_oModel.Reports().SetXSLT(m_tReport.ID, true, "<mid/>");
    Edit(true,
         [&](CReportXSLTEditor& editor)
         {
             EXPECT_EQ(std::string(editor.GetTitle().utf8_str()),
                       "Intermediary XSLT for Report 'Weekly'");
             EXPECT_EQ(Text(editor), "<mid/>");
             editor.GetEditor()->DocumentEnd();
             Type("2");
             m_aAnswers = {wxID_YES};
             EXPECT_TRUE(Leave(editor));
         });
    EXPECT_EQ(Stored(true), "<mid/>2");
    EXPECT_EQ(Stored(false), kXSLT);
}

TEST_F(ReportXSLTEditorTest, ALongNonASCIIStylesheetGoesBackWholeInPiecesWithLFLineEnds)
{
    // 2,500 characters, most of them beyond ASCII, some lines ending CR LF as pasted.
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += "<!-- \xC3\xA9\xE4\xB8\xAD -->\r\n";
    m_oModel.Reports().SetXSLT(m_tReport.ID, false, text);
    Edit(false,
         [&](CReportXSLTEditor& editor)
         {
             editor.GetEditor()->DocumentEnd();
             Type("x");
             m_aAnswers = {wxID_YES};
             EXPECT_TRUE(Leave(editor));
         });
    std::string expected;
    for (int i = 0; i < 250; ++i)
        expected += "<!-- \xC3\xA9\xE4\xB8\xAD -->\n";
    EXPECT_EQ(Stored(false), expected + "x");
    // 2,501 characters in pieces of at most 1,024.
    EXPECT_EQ(m_oModel.Reports().GetLastXSLTPieces(), 3);
}

TEST_F(ReportXSLTEditorTest, AStylesheetThatCouldNotBeReadIsReadOnlyAndNeverWritten)
{
    // None stored: the server answers the read with a failure.
    Edit(false,
         [&](CReportXSLTEditor& editor)
         {
             EXPECT_EQ(Text(editor), "");
             EXPECT_NE(editor.GetNotice(), wxString());
             EXPECT_TRUE(editor.GetEditor()->GetReadOnly());
             Type("typed");
             wxUIActionSimulator input;
             input.Char('S', wxMOD_CONTROL);
             Pump(10);
             EXPECT_EQ(Text(editor), "");
             SettleScreen(300);
             Screenshot(&editor, "editors-report-xslt-unread");
             EXPECT_TRUE(Leave(editor));
         });
    EXPECT_EQ(m_oModel.Reports().GetXSLTReads(), 1);
    EXPECT_EQ(m_oModel.Reports().GetXSLTStores(), 0);
    EXPECT_EQ(m_aBoxes, std::vector<std::string>());
    EXPECT_EQ(Stored(false), "<none>");
}

// What the user does while the stylesheet's save waits for the server's held answer, with the
// gestures of the wait table (VWXWaitTestSupport.h): a cancelled save says nothing of a failure.
TEST_F(ReportXSLTEditorTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    constexpr uint8_t kReportList = 33; // the report list's object type
    m_oModel.Reports().SetXSLT(m_tReport.ID, false, kXSLT);
    m_pFrame->Show();
    wxWindow* window = nullptr; // the running editor
    int made = 0;               // for texts of their own
    using G = TGesture;
    const std::vector<TWaitCase> cases = {
        {"the stylesheet's save",
         nullptr,
         [&]
         {
             int saved = -1;
             Edit(false,
                  [&](CReportXSLTEditor& editor)
                  {
                      window = &editor;
                      editor.GetEditor()->DocumentEnd();
                      editor.GetEditor()->AddText(
                          wxString::FromUTF8("<!-- " + std::to_string(++made) + " -->"));
                      // The end of the upload is what the server answers.
                      TPeerFault fault;
                      fault.m_eAction = TPeerFault::HOLD;
                      fault.m_nType = kReportList;
                      fault.m_nCode = 11;
                      m_oServer.AddFault(fault);
                      saved = editor.GetEditor()->SaveFile() ? 1 : 0;
                      window = nullptr;
                      // Left without saving again.
                      m_aAnswers = {wxID_NO};
                      if (editor.IsModal())
                          editor.EndModal(wxID_CANCEL);
                  });
             return saved;
         },
         [&] { return window; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         [&]
         {
             for (const std::string& box : m_aBoxes)
                 EXPECT_EQ(box.find("Failed to save"), std::string::npos) << box;
             m_aBoxes.clear();
             m_aAnswers.clear();
         }},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace
} // namespace TARNIX::TEST
