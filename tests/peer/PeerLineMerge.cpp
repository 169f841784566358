#include "peer/PeerLineMerge.h"

#include <vector>

namespace TARNIX::TEST
{

namespace
{

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size())
    {
        size_t end = text.find('\n', from);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(from, end - from));
        from = end;
    }
    return lines;
}

// For every line of base, the index of the line of other it is matched with in a longest
// common subsequence; -1 when it has none.
std::vector<long> Matches(const std::vector<std::string>& base,
                          const std::vector<std::string>& other)
{
    const size_t n = base.size(), m = other.size();
    std::vector<std::vector<unsigned>> length(n + 1, std::vector<unsigned>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            length[i][j] = base[i] == other[j] ? length[i + 1][j + 1] + 1
                                               : std::max(length[i + 1][j], length[i][j + 1]);
    std::vector<long> match(n, -1);
    for (size_t i = 0, j = 0; i < n && j < m;)
        if (base[i] == other[j])
            match[i++] = static_cast<long>(j++);
        else if (length[i + 1][j] >= length[i][j + 1])
            ++i;
        else
            ++j;
    return match;
}

std::string Join(const std::vector<std::string>& lines, size_t from, size_t to)
{
    std::string text;
    for (size_t i = from; i < to; ++i)
        text += lines[i];
    return text;
}

} // namespace

bool PeerLineMerge(const std::string& baseText, const std::string& oursText,
                   const std::string& theirsText, std::string& merged)
{
    const std::vector<std::string> base = SplitLines(baseText);
    const std::vector<std::string> ours = SplitLines(oursText);
    const std::vector<std::string> theirs = SplitLines(theirsText);
    const std::vector<long> inOurs = Matches(base, ours);
    const std::vector<long> inTheirs = Matches(base, theirs);
    merged.clear();
    bool clean = true;
    // Positions in base, ours and theirs up to which the merge is written.
    size_t b = 0, o = 0, t = 0;
    const auto chunk = [&](size_t bEnd, size_t oEnd, size_t tEnd)
    {
        const std::string was = Join(base, b, bEnd);
        const std::string mine = Join(ours, o, oEnd);
        const std::string other = Join(theirs, t, tEnd);
        if (mine == was || mine == other)
            merged += other;
        else if (other == was)
            merged += mine;
        else
        {
            clean = false;
            const auto marked = [](const std::string& text)
            { return text.empty() || text.back() == '\n' ? text : text + "\n"; };
            merged += "<<<<<<< ours\n" + marked(mine) + "||||||| base\n" + marked(was) +
                      "=======\n" + marked(other) + ">>>>>>> theirs\n";
        }
        b = bEnd;
        o = oEnd;
        t = tEnd;
    };
    for (;;)
    {
        // A line of base the three share where the merge stands: a stable line.
        if (b < base.size() && inOurs[b] == static_cast<long>(o) &&
            inTheirs[b] == static_cast<long>(t))
        {
            merged += base[b];
            ++b;
            ++o;
            ++t;
            continue;
        }
        // Otherwise the chunk up to the next line of base both sides kept.
        size_t next = b;
        while (next < base.size() && (inOurs[next] < 0 || inTheirs[next] < 0))
            ++next;
        if (next == base.size())
        {
            chunk(base.size(), ours.size(), theirs.size());
            break;
        }
        chunk(next, static_cast<size_t>(inOurs[next]), static_cast<size_t>(inTheirs[next]));
    }
    return clean;
}

} // namespace TARNIX::TEST
