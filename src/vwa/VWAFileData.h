#pragma once

#include "vcm/VCMArray.h"
#include "vcm/VCMDiffManager.h"
#include "vcm/VCMList.h"
#include "vcm/VCMStringPool.h"
#include "vcm/VCMTimestamp.h"

namespace TARNIX::VFH
{
class CReadStream;
class CWriteStream;
} // namespace TARNIX::VFH

namespace TARNIX::VWA
{

// One revision of a file with the common runs between it (text 1) and the next older
// revision (text 2), as CDiffManager::DoDiff gives them; no runs for the oldest revision.
struct TRevLCS
{
    bool operator==(const TRevLCS& other) const
    {
        return m_nStreamID == other.m_nStreamID && m_nRevision == other.m_nRevision &&
               m_nChangeRef == other.m_nChangeRef && m_aRuns == other.m_aRuns;
    }
    bool operator!=(const TRevLCS& other) const { return !operator==(other); }

    unsigned m_nStreamID = 0;               // stream the revision belongs to
    unsigned m_nRevision = 0;               // revision number
    unsigned m_nChangeRef = 0;              // changeset that made it; 0 for a workspace-only one
    VCM::CArray<VCM::TLCSSequence> m_aRuns; // runs against the next older revision
};

// One line of the annotated text.
struct TLine
{
    bool operator==(const TLine& other) const
    {
        return m_strText == other.m_strText && m_nChange == other.m_nChange;
    }
    bool operator!=(const TLine& other) const { return !operator==(other); }

    VCM::CStringRef m_strText; // the line, tabs replaced, in the annotation's pool
    int m_nChange = 0;         // index into the change list; -1 while none is assigned
};

// One change that introduced lines. Texts live in the pool given to the provider.
struct TChange
{
    bool operator==(const TChange& other) const
    {
        return m_nNumber == other.m_nNumber && m_strName == other.m_strName &&
               m_strClient == other.m_strClient && m_oTime == other.m_oTime &&
               m_strExtra == other.m_strExtra && m_strDescription == other.m_strDescription &&
               m_strStream == other.m_strStream;
    }
    bool operator!=(const TChange& other) const { return !operator==(other); }

    unsigned m_nNumber = 0;           // changeset reference; 0 for local revisions and new edits
    VCM::CStringRef m_strName;        // changeset name
    VCM::CStringRef m_strClient;      // who made it ("user@host" for local ones)
    VCM::CTimestamp m_oTime;          // when
    VCM::CStringRef m_strExtra;       // written to the change file; no provider sets it
    VCM::CStringRef m_strDescription; // description
    VCM::CStringRef m_strStream;      // stream name (the workspace's for local ones)
};

// Source of the details of a change: a local database, the server, or a workspace.
class IFileDataGeneratorHelper
{
public:
    virtual ~IFileDataGeneratorHelper() {}
    // The change of a reference and revision; an empty change when it cannot be found.
    virtual TChange GetChangeInfo(unsigned changeRef, unsigned revision,
                                  VCM::CStringPool& pool) = 0;
};

// The annotated view of one revision: every line with the change that introduced it, and
// the list of those changes.
//
// Building walks the revision records from the newest: the lines that a record's runs do not
// carry over from the older revision were introduced by that record's change. A line belongs
// to the newest revision whose comparison with its predecessor does not cover it, or to the
// oldest revision when every comparison covers it.
//
// Files written by WriteDataToFiles, one line each, ended with a line ending:
//   line file:   "<line number, from 1>:<text>:<change index>"
//   change file: "<change index, from 0>:<number>:<name>:<client>:<time, UTC
//                 %Y-%m-%d %H:%M:%S>:<extra>:<description>:<stream>"
class CFileData
{
public:
    // Maps line numbers of an older revision to line numbers of the annotated text through
    // (line, offset) entries in insertion order. Positions are signed internally: shifting
    // entries can carry a boundary before the first line, which still lies before every line
    // and must not turn into a huge unsigned number. Mapped lines never fall below 0.
    class CLineOffsetAdjuster
    {
    public:
        void AddOffset(unsigned line, int offset);
        unsigned AdjustLine(unsigned line) const;
        void RemoveAll() { m_oOffsets.RemoveAll(); }

    private:
        struct TLineOffset
        {
            bool operator==(const TLineOffset& other) const
            {
                return m_nLine == other.m_nLine && m_nOffset == other.m_nOffset;
            }
            long long m_nLine = 0; // boundary line in the coordinates of the latest revision
            int m_nOffset = 0;     // added to lines beyond the boundary
        };
        VCM::CList<TLineOffset> m_oOffsets; // entries in the order AddOffset leaves them
    };

    CFileData();
    // Annotates the text read from the stream with the records (newest first), the provider
    // and the tab width (0: tabs kept). Stream exceptions pass to the caller.
    CFileData(VFH::CReadStream* stream, const VCM::CArray<TRevLCS>& records,
              IFileDataGeneratorHelper& helper, int tabWidth);
    CFileData(const CFileData&) = delete;
    CFileData& operator=(const CFileData&) = delete;

    const VCM::CArray<TLine>& GetLines() const { return m_aLines; }
    const VCM::CArray<TChange>& GetChanges() const { return m_aChanges; }
    void WriteDataToFiles(VFH::CWriteStream* lines, VFH::CWriteStream* changes);

private:
    VCM::CArray<TLine> m_aLines;      // the text's lines in order
    VCM::CArray<TChange> m_aChanges;  // changes, newest first
    VCM::CStringPool m_oPool;         // texts of the lines and of the changes
    VCM::CString m_strTabReplacement; // spaces for a tab; empty when tabs are kept
};

// Change details from a local database: the change record whose RefNo is the reference,
// and the stream record of its StreamID. The change iterator must be on the change table's
// RefNo index, the stream iterator on the stream table's ID index; both stay the caller's.
// Written for the database layer's iterator template over its records (TIterator<T> with
// DB_GetByKey(record, lock, orAfter)), so that it is constructed from the two iterators.
template <template <typename> class TIterator, typename TChangeRecord, typename TStreamRecord>
class CFileDataGeneratorHelperDefault : public IFileDataGeneratorHelper
{
public:
    CFileDataGeneratorHelperDefault(TIterator<TChangeRecord>* changes,
                                    TIterator<TStreamRecord>* streams)
        : m_pChanges(changes), m_pStreams(streams)
    {
    }

    TChange GetChangeInfo(unsigned changeRef, unsigned /*revision*/,
                          VCM::CStringPool& pool) override
    {
        TChange change;
        TChangeRecord record;
        record.RefNo = changeRef;
        if (!m_pChanges || !m_pChanges->DB_GetByKey(record, false, false))
            return change;
        TStreamRecord stream;
        stream.ID = record.StreamID;
        if (!m_pStreams || !m_pStreams->DB_GetByKey(stream, false, false))
            return change;
        change.m_nNumber = record.ParentRefNo;
        change.m_strName = pool.AddString(VCM::CString(record.ChangeID));
        change.m_strClient = pool.AddString(VCM::CString(record.Client));
        change.m_oTime = record.Timestamp;
        change.m_strDescription = pool.AddString(VCM::CString(record.Description));
        change.m_strStream = pool.AddString(VCM::CString(stream.Name));
        return change;
    }

private:
    TIterator<TChangeRecord>* m_pChanges; // cursor on the change table's RefNo index
    TIterator<TStreamRecord>* m_pStreams; // cursor on the stream table's ID index
};

} // namespace TARNIX::VWA
