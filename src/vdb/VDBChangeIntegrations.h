#pragma once

// The integrations of one changeset: the changesets of other streams it integrated, fully or
// partly, and the issues they carried. The changeset list fills them from the server's
// messages; merges and updates store them in the changeset's property list
// (TChangeRecord::Props) from id 1000 on and read them back; the changeset dialog walks them
// as a tree (GetNextChildOf) with stream paths filled in (ResolveStreamNames).
//
// Property layout from base b (every caller uses b = 1000). Numbers are big-endian, flags one
// byte (1 or 0), texts UTF-8 followed by one zero byte (the empty text is the single byte 0):
//
//   id               size  value
//   b                2     n: count of change integrations, at most 100
//   b + 1 + 6k       4     ID of change integration k, k = 0 .. n - 1
//   b + 2 + 6k       4     ParentID
//   b + 3 + 6k       text  StreamPath
//   b + 4 + 6k       4     StreamID
//   b + 5 + 6k       text  ChangeRef
//   b + 6 + 6k       1     IsFull
//   b + 1 + 6n       2     m: count of issue integrations
//   b + 2 + 6n + 4j  4     ID of issue integration j, j = 0 .. m - 1
//   b + 3 + 6n + 4j  4     ParentID
//   b + 4 + 6n + 4j  text  IssueRef
//   b + 5 + 6n + 4j  1     IsFull
//
// Ids are 16-bit and never wrap: no entry of the layout lies above id 65535.
//
// Writing (SerialiseToProperties):
//   1. Only the first 100 change integrations are stored (n = min(count, 100)).
//   2. The issue list is stored as far as its ids fit below 65536 (at least 15983 entries
//      for b = 1000); m is the number stored.
//   3. Every id of the layout is written, replacing an entry of the same id; entries of other
//      ids (also those of a longer list written before) stay as they are.
//   4. A text with no UTF-8 form throws VCM::EBufferEncodingError and a text over 65534 bytes
//      VCM::EPropertiesFormatError; the property list is then unchanged.
//
// Reading (SerialiseFromProperties):
//   1. n is the 2-byte value at b; absent or of another width, n = 0. A count above 100 was
//      never written: at most 100 change integrations are read, but the issue count is still
//      looked for at b + 1 + 6n with the stored n.
//   2. One entry value is reused along a list: a number or flag that is absent or not of its
//      width keeps the previous entry's value (0 or false for the first); an absent text reads
//      as empty.
//   3. The change list is replaced. The issue list is replaced only when b + 1 + 6n holds a
//      2-byte count (and lies below 65536); otherwise it stays as it was. Issue entries are
//      read only as far as their ids lie below 65536, and no more than the list could hold
//      entries (a quarter of its bytes), so a damaged count reads a bounded number.
//   4. A text that is not UTF-8 throws VCM::EBufferEncodingError, a damaged property list
//      VCM::EPropertiesFormatError; both lists are then unchanged.

#include "vcm/VCMArray.h"
#include "vcm/VCMPosition.h"
#include "vcm/VCMString.h"

namespace TARNIX::VCM
{
class CProperties;
} // namespace TARNIX::VCM

namespace TARNIX::VDB
{

// One integrated changeset.
struct TChangeInteg
{
    unsigned int ID = 0;       // identifier of this integration entry
    unsigned int ParentID = 0; // entry (or changeset) this one hangs under
    unsigned int StreamID = 0; // stream of the integrated changeset
    VCM::CString ChangeRef;    // reference text of the integrated changeset
    bool IsFull = false;       // the whole changeset was integrated; false: part of it
    VCM::CString StreamPath;   // path of StreamID; empty until resolved

    const VCM::CString& GetStreamName() const { return StreamPath; }
    bool operator==(const TChangeInteg& other) const;
    bool operator!=(const TChangeInteg& other) const { return !operator==(other); }
};

// One issue carried by an integration.
struct TIssueInteg
{
    unsigned int ID = 0;       // identifier of this integration entry
    unsigned int ParentID = 0; // entry this one hangs under
    VCM::CString IssueRef;     // reference text of the issue
    bool IsFull = false;       // the issue was integrated in full

    bool operator==(const TIssueInteg& other) const;
    bool operator!=(const TIssueInteg& other) const { return !operator==(other); }
};

class CChangeIntegrations
{
public:
    void AddInteg(const TChangeInteg& integ) { m_arrChanges.Add(integ); }
    void AddInteg(const TIssueInteg& integ) { m_arrIssues.Add(integ); }
    // No change integration is listed (issue integrations do not count).
    bool IsEmpty() const { return m_arrChanges.GetSize() == 0; }

    // pos is the list index the scan starts at (null: 0). On success out is the first entry
    // from there whose ParentID is parentID, and pos the index after it; false, pos unchanged,
    // when there is none.
    bool GetNextChildOf(__POSITION*& pos, unsigned int parentID, TChangeInteg& out) const;
    bool GetNextChildOf(__POSITION*& pos, unsigned int parentID, TIssueInteg& out) const;

    // Appends each entry of other whose ID is not yet in the list, in other's order.
    void MergeWith(const CChangeIntegrations& other);

    // The layout and its rules are in the header comment.
    void SerialiseToProperties(VCM::CProperties& props, unsigned short base) const;
    void SerialiseFromProperties(const VCM::CProperties& props, unsigned short base);

    // Fills in each empty StreamPath from the stream list's GetPathFromID(id, false), asking
    // once per run of entries on the same stream. Stream 0 is not asked for and stays empty; a
    // null list leaves every path as it is.
    template <class TStreamList>
    void ResolveStreamNames(TStreamList* streams);

    bool operator==(const CChangeIntegrations& other) const
    {
        return m_arrChanges == other.m_arrChanges && m_arrIssues == other.m_arrIssues;
    }
    bool operator!=(const CChangeIntegrations& other) const { return !operator==(other); }

private:
    VCM::CArray<TChangeInteg> m_arrChanges; // in the order added or read
    VCM::CArray<TIssueInteg> m_arrIssues;   // in the order added or read
};

template <class TStreamList>
void CChangeIntegrations::ResolveStreamNames(TStreamList* streams)
{
    if (streams == nullptr)
        return;
    unsigned int streamID = 0; // the stream path holds the path of
    VCM::CString path;
    for (int i = 0; i < m_arrChanges.GetCount(); ++i)
    {
        TChangeInteg& integ = m_arrChanges[i];
        if (!integ.StreamPath.empty())
            continue;
        if (integ.StreamID != streamID)
        {
            path = streams->GetPathFromID(integ.StreamID, false);
            streamID = integ.StreamID;
        }
        integ.StreamPath = path;
    }
}

} // namespace TARNIX::VDB
