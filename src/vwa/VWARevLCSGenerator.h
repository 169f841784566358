#pragma once

#include "vcm/VCMDiffFile.h"
#include "vcm/VCMDiffManager.h"
#include "vwa/VWAFileData.h"

namespace TARNIX::VWA
{

// What the revision comparison generator needs of the file's history; supplied by its user.
class IRevLCSHelper
{
public:
    virtual ~IRevLCSHelper() {}
    // A read stream of the revision's text (the caller closes and deletes it), or null;
    // changeRef receives the revision's change reference.
    virtual VFH::CReadStream* GetRevisionText(unsigned fileID, unsigned* stream, unsigned* revision,
                                              unsigned& changeRef) = 0;
    // True when the revision has a predecessor, given in previousStream and previousRevision.
    virtual bool GetPriorRevision(unsigned fileID, unsigned* stream, unsigned* revision,
                                  unsigned& previousStream, unsigned& previousRevision,
                                  bool followStreams) = 0;
    virtual unsigned GetRevisionChangeRef(unsigned fileID, unsigned* stream,
                                          unsigned* revision) = 0;
    // True when a record computed earlier with these options is known; it is returned.
    virtual bool LookupRevLCS(unsigned fileID, unsigned* stream, unsigned* revision,
                              bool ignoreWhitespace, bool ignoreCase, TRevLCS& record) = 0;
    virtual void SaveRevLCS(unsigned fileID, bool ignoreWhitespace, bool ignoreCase,
                            const TRevLCS& record) = 0;
};

// Produces the revision comparison records of a file one step at a time, from a revision back
// through its predecessors: each step diffs the next older revision against the current one.
// Every revision is read and hashed once; texts are read whole, never cut at a line limit, so
// the runs describe the complete revisions.
class CRevLCSGenerator : public VCM::CDiffManager
{
public:
    CRevLCSGenerator();
    ~CRevLCSGenerator() override;

    void Begin(unsigned fileID, unsigned streamID, unsigned revision, bool followStreams,
               bool ignoreWhitespace, bool ignoreCase);
    // Appends one record; true while the walk can continue, false after the final record
    // (or when the starting revision's text cannot be had, appending nothing).
    bool Continue(IRevLCSHelper& helper, VCM::CArray<TRevLCS>& records);

private:
    // Loads a revision's text from its stream, which this closes and deletes.
    void Load(VCM::CDiffFile& file, VFH::CReadStream* stream);
    bool Final(IRevLCSHelper& helper, VCM::CArray<TRevLCS>& records);

    VCM::CDiffFile m_aTexts[2];  // the two revision texts, swapping roles every step
    VCM::CDiffFile* m_pCurrent;  // the current revision's text (empty until loaded)
    VCM::CDiffFile* m_pPrevious; // the predecessor's text during a step
    unsigned m_nFileID;          // the file walked
    unsigned m_nStreamID;        // stream of the current revision
    unsigned m_nRevision;        // the current revision
    bool m_bFollowStreams;       // walk on into predecessors of other streams
    bool m_bIgnoreWhitespace;    // diff options
    bool m_bIgnoreCase;
};

} // namespace TARNIX::VWA
