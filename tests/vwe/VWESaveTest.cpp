// The form editor against the stateful test server: the fields an element may show come from
// the issue type's field list by value type; Save stores exactly the text the design generates
// (the model read back), and a refused or dropped save is told and leaves the form modified.

#include "VWETestSupport.h"
#include "peer/PeerModel.h"
#include "peer/PeerServer.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROConnectionProxy.h"
#include "vwe/VWESelectionFrame.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/nodes/VWXServerTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace TARNIX::TEST
{
namespace
{

using VCM::CString;
using VWE::CCtrlBase;

class VWESaveTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_oModel.AddUser("alice", "secret");
        m_oModel.AddRepos("Main");
        m_nType = m_oModel.AddIssueType("Request", "REQ-%d");
        const uint32_t other = m_oModel.AddIssueType("Task", "T-%d");
        m_oModel.AddIssueField(m_nType, "Title", 0);
        m_oModel.AddIssueField(m_nType, "Count", 1);
        m_oModel.AddIssueField(m_nType, "Urgent", 2);
        m_oModel.AddIssueField(m_nType, "Severity", 3);
        m_oModel.AddIssueField(m_nType, "Due", 4);
        m_oModel.AddIssueField(m_nType, "Owner", 5);
        m_oModel.AddIssueField(m_nType, "Owner", 5);
        m_oModel.AddIssueField(other, "Elsewhere", 0);
        m_pServer = std::make_unique<CPeerServer>(m_oModel);
        m_pServer->Start();
        VRM::CServerInfo entry = PeerRegistration(m_pServer->GetPort(), false);
        ASSERT_TRUE(entry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        node->AsyncConnect();
        ASSERT_TRUE(PumpUntil([&] { return node->GetConnection()->IsConnected(); }, 3000));
        m_pFactory = node->GetFactory();
        m_pTop =
            new wxFrame(nullptr, wxID_ANY, L"Form Editor", wxDefaultPosition, wxSize(1000, 900));
        m_pView = new VWE::CSelectionFrame(m_pTop, VWX::CPerspectivePtr(), m_nType, m_pFactory,
                                           L"Request");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pView, 1, wxEXPAND);
        m_pTop->SetSizer(sizer);
        m_pTop->Show();
        m_pEditor = m_pView->GetFrame();
        m_pCanvas = m_pEditor->GetDisplayPanel();
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            m_aTold.push_back(dialog->GetTitle());
            return wxID_OK;
        };
    }
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        m_pServer.reset();
        CGuiTest::TearDown();
    }

    std::string Names(CCtrlBase::TCtrlType kind, const CString& current, int& selection)
    {
        VCM::CArray<CString> names;
        wxArrayInt ids;
        selection = 0;
        m_pEditor->GetFields(kind, current, names, ids, selection);
        std::string text;
        for (int i = 0; i < names.GetCount(); ++i)
            text += Utf8(names[i]) + ",";
        return text;
    }

    CPeerModel m_oModel;
    std::unique_ptr<CPeerServer> m_pServer;
    uint32_t m_nType = 0;
    VWX::CConnectionNodeFactory* m_pFactory = nullptr;
    wxFrame* m_pTop = nullptr;
    VWE::CSelectionFrame* m_pView = nullptr;
    VWE::CFrame* m_pEditor = nullptr;
    VWE::CDisplayPanel* m_pCanvas = nullptr;
    CModalHook m_oHook;
    std::vector<wxString> m_aTold;
};

TEST_F(VWESaveTest, FieldsSuitTheElementKindAndSaveStoresTheGeneratedText)
{
    int selection = 0;
    EXPECT_EQ(Names(CCtrlBase::CHECK_BOX, CString(), selection), "Urgent,");
    EXPECT_EQ(Names(CCtrlBase::DATE_PICKER, CString(), selection), "Due,");
    EXPECT_EQ(Names(CCtrlBase::TEXT_CTRL, L"Severity", selection),
              "Title,Count,Severity,Owner,Owner,");
    EXPECT_EQ(selection, 2);
    EXPECT_EQ(Names(CCtrlBase::BUTTON, L"Owner", selection), "Severity,Owner,Owner,");
    EXPECT_EQ(selection, 2) << "two fields of one name: the last";
    EXPECT_EQ(Names(CCtrlBase::STATIC_TEXT, CString(), selection), "");
    EXPECT_EQ(Names(CCtrlBase::PANEL, CString(), selection), "");
    EXPECT_EQ(Names(CCtrlBase::VERTICAL_BOX_SIZER, CString(), selection), "");
    // A field another client adds is offered once the connection's lists are refreshed.
    m_oModel.AddIssueField(m_nType, "Added", 2);
    m_pFactory->GetConnection()->GetConnectionOnline()->Refresh();
    EXPECT_EQ(Names(CCtrlBase::CHECK_BOX, CString(), selection), "Urgent,Added,");

    std::ifstream in(std::string(TARNIX_TEST_SOURCE_DIR) + "/tests/vwe/forms/every-kind.xrc");
    std::stringstream stored;
    stored << in.rdbuf();
    m_pView->LoadFromXrc(wxString::FromUTF8(stored.str()));
    m_pView->Populate();
    EXPECT_FALSE(m_pEditor->IsDirty());
    // Bound again by name: the check box to its field, the button behind its prefix.
    CCtrlBase* sizer = m_pCanvas->GetTopLevelPanel()->GetChild(0);
    CCtrlBase* grid = sizer->GetChild(2);
    EXPECT_EQ(Utf8(grid->GetChild(0)->GetField()), "Urgent");
    EXPECT_EQ(Utf8(grid->GetChild(3)->GetField()), "Owner");
    // A change, then Save: exactly the generated text is on the server.
    m_pCanvas->AppendCtrl(sizer, CCtrlBase::CHECK_BOX)->SetName(CString());
    ASSERT_TRUE(m_pEditor->IsDirty());
    const CString text = m_pEditor->GetXRCText();
    ASSERT_TRUE(m_pEditor->Save());
    EXPECT_EQ(m_oModel.GetIssueTypeXRC(m_nType), Utf8(text));
    EXPECT_FALSE(m_pEditor->IsDirty());
    EXPECT_FALSE(m_pCanvas->CanUndo());
    EXPECT_TRUE(m_aTold.empty());
    // What was saved reads back into the same design.
    m_pView->LoadFromXrc(wxString::FromUTF8(m_oModel.GetIssueTypeXRC(m_nType)));
    EXPECT_EQ(Utf8(m_pEditor->GetXRCText()), Utf8(text));
}

TEST_F(VWESaveTest, ARefusedOrDroppedSaveIsToldAndLeavesTheFormModified)
{
    m_pView->LoadFromXrc(CString());
    m_pCanvas->AppendCtrl(nullptr, CCtrlBase::VERTICAL_BOX_SIZER);
    ASSERT_TRUE(m_pEditor->IsDirty());
    TPeerFault refuse;
    refuse.m_eAction = TPeerFault::REFUSE;
    refuse.m_nType = 15;
    refuse.m_nCode = 7;
    refuse.m_nResult = 4;
    m_pServer->AddFault(refuse);
    EXPECT_FALSE(m_pEditor->Save());
    EXPECT_EQ(m_aTold.size(), 1u);
    EXPECT_TRUE(m_pEditor->IsDirty());
    EXPECT_EQ(m_oModel.GetIssueTypeXRC(m_nType), "");

    TPeerFault drop;
    drop.m_eAction = TPeerFault::DROP;
    drop.m_nType = 15;
    drop.m_nCode = 7;
    m_pServer->AddFault(drop);
    m_aTold.clear();
    EXPECT_FALSE(m_pEditor->Save());
    EXPECT_EQ(m_aTold.size(), 1u);
    EXPECT_TRUE(m_pEditor->IsDirty());
    EXPECT_EQ(m_oModel.GetIssueTypeXRC(m_nType), "");
    // Leaving asks; a Yes whose save cannot be made says the form was not stored. (The
    // connection dropped above is made again for it: the server refuses this save.)
    m_pServer->AddFault(refuse);
    m_aTold.clear();
    m_oHook.m_fAnswer = [this](wxDialog* dialog)
    {
        m_aTold.push_back(dialog->GetTitle());
        return m_aTold.size() == 1 ? 5103 : wxID_OK;
    };
    EXPECT_FALSE(m_pEditor->OnNavigateAway());
    EXPECT_GE(m_aTold.size(), 3u)
        << "the question, why the save failed, and that nothing was stored";
}

// What the user does in the editor's window while Save waits for the server: Escape cancels
// the save (told once, the form still modified), a menu command runs after it; the save ends
// once either way.
TEST_F(VWESaveTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    m_pView->LoadFromXrc(CString());
    using G = TGesture;
    const std::vector<TWaitCase> cases = {
        {"the form's Save",
         [this]
         {
             TPeerFault hold;
             hold.m_eAction = TPeerFault::HOLD;
             hold.m_nType = 15;
             hold.m_nCode = 7;
             m_pServer->AddFault(hold);
         },
         [this]
         {
             // 1 when saved and nothing told; 0 when not saved, told once and still modified.
             m_pCanvas->AppendCtrl(nullptr, CCtrlBase::VERTICAL_BOX_SIZER);
             m_aTold.clear();
             const bool saved = m_pEditor->Save();
             if (saved)
                 return m_aTold.empty() && !m_pEditor->IsDirty() ? 1 : -1;
             return m_aTold.size() == 1 && m_pEditor->IsDirty() ? 0 : -1;
         },
         [this]() -> wxWindow* { return m_pTop; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         nullptr},
    };
    RunWaitTable(*m_pServer, m_oClock, cases);
    // The last save is the one the server keeps.
    EXPECT_EQ(m_oModel.GetIssueTypeXRC(m_nType), Utf8(m_pEditor->GetXRCText()));
}

} // namespace
} // namespace TARNIX::TEST
