#pragma once

// Perspectives in a test main window: the frame handles the perspectives' initialise-and-
// resize events as the main window does, a test perspective is a panel of it, and a view can
// be told to refuse closing.

#include "vwx/VWXTestNodes.h"
#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/perspectives/VWXPerspective.h"

#include <wx/panel.h>

namespace TARNIX::TEST
{

class CPspFrame : public CNodeFrame
{
public:
    CPspFrame();
    bool IsClosing() const override { return m_bClosing; }
    bool m_bClosing = false;
    int m_nInitResizeEvents = 0; // handled initialise-and-resize events
};

// A perspective of the base kind that fills a panel of the test frame.
class CTestPerspective : public wxPanel, public VWX::CPerspective
{
public:
    CTestPerspective(wxWindow* parent, VWX::TPspType type = VWX::PSP_STREAMS,
                     const wchar_t* title = L"Test");
    using VWX::CPerspective::OpenRawWnd;
    using VWX::CPerspective::OpenWndDetail;
    using VWX::CPerspective::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    VWX::CReposNodePtr GetReposNode() override { return VWX::CReposNodePtr(); }
    void OnInitialize() override { ++m_nInitialised; }
    void OnSize() override { ++m_nSized; }
    int m_nInitialised = 0;
    int m_nSized = 0;
};

// A notebook perspective (repository bar and pages) that is a panel of the test frame.
class CTestNotebookPsp : public wxPanel, public VWX::CNotebookPsp
{
public:
    CTestNotebookPsp(wxWindow* parent, VWX::TPspType type, const wchar_t* title,
                     VWX::CReposNodePtr repos, VWX::CMappingFolderNodePtr ws, unsigned int flags)
        : wxPanel(parent, wxID_ANY), VWX::CNotebookPsp(type, title, VWX::IMAGE_NONE, repos, ws,
                                                       flags)
    {
    }
    using VWX::CNotebookPsp::OpenRawWnd;
    using VWX::CNotebookPsp::OpenWndDetail;
    using VWX::CNotebookPsp::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    VWX::CReposNodePtr GetReposNode() override { return GetTBReposNode(); }
};

// A hosted panel that records what is asked of it and may refuse to close.
class CTestView : public wxPanel, public VWX::IWndDetail
{
public:
    CTestView(wxWindow* parent, VWX::CPerspectivePtr psp, int type = VWX::IWndDetail::WND_EDITOR);
    using VWX::IWndDetail::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    void Populate() override { ++m_nPopulated; }
    void DoInitialLayout() override { ++m_nLaidOut; }
    void OnNavigateAway(bool closing) override { m_aAway.push_back(closing); }
    bool m_bRefuse = false;
    int m_nPopulated = 0;
    int m_nLaidOut = 0;
    int m_nCloseAsked = 0;
    std::vector<bool> m_aAway;
};

class CPspTest : public CGuiTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    CTestNode* Node(const wchar_t* title);

    CPspFrame* m_pPspFrame = nullptr;
    std::unique_ptr<CTestNodeFactory> m_pFactory;
};

} // namespace TARNIX::TEST
