// The file-type windows as a user drives them while the server is slow: a delete the server
// holds shows the connection's progress, the windows go on running and Cancel ends the wait;
// a listing held the same way keeps the nodes it had; Escape closes the sheet and nothing is
// sent.

#include "VWXAdminFixture.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxadmin/VWXMIMENodes.h"
#include "vwxadmin/VWXMIMEPropSheet.h"

#include <wx/button.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Clicks the progress dialog's Cancel once it shows while the server holds a message.
class CCancelWhenShown : public wxTimer
{
public:
    explicit CCancelWhenShown(CPeerServer& server) : m_rServer(server) { Start(10); }
    ~CCancelWhenShown() override { Stop(); }
    void Notify() override
    {
        CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
        if (m_bDone || !dialog || !dialog->IsShown() || m_rServer.GetHeldCount() == 0)
            return;
        m_bDone = true;
        const wxRect rect = dialog->GetCancelButton()->GetScreenRect();
        wxUIActionSimulator simulator;
        simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        simulator.MouseClick();
    }
    bool m_bDone = false;

private:
    CPeerServer& m_rServer;
};

class MIMEWaitsTest : public CAdminTest
{
protected:
    CMIMEAdminNode& Listed()
    {
        CMIMEAdminNodePtr node = m_pFactory->GetMIMEAdminNode();
        EXPECT_TRUE(node.IsOk());
        node->Refresh(0, true, false);
        return *node.GetNode();
    }
    static CMIMENode* First(CNode& node)
    {
        CNodePtr child;
        unsigned int pos = 0;
        return node.GetFirstListChildItem(child, pos) ? dynamic_cast<CMIMENode*>(child.GetNode())
                                                      : nullptr;
    }
    // Runs call while the server holds the file-type list's first message of that code; the
    // program's clock moves on once it is held, so that the progress shows.
    void WhileHeld(uint16_t code, const std::function<void()>& call)
    {
        TPeerFault hold;
        hold.m_eAction = TPeerFault::HOLD;
        hold.m_nType = 28;
        hold.m_nCode = code;
        const int held = m_oServer.GetHeldCount();
        m_oServer.AddFault(hold);
        std::thread clock(
            [this, held]
            {
                for (int i = 0; i < 1000 && m_oServer.GetHeldCount() == held; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                m_oClock.AdvanceMs(1000);
            });
        call();
        clock.join();
    }
};

TEST_F(MIMEWaitsTest, AHeldDeleteShowsProgressAndEndsAtCancel)
{
    AddType("text/plain", "*.txt");
    ASSERT_NE(Connect(), nullptr);
    CMIMEAdminNode& admin = Listed();
    CMIMENode* row = First(admin);
    ASSERT_NE(row, nullptr);
    m_nAnswer = wxID_YES;
    CCancelWhenShown cancel(m_oServer);
    WhileHeld(1, [&] { EXPECT_FALSE(row->DeleteType()); });
    EXPECT_TRUE(cancel.m_bDone);
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Failed to delete file type.\nThe delete was cancelled: it may or may not "
                        "have reached the server.");
    EXPECT_EQ(admin.GetChildCount(), 1u) << "nothing refreshed after a cancel";
    m_oServer.ReleaseHeld();
    EXPECT_TRUE(WaitUntil([&] { return Stored("text/plain") == nullptr; }));
}

TEST_F(MIMEWaitsTest, AHeldListingKeepsTheNodesItHad)
{
    AddType("text/plain", "*.txt");
    ASSERT_NE(Connect(), nullptr);
    CMIMEAdminNode& admin = Listed();
    CMIMENode* row = First(admin);
    ASSERT_NE(row, nullptr);
    CCancelWhenShown cancel(m_oServer);
    WhileHeld(3, [&] { admin.Refresh(0, true, false); });
    EXPECT_TRUE(cancel.m_bDone);
    EXPECT_EQ(First(admin), row);
    EXPECT_TRUE(TakeBoxes().empty()) << "a cancelled listing says nothing";
    m_oServer.ReleaseHeld();
}

TEST_F(MIMEWaitsTest, EscapeClosesTheSheetAndSendsNothing)
{
    AddType("text/plain", "*.txt", "A", "kept");
    ASSERT_NE(Connect(), nullptr);
    CMIMEAdminNode& admin = Listed();
    CMIMENode* row = First(admin);
    ASSERT_NE(row, nullptr);
    const uint16_t version = m_oModel.GetFileTypeVersion();
    bool shown = false;
    m_fScript = [&](wxDialog* dialog)
    {
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        shown = true;
        dialog->Raise();
        dialog->SetFocus();
        Pump();
        wxUIActionSimulator().Char(WXK_ESCAPE);
        EXPECT_TRUE(PumpUntil([&] { return !dialog->IsModal(); }));
    };
    EXPECT_FALSE(row->EditType());
    EXPECT_TRUE(shown);
    EXPECT_EQ(m_oModel.GetFileTypeVersion(), version);
    EXPECT_TRUE(TakeBoxes().empty());
}

} // namespace
} // namespace TARNIX::TEST
