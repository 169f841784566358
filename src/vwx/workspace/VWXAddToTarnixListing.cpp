/*
 * Walks a local folder for the import and decides whether a typed folder may be imported at all.
 * CheckImportFolder judges the text first. ListFolderForImport then resolves the workspace roots,
 * hands them to a TWalker and lets it fill the caller's listing by recursion. The walker keeps the
 * path arrays and their hidden flags in step, and one entry counter and cancel flag serve the
 * whole recursion. Text passes between the program's strings and the file system's bytes through
 * two small converters, and folder comparisons use resolved paths, so that two spellings of one
 * folder match.
 */
#include "vwxworkspace/VWXAddToTarnixListing.h"

#include "vcm/VCMException.h"

#include <wx/filename.h>
#include <wx/string.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>

namespace TARNIX::VWX
{

namespace
{

// A conversion without data gives an empty string, because building a std::string from a null
// pointer is undefined.
std::string ListingFsText(const VCM::CString& text)
{
    const wxCharBuffer buffer = text.fn_str();
    return buffer.data() ? std::string(buffer.data()) : std::string();
}

VCM::CString ListingFromFs(const std::string& text)
{
    return VCM::CString(wxString(text.c_str(), *wxConvFileName));
}

// A parse that throws counts as a plain refusal, so one odd name on disk is reported as skipped
// and does not end the whole walk.
bool ParseListingPath(const VCM::CString& text, VCM::CFilePath& path)
{
    try
    {
        return path.Parse(text.wc_str(), -1, false);
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

// The case is ignored, so ".Tarnix" matches too. The lambda takes an unsigned char because tolower
// is undefined for negative values other than EOF, which bytes above 127 can be.
bool IsListingDatabaseFolder(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == ".tarnix" || lower == "_tarnix";
}

// A path that realpath cannot resolve, such as one that does not exist, comes back as it was given
// and is then compared in that form.
std::string ResolvedListingPath(const std::string& fs)
{
    char buffer[PATH_MAX];
    if (::realpath(fs.c_str(), buffer))
        return buffer;
    return fs;
}

struct TWalker
{
    TImportListing& m_rListing;
    std::set<std::string> m_setRoots; // resolved workspace roots
    const std::function<bool()>& m_fCancelled;
    int m_nSeen = 0; // entries looked at, for the cancel question

    bool Cancelled()
    {
        if (m_rListing.m_bCancelled)
            return true;
        // The question is put at every 64th entry over all levels together: with 200 entries it is
        // asked at 64, 128 and 192. Once the answer is yes, the flag in the listing makes every
        // level of the recursion stop.
        if (m_fCancelled && (++m_nSeen % 64) == 0 && m_fCancelled())
            m_rListing.m_bCancelled = true;
        return m_rListing.m_bCancelled;
    }

    bool IsWorkspaceRoot(const std::string& fs) const
    {
        if (m_setRoots.count(ResolvedListingPath(fs)))
            return true;
        struct stat st;
        return ::lstat((fs + "/.tarnix").c_str(), &st) == 0 ||
               ::lstat((fs + "/_tarnix").c_str(), &st) == 0;
    }

    // Lists the folder's items; returns whether anything was listed below it.
    bool Walk(const std::string& fs, bool hidden)
    {
        DIR* dir = ::opendir(fs.c_str());
        if (!dir)
        {
            m_rListing.m_aSkipped.Add(ListingFromFs(fs));
            return false;
        }
        // The names are read in full and the directory closed before any recursion, so a deep tree
        // does not hold one open directory per level. Sorting then gives a fixed order, which
        // readdir does not promise.
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        bool any = false;
        for (const std::string& name : names)
        {
            if (Cancelled())
                return any;
            if (IsListingDatabaseFolder(name))
                continue;
            const std::string child = fs + "/" + name;
            // The mark is inherited: below ".config" a file "a.txt" counts as hidden although its
            // own name has no dot.
            const bool childHidden = hidden || name[0] == '.';
            struct stat st;
            if (::lstat(child.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
            {
                if (IsWorkspaceRoot(child))
                {
                    m_rListing.m_aSkipped.Add(ListingFromFs(child));
                    continue;
                }
                // The folder goes before what is below it.
                const int at = m_rListing.m_aFolders.GetCount();
                // The folder is added before it is known whether it holds anything, which keeps
                // parents first. If the walk below finds nothing, the list is cut back to its old
                // length: with 3 folders listed, at is 3, the new one gets index 3, and the loop
                // removes entries until 3 are left, in both arrays.
                VCM::CFilePath path;
                const bool parsed = ParseListingPath(ListingFromFs(child), path);
                if (parsed)
                {
                    m_rListing.m_aFolders.Add(path);
                    m_rListing.m_aHiddenFolders.push_back(childHidden);
                }
                const bool below = Walk(child, childHidden);
                if (parsed && !below)
                {
                    // A folder without any file below it is not offered.
                    while (m_rListing.m_aFolders.GetCount() > at)
                    {
                        m_rListing.m_aFolders.RemoveAt(m_rListing.m_aFolders.GetCount() - 1);
                        m_rListing.m_aHiddenFolders.pop_back();
                    }
                }
                any |= below;
            }
            else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            {
                VCM::CFilePath path;
                if (!ParseListingPath(ListingFromFs(child), path))
                {
                    m_rListing.m_aSkipped.Add(ListingFromFs(child));
                    continue;
                }
                m_rListing.m_aFiles.Add(path);
                m_rListing.m_aHiddenFiles.push_back(childHidden);
                any = true;
            }
        }
        return any;
    }
};

} // namespace

VCM::CFilePath ResolveFolder(const VCM::CFilePath& folder)
{
    VCM::CFilePath resolved;
    if (ParseListingPath(ListingFromFs(ResolvedListingPath(ListingFsText(folder.GeneratePath()))),
                         resolved))
        return resolved;
    return folder;
}

void ListFolderForImport(const VCM::CFilePath& folder, const std::vector<VCM::CFilePath>& roots,
                         TImportListing& listing, const std::function<bool()>& cancelled)
{
    TWalker walker{listing, {}, cancelled};
    for (const VCM::CFilePath& root : roots)
        walker.m_setRoots.insert(ResolvedListingPath(ListingFsText(root.GeneratePath())));
    std::string fs = ListingFsText(folder.GeneratePath());
    while (fs.size() > 1 && fs.back() == '/')
        fs.pop_back();
    // The start folder counts as not hidden even when its own path has a dotted name in it.
    walker.Walk(fs, false);
}

TImportFolderProblem CheckImportFolder(const VCM::CString& text,
                                       const std::vector<VCM::CFilePath>& roots,
                                       VCM::CFilePath* resolvedOut)
{
    VCM::CFilePath typed;
    const VCM::CString trimmed = VCM::CString(text).Strip(wxString::both);
    if (trimmed.empty() || !wxFileName::IsPathSeparator(trimmed[0]))
        return IMPORT_FOLDER_MISSING;
    // Text made of slashes alone, such as "//", is answered as the root before it gets to the
    // parser.
    if (trimmed.find_first_not_of(L"/") == VCM::CString::npos)
        return IMPORT_FOLDER_HOME_OR_ROOT;
    if (!ParseListingPath(trimmed, typed))
        return IMPORT_FOLDER_MISSING;
    struct stat st;
    const std::string fs = ListingFsText(typed.GeneratePath());
    // Here stat follows links, so a link to a folder is accepted as the start folder, while the
    // walk treats links below it as files.
    if (::stat(fs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return IMPORT_FOLDER_MISSING;
    const VCM::CFilePath resolved = ResolveFolder(typed);
    // The resolved path is handed out before the last checks, so the caller has it for the home
    // and workspace answers too; for a missing folder it stays untouched.
    if (resolvedOut)
        *resolvedOut = resolved;
    const std::string real = ListingFsText(resolved.GeneratePath());
    const char* home = std::getenv("HOME");
    if (real == "/" || (home && *home && real == ResolvedListingPath(home)))
        return IMPORT_FOLDER_HOME_OR_ROOT;
    for (const VCM::CFilePath& root : roots)
    {
        const VCM::CFilePath resolvedRoot = ResolveFolder(root);
        if (resolvedRoot.GetItemCount() > 0 && resolved.IsSupersetOf(resolvedRoot, nullptr, false))
            return IMPORT_FOLDER_IN_WORKSPACE;
    }
    return IMPORT_FOLDER_OK;
}

} // namespace TARNIX::VWX
