/*
 * Shows built-in help pages inside a perspective and reacts to keyword links on them. Construction
 * just records which page, settings group and web keyword a view uses; the text arrives when
 * Populate runs. A clicked link is matched by its target: the web keyword goes through OpenWeb to
 * the launcher, while the hiding keyword stores a setting and queues the close with the
 * perspective. The node constructors at the end pair node types and titles with the views that the
 * node template creates on demand.
 */
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/services/VWXServices.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/perspectives/VWXPerspective.h"

#include <wx/utils.h>
#include <wx/weakref.h>

namespace TARNIX::VWX
{

namespace
{

bool LaunchDefaultBrowser(const wxString& url)
{
    return wxLaunchDefaultBrowser(url);
}

// The hook is looked up again for every launch, so one installed after a page was made still takes
// effect.
CGettingStartedView::TLaunchBrowser LaunchBrowser()
{
    CGettingStartedView::TLaunchBrowser launcher =
        Services().Get<CGettingStartedHooks>().m_pLaunchBrowser;
    return launcher ? launcher : &LaunchDefaultBrowser;
}

// Link targets are compared with these words exactly, case included, so the HTML pages must spell
// them the same way.
const wchar_t* const DONT_SHOW = L"dont_show";
const wchar_t* const KNOWLEDGE_BASE = L"knowledge_base";
const wchar_t* const TARNIX_HOME = L"tarnix_home";

} // namespace

// The three strings are kept as bare pointers, not copied, so they must outlive the view; the
// subclasses pass literals and constants. All guides share one window type, so the page name and
// settings key tell them apart.
CGettingStartedView::CGettingStartedView(wxWindow* parent, CPerspectivePtr perspective,
                                         const wchar_t* page, const wchar_t* key,
                                         const wchar_t* webKeyword, bool webFirst)
    : CLinkHtmlWindow(parent), IWndDetail(perspective, WND_HOME_PAGE, false),
      m_oPerspective(perspective), m_pPage(page), m_pKey(key), m_pWebKeyword(webKeyword),
      m_bWebFirst(webFirst)
{
}

CGettingStartedView::~CGettingStartedView() = default;

bool CGettingStartedView::IsShown(const wchar_t* key)
{
    bool show = true;
    // The default is given both in the variable and in the call, so a guide counts as shown until
    // its link stores false.
    CDlgConfig(key, 0, 0).Read(L"show", &show, true);
    return show;
}

VCM::CString CGettingStartedView::GetKnowledgeBaseURL()
{
    // The built-in address is in place before the read, which lets a setting replace it.
    VCM::CString url = L"https://www.tarnix.example/kb/merging";
    CDlgConfig(L"Help", 0, 0).Read(L"KnowledgeBaseURL", &url);
    return url;
}

VCM::CString CGettingStartedView::GetHomePageURL()
{
    VCM::CString url = L"https://www.tarnix.example/";
    CDlgConfig(L"Help", 0, 0).Read(L"HomePageURL", &url);
    return url;
}

void CGettingStartedView::Populate()
{
    // The name is appended without a separator, so the path before it has to end ready for a file
    // name.
    LoadPage(wxGetApp().GetFileSysPath() + m_pPage);
}

void CGettingStartedView::OpenWeb()
{
    // The flag picks the address: the merging guide passes true and gets the knowledge base, the
    // projects guide passes false and gets the home page.
    LaunchBrowser()(m_bWebFirst ? GetKnowledgeBaseURL() : GetHomePageURL());
}

void CGettingStartedView::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    const wxString href = link.GetHref();
    // The null test must come first, since guides without a web keyword pass null and a string
    // cannot be compared with that.
    if (m_pWebKeyword && href == m_pWebKeyword)
    {
        OpenWeb();
        return;
    }
    if (href != DONT_SHOW)
        return;
    // Stored before the close is queued, so the choice holds even if the perspective is gone by
    // the time the call runs.
    CDlgConfig(m_pKey, 0, 0).Write(L"show", false);
    // The page goes once this handler and the toolkit's click handling around it are done;
    // a page destroyed meanwhile takes its pending call with it.
    CallAfter(
        [this]()
        {
            CPerspective* psp = m_oPerspective.GetPerspective();
            if (psp)
                psp->CloseWindow(this);
        });
}

CWSGettingStartedView::CWSGettingStartedView(wxWindow* parent, CPerspectivePtr perspective)
    : CGettingStartedView(parent, perspective, L"ws_gettingstarted.htm", L"WSGettingStarted",
                          nullptr, false)
{
}

CGettingStartedStreamView::CGettingStartedStreamView(wxWindow* parent, CPerspectivePtr perspective)
    : CGettingStartedView(parent, perspective, L"stream_gettingstarted.htm",
                          L"StreamGettingStarted", nullptr, false)
{
}

// Keyword and flag belong together: with false here, the knowledge base link would open the home
// page.
CGettingStartedMergeView::CGettingStartedMergeView(wxWindow* parent, CPerspectivePtr perspective)
    : CGettingStartedView(parent, perspective, L"merge_gettingstarted.htm", L"MergeGettingStarted",
                          KNOWLEDGE_BASE, true)
{
}

CGettingStartedProjectView::CGettingStartedProjectView(wxWindow* parent,
                                                       CPerspectivePtr perspective)
    : CGettingStartedView(parent, perspective, L"project_gettingstarted.htm",
                          L"ProjectGettingStarted", TARNIX_HOME, false)
{
}

// The parent is asked for its size at once, so it must not be null.
CCreateProjectStreamView::CCreateProjectStreamView(wxWindow* parent, CPerspectivePtr perspective)
    : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize(),
                   wxHW_SCROLLBAR_AUTO, L"htmlWindow"),
      IWndDetail(perspective, WND_CREATE_PROJECT_STREAM, false)
{
}

const wchar_t* CCreateProjectStreamView::GetPageText()
{
    return L"<html><body>"
           L"<p><font size=\"5\">You have not created the stream for this version yet.</font></p>"
           L"<p><font size=\"4\">Right-click the version and select 'Create Stream Now' to "
           L"create the stream immediately. Otherwise the stream will be created the first "
           L"time you create a workspace.</font></p>"
           L"</body></html>";
}

void CCreateProjectStreamView::Populate()
{
    SetPage(GetPageText());
}

CGettingStartedWSNode::CGettingStartedWSNode(CNodeFactory* factory)
    : CPageNode(NODE_GETTING_STARTED_WS, factory, IMAGE_NONE,
                L"Getting Started With Tarnix - Navigating the GUI")
{
}

CGettingStartedStreamNode::CGettingStartedStreamNode(CNodeFactory* factory)
    : CPageNode(NODE_GETTING_STARTED_STREAM, factory, IMAGE_NONE,
                L"Getting Started With Tarnix - Streams")
{
}

CGettingStartedMergeNode::CGettingStartedMergeNode(CNodeFactory* factory)
    : CPageNode(NODE_GETTING_STARTED_MERGE, factory, IMAGE_NONE,
                L"Getting Started With Tarnix - Merging")
{
}

CGettingStartedProjectNode::CGettingStartedProjectNode(CNodeFactory* factory)
    : CPageNode(NODE_GETTING_STARTED_PROJECT, factory, IMAGE_NONE,
                L"Getting Started With Tarnix - Projects")
{
}

// Type and image come from the header's constants, which cast plain numbers to the enum types.
CCreateProjectStreamViewNode::CCreateProjectStreamViewNode(CNodeFactory* factory)
    : CPageNode(CREATE_PROJECT_STREAM_VIEW_TYPE, factory, CREATE_PROJECT_STREAM_IMAGE,
                L"Version Stream")
{
}

} // namespace TARNIX::VWX
