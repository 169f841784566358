/*
 * Folds merge records together by source, the pair of stream and file id, and answers which
 * revisions are already integrated. The list operations find the first record of a source by
 * linear search and leave the folding to TIntegration::MergeWith, which takes the greater
 * revisions, unites the extra revisions and absorbs those that touch the range. A record that was
 * only added may still hold extras that are unsorted, duplicated or inside the range, so the range
 * check counts distinct extras instead of relying on their order.
 */
#include "vcm/VCMIntegration.h"

#include <algorithm>
#include <vector>

namespace TARNIX::VCM
{

int CompareRevisions(const unsigned int* a, const unsigned int* b)
{
    // Compared, not subtracted: with 32-bit values 1 - 3000000000 wraps to 1294967297, which would
    // sort 1 after the larger revision.
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

TIntegration::TIntegration() : m_nStreamID(0), m_nFileID(0), m_nRevision(0), m_nBaseRevision(0) {}

TIntegration::TIntegration(unsigned int streamID, unsigned int fileID, unsigned int revision)
    : m_nStreamID(streamID), m_nFileID(fileID), m_nRevision(revision), m_nBaseRevision(0)
{
}

bool TIntegration::operator==(const TIntegration& other) const
{
    return m_nStreamID == other.m_nStreamID && m_nFileID == other.m_nFileID &&
           m_nRevision == other.m_nRevision && m_arrExtraRevisions == other.m_arrExtraRevisions;
}

void TIntegration::MergeWith(const TIntegration& source, unsigned int baseRevision)
{
    // source may be this very integration; work from a copy of its values.
    const TIntegration other(source);
    m_nRevision = std::max(m_nRevision, other.m_nRevision);
    m_nBaseRevision = std::max({m_nBaseRevision, other.m_nBaseRevision, baseRevision});
    for (int i = 0; i < other.m_arrExtraRevisions.GetCount(); ++i)
    {
        const unsigned int extra = other.m_arrExtraRevisions[i];
        if (!m_arrExtraRevisions.Find(extra))
            m_arrExtraRevisions.Add(extra);
    }
    // Extras received from elsewhere may be in any order, whatever the array's flag says.
    m_arrExtraRevisions.FlagSortRequired(true);
    m_arrExtraRevisions.Sort(CompareRevisions);
    // With revision 3 and extras 2, 4, 5, 8: 2 is dropped as already inside the range, 4 and 5
    // raise the revision to 5, and 8 stays because 6 and 7 are missing.
    while (m_arrExtraRevisions.GetCount() > 0)
    {
        const unsigned int first = m_arrExtraRevisions[0];
        // The first test keeps the unsigned subtraction from wrapping, and no revision + 1 is
        // formed that could overflow.
        if (first > m_nRevision && first - m_nRevision > 1)
            break; // a gap: the rest stays
        if (first > m_nRevision)
            m_nRevision = first; // exactly revision + 1: the range grows
        m_arrExtraRevisions.RemoveAt(0, 1);
    }
}

unsigned int TIntegration::GetCopyIntegRev() const
{
    if (m_nRevision != 0)
        return m_nRevision;
    // This is the lowest extra only once MergeWith has sorted them.
    if (m_arrExtraRevisions.GetCount() > 0)
        return m_arrExtraRevisions[0];
    return 0;
}

bool TIntegration::Covers(unsigned int v) const
{
    return v <= m_nRevision || m_arrExtraRevisions.Find(v);
}

int TIntegrations::FindSource(unsigned int streamID, unsigned int fileID) const
{
    for (int i = 0; i < GetCount(); ++i)
    {
        const TIntegration& integration = GetAt(i);
        if (integration.m_nStreamID == streamID && integration.m_nFileID == fileID)
            return i;
    }
    return -1;
}

void TIntegrations::MergeWith(const TIntegration& integration, unsigned int baseRevision)
{
    const unsigned int base = std::max(integration.m_nBaseRevision, baseRevision);
    const int index = FindSource(integration.m_nStreamID, integration.m_nFileID);
    if (index >= 0)
    {
        GetAt(index).MergeWith(integration, base);
        return;
    }
    TIntegration copy(integration);
    copy.m_nBaseRevision = base;
    // The copy is not normalised here; its extras stay as received until a later merge into the
    // same source.
    Add(copy);
}

void TIntegrations::MergeWith(const TIntegrations& integrations, unsigned int baseRevision)
{
    // Merging a list into itself must not walk the array it is changing.
    const TIntegrations source(integrations);
    for (int i = 0; i < source.GetCount(); ++i)
        MergeWith(source.GetAt(i), baseRevision);
}

bool TIntegrations::AlreadyContains(const TIntegration& query, unsigned int* base) const
{
    const int index = FindSource(query.m_nStreamID, query.m_nFileID);
    if (index < 0)
        return false;
    const TIntegration& found = GetAt(index);
    if (query.m_nRevision != 0)
    {
        if (found.m_nRevision == 0)
            return false;
        if (query.m_nRevision > found.m_nRevision)
        {
            // Every revision above the found range up to the query's must be an extra. Count
            // the distinct extras in that range instead of walking it: revision numbers from
            // outside may be huge.
            std::vector<unsigned int> extras;
            for (int i = 0; i < found.m_arrExtraRevisions.GetCount(); ++i)
            {
                const unsigned int v = found.m_arrExtraRevisions[i];
                if (v > found.m_nRevision && v <= query.m_nRevision)
                    extras.push_back(v);
            }
            std::sort(extras.begin(), extras.end());
            const size_t distinct =
                static_cast<size_t>(std::unique(extras.begin(), extras.end()) - extras.begin());
            // Found revision 3 with extras 5, 4, 5, 9 and query revision 5: 5, 4, 5 lie in the
            // range, two of them distinct, and 5 - 3 = 2, so the query is covered. For query
            // revision 6 the difference is 3 and it is not.
            if (distinct != static_cast<size_t>(query.m_nRevision - found.m_nRevision))
                return false;
        }
    }
    for (int i = 0; i < query.m_arrExtraRevisions.GetCount(); ++i)
    {
        if (!found.Covers(query.m_arrExtraRevisions[i]))
            return false;
    }
    // A query without any revision passes both checks above, yet counts as not contained.
    if (query.m_nRevision == 0 && query.m_arrExtraRevisions.GetCount() == 0)
        return false;
    if (base)
        *base = found.m_nBaseRevision;
    return true;
}

unsigned int TIntegrations::FindBaseRevisionOf(unsigned int streamID, unsigned int fileID,
                                               const TIntegrations* other) const
{
    const int index = FindSource(streamID, fileID);
    const unsigned int own = index >= 0 ? GetAt(index).m_nBaseRevision : 0;
    // A base of 0 counts as unknown, so the second list is asked only then.
    if (own != 0 || !other)
        return own;
    unsigned int best = 0;
    for (int i = 0; i < other->GetCount(); ++i)
    {
        const TIntegration& candidate = other->GetAt(i);
        // Only sources that this list holds too may contribute; the highest of their bases wins.
        if (FindSource(candidate.m_nStreamID, candidate.m_nFileID) >= 0)
            best = std::max(best, candidate.m_nBaseRevision);
    }
    return best;
}

} // namespace TARNIX::VCM
