#pragma once

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vro/VROColours.h"

#include <atomic>
#include <cstdint>
#include <memory>

class wxFileConfig;

namespace TARNIX::VRO
{

#define PSZ_FILTERTYPE_APPLICATION L"application"
#define PSZ_FILTERTYPE_MSWORDEXTS L"doc;docx;docm;dotx;dotm"
#define PSZ_TARNIX_DIFF_NAME L"Tarnix Diff"
#define PSZ_WORD_DIFF_NAME L"MS Word"

// A file-type filter: a MIME type pattern and file-name extension patterns. Its text form
// names its settings group: "type|subtype", or "type|subtype|ext;ext" when the extensions are
// neither empty nor "*". Reading the form: the type is the text before the first '|' (none, or
// a '|' first, leaves the type empty); the subtype runs to the next '|' (a '|' directly after
// the first keeps the whole rest as subtype); the remainder is the extensions, "*" when empty.
class TMIMEAppFilter
{
public:
    TMIMEAppFilter() {}
    explicit TMIMEAppFilter(const VCM::CString& text);

    bool operator==(const TMIMEAppFilter& other) const
    {
        return m_strType == other.m_strType && m_strSubType == other.m_strSubType &&
               m_strExtensions == other.m_strExtensions;
    }
    bool operator!=(const TMIMEAppFilter& other) const { return !operator==(other); }

    VCM::CString GetString() const;
    bool IsMSWord() const;
    // True when the extensions are neither empty nor "*".
    bool HasExtensions() const;

    VCM::CString m_strType;              // MIME major type or a wildcard pattern; empty: invalid
    VCM::CString m_strSubType;           // MIME subtype or a wildcard pattern
    VCM::CString m_strExtensions = L"*"; // ';'-separated extension patterns; "*" any
};

// One application of a list, stored as "name;command;arguments;y|n". Nothing is escaped, so
// a ';' or '|' inside a field does not read back as written.
class TMIMEApp
{
public:
    TMIMEApp() {}
    explicit TMIMEApp(const VCM::CString& entry);
    TMIMEApp(const VCM::CString& name, const VCM::CString& command, const VCM::CString& arguments,
             bool quote)
        : m_strName(name), m_strCommand(command), m_strArguments(arguments), m_bQuote(quote)
    {
    }

    bool operator==(const TMIMEApp& other) const
    {
        return m_strName == other.m_strName && m_strCommand == other.m_strCommand &&
               m_strArguments == other.m_strArguments && m_bQuote == other.m_bQuote;
    }
    bool operator!=(const TMIMEApp& other) const { return !operator==(other); }

    // name;command;arguments (without the flag).
    VCM::CString GetString() const;
    bool IsTarnix() const { return m_strCommand.empty(); }
    bool IsDefaultApp() const { return m_strCommand == L"@"; }
    bool NeedQuotes() const { return m_bQuote; }

    VCM::CString m_strName;      // shown to the user; empty ends a list
    VCM::CString m_strCommand;   // empty: the program's own tool; "@": the desktop's default
    VCM::CString m_strArguments; // template whose %1, %2, ... the launcher fills with file names
    bool m_bQuote = true;        // file names are put in double quotes
};

// Syntax highlighting of the text editor for a file type.
enum TSyntaxHighlighting : int32_t
{
    SYNTAX_NONE = 0,
    SYNTAX_BY_EXTENSION = 1,
    SYNTAX_CPP = 2,
    SYNTAX_PASCAL = 3,
    SYNTAX_VB = 4,
    SYNTAX_HTML = 5,
    SYNTAX_XML = 6,
    SYNTAX_PYTHON = 7,
};

// External editor, diff and merge applications and viewer settings per file-type filter: one
// short-lived use of the toolkit's configuration of the application "TARNIX Client" (the local
// file "TARNIX Client" of the user's configuration folder, VROUserFiles.h, and the toolkit's
// global file). Layout:
//   "/File Types[/<sub path>]/<filter text form>"   one group per filter, holding
//       "Editor Apps", "Diff Apps", "Merge Apps"   application lists: entries joined by '|'
//       viewer keys (DiffFontsScheme, ShowLineNo, TabSize, ...) with defaults when missing
// The first object of a process fills a configuration without filters with the defaults
// 'application|*', 'text|*' and 'text|*|xml;xslt'. Changes reach the file when the object
// is destroyed; objects alive at the same time do not see each other's changes.
class CMIMEAppConfig
{
public:
    CMIMEAppConfig();
    ~CMIMEAppConfig();
    CMIMEAppConfig(const CMIMEAppConfig&) = delete;
    CMIMEAppConfig& operator=(const CMIMEAppConfig&) = delete;

    static void SetSubPath(const VCM::CString& subPath);

    void InitialiseConfig();
    void InitialiseConfig(const TMIMEAppFilter& filter);

    bool GetFirstMIMEFilter(TMIMEAppFilter& filter);
    // Continues the enumeration; no operation that sets a path may run in between.
    bool GetNextMIMEFilter(TMIMEAppFilter& filter);
    // The filter that applies to a file of that MIME type and name.
    bool GetMIMEFilterFromType(const VCM::CString& type, const VCM::CString& fileName,
                               TMIMEAppFilter& filter);
    bool AddMIMEFilter(const TMIMEAppFilter& filter);
    bool UpdateMIMEFilter(const TMIMEAppFilter& oldFilter, const TMIMEAppFilter& newFilter);
    bool DeleteMIMEFilter(const TMIMEAppFilter& filter);

    bool GetFirstMIMEEditorApp(const TMIMEAppFilter& filter, TMIMEApp& app);
    bool GetFirstMIMEDiffApp(const TMIMEAppFilter& filter, TMIMEApp& app);
    bool GetFirstMIMEMergeApp(const TMIMEAppFilter& filter, TMIMEApp& app);
    bool GetNextMIMEApp(TMIMEApp& app);
    bool GetDefaultEditorApp(const TMIMEAppFilter& filter, TMIMEApp& app);
    bool GetDefaultDiffApp(const TMIMEAppFilter& filter, TMIMEApp& app);
    bool GetDefaultMergeApp(const TMIMEAppFilter& filter, TMIMEApp& app);
    bool SetEditorApps(const TMIMEAppFilter& filter, const VCM::CArray<TMIMEApp>& apps);
    bool SetDiffApps(const TMIMEAppFilter& filter, const VCM::CArray<TMIMEApp>& apps);
    bool SetMergeApps(const TMIMEAppFilter& filter, const VCM::CArray<TMIMEApp>& apps);
    static VCM::CString GetAppsString(const VCM::CArray<TMIMEApp>& apps);

    void InitialiseEditors(const TMIMEAppFilter& filter, bool defaultFirst);
    void InitialiseDiffApps(const TMIMEAppFilter& filter);
    void InitialiseMergeApps(const TMIMEAppFilter& filter);
    void CreateDefaultMIMEApps();
    void CreateDefaultMIMEApp(const wchar_t* type, const wchar_t* subType,
                              const wchar_t* extensions, const wchar_t* preProcessCmd,
                              bool formatXML, bool defaultFirst);
    void AddWordToMIMEApps() {}
    void AddWordToMIMEDiffApps(const TMIMEAppFilter& filter);
    void AddWordToMIMEMergeApps(const TMIMEAppFilter& filter);
    static void AddScriptWordDiffApp(VCM::CArray<TMIMEApp>& apps, bool insertFirst);
    static void AddScriptWordMergeApp(VCM::CArray<TMIMEApp>& apps, bool insertFirst);
    static VCM::CString GetScriptsLocation() { return VCM::CString(); }
    static void AddAraxisDiffApps(VCM::CArray<TMIMEApp>& apps, const VCM::CString& folder);

    // Viewer settings of a filter; getters give the default when the key is missing.
    TFontsScheme GetMIMEDiffFontsScheme(const TMIMEAppFilter& filter);
    bool SetMIMEDiffFontsScheme(const TMIMEAppFilter& filter, TFontsScheme scheme);
    TFontsScheme GetMIMEMergeFontsScheme(const TMIMEAppFilter& filter);
    bool SetMIMEMergeFontsScheme(const TMIMEAppFilter& filter, TFontsScheme scheme);
    // Read in order, stopping with false at the first missing or malformed key; fields read
    // before it keep their new values.
    bool GetMIMEDiffFonts(const TMIMEAppFilter& filter, TDiffFonts& fonts);
    bool SetMIMEDiffFonts(const TMIMEAppFilter& filter, const TDiffFonts& fonts);
    bool GetMIMEMergeFonts(const TMIMEAppFilter& filter, TMergeFonts& fonts);
    bool SetMIMEMergeFonts(const TMIMEAppFilter& filter, const TMergeFonts& fonts);
    bool ShowMIMELineNo(const TMIMEAppFilter& filter);
    bool SetShowMIMELineNo(const TMIMEAppFilter& filter, bool value);
    bool ShowMIMEWhitespace(const TMIMEAppFilter& filter);
    bool SetShowMIMEWhitespace(const TMIMEAppFilter& filter, bool value);
    bool IgnoreMIMECase(const TMIMEAppFilter& filter);
    bool SetIgnoreMIMECase(const TMIMEAppFilter& filter, bool value);
    bool IgnoreMIMEWhitespace(const TMIMEAppFilter& filter);
    bool SetIgnoreMIMEWhitespace(const TMIMEAppFilter& filter, bool value);
    bool InsertTabSpaces(const TMIMEAppFilter& filter);
    bool SetInsertTabSpaces(const TMIMEAppFilter& filter, bool value);
    bool FormatXML(const TMIMEAppFilter& filter);
    bool SetFormatXML(const TMIMEAppFilter& filter, bool value);
    int32_t GetMIMETabSize(const TMIMEAppFilter& filter);
    bool SetMIMETabSize(const TMIMEAppFilter& filter, int32_t value);
    int32_t GetMIMEIntraLinePercent(const TMIMEAppFilter& filter);
    bool SetMIMEIntraLinePercent(const TMIMEAppFilter& filter, int32_t value);
    VCM::CString GetDiffPreProcessCmd(const TMIMEAppFilter& filter);
    bool SetDiffPreProcessCmd(const TMIMEAppFilter& filter, const VCM::CString& command);
    // True when the key exists; a missing key gives SYNTAX_BY_EXTENSION and false (the
    // server's file-type setting applies then).
    bool GetSyntaxHighlighting(const TMIMEAppFilter& filter, TSyntaxHighlighting& value);
    bool SetSyntaxHighlighting(const TMIMEAppFilter& filter, TSyntaxHighlighting value);
    // Removes one key of the filter's group; the group stays even when left empty.
    bool DeleteEntry(const TMIMEAppFilter& filter, const VCM::CString& key);

    static const TDiffFonts& GetDiffDefaultFontsScheme() { return s_tDiffDefaultFontsScheme; }
    static const TDiffFonts& GetDiffClassicFontsScheme() { return s_tDiffClassicFontsScheme; }
    static const TDiffFonts& GetDiffGrayFontsScheme() { return s_tDiffGrayFontsScheme; }
    static const TDiffFonts& GetDiffDarkFontsScheme() { return s_tDiffDarkFontsScheme; }
    static const TMergeFonts& GetMergeDefaultFontsScheme() { return s_tMergeDefaultFontsScheme; }

    // False until the first object of the process has run the first-use check.
    static std::atomic<bool> s_bInitialized;

private:
    bool LoadAppList(const TMIMEAppFilter& filter, const wchar_t* key, TMIMEApp& app);
    bool WriteAppList(const TMIMEAppFilter& filter, const wchar_t* key,
                      const VCM::CArray<TMIMEApp>& apps);
    bool ReadFilterFlag(const TMIMEAppFilter& filter, const wchar_t* key, bool def);
    long ReadFilterLong(const TMIMEAppFilter& filter, const wchar_t* key, long def);
    bool WriteFilterLong(const TMIMEAppFilter& filter, const wchar_t* key, long value);
    bool ReadGroupFilter(const wxString& name, TMIMEAppFilter& filter) const;

    std::unique_ptr<wxFileConfig> m_pConfig; // the toolkit's configuration of "TARNIX Client"
    long m_nFilterCookie = 0;                // group enumeration position of the filters
    VCM::CString m_strAppList;               // list text loaded by the last GetFirstMIME...App
    int32_t m_nListPos = 0;                  // where the next entry starts in m_strAppList

    static VCM::CString s_strSubPath; // group below "/File Types" holding the filters; empty:
                                      // the filters lie directly below it
};

} // namespace TARNIX::VRO
