#include "vro/VROMIMEAppConfig.h"

#include "vro/VROOptionsConfig.h"

#include "common/TestTempHome.h"

#include <wx/fileconf.h>

using namespace TARNIX::VRO;
using TARNIX::TEST::CTempDir;
using TARNIX::VCM::CArray;
using TARNIX::VCM::CString;

namespace
{

// Every test starts as the first use in a fresh process would.
class VROMIMEApps : public TARNIX::TEST::CTempHomeTest
{
protected:
    void SetUp() override
    {
        CTempHomeTest::SetUp();
        CMIMEAppConfig::s_bInitialized = false;
    }

    static std::vector<CString> Filters(CMIMEAppConfig& config)
    {
        std::vector<CString> names;
        TMIMEAppFilter filter;
        for (bool more = config.GetFirstMIMEFilter(filter); more;
             more = config.GetNextMIMEFilter(filter))
            names.push_back(filter.GetString());
        return names;
    }
    // The entries of a list whose first entry was just loaded into app (first: the result).
    static std::vector<CString> Apps(CMIMEAppConfig& config, bool first, TMIMEApp& app)
    {
        std::vector<CString> entries;
        for (bool more = first; more; more = config.GetNextMIMEApp(app))
            entries.push_back(app.GetString() + (app.NeedQuotes() ? L";y" : L";n"));
        return entries;
    }
    // Replaces the settings file with the given filter groups, each with no keys.
    void WriteGroups(const std::vector<std::string>& groups)
    {
        std::string text;
        for (const std::string& group : groups)
            text += "[File Types/" + group + "]\nFormatXML=0\n";
        m_tHome.WriteFile("tarnix/TARNIX Client", text);
    }
};

} // namespace

TEST(VROMIMEAppTexts, FilterTextForms)
{
    const struct
    {
        const wchar_t* text;
        const wchar_t* type;
        const wchar_t* subType;
        const wchar_t* extensions;
        const wchar_t* printed;
    } cases[] = {
        {L"text|*", L"text", L"*", L"*", L"text|*"},
        {L"text|*|xml;xslt", L"text", L"*", L"xml;xslt", L"text|*|xml;xslt"},
        {L"text", L"", L"", L"*", L"|"},
        {L"|text", L"", L"", L"*", L"|"},
        {L"text||xml", L"text", L"|xml", L"*", L"text||xml"},
        {L"a|b|c|d", L"a", L"b", L"c|d", L"a|b|c|d"},
        {L"text|*|", L"text", L"*", L"*", L"text|*"},
    };
    for (const auto& c : cases)
    {
        const TMIMEAppFilter filter{CString(c.text)};
        EXPECT_EQ(CString(c.type), filter.m_strType) << CString(c.text);
        EXPECT_EQ(CString(c.subType), filter.m_strSubType) << CString(c.text);
        EXPECT_EQ(CString(c.extensions), filter.m_strExtensions) << CString(c.text);
        EXPECT_EQ(CString(c.printed), filter.GetString()) << CString(c.text);
    }
    EXPECT_TRUE(TMIMEAppFilter(CString(L"application|*|doc;docx;docm;dotx;dotm")).IsMSWord());
    EXPECT_FALSE(TMIMEAppFilter(CString(L"application|*|doc")).IsMSWord());
}

TEST(VROMIMEAppTexts, ApplicationEntries)
{
    const struct
    {
        const wchar_t* entry;
        TMIMEApp expected;
    } cases[] = {
        {L"Tool;/usr/bin/tool;%1 %2;n", TMIMEApp(L"Tool", L"/usr/bin/tool", L"%1 %2", false)},
        {L"Tool;/usr/bin/tool;%1 %2;y", TMIMEApp(L"Tool", L"/usr/bin/tool", L"%1 %2", true)},
        {L"Tool;/usr/bin/tool;%1 %2;Y", TMIMEApp(L"Tool", L"/usr/bin/tool", L"%1 %2", false)},
        {L"Editor", TMIMEApp(L"Editor", L"", L"", true)},
        {L"Editor;cmd", TMIMEApp(L"Editor", L"cmd", L"", true)},
        {L"Editor;cmd;args", TMIMEApp(L"Editor", L"cmd", L"args", true)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, TMIMEApp(CString(c.entry))) << CString(c.entry);
    EXPECT_TRUE(TMIMEApp(CString(L"A;@;;y")).IsDefaultApp());
    EXPECT_TRUE(TMIMEApp(CString(L"A;;;y")).IsTarnix());

    CArray<TMIMEApp> apps;
    EXPECT_EQ(CString(), CMIMEAppConfig::GetAppsString(apps));
    apps.Add(TMIMEApp(L"A", L"", L"", true));
    apps.Add(TMIMEApp(L"B", L"b", L"%1", false));
    EXPECT_EQ(CString(L"A;;;y|B;b;%1;n"), CMIMEAppConfig::GetAppsString(apps));
}

TEST_F(VROMIMEApps, FirstUseCreatesTheDefaultGroupsOnce)
{
    {
        CMIMEAppConfig config;
        std::vector<CString> names = Filters(config);
        std::sort(names.begin(), names.end());
        EXPECT_EQ((std::vector<CString>{L"application|*", L"text|*", L"text|*|xml;xslt"}), names);

        const TMIMEAppFilter application{CString(L"application|*")};
        const TMIMEAppFilter text{CString(L"text|*")};
        const TMIMEAppFilter xml{CString(L"text|*|xml;xslt")};
        TMIMEApp app;
        EXPECT_EQ((std::vector<CString>{L"Default Application;@;;y", L"Tarnix Editor;;;y"}),
                  Apps(config, config.GetFirstMIMEEditorApp(application, app), app));
        for (const TMIMEAppFilter* f : {&text, &xml})
        {
            EXPECT_EQ((std::vector<CString>{L"Tarnix Editor;;;y", L"Default Application;@;;y"}),
                      Apps(config, config.GetFirstMIMEEditorApp(*f, app), app));
            EXPECT_EQ((std::vector<CString>{L"Tarnix Diff;;;y"}),
                      Apps(config, config.GetFirstMIMEDiffApp(*f, app), app));
            EXPECT_EQ((std::vector<CString>{L"Tarnix Merge;;;y"}),
                      Apps(config, config.GetFirstMIMEMergeApp(*f, app), app));
            EXPECT_EQ(CString(), config.GetDiffPreProcessCmd(*f));
        }
        EXPECT_FALSE(config.FormatXML(text));
        EXPECT_TRUE(config.FormatXML(xml));
        EXPECT_TRUE(config.GetDefaultEditorApp(application, app));
        EXPECT_TRUE(app.IsDefaultApp());
    }
    {
        COptionsConfig options;
        EXPECT_TRUE(options.InitialisedWordMIMEApps());
    }
    const std::string text = CTempDir::ReadFile(AppsFile());
    EXPECT_NE(std::string::npos, text.find("Tarnix Merge"));

    // Deleted afterwards, the groups do not come back within the same process.
    {
        CMIMEAppConfig config;
        for (const wchar_t* name : {L"application|*", L"text|*", L"text|*|xml;xslt"})
            EXPECT_TRUE(config.DeleteMIMEFilter(TMIMEAppFilter(CString(name))));
        EXPECT_FALSE(config.DeleteMIMEFilter(TMIMEAppFilter(CString(L"text|*"))));
    }
    CMIMEAppConfig again;
    EXPECT_TRUE(Filters(again).empty());
    TMIMEAppFilter found;
    EXPECT_FALSE(again.GetMIMEFilterFromType(L"text/plain", L"a.txt", found));
}

TEST_F(VROMIMEApps, ExistingFiltersOnlySetTheOption)
{
    WriteGroups({"text|plain"});
    {
        CMIMEAppConfig config;
        EXPECT_EQ((std::vector<CString>{L"text|plain"}), Filters(config));
    }
    COptionsConfig options;
    EXPECT_TRUE(options.InitialisedWordMIMEApps());
}

TEST_F(VROMIMEApps, ApplicationListsEndAtAnEmptyEntry)
{
    const struct
    {
        const char* list;
        std::vector<CString> read;
    } cases[] = {
        {"A;;;y||B;;;y", {L"A;;;y"}},
        {"A;;;y|", {L"A;;;y"}},
        {"A;a;%1 %2;n|B", {L"A;a;%1 %2;n", L"B;;;y"}},
        {"", {}},
    };
    const TMIMEAppFilter filter{CString(L"text|*")};
    for (const auto& c : cases)
    {
        m_tHome.WriteFile("tarnix/TARNIX Client",
                          std::string("[File Types/text|*]\nDiff Apps=") + c.list + "\n");
        CMIMEAppConfig config;
        TMIMEApp app;
        EXPECT_EQ(c.read, Apps(config, config.GetFirstMIMEDiffApp(filter, app), app)) << c.list;
    }
    CMIMEAppConfig config;
    TMIMEApp app;
    EXPECT_FALSE(config.GetFirstMIMEMergeApp(filter, app));

    CArray<TMIMEApp> apps;
    apps.Add(TMIMEApp(L"Tool", L"/usr/bin/tool", L"%1 %2", false));
    apps.Add(TMIMEApp(L"Own", L"", L"", true));
    ASSERT_TRUE(config.SetMergeApps(filter, apps));
    EXPECT_EQ((std::vector<CString>{L"Tool;/usr/bin/tool;%1 %2;n", L"Own;;;y"}),
              Apps(config, config.GetFirstMIMEMergeApp(filter, app), app));
}

TEST_F(VROMIMEApps, FilterOfAFileFollowsThePrecedence)
{
    const struct
    {
        std::vector<std::string> groups;
        const wchar_t* type;
        const wchar_t* name;
        const wchar_t* expected; // null: no filter applies
    } cases[] = {
        {{"application|*", "text|*", "text|*|xml;xslt"}, L"text/xml", L"a.xml", L"text|*|xml;xslt"},
        {{"application|*", "text|*", "text|*|xml;xslt"}, L"text/plain", L"a.txt", L"text|*"},
        {{"application|*", "text|*", "text|*|xml;xslt"},
         L"application/pdf",
         L"x.pdf",
         L"application|*"},
        {{"application|*", "text|*", "text|*|xml;xslt"}, L"text/xml", L"a", L"text|*"},
        {{"text|plain", "*|*|log"}, L"text/plain", L"x.log", L"*|*|log"},
        {{"text|plain", "*|*|log"}, L"text/plain", L"x.txt", L"text|plain"},
        {{"text|plain|txt", "text|*|txt"}, L"text/plain", L"x.txt", L"text|plain|txt"},
        {{"text|*|t?t"}, L"text/plain", L"x.txt", L"text|*|t?t"},
        {{"text|*|xml"}, L"text/plain", L"x.XML", nullptr},
        {{"image|*"}, L"text/plain", L"x.txt", nullptr},
        {{}, L"text/plain", L"x.txt", nullptr},
    };
    for (const auto& c : cases)
    {
        CMIMEAppConfig::s_bInitialized = true; // no first-use defaults
        WriteGroups(c.groups);
        CMIMEAppConfig config;
        TMIMEAppFilter filter;
        const bool found = config.GetMIMEFilterFromType(c.type, c.name, filter);
        EXPECT_EQ(c.expected != nullptr, found) << CString(c.type) << " " << CString(c.name);
        if (found && c.expected)
        {
            EXPECT_EQ(CString(c.expected), filter.GetString()) << CString(c.name);
        }
    }
}

TEST_F(VROMIMEApps, FiltersAreAddedRenamedAndDeleted)
{
    CMIMEAppConfig::s_bInitialized = true;
    {
        CMIMEAppConfig config;
        const TMIMEAppFilter old{CString(L"text|x-old|old")};
        const TMIMEAppFilter renamed{CString(L"text|x-new")};
        EXPECT_TRUE(config.AddMIMEFilter(old));
        EXPECT_TRUE(config.SetMIMETabSize(old, 8));
        EXPECT_TRUE(config.UpdateMIMEFilter(old, renamed));
        EXPECT_EQ(8, config.GetMIMETabSize(renamed));
        EXPECT_FALSE(config.DeleteMIMEFilter(TMIMEAppFilter(CString(L"text|missing"))));
        EXPECT_EQ((std::vector<CString>{L"text|x-new"}), Filters(config));
    }
    CMIMEAppConfig reread;
    EXPECT_EQ((std::vector<CString>{L"text|x-new"}), Filters(reread));
    EXPECT_EQ(8, reread.GetMIMETabSize(TMIMEAppFilter(CString(L"text|x-new"))));
}

TEST_F(VROMIMEApps, AraxisIsFoundByItsInstalledPath)
{
    CArray<TMIMEApp> apps;
    const std::string folder = m_tHome.Sub("progs");
    CMIMEAppConfig::AddAraxisDiffApps(apps, CString(folder.c_str(), wxConvUTF8));
    EXPECT_EQ(0, apps.GetCount());
    const std::string exe = folder + "\\Araxis\\Araxis Merge 2000 Standard\\compare.exe";
    m_tHome.WriteFile(exe.substr(m_tHome.Path().size() + 1), "");
    CMIMEAppConfig::AddAraxisDiffApps(apps, CString(folder.c_str(), wxConvUTF8));
    ASSERT_EQ(1, apps.GetCount());
    EXPECT_EQ(TMIMEApp(L"Araxis", CString(exe.c_str(), wxConvUTF8), L"/wait /2 %1 %2", true),
              apps[0]);
}

TEST_F(VROMIMEApps, ViewerSettingsDefaultAndRoundTrip)
{
    CMIMEAppConfig::s_bInitialized = true;
    WriteGroups({"text|plain"});
    const TMIMEAppFilter filter{CString(L"text|plain")};
    {
        CMIMEAppConfig config;
        EXPECT_EQ(FONTS_SCHEME_DEFAULT, config.GetMIMEDiffFontsScheme(filter));
        EXPECT_EQ(FONTS_SCHEME_DEFAULT, config.GetMIMEMergeFontsScheme(filter));
        EXPECT_FALSE(config.ShowMIMELineNo(filter));
        EXPECT_TRUE(config.ShowMIMEWhitespace(filter));
        EXPECT_FALSE(config.IgnoreMIMECase(filter));
        EXPECT_FALSE(config.IgnoreMIMEWhitespace(filter));
        EXPECT_FALSE(config.InsertTabSpaces(filter));
        EXPECT_EQ(4, config.GetMIMETabSize(filter));
        EXPECT_EQ(70, config.GetMIMEIntraLinePercent(filter));
        EXPECT_FALSE(config.FormatXML(filter));
        EXPECT_EQ(CString(), config.GetDiffPreProcessCmd(filter));
        TSyntaxHighlighting syntax = SYNTAX_XML;
        EXPECT_FALSE(config.GetSyntaxHighlighting(filter, syntax));
        EXPECT_EQ(SYNTAX_BY_EXTENSION, syntax);

        EXPECT_TRUE(config.SetMIMEDiffFontsScheme(filter, FONTS_SCHEME_GRAY));
        EXPECT_TRUE(config.SetMIMEMergeFontsScheme(filter, FONTS_SCHEME_CUSTOM));
        EXPECT_TRUE(config.SetShowMIMELineNo(filter, true));
        EXPECT_TRUE(config.SetShowMIMEWhitespace(filter, false));
        EXPECT_TRUE(config.SetIgnoreMIMECase(filter, true));
        EXPECT_TRUE(config.SetIgnoreMIMEWhitespace(filter, true));
        EXPECT_TRUE(config.SetInsertTabSpaces(filter, true));
        EXPECT_TRUE(config.SetMIMETabSize(filter, -1));
        EXPECT_TRUE(config.SetMIMEIntraLinePercent(filter, 0));
        EXPECT_TRUE(config.SetFormatXML(filter, true));
        EXPECT_TRUE(config.SetDiffPreProcessCmd(filter, L"pre %1"));
        EXPECT_TRUE(config.SetSyntaxHighlighting(filter, SYNTAX_NONE));
        EXPECT_TRUE(config.SetMIMEDiffFonts(filter, s_tDiffDarkFontsScheme));
        EXPECT_TRUE(config.SetMIMEMergeFonts(filter, s_tMergeDefaultFontsScheme));
    }
    CMIMEAppConfig config;
    EXPECT_EQ(FONTS_SCHEME_GRAY, config.GetMIMEDiffFontsScheme(filter));
    EXPECT_EQ(FONTS_SCHEME_CUSTOM, config.GetMIMEMergeFontsScheme(filter));
    EXPECT_TRUE(config.ShowMIMELineNo(filter));
    EXPECT_FALSE(config.ShowMIMEWhitespace(filter));
    EXPECT_TRUE(config.IgnoreMIMECase(filter));
    EXPECT_TRUE(config.IgnoreMIMEWhitespace(filter));
    EXPECT_TRUE(config.InsertTabSpaces(filter));
    EXPECT_EQ(-1, config.GetMIMETabSize(filter));
    EXPECT_EQ(0, config.GetMIMEIntraLinePercent(filter));
    EXPECT_TRUE(config.FormatXML(filter));
    EXPECT_EQ(CString(L"pre %1"), config.GetDiffPreProcessCmd(filter));
    TSyntaxHighlighting syntax = SYNTAX_XML;
    EXPECT_TRUE(config.GetSyntaxHighlighting(filter, syntax));
    EXPECT_EQ(SYNTAX_NONE, syntax);
    TDiffFonts diff;
    EXPECT_TRUE(config.GetMIMEDiffFonts(filter, diff));
    EXPECT_EQ(s_tDiffDarkFontsScheme, diff);
    TMergeFonts merge;
    EXPECT_TRUE(config.GetMIMEMergeFonts(filter, merge));
    EXPECT_EQ(s_tMergeDefaultFontsScheme, merge);

    // Removing the key returns the filter to the server's setting; the group stays.
    EXPECT_TRUE(config.DeleteEntry(filter, L"SyntaxHighlighting"));
    EXPECT_FALSE(config.GetSyntaxHighlighting(filter, syntax));
    EXPECT_EQ(SYNTAX_BY_EXTENSION, syntax);
    EXPECT_EQ((std::vector<CString>{L"text|plain"}), Filters(config));
}

TEST_F(VROMIMEApps, StyleReadingStopsAtTheFirstBadKey)
{
    CMIMEAppConfig::s_bInitialized = true;
    const TMIMEAppFilter filter{CString(L"text|plain")};
    {
        CMIMEAppConfig config;
        ASSERT_TRUE(config.SetMIMEDiffFonts(filter, s_tDiffDarkFontsScheme));
        ASSERT_TRUE(config.DeleteEntry(filter, L"DiffNeutralFontInfo"));
    }
    {
        CMIMEAppConfig config;
        TDiffFonts fonts = s_tDiffClassicFontsScheme;
        EXPECT_FALSE(config.GetMIMEDiffFonts(filter, fonts));
        EXPECT_EQ(s_tDiffDarkFontsScheme.m_tMatching, fonts.m_tMatching);
        EXPECT_EQ(s_tDiffDarkFontsScheme.m_tModified, fonts.m_tModified);
        EXPECT_EQ(s_tDiffClassicFontsScheme.m_tNeutral, fonts.m_tNeutral);
        EXPECT_EQ(s_tDiffClassicFontsScheme.m_tSelBorderColour, fonts.m_tSelBorderColour);

        ASSERT_TRUE(config.SetMIMEDiffFonts(filter, s_tDiffDarkFontsScheme));
        config.InitialiseConfig(filter);
    }
    // A short border colour: every style read, the result false.
    std::string text = CTempDir::ReadFile(AppsFile());
    const size_t at = text.find("DiffSelBorderColour=");
    ASSERT_NE(std::string::npos, at);
    text.replace(at, text.find('\n', at) - at, "DiffSelBorderColour=255,0");
    m_tHome.WriteFile("tarnix/TARNIX Client", text);
    CMIMEAppConfig config;
    TDiffFonts fonts;
    EXPECT_FALSE(config.GetMIMEDiffFonts(filter, fonts));
    EXPECT_EQ(s_tDiffDarkFontsScheme.m_tSelected, fonts.m_tSelected);
    EXPECT_EQ(CColour(255, 0, 0), fonts.m_tSelBorderColour);
    TMergeFonts merge;
    EXPECT_FALSE(config.GetMIMEMergeFonts(filter, merge));
}
