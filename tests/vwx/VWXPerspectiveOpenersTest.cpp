// Editors, difference views and project-item views of a perspective: made by the makers their
// parts register and reached from the connection proxy's built-in tools; without a maker a
// warning through the proxy and nothing opened; a shown editor that refuses to close keeps
// its place.

#include "vdb/VDBMIMETable.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"

#include <wx/weakref.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CPerspectivePtr;
using VWX::CViewMakers;

class PerspectiveOpenersTest : public CPspTest
{
protected:
    void SetUp() override
    {
        CPspTest::SetUp();
        {
            VRO::COptionsConfig options;
            options.SetFloatWindowByDefault(VRO::COptionsConfig::FLOAT_EDITOR, false);
            options.SetFloatWindowByDefault(VRO::COptionsConfig::FLOAT_DIFF, false);
        }
        m_pPsp = new CTestPerspective(m_pPspFrame);
        m_pPsp->Populate();
        m_pPspFrame->Layout();
        VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", 1, false, false,
                               L"", L"", false, false, false);
        m_oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>(
            new VRM::CConnectionProxyGUI(entry, false));
        m_oProxy->SetFrame(m_pPspFrame);
        m_tType.SetMIMEType(L"text", L"plain");
        m_tType.SetEncodingType(VFH::ENC_UTF8);
        Pump();
    }
    void TearDown() override
    {
        m_oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>();
        CPspTest::TearDown();
    }
    // Registers an editor maker that records the requests and makes test views.
    void RegisterEditors()
    {
        VWX::Services().Get<CViewMakers>().m_fEditor =
            [this](const VWX::TEditorRequest& request) -> VWX::IWndDetail*
        {
            m_aEditorRequests.push_back(request);
            auto* view = new CTestView(request.m_pParent, request.m_oPerspective);
            m_aEditors.push_back(view);
            return view;
        };
    }
    void OpenFile(const wchar_t* path, const wchar_t* name, CPerspectivePtr psp)
    {
        m_oProxy->RunEditor(psp, path, name, m_tType, true, VRM::EDITOR_BUILT_IN, VWX::IMAGE_NONE,
                            VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(), nullptr);
    }
    // The text of a stream in the internal wide form, as UTF-8.
    static std::string ReadAll(VFH::CReadStream* stream)
    {
        std::string bytes;
        char block[64];
        for (size_t n; stream && (n = stream->Read(block, sizeof block)) > 0;)
            bytes.append(block, n);
        const std::wstring wide(reinterpret_cast<const wchar_t*>(bytes.data()),
                                bytes.size() / sizeof(wchar_t));
        return wxString(wide).utf8_string();
    }
    int TopLevelCount() const { return static_cast<int>(wxTopLevelWindows.GetCount()); }

    CTestPerspective* m_pPsp = nullptr;
    VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI> m_oProxy;
    VDB::TMIMERecord m_tType; // text/plain, UTF-8
    std::vector<VWX::TEditorRequest> m_aEditorRequests;
    std::vector<CTestView*> m_aEditors;
};

TEST_F(PerspectiveOpenersTest, TheBuiltInEditorOpensInThePerspectiveWithTheToolbarSizeOfTheWindow)
{
    RegisterEditors();
    struct TCase
    {
        VWX::TToolbarState state;
        bool small;
    };
    // Tool-bar state 1 is the large one.
    const TCase cases[] = {{VWX::TOOLBAR_SMALL, true}, {VWX::TOOLBAR_LARGE, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.state);
        m_pPspFrame->SetToolbarStatus(c.state);
        OpenFile(L"/work/a dir/notes.txt", L"notes.txt", CPerspectivePtr(m_pPsp));
        ASSERT_FALSE(m_aEditorRequests.empty());
        const VWX::TEditorRequest& request = m_aEditorRequests.back();
        EXPECT_EQ(request.m_eForm, VWX::TEditorRequest::FORM_FILE);
        EXPECT_EQ(request.m_strTitle, L"notes.txt");
        EXPECT_EQ(request.m_strTip, L"/work/a dir/notes.txt");
        EXPECT_TRUE(request.m_bFlag);
        EXPECT_EQ(request.m_bSmallToolbar, c.small);
        EXPECT_EQ(request.m_pProxy, m_oProxy.GetObject());
        EXPECT_EQ(request.m_pParent, m_pPsp->GetPanel());
        EXPECT_EQ(m_pPsp->GetDisplayIWnd(), m_aEditors.back());
    }
    // The file type's default editor, with no file type configured: the built-in one too.
    const size_t before = m_aEditors.size();
    m_oProxy->RunEditor(CPerspectivePtr(m_pPsp), L"/tmp/other.txt", L"other.txt", m_tType, false,
                        VRM::EDITOR_DEFAULT, VWX::IMAGE_NONE, VCM::TObjectRef<VRW::CWorkspace>(),
                        VCM::CFilePath(), nullptr);
    ASSERT_EQ(m_aEditors.size(), before + 1);
    EXPECT_FALSE(m_aEditorRequests.back().m_bFlag);
    // The other two forms.
    m_pPsp->OpenEditor(L"New", L"a new text", VFH::ENC_UTF16, true, VWX::IMAGE_NONE);
    EXPECT_EQ(m_aEditorRequests.back().m_eForm, VWX::TEditorRequest::FORM_NEW);
    EXPECT_EQ(m_aEditorRequests.back().m_eEncoding, VFH::ENC_UTF16);
    m_pPsp->OpenEditor(L"some text", L"tip", L"Title");
    EXPECT_EQ(m_aEditorRequests.back().m_eForm, VWX::TEditorRequest::FORM_TEXT);
    EXPECT_EQ(m_aEditorRequests.back().m_strTitle, L"some text");
    EXPECT_EQ(m_pPsp->GetDisplayIWnd(), m_aEditors.back());
    Pump();
    m_aEditors.back()->SetBackgroundColour(*wxRED);
    m_aEditors.back()->Refresh();
    SettleScreen(50);
    const wxImage shot = Screenshot(m_pPspFrame, "perspective_editor");
    const wxRect panel = m_pPsp->GetPanel()->GetRect();
    EXPECT_GT(CountPixels(shot, panel,
                          [](unsigned char r, unsigned char g, unsigned char b)
                          { return r > 200 && g < 50 && b < 50; }),
              panel.width * panel.height / 2);
    EXPECT_TRUE(m_pPspFrame->Messages().empty());
}

TEST_F(PerspectiveOpenersTest, ABuiltInDiffReadsBothFilesAndAMissingOneOpensNothing)
{
    std::vector<std::string> sides;
    VCM::CString title;
    VWX::Services().Get<CViewMakers>().m_fDiff =
        [&](const VWX::TDiffRequest& request) -> VWX::IWndDetail*
    {
        sides = {ReadAll(request.m_pLeft), ReadAll(request.m_pRight),
                 request.m_strLeftName.utf8_string(), request.m_strRightName.utf8_string()};
        title = request.m_oHeaders.GetTitle();
        return new CTestView(request.m_pParent, CPerspectivePtr(m_pPsp), VWX::IWndDetail::WND_DIFF);
    };
    const std::string one = m_tHome.WriteFile("one.txt", "left\n");
    const std::string two = m_tHome.WriteFile("two.txt", "right\n");
    const VWX::CDiffHeaders headers(L"The title", L"One", L"Two");
    // No file type configured: the default application is the built-in one.
    m_oProxy->RunDiff(nullptr, CPerspectivePtr(m_pPsp), headers, wxString::FromUTF8(one),
                      wxString::FromUTF8(two), m_tType, m_tType, true);
    ASSERT_EQ(sides.size(), 4u);
    EXPECT_EQ(sides[0], "left\n");
    EXPECT_EQ(sides[1], "right\n");
    EXPECT_EQ(sides[2], one);
    EXPECT_EQ(sides[3], two);
    EXPECT_EQ(title, L"The title");
    ASSERT_NE(m_pPsp->GetPanel()->GetSizer(), nullptr);

    sides.clear();
    m_oProxy->RunDiff(nullptr, CPerspectivePtr(m_pPsp), headers, wxString::FromUTF8(one),
                      wxString::FromUTF8(m_tHome.Sub("gone.txt")), m_tType, m_tType, true);
    EXPECT_TRUE(sides.empty());
    EXPECT_TRUE(m_pPspFrame->Messages().empty());
}

TEST_F(PerspectiveOpenersTest, WithoutAMakerAWarningGoesThroughTheProxyAndNothingOpens)
{
    const int windows = TopLevelCount();
    // An empty handle would make a floating frame: it is not even made.
    OpenFile(L"/tmp/x.txt", L"x.txt", CPerspectivePtr());
    VFH::CReadStream* none = nullptr;
    VWX::CPerspective* psp = m_pPsp;
    psp->DisplayDiffWindow(m_oProxy.GetObject(), none, L"a", none, L"b", m_tType, m_tType,
                           VWX::CDiffHeaders(L"a", L"b"));
    VRW::CWorkspacePtr noWorkspace;
    EXPECT_FALSE(m_oProxy->RunMerge(nullptr, none, none, none, L"/tmp/out.txt", noWorkspace,
                                    L"Title", L"Mine", L"Theirs", m_tType, true));
    TakeLoggedErrors();
    EXPECT_EQ(psp->GetStreamTypeListView(nullptr), nullptr);
    Pump();
    EXPECT_EQ(TopLevelCount(), windows);
    EXPECT_EQ(m_pPsp->GetDisplayIWnd(), nullptr);
    const std::vector<std::string> expected = {
        "warning: The built-in editor is not available.",
        "warning: The built-in difference view is not available.",
        "warning: The built-in resolve tool is not available.",
    };
    EXPECT_EQ(m_pPspFrame->Messages(), expected);
}

TEST_F(PerspectiveOpenersTest, AShownEditorThatRefusesToCloseKeepsItsPlace)
{
    RegisterEditors();
    OpenFile(L"/tmp/first.txt", L"first.txt", CPerspectivePtr(m_pPsp));
    ASSERT_EQ(m_aEditors.size(), 1u);
    CTestView* first = m_aEditors[0];
    first->m_bRefuse = true; // unsaved text
    OpenFile(L"/tmp/second.txt", L"second.txt", CPerspectivePtr(m_pPsp));
    ASSERT_EQ(m_aEditors.size(), 2u);
    wxWeakRef<wxWindow> second(m_aEditors[1]);
    EXPECT_EQ(first->m_nCloseAsked, 1);
    EXPECT_EQ(m_pPsp->GetDisplayIWnd(), first);
    Pump();
    EXPECT_FALSE(second); // given up
    EXPECT_TRUE(first->IsShown());

    first->m_bRefuse = false;
    wxWeakRef<wxWindow> gone(first);
    OpenFile(L"/tmp/third.txt", L"third.txt", CPerspectivePtr(m_pPsp));
    ASSERT_EQ(m_aEditors.size(), 3u);
    EXPECT_EQ(m_pPsp->GetDisplayIWnd(), m_aEditors[2]);
    Pump();
    EXPECT_FALSE(gone);
    EXPECT_TRUE(m_aEditors[2]->IsShown());
}

TEST_F(PerspectiveOpenersTest, ProjectItemViewsComeFromTheirMakerAndTheirOwnPools)
{
    std::vector<int> made;
    VWX::Services().Get<CViewMakers>().m_fProjectItems = [&](wxWindow* parent, CPerspectivePtr psp,
                                                             int type) -> VWX::IWndDetail*
    {
        made.push_back(type);
        return new CTestView(parent, psp, type);
    };
    VWX::CPerspective* psp = m_pPsp;
    VWX::IWndDetail* list = psp->GetStreamTypeListView(nullptr);
    VWX::IWndDetail* chart = psp->GetStreamTypeChartView(nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(made, (std::vector<int>{VWX::IWndDetail::WND_STREAM_TYPE_LIST,
                                      VWX::IWndDetail::WND_STREAM_TYPE_CHART}));
    EXPECT_EQ(psp->GetStreamTypeListView(list), list); // the current one itself
    psp->ReleaseStreamTypeListView(list);
    psp->ReleaseStreamTypeChartView(chart);
    // A released chart is never handed out as a list.
    EXPECT_EQ(psp->GetStreamTypeListView(chart), list);
    EXPECT_EQ(psp->GetStreamTypeChartView(nullptr), chart);
    // A pooled view that went is skipped.
    psp->ReleaseStreamTypeListView(list);
    list->GetWxWnd()->Destroy();
    VWX::IWndDetail* fresh = psp->GetStreamTypeListView(nullptr);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(made.size(), 3u);
}

} // namespace
} // namespace TARNIX::TEST
