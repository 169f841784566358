#pragma once

// Ignore files of a workspace and the filters compiled from them.
//
// Ignore file: ".tnxignore" in a folder, or, only when nothing of that name exists there,
// ".gitignore"; at most one per folder. Read as text (encoding detected: byte-order mark,
// else UTF-8, else the system encoding), line by line:
//   1. white space is trimmed from both ends; an empty line is skipped;
//   2. a line starting with "#" is a comment;
//   3. a line starting with "!" is an include rule: the rest (untrimmed) is the pattern;
//   4. any other line is an exclude rule, the whole line being the pattern.
// There is no escape character; a backslash is a path separator.
//
// A pattern becomes a POSIX extended expression, searched (not whole-matched) in the tested
// text (root-relative, "/" before every item, a trailing "/" for a tested folder):
//   1. refused: empty, longer than MAX_PATTERN_LENGTH characters, or with more than
//      MAX_PATTERN_WILDCARDS "*" and "?" (ignore files come from the repository);
//   2. rewritten in this order: "\" -> "/", "*" -> "[^/]*", "." -> "\.", "?" -> ".",
//      "{" "}" "+" "(" ")" each get a "\" before them; "[", "]", "^", "$", "|" keep their
//      meaning;
//   3. a pattern starting with "/" is anchored to the ignore file's folder: "^" + folder +
//      pattern, the folder (root-relative, "\" made "/", no trailing "/") with every
//      character of expression syntax quoted, so a folder name matches only itself;
//      any other pattern becomes "/" + pattern, unanchored;
//   4. an expression ending in "/" is a folder rule; any other gets "$" appended;
//   5. it is compiled case-sensitively; one that does not compile is refused.
// A refused rule is reported as "Failed to add include filter '%s' from ignore file '%s'"
// (or "exclude"), the other rules still apply.
//
// Decisions, for the ignore information of the item's folder and then of each folder above,
// nearest first (an element that had no usable file is left out):
//   file:   folder phase: the first element whose folder rules match decides, excluded at
//           once, or included ends the phase; then the file phase: the first element whose
//           file rules match decides; else not excluded;
//   folder: the first element whose folder rules match decides; else not excluded.
// Within one element, include rules are tried before exclude rules.
//
// Cache: one entry per folder (key: the root's text, a line feed, then the folder's
// root-relative text, "" for the root itself, so that the roots of a workspace with several
// keep apart) holding its own
// information (owned; null without a usable file) followed by the non-null entries of the
// folder above (shared). Filled on first use, emptied only by Reset.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMMap.h"
#include "vcm/VCMString.h"

#include <memory>

class wxRegEx;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRW
{

// One rule turned into an expression.
class CPathFilter
{
public:
    // Longest pattern taken, in characters, and most wildcards in one pattern.
    static constexpr int MAX_PATTERN_LENGTH = 1024;
    static constexpr int MAX_PATTERN_WILDCARDS = 64;

    CPathFilter();
    ~CPathFilter();
    CPathFilter(const CPathFilter&) = delete;
    CPathFilter& operator=(const CPathFilter&) = delete;

    // Builds the expression of a pattern from an ignore file in folder (header comment); true
    // when it compiled. folderOnly tells whether it is a folder rule.
    bool Parse(VCM::CString pattern, VCM::CString folder, bool& folderOnly);
    // The expression matches somewhere in path.
    bool IncludePath(const VCM::CString& path) const;
    // The expression text Parse built (empty before it); for diagnostics and tests.
    const VCM::CString& GetExpression() const { return m_strExpression; }
    // The expression a pattern gives; false when it is refused before compiling.
    static bool BuildExpression(const VCM::CString& pattern, const VCM::CString& folder,
                                VCM::CString& expression, bool& folderOnly);

private:
    std::unique_ptr<wxRegEx> m_pRegEx; // the compiled expression; null before Parse succeeds
    VCM::CString m_strExpression;      // its text
};

// The rules of one ignore file.
class CExcludeFileInfo
{
public:
    CExcludeFileInfo() {}
    ~CExcludeFileInfo();
    CExcludeFileInfo(const CExcludeFileInfo&) = delete;
    CExcludeFileInfo& operator=(const CExcludeFileInfo&) = delete;

    bool AddIncludeFilter(VCM::CString pattern, VCM::CString folder);
    bool AddExcludeFilter(VCM::CString pattern, VCM::CString folder);
    // Reads the file's rules (header comment); false when it can't be opened. Warnings go to
    // the connection when one is given.
    bool GenerateFromFile(const wchar_t* filePath, const wchar_t* folder,
                          VRM::IConnectionProxyBase* connection);
    // One line of an ignore file (header comment): nothing for blank and comment lines, else
    // the rule it holds, reported as failed to the connection (when given) with filePath.
    void AddRuleLine(VCM::CString line, const VCM::CString& folder,
                     VRM::IConnectionProxyBase* connection, const VCM::CString& filePath);
    // matched tells whether any rule of the kind matched; the result is the decision.
    bool ExcludePathForFolder(const VCM::CString& path, bool& matched) const;
    bool ExcludePathForFile(const VCM::CString& path, bool& matched) const;
    bool ExcludePath(const wchar_t* path) const;
    void Reset();

    int GetFilterCount() const;

private:
    bool AddFilter(const VCM::CString& pattern, const VCM::CString& folder, bool include);
    static bool Decide(const VCM::CArray<CPathFilter*>& include,
                       const VCM::CArray<CPathFilter*>& exclude, const VCM::CString& path,
                       bool& matched);

    VCM::CArray<CPathFilter*> m_aFolderInclude; // owned, in file order
    VCM::CArray<CPathFilter*> m_aFolderExclude; // owned, in file order
    VCM::CArray<CPathFilter*> m_aFileInclude;   // owned, in file order
    VCM::CArray<CPathFilter*> m_aFileExclude;   // owned, in file order
};

// The ignore files of one workspace, cached per folder.
class CExcludeFileMgr
{
public:
    CExcludeFileMgr() {}
    ~CExcludeFileMgr();
    CExcludeFileMgr(const CExcludeFileMgr&) = delete;
    CExcludeFileMgr& operator=(const CExcludeFileMgr&) = delete;

    // path is the item relative to root, the workspace's root folder on disk. A path whose
    // items do not decode is not excluded.
    bool ExcludeFile(const VCM::CFilePath& path, const VCM::CFilePath& root,
                     VRM::IConnectionProxyBase* connection);
    bool ExcludeFolder(const VCM::CFilePath& path, const VCM::CFilePath& root,
                       VRM::IConnectionProxyBase* connection);
    // The cached information for the folder holding path, built on a miss.
    VCM::CArray<CExcludeFileInfo*> GetFileInfos(const VCM::CFilePath& path,
                                                const VCM::CFilePath& root,
                                                VRM::IConnectionProxyBase* connection);
    void Reset();
    int GetCachedFolderCount() const { return m_oCache.GetCount(); }

private:
    bool DecideFile(const VCM::CFilePath& path, const VCM::CFilePath& root,
                    VRM::IConnectionProxyBase* connection);
    bool DecideFolder(const VCM::CFilePath& path, const VCM::CFilePath& root,
                      VRM::IConnectionProxyBase* connection);
    // The value of the folder made of the first count items of path.
    VCM::CArray<CExcludeFileInfo*> GetFolderInfos(const VCM::CFilePath& path, unsigned long count,
                                                  const VCM::CFilePath& root,
                                                  VRM::IConnectionProxyBase* connection);
    // GetFileInfos's value, kept as the last one asked for: the items of a folder's files
    // meet the folder of the file before them without its key being made again.
    const VCM::CArray<CExcludeFileInfo*>& LastFileInfos(const VCM::CFilePath& path,
                                                        const VCM::CFilePath& root,
                                                        VRM::IConnectionProxyBase* connection);

    VCM::CMap<VCM::CString, VCM::CArray<CExcludeFileInfo*>> m_oCache; // element 0 owned
    // The last folder LastFileInfos was asked for: its root, its items below the root, and its
    // value in m_oCache (valid while m_bLastValid; cleared with the cache by Reset).
    VCM::CFilePath m_lastRoot;
    VCM::CFilePath m_lastFolder;
    VCM::CArray<CExcludeFileInfo*> m_lastInfos;
    bool m_bLastValid = false;
};

} // namespace TARNIX::VRW
