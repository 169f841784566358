// Before a submit the perspective asks every editor it hosts: an editor whose save failed
// answers false, and so does the perspective, so the submit does not go on without the edits.
// And the go-to-line dialog's table of accepted and refused numbers.

#include "VWXEditorsTestSupport.h"
#include "common/TestTempDir.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/dialogs/VWXGotoLineDlg.h"
#include "vwxeditors/VWXEditor.h"
#include "vwxeditors/VWXTextEditorCtrl.h"
#include "vwxeditors/VWXTextEditorWnd.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <sys/stat.h>

namespace TARNIX::TEST
{
namespace
{

class EditorSubmitTest : public CPspTest
{
};

TEST_F(EditorSubmitTest, APerspectiveAnswersFalseWhenAnEditorCouldNotSave)
{
    CTempDir dir;
    const std::string saved = dir.WriteFile("saved.txt", "one\n");
    const std::string failing = dir.WriteFile("failing.txt", "two\n");
    auto* psp = new CTestPerspective(m_pPspFrame);
    auto* first = new VWX::CEditor(psp, VWX::CPerspectivePtr(psp), L"saved.txt",
                                   VCM::CString(saved.c_str()), VFH::ENC_UTF8, true, false);
    auto* second = new VWX::CEditor(psp, VWX::CPerspectivePtr(psp), L"failing.txt",
                                    VCM::CString(failing.c_str()), VFH::ENC_UTF8, true, false);
    auto* other = new CTestView(psp, VWX::CPerspectivePtr(psp));
    (void)other;
    EXPECT_TRUE(psp->OnPreSubmit()); // nothing changed: nothing asked

    CModalHook hook;
    std::vector<std::string> boxes;
    hook.m_fAnswer = [&boxes](wxDialog* dialog)
    {
        boxes.push_back(BoxText(dialog));
        return static_cast<int>(wxID_YES);
    };
    first->GetTextEditor()->GetCtrl()->AddText(L"new ");
    second->GetTextEditor()->GetCtrl()->AddText(L"new ");
    ASSERT_EQ(::chmod(failing.c_str(), 0444), 0);
    EXPECT_FALSE(psp->OnPreSubmit());
    // Both were asked; the one that could be saved was.
    EXPECT_EQ(CTempDir::ReadFile(saved), "new one\n");
    EXPECT_EQ(CTempDir::ReadFile(failing), "two\n");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2], "File is Readonly. Make file writable before saving.");
    ASSERT_EQ(::chmod(failing.c_str(), 0644), 0);
    EXPECT_TRUE(psp->OnPreSubmit());
    EXPECT_EQ(CTempDir::ReadFile(failing), "new two\n");
}

TEST_F(EditorSubmitTest, GoToLineAcceptsOnlyNumbersInItsRange)
{
    const struct
    {
        const wchar_t* text;
        int highest;
        bool accepted;
    } cases[] = {{L"0", 120, false},  {L"-3", 120, false}, {L"121", 120, false},
                 {L"1", 120, true},   {L"120", 120, true}, {L"0", 0, false},
                 {L"99999", 0, true}, {L"abc", 0, false},  {L"", 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CModalHook hook;
        std::vector<std::string> boxes;
        hook.m_fAnswer = [&boxes](wxDialog* dialog)
        {
            if (dynamic_cast<VWX::CGotoLineDlg*>(dialog))
                return static_cast<int>(wxID_NONE);
            boxes.push_back(BoxText(dialog));
            return static_cast<int>(wxID_OK);
        };
        // Typed into the running dialog, then OK; a refused number leaves it open, and
        // Cancel then ends it.
        hook.m_fAction = [&c](wxDialog* dialog)
        {
            auto* goTo = dynamic_cast<VWX::CGotoLineDlg*>(dialog);
            auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("edtLineNo")));
            if (!goTo || !field)
                return;
            field->ChangeValue(c.text);
            if (!goTo->OnOk())
                goTo->EndModal(wxID_CANCEL);
        };
        VWX::CGotoLineDlg dialog(m_pPspFrame);
        dialog.SetLine(1, c.highest);
        EXPECT_EQ(dialog.ShowModal(), c.accepted ? wxID_OK : wxID_CANCEL);
        if (c.accepted)
        {
            EXPECT_TRUE(boxes.empty());
        }
        else
        {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.highest ? "You must provide a valid line number (1-120)"
                                          : "You must provide a valid line number");
        }
    }
}

} // namespace
} // namespace TARNIX::TEST
