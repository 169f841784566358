#pragma once

// The getting-started guide pages and the version stream page, with the nodes that stand for
// them. A guide page is a fixed page of the resource archive whose "dont_show" link stores
// "show" = false under the page's settings group and closes the page; the merging guide's
// "knowledge_base" and the projects guide's "tarnix_home" open a web page in the browser. Any
// other link does nothing. A link closes its page only after its own handler has returned.
//
// | View                       | Node type | Page                        | Settings group |
// |----------------------------|-----------|-----------------------------|-------------------------|
// | CWSGettingStartedView       | 149       | "ws_gettingstarted.htm"      | "WSGettingStarted" |
// | CGettingStartedStreamView   | 150       | "stream_gettingstarted.htm"  | "StreamGettingStarted"
// | | CGettingStartedMergeView    | 151       | "merge_gettingstarted.htm"   |
// "MergeGettingStarted"   | | CGettingStartedProjectView  | 152       |
// "project_gettingstarted.htm" | "ProjectGettingStarted" | | CCreateProjectStreamView    | 179 |
// text built in               | none                    |
//
// The web addresses are settings: group "Help", "KnowledgeBaseURL" and "HomePageURL".

#include "vcm/VCMString.h"
#include "vwx/frame/VWXHTMLWindow.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/html/htmlwin.h>

namespace TARNIX::VWX
{

class CNodeFactory;

// One guide page; its links take the keyboard (CLinkHtmlWindow).
class CGettingStartedView : public CLinkHtmlWindow, public IWndDetail
{
public:
    // How a link opens a web page; the browser by default (tests replace it).
    using TLaunchBrowser = bool (*)(const wxString& url);

    ~CGettingStartedView() override;
    using IWndDetail::Refresh;
    using wxHtmlWindow::Refresh;
    // Loads the page from the resource archive.
    void Populate() override;
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;
    wxWindow* GetWxWnd() override { return this; }

    const wchar_t* GetPageName() const { return m_pPage; }
    const wchar_t* GetSettingsKey() const { return m_pKey; }
    // The "show" value of a settings group (true when unset).
    static bool IsShown(const wchar_t* key);
    static VCM::CString GetKnowledgeBaseURL();
    static VCM::CString GetHomePageURL();

protected:
    // webKeyword: the one link that opens `webURL` (null for none).
    CGettingStartedView(wxWindow* parent, CPerspectivePtr perspective, const wchar_t* page,
                        const wchar_t* key, const wchar_t* webKeyword, bool webFirst);

private:
    void OpenWeb();
    CPerspectivePtr m_oPerspective; // the owner, asked to close the page
    const wchar_t* m_pPage;         // file name in the archive
    const wchar_t* m_pKey;          // settings group of "show"
    const wchar_t* m_pWebKeyword;   // link opening a web page; null: none
    bool m_bWebFirst;               // true: the merging guide's knowledge base
};

class CWSGettingStartedView : public CGettingStartedView
{
public:
    CWSGettingStartedView(wxWindow* parent, CPerspectivePtr perspective);
};

class CGettingStartedStreamView : public CGettingStartedView
{
public:
    CGettingStartedStreamView(wxWindow* parent, CPerspectivePtr perspective);
};

class CGettingStartedMergeView : public CGettingStartedView
{
public:
    CGettingStartedMergeView(wxWindow* parent, CPerspectivePtr perspective);
};

class CGettingStartedProjectView : public CGettingStartedView
{
public:
    CGettingStartedProjectView(wxWindow* parent, CPerspectivePtr perspective);
};

// The page of a project version whose stream does not exist yet (window type 24).
class CCreateProjectStreamView : public wxHtmlWindow, public IWndDetail
{
public:
    CCreateProjectStreamView(wxWindow* parent, CPerspectivePtr perspective);
    using IWndDetail::Refresh;
    using wxHtmlWindow::Refresh;
    void Populate() override;
    wxWindow* GetWxWnd() override { return this; }
    static const wchar_t* GetPageText();
};

// The nodes: each call of GetDisplayWnd makes a new view in the perspective's containing
// window; the perspective owns it.
template <class TView>
class CPageNode : public CNode
{
public:
    CPageNode(TNodeType type, CNodeFactory* factory, EImageId image, const VCM::CString& title)
        : CNode(type, factory, image, image, title, 2)
    {
    }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int) override
    {
        return new TView(psp.GetContainingWnd(), psp);
    }
};

// The version stream node's type; the node table names it NODE_CREATE_PROJECT_STREAM_VIEW.
constexpr TNodeType CREATE_PROJECT_STREAM_VIEW_TYPE = static_cast<TNodeType>(179);
// Tree image of the version stream node.
constexpr EImageId CREATE_PROJECT_STREAM_IMAGE = static_cast<EImageId>(119);

class CGettingStartedWSNode : public CPageNode<CWSGettingStartedView>
{
public:
    explicit CGettingStartedWSNode(CNodeFactory* factory);
};

class CGettingStartedStreamNode : public CPageNode<CGettingStartedStreamView>
{
public:
    explicit CGettingStartedStreamNode(CNodeFactory* factory);
};

class CGettingStartedMergeNode : public CPageNode<CGettingStartedMergeView>
{
public:
    explicit CGettingStartedMergeNode(CNodeFactory* factory);
};

class CGettingStartedProjectNode : public CPageNode<CGettingStartedProjectView>
{
public:
    explicit CGettingStartedProjectNode(CNodeFactory* factory);
};

class CCreateProjectStreamViewNode : public CPageNode<CCreateProjectStreamView>
{
public:
    explicit CCreateProjectStreamViewNode(CNodeFactory* factory);
};

// How CGettingStartedView opens a web page, in the program's services (tests); null: the browser.
struct CGettingStartedHooks
{
    CGettingStartedView::TLaunchBrowser m_pLaunchBrowser = nullptr;
};

} // namespace TARNIX::VWX
