#pragma once

// Integration (merge history) records of file revisions: which revisions of a file in another
// stream have been merged into a file.
//
// An integration covers revision v when v is at or below its revision (every revision from 1
// up to it is integrated) or v is one of its extra revisions. It is identified by the pair
// (stream id, file id). After MergeWith:
//   1. a list holds at most one integration per pair;
//   2. the extra revisions are sorted ascending, none is at or below the revision, and the
//      lowest is above revision + 1 (a gap).
// Integrations received from elsewhere are taken as they come; every operation here is correct
// for them too.
//
// The message and record forms carry stream id, file id, revision and the extra revisions, in
// this order (see VCMBuffer.h and VCMDataBuffer.h); the base revision is not carried, so a
// reader leaves it as it was.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"

#include <type_traits>
#include <utility>

namespace TARNIX::VCM
{

// What an integration needs of a file revision record (TARNIX::VDB::TFileRevRecord of the
// database layer, which lies above): its StreamID, ID and Revision columns. The record is taken
// as a template so that this layer never includes the database layer's headers.
template <class TRecord, class = void>
struct TIsFileRevRecord : std::false_type
{
};
template <class TRecord>
struct TIsFileRevRecord<TRecord,
                        std::void_t<decltype(unsigned(std::declval<const TRecord&>().StreamID)),
                                    decltype(unsigned(std::declval<const TRecord&>().ID)),
                                    decltype(unsigned(std::declval<const TRecord&>().Revision))>>
    : std::true_type
{
};

// Ascending order of two revisions: -1, 0 or 1.
int CompareRevisions(const unsigned int* a, const unsigned int* b);

struct TIntegration
{
    TIntegration();
    TIntegration(unsigned int streamID, unsigned int fileID, unsigned int revision);
    // The stream id, file id and revision of a file revision record.
    template <class TRecord, std::enable_if_t<TIsFileRevRecord<TRecord>::value, int> = 0>
    explicit TIntegration(const TRecord& record)
        : TIntegration(record.StreamID, record.ID, record.Revision)
    {
    }

    // Equal sources, revisions and extra revisions; the base revision is not compared.
    bool operator==(const TIntegration& other) const;
    bool operator!=(const TIntegration& other) const { return !operator==(other); }

    // Takes in another integration of the same source, then normalises (see above).
    void MergeWith(const TIntegration& other, unsigned int baseRevision);
    // The revision when it is not 0; else the first extra revision; else 0.
    unsigned int GetCopyIntegRev() const;
    // Whether revision v is integrated.
    bool Covers(unsigned int v) const;

    unsigned int m_nStreamID;                 // stream the integrated revisions come from
    unsigned int m_nFileID;                   // file they belong to
    unsigned int m_nRevision;                 // 1..m_nRevision are integrated; 0 when none is
    CArray<unsigned int> m_arrExtraRevisions; // single revisions beyond the contiguous range
    unsigned int m_nBaseRevision;             // carried along and raised by merging; not sent
};

// A list of integrations with merging and lookup; copy, assignment and destruction are the
// array's.
class TIntegrations : public CArray<TIntegration>
{
public:
    TIntegrations() {}

    // Merges into the first integration of the same source, or appends a copy, with the
    // greater of the incoming base revision and baseRevision.
    void MergeWith(const TIntegration& integration, unsigned int baseRevision);
    void MergeWith(const TIntegrations& integrations, unsigned int baseRevision);
    // Whether this list already covers every revision of the query; base, when not null,
    // receives the base revision of the integration that covers it.
    bool AlreadyContains(const TIntegration& query, unsigned int* base) const;
    // The base revision for a file revision record, with an optional second list.
    template <class TRecord, std::enable_if_t<TIsFileRevRecord<TRecord>::value, int> = 0>
    unsigned int FindBaseRevision(const TRecord& record, const TIntegrations* other) const
    {
        return FindBaseRevisionOf(record.StreamID, record.ID, other);
    }

private:
    // FindBaseRevision for the file of a record, given by its stream and file id.
    unsigned int FindBaseRevisionOf(unsigned int streamID, unsigned int fileID,
                                    const TIntegrations* other) const;
    // Index of the first integration of a source, or -1.
    int FindSource(unsigned int streamID, unsigned int fileID) const;
};

// An integration in the form the server returns for display.
struct TDisplayIntegration
{
    unsigned int m_nNumber = 0; // the server's number for the integration
    CFilePath m_path;           // path of the integrated file
    CString m_strText;          // description to show
};

} // namespace TARNIX::VCM
