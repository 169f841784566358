/*
 * Converts between the plain texts of the options file and the lists, paths, ids and flags the
 * client works with. Most keys are relative and resolve against the image's current path, normally
 * "/Options"; the filter methods move that path with COOptionsConfigPathChanger, which puts it
 * back when the method ends. Keys that depend on a page, window, repository or provider come from
 * small builders shared by the getter and the setter, so both sides must keep using the same one.
 * GetBaseDatabaseDir is the one getter here that may also write its option.
 */
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMReport.h"
#include "vro/VROJournalConfig.h"
#include "vro/VROOptionsConfig.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <cstdlib>
#include <cwchar>

// Options whose value is computed, expanded, listed or keyed: the base database folder, the
// default workspace folder, filter lists, find history and the per-window, per-page,
// per-repository and per-section options.

namespace TARNIX::VRO
{

using VCM::CArray;
using VCM::CFilePath;
using VCM::CString;

namespace
{

// Parses a whole text as a path, not made absolute; false for a text that is no path.
bool ParsePath(const wxString& text, CFilePath& path)
{
    // A false result and an EBaseException both come out as false, so callers have one failure to
    // test. Other exceptions pass through.
    try
    {
        return path.Parse(text.wc_str(), -1, false);
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

// Reads as far as the digits go: "12:7" gives 12, "-1" gives -1, and an empty text or one without
// leading digits gives 0.
long LeadingInteger(const wxString& text)
{
    return std::wcstol(text.wc_str(), nullptr, 10);
}

} // namespace

// The old path is saved in the initialiser list, before the body moves the configuration; the
// reverse order would save the new path. The configuration must outlive the guard.
COOptionsConfigPathChanger::COOptionsConfigPathChanger(wxFileConfig& config, const CString& path)
    : m_strSavedPath(config.GetPath()), m_rConfig(config)
{
    m_rConfig.SetPath(path.empty() ? wxString(wxCONFIG_PATH_SEPARATOR) : wxString(path));
}

COOptionsConfigPathChanger::~COOptionsConfigPathChanger()
{
    // An empty saved path stands for the root, as in the constructor, and is turned into the
    // separator.
    m_rConfig.SetPath(m_strSavedPath.empty() ? wxString(wxCONFIG_PATH_SEPARATOR)
                                             : wxString(m_strSavedPath));
}

// Both paths are absolute, so the group the guard started in doesn't matter. The saved path is not
// changed, and the destructor still returns to where the configuration was before the guard.
void COOptionsConfigPathChanger::SetFilterSetPath(bool include)
{
    m_rConfig.SetPath(include ? L"/FileFilterSets/include" : L"/FileFilterSets/exclude");
}

CString COptionsConfig::GetBaseDatabaseDir()
{
    wxString stored;
    if (m_pConfig->Read(L"BaseDatabaseDir", &stored))
    {
        // A stored text that doesn't parse is reported and left in place; no default folder is put
        // in its stead, so the user's setting is not replaced silently.
        CFilePath path;
        if (ParsePath(stored, path))
            return path.GeneratePath();
        VCM::ReportError(L"'%s' is not a valid path. Please change this in the Options Dialog.",
                         stored);
        return CString();
    }
    CString candidate;
    VCM::GetAppDataDir(candidate);
    if (wxDirExists(candidate))
    {
        WriteText(L"BaseDatabaseDir", candidate);
        return candidate;
    }
    CString folder;
    if (!VCM::GetAppDataDir(folder))
    {
        VCM::ReportError(L"Failed to get application directory '%s'.", folder.wc_str());
        return CString();
    }
    // The option is written only once the folder exists. When creation fails nothing is stored,
    // and the next call goes through the choice again.
    if (wxDirExists(folder) || VCM::EnsureDirectoryExists(folder.wc_str(), true, 0700))
    {
        WriteText(L"BaseDatabaseDir", folder);
        return folder;
    }
    VCM::ReportError(L"Failed to create directory '%s'.", folder.wc_str());
    return CString();
}

void COptionsConfig::SetBaseDatabaseDir(const CString& folder)
{
    WriteText(L"BaseDatabaseDir", folder);
}

CString COptionsConfig::GetDefaultWorkspaceDir() const
{
    // Stored with "&" for "$" so that the toolkit's variable expansion leaves it alone.
    CString templ = ReadText(L"DefaultWorkspaceDir", L"");
    templ.Replace(L"&", L"$");
    return templ;
}

void COptionsConfig::SetDefaultWorkspaceDir(const CString& templ)
{
    CString stored = templ;
    stored.Replace(L"$", L"&");
    WriteText(L"DefaultWorkspaceDir", stored);
}

// With repository "main" and streamPath {"dev", "rel", "trunk"}, the template "$h/$r/$f/$n" gives
// the home folder followed by "main/trunk/rel/dev". An empty template puts the same repository and
// stream folders below the home folder.
CFilePath COptionsConfig::GetDefaultWorkspaceDir(const CString& repository,
                                                 CArray<CString> streamPath) const
{
    const CString templ = GetDefaultWorkspaceDir();
    const int n = streamPath.GetCount();
    const CString home = wxFileName::GetHomeDir();
    CFilePath result;
    // Walks from the last item down to item 0, because the folders nest from the outermost
    // ancestor inwards while streamPath starts at the workspace's own stream.
    auto appendRepositoryAndStreams = [&](CFilePath& path)
    {
        path.Add(repository);
        for (int i = n - 1; i >= 0; --i)
            path.Add(streamPath[i]);
    };
    if (templ.empty())
    {
        ParsePath(home, result);
        appendRepositoryAndStreams(result);
        return result;
    }
    CString built;
    bool escape = false;
    bool substituted = false;
    for (size_t i = 0; i < templ.length(); ++i)
    {
        const wchar_t ch = templ[i];
        // The first "$" only arms the escape. A second one straight after it adds a literal "$"
        // and disarms it, without counting as a substitution.
        if (ch == L'$')
        {
            if (escape)
                built += L'$';
            escape = !escape;
            continue;
        }
        if (escape)
        {
            escape = false;
            switch (ch)
            {
            case L'r':
                built += repository;
                substituted = true;
                continue;
            case L'n':
                // Even with no streams "$n" counts as a substitution, so the repository and stream
                // folders are not appended afterwards.
                if (n > 0)
                    built += streamPath[0];
                substituted = true;
                continue;
            case L'f':
                // Ancestors only, outermost first: with three items k runs 2, 1 and yields
                // "trunk/rel". Item 0 is left to "$n", and no slash follows the last ancestor.
                // With a single stream nothing is added.
                for (int k = n - 1; k >= 1; --k)
                {
                    built += streamPath[k];
                    if (k > 1)
                        built += L'/';
                }
                substituted = true;
                continue;
            case L'h':
                built += home;
                substituted = true;
                continue;
            // An unknown variable stays as typed: the held-back "$" is added here and the
            // character itself by the line after the switch.
            default:
                built += L'$';
                break;
            }
        }
        // Only the template's own backslashes become slashes; the repository, stream and home
        // texts are inserted unchanged.
        built += (ch == L'\\') ? L'/' : ch;
    }
    // A template that used a variable describes the full folder. One without any is taken as a
    // base folder: "/ws" becomes "/ws/main/trunk/rel/dev" for the example above.
    if (substituted)
    {
        ParsePath(built, result);
        return result;
    }
    ParsePath(templ, result);
    appendRepositoryAndStreams(result);
    return result;
}

// With detection on, the width comes from the COLUMNS environment variable, or is 80 when that
// isn't set; otherwise the stored text is used. Either text gives 0 if it doesn't start with a
// number.
uint32_t COptionsConfig::GetCommandLineLength() const
{
    if (GetDetectLineLength())
    {
        const char* columns = std::getenv("COLUMNS");
        return columns ? static_cast<uint32_t>(std::strtol(columns, nullptr, 10)) : 80;
    }
    return static_cast<uint32_t>(LeadingInteger(GetDisplayLineLength()));
}

CString COptionsConfig::GetStringFromFilePaths(const CArray<CFilePath>& paths)
{
    CString text;
    for (int i = 0; i < paths.GetCount(); ++i)
    {
        const CString generated = paths[i].GeneratePath();
        // Tests the text and not the index, so leading paths that generate an empty text add no
        // comma. An empty one further on leaves two commas in a row, which GetFilePathsFromString
        // skips.
        if (text.empty())
            text = generated;
        else
        {
            text += L',';
            text += generated;
        }
    }
    return text;
}

// Appends to paths without emptying it; a caller that wants only these paths clears the array
// first. Pieces that don't parse are dropped and the rest are kept.
void COptionsConfig::GetFilePathsFromString(const CString& text, CArray<CFilePath>& paths)
{
    // An empty piece ("a,,b") would be a pattern that matches nothing; it is left out.
    wxStringTokenizer tokens(text, L",", wxTOKEN_STRTOK);
    while (tokens.HasMoreTokens())
    {
        CFilePath path;
        if (ParsePath(tokens.GetNextToken(), path) && path.GetItemCount() > 0)
            paths.Add(path);
    }
}

namespace
{
// The id is printed as signed, so 4294967295 gives "/FileFilters_-1". Changing the format would
// cut existing files off from their filters.
CString FilterGroup(uint32_t workspace)
{
    CString group;
    group.Format(L"/FileFilters_%d", static_cast<int32_t>(workspace));
    return group;
}
} // namespace

void COptionsConfig::GetConsistencyFilters(uint32_t workspace, bool include,
                                           CArray<CFilePath>& paths)
{
    paths.RemoveAll();
    // The guard must be made before the read or write, because the filter keys are relative and
    // would otherwise resolve in "/Options".
    COOptionsConfigPathChanger changer(*m_pConfig, FilterGroup(workspace));
    GetFilePathsFromString(ReadText(include ? L"IncludeFilters" : L"ExcludeFilters", L""), paths);
}

void COptionsConfig::SetConsistencyFilters(uint32_t workspace, bool include,
                                           const CArray<CFilePath>& paths)
{
    COOptionsConfigPathChanger changer(*m_pConfig, FilterGroup(workspace));
    WriteText(include ? L"IncludeFilters" : L"ExcludeFilters", GetStringFromFilePaths(paths));
}

// Adds to both arrays in step, so names[i] belongs to values[i] if they had equal lengths on
// entry; neither is emptied here.
void COptionsConfig::GetFilterSets(bool include, CArray<CString>& names, CArray<CString>& values)
{
    COOptionsConfigPathChanger changer(*m_pConfig, CString());
    changer.SetFilterSetPath(include);
    wxString name;
    long cookie = 0;
    for (bool more = m_pConfig->GetFirstEntry(name, cookie); more;
         more = m_pConfig->GetNextEntry(name, cookie))
    {
        wxString value;
        m_pConfig->Read(name, &value);
        names.Add(name);
        values.Add(value);
    }
}

// An unknown name leaves paths as it was; a known one adds its paths to what is already there.
void COptionsConfig::GetFilterSet(bool include, const CString& name, CArray<CFilePath>& paths)
{
    COOptionsConfigPathChanger changer(*m_pConfig, CString());
    changer.SetFilterSetPath(include);
    wxString value;
    if (m_pConfig->Read(name, &value))
        GetFilePathsFromString(value, paths);
}

void COptionsConfig::AddFilterSet(bool include, const CString& name, const CArray<CFilePath>& paths)
{
    COOptionsConfigPathChanger changer(*m_pConfig, CString());
    changer.SetFilterSetPath(include);
    WriteText(name.wc_str(), GetStringFromFilePaths(paths));
}

void COptionsConfig::UpdateFilterSet(bool include, const CString& name, const CString& text)
{
    COOptionsConfigPathChanger changer(*m_pConfig, CString());
    changer.SetFilterSetPath(include);
    WriteText(name.wc_str(), text);
}

void COptionsConfig::DeleteFilterSet(bool include, const CString& name)
{
    COOptionsConfigPathChanger changer(*m_pConfig, CString());
    changer.SetFilterSetPath(include);
    // The second argument also removes the group once its last entry is gone. The guard restores
    // the path saved beforehand, so it doesn't depend on that group still existing.
    m_pConfig->DeleteEntry(name, true);
}

void COptionsConfig::GetFindHistory(CArray<CString>& entries) const
{
    entries.RemoveAll();
    // With a separator that isn't white space the tokenizer's default mode keeps an empty entry
    // between two separators. An empty text gives no entries.
    wxStringTokenizer tokens(ReadText(L"FindHistory", L""), wxString(C_FIND_PALCEHOLDER));
    while (tokens.HasMoreTokens())
        entries.Add(tokens.GetNextToken());
}

void COptionsConfig::SetFindHistory(const CArray<CString>& entries)
{
    CString text;
    for (int i = 0; i < entries.GetCount(); ++i)
    {
        if (i > 0)
            text += C_FIND_PALCEHOLDER;
        text += entries[i];
    }
    WriteText(L"FindHistory", text);
}

namespace
{
// Only the low 16 bits name the page, so 0x10002 and 2 share the key "ConsistencyWizard/2". The
// slash places it in a group below the current path.
CString PageKey(uint32_t page)
{
    CString key;
    key.Format(L"ConsistencyWizard/%d", static_cast<int>(page & 0xFFFF));
    return key;
}
CString FloatKey(int kind)
{
    CString key;
    key.Format(L"FloatWnd-%d", kind);
    return key;
}
CString StreamKey(uint32_t server, uint32_t repository)
{
    CString key;
    key.Format(L"LastCreatedWorkspaceStream2_%d:%d", static_cast<int32_t>(server),
               static_cast<int32_t>(repository));
    return key;
}
CString ImportKey(const CString& provider, const CString& name)
{
    CString key;
    key.Format(L"%s|%s", provider, name);
    return key;
}
} // namespace

int32_t COptionsConfig::GetConsistencyWizResOpt(uint32_t page) const
{
    return static_cast<int32_t>(ReadLong(PageKey(page).wc_str(), 2));
}

void COptionsConfig::SetConsistencyWizResOpt(uint32_t page, int32_t resolution)
{
    WriteLong(PageKey(page).wc_str(), resolution);
}

bool COptionsConfig::GetDefaultFloatParam(TFloatingWnd kind)
{
    // The mask 0x109 has bits 0, 3 and 8 set: changeset, merge and compare windows float by
    // default. For FLOAT_MERGE, 0x109 >> 3 is 0x21, whose lowest bit is 1. The range test comes
    // first, so the shift count stays within 0 to 8.
    return kind >= 0 && kind <= FLOAT_COMPARE && ((0x109u >> kind) & 1u) != 0;
}

bool COptionsConfig::FloatWindowByDefault(TFloatingWnd kind) const
{
    if (kind == FLOAT_OTHER)
        return false;
    return ReadFlag(FloatKey(kind).wc_str(), GetDefaultFloatParam(kind));
}

void COptionsConfig::SetFloatWindowByDefault(TFloatingWnd kind, bool value)
{
    WriteFlag(FloatKey(kind).wc_str(), value);
}

// "5:7" sets both outputs, "5" sets only the server, and an empty text sets neither. Ids written
// as negative numbers return to their unsigned value through the cast: "-1" becomes 4294967295.
void COptionsConfig::GetPspLastRepository(uint32_t& server, uint32_t& repository) const
{
    const CString stored = ReadText(L"PSPRepository", L"");
    if (stored.empty())
        return;
    wxStringTokenizer tokens(stored, L":");
    if (tokens.HasMoreTokens())
        server = static_cast<uint32_t>(LeadingInteger(tokens.GetNextToken()));
    if (tokens.HasMoreTokens())
        repository = static_cast<uint32_t>(LeadingInteger(tokens.GetNextToken()));
}

void COptionsConfig::SetPspLastRepository(uint32_t server, uint32_t repository)
{
    CString text;
    text.Format(L"%d:%d", static_cast<int32_t>(server), static_cast<int32_t>(repository));
    WriteText(L"PSPRepository", text);
}

uint32_t COptionsConfig::GetLastCreatedWorkspaceStream(uint32_t server, uint32_t repository) const
{
    return static_cast<uint32_t>(ReadLong(StreamKey(server, repository).wc_str(), 0));
}

void COptionsConfig::SetLastCreatedWorkspaceStream(uint32_t server, uint32_t repository,
                                                   uint32_t stream)
{
    WriteLong(StreamKey(server, repository).wc_str(), static_cast<long>(stream));
}

// The count lives under the section's key plus "Count", for example "MyTasksGroupTasks" and
// "MyTasksGroupTasksCount". A section with no stored flag is shown. The caller's count serves as
// the default, so it must be initialised before the call.
bool COptionsConfig::GetMyTasksSection(const wchar_t* key, int32_t& count,
                                       bool zeroWhenHidden) const
{
    const bool shown = ReadFlag(key, true);
    CString countKey(key);
    countKey += L"Count";
    count = static_cast<int32_t>(ReadLong(countKey.wc_str(), count));
    if (!shown && zeroWhenHidden)
        count = 0;
    return shown;
}

void COptionsConfig::SetMyTasksSection(const wchar_t* key, bool shown, int32_t count)
{
    WriteFlag(key, shown);
    CString countKey(key);
    countKey += L"Count";
    WriteLong(countKey.wc_str(), count);
}

// The name given is both the method suffix and, turned into a wide literal, the key in the file.
// Renaming a method through this macro would therefore lose its stored setting.
#define TNX_MYTASKS(name)                                                                          \
    bool COptionsConfig::Get##name(int32_t& count, bool zeroWhenHidden) const                      \
    {                                                                                              \
        return GetMyTasksSection(L"" #name, count, zeroWhenHidden);                                \
    }                                                                                              \
    void COptionsConfig::Set##name(bool shown, int32_t count)                                      \
    {                                                                                              \
        SetMyTasksSection(L"" #name, shown, count);                                                \
    }

TNX_MYTASKS(MyTasksWorkingTasks)
TNX_MYTASKS(MyTasksAssignedTasks)
TNX_MYTASKS(MyTasksGroupTasks)
TNX_MYTASKS(MyTasksUpdateConflicts)
TNX_MYTASKS(MyTasksPendingFeatures)
TNX_MYTASKS(MyTasksPendingChanges)

#undef TNX_MYTASKS

CString COptionsConfig::GetReposImportParamVal(const CString& provider, const CString& name,
                                               const CString& def) const
{
    return ReadText(ImportKey(provider, name).wc_str(), def.wc_str());
}

bool COptionsConfig::GetReposImportParamBool(const CString& provider, const CString& name,
                                             const CString& def) const
{
    // The default arrives as text and is true only if it starts with a positive number: "1" is
    // true, while "0", "true" and an empty text are false.
    const bool fallback = !def.empty() && LeadingInteger(def) > 0;
    return ReadFlag(ImportKey(provider, name).wc_str(), fallback);
}

// Stores 1 or 0 under "provider|name", the form GetReposImportParamBool reads back. The text
// overload shares that key, so the later write replaces the earlier one.
void COptionsConfig::SetReposImportParamVal(const CString& provider, const CString& name,
                                            bool value)
{
    WriteFlag(ImportKey(provider, name).wc_str(), value);
}

void COptionsConfig::SetReposImportParamVal(const CString& provider, const CString& name,
                                            const CString& value)
{
    WriteText(ImportKey(provider, name).wc_str(), value);
}

} // namespace TARNIX::VRO
