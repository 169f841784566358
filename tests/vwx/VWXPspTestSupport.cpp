/*
 * Supplies the perspective tests with a main window, panels that join its sizer, and views that
 * can refuse to close. SetUp creates the frame and then the node factory, so Node works from then
 * until TearDown.
 */
#include "vwx/VWXPspTestSupport.h"

#include <wx/sizer.h>

namespace TARNIX::TEST
{

CPspFrame::CPspFrame()
{
    Bind(VWX::wxEVT_PSP_INITRESIZE,
         [this](VWX::CPspInitResizeEvent& event)
         {
             ++m_nInitResizeEvents;
             HandlePspInitResize(event);
         });
    SetSize(640, 480);
    SetSizer(new wxBoxSizer(wxVERTICAL));
}

CTestPerspective::CTestPerspective(wxWindow* parent, VWX::TPspType type, const wchar_t* title)
    : wxPanel(parent, wxID_ANY), VWX::CPerspective(type, title, VWX::IMAGE_NONE, 0)
{
    // CPspFrame sets its sizer while it is constructed, so a panel made on it stretches to fill;
    // under a parent without a sizer the panel is left unplaced.
    if (wxSizer* sizer = parent->GetSizer())
        sizer->Add(this, 1, wxEXPAND);
}

CTestView::CTestView(wxWindow* parent, VWX::CPerspectivePtr psp, int type)
    : wxPanel(parent, wxID_ANY), VWX::IWndDetail(psp, type, false)
{
    Bind(wxEVT_CLOSE_WINDOW,
         [this](wxCloseEvent& event)
         {
             ++m_nCloseAsked;
             // A forced close cannot be vetoed, so a refusal then has no effect, though the
             // request is still counted.
             if (m_bRefuse && event.CanVeto())
                 event.Veto();
         });
}

void CPspTest::SetUp()
{
    CGuiTest::SetUp();
    m_pPspFrame = new CPspFrame;
    wxGetApp().SetFrame(m_pPspFrame);
    m_pPspFrame->Show();
    m_pFactory = std::make_unique<CTestNodeFactory>();
    Pump();
}

void CPspTest::TearDown()
{
    // Windows first: a view may still name a node, which the factory then destroys without
    // the deferred deletion that unlinks it in the program.
    DestroyWindows();
    m_pFactory.reset();
    CGuiTest::TearDown();
}

CTestNode* CPspTest::Node(const wchar_t* title)
{
    return m_pFactory->Make(title);
}

} // namespace TARNIX::TEST
