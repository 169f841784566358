// The stateful test server's annotate request (view call 63 makes the object, type 39): for a
// revision of a file as a stream holds it, one record per revision from that one down to the
// first, newest first, each with the runs of lines it shares with the revision before it (its
// own lines counted from 0, then the older one's), the oldest with none; then "all sent". The
// runs are those of a longest common subsequence of the two texts' lines, compared without
// white space or case when the request asks. A file or revision the stream does not hold is
// failed (code 3).

#include "peer/PeerServerSession.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

// The lines of a text as the client's comparison counts them: the text after the last line
// end (empty when the text ends with one) is a line too.
std::vector<std::string> Lines(const std::string& text, bool noSpace, bool noCase)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;)
    {
        size_t end = text.find('\n', from);
        const size_t stop = end == std::string::npos ? text.size() : end;
        std::string line;
        for (size_t i = from; i < stop; ++i)
        {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\r' || (noSpace && std::isspace(c)))
                continue;
            line += noCase ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
        }
        lines.push_back(line);
        if (end == std::string::npos)
            return lines;
        from = end + 1;
    }
}

struct TRun
{
    uint16_t newer = 0; // first line in the newer text
    uint16_t older = 0; // first line in the older text
    uint16_t length = 0;
};

// The runs of one longest common subsequence of the two line lists, in order.
std::vector<TRun> CommonRuns(const std::vector<std::string>& newer,
                             const std::vector<std::string>& older)
{
    const size_t n = newer.size(), m = older.size();
    std::vector<std::vector<uint32_t>> length(n + 1, std::vector<uint32_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            length[i][j] = newer[i] == older[j] ? length[i + 1][j + 1] + 1
                                                : std::max(length[i + 1][j], length[i][j + 1]);
    std::vector<TRun> runs;
    size_t i = 0, j = 0;
    while (i < n && j < m)
    {
        if (newer[i] == older[j])
        {
            if (!runs.empty() && runs.back().newer + runs.back().length == i &&
                runs.back().older + runs.back().length == j)
                ++runs.back().length;
            else
                runs.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(j), 1});
            ++i;
            ++j;
        }
        else if (length[i + 1][j] >= length[i][j + 1])
            ++i;
        else
            ++j;
    }
    return runs;
}

} // namespace

void CPeerServer::OnAnnotate(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode != 0)
        return;
    CPeerReader in(frame.m_strBody);
    const uint32_t fileID = in.U32();
    const uint32_t streamID = in.U32();
    const uint32_t revision = in.U32();
    in.U8(); // follow other streams: the stream's own history holds what it was given
    const bool noSpace = in.U8() != 0;
    const bool noCase = in.U8() != 0;
    Note(m_aAnnotations, std::to_string(fileID) + " in " + std::to_string(streamID) + " at " +
                             std::to_string(revision) + (noSpace ? " no space" : "") +
                             (noCase ? " no case" : ""));
    const auto file = m_oModel.FindFileIn(streamID, fileID);
    size_t at = 0;
    while (file && at < file->m_aRevisions.size() && file->m_aRevisions[at].m_nRevision != revision)
        ++at;
    if (!file || at == file->m_aRevisions.size())
    {
        session.Send(frame.m_nHandle, 3, "");
        return;
    }
    for (size_t i = at + 1; i-- > 0;)
    {
        const TModelRevision& one = file->m_aRevisions[i];
        session.Send(frame.m_nHandle, 0,
                     CPeerWriter().U32(streamID).U32(one.m_nRevision).U32(one.m_nChange).Get());
        if (i > 0)
            for (const TRun& run :
                 CommonRuns(Lines(one.m_oContent, noSpace, noCase),
                            Lines(file->m_aRevisions[i - 1].m_oContent, noSpace, noCase)))
                session.Send(frame.m_nHandle, 1,
                             CPeerWriter().U16(run.newer).U16(run.older).U16(run.length).Get());
        session.Send(frame.m_nHandle, 2, "");
    }
    session.Send(frame.m_nHandle, 4, "");
}

} // namespace TARNIX::TEST
