// The font selection dialog (keyboard, hatch box, the size kept, Cancel keeps the caller's
// style, the preview's height) and the rich text field (formatted text round trip with
// accented, CJK and emoji text, plain texts, broken XML shown raw, values stored the old way,
// the formatting commands).

#include "VWXEditorsTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/controls/VWXRichTextBytes.h"
#include "vwx/controls/VWXRichTextCtrl.h"
#include "vwx/controls/VWXTextPreviewCtrl.h"
#include "vwxeditors/VWXTextFontSelDlg.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <string>

namespace TARNIX::TEST
{
namespace
{

using VWX::CRichTextCtrl;
using VWX::CTextFontSelDlg;

// The baseline the font tests start from. Its solid brush and pale yellow background (255, 255,
// 200) differ from the hatched brush and the green the tests set, so a change is visible. It is
// const, so a test that edits a style takes a copy first.
const VRO::CFontsInfo STYLE(90, 90, false, L"", VRO::CColour(0, 0, 0), VRO::CColour(255, 255, 200),
                            VRO::BRUSH_SOLID);

class SmallControlsTest : public CGuiTest
{
protected:
    void TearDown() override
    {
        // The windows go before the base class winds up, and since this override replaces the base
        // method, it has to call it itself.
        DestroyWindows();
        CGuiTest::TearDown();
    }
};

// The dialog is never shown here: the setters and a hand-made checkbox event drive it, and
// GetFonts gives back the edited style. The last argument, 10, is the point size it must hold.
TEST_F(SmallControlsTest, FontDialogEditsACopyAtAFixedSize)
{
    CTextFontSelDlg dialog(m_pFrame, L"Select Matching Text Fonts and Colours", L"Matching Text",
                           STYLE, 10);
    ASSERT_NE(dialog.GetPreview(), nullptr);
    EXPECT_EQ(dialog.GetTitle(), L"Select Matching Text Fonts and Colours");
    // XRCCTRL finds the control by its resource name and gives null when there is none, hence the
    // ASSERT before the lambda below uses the pointer.
    auto* hatch = XRCCTRL(dialog, "chkCrosshatchBackground", wxCheckBox);
    ASSERT_NE(hatch, nullptr);
    EXPECT_FALSE(hatch->GetValue());
    for (const char* name : {"btnOK", "btnCancel", "btnSelectTextColour", "btnSelectTextFont",
                             "btnSelectBackgroundColour"})
        EXPECT_NE(dialog.FindWindow(XRCID(name)), nullptr) << name;

    // SetValue changes the box without raising wxEVT_CHECKBOX, so the event is built and sent by
    // hand. SetInt carries the new state, because a handler may read it from the event instead of
    // the box.
    auto tick = [&](bool on)
    {
        hatch->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, hatch->GetId());
        event.SetInt(on ? 1 : 0);
        event.SetEventObject(hatch);
        hatch->GetEventHandler()->ProcessEvent(event);
    };
    tick(true);
    EXPECT_EQ(dialog.GetFonts().m_nBackBrush, VRO::BRUSH_HATCHED);
    tick(false);
    EXPECT_EQ(dialog.GetFonts().m_nBackBrush, VRO::BRUSH_SOLID);

    // A font of another size: the style takes its look, never its size.
    const wxFont bold(wxFontInfo(24).Bold().Underlined().Family(wxFONTFAMILY_TELETYPE));
    dialog.SetStyleFont(bold);
    // Bold is held as 92 in the style, so a change to the stored scale would fail here.
    EXPECT_EQ(dialog.GetFonts().m_nWeight, 92);
    EXPECT_TRUE(dialog.GetFonts().m_bUnderlined);
    EXPECT_EQ(dialog.GetStyleFont().GetPointSize(), 10);
    dialog.SetStyleTextColour(*wxRED);
    EXPECT_EQ(dialog.GetFonts().m_tTextColour, VRO::CColour(255, 0, 0));

    // The preview is one character of the font high, plus 5; its width stays.
    VWX::CTextPreviewCtrl* preview = dialog.GetPreview();
    // Read before the first SetDetails, so both calls below have to leave the width alone.
    const int width = preview->GetSize().GetWidth();
    VRO::CFontsInfo big = STYLE;
    preview->SetDetails(big, 10);
    const int small = preview->GetSize().GetHeight();
    // GetCharHeight is read after SetDetails, so the expected height follows the font now in use
    // and not a pixel count that would vary between machines.
    EXPECT_EQ(small, preview->GetCharHeight() + 5);
    preview->SetDetails(big, 20);
    EXPECT_EQ(preview->GetSize().GetHeight(), preview->GetCharHeight() + 5);
    // Without this, a preview that ignored the size argument would still satisfy the height
    // formula both times.
    EXPECT_GT(preview->GetSize().GetHeight(), small);
    EXPECT_EQ(preview->GetSize().GetWidth(), width);
    EXPECT_EQ(preview->GetBackgroundColour(), wxColour(255, 255, 200));
}

TEST_F(SmallControlsTest, FontDialogEscapeCancelsAndEnterAccepts)
{
    for (const bool accept : {false, true})
    {
        // Names the pass in a failure message: false for Escape, true for Enter.
        SCOPED_TRACE(accept);
        VRO::CFontsInfo caller = STYLE;
        CTextFontSelDlg dialog(m_pFrame, L"Select Added Text Fonts and Colours", L"Added Text",
                               caller, 10);
        CModalHook hook;
        // Set before ShowModal, which returns only once the last key in this action has closed the
        // dialog. The captured locals outlive that call.
        hook.m_fAction = [&](wxDialog* shown)
        {
            // Simulated keys go to whatever has the focus on the real screen, so the dialog must
            // be visible first.
            PumpUntil([shown] { return shown->IsShownOnScreen(); });
            // Edited on both passes, so Cancel has something to discard.
            dialog.SetStyleBackgroundColour(*wxGREEN);
            auto* hatch = XRCCTRL(dialog, "chkCrosshatchBackground", wxCheckBox);
            hatch->SetFocus();
            Pump();
            wxUIActionSimulator input;
            input.Char(' '); // Space ticks the box that has the focus
            // The tick must have arrived before the closing key is sent, or the dialog could end
            // with the box still clear.
            PumpUntil([hatch] { return hatch->GetValue(); });
            if (!accept)
            {
                SettleScreen(300);
                Screenshot(shown, "editors-font-dialog");
                EXPECT_EQ(CutShort(shown), "");
            }
            input.Char(accept ? WXK_RETURN : WXK_ESCAPE);
        };
        const int result = dialog.ShowModal();
        EXPECT_EQ(result, accept ? wxID_OK : wxID_CANCEL);
        // What the caller would take on OK; on Cancel it takes nothing and keeps its own.
        if (accept)
        {
            EXPECT_EQ(dialog.GetFonts().m_tBackColour, VRO::CColour(0, 255, 0));
            EXPECT_EQ(dialog.GetFonts().m_nBackBrush, VRO::BRUSH_HATCHED);
        }
        // Holds after OK too: the dialog edits its own copy, and a caller has to fetch the result
        // through GetFonts.
        EXPECT_EQ(caller, STYLE);
    }
}

// ---- rich text ----

TEST(RichTextBytes, StoredFormsReadBack)
{
    // Holds UTF-8 sequences of two, three and four bytes next to plain ASCII.
    const std::string utf8 = "<a>caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80</a>";
    const wxString text = VWX::BytesToFormattedText(utf8);
    EXPECT_EQ(text, wxString::FromUTF8(utf8));
    EXPECT_EQ(VWX::FormattedTextToBytes(text), utf8);
    // The old form: one character per byte of the document.
    wxString old;
    // The inner cast matters where char is signed: 0xC3 would otherwise widen to 0xFFFFFFC3
    // instead of 0xC3.
    for (char byte : utf8)
        old += wxUniChar(static_cast<unsigned int>(static_cast<unsigned char>(byte)));
    // All characters are below 256 and form valid UTF-8 when read as bytes, so they are taken as
    // bytes. A lone é (0xE9) fails that test and is encoded as C3 A9, as the next check shows.
    EXPECT_EQ(VWX::FormattedTextToBytes(old), utf8);
    // Characters below 256 that are no UTF-8 as bytes: encoded.
    EXPECT_EQ(VWX::FormattedTextToBytes(wxString::FromUTF8("caf\xC3\xA9")), "caf\xC3\xA9");
    EXPECT_EQ(VWX::FormattedTextToBytes(L"plain"), "plain");
    // Bytes that are no UTF-8 keep each byte.
    EXPECT_EQ(VWX::BytesToFormattedText("a\xFF").length(), 2u);
    // The rejected cases are, in order: an overlong form, a surrogate (U+D800), a value past
    // U+10FFFF (0x110000), a sequence cut short, and a continuation byte with no lead.
    const struct
    {
        std::string bytes;
        bool valid;
    } cases[] = {{"", true},          {"abc", true},           {"\xC3\xA9", true},
                 {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
                 {"\xE4\xB8", false}, {"\x80", false},         {"\xF0\x9F\x98\x80", true}};
    for (const auto& c : cases)
        EXPECT_EQ(VWX::IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST_F(SmallControlsTest, RichTextRoundTripsFormattedTextAndShowsBrokenTextRaw)
{
    // The frame owns both controls as their parent, so the test does not delete them.
    auto* source = new CRichTextCtrl(m_pFrame, wxID_ANY, L"", wxDefaultPosition, wxSize(300, 100),
                                     wxTE_MULTILINE | wxWANTS_CHARS);
    const wxString words =
        wxString::FromUTF8("caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 end");
    source->WriteText(words);
    wxRichTextAttr bold;
    bold.SetFontWeight(wxFONTWEIGHT_BOLD);
    // The range end is exclusive: 0 to 4 covers the four letters of "café". Position 1 below is
    // inside it and position 6, the second CJK character, is outside. The flag keeps the weight
    // off the paragraph itself.
    source->SetStyleEx(wxRichTextRange(0, 4), bold, wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    VCM::CString stored;
    ASSERT_TRUE(source->GetFormattedText(stored));
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0], L'<');

    auto* target = new CRichTextCtrl(m_pFrame, wxID_ANY, L"", wxDefaultPosition, wxSize(300, 100),
                                     wxTE_MULTILINE | wxWANTS_CHARS);
    EXPECT_TRUE(target->SetFormattedText(stored));
    EXPECT_EQ(target->GetValue(), words);
    wxRichTextAttr at;
    ASSERT_TRUE(target->GetStyle(1, at));
    EXPECT_EQ(at.GetFontWeight(), wxFONTWEIGHT_BOLD);
    ASSERT_TRUE(target->GetStyle(6, at));
    EXPECT_NE(at.GetFontWeight(), wxFONTWEIGHT_BOLD);

    // The same value stored the old way: one character per byte.
    const std::string bytes = VWX::FormattedTextToBytes(stored);
    wxString old;
    for (char byte : bytes)
        old += wxUniChar(static_cast<unsigned int>(static_cast<unsigned char>(byte)));
    EXPECT_TRUE(target->SetFormattedText(VCM::CString(old)));
    EXPECT_EQ(target->GetValue(), words);

    // Plain texts, and broken XML shown as it is.
    const struct
    {
        const wchar_t* text;
        bool result;
    } plain[] = {{L"", true},
                 {L" <b>not xml</b>", true},
                 {L"just words", true},
                 {L"<broken", false},
                 {L"<a>not rich text</a>", false}};
    // A leading '<' makes the text count as XML; the space before "<b>" is enough to make it
    // plain, which succeeds. A false result still shows the text, and each case must replace the
    // one before it in the same control.
    for (const auto& c : plain)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(target->SetFormattedText(c.text), c.result);
        EXPECT_EQ(target->GetValue(), c.text);
    }
    // Text that fails to load is reported by the return value alone, with nothing logged.
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

TEST_F(SmallControlsTest, RichTextMenuAndFormattingCommands)
{
    auto* field = new CRichTextCtrl(m_pFrame, wxID_ANY, L"text", wxDefaultPosition,
                                    wxSize(300, 100), wxTE_MULTILINE | wxWANTS_CHARS);
    // The sizer, not the size given to the constructor, now decides the field's area: the frame's
    // inside less an 8 pixel border.
    m_pFrame->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_pFrame->GetSizer()->Add(field, 1, wxEXPAND | wxALL, 8);
    m_pFrame->SetSize(400, 200);
    m_pFrame->Layout();
    Pump();
    SettleScreen(300);
    Screenshot(m_pFrame, "editors-rich-text");
    EXPECT_EQ(CutShort(field), "");
    // The caller owns the menu it gets here, so the test has to free it.
    std::unique_ptr<wxMenu> menu(field->CreateContextMenu());
    std::string items;
    for (wxMenuItem* item : menu->GetMenuItems())
        items += item->IsSeparator() ? std::string("- ") : std::to_string(item->GetId()) + " ";
    // One string pins the ids, their order and the three separators together; any added, moved or
    // regrouped item changes it.
    EXPECT_EQ(items, "20164 20169 - 5007 5008 - 5031 5032 5033 5034 - 5037 ");
    // Sent directly, so the command's state is known at once without waiting for idle-time
    // updates.
    wxUpdateUIEvent format(CRichTextCtrl::CMD_FORMAT);
    field->GetEventHandler()->ProcessEvent(format);
    EXPECT_TRUE(format.GetEnabled());
    field->Enable(false);
    wxUpdateUIEvent disabled(CRichTextCtrl::CMD_PARAGRAPH_FORMAT);
    field->GetEventHandler()->ProcessEvent(disabled);
    EXPECT_FALSE(disabled.GetEnabled());
    // The formatting command below needs an enabled field again.
    field->Enable(true);

    // The formatting dialog opens on the selection; Cancel changes nothing.
    CModalHook hook;
    wxString title;
    // The dialog is answered in code, without keys. Its title is copied out here because the test
    // has no other hold on the dialog.
    hook.m_fAnswer = [&title](wxDialog* dialog)
    {
        title = dialog->GetTitle();
        return static_cast<int>(wxID_CANCEL);
    };
    field->SetSelection(0, 2);
    wxCommandEvent command(wxEVT_MENU, CRichTextCtrl::CMD_FORMAT);
    // The command runs to its end inside this call, so the title is filled in by the next line;
    // had no dialog opened, it would still be empty.
    field->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(title, L"Formatting");
    EXPECT_EQ(field->GetValue(), L"text");
}

} // namespace
} // namespace TARNIX::TEST
