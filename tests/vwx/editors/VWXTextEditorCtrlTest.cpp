// The text editor control in a real window: saving in the file's own encoding and line ends
// (a letter typed and deleted saves the original bytes), the views that must never save
// (hexadecimal listing, pretty-printed XML, a link, a missing file, NULs read as dots), a save
// target that does not exist yet, the find and replace cases, go-to-line past the end, the
// highlighting tables in both themes, and typing into a read-only file outside a workspace.

#include "vwxeditors/VWXTextEditorCtrl.h"
#include "VWXEditorsTestSupport.h"
#include "common/TestTempDir.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXGotoLineDlg.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxeditors/VWXTextEditorWnd.h"

#include <gtest/gtest.h>

#include <wx/fdrepdlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VWX::CTextEditorCtrl;
using VWX::CTextEditorWnd;

class TextEditorCtrlTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pHost = m_pFrame;
        m_pHost->SetSize(640, 400);
        m_pHost->SetSizer(new wxBoxSizer(wxVERTICAL));
        m_pHost->Show();
    }
    void TearDown() override
    {
        DestroyWindows();
        CGuiTest::TearDown();
    }
    CTextEditorWnd* OpenFile(const std::string& path, VFH::TEncoding encoding, bool editable = true)
    {
        auto* wnd =
            new CTextEditorWnd(m_pHost, VCM::CString(path.c_str()), encoding, 0, editable, false);
        m_pHost->GetSizer()->Add(wnd, 1, wxEXPAND);
        m_pHost->Layout();
        Pump();
        return wnd;
    }
    // Every box answered with the answer; their texts in m_aBoxes.
    void AnswerBoxes(int answer)
    {
        m_oHook.m_fAnswer = [this, answer](wxDialog* dialog)
        {
            m_aBoxes.push_back(BoxText(dialog));
            return answer;
        };
    }

    CTempDir m_tDir;
    wxFrame* m_pHost = nullptr;
    CModalHook m_oHook;
    std::vector<std::string> m_aBoxes;
};

// ---- saving ----

struct TSaveCase
{
    const char* name;
    std::string bytes;       // the file
    VFH::TEncoding encoding; // as opened
    std::string edited;      // the file after "Z" was typed at the start and saved
};

TEST_F(TextEditorCtrlTest, SavesTheFilesOwnBytesAndEncodingsAndLineEnds)
{
    using std::string;
    const string u16le("\xFF\xFEo\0n\0e\0\r\0\n\0t\0w\0o\0", 18);
    const string u16be("\xFE\xFF\0o\0n\0e\0\n\0t\0w\0o", 16);
    const TSaveCase cases[] = {
        {"utf8", "one\ntwo\n", VFH::ENC_UTF8, "Zone\ntwo\n"},
        {"utf8-bom", "\xEF\xBB\xBFone\r\ntwo", VFH::ENC_DETECT, "\xEF\xBB\xBFZone\r\ntwo"},
        {"utf8-detect", "caf\xC3\xA9\r\nno final break", VFH::ENC_DETECT,
         "Zcaf\xC3\xA9\r\nno final break"},
        {"utf16le", u16le, VFH::ENC_DETECT, string("\xFF\xFEZ\0", 4) + u16le.substr(2)},
        {"iso8859", "caf\xE9\nna\xEFve\n", VFH::ENC_ISO8859, "Zcaf\xE9\nna\xEFve\n"},
        {"mixed", "a\r\nb\nc\r\n", VFH::ENC_UTF8, "Za\r\nb\nc\r\n"},
    };
    for (const TSaveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const string path = m_tDir.WriteFile(c.name, c.bytes);
        CTextEditorWnd* wnd = OpenFile(path, c.encoding);
        CTextEditorCtrl* ctrl = wnd->GetCtrl();
        ASSERT_TRUE(ctrl->CanSaveFile());
        EXPECT_FALSE(ctrl->GetReadOnly());
        EXPECT_NE(ctrl->GetFileEncoding(), VFH::ENC_DETECT);
        // A letter typed and deleted: the original bytes.
        ctrl->DocumentStart();
        ctrl->AddText(L"x");
        ctrl->DeleteBack();
        EXPECT_TRUE(ctrl->SaveFile());
        EXPECT_EQ(CTempDir::ReadFile(path), c.bytes);
        EXPECT_FALSE(ctrl->IsModified());
        // An edit: the text in the file's encoding, mark and line ends as they were.
        ctrl->DocumentStart();
        ctrl->AddText(L"Z");
        EXPECT_TRUE(ctrl->IsModified());
        EXPECT_TRUE(ctrl->SaveFile());
        EXPECT_EQ(CTempDir::ReadFile(path), c.edited);
        EXPECT_FALSE(ctrl->IsModified());
        wnd->Destroy();
        Pump();
    }
    EXPECT_TRUE(m_oHook.m_aShown.empty());
    // Big-endian UTF-16 is not read as text: it is shown with replacements and never saved.
    const string be = m_tDir.WriteFile("utf16be", u16be);
    CTextEditorCtrl* ctrl = OpenFile(be, VFH::ENC_DETECT)->GetCtrl();
    EXPECT_FALSE(ctrl->CanSaveFile());
    EXPECT_TRUE(ctrl->GetReadOnly());
    EXPECT_FALSE(ctrl->SaveFile());
    EXPECT_EQ(CTempDir::ReadFile(be), u16be);
}

TEST_F(TextEditorCtrlTest, NewLinesTakeTheFilesStyle)
{
    const std::string lf = m_tDir.WriteFile("lf", "a\nb");
    const std::string crlf = m_tDir.WriteFile("crlf", "a\r\nb");
    const std::string none = m_tDir.WriteFile("none", "ab");
    EXPECT_EQ(OpenFile(lf, VFH::ENC_UTF8)->GetCtrl()->GetEOLMode(), wxSTC_EOL_LF);
    EXPECT_EQ(OpenFile(crlf, VFH::ENC_UTF8)->GetCtrl()->GetEOLMode(), wxSTC_EOL_CRLF);
    CTextEditorCtrl* ctrl = OpenFile(none, VFH::ENC_UTF8)->GetCtrl();
    EXPECT_EQ(ctrl->GetEOLMode(), wxSTC_EOL_LF);
    ctrl->DocumentEnd();
    ctrl->NewLine();
    EXPECT_TRUE(ctrl->SaveFile());
    EXPECT_EQ(CTempDir::ReadFile(none), "ab\n");
}

// Views that are not the file's own text never write it: not by the control's save, not by
// the window's, not by Ctrl+S.
TEST_F(TextEditorCtrlTest, ConvertedAndFailedViewsNeverWriteTheFile)
{
    const std::string nul(std::string("one\0two\n", 8));
    const std::string nulPath = m_tDir.WriteFile("nul.txt", nul);
    const std::string xml = "<a><b>text</b></a>";
    const std::string xmlPath = m_tDir.WriteFile("a.xml", xml);
    const std::string binPath = m_tDir.WriteFile("a.bin", std::string("\x01\x02\x03\x00\xFF", 5));
    const std::string linkPath = m_tDir.Sub("link");
    ASSERT_EQ(::symlink(nulPath.c_str(), linkPath.c_str()), 0);
    const std::string missing = m_tDir.Sub("missing.txt");

    struct TView
    {
        const char* name;
        std::function<CTextEditorCtrl*()> open;
        std::string path;
        const wchar_t* shown; // what the view shows; null: not checked
    };
    VDB::TMIMERecord binary;
    binary.Type = L"application/octet-stream";
    binary.SetEncodingType(VFH::ENC_BINARY);
    VDB::TMIMERecord link;
    link.Type = L"text/plain";
    link.SetSymbolicLink(true);
    VDB::TMIMERecord text;
    text.Type = L"text/plain";
    auto revision = [&](const std::string& path, const VDB::TMIMERecord& type)
    {
        return [this, path, type]()
        {
            auto* wnd = new CTextEditorWnd(m_pHost, nullptr, nullptr, VCM::CString(path.c_str()),
                                           VCM::CString(path.c_str()), L"view", type, 0, true,
                                           false, {}, VCM::CFilePath(), nullptr);
            m_pHost->GetSizer()->Add(wnd, 1, wxEXPAND);
            m_pHost->Layout();
            return wnd->GetCtrl();
        };
    };
    const TView views[] = {
        {"nul", [&] { return OpenFile(nulPath, VFH::ENC_UTF8)->GetCtrl(); }, nulPath, L"one.two\n"},
        {"xml",
         [&]
         {
             auto* ctrl = new CTextEditorCtrl(m_pHost, 0);
             ctrl->Populate(VCM::CString(xmlPath.c_str()), VFH::ENC_UTF8, false, true,
                            VRO::SYNTAX_BY_EXTENSION);
             return ctrl;
         },
         xmlPath, L"<a>\n\t<b>text</b>\n</a>\n"},
        {"hex", revision(binPath, binary), binPath, nullptr},
        {"link", revision(linkPath, link), nulPath, nullptr},
        {"missing", [&] { return OpenFile(missing, VFH::ENC_UTF8)->GetCtrl(); }, missing, L""},
        {"missing revision", revision(missing, text), missing, L""},
    };
    for (const TView& v : views)
    {
        SCOPED_TRACE(v.name);
        const bool existed = CTempDir::Exists(v.path);
        const std::string before = existed ? CTempDir::ReadFile(v.path) : std::string();
        CTextEditorCtrl* ctrl = v.open();
        Pump();
        EXPECT_FALSE(ctrl->CanSaveFile());
        EXPECT_TRUE(ctrl->GetReadOnly());
        if (v.shown)
        {
            EXPECT_EQ(ctrl->GetText(), v.shown);
        }
        else
        {
            EXPECT_FALSE(ctrl->GetText().empty());
        }
        // Even a view made writable by force writes nothing.
        ctrl->SetReadOnly(false);
        ctrl->AddText(L"damage");
        EXPECT_FALSE(ctrl->SaveFile());
        wxCommandEvent save(wxEVT_MENU, CTextEditorCtrl::CMD_SAVE);
        ctrl->GetEventHandler()->ProcessEvent(save);
        wxCommandEvent hostSave(wxEVT_MENU, CTextEditorCtrl::CMD_HOST_SAVE);
        ctrl->GetParent()->GetEventHandler()->ProcessEvent(hostSave);
        wxUpdateUIEvent update(CTextEditorCtrl::CMD_SAVE);
        ctrl->GetEventHandler()->ProcessEvent(update);
        EXPECT_FALSE(update.GetEnabled());
        EXPECT_EQ(CTempDir::Exists(v.path), existed);
        if (existed)
        {
            EXPECT_EQ(CTempDir::ReadFile(v.path), before);
        }
    }
    EXPECT_TRUE(m_aBoxes.empty());
}

TEST_F(TextEditorCtrlTest, SaveTargetThatDoesNotExistYetIsCreated)
{
    auto* ctrl = new CTextEditorCtrl(m_pHost, 0);
    ctrl->PopulateFromString(L"merged\nresult\n", L"out.txt", true);
    EXPECT_TRUE(ctrl->SaveFile()); // no path: nothing to write
    const std::string out = m_tDir.Sub("out.txt");
    ctrl->SetFilePath(VCM::CString(out.c_str()), VFH::ENC_UTF8);
    ctrl->SetEOLMode(wxSTC_EOL_LF);
    EXPECT_TRUE(ctrl->SaveFile());
    EXPECT_EQ(CTempDir::ReadFile(out), "merged\nresult\n");
    EXPECT_TRUE(m_oHook.m_aShown.empty());
}

TEST_F(TextEditorCtrlTest, SaveFailuresSayWhyAndKeepTheFile)
{
    const std::string path = m_tDir.WriteFile("ro.txt", "one\n");
    CTextEditorCtrl* ctrl = OpenFile(path, VFH::ENC_UTF8)->GetCtrl();
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    AnswerBoxes(wxID_OK);
    ctrl->AddText(L"x");
    EXPECT_FALSE(ctrl->SaveFile());
    EXPECT_TRUE(ctrl->IsModified());
    // A character the file's encoding cannot carry: the old bytes stay.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const std::string iso = m_tDir.WriteFile("iso.txt", "abc\n");
    CTextEditorCtrl* isoCtrl = OpenFile(iso, VFH::ENC_ISO8859)->GetCtrl();
    isoCtrl->AddText(L"\u4e2d");
    EXPECT_FALSE(isoCtrl->SaveFile());
    EXPECT_EQ(CTempDir::ReadFile(iso), "abc\n");
    ASSERT_EQ(m_aBoxes.size(), 2u);
    EXPECT_EQ(m_aBoxes[0], "File is Readonly. Make file writable before saving.");
    EXPECT_EQ(m_aBoxes[1].rfind("Caught exception whilst saving file (", 0), 0u) << m_aBoxes[1];
}

// ---- finding ----

TEST_F(TextEditorCtrlTest, FindStepsWrapAndReportTheStartPoint)
{
    auto* ctrl = new CTextEditorCtrl(m_pHost, 0);
    m_pHost->GetSizer()->Add(ctrl, 1, wxEXPAND);
    ctrl->PopulateFromString(L"alpha needle beta needle gamma", L"a.txt", true);
    AnswerBoxes(wxID_OK);
    const int a = 6;
    const int b = 18;
    ctrl->GotoPos(0);
    ctrl->FindText(L"needle", 0); // search start 0
    EXPECT_EQ(ctrl->GetSelectionStart(), a);
    EXPECT_TRUE(ctrl->DoFind(true));
    EXPECT_EQ(ctrl->GetSelectionStart(), b);
    // Wraps to A: the start point was passed; the selection of B stays, with the notice.
    EXPECT_TRUE(ctrl->DoFind(true));
    EXPECT_EQ(ctrl->GetSelectionStart(), b);
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "Find reached the start point of the search");
    EXPECT_TRUE(ctrl->DoFind(true));
    EXPECT_EQ(ctrl->GetSelectionStart(), a);
    EXPECT_EQ(m_aBoxes.size(), 1u);

    // A miss leaves the caret at the old anchor.
    const int anchor = ctrl->GetAnchor();
    ctrl->FindText(L"absent", 0);
    EXPECT_EQ(ctrl->GetCurrentPos(), anchor);
    ASSERT_EQ(m_aBoxes.size(), 2u);
    EXPECT_EQ(m_aBoxes[1], "Cannot find 'absent'");

    // A single match: every step selects it again, without a notice.
    ctrl->PopulateFromString(L"one needle only", L"a.txt", true);
    ctrl->FindText(L"needle", 0);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(ctrl->DoFind(true));
        EXPECT_EQ(ctrl->GetSelectedText(), L"needle");
    }
    EXPECT_EQ(m_aBoxes.size(), 2u);

    // An empty find text does nothing, and the tools say so.
    ctrl->FindText(L"", 0);
    EXPECT_FALSE(ctrl->DoFind(false));
    wxUpdateUIEvent next(CTextEditorCtrl::CMD_FIND_NEXT);
    ctrl->GetEventHandler()->ProcessEvent(next);
    EXPECT_FALSE(next.GetEnabled());
    EXPECT_EQ(m_aBoxes.size(), 2u);
}

TEST_F(TextEditorCtrlTest, ReplaceAndReplaceAllFollowTheDialogsCaseFlag)
{
    auto* ctrl = new CTextEditorCtrl(m_pHost, 0);
    auto replace = [ctrl](wxEventType type, const wchar_t* find, const wchar_t* with, int flags)
    {
        wxFindDialogEvent event(type, 0);
        event.SetFindString(find);
        event.SetReplaceString(with);
        event.SetFlags(flags);
        ctrl->GetEventHandler()->ProcessEvent(event);
    };
    ctrl->PopulateFromString(L"cat Cat cat", L"a.txt", true);
    replace(wxEVT_FIND_REPLACE_ALL, L"cat", L"dog", wxFR_DOWN);
    EXPECT_EQ(ctrl->GetText(), L"dog dog dog");
    ctrl->Undo();
    EXPECT_EQ(ctrl->GetText(), L"cat Cat cat"); // one undo step
    // Match case: the selection "Cat" is not replaced.
    replace(wxEVT_FIND_REPLACE_ALL, L"cat", L"dog", wxFR_DOWN | wxFR_MATCHCASE);
    EXPECT_EQ(ctrl->GetText(), L"dog Cat dog");
    ctrl->PopulateFromString(L"cat Cat", L"a.txt", true);
    ctrl->SetSelection(4, 7);
    replace(wxEVT_FIND_REPLACE, L"cat", L"dog", wxFR_DOWN | wxFR_MATCHCASE);
    EXPECT_EQ(ctrl->GetText(), L"cat Cat");
    ctrl->SetSelection(4, 7);
    replace(wxEVT_FIND_REPLACE, L"cat", L"dog", wxFR_DOWN);
    EXPECT_EQ(ctrl->GetText(), L"cat dog");
    // A replacement holding the find text ends.
    ctrl->PopulateFromString(L"a a", L"a.txt", true);
    replace(wxEVT_FIND_REPLACE_ALL, L"a", L"aa", wxFR_DOWN);
    EXPECT_EQ(ctrl->GetText(), L"aa aa");
}

TEST_F(TextEditorCtrlTest, ReplaceDialogTogglesAndGoToLinePastTheEndLandsOnTheLast)
{
    auto* ctrl = new CTextEditorCtrl(m_pHost, 0);
    m_pHost->GetSizer()->Add(ctrl, 1, wxEXPAND);
    m_pHost->Layout();
    ctrl->PopulateFromString(L"1\n2\n3\n", L"a.txt", true);
    wxCommandEvent replace(wxEVT_MENU, CTextEditorCtrl::CMD_REPLACE);
    ctrl->GetEventHandler()->ProcessEvent(replace);
    ASSERT_NE(ctrl->GetReplaceDlg(), nullptr);
    Pump();
    SettleScreen(400);
    Screenshot(ctrl->GetReplaceDlg(), "editors-replace-dialog");
    ctrl->GetEventHandler()->ProcessEvent(replace);
    EXPECT_EQ(ctrl->GetReplaceDlg(), nullptr);

    m_oHook.m_fAnswer = [](wxDialog* dialog)
    {
        auto* goTo = dynamic_cast<VWX::CGotoLineDlg*>(dialog);
        EXPECT_NE(goTo, nullptr);
        if (goTo)
            goTo->SetLine(99, 0);
        return static_cast<int>(wxID_OK);
    };
    wxCommandEvent go(wxEVT_MENU, CTextEditorCtrl::CMD_GOTO_LINE);
    ctrl->GetEventHandler()->ProcessEvent(go);
    EXPECT_EQ(ctrl->GetCurrentLine(), ctrl->GetLineCount() - 1);

    // A control that goes while its replace and find dialogs are open takes them along.
    ctrl->GetEventHandler()->ProcessEvent(replace);
    wxCommandEvent find(wxEVT_MENU, CTextEditorCtrl::CMD_FIND);
    ctrl->GetEventHandler()->ProcessEvent(find);
    ASSERT_NE(ctrl->GetReplaceDlg(), nullptr);
    ASSERT_NE(ctrl->GetFindDlg(), nullptr);
    Pump();
    ctrl->Destroy();
    Pump(10);
}

// ---- highlighting ----

TEST_F(TextEditorCtrlTest, HighlightingByNameAndModeInBothThemes)
{
    auto* ctrl = new CTextEditorCtrl(m_pHost, 0);
    const wxFont font(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
    struct TCase
    {
        const wchar_t* name;
        VRO::TSyntaxHighlighting mode;
        int lexer;
    };
    const TCase cases[] = {
        {L"readme.txt", VRO::SYNTAX_BY_EXTENSION, 3},
        {L"noextension", VRO::SYNTAX_BY_EXTENSION, 3},
        {L"a.HTML", VRO::SYNTAX_BY_EXTENSION, 3},
        {L"a.VB", VRO::SYNTAX_BY_EXTENSION, 8},
        {L"a.tar.xsl", VRO::SYNTAX_BY_EXTENSION, 5},
        {L"a.py", VRO::SYNTAX_BY_EXTENSION, 2},
        {L"a.pas", VRO::SYNTAX_NONE, 2}, // mode 0 keeps the Python of before
        {L"a.py", VRO::SYNTAX_VB, 8},
        {L"a.htm", VRO::SYNTAX_BY_EXTENSION, 4},
        {L"a.", VRO::SYNTAX_BY_EXTENSION, 3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ctrl->SetStyles(c.name, font, c.mode);
        EXPECT_EQ(ctrl->GetLexer(), c.lexer);
    }
    // Every listed style: its colour on the theme's background, in both themes (the table
    // follows the main window's theme at each choice).
    auto check = [&](VWX::CFrameBase* frame, const VWX::TFileTypeStyles* table)
    {
        for (int mode = VRO::SYNTAX_CPP; mode <= VRO::SYNTAX_PYTHON; ++mode)
        {
            SCOPED_TRACE(mode);
            const VWX::TFileTypeStyles& entry = table[mode - 2];
            ctrl->SetStyles(L"x", font, static_cast<VRO::TSyntaxHighlighting>(mode));
            EXPECT_EQ(ctrl->GetFileTypeEntry(), &entry);
            EXPECT_EQ(ctrl->GetLexer(), entry.m_nLexer);
            for (const auto& style : entry.m_aStyles)
            {
                if (!style.m_pszColour)
                    break;
                EXPECT_EQ(ctrl->StyleGetForeground(style.m_nStyle),
                          wxTheColourDatabase->Find(style.m_pszColour))
                    << style.m_nStyle;
                EXPECT_EQ(ctrl->StyleGetBackground(style.m_nStyle),
                          frame->GetThemeBackgroundColour());
            }
            EXPECT_EQ(ctrl->StyleGetForeground(wxSTC_STYLE_DEFAULT),
                      frame->GetThemeForegroundColour());
            // A style no entry lists is drawn in the font and the theme's colours too, not
            // as it was before (the other theme's, or the toolkit's own font).
            EXPECT_EQ(ctrl->StyleGetForeground(31), frame->GetThemeForegroundColour());
            EXPECT_EQ(ctrl->StyleGetBackground(31), frame->GetThemeBackgroundColour());
            EXPECT_EQ(ctrl->StyleGetSize(31), 10);
            EXPECT_EQ(ctrl->StyleGetFaceName(31), ctrl->StyleGetFaceName(wxSTC_STYLE_DEFAULT));
            EXPECT_EQ(ctrl->StyleGetBackground(wxSTC_STYLE_LINENUMBER),
                      frame->GetThemeBackgroundColour());
            EXPECT_EQ(ctrl->GetCaretForeground(), frame->GetThemeForegroundColour());
        }
    };
    check(wxGetApp().GetFrame(), VWX::s_atLightFileTypes);
    VRO::COptionsConfig().SetGUITheme(VCM::GUI_THEME_DARK);
    auto* dark = new CRecordingFrame;
    wxGetApp().SetFrame(dark);
    EXPECT_EQ(CTextEditorCtrl::GetFileTypes(), VWX::s_atDarkFileTypes);
    check(dark, VWX::s_atDarkFileTypes);
    wxGetApp().SetFrame(m_pFrame);
    dark->Destroy();
    VRO::COptionsConfig().SetGUITheme(VCM::GUI_THEME_LIGHT);
    // Every colour name of both tables is one the toolkit knows.
    for (const VWX::TFileTypeStyles* table : {VWX::s_atLightFileTypes, VWX::s_atDarkFileTypes})
        for (const VWX::TFileTypeStyles* entry = table; entry->m_pszExtensions; ++entry)
            for (const auto& style : entry->m_aStyles)
                if (style.m_pszColour)
                {
                    EXPECT_TRUE(wxTheColourDatabase->Find(style.m_pszColour).IsOk())
                        << style.m_pszColour;
                }
    EXPECT_EQ(VWX::s_atLightFileTypes[6].m_pszExtensions, nullptr);
    EXPECT_EQ(VWX::s_atDarkFileTypes[6].m_pszExtensions, nullptr);
}

// ---- typing into a read-only file outside a workspace ----

TEST_F(TextEditorCtrlTest, TypingIntoAReadOnlyFileOutsideAWorkspaceSaysSoAndSwallowsTheKey)
{
    const std::string path = m_tDir.WriteFile("ro.txt", "one\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    CTextEditorWnd* wnd = OpenFile(path, VFH::ENC_UTF8);
    CTextEditorCtrl* ctrl = wnd->GetCtrl();
    ASSERT_TRUE(ctrl->GetReadOnly());
    AnswerBoxes(wxID_OK);
    ctrl->SetFocus();
    ctrl->GotoPos(0);
    Pump();
    {
        wxUIActionSimulator input;
        input.Char('q');
        input.Char(WXK_RIGHT);
    }
    PumpUntil([&] { return ctrl->GetCurrentPos() == 1; });
    EXPECT_EQ(ctrl->GetText(), L"one\n");
    EXPECT_EQ(ctrl->GetCurrentPos(), 1); // the arrow passed
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "File '" + path + "' is read-only.");
    // Made writable on disk meanwhile: the key lands.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
        wxUIActionSimulator input;
        input.Char('q');
    }
    PumpUntil([&] { return !ctrl->GetReadOnly() && ctrl->GetText() == L"oqne\n"; });
    EXPECT_EQ(ctrl->GetText(), L"oqne\n");
    EXPECT_EQ(m_aBoxes.size(), 1u);
    SettleScreen(400);
    Screenshot(m_pHost, "editors-text-editor");
    EXPECT_EQ(CutShort(wnd), "");
}

// The window answers the main window's Edit and File commands for its control; each tool
// bar carries the control's tools and hands their commands to it.
TEST_F(TextEditorCtrlTest, MainWindowCommandsAndToolBarsReachTheControl)
{
    const std::string path = m_tDir.WriteFile("w.txt", "alpha beta\n");
    CTextEditorWnd* wnd = OpenFile(path, VFH::ENC_UTF8);
    CTextEditorCtrl* ctrl = wnd->GetCtrl();
    auto command = [](wxEvtHandler* target, int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        return target->ProcessEvent(event);
    };
    auto enabled = [](wxEvtHandler* target, int id)
    {
        wxUpdateUIEvent update(id);
        target->ProcessEvent(update);
        return update.GetEnabled();
    };
    EXPECT_TRUE(command(wnd->GetEventHandler(), 20302)); // select all
    EXPECT_EQ(ctrl->GetSelectedText(), L"alpha beta\n");
    EXPECT_TRUE(enabled(wnd->GetEventHandler(), 20301)); // cut
    EXPECT_TRUE(command(wnd->GetEventHandler(), 20166)); // delete
    EXPECT_EQ(ctrl->GetText(), L"");
    EXPECT_TRUE(command(wnd->GetEventHandler(), 20172)); // undo
    EXPECT_EQ(ctrl->GetText(), L"alpha beta\n");
    ctrl->DocumentStart();
    ctrl->AddText(L"> ");
    EXPECT_TRUE(command(wnd->GetEventHandler(), 20105)); // save
    EXPECT_EQ(CTempDir::ReadFile(path), "> alpha beta\n");

    // The window's bar holds every tool; a second bar on the same control gets them again,
    // and its updates answer for the control.
    for (int id :
         {20308, 20309, 20310, 20311, 20317, 20318, 20312, 20313, 20314, 20315, 20321, 20319})
        EXPECT_NE(wnd->GetToolbar()->FindById(id), nullptr) << id;
    auto* second = new VWX::CTextEditorToolbar(m_pHost, ctrl, true, nullptr);
    EXPECT_NE(second->FindById(20308), nullptr);
    EXPECT_EQ(second->GetToolBitmapSize(), wxSize(24, 24));
    ctrl->SetSelection(0, 0);
    EXPECT_FALSE(enabled(second, 20312)); // nothing selected: no cut
    ctrl->SetSelection(0, 2);
    EXPECT_TRUE(enabled(second, 20312));
    EXPECT_TRUE(command(second, 20315));
    EXPECT_EQ(ctrl->GetText(), L"alpha beta\n");
    // A handler given to the bar takes its commands instead.
    wxEvtHandler handler;
    int seen = 0;
    handler.Bind(
        wxEVT_MENU, [&seen](wxCommandEvent&) { ++seen; }, 20315);
    auto* routed = new VWX::CTextEditorToolbar(m_pHost, ctrl, false, &handler);
    command(routed, 20315);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(ctrl->GetText(), L"alpha beta\n");
    routed->Destroy();
    second->Destroy();
}

TEST_F(TextEditorCtrlTest, EditKeyCodes)
{
    struct TKey
    {
        int code;
        bool control;
        bool alt;
        bool edit;
    };
    const TKey keys[] = {{'a', false, false, true},        {WXK_BACK, false, false, true},
                         {WXK_TAB, false, false, true},    {WXK_RETURN, false, false, true},
                         {WXK_DELETE, false, false, true}, {' ', false, false, true},
                         {'~', false, false, true},        {'c', true, false, false},
                         {'x', false, true, false},        {WXK_LEFT, false, false, false},
                         {WXK_F3, false, false, false},    {WXK_ESCAPE, false, false, false}};
    for (const TKey& k : keys)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = k.code;
        event.m_controlDown = k.control;
        event.m_altDown = k.alt;
        EXPECT_EQ(CTextEditorCtrl::IsEditKeyCode(event), k.edit) << k.code;
    }
}

} // namespace
} // namespace TARNIX::TEST
