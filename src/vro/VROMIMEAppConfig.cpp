/*
 * Keeps the editor, diff and merge applications and the viewer settings of each MIME filter in the
 * user's wxFileConfig file. A filter is a group under one root, named by its type, subtype and
 * extensions; the methods that touch its settings first move the configuration's current path to
 * that group and then use keys relative to it. The filter walk depends on that path and on one
 * cookie, while the application walk runs over a copied string, so an object carries one walk of
 * each kind at a time. The first object built in the process writes default filters when it finds
 * none.
 */
#include "vro/VROMIMEAppConfig.h"

#include "vcm/VCMFileUtils.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROUserFiles.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>

namespace TARNIX::VRO
{

using VCM::CArray;
using VCM::CString;

namespace
{
const wchar_t* const kFileTypesRoot = L"/File Types";
const wchar_t* const kEditorApps = L"Editor Apps";
const wchar_t* const kDiffApps = L"Diff Apps";
const wchar_t* const kMergeApps = L"Merge Apps";
const wchar_t* const kPreProcessCmd = L"DiffPreProcessCmd";
const wchar_t* const kFormatXML = L"FormatXML";
} // namespace

// Shared by all objects: a change affects the next path selection of each of them, also of those
// already built.
CString CMIMEAppConfig::s_strSubPath;
std::atomic<bool> CMIMEAppConfig::s_bInitialized(false);

// Parses a group name: text|*|xml;xslt gives type text, subtype * and extensions xml;xslt, while
// text|* gives the extensions *. A name with no bar, or with a bar in front, sets no field, and
// ReadGroupFilter rejects it by its empty type.
TMIMEAppFilter::TMIMEAppFilter(const CString& text)
{
    const int bar = text.Find(L'|');
    if (bar <= 0)
        return;
    m_strType = text.Left(bar);
    const CString rest = text.Mid(bar + 1);
    const int next = rest.Find(L'|');
    if (next <= 0)
        m_strSubType = rest;
    else
    {
        m_strSubType = rest.Left(next);
        m_strExtensions = rest.Mid(next + 1);
    }
    if (m_strExtensions.empty())
        m_strExtensions = L"*";
}

bool TMIMEAppFilter::HasExtensions() const
{
    return !m_strExtensions.empty() && m_strExtensions != L"*";
}

// Builds the group name that the constructor parses. The extensions * are left out, so text|*
// comes back as text|* and a filter has one name whether its extensions are empty or *.
CString TMIMEAppFilter::GetString() const
{
    CString text;
    if (HasExtensions())
        text.Format(L"%s%c%s%c%s", m_strType, L'|', m_strSubType, L'|', m_strExtensions);
    else
        text.Format(L"%s%c%s", m_strType, L'|', m_strSubType);
    return text;
}

bool TMIMEAppFilter::IsMSWord() const
{
    return m_strType == PSZ_FILTERTYPE_APPLICATION && m_strExtensions == PSZ_FILTERTYPE_MSWORDEXTS;
}

// Splits name;command;arguments;flag from the left. A shorter entry fills just the fields it has:
// Tool;run sets the name and the command and leaves the rest at their defaults.
TMIMEApp::TMIMEApp(const CString& entry)
{
    const int first = entry.Find(L';');
    if (first < 0)
    {
        m_strName = entry;
        return;
    }
    m_strName = entry.Left(first);
    const int second = entry.Find(L';', first + 1);
    if (second < 0)
    {
        m_strCommand = entry.Mid(first + 1);
        return;
    }
    m_strCommand = entry.Mid(first + 1, second - first - 1);
    const int third = entry.Find(L';', second + 1);
    if (third < 0)
    {
        m_strArguments = entry.Mid(second + 1);
        return;
    }
    m_strArguments = entry.Mid(second + 1, third - second - 1);
    m_bQuote = entry.Mid(third + 1) == L"y";
}

// Leaves out the quote flag, so parsing this text again gives the default flag; the stored form
// comes from GetAppsString.
CString TMIMEApp::GetString() const
{
    CString text;
    text.Format(L"%s%c%s%c%s", m_strName, L';', m_strCommand, L';', m_strArguments);
    return text;
}

CMIMEAppConfig::CMIMEAppConfig()
    : m_pConfig(std::make_unique<wxFileConfig>(
          L"TARNIX Client", wxEmptyString, UserSettingsFile(kAppsFileName), wxEmptyString,
          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE, wxConvAuto()))
{
    // exchange sets the flag and returns its old value in one step, so a single object does the
    // set-up even when two threads build objects at once.
    if (s_bInitialized.exchange(true))
        return;
    TMIMEAppFilter first;
    // A single readable filter is enough to keep the defaults from being written. A sub-path must
    // be set before the first object is built if this lookup and the defaults are to use it.
    if (GetFirstMIMEFilter(first))
    {
        COptionsConfig options;
        if (!options.InitialisedWordMIMEApps())
            options.SetInitialisedWordMIMEApps(true);
    }
    else
    {
        CreateDefaultMIMEApps();
        COptionsConfig options;
        options.SetInitialisedWordMIMEApps(true);
    }
}

// wxFileConfig flushes unsaved changes when destroyed, so settings written through this object
// reach the file at the latest here.
CMIMEAppConfig::~CMIMEAppConfig() = default;

void CMIMEAppConfig::SetSubPath(const CString& subPath)
{
    s_strSubPath = subPath;
}

// Goes to the group that holds the filters. The root is absolute, so it does not matter which
// group was current before.
void CMIMEAppConfig::InitialiseConfig()
{
    m_pConfig->SetPath(kFileTypesRoot);
    if (!s_strSubPath.empty())
        m_pConfig->SetPath(s_strSubPath);
}

// wxFileConfig::SetPath creates missing groups in memory, so a filter that does not exist yet can
// be selected and written to right away; AddMIMEFilter relies on this.
void CMIMEAppConfig::InitialiseConfig(const TMIMEAppFilter& filter)
{
    InitialiseConfig();
    m_pConfig->SetPath(filter.GetString());
}

bool CMIMEAppConfig::ReadGroupFilter(const wxString& name, TMIMEAppFilter& filter) const
{
    filter = TMIMEAppFilter(name);
    return !filter.m_strType.empty();
}

// Starts the walk over the groups below the current path. GetNextMIMEFilter does not select the
// path again, so between the two calls nothing may move it, as the methods that read or write a
// filter's keys do.
bool CMIMEAppConfig::GetFirstMIMEFilter(TMIMEAppFilter& filter)
{
    InitialiseConfig();
    wxString name;
    if (!m_pConfig->GetFirstGroup(name, m_nFilterCookie))
        return false;
    return ReadGroupFilter(name, filter);
}

bool CMIMEAppConfig::GetNextMIMEFilter(TMIMEAppFilter& filter)
{
    wxString name;
    if (!m_pConfig->GetNextGroup(name, m_nFilterCookie))
        return false;
    return ReadGroupFilter(name, filter);
}

namespace
{

// Whether one of the ';'-separated extension patterns matches the extension.
bool ExtensionMatches(const CString& patterns, const wxString& extension)
{
    wxStringTokenizer tokens(patterns, L";");
    while (tokens.HasMoreTokens())
    {
        if (wxMatchWild(tokens.GetNextToken(), extension, true))
            return true;
    }
    return false;
}

} // namespace

// Ranks the matches of one walk: exact type with matching extension, then wildcard type with
// matching extension, then exact type for any extension, then wildcard type for any. With the
// default filters, text/plain and a.xml give text|*|xml;xslt, and a.txt gives text|*. The caller's
// filter is left unchanged when nothing matches.
bool CMIMEAppConfig::GetMIMEFilterFromType(const CString& type, const CString& fileName,
                                           TMIMEAppFilter& filter)
{
    // SplitPath gives the extension without its dot, as in the pattern xml;xslt. With no file name
    // it stays empty, and filters limited to extensions are passed over.
    wxString extension;
    if (!fileName.empty())
        wxFileName::SplitPath(fileName, nullptr, nullptr, &extension);

    bool haveExactAny = false, haveWildExt = false, haveWildAny = false;
    TMIMEAppFilter exactAny, wildExt, wildAny;
    TMIMEAppFilter candidate;
    for (bool more = GetFirstMIMEFilter(candidate); more; more = GetNextMIMEFilter(candidate))
    {
        // Group names join the parts with a bar, since wxConfig would read a slash as a path
        // separator; the slash is put back here to compare with a MIME type.
        CString pattern;
        pattern.Format(L"%s/%s", candidate.m_strType, candidate.m_strSubType);
        const bool specific = candidate.HasExtensions();
        if (specific &&
            (extension.empty() || !ExtensionMatches(candidate.m_strExtensions, extension)))
            continue;
        if (pattern == type)
        {
            if (specific)
            {
                filter = candidate;
                return true;
            }
            exactAny = candidate;
            haveExactAny = true;
        }
        else if (!haveWildExt && wxMatchWild(pattern, type, false))
        {
            if (specific)
            {
                // The first such match stays: haveWildExt closes this branch for the rest of the
                // walk, and the weaker wildAny no longer matters then.
                wildExt = candidate;
                haveWildExt = true;
            }
            else
            {
                wildAny = candidate;
                haveWildAny = true;
            }
        }
    }
    if (haveWildExt)
        filter = wildExt;
    else if (haveExactAny)
        filter = exactAny;
    else if (haveWildAny)
        filter = wildAny;
    else
        return false;
    return true;
}

bool CMIMEAppConfig::AddMIMEFilter(const TMIMEAppFilter& filter)
{
    InitialiseConfig(filter);
    return true;
}

bool CMIMEAppConfig::UpdateMIMEFilter(const TMIMEAppFilter& oldFilter,
                                      const TMIMEAppFilter& newFilter)
{
    // RenameGroup works on a direct subgroup of the current path, so the parent is selected first;
    // the keys move with the group. It fails when the old group is missing or the new name is
    // taken.
    InitialiseConfig();
    return m_pConfig->RenameGroup(oldFilter.GetString(), newFilter.GetString());
}

bool CMIMEAppConfig::DeleteMIMEFilter(const TMIMEAppFilter& filter)
{
    // Selects the parent, so that the group being deleted is not the current one.
    InitialiseConfig();
    const CString name = filter.GetString();
    if (!m_pConfig->HasGroup(name) && !m_pConfig->HasEntry(name))
        return false;
    return m_pConfig->DeleteGroup(name);
}

bool CMIMEAppConfig::LoadAppList(const TMIMEAppFilter& filter, const wchar_t* key, TMIMEApp& app)
{
    InitialiseConfig(filter);
    wxString list;
    m_pConfig->Read(key, &list, wxString());
    // The walk works on this copy, so the stored list may be rewritten or the path moved while it
    // runs; loading another list replaces it.
    m_strAppList = list;
    m_nListPos = 0;
    return GetNextMIMEApp(app);
}

bool CMIMEAppConfig::GetFirstMIMEEditorApp(const TMIMEAppFilter& filter, TMIMEApp& app)
{
    return LoadAppList(filter, kEditorApps, app);
}

bool CMIMEAppConfig::GetFirstMIMEDiffApp(const TMIMEAppFilter& filter, TMIMEApp& app)
{
    return LoadAppList(filter, kDiffApps, app);
}

bool CMIMEAppConfig::GetFirstMIMEMergeApp(const TMIMEAppFilter& filter, TMIMEApp& app)
{
    return LoadAppList(filter, kMergeApps, app);
}

// For A;x;;y|B;;;n the first call takes six characters and moves the position to 7, the second
// takes the rest and moves it to the length, 12, and the third returns false. An entry with an
// empty name also ends the walk.
bool CMIMEAppConfig::GetNextMIMEApp(TMIMEApp& app)
{
    if (m_nListPos >= m_strAppList.GetLength())
        return false;
    const int bar = m_strAppList.Find(L'|', m_nListPos);
    CString entry;
    if (bar < 0)
    {
        entry = m_strAppList.Mid(m_nListPos);
        m_nListPos = m_strAppList.GetLength();
    }
    else
    {
        entry = m_strAppList.Mid(m_nListPos, bar - m_nListPos);
        m_nListPos = bar + 1;
    }
    app = TMIMEApp(entry);
    return !app.m_strName.empty();
}

// The default is simply the first entry, so the order of a stored list matters. The call restarts
// the application walk of this object.
bool CMIMEAppConfig::GetDefaultEditorApp(const TMIMEAppFilter& filter, TMIMEApp& app)
{
    return GetFirstMIMEEditorApp(filter, app);
}

bool CMIMEAppConfig::GetDefaultDiffApp(const TMIMEAppFilter& filter, TMIMEApp& app)
{
    return GetFirstMIMEDiffApp(filter, app);
}

bool CMIMEAppConfig::GetDefaultMergeApp(const TMIMEAppFilter& filter, TMIMEApp& app)
{
    return GetFirstMIMEMergeApp(filter, app);
}

// Joins entries in the form that GetNextMIMEApp and TMIMEApp parse, such as A;x;;y|B;;;n. Nothing
// is escaped, so no field may contain a semicolon or a bar.
CString CMIMEAppConfig::GetAppsString(const CArray<TMIMEApp>& apps)
{
    CString text;
    for (int i = 0; i < apps.GetCount(); ++i)
    {
        const TMIMEApp& app = apps[i];
        const wchar_t* flag = app.m_bQuote ? L"y" : L"n";
        // Formatted into a second string because text is itself one of the arguments.
        CString next;
        if (i == 0)
            next.Format(L"%s%c%s%c%s%c%s", app.m_strName, L';', app.m_strCommand, L';',
                        app.m_strArguments, L';', flag);
        else
            next.Format(L"%s%c%s%c%s%c%s%c%s", text, L'|', app.m_strName, L';', app.m_strCommand,
                        L';', app.m_strArguments, L';', flag);
        text = next;
    }
    return text;
}

bool CMIMEAppConfig::WriteAppList(const TMIMEAppFilter& filter, const wchar_t* key,
                                  const CArray<TMIMEApp>& apps)
{
    InitialiseConfig(filter);
    return m_pConfig->Write(key, static_cast<const wxString&>(GetAppsString(apps)));
}

bool CMIMEAppConfig::SetEditorApps(const TMIMEAppFilter& filter, const CArray<TMIMEApp>& apps)
{
    return WriteAppList(filter, kEditorApps, apps);
}

bool CMIMEAppConfig::SetDiffApps(const TMIMEAppFilter& filter, const CArray<TMIMEApp>& apps)
{
    return WriteAppList(filter, kDiffApps, apps);
}

bool CMIMEAppConfig::SetMergeApps(const TMIMEAppFilter& filter, const CArray<TMIMEApp>& apps)
{
    return WriteAppList(filter, kMergeApps, apps);
}

void CMIMEAppConfig::InitialiseEditors(const TMIMEAppFilter& filter, bool defaultFirst)
{
    CString at;
    at.Format(L"%c", L'@');
    const TMIMEApp own(L"Tarnix Editor", CString(), CString(), true);
    const TMIMEApp desktop(L"Default Application", at, CString(), true);
    CArray<TMIMEApp> apps;
    // The first entry is what GetDefaultEditorApp returns, so defaultFirst decides which of the
    // two is the default.
    apps.Add(defaultFirst ? desktop : own);
    apps.Add(defaultFirst ? own : desktop);
    SetEditorApps(filter, apps);
}

void CMIMEAppConfig::InitialiseDiffApps(const TMIMEAppFilter& filter)
{
    CArray<TMIMEApp> apps;
    apps.Add(TMIMEApp(PSZ_TARNIX_DIFF_NAME, CString(), CString(), true));
    SetDiffApps(filter, apps);
}

void CMIMEAppConfig::InitialiseMergeApps(const TMIMEAppFilter& filter)
{
    CArray<TMIMEApp> apps;
    apps.Add(TMIMEApp(L"Tarnix Merge", CString(), CString(), true));
    AddScriptWordMergeApp(apps, filter.IsMSWord());
    SetMergeApps(filter, apps);
}

// Writes one filter complete. Extensions of * give a group named by type and subtype alone. The
// two direct writes need the group selected here; each helper after them selects it again, so
// their order is free.
void CMIMEAppConfig::CreateDefaultMIMEApp(const wchar_t* type, const wchar_t* subType,
                                          const wchar_t* extensions, const wchar_t* preProcessCmd,
                                          bool formatXML, bool defaultFirst)
{
    TMIMEAppFilter filter;
    filter.m_strType = type;
    filter.m_strSubType = subType;
    filter.m_strExtensions = extensions;
    InitialiseConfig(filter);
    m_pConfig->Write(kPreProcessCmd, wxString(preProcessCmd ? preProcessCmd : L""));
    m_pConfig->Write(kFormatXML, formatXML ? 1L : 0L);
    InitialiseEditors(filter, defaultFirst);
    InitialiseDiffApps(filter);
    InitialiseMergeApps(filter);
}

// The two text filters are separate groups, text|* and text|*|xml;xslt; a lookup prefers the
// second for a matching extension, which is how just those files get XML formatting.
void CMIMEAppConfig::CreateDefaultMIMEApps()
{
    CreateDefaultMIMEApp(L"application", L"*", L"*", nullptr, false, true);
    CreateDefaultMIMEApp(L"text", L"*", L"*", nullptr, false, false);
    CreateDefaultMIMEApp(L"text", L"*", L"xml;xslt", nullptr, true, false);
}

// Walks the stored list into apps, since SetDiffApps replaces the whole list at once. An entry
// that is already there ends the call with the settings untouched.
void CMIMEAppConfig::AddWordToMIMEDiffApps(const TMIMEAppFilter& filter)
{
    CArray<TMIMEApp> apps;
    TMIMEApp app;
    for (bool more = GetFirstMIMEDiffApp(filter, app); more; more = GetNextMIMEApp(app))
    {
        apps.Add(app);
        if (app.m_strName == PSZ_WORD_DIFF_NAME)
            return;
    }
    AddScriptWordDiffApp(apps, filter.IsMSWord());
    SetDiffApps(filter, apps);
    SetDiffPreProcessCmd(filter, CString());
    SetFormatXML(filter, false);
}

void CMIMEAppConfig::AddWordToMIMEMergeApps(const TMIMEAppFilter& filter)
{
    CArray<TMIMEApp> apps;
    TMIMEApp app;
    for (bool more = GetFirstMIMEMergeApp(filter, app); more; more = GetNextMIMEApp(app))
    {
        apps.Add(app);
        if (app.m_strName == PSZ_WORD_DIFF_NAME)
            return;
    }
    AddScriptWordMergeApp(apps, filter.IsMSWord());
    SetMergeApps(filter, apps);
}

void CMIMEAppConfig::AddScriptWordDiffApp(CArray<TMIMEApp>&, bool)
{
    // Word comparison needs the scripts folder, and there is none on this platform.
}

void CMIMEAppConfig::AddScriptWordMergeApp(CArray<TMIMEApp>&, bool)
{
    // As for the diff list: no scripts folder, no entry.
}

// Appends at most one entry, for the first path in table order that exists, and stores nothing;
// that is up to the caller.
void CMIMEAppConfig::AddAraxisDiffApps(CArray<TMIMEApp>& apps, const CString& folder)
{
    static const wchar_t* const kPaths[] = {
        L"%s\\Araxis\\Araxis Merge 2001 Professional\\compare.exe",
        L"%s\\Araxis\\Araxis Merge 2001 Standard\\compare.exe",
        L"%s\\Araxis\\Araxis Merge 2000 Professional\\compare.exe",
        L"%s\\Araxis\\Araxis Merge 2000 Standard\\compare.exe",
        L"%s\\Araxis\\Araxis Merge 99 Professional\\compare.exe",
        L"%s\\Araxis\\Araxis Merge 99 Standard\\compare.exe",
    };
    for (const wchar_t* format : kPaths)
    {
        CString path;
        path.DoFormatUnicode(format, folder);
        if (wxFileName::FileExists(path))
        {
            apps.Add(TMIMEApp(L"Araxis", path, L"/wait /2 %1 %2", true));
            return;
        }
    }
}

bool CMIMEAppConfig::ReadFilterFlag(const TMIMEAppFilter& filter, const wchar_t* key, bool def)
{
    InitialiseConfig(filter);
    bool value = def;
    m_pConfig->Read(key, &value, def);
    return value;
}

long CMIMEAppConfig::ReadFilterLong(const TMIMEAppFilter& filter, const wchar_t* key, long def)
{
    InitialiseConfig(filter);
    long value = def;
    // The value is set back to the default on failure because wxWidgets can store the leading
    // number of a text such as 12abc while it reports that the conversion failed.
    if (!m_pConfig->Read(key, &value))
        value = def;
    return value;
}

bool CMIMEAppConfig::WriteFilterLong(const TMIMEAppFilter& filter, const wchar_t* key, long value)
{
    InitialiseConfig(filter);
    return m_pConfig->Write(key, value);
}

TFontsScheme CMIMEAppConfig::GetMIMEDiffFontsScheme(const TMIMEAppFilter& filter)
{
    return static_cast<TFontsScheme>(ReadFilterLong(filter, L"DiffFontsScheme", 1));
}

bool CMIMEAppConfig::SetMIMEDiffFontsScheme(const TMIMEAppFilter& filter, TFontsScheme scheme)
{
    return WriteFilterLong(filter, L"DiffFontsScheme", scheme);
}

TFontsScheme CMIMEAppConfig::GetMIMEMergeFontsScheme(const TMIMEAppFilter& filter)
{
    return static_cast<TFontsScheme>(ReadFilterLong(filter, L"MergeFontsScheme", 1));
}

bool CMIMEAppConfig::SetMIMEMergeFontsScheme(const TMIMEAppFilter& filter, TFontsScheme scheme)
{
    return WriteFilterLong(filter, L"MergeFontsScheme", scheme);
}

namespace
{

// One stored style, colour or flag of a style set, in reading and writing order.
struct TStyleKey
{
    // Exactly one of the three pointers below is set in a row: the readers and writers test flag
    // first, then style, and take colour as the remaining case without a test.
    const wchar_t* key; // key in the filter's group
    CFontsInfo* style;  // set for a style
    CColour* colour;    // set for a colour
    bool* flag;         // set for a flag
};

// Reads in table order and stops at the first missing or unparsable key. What came before has then
// already been stored through the pointers: with the fourth key missing, the first three fields
// are replaced and the others are not. An empty table gives false.
bool ReadStyleKeys(wxFileConfig& config, const TStyleKey* keys, size_t count)
{
    bool ok = false;
    for (size_t i = 0; i < count; ++i)
    {
        const TStyleKey& k = keys[i];
        if (!config.HasEntry(k.key))
            return false;
        if (k.flag)
        {
            config.Read(k.key, k.flag, *k.flag);
            ok = true;
            continue;
        }
        wxString text;
        config.Read(k.key, &text);
        ok = k.style ? k.style->Create(text) : k.colour->Create(text);
        if (!ok)
            return false;
    }
    return ok;
}

// Stops at the first failed write; the keys before it keep their new values in the configuration.
bool WriteStyleKeys(wxFileConfig& config, const TStyleKey* keys, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const TStyleKey& k = keys[i];
        bool written;
        if (k.flag)
            written = config.Write(k.key, *k.flag ? 1L : 0L);
        else
            written =
                config.Write(k.key, static_cast<const wxString&>(k.style ? k.style->ToString()
                                                                         : k.colour->ToString()));
        if (!written)
            return false;
    }
    return true;
}

// The thirteen diff keys over the fields of fonts (written through the pointers when read).
std::vector<TStyleKey> DiffKeys(TDiffFonts& f)
{
    // The pointers go into f, so the table may be used only while f lives. Its order decides which
    // fields are already filled when a read stops early.
    return {{L"DiffMatchingFontInfo", &f.m_tMatching, nullptr, nullptr},
            {L"DiffModifiedFontInfo", &f.m_tModified, nullptr, nullptr},
            {L"DiffNeutralFontInfo", &f.m_tNeutral, nullptr, nullptr},
            {L"DiffAddedFontInfo", &f.m_tAdded, nullptr, nullptr},
            {L"DiffDeletedFontInfo", &f.m_tDeleted, nullptr, nullptr},
            {L"DiffConflictFontInfo", &f.m_tConflict, nullptr, nullptr},
            {L"DiffMissingFontInfo", &f.m_tMissing, nullptr, nullptr},
            {L"DiffIntraMatchingFontInfo", &f.m_tIntraMatching, nullptr, nullptr},
            {L"DiffIntraModifiedFontInfo", &f.m_tIntraModified, nullptr, nullptr},
            {L"DiffShowSelectedFont", nullptr, nullptr, &f.m_bShowSelectedFont},
            {L"DiffSelectedFontInfo", &f.m_tSelected, nullptr, nullptr},
            {L"DiffShowSelectedBorder", nullptr, nullptr, &f.m_bShowSelectedBorder},
            {L"DiffSelBorderColour", nullptr, &f.m_tSelBorderColour, nullptr}};
}

std::vector<TStyleKey> MergeKeys(TMergeFonts& f)
{
    return {{L"MergeFontInfo", &f.m_tText, nullptr, nullptr},
            {L"MergeBaseColour", nullptr, &f.m_tBase, nullptr},
            {L"MergeFile1Colour", nullptr, &f.m_tFile1, nullptr},
            {L"MergeFile2Colour", nullptr, &f.m_tFile2, nullptr},
            {L"MergeFile12Colour", nullptr, &f.m_tFile12, nullptr},
            {L"MergeConflictColour", nullptr, &f.m_tConflict, nullptr}};
}

} // namespace

bool CMIMEAppConfig::GetMIMEDiffFonts(const TMIMEAppFilter& filter, TDiffFonts& fonts)
{
    InitialiseConfig(filter);
    const std::vector<TStyleKey> keys = DiffKeys(fonts);
    return ReadStyleKeys(*m_pConfig, keys.data(), keys.size());
}

bool CMIMEAppConfig::SetMIMEDiffFonts(const TMIMEAppFilter& filter, const TDiffFonts& fonts)
{
    InitialiseConfig(filter);
    // The table holds non-const pointers, so writing goes through a copy of the caller's const
    // fonts.
    TDiffFonts copy = fonts;
    const std::vector<TStyleKey> keys = DiffKeys(copy);
    return WriteStyleKeys(*m_pConfig, keys.data(), keys.size());
}

bool CMIMEAppConfig::GetMIMEMergeFonts(const TMIMEAppFilter& filter, TMergeFonts& fonts)
{
    InitialiseConfig(filter);
    const std::vector<TStyleKey> keys = MergeKeys(fonts);
    return ReadStyleKeys(*m_pConfig, keys.data(), keys.size());
}

bool CMIMEAppConfig::SetMIMEMergeFonts(const TMIMEAppFilter& filter, const TMergeFonts& fonts)
{
    InitialiseConfig(filter);
    TMergeFonts copy = fonts;
    const std::vector<TStyleKey> keys = MergeKeys(copy);
    return WriteStyleKeys(*m_pConfig, keys.data(), keys.size());
}

// A bool viewer key of a filter: getter with its default, and setter.
#define TNX_MIME_FLAG(getter, setter, key, def)                                                    \
    bool CMIMEAppConfig::getter(const TMIMEAppFilter& filter)                                      \
    {                                                                                              \
        return ReadFilterFlag(filter, key, def);                                                   \
    }                                                                                              \
    bool CMIMEAppConfig::setter(const TMIMEAppFilter& filter, bool value)                          \
    {                                                                                              \
        return WriteFilterLong(filter, key, value ? 1 : 0);                                        \
    }
#define TNX_MIME_INT(getter, setter, key, def)                                                     \
    int32_t CMIMEAppConfig::getter(const TMIMEAppFilter& filter)                                   \
    {                                                                                              \
        return static_cast<int32_t>(ReadFilterLong(filter, key, def));                             \
    }                                                                                              \
    bool CMIMEAppConfig::setter(const TMIMEAppFilter& filter, int32_t value)                       \
    {                                                                                              \
        return WriteFilterLong(filter, key, value);                                                \
    }

// A filter that stores none of these keys shows whitespace, has the other flags off, a tab size of
// 4 and an intra-line percentage of 70.
TNX_MIME_FLAG(ShowMIMELineNo, SetShowMIMELineNo, L"ShowLineNo", false)
TNX_MIME_FLAG(ShowMIMEWhitespace, SetShowMIMEWhitespace, L"ShowWhitespace", true)
TNX_MIME_FLAG(IgnoreMIMECase, SetIgnoreMIMECase, L"IgnoreCase", false)
TNX_MIME_FLAG(IgnoreMIMEWhitespace, SetIgnoreMIMEWhitespace, L"IgnoreWS", false)
TNX_MIME_FLAG(InsertTabSpaces, SetInsertTabSpaces, L"InsertTabSpaces", false)
TNX_MIME_FLAG(FormatXML, SetFormatXML, kFormatXML, false)
TNX_MIME_INT(GetMIMETabSize, SetMIMETabSize, L"TabSize", 4)
TNX_MIME_INT(GetMIMEIntraLinePercent, SetMIMEIntraLinePercent, L"IntraLinePercent", 70)

#undef TNX_MIME_FLAG
#undef TNX_MIME_INT

CString CMIMEAppConfig::GetDiffPreProcessCmd(const TMIMEAppFilter& filter)
{
    InitialiseConfig(filter);
    wxString command;
    m_pConfig->Read(kPreProcessCmd, &command, wxString());
    return command;
}

bool CMIMEAppConfig::SetDiffPreProcessCmd(const TMIMEAppFilter& filter, const CString& command)
{
    InitialiseConfig(filter);
    return m_pConfig->Write(kPreProcessCmd, static_cast<const wxString&>(command));
}

// The value is set in every case, while the result tells just whether the entry exists: a stored
// text that is no number gives true together with SYNTAX_BY_EXTENSION.
bool CMIMEAppConfig::GetSyntaxHighlighting(const TMIMEAppFilter& filter, TSyntaxHighlighting& value)
{
    InitialiseConfig(filter);
    const bool exists = m_pConfig->HasEntry(L"SyntaxHighlighting");
    long stored = SYNTAX_BY_EXTENSION;
    if (!m_pConfig->Read(L"SyntaxHighlighting", &stored))
        stored = SYNTAX_BY_EXTENSION;
    value = static_cast<TSyntaxHighlighting>(stored);
    return exists;
}

bool CMIMEAppConfig::SetSyntaxHighlighting(const TMIMEAppFilter& filter, TSyntaxHighlighting value)
{
    return WriteFilterLong(filter, L"SyntaxHighlighting", value);
}

bool CMIMEAppConfig::DeleteEntry(const TMIMEAppFilter& filter, const CString& key)
{
    InitialiseConfig(filter);
    // Passing false keeps the group when its last entry goes; otherwise the filter itself would
    // vanish from the filter walk.
    return m_pConfig->DeleteEntry(key, false);
}

} // namespace TARNIX::VRO
