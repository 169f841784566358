#pragma once

// The users and groups windows against the stateful test server: a model with its users and
// groups, the connection of the server tree to it, the message boxes answered and recorded,
// and a wizard or dialog driven by a script once it runs.

#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwxusers/VWXUsersStartup.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <functional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

inline VCM::CArray<unsigned int> IDs(std::initializer_list<unsigned int> ids)
{
    VCM::CArray<unsigned int> out;
    for (unsigned int id : ids)
        out.Add(id);
    return out;
}

inline std::vector<unsigned int> Vec(const VCM::CArray<unsigned int>& ids)
{
    std::vector<unsigned int> out;
    for (int i = 0; i < ids.GetCount(); ++i)
        out.push_back(ids[i]);
    return out;
}

// Ticks or clears a check box as a click does: its value, then its event.
inline void Toggle(wxCheckBox* box, bool on)
{
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

class CUsersTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        const char* login = getenv("USER");
        m_bHadUser = login != nullptr;
        m_strUser = login ? login : "";
        setenv("USER", "tester", 1); // the login name a new user is given
        VWX::InstallUsersWindows(VWX::Services());
        m_nAlice = m_oModel.AddUser("alice", "secret");
        m_oHook.m_fAnswer = [this](wxDialog* dialog) -> int
        {
            if (!IsMessageBox(dialog))
                return wxID_NONE;
            m_aCaptions.push_back(std::string(dialog->GetTitle().utf8_str()));
            m_aBoxes.push_back(BoxText(dialog));
            return m_nAnswer;
        };
        m_oHook.m_fAction = [this](wxDialog* dialog)
        {
            if (m_fScript && !IsMessageBox(dialog))
            {
                auto script = m_fScript;
                script(dialog);
                // A script that stopped half-way (a failed assertion) leaves no dialog open.
                wxWeakRef<wxDialog> weak(dialog);
                wxTheApp->CallAfter(
                    [weak]()
                    {
                        if (weak.get() && weak->IsModal())
                        {
                            ADD_FAILURE() << "the script left " << weak->GetTitle() << " open";
                            weak->EndModal(wxID_CANCEL);
                        }
                    });
            }
        };
    }
    void TearDown() override
    {
        m_fScript = nullptr;
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        if (m_bHadUser)
            setenv("USER", m_strUser.c_str(), 1);
        else
            unsetenv("USER");
        CGuiTest::TearDown();
    }
    // The connection node factory of the server tree, connected to the test server.
    VWX::CConnectionNodeFactory* Connect(bool autoConnect = false)
    {
        if (!m_bStarted)
        {
            m_oServer.Start();
            m_bStarted = true;
        }
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), autoConnect);
        EXPECT_TRUE(entry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        m_pFactory = node->GetFactory();
        return m_pFactory;
    }
    VRM::IConnectionProxyBase* Proxy() const
    {
        return m_pFactory ? m_pFactory->GetConnection() : nullptr;
    }
    // The answer of later boxes with that key, as "Don't show this dialog again" stores it.
    static void StoreAnswer(const wchar_t* key, int answer)
    {
        VWX::CDlgConfig config(key, 0, 0);
        config.Write(L"show", false);
        config.Write(L"retcode", static_cast<long>(answer));
    }
    std::vector<std::string> TakeBoxes()
    {
        std::vector<std::string> boxes;
        boxes.swap(m_aBoxes);
        m_aCaptions.clear();
        return boxes;
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nAlice = 0;
    VWX::CConnectionNodeFactory* m_pFactory = nullptr;
    CModalHook m_oHook;
    int m_nAnswer = wxID_OK;                  // what the message boxes are answered
    std::vector<std::string> m_aBoxes;        // the text of each box, in order
    std::vector<std::string> m_aCaptions;     // its caption
    std::function<void(wxDialog*)> m_fScript; // drives the other dialogs once they run
    bool m_bStarted = false;
    bool m_bHadUser = false;
    std::string m_strUser;
};

} // namespace TARNIX::TEST
