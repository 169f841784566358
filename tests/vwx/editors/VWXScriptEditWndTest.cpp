// The script editor on a server's script list, against the scripted peer: the script is read
// and shown as Python, a save of 5000 characters goes out in three pieces and then the store
// call, CR LF is saved as LF, a refused save shows the server's reason and stays modified; a
// script that could not be read is read-only, says why and is never written; leaving asks.

#include "vwxeditors/VWXScriptEditWnd.h"
#include "VWXEditorsTestSupport.h"
#include "peer/PeerClientProxy.h"
#include "peer/PeerScript.h"
#include "vrm/VRMConnectionImpl.h"
#include "vro/VROMIMEEnum.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/services/VWXScriptSource.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxeditors/VWXEditorsStartup.h"
#include "vwxeditors/VWXTextEditorCtrl.h"
#include "vwxeditors/VWXTextEditorWnd.h"

#include <gtest/gtest.h>

#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VWX::CScriptEditWnd;
using VWX::IScriptSource;

constexpr unsigned short LIST_HANDLE = 30;
constexpr unsigned short KIND = 1;

// A script of the server's list, as the script nodes give it.
class CListScript final : public IScriptSource
{
public:
    CListScript(VRO::CScriptEnum* list, VRM::IConnectionProxyBase* proxy)
        : m_pList(list), m_pProxy(proxy)
    {
    }
    TLoad LoadScriptText(VCM::CString& text) override
    {
        if (!m_pList)
            return LOAD_OFFLINE;
        return m_pList->GetScriptText(KIND, text) ? LOAD_DONE : LOAD_FAILED;
    }
    bool SaveScriptText(const VCM::CString& text, VCM::CString& error) override
    {
        ++m_nSaves;
        return m_pList && m_pList->SetScriptText(KIND, text, error);
    }
    VRM::IConnectionProxyBase* GetScriptProxy() override { return m_pProxy; }

    int m_nSaves = 0;

private:
    VRO::CScriptEnum* m_pList;           // null: offline
    VRM::IConnectionProxyBase* m_pProxy; // not owned
};

class ScriptEditWndTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pFrame->SetSize(640, 400);
        m_pFrame->SetSizer(new wxBoxSizer(wxVERTICAL));
        m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>(new CPeerClientProxy(m_oPeer.GetPort()));
        // Every script starts with the connection's hello.
        m_oPeer.ExpectHello("127.0.0.1");
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            m_aBoxes.push_back(BoxText(dialog));
            return m_nAnswer;
        };
    }
    void TearDown() override
    {
        DestroyWindows();
        m_oList = VCM::TObjectInvokeRef<VRO::CScriptEnum>();
        m_pProxy->DropConnection();
        CGuiTest::TearDown();
    }
    void Connect()
    {
        m_oPeer.PresentVersion(2016, 1, 0);
        m_oPeer.Start();
        ASSERT_TRUE(m_pProxy->Connect());
        m_pProxy->Impl()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
        m_oList = VCM::TObjectInvokeRef<VRO::CScriptEnum>(
            new VRO::CScriptEnum(m_pProxy.GetObject(), LIST_HANDLE));
        m_pProxy->Impl()->SetObjectHandleMap(LIST_HANDLE, m_oList.GetObject(), 30);
    }
    CScriptEditWnd* Open(IScriptSource* source)
    {
        VWX::InstallEditorsWindows(VWX::Services());
        auto* wnd =
            dynamic_cast<CScriptEditWnd*>(VWX::Services().Get<VWX::CViewMakers>().m_fScriptEditor(
                m_pFrame, VWX::CPerspectivePtr(), source));
        EXPECT_NE(wnd, nullptr);
        m_pFrame->GetSizer()->Add(wnd, 1, wxEXPAND);
        m_pFrame->Layout();
        Pump();
        return wnd;
    }
    // The peer's script: the text read comes in pieces (message 3), then the reply.
    CPeerScript& ServeText(const std::vector<std::string>& pieces)
    {
        m_oPeer.ExpectCall(LIST_HANDLE, 1, BodyIsKind());
        for (const std::string& piece : pieces)
            m_oPeer.Send(LIST_HANDLE, 3, CPeerWriter().Text(piece).Get());
        return m_oPeer.Reply(0);
    }
    static CPeerScript::TBodyCheck BodyIsKind()
    {
        return [](const std::string& body, std::string& why)
        {
            if (body == CPeerWriter().U16(KIND).Get())
                return true;
            why = "not the script's kind";
            return false;
        };
    }
    static CPeerScript::TBodyCheck BodyIs(const std::string& want)
    {
        return [want](const std::string& body, std::string& why)
        {
            if (body == want)
                return true;
            why = "body of " + std::to_string(body.size()) + " bytes, not " +
                  std::to_string(want.size());
            return false;
        };
    }

    CPeerScript m_oPeer;
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy;
    VCM::TObjectInvokeRef<VRO::CScriptEnum> m_oList;
    CModalHook m_oHook;
    int m_nAnswer = wxID_OK;
    std::vector<std::string> m_aBoxes;
};

TEST_F(ScriptEditWndTest, ReadsSavesInPiecesWithLineFeedsAndShowsARefusal)
{
    const std::string big(5000, 'p');
    ServeText({"import os\r\n", "print(1)\r\n"});
    // The edited text: CR LF gone.
    m_oPeer.ExpectOneWay(LIST_HANDLE, 3, BodyIs(""))
        .ExpectOneWay(LIST_HANDLE, 4,
                      BodyIs(CPeerWriter().Text("# x\nimport os\nprint(1)\n").Get()))
        .ExpectCall(LIST_HANDLE, 2,
                    BodyIs(CPeerWriter().U16(KIND).Text("# x\nimport os\nprint(1)\n").Get()))
        .Reply(0);
    // 5000 characters: three pieces, then the store call.
    m_oPeer.ExpectOneWay(LIST_HANDLE, 3, BodyIs(""))
        .ExpectOneWay(LIST_HANDLE, 4, BodyIs(CPeerWriter().Text(big.substr(0, 2048)).Get()))
        .ExpectOneWay(LIST_HANDLE, 4, BodyIs(CPeerWriter().Text(big.substr(2048, 2048)).Get()))
        .ExpectOneWay(LIST_HANDLE, 4, BodyIs(CPeerWriter().Text(big.substr(4096)).Get()))
        .ExpectCall(LIST_HANDLE, 2, BodyIs(CPeerWriter().U16(KIND).Text(big).Get()))
        .Reply(0);
    // Refused (5003 characters: three pieces again).
    m_oPeer.ExpectOneWay(LIST_HANDLE, 3)
        .ExpectOneWay(LIST_HANDLE, 4)
        .ExpectOneWay(LIST_HANDLE, 4)
        .ExpectOneWay(LIST_HANDLE, 4)
        .ExpectCall(LIST_HANDLE, 2)
        .Reply(3, CPeerWriter().Text("syntax error in line 1").Get())
        .StaySilent(50);
    Connect();
    CListScript source(m_oList.GetObject(), m_pProxy.GetObject());
    CScriptEditWnd* wnd = Open(&source);
    VWX::CTextEditorCtrl* ctrl = wnd->GetCtrl();
    EXPECT_TRUE(wnd->IsLoaded());
    EXPECT_EQ(wnd->GetNotice(), wxString());
    EXPECT_EQ(ctrl->GetText(), L"import os\r\nprint(1)\r\n");
    EXPECT_FALSE(ctrl->IsModified());
    EXPECT_FALSE(ctrl->GetReadOnly());
    EXPECT_EQ(ctrl->GetLexer(), 2); // Python
    SettleScreen(300);
    Screenshot(m_pFrame, "editors-script-editor");
    EXPECT_EQ(CutShort(wnd), "");

    // Leaving without a change asks nothing.
    wnd->OnNavigateAway(false);
    EXPECT_TRUE(m_aBoxes.empty());

    ctrl->DocumentStart();
    ctrl->AddText(L"# x\n");
    // Ctrl+S of the window (the tool bar's save) stores it.
    wxCommandEvent save(wxEVT_MENU, VWX::CTextEditorCtrl::CMD_SAVE);
    wnd->GetEventHandler()->ProcessEvent(save);
    EXPECT_FALSE(ctrl->IsModified());
    EXPECT_EQ(ctrl->GetText(), L"# x\nimport os\nprint(1)\n");

    ctrl->SetText(wxString(big));
    EXPECT_TRUE(wnd->SaveFile());

    ctrl->AddText(L"bad");
    m_nAnswer = wxID_YES;
    EXPECT_FALSE(wnd->OfferSave());
    EXPECT_TRUE(ctrl->IsModified());
    ASSERT_EQ(m_aBoxes.size(), 2u);
    EXPECT_EQ(m_aBoxes[0], "Do you want to save changes?");
    EXPECT_EQ(m_aBoxes[1], "syntax error in line 1");
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

TEST_F(ScriptEditWndTest, AScriptThatCouldNotBeReadIsNeverWritten)
{
    // Offline: no list to read through.
    CListScript offline(nullptr, nullptr);
    CScriptEditWnd* wnd = Open(&offline);
    EXPECT_FALSE(wnd->IsLoaded());
    EXPECT_EQ(wnd->GetNotice(), L"You must connect to the server to edit this script.");
    EXPECT_TRUE(wnd->GetCtrl()->GetReadOnly());
    wnd->GetCtrl()->SetReadOnly(false);
    wnd->GetCtrl()->AddText(L"replacement");
    EXPECT_FALSE(wnd->SaveFile());
    EXPECT_EQ(offline.m_nSaves, 0);
    SettleScreen(300);
    Screenshot(m_pFrame, "editors-script-editor-offline");
    wnd->Destroy();

    // Refused by the server.
    m_oPeer.ExpectCall(LIST_HANDLE, 1, BodyIsKind()).Reply(3).StaySilent(50);
    Connect();
    CListScript refused(m_oList.GetObject(), m_pProxy.GetObject());
    wnd = Open(&refused);
    EXPECT_FALSE(wnd->IsLoaded());
    EXPECT_EQ(wnd->GetNotice(), L"The script could not be read from the server.");
    EXPECT_TRUE(wnd->GetCtrl()->GetReadOnly());
    EXPECT_FALSE(wnd->SaveFile());
    EXPECT_EQ(refused.m_nSaves, 0);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
    EXPECT_TRUE(m_aBoxes.empty());
}

// The program's progress dialog up with Cancel, as the desktop proxy shows it for a call;
// once `when` holds (asked on a timer, which runs only while the wait lets events run) the user
// clicks its Cancel.
class CCancelWhen : public wxTimer
{
public:
    explicit CCancelWhen(std::function<bool()> when) : m_fnWhen(std::move(when))
    {
        VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindow();
        dialog->SetMaxProgress(1);
        dialog->SetMessage(L"Script");
        dialog->ShowIfApplicable();
        dialog->NextProgress(L"Saving the script", 0, true);
        Start(10);
    }
    ~CCancelWhen() override
    {
        Stop();
        if (VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw())
        {
            dialog->EndProgress();
            wxGetApp().ProgressWindowDestroy();
            dialog->Destroy();
        }
        Pump();
    }
    void Notify() override
    {
        VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
        if (m_bClicked || !dialog || !m_fnWhen())
            return;
        m_bClicked = true;
        const wxRect rect = dialog->GetCancelButton()->GetScreenRect();
        wxUIActionSimulator simulator;
        simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        simulator.MouseClick();
    }
    bool m_bClicked = false;

private:
    std::function<bool()> m_fnWhen;
};

// A store the server holds back: Cancel ends the wait with nothing said and the text still
// modified; the late answer is dropped, and the next save is the server's own.
TEST_F(ScriptEditWndTest, CancelEndsAHeldSaveAndKeepsTheChange)
{
    std::atomic<int> held{0};
    ServeText({"a\n"});
    m_oPeer.ExpectOneWay(LIST_HANDLE, 3)
        .ExpectOneWay(LIST_HANDLE, 4)
        .ExpectCall(LIST_HANDLE, 2,
                    [&held](const std::string&, std::string&)
                    {
                        ++held;
                        return true;
                    })
        .WaitForTest(1)
        .Reply(0);
    m_oPeer.ExpectOneWay(LIST_HANDLE, 3)
        .ExpectOneWay(LIST_HANDLE, 4)
        .ExpectCall(LIST_HANDLE, 2)
        .Reply(0)
        .StaySilent(50);
    Connect();
    CListScript source(m_oList.GetObject(), m_pProxy.GetObject());
    CScriptEditWnd* wnd = Open(&source);
    ASSERT_TRUE(wnd->IsLoaded());
    VWX::CTextEditorCtrl* ctrl = wnd->GetCtrl();
    ctrl->AddText(L"b\n");
    {
        CCancelWhen cancel([&held] { return held.load() > 0; });
        EXPECT_FALSE(wnd->SaveFile());
        EXPECT_TRUE(cancel.m_bClicked);
    }
    EXPECT_TRUE(m_aBoxes.empty());
    EXPECT_TRUE(ctrl->IsModified());
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    m_oPeer.Release(1);
    EXPECT_TRUE(wnd->SaveFile());
    EXPECT_FALSE(ctrl->IsModified());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

} // namespace
} // namespace TARNIX::TEST
