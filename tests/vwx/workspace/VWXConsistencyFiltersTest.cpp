// The consistency filters: how patterns are prepared and matched (against a python3 reference
// of the matching rule), how list lines are read, the add dialog per kind, the sheet that writes
// both lists on OK and nothing on Cancel, and the named sets of the Load Filters dialog. The
// options file of the temporary home, read by python3's configparser, is the oracle of what was
// stored.

#include "vwxworkspace/VWXConsistencyFilters.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMFileUtils.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/services/VWXServices.h"
#include "vwxworkspace/VWXConsistencyFilterSets.h"
#include "vwxworkspace/VWXConsistencyWizard.h"
#include "vwxworkspace/VWXFileSelectionDlg.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/treebook.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include <unistd.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CConsistencyFilterAddDlg;
using VWX::CConsistencyFiltersCtrl;
using VWX::CConsistencyFilterSetSelectionDlg;
using VWX::CConsistencyFiltersPropSheet;

std::string Narrow(const wxString& text)
{
    return std::string(text.utf8_str());
}

VCM::CFilePath Path(const char* text)
{
    VCM::CFilePath path;
    path.Parse(wxString::FromUTF8(text).wc_str(), -1, false);
    return path;
}

// The "/"-forms of patterns, joined with " ".
// A pattern as the lists show it: its items joined with "/" (the options file writes a
// leading "/" as well).
std::string Form(const VCM::CFilePath& path)
{
    return Narrow(path.GeneratePath(L'/', false));
}

std::string Forms(const VCM::CArray<VCM::CFilePath>& paths)
{
    std::string out;
    for (int i = 0; i < paths.GetCount(); ++i)
        out += (i ? " " : "") + Form(paths[i]);
    return out;
}

// A file of its own in the temporary folder holding text; empty when it could not be made.
// Another test program may run its own script at the same moment: a name that both would
// write lets one read the other's script or find it gone.
std::string WriteTempFile(const std::string& folder, const char* stem, const std::string& text)
{
    std::string path = folder + "/" + stem + "-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return std::string();
    FILE* file = ::fdopen(fd, "w");
    if (!file)
    {
        ::close(fd);
        std::remove(path.c_str());
        return std::string();
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written)
    {
        std::remove(path.c_str());
        return std::string();
    }
    return path;
}

std::string RunPython(const std::string& script, const std::string& input)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    const std::string scriptPath = WriteTempFile(folder, "filters-ref-py", script);
    const std::string inputPath = WriteTempFile(folder, "filters-ref-in", input);
    std::string out;
    if (!scriptPath.empty() && !inputPath.empty())
        if (FILE* pipe = ::popen(("python3 " + scriptPath + " < " + inputPath).c_str(), "r"))
        {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                out.append(buffer, n);
            ::pclose(pipe);
        }
    if (!scriptPath.empty())
        std::remove(scriptPath.c_str());
    if (!inputPath.empty())
        std::remove(inputPath.c_str());
    return out;
}

// The matching rule as written: a prepared pattern against a path, item by item; "**" takes
// zero or more whole items but never the last one; '*' and '?' within an item.
const char* const kReference = R"(import sys, fnmatch, re
def item(p, f):
    rx = '^' + ''.join('.*' if c == '*' else '.' if c == '?' else re.escape(c) for c in p) + '$'
    return re.match(rx, f, re.S) is not None
def match(P, F, i, j):
    if i == len(P): return j == len(F)
    if j == len(F): return False
    if P[i] != '**': return item(P[i], F[j]) and match(P, F, i + 1, j + 1)
    return any(match(P, F, i + 1, k) for k in range(j, len(F)))
for line in sys.stdin.read().splitlines():
    p, f = line.split('\t')
    P = [x for x in p.split('/') if x]
    F = [x for x in f.split('/') if x]
    print('1' if match(P, F, 0, 0) else '0', end='')
)";

// One value of the options file as python3's configparser reads it; "<none>" when absent.
std::string ReadOption(const std::string& file, const std::string& section, const std::string& key)
{
    const std::string script = "import configparser\n"
                               "c = configparser.RawConfigParser(strict=False)\n"
                               "c.optionxform = str\n"
                               "c.read('" +
                               file +
                               "')\n"
                               "s = '" +
                               section +
                               "'\n"
                               "print(c.get(s, '" +
                               key + "') if c.has_option(s, '" + key +
                               "') else '<none>', end='')\n";
    return RunPython(script, "");
}

// The sections of the options file, joined with " ".
std::string Sections(const std::string& file)
{
    return RunPython("import configparser\nc = configparser.RawConfigParser(strict=False)\n"
                     "c.read('" +
                         file + "')\nprint(' '.join(c.sections()), end='')\n",
                     "");
}

void Click(wxWindow* within, const char* name)
{
    wxWindow* button = within->FindWindow(XRCID(name));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

void Choose(wxWindow* within, const char* name)
{
    auto* radio = dynamic_cast<wxRadioButton*>(within->FindWindow(XRCID(name)));
    ASSERT_NE(radio, nullptr) << name;
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(event);
}

void Type(wxWindow* within, const char* name, const char* text)
{
    auto* field = dynamic_cast<wxTextCtrl*>(within->FindWindow(XRCID(name)));
    ASSERT_NE(field, nullptr) << name;
    field->ChangeValue(wxString::FromUTF8(text));
}

std::vector<std::string> Lines(CConsistencyFiltersCtrl* ctrl)
{
    std::vector<std::string> lines;
    for (unsigned int i = 0; i < ctrl->GetListBox()->GetCount(); ++i)
        lines.push_back(Narrow(ctrl->GetListBox()->GetString(i)));
    return lines;
}

class ConsistencyFiltersTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallWorkspaceWindows(VWX::Services());
    }
    void TearDown() override { CGuiTest::TearDown(); }
    // Answers every text entry with the next of the texts (Cancel when none is left, or for
    // the text "<cancel>") and every message box with Yes or OK, recording the message boxes.
    void AnswerEntries(CModalHook& hook, std::vector<std::string> texts)
    {
        m_aEntries = std::move(texts);
        hook.m_fAnswer = [this](wxDialog* dialog)
        {
            if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog))
            {
                m_aPrompts.push_back(BoxText(entry) + "|" + Narrow(entry->GetValue()));
                if (m_aEntries.empty() || m_aEntries.front() == "<cancel>")
                {
                    if (!m_aEntries.empty())
                        m_aEntries.erase(m_aEntries.begin());
                    return int(wxID_CANCEL);
                }
                entry->SetValue(wxString::FromUTF8(m_aEntries.front().c_str()));
                m_aEntries.erase(m_aEntries.begin());
                return int(wxID_OK);
            }
            if (IsMessageBox(dialog))
            {
                m_aBoxes.push_back(BoxText(dialog));
                return m_nBoxAnswer;
            }
            return int(wxID_NONE);
        };
    }
    static VCM::CArray<VCM::CFilePath> Prepared(std::initializer_list<const char*> texts)
    {
        VCM::CArray<VCM::CFilePath> out;
        for (const char* text : texts)
            out.Add(Path(text).InitPatternForMatchWild(true));
        return out;
    }

    std::vector<std::string> m_aEntries; // the answers still to give, in order
    std::vector<std::string> m_aPrompts; // "message|default" of each text entry shown
    std::vector<std::string> m_aBoxes;   // the message boxes shown
    int m_nBoxAnswer = wxID_YES;
};

} // namespace

// Preparation turns a "**" inside an item into whole items and lets a trailing one match
// everything below a folder; preparing twice changes nothing.
TEST(ConsistencyFilterPatterns, PreparationAndMatching)
{
    const std::pair<const char*, const char*> prepared[] = {
        {"**/*.cpp", "**/*.cpp"},  {"**/src/**", "**/src/**/*"},
        {"lib**x", "lib*/**/*x"},  {"**", "**/*"},
        {"a/**b", "a/**/*b"},      {"*.h", "*.h"},
        {"**\\*.txt", "**/*.txt"},
    };
    for (const auto& [text, form] : prepared)
    {
        const VCM::CFilePath once = Path(text).InitPatternForMatchWild(true);
        EXPECT_EQ(Form(once), form) << text;
        EXPECT_EQ(Form(once.InitPatternForMatchWild(true)), form) << text;
    }
    struct TMatch
    {
        const char* m_pszPattern;
        const char* m_pszPath;
        bool m_bMatch;
    };
    const TMatch matches[] = {
        {"**/*.txt", "a.txt", true},
        {"**/*.txt", "src/lib/a.txt", true},
        {"**/*.txt", "a.txt.bak", false},
        {"**/src/**", "src/a.c", true},
        {"**/src/**", "x/src/y/a.c", true},
        {"**/src/**", "src", false},
        {"*.h", "a.h", true},
        {"*.h", "src/a.h", false},
        {"**/*.TXT", "a.txt", false},
        {"**/.*", ".hidden", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
    };
    for (const TMatch& m : matches)
        EXPECT_EQ(VCM::MatchWild(Path(m.m_pszPattern), Path(m.m_pszPath), true), m.m_bMatch)
            << m.m_pszPattern << " ~ " << m.m_pszPath;
}

// Generated pattern and path pairs give the answers of the rule as the python reference
// computes it.
TEST(ConsistencyFilterPatterns, MatchingAgreesWithTheReferenceRule)
{
    std::mt19937 random(89);
    const char* const items[] = {"**", "*", "a", "b", "a*", "*b", "?", "a?", "x.c", "*.c", "**x"};
    const char* const names[] = {"a", "b", "ab", "ba", "x.c", "y.c", "aa", "x"};
    std::string input, expected;
    std::vector<std::pair<VCM::CFilePath, VCM::CFilePath>> pairs;
    for (int n = 0; n < 600; ++n)
    {
        std::string pattern, path;
        const int patternItems = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < patternItems; ++i)
            pattern += std::string(i ? "/" : "") + items[random() % std::size(items)];
        const int pathItems = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < pathItems; ++i)
            path += std::string(i ? "/" : "") + names[random() % std::size(names)];
        const VCM::CFilePath prepared = Path(pattern.c_str()).InitPatternForMatchWild(true);
        input += Form(prepared) + "\t" + path + "\n";
        pairs.emplace_back(prepared, Path(path.c_str()));
    }
    const std::string reference = RunPython(kReference, input);
    ASSERT_EQ(reference.size(), pairs.size()) << "python3 reference did not run";
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(VCM::MatchWild(pairs[i].first, pairs[i].second, false), reference[i] == '1')
            << Form(pairs[i].first) << " ~ " << Form(pairs[i].second);
}

// Exclude wins; a non-empty include list must match; both empty pass everything.
TEST(ConsistencyFilterPatterns, PassRule)
{
    struct TCase
    {
        std::vector<const char*> m_aInclude, m_aExclude;
        const char* m_pszPath;
        bool m_bPasses;
    };
    const TCase cases[] = {
        {{}, {}, "x/y.o", true},
        {{}, {"**/*.o"}, "x/y.o", false},
        {{}, {"**/*.o"}, "x/y.c", true},
        {{"**/*.c"}, {"**/gen/**"}, "gen/a.c", false},
        {{"**/*.c"}, {"**/gen/**"}, "src/a.c", true},
        {{"**/*.c"}, {}, "src/a.h", false},
    };
    for (const TCase& c : cases)
    {
        VCM::CArray<VCM::CFilePath> include, exclude;
        for (const char* text : c.m_aInclude)
            include.Add(Path(text).InitPatternForMatchWild(true));
        for (const char* text : c.m_aExclude)
            exclude.Add(Path(text).InitPatternForMatchWild(true));
        EXPECT_EQ(VWX::CFileSelectionDlg::IncludeFile(Path(c.m_pszPath), include, exclude),
                  c.m_bPasses)
            << c.m_pszPath;
    }
}

// A line splits at "," and ";"; empty pieces (which would match nothing and, in an include
// list, hide every new file) and unparsable ones are left out.
TEST(ConsistencyFilterPatterns, LinesSplitIntoPreparedPatterns)
{
    static const std::string tooLong = std::string(130, 'x') + ",ok";
    const std::pair<const char*, const char*> cases[] = {
        {"*.h;*.c", "*.h *.c"},
        {"a;b,c", "a b c"},
        {"a,,b", "a b"},
        {",", ""},
        {"**/src/**", "**/src/**/*"},
        {"src\\**\\file?.*", "src/**/file?.*"},
        {tooLong.c_str(), "ok"},
    };
    for (const auto& [line, forms] : cases)
    {
        VCM::CArray<VCM::CFilePath> patterns;
        CConsistencyFiltersCtrl::ParseLine(wxString::FromUTF8(line), patterns);
        EXPECT_EQ(Forms(patterns), forms) << line;
    }
    // The stored text reads back without empty pieces either.
    VCM::CArray<VCM::CFilePath> stored;
    VRO::COptionsConfig::GetFilePathsFromString(L"a,,b,", stored);
    EXPECT_EQ(Forms(stored), "a b");
}

// The add dialog: the extension is chosen first with only its field enabled; each kind gives
// its pattern text; an extension with a non-letter and a folder with "," or ";" are refused.
TEST_F(ConsistencyFiltersTest, AddDialogGivesThePatternOfTheChosenKind)
{
    struct TCase
    {
        bool m_bInclude;
        const char* m_pszRadio;
        const char* m_pszField;
        const char* m_pszText;
        const char* m_pszLines; // lines added, "|" between; "refused" when the dialog stays
    };
    const TCase cases[] = {
        {true, "btnExtension", "edtExtension", "txt", "**/*.txt"},
        {false, "btnExtension", "edtExtension", "mp3", "refused"},
        {true, "btnExtension", "edtExtension", "", "**/*."},
        {false, "btnFolder", "edtFolder", "src", "**/src/**"},
        {true, "btnFolder", "edtFolder", "a,b", "refused"},
        {true, "btnExpression", "edtExpression", "a,b", "a|b"},
    };
    bool shot = false;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszText);
        auto* ctrl = new CConsistencyFiltersCtrl(m_pFrame, 5, c.m_bInclude);
        CModalHook hook;
        m_aBoxes.clear();
        AnswerEntries(hook, {});
        std::string labels, enabling, refused;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* add = dynamic_cast<CConsistencyFilterAddDlg*>(dialog);
            if (!add)
                return;
            wxWindow* page = add->GetGenPage();
            PumpUntil([add] { return add->IsShownOnScreen(); });
            for (const char* name : {"btnExtension", "btnFolder", "btnExpression"})
                labels +=
                    Narrow(
                        dynamic_cast<wxRadioButton*>(page->FindWindow(XRCID(name)))->GetLabel()) +
                    "|";
            for (const char* name : {"edtExtension", "edtFolder", "edtExpression"})
                enabling += page->FindWindow(XRCID(name))->IsEnabled() ? '1' : '0';
            if (!shot)
            {
                shot = true;
                SettleScreen(300);
                EXPECT_EQ(CutShort(page->FindWindow(XRCID("edtExpression"))), "");
                Screenshot(add, "consistency-filter-add");
            }
            Choose(page, c.m_pszRadio);
            enabling += " ";
            for (const char* name : {"edtExtension", "edtFolder", "edtExpression"})
                enabling += page->FindWindow(XRCID(name))->IsEnabled() ? '1' : '0';
            Type(page, c.m_pszField, c.m_pszText);
            if (!add->DoOk())
            {
                refused = "refused";
                add->EndModal(wxID_CANCEL);
            }
        };
        Click(ctrl, "btnAdd");
        const std::string include = c.m_bInclude ? "Include" : "Exclude";
        EXPECT_EQ(labels, include + " files with this extension:|" + include +
                              " files within this folder:|" + include +
                              " files matching this regular expression:|");
        const char* expectedEnabling = std::string(c.m_pszRadio) == "btnExtension" ? "100 100"
                                       : std::string(c.m_pszRadio) == "btnFolder"  ? "100 010"
                                                                                   : "100 001";
        EXPECT_EQ(enabling, expectedEnabling);
        std::string lines;
        for (const std::string& line : Lines(ctrl))
            lines += (lines.empty() ? "" : "|") + line;
        if (std::string(c.m_pszLines) == "refused")
        {
            EXPECT_EQ(refused, "refused");
            EXPECT_EQ(lines, "");
            ASSERT_EQ(m_aBoxes.size(), 1u);
        }
        else
        {
            EXPECT_EQ(lines, c.m_pszLines);
            EXPECT_TRUE(m_aBoxes.empty());
        }
        ctrl->Destroy();
    }
}

// OK writes the include list, then the exclude list, both prepared; Cancel writes nothing; the
// lists of the file selection live under "/FileFilters_-1". Update is enabled with one line
// selected, Delete with one or more; a double click edits the line; reopened, the folder line
// shows prepared.
TEST_F(ConsistencyFiltersTest, SheetWritesBothListsOnOkAndNothingOnCancel)
{
    VRO::COptionsConfig().SetConsistencyFilters(7, false, Prepared({"**/*.o"}));
    CModalHook hook;
    AnswerEntries(hook, {"**/*.cpp,**/*.h"});
    std::string buttons, cut;
    std::vector<std::string> shownInclude, shownExclude;
    int run = 0;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* sheet = dynamic_cast<CConsistencyFiltersPropSheet*>(dialog);
        if (!sheet)
            return;
        PumpUntil([sheet] { return sheet->IsShownOnScreen(); });
        CConsistencyFiltersCtrl* include = sheet->GetIncludePage()->GetFiltersCtrl();
        CConsistencyFiltersCtrl* exclude = sheet->GetExcludePage()->GetFiltersCtrl();
        shownInclude = Lines(include);
        shownExclude = Lines(exclude);
        if (run == 0)
        {
            wxListBox* list = include->GetListBox();
            list->Append("**/src/**");
            list->Append("**/*.txt");
            list->Append("gone");
            auto state = [&]()
            {
                include->UpdateWindowUI(wxUPDATE_UI_RECURSE);
                return std::string(include->FindWindow(XRCID("btnUpdate"))->IsEnabled() ? "U"
                                                                                        : "-") +
                       (include->FindWindow(XRCID("btnDelete"))->IsEnabled() ? "D" : "-");
            };
            buttons += state();
            list->SetSelection(1);
            buttons += state();
            list->SetSelection(2);
            buttons += state();
            // A double click edits the line clicked.
            list->SetSelection(wxNOT_FOUND);
            wxCommandEvent twice(wxEVT_LISTBOX_DCLICK, list->GetId());
            twice.SetInt(1);
            twice.SetEventObject(list);
            list->GetEventHandler()->ProcessEvent(twice);
            list->SetSelection(wxNOT_FOUND);
            list->SetSelection(2);
            Click(include, "btnDelete");
            list->SetSelection(wxNOT_FOUND);
            exclude->GetListBox()->Append("**/gen/**");
            SettleScreen(300);
            cut = CutShort(include->GetListBox()) + CutShort(include->FindWindow(XRCID("btnLoad")));
            Screenshot(sheet, "consistency-filters-sheet");
            sheet->DoOk();
        }
        else if (run == 1)
        {
            include->GetListBox()->Append("**/*.never");
            // Escape cancels.
            sheet->Raise();
            include->GetListBox()->SetFocus();
            wxUIActionSimulator().Char(WXK_ESCAPE);
            if (!PumpUntil([sheet] { return !sheet->IsModal(); }))
                sheet->EndModal(wxID_CANCEL);
        }
        else
            sheet->EndModal(wxID_CANCEL);
    };
    int result = 0;
    {
        CConsistencyFiltersPropSheet sheet(m_pFrame, 7);
        result = sheet.RunPropertySheet();
    }
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(buttons, "--UD-D");
    EXPECT_EQ(cut, "");
    EXPECT_EQ(m_aPrompts.size(), 1u);
    if (!m_aPrompts.empty())
    {
        EXPECT_EQ(m_aPrompts[0],
                  "Please enter the filter ( e.g. **\\*.cpp, src\\**\\file?.* )|**/*.txt");
    }
    EXPECT_EQ(shownExclude, std::vector<std::string>{"**/*.o"});
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilters_7", "IncludeFilters"),
              "/**/src/**/*,/**/*.cpp,/**/*.h");
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilters_7", "ExcludeFilters"), "/**/*.o,/**/gen/**/*");

    ++run;
    {
        CConsistencyFiltersPropSheet sheet(m_pFrame, 7);
        result = sheet.RunPropertySheet();
    }
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(shownInclude, (std::vector<std::string>{"**/src/**/*", "**/*.cpp", "**/*.h"}));
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilters_7", "IncludeFilters"),
              "/**/src/**/*,/**/*.cpp,/**/*.h");

    // The file selection's own lists, through its registered opener.
    ++run;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        if (auto* sheet = dynamic_cast<CConsistencyFiltersPropSheet*>(dialog))
        {
            sheet->GetIncludePage()->GetFiltersCtrl()->GetListBox()->Append("*.txt");
            sheet->DoOk();
        }
    };
    ASSERT_TRUE(static_cast<bool>(VWX::CConsistencyWizard::GetFiltersOpener()));
    VCM::CArray<VCM::CFilePath> one;
    one.Add(Path("a.txt"));
    VWX::CFileSelectionDlg selection(m_pFrame, one, L"Checkout Files");
    wxCommandEvent filter(wxEVT_BUTTON, 5110);
    ASSERT_NE(selection.FindWindow(5110), nullptr);
    EXPECT_TRUE(selection.FindWindow(5110)->IsEnabled());
    selection.FindWindow(5110)->GetEventHandler()->ProcessEvent(filter);
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilters_-1", "IncludeFilters"), "/*.txt");
}

// Save stores the list as a set of its kind; names that cannot be keys are refused and a used
// name is replaced only after Yes; Load replaces the whole list; the Load Filters dialog
// deletes, renames and edits at once, and Cancel keeps those changes.
TEST_F(ConsistencyFiltersTest, NamedSetsAreSavedLoadedAndManaged)
{
    CModalHook hook;
    auto* include = new CConsistencyFiltersCtrl(m_pFrame, 3, true);
    auto* exclude = new CConsistencyFiltersCtrl(m_pFrame, 3, false);
    include->GetListBox()->Append("**/*.c;**/*.h");
    include->GetListBox()->Append("**/src/**");
    AnswerEntries(hook, {"", "a/b", "code"});
    Click(include, "btnSave");
    EXPECT_EQ(m_aBoxes.size(), 2u); // the empty name and "a/b"
    exclude->GetListBox()->Append("**/*.o");
    AnswerEntries(hook, {"objects"});
    Click(exclude, "btnSave");
    AnswerEntries(hook, {"other"});
    Click(include, "btnSave");
    // A used name: No asks again, Yes replaces.
    include->GetListBox()->Clear();
    include->GetListBox()->Append("x");
    m_aBoxes.clear();
    m_nBoxAnswer = wxID_NO;
    AnswerEntries(hook, {"other", "<cancel>"});
    Click(include, "btnSave");
    EXPECT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilterSets/include", "other"),
              "/**/*.c,/**/*.h,/**/src/**/*");
    m_nBoxAnswer = wxID_YES;
    AnswerEntries(hook, {"other"});
    Click(include, "btnSave");
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilterSets/include", "code"),
              "/**/*.c,/**/*.h,/**/src/**/*");
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilterSets/include", "other"), "/x");
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilterSets/exclude", "objects"), "/**/*.o");
    EXPECT_EQ(Sections(OptionsFile()).find("FileFilterSets/include/"), std::string::npos);

    // Load: the sets of the kind alone; OK with the first row loads it whole.
    std::vector<std::string> rows;
    std::string cut, enabling;
    m_aBoxes.clear();
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* load = dynamic_cast<CConsistencyFilterSetSelectionDlg*>(dialog);
        if (!load)
            return;
        wxListCtrl* list = load->GetGenPage()->GetList();
        rows.clear();
        for (long i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(Narrow(list->GetItemText(i, 0)) + "=" + Narrow(list->GetItemText(i, 1)));
        PumpUntil([load] { return load->IsShownOnScreen(); });
        SettleScreen(300);
        cut = CutShort(list) + CutShort(load->GetGenPage()->FindWindow(XRCID("btnFilters")));
        Screenshot(load, "consistency-filter-sets");
        load->DoOk();
    };
    Click(include, "btnLoad");
    EXPECT_EQ(rows, (std::vector<std::string>{"code=/**/*.c,/**/*.h,/**/src/**/*", "other=/x"}));
    EXPECT_EQ(cut, "");
    EXPECT_EQ(Lines(include), (std::vector<std::string>{"**/*.c", "**/*.h", "**/src/**/*"}));

    // Manage: edit "code" to "a;b,c", rename "other" to "renamed" (refusing "x/y"), then
    // Cancel; an exclude set stays apart.
    AnswerEntries(hook, {"a;b,c", "x/y", "renamed"});
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* load = dynamic_cast<CConsistencyFilterSetSelectionDlg*>(dialog);
        if (!load)
            return;
        auto* page = load->GetGenPage();
        wxListCtrl* list = page->GetList();
        auto select = [list](std::initializer_list<long> indices)
        {
            for (long i = 0; i < list->GetItemCount(); ++i)
                list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
            for (long i : indices)
                list->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        };
        auto state = [&]()
        {
            page->UpdateWindowUI(wxUPDATE_UI_RECURSE);
            return std::string(page->FindWindow(XRCID("btnRename"))->IsEnabled() ? "R" : "-") +
                   (page->FindWindow(XRCID("btnFilters"))->IsEnabled() ? "F" : "-");
        };
        select({0, 1});
        enabling += state();
        EXPECT_FALSE(load->DoOk()); // two rows
        select({0});
        enabling += state();
        Click(page, "btnFilters");
        select({1});
        Click(page, "btnRename");
        rows.clear();
        for (long i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(Narrow(list->GetItemText(i, 0)) + "=" + Narrow(list->GetItemText(i, 1)));
        load->EndModal(wxID_CANCEL);
    };
    Click(include, "btnLoad");
    EXPECT_EQ(enabling, "--RF");
    EXPECT_EQ(rows, (std::vector<std::string>{"code=a;b,c", "renamed=/x"}));
    ASSERT_GE(m_aBoxes.size(), 2u);
    EXPECT_EQ(m_aBoxes[0], "You must select one saved filter set.");
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilterSets/include", "code"), "a;b,c");
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilterSets/include", "other"), "<none>");
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilterSets/include", "renamed"), "/x");
    EXPECT_EQ(Lines(include), (std::vector<std::string>{"**/*.c", "**/*.h", "**/src/**/*"}));

    // "a;b,c" loads as two lines and is read as three patterns.
    hook.m_fAction = [&](wxDialog* dialog)
    {
        if (auto* load = dynamic_cast<CConsistencyFilterSetSelectionDlg*>(dialog))
            load->DoOk();
    };
    Click(include, "btnLoad");
    EXPECT_EQ(Lines(include), (std::vector<std::string>{"a;b", "c"}));
    VCM::CArray<VCM::CFilePath> read;
    include->GetFilters(read);
    EXPECT_EQ(Forms(read), "a b c");

    // Delete two, then the list is empty: nothing selected and OK warns.
    m_aBoxes.clear();
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* load = dynamic_cast<CConsistencyFilterSetSelectionDlg*>(dialog);
        if (!load)
            return;
        wxListCtrl* list = load->GetGenPage()->GetList();
        for (long i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Click(load->GetGenPage(), "btnDelete");
        rows.assign(1, std::to_string(list->GetItemCount()));
        EXPECT_FALSE(load->DoOk());
        load->EndModal(wxID_CANCEL);
    };
    Click(include, "btnLoad");
    EXPECT_EQ(rows, std::vector<std::string>{"0"});
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{"You must select one saved filter set."});
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilterSets/include", "code"), "<none>");
    EXPECT_EQ(ReadOption(OptionsFile(), "FileFilterSets/exclude", "objects"), "/**/*.o");
    include->Destroy();
    exclude->Destroy();
}

} // namespace TARNIX::TEST
