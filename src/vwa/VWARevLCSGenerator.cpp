/*
 * Walks a file's history from a given revision back to older ones and appends one comparison
 * record per step. Begin sets the starting point; each Continue asks the helper for the
 * predecessor, takes a stored record or diffs the two texts, and then makes the predecessor the
 * current revision. Two text buffers swap roles, so the text read as predecessor serves as the
 * current one in the next step. Begin has to come before the first Continue.
 */
#include "vwa/VWARevLCSGenerator.h"

#include "vfh/VFHReadStream.h"

#include <memory>

namespace TARNIX::VWA
{

namespace
{

// Deleter for streams handed over by the helper: they are closed and deleted on every way out of a
// scope, exceptions included.
struct CCloseAndDelete
{
    void operator()(VFH::CReadStream* stream) const
    {
        stream->Close();
        delete stream;
    }
};
using TStreamPtr = std::unique_ptr<VFH::CReadStream, CCloseAndDelete>;

} // namespace

CRevLCSGenerator::CRevLCSGenerator()
    : m_pCurrent(&m_aTexts[0]), m_pPrevious(&m_aTexts[1]), m_nFileID(0), m_nStreamID(0),
      m_nRevision(0), m_bFollowStreams(false), m_bIgnoreWhitespace(false), m_bIgnoreCase(false)
{
}

CRevLCSGenerator::~CRevLCSGenerator() {}

void CRevLCSGenerator::Begin(unsigned fileID, unsigned streamID, unsigned revision,
                             bool followStreams, bool ignoreWhitespace, bool ignoreCase)
{
    m_nFileID = fileID;
    m_nStreamID = streamID;
    m_nRevision = revision;
    m_bFollowStreams = followStreams;
    m_bIgnoreWhitespace = ignoreWhitespace;
    m_bIgnoreCase = ignoreCase;
    m_aTexts[0].Reset();
    m_aTexts[1].Reset();
    m_pCurrent = &m_aTexts[0];
    m_pPrevious = &m_aTexts[1];
}

void CRevLCSGenerator::Load(VCM::CDiffFile& file, VFH::CReadStream* raw)
{
    // Ownership is taken before anything that can throw.
    TStreamPtr stream(raw);
    stream->SetFlags(static_cast<unsigned short>(
        (stream->GetFlags() | VFH::STREAM_TEXT | VFH::STREAM_LF) & ~VFH::STREAM_RAW));
    stream->SetEncoding(VFH::ENC_DETECT, VFH::ENC_UTF32);
    // The whole text: a display limit would cut the revision and put a notice into it.
    file.ReadFileData(stream.get(), false);
    file.GenerateHash(m_bIgnoreWhitespace, m_bIgnoreCase);
}

bool CRevLCSGenerator::Final(IRevLCSHelper& helper, VCM::CArray<TRevLCS>& records)
{
    // The record keeps an empty run list, which marks the end of the walk. It is not passed to
    // SaveRevLCS, and the position stays where it is. The constant false lets Continue return this
    // call directly.
    TRevLCS record;
    record.m_nStreamID = m_nStreamID;
    record.m_nRevision = m_nRevision;
    record.m_nChangeRef = helper.GetRevisionChangeRef(m_nFileID, &m_nStreamID, &m_nRevision);
    records.Add(record);
    return false;
}

bool CRevLCSGenerator::Continue(IRevLCSHelper& helper, VCM::CArray<TRevLCS>& records)
{
    unsigned previousStream = 0;
    unsigned previousRevision = 0;
    if (!helper.GetPriorRevision(m_nFileID, &m_nStreamID, &m_nRevision, previousStream,
                                 previousRevision, m_bFollowStreams) ||
        (!m_bFollowStreams && previousStream != m_nStreamID))
        return Final(helper, records);

    TRevLCS cached;
    if (helper.LookupRevLCS(m_nFileID, &m_nStreamID, &m_nRevision, m_bIgnoreWhitespace,
                            m_bIgnoreCase, cached))
    {
        records.Add(cached);
        // The buffers still belong to the newer revision. If revision 5 was loaded and its record
        // came from the store, revision 4 is now current; without the reset the next step would
        // find lines in the buffer and diff text 5 as if it were text 4.
        m_aTexts[0].Reset();
        m_aTexts[1].Reset();
        m_nStreamID = previousStream;
        m_nRevision = previousRevision;
        return true;
    }

    unsigned changeRef = 0;
    // No lines means not loaded: the first step after Begin or after a stored record. After a
    // diffed step the text is already here and just the change reference is asked for.
    if (m_pCurrent->GetNoLines() == 0)
    {
        VFH::CReadStream* current =
            helper.GetRevisionText(m_nFileID, &m_nStreamID, &m_nRevision, changeRef);
        if (!current)
            return false;
        Load(*m_pCurrent, current);
    }
    else
        changeRef = helper.GetRevisionChangeRef(m_nFileID, &m_nStreamID, &m_nRevision);

    unsigned previousChangeRef = 0;
    VFH::CReadStream* previous =
        helper.GetRevisionText(m_nFileID, &previousStream, &previousRevision, previousChangeRef);
    if (!previous)
        return Final(helper, records);
    // GetRevisionText receives the stream by pointer and may change it, so the check made after
    // GetPriorRevision is repeated.
    if (!m_bFollowStreams && previousStream != m_nStreamID)
    {
        // This text is never loaded, so the stream is closed and deleted here.
        TStreamPtr discard(previous);
        return Final(helper, records);
    }
    Load(*m_pPrevious, previous);
    // The order matters: the newer revision is text 1 and the older one text 2, as TRevLCS
    // expects.
    DoDiff(*m_pCurrent, *m_pPrevious);

    TRevLCS record;
    record.m_nStreamID = m_nStreamID;
    record.m_nRevision = m_nRevision;
    record.m_nChangeRef = changeRef;
    record.m_aRuns = GetLCSList();
    records.Add(record);
    helper.SaveRevLCS(m_nFileID, m_bIgnoreWhitespace, m_bIgnoreCase, record);

    // With revision 7 in the first buffer and 6 in the second, the second becomes current and the
    // first is emptied to take revision 5.
    std::swap(m_pCurrent, m_pPrevious);
    m_pPrevious->Reset();
    m_nStreamID = previousStream;
    m_nRevision = previousRevision;
    return true;
}

} // namespace TARNIX::VWA
