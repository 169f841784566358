// The stateful test server's file search: the live files of a stream (below a folder) whose
// names match the client's file-name pattern and whose head revision has lines matching the
// find text (a regular expression as the client sends it; case ignored unless flag 1).

#include "peer/PeerServerSession.h"

#include <regex.h>

#include <memory>

namespace TARNIX::TEST
{

namespace
{

// Searches the files of one stream for lines that match a regular expression and hands the hits
// out in batches. The start call does all the searching and stores the results in the session's
// search object; each later call sends the next few from there, moving a cursor. A start must
// therefore succeed before a batch can be asked for, and the release call drops the object with
// its results.
std::string LastItem(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A POSIX extended regular expression, freed with itself.
class CPeerRegex
{
public:
    // REG_NOSUB asks for a plain yes or no, which is why Matches passes no match array. A pattern
    // that does not compile is reported through IsOk instead of an exception.
    CPeerRegex(const std::string& pattern, bool icase)
    {
        m_bOk = regcomp(&m_tRegex, pattern.c_str(),
                        REG_EXTENDED | REG_NOSUB | (icase ? REG_ICASE : 0)) == 0;
    }
    // regfree may only be given an expression that regcomp accepted.
    ~CPeerRegex()
    {
        if (m_bOk)
            regfree(&m_tRegex);
    }
    // A copy would share the compiled expression's memory and free it a second time.
    CPeerRegex(const CPeerRegex&) = delete;
    CPeerRegex& operator=(const CPeerRegex&) = delete;
    bool IsOk() const { return m_bOk; }
    // Finds the pattern anywhere in the text unless it is anchored: "a.c" also matches "xabcx".
    bool Matches(const std::string& text) const
    {
        return m_bOk && regexec(&m_tRegex, text.c_str(), 0, nullptr, 0) == 0;
    }

private:
    regex_t m_tRegex{};
    bool m_bOk = false;
};

// The character after the prefix must be a slash. For "/src", "/src/a.c" is below, while
// "/srcs/a.c" and "/src" itself are not.
bool Below(const std::string& path, const std::string& folder)
{
    if (folder == "/" || folder.empty())
        return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

} // namespace

void CPeerServer::OnFileSearch(TSession& session, const TPeerFrame& frame)
{
    TSearchObject* search = session.m_mObjects[frame.m_nHandle].m_pSearch.get();
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 0: // start
    {
        const uint32_t stream = in.U32();
        const std::string folder = ReadPeerPath(in);
        const std::string text = in.Text();
        const std::string pattern = in.Text();
        const uint32_t flags = in.U32();
        // Noted before any check, so a test also sees the starts that are refused.
        Note(m_aSearches, "start " + std::to_string(stream) + " " + folder + " " + text + " " +
                              pattern + " " + std::to_string(flags));
        const auto found = m_oModel.FindStream(stream);
        if (!found || !search)
        {
            Reply(session, frame, 1);
            return;
        }
        const CPeerRegex findText(text, (flags & 1) != 0); // flag 1: ignore case
        // An empty pattern lets every name through, and names are matched without regard to case
        // whatever the flags say.
        const CPeerRegex names(pattern.empty() ? std::string(".*") : pattern, true);
        if (!findText.IsOk() || !names.IsOk())
        {
            Reply(session, frame, 1);
            return;
        }
        // Comes after the last refusal, so a refused start leaves the results and cursor of an
        // earlier one as they were.
        search->m_aResults.clear();
        search->m_nNext = 0;
        for (const auto& [path, file] : found->m_mFiles)
        {
            if (!Below(path, folder) || !names.Matches(LastItem(path)))
                continue;
            const auto revisions = found->m_mRevisions.find(file);
            // The last entry of the file's revision list is its head; a file without entries is
            // asked for as revision 0.
            const uint32_t head =
                revisions != found->m_mRevisions.end() && !revisions->second.empty()
                    ? revisions->second.back()
                    : 0;
            std::string content;
            if (!RevisionContent(m_oModel, file, head, content))
                continue;
            TSearchObject::TResult result;
            result.m_strPath = path;
            result.m_nFile = file;
            result.m_nRevision = head;
            uint32_t number = 0;
            size_t at = 0;
            while (at < content.size())
            {
                size_t end = content.find('\n', at);
                if (end == std::string::npos)
                    end = content.size();
                ++number;
                const std::string line = content.substr(at, end - at);
                if (findText.Matches(line))
                    result.m_aLines.emplace_back(number, line);
                at = end + 1;
            }
            if (!result.m_aLines.empty())
                search->m_aResults.push_back(result);
        }
        // Set even when nothing was found, so the next call can report the end instead of failing.
        search->m_bStarted = true;
        Reply(session, frame, 0);
        return;
    }
    case 1: // the next batch
    {
        Note(m_aSearches, "next");
        if (!search || !search->m_bStarted)
        {
            Reply(session, frame, 1);
            return;
        }
        // At least one result per call, or a batch size of 0 would keep the client asking without
        // end.
        const size_t batch = std::max<size_t>(1, m_nSearchBatch.load());
        for (size_t sent = 0; sent < batch && search->m_nNext < search->m_aResults.size(); ++sent)
        {
            const TSearchObject::TResult& result = search->m_aResults[search->m_nNext++];
            CPeerWriter record;
            record.Bytes(WirePeerPath(result.m_strPath)).U32(result.m_nFile);
            record.U32(result.m_nRevision).U32(static_cast<uint32_t>(result.m_aLines.size()));
            // Only the first three lines are sent, though the count before them is that of all
            // matching lines. With five matches the record says 5 and carries three texts, then
            // their three numbers.
            const size_t shown = std::min<size_t>(result.m_aLines.size(), 3);
            for (size_t i = 0; i < shown; ++i)
                record.Text(result.m_aLines[i].second);
            for (size_t i = 0; i < shown; ++i)
                record.U32(result.m_aLines[i].first);
            session.Send(frame.m_nHandle, 1, record.Get());
        }
        // The end goes out with the batch that empties the list: five results in batches of two
        // give 2, 2, then 1 and message 3. A further call sends message 3 again.
        if (search->m_nNext >= search->m_aResults.size())
            session.Send(frame.m_nHandle, 3, "");
        Reply(session, frame, 0);
        return;
    }
    case 2: // released
        Note(m_aSearches, "released");
        // Destroys the search object too, so the search pointer must not be used after this. The
        // release gets no reply.
        session.m_mObjects.erase(frame.m_nHandle);
        return;
    default:
        break;
    }
    Unhandled(session, frame, "file search");
}

} // namespace TARNIX::TEST
