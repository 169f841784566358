// The embedded panel made by name, as a resource layout makes it: client command buttons
// reach its perspective, other buttons (OK) pass on to the dialog around it.

#include "vwx/perspectives/VWXEmbeddedPanel.h"
#include "vwx/VWXPspTestSupport.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>

namespace TARNIX::TEST
{
namespace
{

using EmbeddedPanelTest = CPspTest;

TEST_F(EmbeddedPanelTest, ClientButtonsReachThePerspectiveOthersTheDialog)
{
    wxDialog* dialog = new wxDialog(m_pPspFrame, wxID_ANY, L"Around the panel");
    auto* panel = dynamic_cast<VWX::CEmbeddedPanel*>(wxCreateDynamicObject(L"CEmbeddedPanel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->Create(dialog, wxID_ANY));
    EXPECT_EQ(panel->GetWxWnd(), panel);
    EXPECT_FALSE(panel->GetReposNode().IsOk());
    EXPECT_EQ(panel->GetTitle(), VCM::CString(L"Embedded Panel"));
    EXPECT_TRUE(m_pPspFrame->IsRegisteredPerspective(panel));

    // Back through a button of the layout: the perspective's history moves.
    CTestNode* a = Node(L"a");
    CTestNode* b = Node(L"b");
    panel->SetDisplayNode(VWX::CNodePtr(a));
    panel->SetDisplayNode(VWX::CNodePtr(b));
    wxButton* back = new wxButton(panel, VWX::PSP_CMD_BACK, L"Back");
    wxButton* ok = new wxButton(panel, wxID_OK, L"OK");
    int dialogSaw = 0;
    dialog->Bind(wxEVT_BUTTON,
                 [&](wxCommandEvent& event)
                 {
                     ++dialogSaw;
                     event.Skip();
                 });
    wxCommandEvent click(wxEVT_BUTTON, back->GetId());
    click.SetEventObject(back);
    back->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(panel->GetHistoryIndex(), 0);
    EXPECT_EQ(dialogSaw, 0);
    wxCommandEvent okClick(wxEVT_BUTTON, wxID_OK);
    okClick.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(okClick);
    EXPECT_EQ(dialogSaw, 1); // OK still reaches the dialog
    dialog->Destroy();
}

} // namespace
} // namespace TARNIX::TEST
