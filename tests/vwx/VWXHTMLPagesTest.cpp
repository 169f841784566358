// The HTML pages: the guide pages from the resource archive with their links and "show"
// settings (".tarnixrc" is the oracle), the version stream page, the page base's template
// reader, escaping and connection check against the scripted peer.

#include "peer/PeerScript.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/frame/VWXHTMLWindow.h"

#include <wx/html/htmlcell.h>
#include <wx/msgdlg.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CGettingStartedView;

std::vector<std::string> s_aLaunched; // addresses the pages opened, in order

bool RecordLaunch(const wxString& url)
{
    s_aLaunched.push_back(url.ToStdString());
    return true;
}

class CTestPage : public VWX::CHTMLWindow
{
public:
    CTestPage(wxWindow* parent, VWX::CPerspectivePtr psp, VWX::CReposNodePtr repos)
        : VWX::CHTMLWindow(parent, psp), m_oRepos(repos)
    {
    }
    void OnLinkClicked(const wxHtmlLinkInfo&) override {}
    void Populate() override { SetNeedsPopulation(false); }
    void Refresh(VWX::CNodePtr, bool) override {}
    VWX::CReposNodePtr GetReposNode() override { return m_oRepos; }
    VWX::CReposNodePtr m_oRepos;
};

class HTMLPagesTest : public CPspTest
{
protected:
    void SetUp() override
    {
        CPspTest::SetUp();
        s_aLaunched.clear();
        VWX::Services().Get<VWX::CGettingStartedHooks>().m_pLaunchBrowser = &RecordLaunch;
        m_pPsp = new CTestPerspective(m_pPspFrame);
        m_pPspFrame->Layout();
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            // The wait over a connect runs until the connect ends.
            if (dialog->GetTitle() == L"Connecting")
                return static_cast<int>(wxID_NONE);
            m_aMessages.push_back(BoxText(dialog));
            return static_cast<int>(wxID_OK);
        };
    }
    void TearDown() override
    {
        m_pSource.reset();
        CPspTest::TearDown();
    }
    static void Click(wxHtmlWindow* page, const wchar_t* href)
    {
        page->OnLinkClicked(wxHtmlLinkInfo(href));
    }
    std::string StateFile() const { return CTempDir::ReadFile(StateFilePath()); }

    CTestPerspective* m_pPsp = nullptr;
    CModalHook m_oHook;
    std::vector<std::string> m_aMessages; // static texts of each box shown
    std::unique_ptr<CTestReposSource> m_pSource = std::make_unique<CTestReposSource>();
};

TEST_F(HTMLPagesTest, NodesMakeANewPageOfTheirKindFromTheArchive)
{
    VWX::CGettingStartedWSNode ws(m_pFactory.get());
    VWX::CGettingStartedStreamNode stream(m_pFactory.get());
    VWX::CGettingStartedMergeNode merge(m_pFactory.get());
    VWX::CGettingStartedProjectNode project(m_pFactory.get());
    VWX::CCreateProjectStreamViewNode version(m_pFactory.get());
    struct TCase
    {
        VWX::CNode* pNode;
        VWX::TNodeType eType;
        const wchar_t* pTitle;
        const char* pText; // in the loaded page
    };
    const TCase cases[] = {
        {&ws, VWX::NODE_GETTING_STARTED_WS, L"Getting Started With Tarnix - Navigating the GUI",
         "task areas"},
        {&stream, VWX::NODE_GETTING_STARTED_STREAM, L"Getting Started With Tarnix - Streams",
         "line of development"},
        {&merge, VWX::NODE_GETTING_STARTED_MERGE, L"Getting Started With Tarnix - Merging",
         "knowledge base"},
        {&project, VWX::NODE_GETTING_STARTED_PROJECT, L"Getting Started With Tarnix - Projects",
         "backlog"},
        {&version, VWX::CREATE_PROJECT_STREAM_VIEW_TYPE, L"Version Stream",
         "You have not created the stream for this version yet."},
    };
    for (const TCase& c : cases)
    {
        EXPECT_EQ(c.pNode->GetType(), c.eType);
        EXPECT_EQ(c.pNode->GetTitle(), c.pTitle);
        VWX::IWndDetail* view = c.pNode->GetDisplayWnd(VWX::CPerspectivePtr(m_pPsp), nullptr, 0);
        VWX::IWndDetail* again = c.pNode->GetDisplayWnd(VWX::CPerspectivePtr(m_pPsp), nullptr, 0);
        ASSERT_NE(view, nullptr);
        EXPECT_NE(view, again);
        EXPECT_EQ(view->GetWxWnd()->GetParent(), m_pPsp->GetContainingWnd());
        EXPECT_EQ(view->GetType(), c.eType == VWX::CREATE_PROJECT_STREAM_VIEW_TYPE
                                       ? VWX::IWndDetail::WND_CREATE_PROJECT_STREAM
                                       : VWX::IWndDetail::WND_HOME_PAGE);
        view->Populate();
        auto* html = static_cast<wxHtmlWindow*>(view->GetWxWnd());
        EXPECT_NE(html->ToText().ToStdString().find(c.pText), std::string::npos) << c.pText;
        html->Destroy();
        again->GetWxWnd()->Destroy();
    }
    EXPECT_EQ(VWX::CREATE_PROJECT_STREAM_IMAGE, version.GetTreeImage(false));
    Pump();
}

TEST_F(HTMLPagesTest, LinkKeywordsActExactlyAndDontShowClosesThePageOnceItsHandlerReturned)
{
    // Every page: other keywords, and keywords differing in case, do nothing.
    {
        auto* merge = new VWX::CGettingStartedMergeView(m_pPsp, VWX::CPerspectivePtr(m_pPsp));
        wxWeakRef<wxWindow> alive(merge);
        for (const wchar_t* href : {L"Dont_show", L"DONT_SHOW", L"tarnix_home", L"Knowledge_base",
                                    L"http://elsewhere/", L""})
            Click(merge, href);
        Click(merge, L"knowledge_base");
        Pump(10);
        EXPECT_TRUE(alive);
        EXPECT_TRUE(CGettingStartedView::IsShown(L"MergeGettingStarted"));
        EXPECT_EQ(s_aLaunched, std::vector<std::string>{
                                   CGettingStartedView::GetKnowledgeBaseURL().ToStdString()});
    }
    {
        auto* project = new VWX::CGettingStartedProjectView(m_pPsp, VWX::CPerspectivePtr(m_pPsp));
        wxWeakRef<wxWindow> alive(project);
        Click(project, L"knowledge_base");
        Click(project, L"tarnix_home");
        Pump(10);
        EXPECT_TRUE(alive);
        ASSERT_EQ(s_aLaunched.size(), 2u);
        EXPECT_EQ(s_aLaunched[1], CGettingStartedView::GetHomePageURL().ToStdString());
    }
    // "dont_show": stored at once, the page goes at idle time (ASan sees any use after it).
    struct TCase
    {
        wxHtmlWindow* pPage;
        const char* pGroup;
    };
    const TCase cases[] = {
        {new VWX::CWSGettingStartedView(m_pPsp, VWX::CPerspectivePtr(m_pPsp)), "WSGettingStarted"},
        {new VWX::CGettingStartedStreamView(m_pPsp, VWX::CPerspectivePtr(m_pPsp)),
         "StreamGettingStarted"},
        {new VWX::CGettingStartedMergeView(m_pPsp, VWX::CPerspectivePtr(m_pPsp)),
         "MergeGettingStarted"},
        {new VWX::CGettingStartedProjectView(m_pPsp, VWX::CPerspectivePtr(m_pPsp)),
         "ProjectGettingStarted"},
    };
    for (const TCase& c : cases)
    {
        wxWeakRef<wxWindow> alive(c.pPage);
        static_cast<VWX::IWndDetail*>(dynamic_cast<CGettingStartedView*>(c.pPage))->Populate();
        Click(c.pPage, L"dont_show");
        EXPECT_TRUE(alive); // still there inside and right after its handler
        EXPECT_NE(StateFile().find(std::string("[Dlgs/") + c.pGroup + "]\nshow=0"),
                  std::string::npos)
            << StateFile();
        EXPECT_TRUE(PumpUntil([&alive]() { return !alive; })) << c.pGroup;
        EXPECT_FALSE(CGettingStartedView::IsShown(wxString::FromUTF8(c.pGroup).wc_str()));
    }
    // The Help menu still shows a page switched off.
    VWX::CGettingStartedWSNode ws(m_pFactory.get());
    VWX::IWndDetail* view = ws.GetDisplayWnd(VWX::CPerspectivePtr(m_pPsp), nullptr, 0);
    view->Populate();
    EXPECT_NE(static_cast<wxHtmlWindow*>(view->GetWxWnd())->ToText().find(L"task areas"),
              wxString::npos);
    view->GetWxWnd()->Destroy();
    Pump();
}

TEST_F(HTMLPagesTest, TemplatesKeepTheirLineBreaksAndTextsAreEscaped)
{
    m_tHome.WriteFile("crlf.txt", "first line\r\nsecond line\r\n\r\nlast");
    EXPECT_EQ(
        VWX::CHTMLWindow::GetTextFromFile(wxString::FromUTF8(m_tHome.Sub("crlf.txt")).wc_str()),
        L"first line\nsecond line\n\nlast");
    m_tHome.WriteFile("lf.txt", "a\nb\n");
    EXPECT_EQ(VWX::CHTMLWindow::GetTextFromFile(wxString::FromUTF8(m_tHome.Sub("lf.txt")).wc_str()),
              L"a\nb\n");
    EXPECT_EQ(VWX::CHTMLWindow::GetTextFromFile(L"no_such_template.htm"), L"");
    // A page of the archive, by its plain name.
    EXPECT_NE(VWX::CHTMLWindow::GetTextFromFile(L"ws_gettingstarted.htm").find(L"</html>\n"),
              wxString::npos);

    struct TCase
    {
        const wchar_t* pIn;
        const wchar_t* pOut;
    };
    const TCase cases[] = {
        {L"plain text", L"plain text"},
        {L"<script>alert('x')</script>", L"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {L"a & b \"quoted\"", L"a &amp; b &quot;quoted&quot;"},
        {L"&amp;", L"&amp;amp;"},
        {L"\u00e9t\u00e9 \u65e5\u672c", L"\u00e9t\u00e9 \u65e5\u672c"},
        {L"", L""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(VWX::CHTMLWindow::EscapeText(c.pIn), c.pOut) << c.pIn;
    // Escaped, a server text shows as it stands and makes no element.
    CTestPage page(m_pPsp, VWX::CPerspectivePtr(m_pPsp), VWX::CReposNodePtr());
    page.SetPage(L"<html><body><p>" + VWX::CHTMLWindow::EscapeText(L"<b>x</b> & <a href=\"y\">") +
                 L"</p></body></html>");
    EXPECT_EQ(page.ToText().Strip(wxString::both), L"<b>x</b> & <a href=\"y\">");
    EXPECT_TRUE(page.NeedsPopulation());
    EXPECT_EQ(page.GetType(), VWX::IWndDetail::WND_HOME_PAGE);
}

TEST_F(HTMLPagesTest, EnsureConnectedConnectsWhenAllowedAndOtherwiseSaysWhy)
{
    // No repository: the general message.
    {
        CTestPage page(m_pPsp, VWX::CPerspectivePtr(m_pPsp), VWX::CReposNodePtr());
        EXPECT_FALSE(page.EnsureConnected());
        ASSERT_EQ(m_aMessages.size(), 1u);
        EXPECT_NE(m_aMessages[0].find("You must connect to the server to perform this operation."),
                  std::string::npos)
            << m_aMessages[0];
    }
    // Down and not allowed to connect by itself: the message names the server.
    {
        CTestPage page(m_pPsp, VWX::CPerspectivePtr(m_pPsp),
                       m_pSource->AddRepos(PeerRegistration(1, false), L"Main", 0));
        EXPECT_FALSE(page.EnsureConnected());
        ASSERT_EQ(m_aMessages.size(), 2u);
        EXPECT_NE(m_aMessages[1].find("You must connect to '127.0.0.1' to perform this operation."),
                  std::string::npos)
            << m_aMessages[1];
    }
    // Allowed to connect: it connects, says nothing; once online it only answers.
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret");
    peer.Start();
    VWX::CReposNodePtr repos =
        m_pSource->AddRepos(PeerRegistration(peer.GetPort(), true), L"Main", 0);
    CTestPage page(m_pPsp, VWX::CPerspectivePtr(m_pPsp), repos);
    EXPECT_TRUE(page.EnsureConnected()) << peer.Transcript();
    EXPECT_TRUE(m_pSource->GetProxy(repos)->IsConnected());
    EXPECT_TRUE(page.EnsureConnected());
    EXPECT_EQ(m_aMessages.size(), 2u);
    // The peer sends the whole aftermath before the client leaves.
    ASSERT_TRUE(WaitUntil([&peer]() { return !peer.IsRunning(); }));
    m_pSource->GetProxy(repos)->GoOffline();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    // Refused by the server: false and the message.
    CPeerScript refusing;
    refusing.ExpectHello("127.0.0.1").Drop(false);
    refusing.Start();
    CTestPage down(m_pPsp, VWX::CPerspectivePtr(m_pPsp),
                   m_pSource->AddRepos(PeerRegistration(refusing.GetPort(), true), L"Main", 0));
    EXPECT_FALSE(down.EnsureConnected());
    EXPECT_EQ(m_aMessages.size(), 3u);
    EXPECT_TRUE(refusing.Finish()) << refusing.Transcript();
}

} // namespace
} // namespace TARNIX::TEST
