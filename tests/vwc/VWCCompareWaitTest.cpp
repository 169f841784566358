// The compare window against the stateful test server while a side's file list is on its way:
// what the user does to the window meanwhile ends the load once, as the user chose.

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwc/VWCAppStreamData.h"
#include "vwc/VWCComparePanel.h"
#include "vwc/VWCCompareTreeHeader.h"
#include "vwc/VWCCompareWnd.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/nodes/VWXServerTree.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

class CompareWaitTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        m_nMain = m_oModel.AddStream(repos, "main");
        m_nFirst = Submit(m_nMain, "/a.txt", "one\n");
        Submit(m_nMain, "/a.txt", "two\n");
        m_oServer.Start();
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            auto* box = dynamic_cast<wxMessageDialog*>(dialog);
            m_aMessages.push_back(box ? std::string(box->GetMessage().utf8_str()) : "?");
            return static_cast<int>(wxID_OK);
        };
    }
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    uint32_t Submit(uint32_t stream, const std::string& path, const std::string& content)
    {
        TModelSubmitItem item;
        item.m_strPath = path;
        item.m_strContent = content;
        item.m_strType = "text/plain";
        if (const auto known = m_oModel.FindFileAt(stream, path))
        {
            item.m_eKind = TModelItemKind::EDIT_FILE;
            item.m_nBase = known->m_aRevisions.back().m_nRevision;
        }
        TModelSubmitResult result;
        std::string why;
        EXPECT_TRUE(m_oModel.Submit(stream, "alice", "edit", {item}, result, why)) << why;
        return m_oModel.GetLastChange(stream);
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nMain = 0, m_nFirst = 0;
    CModalHook m_oHook;
    std::vector<std::string> m_aMessages;
};

// Refresh Trees while the left side's list is held: Escape cancels the load (said once, no
// trees from it), a menu command runs after it and the side loads.
TEST_F(CompareWaitTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    auto* left = new VWC::CAppStreamData(repos->GetRepos());
    auto* right = new VWC::CAppStreamData(repos->GetRepos());
    right->SetHeaderString(L"main");
    m_pFrame->SetSize(10, 10, 900, 640);
    auto* panel = new VWC::CComparePanel(m_pFrame, VWX::CPerspectivePtr(), left, right);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    m_pFrame->SetSizer(sizer);
    m_pFrame->Show();
    m_pFrame->Layout();
    // The right side is there before the table: each run loads the left one only.
    panel->RefreshCompare(false);
    ASSERT_FALSE(right->IsDirty());
    ASSERT_TRUE(m_aMessages.empty()) << ::testing::PrintToString(m_aMessages);
    int runs = 0;
    using G = TGesture;
    const std::vector<TWaitCase> cases = {
        {"Refresh Trees",
         [this]
         {
             TPeerFault hold;
             hold.m_eAction = TPeerFault::HOLD;
             hold.m_nType = 42; // the file-hash lists
             hold.m_nCode = 0;
             m_oServer.AddFault(hold);
         },
         [&]
         {
             // 1 when the side loaded and nothing was said; 0 when its cancel was said once
             // and it failed.
             m_aMessages.clear();
             // Another moment of the stream each run, so that the side loads again.
             const std::wstring header =
                 ++runs % 2 ? L"main^" + std::to_wstring(m_nFirst) : std::wstring(L"main");
             panel->GetLeftHeader()->SetHeader(VCM::CString(header.c_str()));
             panel->RefreshCompare(true);
             if (m_aMessages.empty())
                 return !panel->HasFailed(true) && !left->IsDirty() ? 1 : -1;
             return m_aMessages.size() == 1 &&
                            m_aMessages[0].find("cancelled") != std::string::npos &&
                            panel->HasFailed(true)
                        ? 0
                        : -1;
         },
         [&]() -> wxWindow* { return panel; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         nullptr},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace
} // namespace TARNIX::TEST
