// Integrity checks of what a workspace database stores for each file revision: option bits,
// whether the content can be rebuilt, its digest, UTF-8 validity of text types, reverse
// deltas, and the change item that made the revision.
//
// Contents are rebuilt in memory. A reverse-delta chain is rebuilt from the first later
// revision of the same stream that has a full text or a reference; a chain that runs out of
// revisions first rebuilds nothing (no other revision's text stands in for it). References
// between the streams are followed at most kMaxReferenceDepth deep.

#include "vdb/VDBWorkspaceIntegTests.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMEncodingDetect.h"
#include "vdb/VDBDBReadStream.h"
#include "vdb/VDBDBWriteStream.h"
#include "vfh/VFHMemReadStream.h"
#include "zdelta/ZDelta.h"

#include <cstdlib>
#include <cstring>

namespace TARNIX::VDB
{

using VCM::CBinaryData;
using VCM::CString;

namespace
{

// Rebuilds the content of stored revisions in memory and compares it with the digest, file type
// and change item recorded for them. CheckFile walks the revisions of one file in one stream and
// passes each to CheckRevision or CheckRevDelta by its option bits; both take their text from
// GenerateContent, which follows references and delta chains down to ReadStored. GenerateFileRev
// gives callers the same content as a memory stream. The methods share iterators, a cached stream
// record and the stream and file type maps, so tables must be open and maps loaded first. Errors
// are reported here; no row is updated or deleted.
constexpr unsigned int OPT_FULL_TEXT = 0x02;
constexpr unsigned int OPT_REVERSE_DELTA = 0x04;
constexpr unsigned int OPT_FORWARD_DELTA = 0x08;
constexpr unsigned int OPT_COPY = 0x10;
constexpr unsigned int OPT_SERVER_ONLY = 0x20;
constexpr unsigned int OPT_DISK_FILE = 0x40;
// Largest content the checks hold in memory.
constexpr unsigned long long kMaxContentSize = 1ULL << 30;

// Bit 0x01 must be clear and no bit above 0x100 may be set: 0x06 passes, 0x03 and 0x200 fail.
// Combinations of the other bits are not judged here.
bool IsValidOptions(unsigned int options)
{
    return (options & 0x01) == 0 && (options & ~0x1FFu) == 0;
}

void Sha1(const CBinaryData& data, VCM::TSHA1Digest& digest)
{
    VCM::CSHA1Digest sha;
    sha.Init();
    if (data.GetSize() > 0)
        sha.Update(data.GetData(), static_cast<unsigned long>(data.GetSize()));
    digest = sha.GetDigest();
}

bool SameHash(const VCM::TSHA1Digest& digest, const unsigned char* stored)
{
    return std::memcmp(digest.GetData(), stored, 20) == 0;
}

// Replaces out with what the stream still holds, in pieces of up to 65536 bytes until a read
// returns 0. False means the content would exceed kMaxContentSize; out then holds the part read so
// far.
bool ReadAll(VFH::CReadStream& stream, CBinaryData& out)
{
    out.SetSize(0);
    unsigned char buffer[65536];
    for (;;)
    {
        const size_t n = stream.Read(buffer, sizeof buffer, false);
        if (n == 0)
            return true;
        if (out.GetSize() + n > kMaxContentSize)
            return false;
        out.Append(buffer, n);
    }
}

// The delta applied to reference; false when it does not apply.
bool ApplyDelta(const CBinaryData& reference, const CBinaryData& delta, CBinaryData& out)
{
    uint8_t* target = nullptr;
    uint64_t size = 0;
    static const uint8_t kEmpty = 0;
    // An empty reference or delta is passed as the address of a static byte with length 0, so the
    // pointer is valid whatever GetData gives for an empty buffer. The last argument holds the
    // result to kMaxContentSize.
    const int rc = zd_uncompress1_max(
        reference.GetSize() ? reference.GetData() : &kEmpty, reference.GetSize(), &target, &size,
        delta.GetSize() ? delta.GetData() : &kEmpty, delta.GetSize(), kMaxContentSize);
    if (rc != ZD_OK)
    {
        std::free(target);
        return false;
    }
    out.SetSize(0);
    if (size > 0)
        out.Append(target, static_cast<size_t>(size));
    std::free(target);
    return true;
}

} // namespace

CString CWorkspaceIntegTests::GetStreamName(unsigned int streamID) const
{
    TStreamRecord stream;
    if (m_mapStreams.Lookup(streamID, stream))
        return stream.Name;
    return L"<unknown>";
}

// A revision stores the reference number of its change, while change items are keyed by change ID,
// so the change row is read first to get from one to the other.
CString CWorkspaceIntegTests::GetFileRevPath(const TFileRevRecord& revision)
{
    TChangeRecord change;
    change.RefNo = revision.ChangeRef;
    if (!m_itChanges.GetEqual(&change))
        return L"<unknown>";
    TChangeItemRecord item;
    item.ChangeID = change.ID;
    item.Item = revision.ChangeItem;
    if (!m_itChangeItems.GetEqual(&item))
        return L"<unknown>";
    return item.Path.GeneratePath();
}

CString CWorkspaceIntegTests::RevisionText(const TFileRevRecord& revision)
{
    CString text;
    text.Format(L"file %d (%s), stream %d (%s), revision %d", revision.ID, GetFileRevPath(revision),
                revision.StreamID, GetStreamName(revision.StreamID), revision.Revision);
    return text;
}

bool CWorkspaceIntegTests::FileRevIsBinary(const TFileRevRecord& revision) const
{
    TMIMERecord* type = nullptr;
    return m_mapFileTypes.Lookup(revision.MIMEType, type) && type && type->IsBinary();
}

// Opens the stored data of a revision in the table that delta and forward select; forward counts
// only when delta is true. Returns null if the table is closed, has no such entry or the stream
// cannot open it. The caller owns the result.
VFH::CReadStream* CWorkspaceIntegTests::GetReadFileStream(const TFileRevRecord& revision,
                                                          bool delta, bool forward,
                                                          CTransaction* transaction)
{
    CBinaryTable& table =
        !delta ? m_oRevisionTable : (forward ? m_oForwardDeltaTable : m_oRevDeltaTable);
    if (!table.IsOpen())
        return nullptr;
    CBinReadPeer* peer =
        table.ReadFile(transaction, revision.ID, revision.StreamID, revision.Revision);
    if (!peer)
        return nullptr;
    auto stream = std::make_unique<VFH::CDBReadStream>();
    if (!stream->Open(peer, delta ? 192 : 66))
        return nullptr;
    return stream.release();
}

VFH::CWriteStream* CWorkspaceIntegTests::GetWriteFileStream(const TFileRevRecord& revision,
                                                            bool delta, bool forward,
                                                            CTransaction* transaction)
{
    CBinaryTable& table =
        !delta ? m_oRevisionTable : (forward ? m_oForwardDeltaTable : m_oRevDeltaTable);
    if (!table.IsOpen())
        return nullptr;
    CBinWritePeer* peer =
        table.WriteFile(transaction, revision.ID, revision.StreamID, revision.Revision);
    if (!peer)
        return nullptr;
    auto stream = std::make_unique<VFH::CDBWriteStream>();
    if (!stream->Open(peer, delta ? 192 : 66))
        return nullptr;
    return stream.release();
}

// Reads a full text or a reverse delta whole into out. A missing entry, a damaged one and one
// above kMaxContentSize all give false, so callers cannot tell them apart.
bool CWorkspaceIntegTests::ReadStored(const TFileRevRecord& revision, bool delta,
                                      CTransaction* transaction, CBinaryData& out)
{
    std::unique_ptr<VFH::CReadStream> stream(
        GetReadFileStream(revision, delta, false, transaction));
    if (!stream)
        return false;
    try
    {
        const bool ok = ReadAll(*stream, out);
        stream->Close();
        return ok;
    }
    catch (const EBaseException&)
    {
        return false; // damaged stored form
    }
}

// Checks the revisions from the head down to 1. False means that FindStreamInfo has no entry of
// the file for the stream, which is not reported here. CheckFiles calls this only after
// PreCheckFile has found the stream and head lists equal in length.
bool CWorkspaceIntegTests::CheckFile(TFileRecord& file, unsigned int streamID)
{
    const TStreamRecord stream = FindStreamRecord(streamID);
    unsigned int found = 0, head = 0;
    if (file.FindStreamInfo(stream, found, head) < 0)
        return false;
    // FindStreamInfo can answer with another stream. The check then restarts there, so that the
    // head and the revision rows belong to the same stream.
    if (found != streamID)
        return CheckFile(file, found);
    for (unsigned int number = head; number >= 1; --number)
    {
        TFileRevRecord revision;
        revision.ID = file.ID;
        revision.StreamID = found;
        revision.Revision = number;
        if (!m_itFileRevs.GetEqual(&revision, m_bFixMode))
        {
            OutputError(L"Missing revision, %s", RevisionText(revision).wc_str());
            continue;
        }
        if (!IsValidOptions(revision.Options))
            OutputError(L"Invalid revision options (0x%x), %s", revision.Options,
                        RevisionText(revision).wc_str());
        if (revision.Options & (OPT_FULL_TEXT | OPT_COPY))
            CheckRevision(&file, &revision);
        if (revision.Options & OPT_REVERSE_DELTA)
            CheckRevDelta(file, revision);
        // A revision kept on the server or in a disk file passes without a look at its content.
        // One with only a forward delta (0x08) is reported, since that bit is not in the mask.
        if (!(revision.Options &
              (OPT_FULL_TEXT | OPT_REVERSE_DELTA | OPT_COPY | OPT_SERVER_ONLY | OPT_DISK_FILE)))
            OutputError(L"No revision data accessible, %s", RevisionText(revision).wc_str());

        TChangeRecord change;
        change.RefNo = revision.ChangeRef;
        if (m_itChanges.GetEqual(&change) && change.StreamID == found && revision.ChangeItem != 0)
        {
            TChangeItemRecord item;
            item.ChangeID = change.ID;
            item.Item = revision.ChangeItem;
            if (m_itChangeItems.GetEqual(&item, m_bFixMode) &&
                (item.FileID != file.ID || item.GetNewRevision() != number))
                OutputError(L"Change for file %d stream %d rev %d indicates file id %d and rev %d",
                            file.ID, found, number, item.FileID, item.GetNewRevision());
        }
    }
    return true;
}

void CWorkspaceIntegTests::CheckRevision(TFileRecord* file, TFileRevRecord* revision)
{
    bool noLocalData = false;
    CBinaryData data;
    if (!GenerateContent(*file, revision->StreamID, revision->Revision, m_itFileRevs,
                         m_pFixTransaction.get(), &noLocalData, 0, data))
    {
        // Data held only on the server or in a disk file is no error, whether the revision itself
        // is stored so or the one it refers to.
        if (!noLocalData)
            OutputError(L"Unable to open revision data, %s", RevisionText(*revision).wc_str());
        return;
    }
    VCM::TSHA1Digest digest;
    Sha1(data, digest);
    // The encoding is tested only if the digest matches or none is stored. A type missing from the
    // map counts as not binary, so CheckUTF8Data gets to report it.
    if (revision->HasHash() && !SameHash(digest, revision->RevHash))
        OutputError(L"Incorrect hash, %s", RevisionText(*revision).wc_str());
    else if (!FileRevIsBinary(*revision) && !CheckUTF8Data(*revision, data))
        OutputError(L"Invalid UTF8 data, %s", RevisionText(*revision).wc_str());
}

// A reverse delta turns revision N+1 into revision N: the delta of revision 3 is applied to the
// text of revision 4, and the digest of the result is compared with the one stored for 3. Returns
// 2 when N+1 cannot be rebuilt and 0 otherwise, reported errors included; CheckFile ignores the
// value.
int CWorkspaceIntegTests::CheckRevDelta(const TFileRecord& file, TFileRevRecord& revision)
{
    CBinaryData delta;
    if (!ReadStored(revision, true, m_pFixTransaction.get(), delta))
    {
        OutputError(L"%s: %s", L"Missing reverse delta", RevisionText(revision).wc_str());
        return 0;
    }
    bool noLocalData = false;
    CBinaryData next;
    if (!GenerateContent(file, revision.StreamID, revision.Revision + 1, m_itFileRevs,
                         m_pFixTransaction.get(), &noLocalData, 0, next))
    {
        // Without the text of the following revision the delta can be neither confirmed nor
        // refuted.
        if (noLocalData)
            return 0;
        TFileRevRecord following = revision;
        following.Revision = revision.Revision + 1;
        OutputError(L"Failed to generate revision, %s", RevisionText(following).wc_str());
        return 2;
    }
    CBinaryData result;
    if (!ApplyDelta(next, delta, result))
    {
        // Reported in fix mode too: nothing here repairs it.
        OutputError(L"%s: %s", L"Invalid reverse delta", RevisionText(revision).wc_str());
        return 0;
    }
    VCM::TSHA1Digest digest;
    Sha1(result, digest);
    if (!SameHash(digest, revision.RevHash))
        OutputError(L"%s: %s", L"Reverse delta doesn't match revision",
                    RevisionText(revision).wc_str());
    else if (!FileRevIsBinary(revision) && !CheckUTF8Data(revision, result))
        OutputError(L"Invalid UTF8 data, %s", RevisionText(revision).wc_str());
    return 0;
}

// True means that no encoding error was found, which covers binary types and types missing from
// the map. A missing type is reported here, and the result true keeps the caller from adding an
// encoding error to it.
bool CWorkspaceIntegTests::CheckUTF8Data(const TFileRevRecord& revision, CBinaryData& data)
{
    TMIMERecord* type = nullptr;
    if (!m_mapFileTypes.Lookup(revision.MIMEType, type) || !type)
    {
        OutputError(L"Unknown file type (%s), %s", revision.MIMEType.wc_str(),
                    RevisionText(revision).wc_str());
        return true;
    }
    if (type->IsBinary())
        return true;
    VCM::TUTF8EncodingState state;
    VCM::IsValidUTF8(data.GetData(), data.GetSize(), state);
    if (state.m_bValidUTF8 && state.m_nSequenceType == 0)
        return true;
    OutputError(L"Invalid UTF-8 data, %s", RevisionText(revision).wc_str());
    return false;
}

// Returns a memory stream the caller owns, or null. If noLocalData is not null, it is set to true
// only when the content is not held locally; other failures, exceptions included, set it to false.
VFH::CReadStream*
CWorkspaceIntegTests::GenerateFileRev(const TFileRecord& file, const TStreamRecord& stream,
                                      unsigned int revision, CIterator<TFileRevRecord>& revisions,
                                      CTransaction* transaction, bool raw, bool* noLocalData)
{
    bool local = false;
    CBinaryData data;
    try
    {
        // Primes the cache of FindStreamRecord, so that the caller's stream record is used instead
        // of a fresh read from the table.
        m_oCurrentStream = stream;
        if (!GenerateContent(file, stream.ID, revision, revisions, transaction, &local, 0, data))
        {
            if (noLocalData)
                *noLocalData = local;
            return nullptr;
        }
    }
    catch (const EBaseException&)
    {
        if (noLocalData)
            *noLocalData = false;
        return nullptr;
    }
    if (noLocalData)
        *noLocalData = false;
    const size_t size = data.GetSize();
    // malloc(0) may return null, which would look like a lack of memory below. An empty revision
    // therefore asks for 1 byte and still yields a stream of size 0.
    auto* bytes = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (!bytes)
        return nullptr;
    if (size)
        std::memcpy(bytes, data.GetData(), size);
    auto* out = new VFH::CMemReadStream(bytes, size, true);
    TFileRevRecord row;
    row.ID = file.ID;
    row.StreamID = stream.ID;
    row.Revision = revision;
    // Flags change only for a text type and only when raw is false: 0x42 becomes 0x4B with the two
    // bits set, then 0x0B with 0x40 cleared.
    if (!raw && revisions.GetEqual(&row) && !FileRevIsBinary(row))
        out->SetFlags(static_cast<unsigned short>((out->GetFlags() | 0x01 | 0x08) & ~0x40));
    return out;
}

// Takes the content from the first source that applies: the revision a copy refers to, the stored
// full text, or a chain of reverse deltas worked down from a later revision. out is meaningful
// only when the result is true. False with noLocalData set means the data is held elsewhere.
bool CWorkspaceIntegTests::GenerateContent(const TFileRecord& file, unsigned int streamID,
                                           unsigned int revision,
                                           CIterator<TFileRevRecord>& revisions,
                                           CTransaction* transaction, bool* noLocalData, int depth,
                                           CBinaryData& out)
{
    *noLocalData = false;
    // Each reference followed adds 1 to depth, so copies that refer to each other in a circle end
    // here instead of recursing without limit.
    if (depth > kMaxReferenceDepth)
    {
        TFileRevRecord where;
        where.ID = file.ID;
        where.StreamID = streamID;
        where.Revision = revision;
        OutputError(L"Revision references nested too deeply, %s", RevisionText(where).wc_str());
        return false;
    }
    const TStreamRecord stream = FindStreamRecord(streamID);
    unsigned int found = 0, head = 0;
    if (file.FindStreamInfo(stream, found, head) < 0 || revision == 0 || revision > head)
        return false;
    TFileRevRecord row;
    row.ID = file.ID;
    row.StreamID = found;
    row.Revision = revision;
    if (!revisions.GetEqual(&row))
        return false;

    if (row.Options & OPT_COPY)
    {
        // An integration revision belongs to the other stream: 2 for a file found in stream 1, and
        // 1 for any other. Without one the content is that of the preceding revision, so a copy at
        // revision 5 is read from revision 4, while one at revision 1 has nothing to refer to.
        const unsigned int integ = row.GetIntegRevision();
        if (integ != 0)
            return GenerateContent(file, found == 1 ? 2 : 1, integ, revisions, transaction,
                                   noLocalData, depth + 1, out);
        if (revision >= 2)
            return GenerateContent(file, found, revision - 1, revisions, transaction, noLocalData,
                                   depth + 1, out);
        return false;
    }
    if (row.Options & OPT_FULL_TEXT)
        return ReadStored(row, false, transaction, out);
    if (row.Options & (OPT_SERVER_ONLY | OPT_DISK_FILE))
    {
        *noLocalData = true;
        return false;
    }

    // A chain of reverse deltas: find the first later revision with a content of its own.
    unsigned int base = revision + 1;
    TFileRevRecord baseRow;
    for (;; ++base)
    {
        if (base > head)
            return false; // no later content: nothing stands in for this revision
        baseRow = TFileRevRecord();
        baseRow.ID = file.ID;
        baseRow.StreamID = found;
        baseRow.Revision = base;
        // A gap breaks the chain, since a delta fits only the text of the revision right after its
        // own.
        if (!revisions.GetEqual(&baseRow))
            return false;
        if (baseRow.Options & (OPT_FULL_TEXT | OPT_COPY))
            break;
    }
    CBinaryData data;
    if (baseRow.Options & OPT_FULL_TEXT)
    {
        if (!ReadStored(baseRow, false, transaction, data))
            return false;
    }
    else
    {
        bool baseNoLocal = false;
        if (!GenerateContent(file, found, base, revisions, transaction, &baseNoLocal, depth + 1,
                             data))
            return false;
    }
    // A base that does not match its digest would pass the damage on to the revisions built from
    // it, so it is refused before a delta is applied. A base without a digest is taken as it is.
    if (baseRow.HasHash())
    {
        VCM::TSHA1Digest digest;
        Sha1(data, digest);
        if (!SameHash(digest, baseRow.RevHash))
            return false;
    }
    // With deltas in revisions 3, 4 and 5 and a full text in 6, a request for 3 finds base 6. The
    // loop then applies the deltas of 5, 4 and 3 in turn, each to the result of the one before.
    for (unsigned int number = base - 1; number >= revision; --number)
    {
        TFileRevRecord step;
        step.ID = file.ID;
        step.StreamID = found;
        step.Revision = number;
        if (!revisions.GetEqual(&step))
            return false;
        if (step.Options & OPT_FULL_TEXT)
        {
            if (!ReadStored(step, false, transaction, data))
                return false;
        }
        else if (step.Options & OPT_REVERSE_DELTA)
        {
            CBinaryData delta, result;
            if (!ReadStored(step, true, transaction, delta) || !ApplyDelta(data, delta, result))
                return false;
            data = result;
        }
        if (number == revision)
            break;
    }
    out = data;
    return true;
}

// Looks for the change item that made the revision and fills ChangeRef, ChangeItem and
// Integrations from it. The caller sets ID, StreamID and Revision. The items are scanned from the
// start of the table, so the cost grows with their number.
bool CWorkspaceIntegTests::FindRevInfo(TFileRevRecord& revision)
{
    TChangeItemRecord item;
    for (bool ok = m_itChangeItems.GetFirst(&item); ok; ok = m_itChangeItems.GetNext(&item))
    {
        if (!(item.Type == 0 || item.Type == 1 || item.Type == 3) || item.FileID != revision.ID)
            continue;
        // Taken from items of the file before the match is tested, so a matching item without a
        // type leaves the type of an earlier one in place. MIMEType may have changed even when the
        // result is false.
        if (!item.MIMEType.empty())
            revision.MIMEType = item.MIMEType;
        TChangeRecord change;
        change.ID = item.ChangeID;
        // The change is read through m_itChangesByID, which leaves m_itChangeItems to the scan.
        if (m_itChangesByID.GetEqual(&change) && change.StreamID == revision.StreamID &&
            item.GetNewRevision() == revision.Revision)
        {
            revision.ChangeRef = change.RefNo;
            revision.ChangeItem = item.Item;
            revision.Integrations = item.PartialIntegs;
            return true;
        }
    }
    return false;
}

} // namespace TARNIX::VDB
