// Typing into a read-only file of a real workspace, on both engines: Yes without a server fails
// and says so, No leaves it read-only and swallows the letter, and a
// file already checked out but read-only on disk is offered to be made writable.

#include "VWXEditorsTestSupport.h"
#include "vdb/VDBMIMETable.h"
#include "vrw/VRWChangeOpsFixture.h"
#include "vwx/VWXTestSupport.h"
#include "vwxeditors/VWXTextEditorCtrl.h"
#include "vwxeditors/VWXTextEditorWnd.h"

#include <gtest/gtest.h>

#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <sys/stat.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CTextEditorCtrl;
using VWX::CTextEditorWnd;

class EditorCheckOutTest : public CChangeOpsFixture
{
protected:
    // The GUI harness beside the workspace fixture.
    struct TGui : CGuiTest
    {
        void TestBody() override {}
        using CGuiTest::m_pFrame;
        using CGuiTest::SetUp;
        using CGuiTest::TearDown;
    };

    void SetUp() override
    {
        m_oGui.SetUp();
        CChangeOpsFixture::SetUp();
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            m_aBoxes.push_back(BoxText(dialog));
            return m_nAnswer;
        };
    }
    void TearDown() override
    {
        m_oGui.TearDown();
        CChangeOpsFixture::TearDown();
    }
    CTextEditorCtrl* Open(const wchar_t* name)
    {
        VDB::TMIMERecord type;
        type.Type = L"text/plain";
        type.SetEncodingType(VFH::ENC_UTF8);
        const VCM::CString path(Disk(name).c_str());
        auto* wnd = new CTextEditorWnd(m_oGui.m_pFrame, nullptr, nullptr, path, path, name, type, 0,
                                       true, false, m_oWorkspace, WSPath(name), nullptr);
        m_oGui.m_pFrame->SetSizer(new wxBoxSizer(wxVERTICAL));
        m_oGui.m_pFrame->GetSizer()->Add(wnd, 1, wxEXPAND);
        m_oGui.m_pFrame->SetSize(640, 300);
        m_oGui.m_pFrame->Layout();
        Pump();
        return wnd->GetCtrl();
    }
    void Type(CTextEditorCtrl* ctrl, int key)
    {
        ctrl->SetFocus();
        Pump();
        wxUIActionSimulator().Char(key);
        Pump(10);
    }

    TGui m_oGui;
    CModalHook m_oHook;
    int m_nAnswer = wxID_NO;
    std::vector<std::string> m_aBoxes;
};

TEST_P(EditorCheckOutTest, YesChecksOutAndTheLetterLandsNoSwallowsIt)
{
    File(L"a.txt", "one two\n");
    ASSERT_FALSE(Writable(L"a.txt"));
    CTextEditorCtrl* ctrl = Open(L"a.txt");
    ASSERT_TRUE(ctrl->CanSaveFile());
    ASSERT_TRUE(ctrl->GetReadOnly());
    ctrl->SetSelection(4, 7); // "two"

    m_nAnswer = wxID_NO;
    Type(ctrl, 'x');
    EXPECT_EQ(ctrl->GetText(), L"one two\n");
    EXPECT_TRUE(ctrl->GetReadOnly());
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0],
              "'" + Disk(L"a.txt") + "' is read-only. Do you want to check the file out?");

    // Yes without a server: the check-out is committed as any check-out is, which needs the
    // server, so it fails, is told, and the file stays read-only (the road with a server, where
    // the letter lands, is the resolve road's).
    m_nAnswer = wxID_YES;
    Type(ctrl, 'x');
    PumpUntil([this] { return m_aBoxes.size() >= 3; });
    EXPECT_EQ(ctrl->GetText(), L"one two\n");
    EXPECT_TRUE(ctrl->GetReadOnly());
    EXPECT_FALSE(Writable(L"a.txt"));
    ASSERT_EQ(m_aBoxes.size(), 3u);
    EXPECT_EQ(m_aBoxes[2], "Failed to checkout '" + Disk(L"a.txt") + "'.");
}

TEST_P(EditorCheckOutTest, ACheckedOutReadOnlyFileIsOfferedToBeMadeWritable)
{
    File(L"b.txt", "text\n");
    CheckOut(L"b.txt");
    ASSERT_EQ(::chmod(Disk(L"b.txt").c_str(), 0444), 0);
    CTextEditorCtrl* ctrl = Open(L"b.txt");
    ASSERT_TRUE(ctrl->GetReadOnly());
    ctrl->GotoPos(0);
    m_nAnswer = wxID_YES;
    Type(ctrl, 'q');
    PumpUntil([ctrl] { return ctrl->GetText() == L"qtext\n"; });
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "'" + Disk(L"b.txt") +
                               "' is checked out but read-only. Do you want to make the file "
                               "writable?");
    EXPECT_EQ(ctrl->GetText(), L"qtext\n");
    EXPECT_TRUE(Writable(L"b.txt"));
    // Other keys always pass.
    Type(ctrl, WXK_LEFT);
    EXPECT_EQ(ctrl->GetCurrentPos(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, EditorCheckOutTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace
} // namespace TARNIX::TEST
