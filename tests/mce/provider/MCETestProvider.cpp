// The test converter plug-in: a provider that reads a small history from a folder of plain
// files ("history.txt" and the contents in "files/") and writes the contents of each prepared
// changeset into the stream's root folder.

#include "mce/MCEProvider.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using TARNIX::MCE::CProvider;
using TARNIX::MCE::TProviderProperty;
using TARNIX::VCM::CFilePath;
using TARNIX::VCM::CString;

// One file action of a changeset. The path is joined to the stream's root with the "/" of
// std::filesystem, which drops the left side when the right side is absolute, so it has to be
// relative.
struct TItem
{
    unsigned int m_nKind;
    std::string m_strPath;
    std::string m_strContent; // file under files/; empty for a delete
};

// One changeset with its items in the order of history.txt. That order matters, because both
// PrepareChange and GetInitialFiles replay the items one after the other.
struct TChange
{
    unsigned int m_nID;
    unsigned int m_nStream;
    long long m_nTime;
    std::string m_strUser;
    std::string m_strDescription;
    std::vector<TItem> m_aItems;
};

struct TStream
{
    unsigned int m_nID, m_nParent, m_nBranch;
    std::string m_strPath, m_strSource, m_strName;
};

CFilePath PathOf(const std::string& text)
{
    CFilePath path;
    path.Parse(CString(text.c_str(), wxConvUTF8));
    return path;
}

// The empty wide literal in front of TARNIX_TEST_HISTORY_DIR joins with the narrow one from the
// macro and makes the whole text wide. The same macro serves as a narrow string for m_strFolder.
const TProviderProperty kProperties[] = {
    {L"History folder", L"folder", L"" TARNIX_TEST_HISTORY_DIR,
     TARNIX::MCE::PROVIDER_PROPERTY_FILE},
    {L"Log file", L"log", L"", TARNIX::MCE::PROVIDER_PROPERTY_FILE},
    {L"Synchronise new streams", L"sync", L"", TARNIX::MCE::PROVIDER_PROPERTY_BOOL},
    {L"Check top-level streams", L"check", L"", TARNIX::MCE::PROVIDER_PROPERTY_BOOL},
    {nullptr, nullptr, nullptr, TARNIX::MCE::PROVIDER_PROPERTY_TEXT},
};

// EstablishStreams comes first, as it reads the history that the other calls serve from memory.
// SetStreamRoot then selects a stream and its folder, GetFirstChange and GetNextChange walk that
// stream's changesets, and PrepareChange writes the files of the current one before its items can
// be listed.
class CTestProvider final : public CProvider
{
public:
    CTestProvider()
    {
        m_strProviderCode = L"test";
        m_strSystemName = L"Test VCS";
        m_strFolderDescription = L"Imported test history";
    }

    void Destroy() override { delete this; }
    unsigned int BeginStreamDetection() override { return 0; }

    unsigned int GetNextStream(TARNIX::__POSITION*& pos, TStreamInfo& stream,
                               unsigned int parentID) override
    {
        // The position carries the index of the next stream to look at, with null for the first.
        // Streams of other parents may lie in between and are passed over.
        size_t index = reinterpret_cast<uintptr_t>(pos);
        for (; index < m_aStreams.size(); ++index)
        {
            const TStream& s = m_aStreams[index];
            if (s.m_nParent != parentID)
                continue;
            stream = TStreamInfo(s.m_nID, s.m_nParent, PathOf(s.m_strPath), PathOf(s.m_strSource),
                                 CString(s.m_strName.c_str(), wxConvUTF8).wc_str());
            // Set after the assignment above, which replaces the whole object and would wipe an
            // earlier value.
            stream.m_nBranchChange = s.m_nBranch;
            pos = reinterpret_cast<TARNIX::__POSITION*>(index + 1);
            return 0;
        }
        // Parks the position behind the last stream, so that asking again ends at once instead of
        // repeating a search.
        pos = reinterpret_cast<TARNIX::__POSITION*>(index);
        return RESULT_NO_MORE;
    }

    unsigned int CheckSettings(CString&) override { return 0; }

    unsigned int EstablishStreams(unsigned int& streamCount) override
    {
        // Fails when history.txt cannot be opened. Changesets are loaded by the same read, so
        // EstablishChangesets answers 0 if it is called before this.
        if (!Read())
            return 1;
        streamCount = static_cast<unsigned int>(m_aStreams.size());
        return 0;
    }
    unsigned int ResolveStreamLinkage() override { return 0; }
    unsigned int EstablishChangesets(unsigned int& changesetCount) override
    {
        // Counts the changesets of all streams, not just of the one that SetStreamRoot selects.
        changesetCount = static_cast<unsigned int>(m_aChanges.size());
        return 0;
    }

    unsigned int SetStreamRoot(unsigned int streamID, const wchar_t* rootFolder) override
    {
        // From here on the change calls and GetInitialFiles work for this stream and folder, and
        // the walk through the changesets starts over.
        m_nStream = streamID;
        m_strRoot = CString(rootFolder).ToStdString(wxConvUTF8);
        m_nNextChange = 0;
        // What the tests of the engine look for: the root and whether a workspace is there.
        const bool database = std::filesystem::is_directory(m_strRoot + "/.tarnix");
        WriteLog(L"Stream root %u %s %s", streamID, rootFolder,
                 database ? L"with database" : L"without database");
        return 0;
    }

    unsigned int GetFirstChange(TChangeInfo& change) override
    {
        m_nNextChange = 0;
        return GetNextChange(change);
    }
    unsigned int GetNextChange(TChangeInfo& change) override
    {
        // Walks the changesets of all streams and stops at those of the selected one. With
        // changesets of streams 1, 2, 1 and stream 1 selected, the first call yields index 0, the
        // second skips index 1 and yields index 2, and the third ends.
        for (; m_nNextChange < m_aChanges.size(); ++m_nNextChange)
        {
            const TChange& c = m_aChanges[m_nNextChange];
            if (c.m_nStream != m_nStream)
                continue;
            change.m_nChangeID = c.m_nID;
            change.m_strUser = CString(c.m_strUser.c_str(), wxConvUTF8);
            change.m_nTime = c.m_nTime;
            change.m_strDescription = CString(c.m_strDescription.c_str(), wxConvUTF8);
            change.m_nItemCount = static_cast<unsigned int>(c.m_aItems.size());
            // Items can be listed for a prepared changeset only. Without this reset
            // GetNextChangeItem would go on to serve the items of the previous one.
            m_pPrepared = nullptr;
            // The return below bypasses the loop's own increment; without this step the next call
            // would yield the same changeset again.
            ++m_nNextChange;
            m_pCurrent = &c;
            return 0;
        }
        return RESULT_NO_MORE;
    }

    unsigned int PrepareChange(TChangeInfo& change) override
    {
        // Just the changeset handed out last can be prepared, and only once SetStreamRoot has
        // named a folder to write to.
        if (!m_pCurrent || m_pCurrent->m_nID != change.m_nChangeID || m_strRoot.empty())
            return 1;
        namespace fs = std::filesystem;
        for (const TItem& item : m_pCurrent->m_aItems)
        {
            const fs::path target = fs::path(m_strRoot) / item.m_strPath;
            std::error_code ec;
            // The error code is not looked at for a delete, so a file that is already missing does
            // not stop the changeset.
            if (item.m_nKind == CHANGE_DELETE)
            {
                fs::remove(target, ec);
                continue;
            }
            // "-" names no content: the file is left as it is (or missing).
            if (item.m_strContent == "-")
                continue;
            // copy_file does not create missing folders. It also sets the error code anew, so the
            // check after it tells the outcome of the copy alone.
            fs::create_directories(target.parent_path(), ec);
            fs::copy_file(fs::path(m_strFolder) / "files" / item.m_strContent, target,
                          fs::copy_options::overwrite_existing, ec);
            if (ec)
                return 1;
        }
        // Reached only when every item went through; a failed copy returns earlier and does not
        // release the items for listing.
        m_pPrepared = m_pCurrent;
        return 0;
    }

    unsigned int GetFirstChangeItem(TChangeItemInfo& item) override
    {
        m_nNextItem = 0;
        return GetNextChangeItem(item);
    }
    unsigned int GetNextChangeItem(TChangeItemInfo& item) override
    {
        // Listing items before PrepareChange has succeeded answers 1, while the end of a prepared
        // list answers RESULT_NO_MORE.
        if (!m_pPrepared)
            return 1;
        if (m_nNextItem >= m_pPrepared->m_aItems.size())
            return RESULT_NO_MORE;
        const TItem& i = m_pPrepared->m_aItems[m_nNextItem++];
        item.m_nKind = i.m_nKind;
        item.m_oPath = PathOf(i.m_strPath);
        return 0;
    }

    // The two switches are on for exactly "1"; any other text, "true" included, turns them off. A
    // key that is not in the chain answers 1 and changes nothing.
    unsigned int SetProperty(const CString& key, const CString& value) override
    {
        const std::string v = value.ToStdString(wxConvUTF8);
        if (key == L"folder")
            m_strFolder = v;
        else if (key == L"log")
            m_strLog = v;
        else if (key == L"sync")
            m_bSyncNewStreams = v == "1";
        else if (key == L"check")
            m_bCheckTopLevelStreams = v == "1";
        else
            return 1;
        return 0;
    }
    const TProviderProperty* GetProperties() override { return kProperties; }
    bool ValidateProperty(const wchar_t* key, const CString& value, CString& message) override
    {
        // Checks that the folder exists, not that history.txt is in it; that shows when
        // EstablishStreams reads it. Other keys pass unchecked.
        if (std::wcscmp(key, L"folder") == 0 &&
            !std::filesystem::is_directory(value.ToStdString(wxConvUTF8)))
        {
            message = L"The history folder does not exist";
            return false;
        }
        return true;
    }
    bool SetTempFolder(const CString& folder) override
    {
        m_strTemp = folder.ToStdString(wxConvUTF8);
        return !m_strTemp.empty();
    }

    // The stream's files as its last changeset at or before time (0: latest) left them.
    bool GetInitialFiles(unsigned int time) override
    {
        if (m_strRoot.empty())
            return false;
        // Replaying the changesets into a map leaves one entry per path, with the last content
        // winning. Adding a.txt as v1, editing it to v2 and then adding and deleting b.txt leaves
        // just a.txt with v2.
        std::map<std::string, std::string> files;
        for (const TChange& c : m_aChanges)
        {
            // With changesets at times 100 and 200, a time of 150 takes the first only, and 0
            // takes both. "Last" goes by the order in history.txt, since nothing sorts by time.
            if (c.m_nStream != m_nStream || (time != 0 && c.m_nTime > time))
                continue;
            for (const TItem& item : c.m_aItems)
            {
                if (item.m_nKind == CHANGE_DELETE)
                    files.erase(item.m_strPath);
                else
                    files[item.m_strPath] = item.m_strContent;
            }
        }
        namespace fs = std::filesystem;
        // Files under "initial/" were there before the stream's first changeset.
        std::error_code walk;
        const fs::path initial = fs::path(m_strFolder) / "initial";
        // A history without an "initial" folder is no failure: the iterator then reports an error
        // in walk and the loop does not run.
        for (auto it = fs::recursive_directory_iterator(initial, walk);
             !walk && it != fs::recursive_directory_iterator(); it.increment(walk))
        {
            if (!it->is_regular_file())
                continue;
            std::error_code copy;
            // The path below "initial" is kept, so initial/sub/x.txt ends up as sub/x.txt in the
            // stream's root.
            const fs::path target = fs::path(m_strRoot) / fs::relative(it->path(), initial);
            fs::create_directories(target.parent_path(), copy);
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, copy);
            if (copy)
                return false;
        }
        // Comes after the initial files so that a changeset's content overwrites an initial file
        // of the same path.
        for (const auto& [path, content] : files)
        {
            std::error_code ec;
            const fs::path target = fs::path(m_strRoot) / path;
            fs::create_directories(target.parent_path(), ec);
            fs::copy_file(fs::path(m_strFolder) / "files" / content, target,
                          fs::copy_options::overwrite_existing, ec);
            if (ec)
                return false;
        }
        return true;
    }

    void EnableLog(bool on) override { m_bLog = on; }
    // True once WriteLog has really written a line; switching the log on or naming a file is not
    // enough.
    bool HasLog() override { return m_bWritten; }
    CString GetLogPath() override { return CString(m_strLog.c_str(), wxConvUTF8); }
    void WriteLog(const wchar_t* format, ...) override
    {
        // Logging is on by default, but lines are dropped until the "log" property names a file.
        if (!m_bLog || m_strLog.empty())
            return;
        va_list args;
        va_start(args, format);
        CString text;
        text.FormatV(format, args);
        va_end(args);
        // Opened for appending and closed again on each call, so every line is in the file when
        // the call returns and earlier lines are kept.
        std::ofstream out(m_strLog, std::ios::app | std::ios::binary);
        out << text.ToStdString(wxConvUTF8) << "\n";
        m_bWritten = true;
    }
    unsigned int OnActionsEstablished() override { return 0; }

private:
    // Private, so that code outside the class cannot delete a CTestProvider directly or put one on
    // the stack; Destroy is the way to release it.
    ~CTestProvider() override = default;

    // Reads history.txt line by line, the first word giving the kind of line. "stream 2 1 0 /dev
    // /main Dev" gives id 2, parent 1, branch value 0, the two paths and the name. Fields are
    // split at white space, so paths and names cannot contain blanks. Lines that start with an
    // unknown word are skipped.
    bool Read()
    {
        // Emptied before the file is opened, so a repeated read does not double the history and a
        // failed one leaves none.
        m_aStreams.clear();
        m_aChanges.clear();
        std::ifstream in(std::filesystem::path(m_strFolder) / "history.txt");
        if (!in)
            return false;
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "stream")
            {
                TStream s;
                words >> s.m_nID >> s.m_nParent >> s.m_nBranch >> s.m_strPath >> s.m_strSource;
                words >> s.m_strName;
                m_aStreams.push_back(s);
            }
            else if (word == "change")
            {
                TChange c;
                // std::ws takes the blanks after the user, so the description, which is the rest
                // of the line, starts with its first word. "change 7 1 100 ann Fix the parser"
                // gives "Fix the parser".
                words >> c.m_nID >> c.m_nStream >> c.m_nTime >> c.m_strUser >> std::ws;
                std::getline(words, c.m_strDescription);
                m_aChanges.push_back(c);
            }
            else if (!m_aChanges.empty() &&
                     (word == "add" || word == "edit" || word == "delete" || word == "reinstate"))
            {
                // An item belongs to the nearest "change" line above it. Item lines before the
                // first change fall through the condition and are skipped.
                TItem item;
                item.m_nKind = word == "add"      ? CHANGE_ADD
                               : word == "edit"   ? CHANGE_EDIT
                               : word == "delete" ? CHANGE_DELETE
                                                  : CHANGE_REINSTATE;
                // A delete line may stop after the path; the content then stays empty.
                words >> item.m_strPath >> item.m_strContent;
                m_aChanges.back().m_aItems.push_back(item);
            }
        }
        return true;
    }

    std::string m_strFolder = TARNIX_TEST_HISTORY_DIR;
    std::string m_strLog, m_strTemp, m_strRoot;
    std::vector<TStream> m_aStreams;
    std::vector<TChange> m_aChanges;
    unsigned int m_nStream = 0;
    size_t m_nNextChange = 0, m_nNextItem = 0;
    // Both point into m_aChanges and own nothing, so they hold only as long as that vector is not
    // refilled by Read.
    const TChange* m_pCurrent = nullptr;
    const TChange* m_pPrepared = nullptr;
    bool m_bLog = true, m_bWritten = false;
};

} // namespace

// The caller supplies all three places to write to. The display name needs room for 512 wide
// characters, because the fill on request writes that many without a terminator.
extern "C" __attribute__((visibility("default"))) void
tarnix_em_test_prov_getoptions(wchar_t* name, wchar_t* displayName, unsigned int* options)
{
    std::wcscpy(name, L"test");
    std::wcscpy(displayName, L"Test history provider");
    // On request the display name fills its buffer to the very end, unterminated.
    if (std::getenv("TARNIX_TEST_PROV_FILL"))
        std::wmemset(displayName, L'D', 512);
    *options = 7;
}

extern "C" __attribute__((visibility("default"))) CProvider* tarnix_em_test_prov_createprovider()
{
    return new CTestProvider();
}
