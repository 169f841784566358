#include "vdb/VDBFileJournal.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "tdb/TDBFileOps.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMParallel.h"
#include "vdb/VDBException.h"

namespace TARNIX::VDB
{

using VCM::CString;

namespace
{

const wchar_t* OpName(TFileOpType type)
{
    switch (type)
    {
    case FileOpAdd:
        return L"add";
    case FileOpEdit:
        return L"edit";
    case FileOpDelete:
        return L"delete";
    case FileOpRename:
        return L"rename";
    case FileOpMakeReadonly:
        return L"make read-only";
    case FileOpMakeWriteable:
        return L"make writable";
    case FileOpFolderAdd:
        return L"add folder";
    case FileOpFolderDelete:
        return L"delete folder";
    }
    return L"unknown operation";
}

// The engine command that carries the same step, and its two paths in the order the shared
// steps take them.
TDB::TCommand StepOf(const TFileOp& op, const CString*& first, const CString*& second)
{
    first = &op.m_strPath1;
    second = &op.m_strPath2;
    switch (op.m_eType)
    {
    case FileOpAdd:
        return TDB::cmdFileAdd;
    case FileOpEdit:
        // The journal keeps (target, new content); the step takes (copy, target).
        first = &op.m_strPath2;
        second = &op.m_strPath1;
        return TDB::cmdFileEdit;
    case FileOpDelete:
        return TDB::cmdFileDelete;
    case FileOpRename:
        return TDB::cmdFileRename;
    case FileOpMakeReadonly:
        return TDB::cmdFileReadonly;
    case FileOpMakeWriteable:
        return TDB::cmdFileWriteable;
    case FileOpFolderAdd:
        return TDB::cmdFolderAdd;
    case FileOpFolderDelete:
        return TDB::cmdFolderDelete;
    }
    return TDB::cmdNone;
}

// The path an operation leaves behind on disk when it took effect; empty when it leaves none.
const CString* PathLeftBy(const TFileOp& op)
{
    switch (op.m_eType)
    {
    case FileOpAdd:
    case FileOpEdit:
    case FileOpMakeReadonly:
    case FileOpMakeWriteable:
        return &op.m_strPath1;
    case FileOpRename:
        return &op.m_strPath2;
    default:
        return nullptr;
    }
}

// The n characters at name are an item of their own, spelled as it is stored: ASCII other than
// NUL, no separator ('/', and '\\' where backslash separates too), and not "." or "..".
bool IsPlainAsciiItem(const wchar_t* name, size_t n, bool backslash)
{
    for (size_t i = 0; i < n; ++i)
        if (name[i] <= 0 || name[i] >= 0x80 || name[i] == L'/' || (backslash && name[i] == L'\\'))
            return false;
    return !((n == 1 && name[0] == L'.') || (n == 2 && name[0] == L'.' && name[1] == L'.'));
}

// An operation after `from` deletes the file at path or renames it away.
bool TakenAwayLater(const std::vector<TFileOp>& ops, size_t from, const CString& path)
{
    for (size_t i = from + 1; i < ops.size(); ++i)
    {
        const TFileOp& later = ops[i];
        if ((later.m_eType == FileOpDelete || later.m_eType == FileOpRename) &&
            later.m_strPath1 == path && later.m_strPath2 != path)
            return true;
    }
    return false;
}

// Runs of independent operations at commit. Renames and removals of files in different folders
// do not wait for one another in the kernel, so a long run of them is spread over a few
// threads.
constexpr size_t kParallelRunMin = 64; // shorter runs are performed one by one
constexpr size_t kParallelSlice = 32;  // operations a thread takes at a time, at least

// Finds where a run of operations that may be performed in any order ends. Such a run holds
// only edits, adds and deletes of files (no step meant to create, remove or move a folder, or
// to change a mode; a delete that finds a folder at its name has nothing of the run below it);
// every path in it is named once, is no folder above another path of the run, and lies in a
// folder reached without a link, so no two of its steps can act on the same file or on the
// way to one. Names are compared as a case-insensitive file system compares them. Anything
// it cannot tell for certain ends the run.
class CIndependentRun
{
public:
    // rootNative: the native name of the journal's root (empty: none). The root itself may be
    // reached through a link; every path of a journal with a root is spelled below it.
    explicit CIndependentRun(const std::string& rootNative) : m_strRoot(rootNative)
    {
        char real[PATH_MAX];
        if (!m_strRoot.empty() && ::realpath(m_strRoot.c_str(), real) != nullptr)
            m_strRootReal = real;
        else
            m_strRoot.clear();
    }

    // The end of the run starting at begin (begin itself when ops[begin] cannot be in one).
    size_t Find(const std::vector<TFileOp>& ops, size_t begin)
    {
        // The sets and the folded names of the run before go at once, with their storage.
        m_setFolders.reset();
        m_setPaths.reset();
        m_oArena.reset();
        m_oArena.emplace(m_pFirstBlock.get(), kFirstBlock);
        m_setPaths.emplace(&*m_oArena);
        m_setFolders.emplace(&*m_oArena);
        m_mapFolders.clear(); // the steps before may have changed folders
        m_strLastFolder.clear();
        m_sNotedFolder = std::string_view();
        size_t end = begin;
        while (end < ops.size() && Admit(ops[end]))
            ++end;
        return end;
    }

private:
    // A folded name with its hash, worked out once for all the look-ups of the name.
    struct TName
    {
        std::string_view m_sView; // into the arena
        size_t m_nHash;           // std::hash of m_sView
    };
    struct TNameHash
    {
        size_t operator()(const TName& name) const noexcept { return name.m_nHash; }
    };
    struct TNameEqual
    {
        bool operator()(const TName& a, const TName& b) const noexcept
        {
            return a.m_sView == b.m_sView;
        }
    };
    static TName Named(std::string_view view)
    {
        return TName{view, std::hash<std::string_view>()(view)};
    }
    using TNameSet = std::pmr::unordered_set<TName, TNameHash, TNameEqual>;

    bool Admit(const TFileOp& op)
    {
        if (op.m_eType != FileOpEdit && op.m_eType != FileOpAdd && op.m_eType != FileOpDelete)
            return false;
        const std::string_view first = Fold(op.m_strPath1);
        if (first.empty())
            return false;
        const TName firstName = Named(first);
        // In the folder of the path noted last (the paths of a commit mostly come folder by
        // folder), the folder and those above it are known to be noted as folders.
        const size_t firstSlash = first.rfind('/');
        const std::string_view firstFolder = firstSlash == std::string_view::npos || firstSlash == 0
                                                 ? std::string_view()
                                                 : first.substr(0, firstSlash);
        const bool noted = !firstFolder.empty() && firstFolder == m_sNotedFolder;
        if (!Independent(firstName, noted))
            return false;
        if (op.m_eType != FileOpEdit)
        {
            Note(firstName, noted);
            m_sNotedFolder = firstFolder;
            return true;
        }
        bool beside = false;
        const std::string_view second = FoldBeside(op.m_strPath1, first, op.m_strPath2, beside);
        if (second.empty() || second == first)
            return false;
        const TName secondName = Named(second);
        // Beside the first path, the second has the folders above it that Independent has just
        // found free of the run's paths, with the sets unchanged since, and that Note(first)
        // notes: only its own name is left to look up and to note.
        if (beside ? m_setPaths->count(secondName) != 0 || m_setFolders->count(secondName) != 0
                   : !Independent(secondName))
            return false;
        Note(firstName, noted);
        m_sNotedFolder = firstFolder;
        if (beside)
            m_setPaths->insert(secondName);
        else
            Note(secondName);
        return true;
    }

    // Fold for the second path of an edit, called right after Fold(first) gave folded: where
    // both have the same folder text in ASCII, which Fold took as it stands, and the second's
    // name is ASCII other than NUL and "/", the folder's folded text is taken from the first
    // and only the name is folded; beside then tells so. Otherwise Fold(second).
    std::string_view FoldBeside(const VCM::CString& first, std::string_view folded,
                                const VCM::CString& second, bool& beside)
    {
        beside = false;
        const size_t slash = folded.rfind('/');
        const wchar_t* const a = first.wc_str();
        const wchar_t* const b = second.wc_str();
        const size_t length = second.length();
        if (!m_bLastAscii || folded.size() != first.length() || slash == std::string_view::npos ||
            length <= slash + 1 || std::wmemcmp(a, b, slash + 1) != 0)
            return Fold(second);
        if (!IsPlainAsciiItem(b + slash + 1, length - slash - 1, false))
            return Fold(second);
        // The folder is the first's, which IsNamed has just found plain.
        char* const out = static_cast<char*>(m_oArena->allocate(length + 1, 1));
        std::copy(folded.begin(), folded.begin() + static_cast<std::ptrdiff_t>(slash + 1), out);
        for (size_t i = slash + 1; i < length; ++i)
        {
            const char c = static_cast<char>(b[i]);
            out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        beside = true;
        return std::string_view(out, length);
    }

    // The folded native name of path, kept for the run; empty when it cannot be had or the
    // path's folder is not reached as spelled.
    std::string_view Fold(const VCM::CString& path)
    {
        // A path of ASCII other than NUL (nearly every one) has itself as its native name;
        // that and its folded form are made in one pass, without an early exit so that the
        // compiler runs it many characters at a time. Any other path is made over them.
        const wchar_t* const text = path.wc_str();
        const size_t length = path.length();
        m_bLastAscii = false;
        std::string& native = m_strNative;
        native.resize(length);
        char* const out = &native[0];
        char* const folded = static_cast<char*>(m_oArena->allocate(length + 1, 1));
        unsigned int outside = 0; // nonzero once a character is NUL or not ASCII
        for (size_t i = 0; i < length; ++i)
        {
            const auto code = static_cast<std::uint32_t>(text[i]);
            outside |= static_cast<unsigned int>(code - 1u >= 0x7Fu);
            const char c = static_cast<char>(code);
            out[i] = c;
            folded[i] = static_cast<char>(c + (c >= 'A' && c <= 'Z' ? 'a' - 'A' : 0));
        }
        if (outside != 0)
            return FoldOther(path);
        if (!IsNamed(native))
            return {};
        m_bLastAscii = true;
        return std::string_view(folded, length);
    }

    // Fold for a path that is not plain ASCII.
    std::string_view FoldOther(const VCM::CString& path)
    {
        std::string& native = m_strNative;
        if (!VCM::ToFileSystemName(path, native) || !IsNamed(native))
            return {};
        bool ascii = true;
        for (char& c : native)
        {
            if (static_cast<unsigned char>(c) >= 0x80)
                ascii = false;
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        if (!ascii && !VCM::ToFileSystemName(path.Lower(), native))
            return {};
        char* const kept = static_cast<char*>(m_oArena->allocate(native.size() + 1, 1));
        std::copy(native.begin(), native.end(), kept);
        return std::string_view(kept, native.size());
    }

    // The native path is absolute, names an item (not "." or "..") and lies in a folder
    // reached as spelled.
    bool IsNamed(const std::string& native)
    {
        if (native.size() < 2 || native[0] != '/')
            return false;
        const size_t slash = native.rfind('/');
        const std::string_view name = std::string_view(native).substr(slash + 1);
        return !name.empty() && name != "." && name != ".." &&
               IsPlainFolder(std::string_view(native).substr(0, slash));
    }

    // The folder exists and its path, as given, is its real one: no link, "." or ".." on the
    // way. Asked once per folder of a run; the paths of a commit mostly come folder by folder.
    bool IsPlainFolder(std::string_view folder)
    {
        if (folder.empty())
            return false;
        if (folder == m_strLastFolder)
            return m_bLastPlain;
        m_strLastFolder.assign(folder.data(), folder.size());
        const auto known = m_mapFolders.find(m_strLastFolder);
        if (known != m_mapFolders.end())
            return m_bLastPlain = known->second;
        char real[PATH_MAX];
        m_bLastPlain = false;
        if (::realpath(m_strLastFolder.c_str(), real) != nullptr)
        {
            const std::string_view resolved(real);
            const bool belowRoot =
                !m_strRoot.empty() && folder.substr(0, m_strRoot.size()) == m_strRoot &&
                (folder.size() == m_strRoot.size() || folder[m_strRoot.size()] == '/');
            // Below the root only the part after it must be free of links, "." and "..".
            m_bLastPlain = belowRoot ? resolved.substr(0, m_strRootReal.size()) == m_strRootReal &&
                                           resolved.substr(m_strRootReal.size()) ==
                                               folder.substr(m_strRoot.size())
                                     : resolved == folder;
        }
        m_mapFolders.emplace(m_strLastFolder, m_bLastPlain);
        return m_bLastPlain;
    }

    // Neither the path nor a folder above it is a path of the run, and the path is no folder
    // above one. noted: the path's folder is known to be in m_setFolders. That set holds every
    // folder above one it holds (Note adds them), and no path of the run is also one of its
    // folders (each is refused here when it is), so nothing above the path is then a path of
    // the run.
    bool Independent(const TName& name, bool noted = false) const
    {
        if (m_setPaths->count(name) || m_setFolders->count(name))
            return false;
        if (noted)
            return true;
        const std::string_view path = name.m_sView;
        for (size_t slash = path.rfind('/'); slash != 0 && slash != std::string_view::npos;
             slash = path.rfind('/', slash - 1))
        {
            const TName folder = Named(path.substr(0, slash));
            if (m_setPaths->count(folder))
                return false;
            if (m_setFolders->count(folder))
                break; // it and the folders above it were checked when it was noted
        }
        return true;
    }

    // noted as for Independent: the folders above the path are in m_setFolders already.
    void Note(const TName& name, bool noted = false)
    {
        m_setPaths->insert(name);
        if (noted)
            return;
        const std::string_view path = name.m_sView;
        for (size_t slash = path.rfind('/'); slash != 0 && slash != std::string_view::npos;
             slash = path.rfind('/', slash - 1))
            if (!m_setFolders->insert(Named(path.substr(0, slash))).second)
                break;
    }

    // The run's folded paths and the two sets of names into them live in the arena, which
    // starts in the first block and goes whole when the next run is looked for. The block is
    // on the heap: a large frame would hide the callers from a profiler's copy of the stack.
    static constexpr size_t kFirstBlock = 16384;
    std::unique_ptr<char[]> m_pFirstBlock{new char[kFirstBlock]};
    std::optional<std::pmr::monotonic_buffer_resource> m_oArena;
    std::optional<TNameSet> m_setPaths;                 // the run's paths, folded
    std::optional<TNameSet> m_setFolders;               // every folder above one of them
    std::unordered_map<std::string, bool> m_mapFolders; // IsPlainFolder's answers
    std::string m_strNative;                            // the native name Fold worked on last
    bool m_bLastAscii = false;   // Fold's last answer was its path as it stands, folded
    std::string m_strRoot;       // the root's native name as the paths spell it; empty: none
    std::string m_strRootReal;   // its real path
    std::string m_strLastFolder; // the folder IsPlainFolder answered last; empty: none
    bool m_bLastPlain = false;   // its answer
    // The folded folder of the first path of the operation noted last, into the arena; it is
    // in m_setFolders. Empty: none in this run (or that path had no folder but the root).
    std::string_view m_sNotedFolder;
};

// The steps of one run, spread over the shared threads; each keeps its own outcome.
class CParallelSteps final : public VCM::IParallelWork
{
public:
    CParallelSteps(const CFileJournal& journal, const TFileOp* ops, size_t count,
                   TDB::FileOps::CReleasedFiles& released)
        : m_oJournal(journal), m_pOps(ops), m_aErrors(count), m_aFailed(count, 0),
          m_oReleased(released)
    {
    }

    void Run(size_t begin, size_t end) override
    {
        VCM::CCheckedFolders folders; // this thread's, for its slice
        for (size_t i = begin; i < end; ++i)
        {
            try
            {
                m_aFailed[i] =
                    !m_oJournal.PerformCommitOp(m_pOps[i], m_aErrors[i], &m_oReleased, &folders);
            }
            catch (const std::exception&)
            {
                m_aFailed[i] = 1;
                m_aErrors[i] = L"Failed to perform a file operation (out of memory)";
            }
        }
    }

    // The failures in recording order, as the steps one by one would have given them.
    void AppendFailures(CString& failures) const
    {
        for (size_t i = 0; i < m_aFailed.size(); ++i)
            if (m_aFailed[i])
                failures += m_aErrors[i] + L"\n";
    }

private:
    const CFileJournal& m_oJournal;
    const TFileOp* m_pOps;                     // the run's first operation
    std::vector<CString> m_aErrors;            // per operation of the run
    std::vector<char> m_aFailed;               // per operation; char, as threads write apart
    TDB::FileOps::CReleasedFiles& m_oReleased; // frees what the renames replace
};

} // namespace

CFileJournal::CFileJournal(const VCM::CFilePath& root) : m_oRoot(root) {}

bool CFileJournal::IsPathAllowed(const CString& path, bool forWrite) const
{
    return TDB::FileOps::IsPathAllowed(m_oRoot, path, forWrite);
}

void CFileJournal::Record(const TFileOp& op)
{
    CheckRecordable(op);
    Append(TFileOp(op));
}

bool CFileJournal::IsRecordable(const CString& path, VCM::CFilePath& parsed) const
{
    if (m_oRoot.GetItemCount() == 0)
        return !path.empty();
    try
    {
        if (!parsed.Parse(path))
            return false;
    }
    catch (const EBaseException&)
    {
        return false;
    }
    return TDB::FileOps::IsParsedPathAllowed(m_oRoot, path, parsed, false);
}

bool CFileJournal::IsRecordableBeside(const CString& first, unsigned long items,
                                      const CString& second) const
{
    // The name of first starts after its last separator; the items before it are the folder's.
    const wchar_t* const a = first.wc_str();
    const wchar_t* const b = second.wc_str();
    const size_t lengthA = first.length();
    const size_t lengthB = second.length();
    size_t name = lengthA;
    while (name > 0 && a[name - 1] != L'/' && a[name - 1] != L'\\')
        --name;
    // first read as its folder's items and one more (its name starts with no NUL, which
    // would end its text there); the root's items lie in the folder.
    if (name == 0 || name == lengthA || a[name] == L'\0' || lengthB <= name ||
        lengthB - name > VCM::CFilePath::kMaxItemChars || items <= m_oRoot.GetItemCount())
        return false;
    // The same folder text, through the separator, without a NUL that would end it early.
    if (std::wmemcmp(a, b, name) != 0 || std::wmemchr(a, L'\0', name) != nullptr)
        return false;
    // A name of ASCII other than NUL and separators: its own item, as Parse stores it.
    const size_t n = lengthB - name;
    if (!IsPlainAsciiItem(b + name, n, true))
        return false;
    // A drive as the first item below the root is left to the full check, which refuses it.
    return !(items == m_oRoot.GetItemCount() + 1 && n >= 2 && b[name + 1] == L':');
}

void CFileJournal::CheckRecordable(const TFileOp& op) const
{
    bool two = op.m_eType == FileOpEdit || op.m_eType == FileOpRename;
    const bool rooted = m_oRoot.GetItemCount() != 0;
    VCM::CFilePath first, second;
    // The first path mostly lies beside the first path checked before (the operations of a
    // commit come folder by folder), and the second path of an edit beside the first (its new
    // content is written next to the file it replaces): only the name is left to look at then.
    unsigned long firstItems = 0; // the items of the first path, when there is a root
    bool recordable = op.m_eType <= FileOpFolderDelete;
    if (recordable && rooted && m_nLastFirstItems != 0 &&
        IsRecordableBeside(m_strLastFirst, m_nLastFirstItems, op.m_strPath1))
        firstItems = m_nLastFirstItems;
    else if (recordable && IsRecordable(op.m_strPath1, first))
        firstItems = first.GetItemCount();
    else
        recordable = false;
    if (recordable && rooted)
    {
        // What the next check may take its first path beside.
        m_strLastFirst = op.m_strPath1;
        m_nLastFirstItems = firstItems;
    }
    if (!recordable ||
        (two && !(rooted && IsRecordableBeside(op.m_strPath1, firstItems, op.m_strPath2)) &&
         !IsRecordable(op.m_strPath2, second)))
    {
        CString text;
        text.DoFormatUnicode(L"File operation '%s' on '%s' refused: the path is not inside "
                             L"the workspace",
                             OpName(op.m_eType), op.m_strPath1);
        throw EDatabaseError(CString(L"<none>"), text);
    }
}

bool CFileJournal::PerformCommitOp(const TFileOp& op, CString& error,
                                   TDB::FileOps::CReleasedFiles* released,
                                   VCM::CCheckedFolders* folders) const
{
    const CString *first = nullptr, *second = nullptr;
    TDB::TCommand step = StepOf(op, first, second);
    if (step == TDB::cmdNone)
    {
        error.DoFormatUnicode(L"unknown file operation %u", static_cast<unsigned>(op.m_eType));
        return false;
    }
    return TDB::FileOps::CarryOut(m_oRoot, step, *first, *second, &error, released, folders);
}

CString CFileJournal::SyncNewContents(TDB::FileOps::CContentSyncer* syncer) const
{
    CString failures;
    if (syncer)
    {
        std::vector<const CString*> contents;
        contents.reserve(m_aoOps.size());
        for (const TFileOp& op : m_aoOps)
            if (op.m_eType == FileOpEdit)
                contents.push_back(&op.m_strPath2);
        syncer->Finish(contents, &failures);
        return failures;
    }
    std::vector<CString> contents;
    for (const TFileOp& op : m_aoOps)
        if (op.m_eType == FileOpEdit)
            contents.push_back(op.m_strPath2);
    TDB::FileOps::SyncContents(m_oRoot, contents, &failures);
    return failures;
}

bool CFileJournal::PerformAbortOp(const TFileOp& op, CString& error) const
{
    const CString *first = nullptr, *second = nullptr;
    TDB::TCommand step = StepOf(op, first, second);
    if (step == TDB::cmdFolderAdd)
    {
        // An added folder goes only when empty; one that holds anything stays as it is, which
        // is no failure of the abort.
        TDB::FileOps::Undo(m_oRoot, step, *first, nullptr);
        return true;
    }
    return TDB::FileOps::Undo(m_oRoot, step, *first, &error);
}

CString CFileJournal::PerformCommit() const
{
    CString failures;
    // What the steps replace or delete is freed while the caller goes on: on a file system
    // that trims the freed blocks at once, that takes longer than the steps themselves.
    TDB::FileOps::CReleasedFiles& released = TDB::FileOps::CReleasedFiles::Shared();
    std::string rootNative;
    if (m_oRoot.GetItemCount() == 0 || !VCM::ToFileSystemName(m_oRoot.GeneratePath(), rootNative))
        rootNative.clear();
    CIndependentRun runs(rootNative);
    VCM::CCheckedFolders folders; // for the operations performed one by one
    for (size_t i = 0; i < m_aoOps.size();)
    {
        // Every operation before a run has finished before it starts, and the run has finished
        // before the next one starts: the order holds wherever two steps could meet. A crash
        // inside a run leaves some of its steps done; the replay from the stored journal
        // counts them as done and performs the rest.
        const size_t end = m_aoOps.size() - i >= kParallelRunMin ? runs.Find(m_aoOps, i) : i;
        if (end - i >= kParallelRunMin)
        {
            CParallelSteps steps(*this, &m_aoOps[i], end - i, released);
            // Large slices: threads that work far apart in the run work in different folders,
            // whose renames do not wait for each other.
            VCM::ParallelFor(end - i, std::max(kParallelSlice, (end - i) / 64), kParallelRunMin,
                             steps);
            steps.AppendFailures(failures);
            i = end;
            continue;
        }
        // A short run goes one by one, and the search starts again after it.
        for (const size_t last = std::max(end, i + 1); i < last; ++i)
        {
            CString error;
            if (!PerformCommitOp(m_aoOps[i], error, &released, &folders))
                failures += error + L"\n";
        }
    }
    return failures;
}

CString CFileJournal::PerformReplay(const std::vector<TFileOp>& ops) const
{
    CString failures;
    TDB::FileOps::CReleasedFiles released;
    VCM::CCheckedFolders folders;
    for (size_t i = 0; i < ops.size(); ++i)
    {
        CString error;
        if (PerformCommitOp(ops[i], error, &released, &folders))
            continue;
        const CString* left = PathLeftBy(ops[i]);
        if (left && !TDB::FileOps::Exists(*left) && IsPathAllowed(*left, true) &&
            TakenAwayLater(ops, i, *left))
            continue;
        failures += error + L"\n";
    }
    return failures;
}

CString CFileJournal::PerformAbort() const
{
    CString failures;
    for (auto it = m_aoOps.rbegin(); it != m_aoOps.rend(); ++it)
    {
        CString error;
        if (!PerformAbortOp(*it, error))
            failures += error + L"\n";
    }
    return failures;
}

CTransactionPeerJournaled::CTransactionPeerJournaled(const VCM::CFilePath& root)
    : m_oJournal(root), m_oSyncer(root)
{
}

void CTransactionPeerJournaled::Commit(bool deferWrites, VRM::CProgressHelper* progress,
                                       CCommitFunctor* functor)
{
    CommitPhase1(deferWrites, progress, functor);
    CommitPhase2(deferWrites, progress, functor);
}

void CTransactionPeerJournaled::CommitPhase1(bool deferWrites, VRM::CProgressHelper*,
                                             CCommitFunctor*)
{
    if (m_eState == StateFinished)
        throw EDatabaseError(CString(L"<none>"), CString(L"The transaction has already ended"));
    if (m_eState == StateOpen)
    {
        // The journal may rename a new content over its file only once that content is on
        // the device: a crash after the records are committed completes the renames from
        // the stored journal, whatever the new contents hold then.
        const CString failures = m_oJournal.SyncNewContents(&m_oSyncer);
        if (!failures.empty())
            throw EDatabaseError(CString(L"<none>"),
                                 CString(L"The changes were not committed: new file contents "
                                         L"did not reach the disk:\n") +
                                     failures);
        CommitDatabase(deferWrites);
        m_eState = StateDatabaseCommitted;
    }
}

void CTransactionPeerJournaled::CommitPhase2(bool deferWrites, VRM::CProgressHelper* progress,
                                             CCommitFunctor* functor)
{
    CommitPhase1(deferWrites, progress, functor);
    FinishCommit(deferWrites, functor);
}

void CTransactionPeerJournaled::FinishCommit(bool deferWrites, CCommitFunctor* functor)
{
    CString failures = m_oJournal.PerformCommit();
    m_eState = StateFinished;
    m_oJournal.Clear();
    // Every operation ran once; a failure is the caller's to act on, not the next open's.
    ForgetStoredFileOps();
    ReleaseTransaction(deferWrites);
    if (functor)
        functor->OnCommitted();
    if (!failures.empty())
        throw EFileJournalError(CString(L"The changes were committed, but file operations "
                                        L"failed:\n") +
                                failures);
}

void CTransactionPeerJournaled::Abort()
{
    if (m_eState == StateFinished)
        return;
    if (m_eState == StateDatabaseCommitted)
    {
        FinishCommit(false, nullptr);
        return;
    }
    m_eState = StateFinished;
    m_oSyncer.Forget();
    CString failures;
    try
    {
        RollbackDatabase();
    }
    catch (...)
    {
        m_oJournal.PerformAbort();
        m_oJournal.Clear();
        throw;
    }
    failures = m_oJournal.PerformAbort();
    m_oJournal.Clear();
    if (!failures.empty())
        throw EFileJournalError(CString(L"The changes were rolled back, but file operations "
                                        L"could not be undone:\n") +
                                failures);
}

void CTransactionPeerJournaled::RecordOp(TFileOpType type, const CString& path1,
                                         const CString& path2)
{
    if (m_eState != StateOpen)
        throw EDatabaseError(CString(L"<none>"),
                             CString(L"File operations can't be added after the commit began"));
    TFileOp op{type, path1, path2};
    m_oJournal.CheckRecordable(op); // refused before the engine stores it
    StoreFileOp(op);
    m_oJournal.Append(std::move(op));
    if (type == FileOpEdit)
        m_oSyncer.Add(path2, true); // the check above found it below the root
}

void CTransactionPeerJournaled::FileAdd(const CString& path)
{
    RecordOp(FileOpAdd, path, CString());
}

void CTransactionPeerJournaled::FileEdit(const CString& path, const CString& newContent)
{
    RecordOp(FileOpEdit, path, newContent);
}

void CTransactionPeerJournaled::FileDelete(const CString& path)
{
    RecordOp(FileOpDelete, path, CString());
}

void CTransactionPeerJournaled::FileRename(const CString& from, const CString& to)
{
    RecordOp(FileOpRename, from, to);
}

void CTransactionPeerJournaled::FileMakeReadonly(const CString& path)
{
    RecordOp(FileOpMakeReadonly, path, CString());
}

void CTransactionPeerJournaled::FileMakeWriteable(const CString& path)
{
    RecordOp(FileOpMakeWriteable, path, CString());
}

void CTransactionPeerJournaled::FolderAdd(const CString& path)
{
    RecordOp(FileOpFolderAdd, path, CString());
}

void CTransactionPeerJournaled::FolderDelete(const CString& path)
{
    RecordOp(FileOpFolderDelete, path, CString());
}

} // namespace TARNIX::VDB
