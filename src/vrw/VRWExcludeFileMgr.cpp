/*
 * Decides whether files and folders are excluded by the ignore files found between them and the
 * root. CExcludeFileMgr gathers a list of rule sets for a folder, its own first and then those of
 * the folders above, and caches it by root and folder. CExcludeFileInfo reads one ignore file and
 * sorts its rules into include and exclude lists for folders and for files, while CPathFilter
 * turns a rule into a regular expression. Folder rules are asked before file rules, and the
 * nearest set with a match decides. Cached sets stay until Reset, so edits to ignore files show
 * only after it.
 */
#include "vrw/VRWExcludeFileMgr.h"

#include "vcm/VCMEncodingDetect.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMFileUtils.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"

#include <wx/log.h>
#include <wx/regex.h>
#include <wx/strconv.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace TARNIX::VRW
{

using VCM::CArray;
using VCM::CFilePath;
using VCM::CString;

namespace
{

// The lines of a file in a big-endian Unicode form (UTF-16 or UTF-32), after its byte-order
// mark, split at LF. False when the file cannot be read or its text does not
// convert.
bool ReadBigEndianLines(const std::string& name, bool utf16, std::vector<CString>& lines)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    // The mark's bytes are dropped without being compared: the caller has already chosen the form
    // by them.
    const size_t mark = utf16 ? 2 : 4;
    if (bytes.size() < mark)
        return false;
    bytes.erase(0, mark);
    wxString text;
    if (!bytes.empty())
    {
        const wxMBConvUTF16BE fromUTF16;
        const wxMBConvUTF32BE fromUTF32;
        text = utf16 ? wxString(bytes.data(), fromUTF16, bytes.size())
                     : wxString(bytes.data(), fromUTF32, bytes.size());
        // Bytes that give no text at all mean the conversion failed; a file with nothing after its
        // mark does not come here and counts as read.
        if (text.empty())
            return false;
    }
    // A CR before the LF goes with the rule's trimming, as with the streams' lines.
    size_t start = 0;
    // The loop runs one step past the last character to store the line that no LF ends. "a\nb"
    // gives "a" and "b"; "a\n" gives "a" and an empty line, which AddRuleLine skips.
    for (size_t i = 0; i <= text.length(); ++i)
        if (i == text.length() || text[i] == L'\n')
        {
            lines.emplace_back(text.Mid(start, i - start));
            start = i + 1;
        }
    return true;
}

// Characters with a meaning in an extended expression: a folder name gets a "\" before each,
// so that it stands for itself.
bool IsExpressionSyntax(wchar_t c)
{
    switch (c)
    {
    case L'\\':
    case L'.':
    case L'[':
    case L']':
    case L'(':
    case L')':
    case L'{':
    case L'}':
    case L'*':
    case L'+':
    case L'?':
    case L'^':
    case L'$':
    case L'|':
        return true;
    default:
        return false;
    }
}

// The slash is not syntax and stays as it is: "/a.b" becomes "/a\.b", so the dot no longer matches
// another character.
CString QuoteFolder(const CString& folder)
{
    CString quoted;
    for (const wchar_t c : std::wstring(folder.wc_str()))
    {
        const wchar_t w = c;
        if (IsExpressionSyntax(w))
            quoted += L'\\';
        quoted += w;
    }
    return quoted;
}

void DestroyAll(CArray<CPathFilter*>& filters)
{
    for (int i = 0; i < filters.GetCount(); ++i)
        delete filters[i];
    filters.RemoveAll();
}

// Root-relative text of the first count items of path, "/" before each.
CString FolderKey(const CFilePath& path, unsigned long count)
{
    // Items a, b, c with a count of 2 give "/a/b"; a count of 0 gives the empty text that stands
    // for the root.
    CString key;
    for (unsigned long i = 0; i < count && i < path.GetItemCount(); ++i)
    {
        key += L'/';
        key += path.GetItemText(i);
    }
    return key;
}

// A link counts as existing even when its target is missing. A path that does not convert to a
// file-system name counts as absent.
bool ExistsNoFollow(const CString& path)
{
    std::string fs;
    if (!VCM::ToFileSystemName(path, fs))
        return false;
    struct stat st;
    return ::lstat(fs.c_str(), &st) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CPathFilter

CPathFilter::CPathFilter() {}

CPathFilter::~CPathFilter() {}

// Translates one rule into an extended expression and tells whether it speaks of folders. "*.o"
// becomes "/[^/]*\.o$", which fits an entry at any depth. "/out/" read from the ignore file of
// "/src" becomes "^/src/out/" and is a folder rule. False for an empty rule or one beyond the
// length or wildcard limit; the expression is then left untouched.
bool CPathFilter::BuildExpression(const CString& pattern, const CString& folder,
                                  CString& expression, bool& folderOnly)
{
    folderOnly = false;
    if (pattern.empty() || static_cast<int>(pattern.length()) > MAX_PATTERN_LENGTH)
        return false;
    int wildcards = 0;
    for (const wchar_t c : std::wstring(pattern.wc_str()))
        if (c == L'*' || c == L'?')
            ++wildcards;
    if (wildcards > MAX_PATTERN_WILDCARDS)
        return false;

    // The rule is translated character by character. A backslash counts as a separator, "*" stops
    // at a slash, and square brackets pass through, so a character class in a rule works as one in
    // the expression.
    CString text;
    for (const wchar_t c : std::wstring(pattern.wc_str()))
    {
        switch (c)
        {
        case L'\\':
            text += L'/';
            break;
        case L'*':
            text += L"[^/]*";
            break;
        case L'.':
            text += L"\\.";
            break;
        case L'?':
            text += L'.';
            break;
        case L'{':
        case L'}':
        case L'+':
        case L'(':
        case L')':
            text += L'\\';
            text += c;
            break;
        default:
            text += c;
        }
    }
    // A slash at the start ties the rule to the folder of its ignore file. The folder's own text
    // is quoted, since it is a name and not a pattern, and loses a slash at its end so that the
    // two do not double.
    if (text.StartsWith(L"/"))
    {
        CString base = folder;
        base.Replace(L"\\", L"/");
        if (base.EndsWith(L"/"))
            base.RemoveLast();
        expression = CString(L"^") + QuoteFolder(base) + text;
    }
    else
        expression = CString(L"/") + text;
    // A folder rule gets no "$", so it also fits everything below the folder: "/out/" is found in
    // "a/out/x.o". Other rules must reach the end of the path, so "*.o" does not fit "a.obj".
    if (expression.EndsWith(L"/"))
        folderOnly = true;
    else
        expression += L'$';
    return true;
}

bool CPathFilter::Parse(CString pattern, CString folder, bool& folderOnly)
{
    // The old expression goes first, so a filter whose Parse fails matches nothing instead of
    // keeping its former rule.
    m_pRegEx.reset();
    m_strExpression.clear();
    CString expression;
    if (!BuildExpression(pattern, folder, expression, folderOnly))
        return false;
    m_strExpression = expression;
    auto regex = std::make_unique<wxRegEx>();
    // The toolkit logs a compile failure; the caller reports it its own way.
    wxLogNull quiet;
    if (!regex->Compile(expression, wxRE_EXTENDED))
        return false;
    m_pRegEx = std::move(regex);
    return true;
}

// Tells whether the expression is found anywhere in the path, for include and exclude rules alike;
// which of the two a filter is depends on the list that holds it.
bool CPathFilter::IncludePath(const CString& path) const
{
    return m_pRegEx && m_pRegEx->Matches(path);
}

// ---------------------------------------------------------------------------------------------
// CExcludeFileInfo

CExcludeFileInfo::~CExcludeFileInfo()
{
    Reset();
}

// The lists own their filters, so this deletes them as well as emptying the lists.
void CExcludeFileInfo::Reset()
{
    DestroyAll(m_aFolderInclude);
    DestroyAll(m_aFolderExclude);
    DestroyAll(m_aFileInclude);
    DestroyAll(m_aFileExclude);
}

int CExcludeFileInfo::GetFilterCount() const
{
    return m_aFolderInclude.GetCount() + m_aFolderExclude.GetCount() + m_aFileInclude.GetCount() +
           m_aFileExclude.GetCount();
}

bool CExcludeFileInfo::AddFilter(const CString& pattern, const CString& folder, bool include)
{
    auto filter = std::make_unique<CPathFilter>();
    bool folderOnly = false;
    if (!filter->Parse(pattern, folder, folderOnly))
        return false;
    CArray<CPathFilter*>& list = folderOnly ? (include ? m_aFolderInclude : m_aFolderExclude)
                                            : (include ? m_aFileInclude : m_aFileExclude);
    // Ownership passes to the list only after Add has returned; until then the unique_ptr still
    // frees the filter if Add throws.
    list.Add(filter.get());
    filter.release();
    return true;
}

bool CExcludeFileInfo::AddIncludeFilter(CString pattern, CString folder)
{
    return AddFilter(pattern, folder, true);
}

bool CExcludeFileInfo::AddExcludeFilter(CString pattern, CString folder)
{
    return AddFilter(pattern, folder, false);
}

// Replaces the current rules with those of the file. False means that the file could not be opened
// or its encoding is unknown, and the manager then keeps no set for it. A failure while reading
// still returns true, with the rules gathered up to then.
bool CExcludeFileInfo::GenerateFromFile(const wchar_t* filePath, const wchar_t* folder,
                                        VRM::IConnectionProxyBase* connection)
{
    Reset();
    const CString path(filePath ? filePath : L"");
    const CString base(folder ? folder : L"");
    std::string fs;
    if (!VCM::ToFileSystemName(path, fs) || ::access(fs.c_str(), R_OK) != 0 ||
        !VCM::CheckFileExists(path.wc_str()))
    {
        if (connection)
            connection->DisplayWarningMsg(L"Failed to open ignore file '%s'", path);
        return false;
    }
    VFH::TEncoding encoding = VCM::GetFileEncodingType(path.wc_str(), true, 0, VFH::ENC_UTF8);
    if (encoding == VFH::ENC_UNKNOWN)
    {
        if (connection)
            connection->DisplayWarningMsg(L"Failed to open ignore file '%s'", path);
        return false;
    }
    // The big-endian forms, known by their marks, are read whole and converted here: the file
    // streams convert the little-endian forms only.
    if (encoding == VFH::ENC_UTF16_BE || encoding == VFH::ENC_UTF32_BE)
    {
        std::vector<CString> lines;
        if (!ReadBigEndianLines(fs, encoding == VFH::ENC_UTF16_BE, lines))
        {
            if (connection)
                connection->DisplayWarningMsg(L"Failed to open ignore file '%s'", path);
            return true;
        }
        for (const CString& line : lines)
            AddRuleLine(line, base, connection, path);
        return true;
    }
    // Bytes that are neither a marked Unicode form nor UTF-8 are read as single-byte text, so
    // that no line of a damaged file is lost to a conversion error.
    if (encoding == VFH::ENC_BINARY || encoding == VFH::ENC_SYSTEM)
        encoding = VFH::ENC_ISO8859;
    VFH::CFileReadStream stream;
    stream.Open(path.wc_str(), VFH::STREAM_TEXT);
    stream.SetEncoding(encoding, VFH::ENC_UTF32);
    CString line;
    bool lineEnd = false;
    bool first = true;
    try
    {
        while (stream.ReadLine(line, lineEnd))
        {
            // A stream that keeps its encoding keeps its byte-order mark too: no part of a rule.
            if (first && line.StartsWith(L"\uFEFF"))
                line.Remove(0, 1);
            first = false;
            AddRuleLine(line, base, connection, path);
        }
    }
    catch (EBaseException&)
    {
        // A read error part way keeps the rules read so far.
        if (connection)
            connection->DisplayWarningMsg(L"Failed to open ignore file '%s'", path);
    }
    return true;
}

void CExcludeFileInfo::AddRuleLine(CString line, const CString& folder,
                                   VRM::IConnectionProxyBase* connection, const CString& filePath)
{
    // Trimming comes before the tests, so an indented "#" line is still a comment and the CR of a
    // CRLF line does not become part of the rule.
    line.Trim(true).Trim(false);
    if (line.empty() || line.StartsWith(L"#"))
        return;
    // "!*.h" is an include rule with the pattern "*.h". A lone "!" leaves an empty pattern, which
    // is refused with a warning; a refused rule does not stop the lines after it.
    const bool include = line.StartsWith(L"!");
    const CString pattern = include ? CString(line.Mid(1)) : line;
    if (AddFilter(pattern, folder, include) || !connection)
        return;
    connection->DisplayWarningMsg(include
                                      ? L"Failed to add include filter '%s' from ignore file '%s'"
                                      : L"Failed to add exclude filter '%s' from ignore file '%s'",
                                  pattern, filePath);
}

// Include rules are asked first, so the order of lines in the file does not matter: with "*.log"
// and "!keep.log", in either order, keep.log stays. The result false has two meanings that matched
// tells apart: an include rule fitted, or no rule did and a set further up may decide.
bool CExcludeFileInfo::Decide(const CArray<CPathFilter*>& include,
                              const CArray<CPathFilter*>& exclude, const CString& path,
                              bool& matched)
{
    matched = false;
    for (int i = 0; i < include.GetCount(); ++i)
        if (include[i]->IncludePath(path))
        {
            matched = true;
            return false;
        }
    for (int i = 0; i < exclude.GetCount(); ++i)
        if (exclude[i]->IncludePath(path))
        {
            matched = true;
            return true;
        }
    return false;
}

bool CExcludeFileInfo::ExcludePathForFolder(const CString& path, bool& matched) const
{
    return Decide(m_aFolderInclude, m_aFolderExclude, path, matched);
}

bool CExcludeFileInfo::ExcludePathForFile(const CString& path, bool& matched) const
{
    return Decide(m_aFileInclude, m_aFileExclude, path, matched);
}

bool CExcludeFileInfo::ExcludePath(const wchar_t* path) const
{
    const CString text(path ? path : L"");
    bool matched = false;
    // Only a folder exclusion ends the question here. A folder include rule, like no match at all,
    // leaves the answer to the file rules.
    if (ExcludePathForFolder(text, matched))
        return true;
    return ExcludePathForFile(text, matched);
}

// ---------------------------------------------------------------------------------------------
// CExcludeFileMgr

CExcludeFileMgr::~CExcludeFileMgr()
{
    Reset();
}

void CExcludeFileMgr::Reset()
{
    __POSITION* pos = m_oCache.GetStartPosition();
    while (pos)
    {
        CString key;
        CArray<CExcludeFileInfo*> value;
        m_oCache.GetNextAssoc(pos, key, value);
        // Only the first item belongs to a cache entry; the others are borrowed from the entries
        // of the folders above. Deleting more than the first would free those sets twice. The
        // first may be null, which delete accepts.
        if (value.GetCount() > 0)
            delete value[0];
    }
    m_oCache.RemoveAll();
    m_bLastValid = false;
    // The remembered list points into the sets just deleted, so it has to go together with the
    // cache.
    m_lastInfos.RemoveAll();
}

// Builds the list for the first count items of the path by reading that folder's ignore file and
// appending the list of its parent, down to a count of 0, the root. For a/b/c.txt and a count of 2
// the order is "/a/b", "/a", "". Each level is cached, so sibling folders share the sets above
// them.
CArray<CExcludeFileInfo*> CExcludeFileMgr::GetFolderInfos(const CFilePath& path,
                                                          unsigned long count,
                                                          const CFilePath& root,
                                                          VRM::IConnectionProxyBase* connection)
{
    // The root is part of the key: a workspace with several roots has a folder "" (and maybe
    // others of the same name) in each of them.
    const CString folderText = FolderKey(path, count);
    const CString key = root.GeneratePath() + L'\n' + folderText;
    CArray<CExcludeFileInfo*> value;
    if (m_oCache.Lookup(key, value))
        return value;

    // The folder on disk: the root joined with the items, each refused unless it is a plain
    // name, so that no ignore file is read from outside the root.
    CExcludeFileInfo* own = nullptr;
    CFilePath folder;
    bool placed = count == 0;
    if (count == 0)
        folder = root;
    else
    {
        CFilePath items;
        for (unsigned long i = 0; i < count; ++i)
            items.AddItem(path.GetItemText(i));
        placed = folder.AssignUnderRoot(root, items);
    }
    if (placed)
    {
        const CString diskFolder = folder.GeneratePath();
        // .tnxignore takes precedence, and .gitignore is tried only when no such entry exists. A
        // .tnxignore that exists but cannot be read does not fall back to .gitignore.
        CString candidate = CFilePath::Join(diskFolder, L".tnxignore");
        if (!ExistsNoFollow(candidate))
            candidate = CFilePath::Join(diskFolder, L".gitignore");
        if (ExistsNoFollow(candidate))
        {
            auto info = std::make_unique<CExcludeFileInfo>();
            // The base handed over is the root-relative folder text, not the disk path, so rules
            // tied to the folder are compared with root-relative paths.
            if (info->GenerateFromFile(candidate.wc_str(), folderText.wc_str(), connection))
                own = info.release();
        }
    }
    // Added even when null: the first place is reserved for the folder's own set, and Reset relies
    // on that. Nulls of the parents are left out below.
    value.Add(own);
    if (count > 0)
    {
        CArray<CExcludeFileInfo*> parent = GetFolderInfos(path, count - 1, root, connection);
        for (int i = 0; i < parent.GetCount(); ++i)
            if (parent[i])
                value.Add(parent[i]);
    }
    // A folder without an ignore file is cached too, so the disk is not asked again for it.
    m_oCache.SetAt(key, value);
    return value;
}

CArray<CExcludeFileInfo*> CExcludeFileMgr::GetFileInfos(const CFilePath& path,
                                                        const CFilePath& root,
                                                        VRM::IConnectionProxyBase* connection)
{
    const unsigned long count = path.GetItemCount() > 0 ? path.GetItemCount() - 1 : 0;
    return GetFolderInfos(path, count, root, connection);
}

// Remembers the list of the last folder asked about, which spares building the cache key for files
// of one folder asked in a row. The reference returned is to a member: the next call for another
// folder, or Reset, changes what it shows.
const CArray<CExcludeFileInfo*>&
CExcludeFileMgr::LastFileInfos(const CFilePath& path, const CFilePath& root,
                               VRM::IConnectionProxyBase* connection)
{
    // The last item is the entry itself and is left off; the test keeps an empty path from
    // wrapping the unsigned count below 0.
    const unsigned long count = path.GetItemCount() > 0 ? path.GetItemCount() - 1 : 0;
    // The same folder when the root and the folder's items are the same bytes: the cache's
    // key is made of their texts, which the bytes decode to one way only.
    if (m_bLastValid && m_lastFolder.GetItemCount() == count && root.IsEqualTo(m_lastRoot, true) &&
        path.IsSupersetOf(m_lastFolder, nullptr, false))
        return m_lastInfos;
    // Cleared before the lookup, because an exception there would otherwise leave the old list
    // marked as current.
    m_bLastValid = false;
    m_lastInfos = GetFolderInfos(path, count, root, connection);
    CFilePath folder = path;
    while (folder.GetItemCount() > count)
        folder.RemoveLastItem();
    m_lastFolder = folder;
    m_lastRoot = root;
    m_bLastValid = true;
    return m_lastInfos;
}

bool CExcludeFileMgr::ExcludeFile(const CFilePath& path, const CFilePath& root,
                                  VRM::IConnectionProxyBase* connection)
{
    try
    {
        return DecideFile(path, root, connection);
    }
    catch (EBaseException&)
    {
        // A path whose items do not decode names nothing an ignore file can speak of.
        return false;
    }
}

bool CExcludeFileMgr::DecideFile(const CFilePath& path, const CFilePath& root,
                                 VRM::IConnectionProxyBase* connection)
{
    const CArray<CExcludeFileInfo*>& infos = LastFileInfos(path, root, connection);
    // With no set in the list the path text need not be generated at all.
    bool any = false;
    for (int i = 0; i < infos.GetCount() && !any; ++i)
        any = infos[i] != nullptr;
    if (!any)
        return false; // no ignore file speaks of the folder
    const CString text = path.GeneratePath();
    bool matched = false;
    // Folder rules of all sets come first. With "out/" and "!keep.txt", a/out/keep.txt is excluded
    // here before its include rule is asked. A folder include rule ends this loop, which shuts out
    // the folder rules of sets further up but still lets the file rules below decide.
    for (int i = 0; i < infos.GetCount(); ++i)
    {
        if (!infos[i])
            continue;
        const bool excluded = infos[i]->ExcludePathForFolder(text, matched);
        if (!matched)
            continue;
        if (excluded)
            return true;
        break;
    }
    for (int i = 0; i < infos.GetCount(); ++i)
    {
        if (!infos[i])
            continue;
        const bool excluded = infos[i]->ExcludePathForFile(text, matched);
        if (matched)
            return excluded;
    }
    return false;
}

bool CExcludeFileMgr::ExcludeFolder(const CFilePath& path, const CFilePath& root,
                                    VRM::IConnectionProxyBase* connection)
{
    try
    {
        return DecideFolder(path, root, connection);
    }
    catch (EBaseException&)
    {
        return false;
    }
}

bool CExcludeFileMgr::DecideFolder(const CFilePath& path, const CFilePath& root,
                                   VRM::IConnectionProxyBase* connection)
{
    // The last item is left off here as well, so a folder is judged by the ignore files above it
    // and not by the one inside it.
    const CArray<CExcludeFileInfo*>& infos = LastFileInfos(path, root, connection);
    // Folder expressions end in a slash, so the text needs one too: "/out/" is found in "a/out/"
    // but not in "a/out".
    const CString text = path.GeneratePath() + L"/";
    bool matched = false;
    for (int i = 0; i < infos.GetCount(); ++i)
    {
        if (!infos[i])
            continue;
        const bool excluded = infos[i]->ExcludePathForFolder(text, matched);
        if (matched)
            return excluded;
    }
    return false;
}

} // namespace TARNIX::VRW
