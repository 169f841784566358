/*
 * Two fixtures, one built on the other. The first hooks modal dialogs and sorts them: a message
 * box is answered at once with its text recorded, and another dialog runs the test's script. The
 * second fills a model with one user and one issue type with two states, and serves it from a peer
 * server. Connect starts that server, registers it and keeps the node's factory in m_pFactory;
 * Proxy and Connection read that pointer, so they give an empty result until Connect has
 * succeeded. TearDown clears the client side in a fixed order: windows, then server nodes, then
 * registered entries.
 */
#pragma once

// The issue windows against the stateful test server: a model with an issue type, its states,
// actions and fields, the connection of the server tree to it, message boxes answered and
// recorded, and a dialog driven by a script once it runs.

#include "peer/PeerServer.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROConnectionProxy.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwx/nodes/VWXServerTree.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <functional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// A test whose message boxes are answered with m_nAnswer (their texts kept in m_aBoxes) and
// whose other modal dialogs run m_fScript once they are up; a script that leaves its dialog
// open fails the test and the dialog is cancelled.
class CDialogScriptTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_oHook.m_fAnswer = [this](wxDialog* dialog) -> int
        {
            if (!IsMessageBox(dialog))
                return wxID_NONE;
            m_aBoxes.push_back(BoxText(dialog));
            return m_nAnswer;
        };
        m_oHook.m_fAction = [this](wxDialog* dialog)
        {
            if (m_fScript && !IsMessageBox(dialog))
            {
                // Runs a copy, so a script may replace or clear m_fScript, say before it opens a
                // second dialog, without destroying the function it is still running in.
                auto script = m_fScript;
                script(dialog);
                wxWeakRef<wxDialog> weak(dialog);
                // Queued, not checked at once, so the test looks after the script has returned.
                // The dialog may be gone by then, and the weak reference then reads null.
                wxTheApp->CallAfter(
                    [weak]()
                    {
                        if (weak.get() && weak->IsModal())
                        {
                            ADD_FAILURE() << "the script left " << weak->GetTitle() << " open";
                            // Ends the modal loop so that the test fails here and does not hang in
                            // ShowModal.
                            weak->EndModal(wxID_CANCEL);
                        }
                    });
            }
        };
    }
    void TearDown() override
    {
        // A script often refers to locals of the test body, which no longer exist here, so it goes
        // before the base class tears down.
        m_fScript = nullptr;
        CGuiTest::TearDown();
    }

    CModalHook m_oHook;
    int m_nAnswer = wxID_OK;
    std::vector<std::string> m_aBoxes;
    std::function<void(wxDialog*)> m_fScript;
};

class CIssueServerTest : public CDialogScriptTest
{
protected:
    void SetUp() override
    {
        CDialogScriptTest::SetUp();
        m_oModel.AddUser("alice", "secret");
        m_nType = m_oModel.AddIssueType("Bug", "BUG-%d");
        m_nOpen = m_oModel.AddIssueState(m_nType, "Open");
        m_nClosed = m_oModel.AddIssueState(m_nType, "Closed");
    }
    void TearDown() override
    {
        m_fScript = nullptr;
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Asks for the first entry afresh after each deletion, so no position in a shrinking list
        // has to be kept.
        while (entry.GetFirst())
            entry.Delete();
        CDialogScriptTest::TearDown();
    }
    uint32_t AddField(const std::string& name, uint8_t valueType, const std::string& values = "")
    {
        TModelIssueField field;
        field.m_nType = m_nType;
        field.m_strName = name;
        field.m_strLabel = name + " label";
        field.m_nValueType = valueType;
        field.m_strValues = values;
        field.m_nMaxChars = 64;
        field.m_nMax = 100;
        return m_oModel.AddIssueField(field);
    }
    // Gives null when no node could be made. A connection that does not come up in time fails the
    // test but still returns the factory. Later calls register an entry again without restarting
    // the server.
    VWX::CConnectionNodeFactory* Connect()
    {
        if (!m_bStarted)
        {
            m_oServer.Start();
            m_bStarted = true;
        }
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        m_pFactory = node->GetFactory();
        return m_pFactory;
    }
    VRM::CConnectionProxy* Proxy() const
    {
        return m_pFactory ? dynamic_cast<VRM::CConnectionProxy*>(m_pFactory->GetConnection())
                          : nullptr;
    }
    VCM::TObjectInvokeRef<VRM::CConnection> Connection() const
    {
        return m_pFactory ? m_pFactory->GetConnection()->GetConnectionOnline()
                          : VCM::TObjectInvokeRef<VRM::CConnection>();
    }
    // Leaves the settings of a box that is not to ask again: show is false and retcode holds the
    // answer.
    static void StoreAnswer(const wchar_t* key, int answer)
    {
        VWX::CDlgConfig config(key, 0, 0);
        config.Write(L"show", false);
        config.Write(L"retcode", static_cast<long>(answer));
    }

    CPeerModel m_oModel;
    // Declared after the model it refers to: members are built in this order and destroyed in
    // reverse, so the server never outlives the model.
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nType = 0;
    uint32_t m_nOpen = 0;
    uint32_t m_nClosed = 0;
    VWX::CConnectionNodeFactory* m_pFactory = nullptr;
    bool m_bStarted = false;
};

} // namespace TARNIX::TEST
