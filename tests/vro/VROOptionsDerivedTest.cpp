/*
 * Exercises the client's options mostly as a round trip: a COptionsConfig in an inner scope makes
 * the changes and ends, the options file is looked at as text, and a new object reads the values
 * back. Other tests start from the file instead and write its content first, to give the getters
 * missing, incomplete or odd entries. The fixture supplies a temporary home for both ways and puts
 * the process-wide paths back after each test. The inner scopes carry meaning: the writer has to
 * end before the file or a second object is checked.
 */
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROOptionsConfig.h"

#include "common/TestTempHome.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <sys/stat.h>

using namespace TARNIX::VRO;
using TARNIX::TEST::CTempDir;
using TARNIX::VCM::CArray;
using TARNIX::VCM::CFilePath;
using TARNIX::VCM::CString;

namespace
{

// Gives the tests short ways to build the program's own string, path and list types, so that
// expected values can be compared directly with what the getters return.
class VROOptionsDerived : public TARNIX::TEST::CTempHomeTest
{
protected:
    // The GUI path and the application settings' sub path are process-wide: every test starts
    // from the state of a fresh process, whatever the test before it set.
    void TearDown() override
    {
        // "GUI" is the last part of the group [Options/GUI]. If a test left the path empty, the
        // next one would look for its colours and fonts directly in [Options].
        COptionsConfig::SetGUIPath(L"GUI");
        CMIMEAppConfig::SetSubPath(CString());
        CTempHomeTest::TearDown();
    }
    CString Home() const { return CString(m_tHome.Path().c_str(), wxConvUTF8); }
    static CFilePath Path(const CString& text)
    {
        CFilePath path;
        path.Parse(text);
        return path;
    }
    static CArray<CString> List(std::initializer_list<const wchar_t*> items)
    {
        // The order of the literals is kept, which the workspace tests depend on. An empty pair of
        // braces gives an empty list, used there for "no streams".
        CArray<CString> list;
        for (const wchar_t* item : items)
            list.Add(item);
        return list;
    }
};

// Counts the errors given to the toolkit's log while it lives.
class CErrorCounter : public wxLog
{
public:
    // SetActiveTarget returns the target it replaces and deletes nothing, so this object can live
    // on the stack. m_nErrors is declared before m_pOld and is therefore already 0 when the object
    // starts to receive messages.
    CErrorCounter() : m_pOld(wxLog::SetActiveTarget(this)) {}
    // Without this the toolkit would go on logging into a destroyed object.
    ~CErrorCounter() override { wxLog::SetActiveTarget(m_pOld); }
    int m_nErrors = 0; // errors seen so far

protected:
    // Overriding this swallows the text of each message; only the error level is counted, so a
    // warning changes nothing.
    void DoLogTextAtLevel(wxLogLevel level, const wxString&) override
    {
        if (level == wxLOG_Error)
            ++m_nErrors;
    }

private:
    wxLog* m_pOld; // target restored at the end
};

} // namespace

TEST_F(VROOptionsDerived, OneStoreKeepsChangesOfBothGroups)
{
    {
        // One object changes settings of different groups in turn. A setter that left its own
        // group current would send the next value to the wrong section, which the reread below
        // would show.
        COptionsConfig options;
        options.SetFloatWindowByDefault(COptionsConfig::FLOAT_DIFF, true);
        options.SetGUITheme(TARNIX::VCM::GUI_THEME_LIGHT);
        options.SetAutoMerge(true);
    }
    const std::string text = CTempDir::ReadFile(OptionsFile());
    EXPECT_NE(std::string::npos, text.find("[Options]"));
    EXPECT_NE(std::string::npos, text.find("[Options/GUI]"));
    COptionsConfig reread;
    EXPECT_TRUE(reread.FloatWindowByDefault(COptionsConfig::FLOAT_DIFF));
    EXPECT_EQ(TARNIX::VCM::GUI_THEME_LIGHT, reread.GetGUITheme());
    EXPECT_TRUE(reread.GetAutoMerge());
}

TEST_F(VROOptionsDerived, EmptyGUIPathSharesTheOptionsGroup)
{
    // With an empty sub path the GUI settings share the plain [Options] group.
    COptionsConfig::SetGUIPath(L"");
    {
        COptionsConfig options;
        options.SetChangeColourScheme(CHANGE_COLOUR_SCHEME_PASTEL);
    }
    COptionsConfig::SetGUIPath(L"GUI");
    m_tHome.WriteFile("check", "");
    const std::string text = CTempDir::ReadFile(OptionsFile());
    // The line break in the searched text requires the key to come directly under the group's
    // heading, so finding the key in a subgroup would not do.
    EXPECT_NE(std::string::npos, text.find("[Options]\nChangeColourScheme=3"));
    // The stored 3 is still in the file under [Options], but with the path set back this object
    // looks in [Options/GUI], finds no scheme there and gives the default.
    COptionsConfig reread;
    EXPECT_EQ(CHANGE_COLOUR_SCHEME_DEFAULT, reread.GetChangeColourScheme());
}

TEST_F(VROOptionsDerived, ChangeColoursFollowTheScheme)
{
    // The argument true asks for the stored colour, false for the one the scheme puts in force.
    // Under scheme 2 a stored rgb(1,1,1) is kept but white is in force. Scheme 0 uses the stored
    // colours: the conflict colour is rgb(1,2,3), while the colour that has no entry falls back to
    // the default. The unknown scheme 7 acts like an empty file.
    const struct
    {
        const char* file;        // options file content
        const wchar_t* inForce;  // GetBeingChangedColour(false)
        const wchar_t* stored;   // GetBeingChangedColour(true)
        const wchar_t* conflict; // GetConflictColour(false)
    } cases[] = {
        {"", L"rgb(158,255,61)", L"rgb(158,255,61)", L"rgb(255,135,99)"},
        {"[Options/GUI]\nChangeColourScheme=2\nBeingChangedColour=rgb(1,1,1)\n",
         L"rgb(255,255,255)", L"rgb(1,1,1)", L"rgb(255,135,99)"},
        {"[Options/GUI]\nChangeColourScheme=7\n", L"rgb(158,255,61)", L"rgb(158,255,61)",
         L"rgb(255,135,99)"},
        {"[Options/GUI]\nChangeColourScheme=0\nConflictColour=rgb(1,2,3)\n", L"rgb(158,255,61)",
         L"rgb(158,255,61)", L"rgb(1,2,3)"},
        {"[Options/GUI]\nChangeColourScheme=4\n", L"rgb(0,128,0)", L"rgb(158,255,61)",
         L"rgb(128,0,0)"},
    };
    for (const auto& c : cases)
    {
        // The file is replaced before the object is built, and the object of the row before has
        // ended by then, so each row sees its own text alone.
        m_tHome.WriteFile("tarnix/tarnix-clientrc", c.file);
        COptionsConfig options;
        EXPECT_EQ(CString(c.inForce), options.GetBeingChangedColour(false)) << c.file;
        EXPECT_EQ(CString(c.stored), options.GetBeingChangedColour(true)) << c.file;
        EXPECT_EQ(CString(c.conflict), options.GetConflictColour(false)) << c.file;
    }
    TChangeColours colours;
    {
        m_tHome.WriteFile("tarnix/tarnix-clientrc", "[Options/GUI]\nChangeColourScheme=0\n");
        COptionsConfig options;
        // Scheme 0 with no colour entries at all: the getter reports false, although the single
        // getters above still fall back to defaults.
        EXPECT_FALSE(options.GetChangeColours(colours));
        options.SetChangeColours(s_tPastelChangeColourScheme);
    }
    // Asks for the colour in force, so the pastel value has to come out of the file under the
    // scheme that applies after the change.
    COptionsConfig reread;
    EXPECT_EQ(CString(L"rgb(244,199,254)"), reread.GetOutOfDateColour(false));
}

TEST_F(VROOptionsDerived, CompareFontsAndEditorFonts)
{
    // The arguments line up with the stored text used further down: 90,90,0,,0,0,0,1,1,1,100 has
    // two numbers, a flag, an empty name, two colours of three parts and a last number.
    const CFontsInfo custom(93, 92, true, L"Mono", CColour(1, 2, 3), CColour(4, 5, 6), 100);
    {
        COptionsConfig options;
        TCompareFonts fonts;
        // Nothing is stored yet, so the result is the default scheme with its font replaced by the
        // one the caller passes in.
        EXPECT_TRUE(options.GetCompareFonts(fonts, 90, 92, L"Sans", false));
        TCompareFonts expected = s_tCompDefaultFontsScheme;
        expected.SetFont(90, 92, L"Sans", false);
        EXPECT_EQ(expected, fonts);

        options.SetCompareFontsScheme(FONTS_SCHEME_CUSTOM);
        TCompareFonts three(custom, custom, custom, custom);
        ASSERT_TRUE(options.SetCompareFonts(three));
    }
    {
        COptionsConfig options;
        TCompareFonts fonts;
        // With a complete custom scheme the caller's font is ignored: 90, 90 and Sans go in, but
        // the four stored styles come back unchanged.
        EXPECT_TRUE(options.GetCompareFonts(fonts, 90, 90, L"Sans", false));
        EXPECT_EQ(TCompareFonts(custom, custom, custom, custom), fonts);
    }
    // One custom style missing: Default in the caller's font, and false.
    m_tHome.WriteFile("tarnix/tarnix-clientrc", "[Options/GUI]\nCompareFontsScheme=0\n"
                                                "CompareMatchingFontInfo=90,90,0,,0,0,0,1,1,1,100\n"
                                                "CompareModifiedFontInfo=90,90,0,,0,0,0,1,1,1,100\n"
                                                "CompareAddedFontInfo=90,90,0,,0,0,0,1,1,1,100\n");
    {
        // TCompareFonts is made of four styles and the file has three. The three are not mixed
        // with defaults: the whole set is replaced, so the result equals the default scheme in
        // every part.
        COptionsConfig options;
        TCompareFonts fonts;
        EXPECT_FALSE(options.GetCompareFonts(fonts, 91, 92, L"Sans", true));
        TCompareFonts expected = s_tCompDefaultFontsScheme;
        expected.SetFont(91, 92, L"Sans", true);
        EXPECT_EQ(expected, fonts);
    }
    m_tHome.WriteFile("tarnix/tarnix-clientrc", "[Options/GUI]\nCompareFontsScheme=4\n"
                                                "EditorFont=90,92,Courier New,11\n");
    COptionsConfig options;
    TCompareFonts fonts;
    EXPECT_TRUE(options.GetCompareFonts(fonts, 90, 90, L"", false));
    EXPECT_EQ(s_tCompDefaultFontsScheme.m_tAdded.m_tBackColour, fonts.m_tAdded.m_tBackColour);
    // The odd starting values show whether the output was written. The call with true finds no
    // entry and must leave them alone; the call with false reads 90, 92, Courier New and 11 in
    // that order.
    CFont font(1, 1, L"x", 1);
    EXPECT_FALSE(options.GetEditorFont(true, font));
    EXPECT_EQ(CFont(1, 1, L"x", 1), font);
    EXPECT_TRUE(options.GetEditorFont(false, font));
    EXPECT_EQ(CFont(90, 92, L"Courier New", 11), font);
}

TEST_F(VROOptionsDerived, ThemeSwitchMovesTheSchemesThatFollowIt)
{
    CMIMEAppConfig::s_bInitialized = true;
    m_tHome.WriteFile("tarnix/TARNIX Client", "[File Types/a|custom]\nDiffFontsScheme=0\n"
                                              "[File Types/a|default]\nDiffFontsScheme=1\n"
                                              "[File Types/a|classic]\nDiffFontsScheme=2\n");
    // Builds a new CMIMEAppConfig for each look, so the numbers come from a new read and not from
    // an object made before the theme was switched.
    auto schemes = []()
    {
        CMIMEAppConfig apps;
        std::vector<int> result;
        for (const wchar_t* name : {L"a|custom", L"a|default", L"a|classic"})
            result.push_back(apps.GetMIMEDiffFontsScheme(TMIMEAppFilter(CString(name))));
        return result;
    };
    {
        COptionsConfig options;
        options.SetGUITheme(TARNIX::VCM::GUI_THEME_DARK);
        EXPECT_EQ(CHANGE_COLOUR_SCHEME_DARK, options.GetChangeColourScheme());
    }
    // The entry with scheme 0 is custom and stays. Those with 1 and 2 both move to 4, the dark
    // one.
    EXPECT_EQ((std::vector<int>{0, 4, 4}), schemes());
    {
        COptionsConfig options;
        options.SetGUITheme(TARNIX::VCM::GUI_THEME_LIGHT);
        EXPECT_EQ(CHANGE_COLOUR_SCHEME_DEFAULT, options.GetChangeColourScheme());
    }
    // Going back to light turns both 4s into 1. The earlier 2 of "a|classic" is not remembered, so
    // a switch to dark and back does not restore it.
    EXPECT_EQ((std::vector<int>{0, 1, 1}), schemes());
    {
        COptionsConfig options;
        // A custom colour scheme does not follow the theme. The theme itself still changes to
        // dark, but the application entries stay at 1 as well, as the last check shows.
        options.SetChangeColourScheme(CHANGE_COLOUR_SCHEME_CUSTOM);
        options.SetGUITheme(TARNIX::VCM::GUI_THEME_DARK);
        EXPECT_EQ(CHANGE_COLOUR_SCHEME_CUSTOM, options.GetChangeColourScheme());
        EXPECT_EQ(TARNIX::VCM::GUI_THEME_DARK, options.GetGUITheme());
    }
    EXPECT_EQ((std::vector<int>{0, 1, 1}), schemes());
}

TEST_F(VROOptionsDerived, BaseDatabaseFolderIsChosenCreatedAndChecked)
{
    const CString folder = Home() + L"/.local/share/tarnix";
    {
        COptionsConfig options;
        // The getter does more than read: with no entry in the file it picks the folder, creates
        // it and stores the choice, which the checks below confirm one by one.
        EXPECT_EQ(folder, options.GetBaseDatabaseDir());
        EXPECT_TRUE(wxDirExists(folder));
        struct stat st;
        ASSERT_EQ(0, stat(m_tHome.Sub(".local/share/tarnix").c_str(), &st));
        // Masking with 0777 leaves the permission bits: full access for the owner and none for
        // group or others.
        EXPECT_EQ(0700u, st.st_mode & 0777);
    }
    EXPECT_NE(std::string::npos,
              CTempDir::ReadFile(OptionsFile())
                  .find("BaseDatabaseDir=" + m_tHome.Sub(".local/share/tarnix")));

    // A single folder name of 200 characters is more than the options accept.
    const std::string bad(200, 'x');
    m_tHome.WriteFile("tarnix/tarnix-clientrc", "[Options]\nBaseDatabaseDir=/a/" + bad + "\n");
    {
        // Made before the options object, so that errors from its construction would be counted
        // too.
        CErrorCounter errors;
        COptionsConfig options;
        EXPECT_EQ(CString(), options.GetBaseDatabaseDir());
        EXPECT_EQ(1, errors.m_nErrors);
    }
    // The refused value stays in the file; it is not overwritten with the default folder.
    EXPECT_NE(std::string::npos, CTempDir::ReadFile(OptionsFile()).find(bad));
}

TEST_F(VROOptionsDerived, WorkspaceFolderTemplates)
{
    const CString home = Home();
    // The stream list starts with the innermost stream: {c, b, a} gives /a/b/c, where $n is c and
    // $f the rest. A template without placeholders gets the repository and streams appended, and
    // its "$$" stays as it is ("a$$b" gives /a$$b/Main/dev). Once a placeholder is used, "$$"
    // becomes "$", an unknown "$x" is kept, a final "$" is dropped and a backslash separates
    // folders. With no streams $n leaves no empty folder behind.
    const struct
    {
        const wchar_t* templ;
        std::initializer_list<const wchar_t*> streams;
        CString expected;
    } cases[] = {
        {L"$h/ws/$r/$n", {L"dev", L"trunk"}, home + L"/ws/Main/dev"},
        {L"$f/$n", {L"c", L"b", L"a"}, L"/a/b/c"},
        {L"/projects", {L"dev", L"trunk"}, L"/projects/Main/trunk/dev"},
        {L"", {L"dev", L"trunk"}, home + L"/Main/trunk/dev"},
        {L"$r/a$$b", {}, L"/Main/a$b"},
        {L"$r/a$xb", {}, L"/Main/a$xb"},
        {L"$r$", {}, L"/Main"},
        {L"$r\\x", {}, L"/Main/x"},
        {L"a$$b", {L"dev"}, L"/a$$b/Main/dev"},
        {L"$n/x", {}, L"/x"},
    };
    for (const auto& c : cases)
    {
        {
            COptionsConfig options;
            options.SetDefaultWorkspaceDir(c.templ);
        }
        COptionsConfig options;
        EXPECT_EQ(CString(c.templ), options.GetDefaultWorkspaceDir());
        EXPECT_EQ(c.expected,
                  options.GetDefaultWorkspaceDir(L"Main", List(c.streams)).GeneratePath())
            << CString(c.templ);
    }
    // The file holds '&' where the template has '$'. The getter turns it back, as the loop has
    // compared each template unchanged. The text found here is from the last row.
    EXPECT_NE(std::string::npos,
              CTempDir::ReadFile(OptionsFile()).find("DefaultWorkspaceDir=&n/x"));
}

TEST_F(VROOptionsDerived, ConsoleLineLength)
{
    const char* old = std::getenv("COLUMNS");
    // Copied at once, because the calls to unsetenv and setenv below may invalidate the pointer
    // from getenv. Afterwards old is only tested for null.
    const std::string saved = old ? old : "";
    unsetenv("COLUMNS");
    {
        COptionsConfig options;
        EXPECT_EQ(80u, options.GetCommandLineLength());
        setenv("COLUMNS", "132", 1);
        // The same object sees the new value, so the variable is read at each call and not kept
        // from the first one.
        EXPECT_EQ(132u, options.GetCommandLineLength());
        options.SetDetectLineLength(false);
        // With detection off COLUMNS no longer counts, and the stored length applies, 70 when none
        // is set. A stored text that does not begin with a number, such as "x50", gives 0.
        EXPECT_EQ(70u, options.GetCommandLineLength());
        options.SetDisplayLineLength(L"x50");
        EXPECT_EQ(0u, options.GetCommandLineLength());
    }
    // An unset variable and an empty one are different states, so each is restored in its own way.
    if (old)
        setenv("COLUMNS", saved.c_str(), 1);
    else
        unsetenv("COLUMNS");
}

TEST_F(VROOptionsDerived, PathListsFiltersAndFilterSets)
{
    CArray<CFilePath> paths;
    paths.Add(Path(L"/src/a"));
    paths.Add(Path(L"/doc b"));
    EXPECT_EQ(CString(L"/src/a,/doc b"), COptionsConfig::GetStringFromFilePaths(paths));
    CArray<CFilePath> read;
    // An entry that is too long is left out by itself; its neighbours on both sides are still
    // read.
    COptionsConfig::GetFilePathsFromString(
        L"/src/a,/x/" + CString(wxString(200, L'y')) + L",/doc b", read);
    EXPECT_EQ(paths, read);

    {
        COptionsConfig options;
        // The identifier is written as a signed number, so 0xFFFFFFFF becomes the group
        // FileFilters_-1.
        options.SetConsistencyFilters(0xFFFFFFFF, true, paths);
        options.SetConsistencyFilters(7, false, paths);
        options.AddFilterSet(true, L"mine", paths);
        options.AddFilterSet(false, L"gone", paths);
        // No set of this name exists yet: updating creates it.
        options.UpdateFilterSet(true, L"edited", L"/e");
        options.DeleteFilterSet(false, L"gone");
        // The options group is current again afterwards.
        options.SetAutoMerge(true);
    }
    const std::string text = CTempDir::ReadFile(OptionsFile());
    EXPECT_NE(std::string::npos, text.find("[FileFilters_-1]\nIncludeFilters=/src/a,/doc b"));
    EXPECT_NE(std::string::npos, text.find("[FileFilters_7]\nExcludeFilters="));
    // The search is case-sensitive, so "ExcludeFilters" does not match. It shows that deleting the
    // only set of the exclude kind leaves nothing of that kind in the file.
    EXPECT_EQ(std::string::npos, text.find("exclude"));
    EXPECT_NE(std::string::npos, text.find("[Options]\nAutoMerge=1"));

    COptionsConfig options;
    CArray<CFilePath> filters;
    // An old entry in the output proves that the getter replaces the content instead of adding to
    // it.
    filters.Add(Path(L"/stale"));
    options.GetConsistencyFilters(0xFFFFFFFF, true, filters);
    EXPECT_EQ(paths, filters);
    options.GetConsistencyFilters(0xFFFFFFFF, false, filters);
    EXPECT_EQ(0, filters.GetCount());

    CArray<CString> names, values;
    options.GetFilterSets(true, names, values);
    // In the toolkit's enumeration order, whatever that is.
    ASSERT_EQ(2, names.GetCount());
    // Two names are certain after the check above, so 1 - mine is the index of the other one.
    const int mine = names[0] == L"mine" ? 0 : 1;
    EXPECT_EQ(CString(L"mine"), names[mine]);
    EXPECT_EQ(CString(L"/src/a,/doc b"), values[mine]);
    EXPECT_EQ(CString(L"edited"), names[1 - mine]);
    EXPECT_EQ(CString(L"/e"), values[1 - mine]);
    CArray<CFilePath> set;
    options.GetFilterSet(true, L"edited", set);
    // Unlike GetConsistencyFilters, a name that is not found leaves the output as it was, here
    // with the "/e" of the call before.
    options.GetFilterSet(true, L"none", set);
    ASSERT_EQ(1, set.GetCount());
    EXPECT_EQ(CString(L"/e"), set[0].GeneratePath());
}

TEST_F(VROOptionsDerived, KeyedOptions)
{
    {
        COptionsConfig options;
        CArray<CString> history = List({L"x", L"y z"});
        options.SetFindHistory(history);
        // Only the low 16 bits form the key: 0x10001 is stored as 1, and the value is read back
        // below with 1.
        options.SetConsistencyWizResOpt(0x10001, 1);
        options.SetFloatWindowByDefault(COptionsConfig::FLOAT_OTHER, true);
        options.SetPspLastRepository(12, 7);
        options.SetLastCreatedWorkspaceStream(0xFFFFFFFF, 3, 99);
        options.SetMyTasksGroupTasks(false, 9);
        options.SetReposImportParamVal(L"conv", L"flag", true);
        options.SetReposImportParamVal(L"conv", L"text", L"abc");
    }
    const std::string text = CTempDir::ReadFile(OptionsFile());
    // The entries are joined by the character 1, so they may contain spaces. The escape in this
    // literal ends at the 'y' only because 'y' is no hex digit; a letter from a to f would become
    // part of it.
    EXPECT_NE(std::string::npos, text.find("FindHistory=x\x01y z"));
    EXPECT_NE(std::string::npos, text.find("[Options/ConsistencyWizard]\n1=1"));
    // The key ends in "-1:3", the first number being signed. In the file the colon has a backslash
    // before it.
    EXPECT_NE(std::string::npos, text.find("LastCreatedWorkspaceStream2_-1\\:3=99"));
    EXPECT_NE(std::string::npos, text.find("text=abc"));

    COptionsConfig options;
    CArray<CString> history = List({L"old"});
    options.GetFindHistory(history);
    EXPECT_EQ(List({L"x", L"y z"}), history);
    EXPECT_EQ(1, options.GetConsistencyWizResOpt(1));
    EXPECT_EQ(2, options.GetConsistencyWizResOpt(2));
    // Storing true for FLOAT_OTHER above has no effect on what is read.
    EXPECT_FALSE(options.FloatWindowByDefault(COptionsConfig::FLOAT_OTHER));
    for (int kind = 0; kind <= 10; ++kind)
    {
        const bool floats = kind == 0 || kind == 3 || kind == 8;
        const auto wnd = static_cast<COptionsConfig::TFloatingWnd>(kind);
        EXPECT_EQ(floats, options.FloatWindowByDefault(wnd)) << kind;
        EXPECT_EQ(floats, COptionsConfig::GetDefaultFloatParam(wnd)) << kind;
    }
    uint32_t server = 1, repository = 2;
    options.GetPspLastRepository(server, repository);
    EXPECT_EQ(12u, server);
    EXPECT_EQ(7u, repository);
    EXPECT_EQ(99u, options.GetLastCreatedWorkspaceStream(0xFFFFFFFF, 3));
    EXPECT_EQ(0u, options.GetLastCreatedWorkspaceStream(1, 3));

    int32_t count = 5;
    EXPECT_FALSE(options.GetMyTasksGroupTasks(count, false));
    EXPECT_EQ(9, count);
    EXPECT_FALSE(options.GetMyTasksGroupTasks(count, true));
    EXPECT_EQ(0, count);
    // No value was stored for these tasks, so the count passed in stays, whereas the call before
    // it set the count to 0.
    count = 5;
    EXPECT_TRUE(options.GetMyTasksWorkingTasks(count, true));
    EXPECT_EQ(5, count);

    // The stored true wins over the fallback "0". Without a stored value the fallback text
    // decides: "0" and an empty text are false, "1" and "7x" are true.
    EXPECT_TRUE(options.GetReposImportParamBool(L"conv", L"flag", L"0"));
    EXPECT_EQ(CString(L"abc"), options.GetReposImportParamVal(L"conv", L"text", L"d"));
    EXPECT_EQ(CString(L"d"), options.GetReposImportParamVal(L"conv", L"none", L"d"));
    for (const auto& c : {std::make_pair(L"0", false), std::make_pair(L"", false),
                          std::make_pair(L"1", true), std::make_pair(L"7x", true)})
        EXPECT_EQ(c.second, options.GetReposImportParamBool(L"git", L"none", c.first));
    EXPECT_EQ(CString(L"en"), COptionsConfig::GetLanguageVal());
}

TEST_F(VROOptionsDerived, LastRepositoryKeepsOutputsWithoutTokens)
{
    // Each number is replaced only if the entry has a part for it. "12" alone sets the server and
    // leaves the repository at 2; a missing entry and an empty one leave both.
    const struct
    {
        const char* file;
        uint32_t server, repository;
    } cases[] = {
        {"[Options]\nPSPRepository=12\n", 12, 2},
        {"", 1, 2},
        {"[Options]\nPSPRepository=\n", 1, 2},
    };
    for (const auto& c : cases)
    {
        m_tHome.WriteFile("tarnix/tarnix-clientrc", c.file);
        COptionsConfig options;
        uint32_t server = 1, repository = 2;
        options.GetPspLastRepository(server, repository);
        EXPECT_EQ(c.server, server) << c.file;
        EXPECT_EQ(c.repository, repository) << c.file;
    }
}
