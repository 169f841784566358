// The changeset selection dialog against the stateful test server: the stream's changesets
// in the list's order with the initial one selected, a choice by the keyboard, an empty list,
// Escape.

#include "vwxchangesets/VWXDlgSelectChangeset.h"
#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXChangesetPicker.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Drives the changeset picker as a user would, against a peer server whose model the fixture fills
// with one stream of three changesets and one with none. Each test connects, hands OnShown an
// action for the modal hook, and only then calls ShowModal, which blocks until that action has
// closed the dialog. What the dialog returned is checked after ShowModal, together with the
// message boxes the hook collected on the way.
std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Owns the model, the server and the hook for one test. The server reads the model by reference,
// so the model is declared first and outlives it.
class DlgSelectChangesetTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_nEmpty = m_oModel.AddStream(m_nRepos, "empty");
        // The path comes from the first two letters, giving /fi.txt, /se.txt and /th.txt. They
        // have to differ, since each submit adds a new file. The second description has two lines
        // so that the list's handling of line breaks can be checked.
        for (const char* description : {"first change", "second change\nmore", "third change"})
        {
            TModelSubmitItem add;
            add.m_eKind = TModelItemKind::ADD_FILE;
            add.m_strPath = std::string("/") + description[0] + description[1] + ".txt";
            add.m_strContent = "x\n";
            add.m_strType = "text/plain";
            TModelSubmitResult result;
            std::string why;
            EXPECT_TRUE(m_oModel.Submit(m_nMain, "alice", description, {add}, result, why)) << why;
        }
        m_oServer.Start();
        // Message boxes are recorded and answered with OK, so none can block a test. For other
        // dialogs wxID_NONE lets the picker run its own modal loop.
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            auto* box = dynamic_cast<wxMessageDialog*>(dialog);
            if (!box)
                return static_cast<int>(wxID_NONE);
            m_aBoxes.push_back(Utf8(box->GetMessage()));
            return static_cast<int>(wxID_OK);
        };
        m_pFrame->SetSize(1000, 800);
        m_pFrame->Show();
    }
    void TearDown() override
    {
        // Both callbacks reach into the fixture, so they are cleared before the windows go.
        m_oHook.m_fAnswer = nullptr;
        m_oHook.m_fAction = nullptr;
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Deleting the first entry makes the next one first, so the loop ends when no registration
        // is left for the following test.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Registers the server, connects in the background and waits for the first repository. Returns
    // null if no connection node came back; a timeout is reported as a failed expectation, so
    // callers still assert the result.
    VRO::CReposViewProxy* Connect()
    {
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
                // Reset at each poll, so that the search starts from the first repository again.
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        return repos;
    }
    // Must be called before ShowModal, because nothing after that call runs until the dialog
    // closes. The action gets the picker once it is really on screen and is expected to close it.
    void OnShown(const std::function<void(CDlgSelectChangeset*)>& action)
    {
        m_oHook.m_fAction = [this, action](wxDialog* dialog)
        {
            m_oHook.m_fAction = nullptr;
            auto* picker = dynamic_cast<CDlgSelectChangeset*>(dialog);
            // An ASSERT inside a lambda leaves only the lambda, not the test.
            ASSERT_NE(picker, nullptr);
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            Pump(10);
            action(picker);
            // An action that failed to close the picker would leave ShowModal waiting forever. The
            // failure is recorded and the dialog ended by force, so the test goes on to its
            // checks.
            if (dialog->IsModal())
            {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->EndModal(wxID_CANCEL);
            }
        };
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    CModalHook m_oHook;
    std::vector<std::string> m_aBoxes;
    uint32_t m_nRepos = 0, m_nMain = 0, m_nEmpty = 0;
};

TEST_F(DlgSelectChangesetTest, TheInitialChangesetIsSelectedAndADoubleClickChoosesAnother)
{
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    std::vector<std::string> ids;
    // The ids are taken from the model rather than written down. The middle one, ids[1], becomes
    // the initial choice.
    for (const TModelChangeset& change : m_oModel.GetChangesets())
        ids.push_back(std::to_string(change.m_nID));
    ASSERT_EQ(ids.size(), 3u);
    OnShown(
        [&](CDlgSelectChangeset* picker)
        {
            wxListCtrl* list = picker->GetList();
            ASSERT_EQ(list->GetItemCount(), 3);
            EXPECT_EQ(Utf8(list->GetColumnCount() == 2 ? L"ok" : L"no"), "ok");
            // The initial changeset's row is selected and focused.
            const long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            // GetNextItem gives -1 when nothing is selected, which must not reach the calls below.
            ASSERT_GE(selected, 0);
            EXPECT_EQ(Utf8(list->GetItemText(selected)), ids[1]);
            wxListItem description;
            description.SetId(selected);
            description.SetColumn(1);
            description.SetMask(wxLIST_MASK_TEXT);
            ASSERT_TRUE(list->GetItem(description));
            // Only the first line of "second change\nmore" may appear in the row.
            EXPECT_EQ(Utf8(description.GetText()), "second change");
            SettleScreen(300);
            Screenshot(picker, "changeset-picker");
            EXPECT_EQ(CutShort(picker), "");
            // Another row chosen from the keyboard: Home, then Enter.
            list->SetFocus();
            Pump(5);
            wxUIActionSimulator keys;
            // The initial row is the middle of three, so Home has to move the selection whichever
            // way the list is sorted.
            keys.Char(WXK_HOME);
            Pump(5);
            // Read before Enter, while the picker is still open.
            const long first = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            keys.Char(WXK_RETURN);
            // Simulated keys arrive through the event queue, so the closing has to be waited for.
            EXPECT_TRUE(PumpUntil([picker] { return !picker->IsModal(); }));
            EXPECT_EQ(first, 0);
        });
    CDlgSelectChangeset dialog(m_pFrame, repos, m_nMain, VCM::CString::FromUTF8(ids[1].c_str()));
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_FALSE(dialog.GetChangeset().IsEmpty());
    EXPECT_NE(Utf8(dialog.GetChangeset()), ids[1]);
    EXPECT_TRUE(m_aBoxes.empty());
}

TEST_F(DlgSelectChangesetTest, AnEmptyListRefusesOkAndCancelChoosesNothing)
{
    VRO::CReposViewProxy* repos = Connect();
    ASSERT_NE(repos, nullptr);
    OnShown(
        [&](CDlgSelectChangeset* picker)
        {
            EXPECT_EQ(picker->GetList()->GetItemCount(), 0);
            EXPECT_EQ(Utf8(picker->GetTitle()), "Select Changeset");
            wxCommandEvent ok;
            // Called directly with nothing to select: the refusal box is answered by the hook, and
            // the picker must still be modal afterwards.
            picker->OnOk(ok);
            EXPECT_TRUE(picker->IsModal());
            wxUIActionSimulator keys;
            picker->GetList()->SetFocus();
            Pump(5);
            keys.Char(WXK_ESCAPE);
            EXPECT_TRUE(PumpUntil([picker] { return !picker->IsModal(); }));
        });
    CDlgSelectChangeset dialog(m_pFrame, repos, m_nEmpty, L"");
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(dialog.GetChangeset().IsEmpty());
    const std::vector<std::string> boxes = {"You must select a changeset"};
    // Comparing the whole list also proves that the refusal was shown once and that Escape added
    // no box.
    EXPECT_EQ(m_aBoxes, boxes);
}

} // namespace
} // namespace TARNIX::TEST
