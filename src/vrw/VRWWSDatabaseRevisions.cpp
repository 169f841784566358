// Revision storage and regeneration of a workspace database.
//
// Where a revision's content comes from (bits of TFileRevRecord::Options, tested in order):
//   0x10  the revision named by property 2 in the other stream (1 <-> 2); without property 2
//         the previous revision of the same stream
//   0x02  full text in "revision" (zlib-compressed, storage form)
//   0x40  the workspace file on disk
//   0x20  only on the server
//   none  reverse delta in "revdelta": turns the next revision's text into this one's
//
// A reverse-delta chain is rebuilt in memory: the walk goes forward to the first revision
// with a full text (0x02) or a reference (0x10), whose content is the base; the base's digest
// is checked, the deltas of the chain's own stream are applied down to the revision wanted,
// and the result is checked against that revision's own digest before it is handed out.
// References between the streams are followed at most kMaxRedirects times, so a damaged
// database that makes them loop ends with a report instead of a stack overflow.

#include "vrw/VRWWSDatabase.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBDBReadStream.h"
#include "vdb/VDBDBWriteStream.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWorkspace.h"
#include "zdelta/ZDelta.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr TMsgID MSG_NOT_IN_STREAM = 0x80000100;
constexpr TMsgID MSG_BAD_REVISION = 0x800000ED;
constexpr TMsgID MSG_COPY_OF_FIRST = 0x80000102;
constexpr TMsgID MSG_DISK_FILE_UNREADABLE = 0x8000008C;
constexpr TMsgID MSG_CHAIN_NO_FULL_TEXT = 0x4000001F;
constexpr TMsgID MSG_LAST_VANISHED = 0x800000EE;
constexpr TMsgID MSG_NO_BASE = 0x800000EF;
constexpr TMsgID MSG_BASE_DIGEST = 0x800000F0;
constexpr TMsgID MSG_CHAIN_RECORD_MISSING = 0x800000F1;
constexpr TMsgID MSG_DELTA_MISSING = 0x800000F2;
constexpr TMsgID MSG_DELTA_FAILED = 0x80000104;
constexpr TMsgID MSG_REGENERATION_FAILED = 0x800000FF;
constexpr TMsgID MSG_REFERENCES_TOO_DEEP = 0x80000101;
constexpr TMsgID MSG_REBUILT_DIGEST = 0x800000EC;
constexpr TMsgID MSG_STREAM_NO_FILE = 0x80000182;
constexpr TMsgID MSG_STREAM_NO_REVISION = 0x80000183;
constexpr TMsgID MSG_STREAM_FAILED = 0x80000180;
constexpr TMsgID MSG_REC_NO_FILE = 0x4000004B;
constexpr TMsgID MSG_REC_NO_STREAM = 0x4000004C;
constexpr TMsgID MSG_REC_NO_REVISION = 0x4000002A;

constexpr unsigned int OPT_FULL_TEXT = 0x02;
constexpr unsigned int OPT_SERVER_ONLY = 0x20;
constexpr unsigned int OPT_DISK_FILE = 0x40;
constexpr unsigned int OPT_COPY = VDB::FILEREV_OPTION_COPY_OF_INTEG;

// References followed while rebuilding one revision.
constexpr int kMaxRedirects = 64;

// Upper bound in bytes, 1,073,741,824 unless SetMaxRevisionSize changes it. RebuildFromDeltas
// reads it once and holds the base text, each delta and each intermediate result to it, so a
// change during a rebuild counts from the next one on. It is atomic because it is shared by the
// whole process and read without a lock.
std::atomic<unsigned long long> s_nMaxRevisionSize{1ULL << 30};

// A stream other than the local one maps to the local one, so only the local stream leads to the
// parent.
unsigned int OtherStream(unsigned int stream)
{
    return stream != WS_STREAM_LOCAL ? WS_STREAM_LOCAL : WS_STREAM_PARENT;
}

// Marks a stored-form stream of a text type for text conversion.
void MarkText(VFH::CReadStream* stream, const VDB::TMIMERecord& type)
{
    // The flags are rewritten rather than added to: STREAM_RAW must go for the text flags to stand
    // alone, and a type that disables line endings must lose both STREAM_LF and STREAM_CRLF,
    // including the STREAM_LF set just before. Other flags the stream was opened with are kept.
    unsigned short flags = stream->GetFlags();
    flags =
        static_cast<unsigned short>((flags & ~VFH::STREAM_RAW) | VFH::STREAM_TEXT | VFH::STREAM_LF);
    if (type.IsDisableLineEndings())
        flags = static_cast<unsigned short>((flags & ~(VFH::STREAM_LF | VFH::STREAM_CRLF)) |
                                            VFH::STREAM_DISABLE_LINE_ENDINGS);
    stream->SetFlags(flags);
}

} // namespace

CString RevNumberText(unsigned int value)
{
    CString text;
    text.Format(L"%u", value);
    return text;
}

// Replaces the content of out with the rest of the stream and, if digest is given, hashes the same
// bytes in the same pass. False means only that the limit was passed; out then holds the chunks
// read so far and digest is left unset, so neither may be used. A read error that throws goes
// through to the caller.
bool ReadWholeStream(VFH::CReadStream& stream, VCM::CBinaryData& out, unsigned long long limit,
                     VCM::TSHA1Digest* digest)
{
    out.SetSize(0);
    VCM::CSHA1Digest sha;
    if (digest)
        sha.Init();
    unsigned char buffer[65536];
    for (;;)
    {
        const size_t n = stream.Read(buffer, sizeof buffer, false);
        if (n == 0)
            break;
        // Tested before the append, so out never grows past the limit, while content of exactly
        // limit bytes is accepted. With a limit of 100,000, a first read of 65,536 bytes is kept
        // and a second of 40,000 is refused, since 105,536 is too many.
        if (out.GetSize() + n > limit)
            return false;
        out.Append(buffer, n);
        if (digest)
            sha.Update(buffer, static_cast<unsigned long>(n));
    }
    if (digest)
        *digest = sha.GetDigest().GetData();
    return true;
}

// A type set in the parameters wins over the one recorded with the revision. The record is
// returned by value because GetMIMERecordFromType points into the loaded type list, which
// ClearMIMEEntries empties; a caller can keep the copy while streams are opened and further
// look-ups run.
VDB::TMIMERecord CGenFileRevParams::GetMIMERec(CWSDatabase* db) const
{
    if (!m_oMIMEType.Type.empty())
        return m_oMIMEType;
    if (const VDB::TMIMERecord* type = db->GetMIMERecordFromType(m_oFileRev.MIMEType))
        return *type;
    return VDB::TMIMERecord();
}

unsigned long long CWSDatabase::GetMaxRevisionSize()
{
    return s_nMaxRevisionSize.load();
}

void CWSDatabase::SetMaxRevisionSize(unsigned long long bytes)
{
    s_nMaxRevisionSize.store(bytes);
}

// Opens the stored bytes of one revision, from the delta table or the full-text table, under the
// key of file ID, stream ID and revision. The caller owns the stream. Nothing is reported when
// there is no entry: the null result is all a caller gets, and ReadDeltaChainBase and
// ApplyReverseDeltas turn it into their own messages.
VFH::CReadStream* CWSDatabase::GetReadFileStream(const VDB::TFileRevRecord& rev, bool delta,
                                                 bool forward, VDB::CTransaction* transaction)
{
    if (delta && forward)
        return nullptr; // forward deltas are never stored in a workspace
    VDB::CBinaryTable& table = delta ? m_oRevDeltaTable : m_oRevisionTable;
    VDB::CBinReadPeer* peer = table.ReadFile(transaction, rev.ID, rev.StreamID, rev.Revision);
    if (!peer)
        return nullptr;
    auto stream = std::make_unique<VFH::CDBReadStream>();
    const unsigned short flags =
        delta ? static_cast<unsigned short>(0xC0) : static_cast<unsigned short>(0x42);
    if (!stream->Open(peer, flags))
        return nullptr;
    return stream.release();
}

// The counterpart of GetReadFileStream, with the same choice of table, the same key and the same
// flag values. Change them together, or content would be written under one set of flags and read
// back under another. The caller owns the stream returned.
VFH::CWriteStream* CWSDatabase::GetWriteFileStream(const VDB::TFileRevRecord& rev, bool delta,
                                                   bool forward, VDB::CTransaction* transaction)
{
    if (delta && forward)
        return nullptr;
    VDB::CBinaryTable& table = delta ? m_oRevDeltaTable : m_oRevisionTable;
    VDB::CBinWritePeer* peer = table.WriteFile(transaction, rev.ID, rev.StreamID, rev.Revision);
    if (!peer)
        return nullptr;
    auto stream = std::make_unique<VFH::CDBWriteStream>();
    const unsigned short flags =
        delta ? static_cast<unsigned short>(0xC0) : static_cast<unsigned short>(0x42);
    stream->Open(peer, flags);
    return stream.release();
}

unsigned short CWSDatabase::GetFileRevOptions(const VDB::TMIMERecord& type) const
{
    // Binary content gets no flags at all, so neither keywords nor line endings can alter its
    // bytes.
    if (type.IsBinary())
        return 0;
    unsigned short options = VFH::STREAM_TEXT;
    if (type.IsKeyword())
        options |= VFH::STREAM_KEYWORD;
    // A link's content is the path it points at: a mark in front would change the target.
    if (type.IsDisableBOM() || type.IsSymbolicLink())
        options |= VFH::STREAM_DISABLE_BOM;
    // The two are exclusive here: the workspace's line ending is added only for a type that lets
    // line endings be converted.
    if (type.IsDisableLineEndings())
        options |= VFH::STREAM_DISABLE_LINE_ENDINGS;
    else
        options |= GetLineEndingOptions();
    return options;
}

// Uses the type recorded with the revision. The look-up may load the type table first, which is
// why this overload is not const.
unsigned short CWSDatabase::GetFileRevOptions(const VDB::TFileRevRecord& rev)
{
    const VDB::TMIMERecord* type = GetMIMERecordFromType(rev.MIMEType);
    return type ? GetFileRevOptions(*type) : 0;
}

// Fills in p.m_oFile and p.m_oFileRev from the IDs given, and does nothing if a revision record is
// already there. GenerateFileRevAt calls it on each pass of its loop, and ReadDeltaChainBase
// relies on the early return by handing over a record it has already read. A file or revision
// record missing from its table gives false without a report; a file outside the stream or a
// number out of range is reported.
bool CWSDatabase::ResolveGenFileParams(CGenFileRevParams& p)
{
    if (p.m_oFileRev.ID != 0)
        return true;
    if (p.m_oFile.ID == 0)
    {
        p.m_oFile.ID = p.m_nFileID;
        VDB::CIterator<VDB::TFileRecord> files(&m_oFileTable, 0, p.m_pTransaction);
        if (!files.GetEqual(&p.m_oFile))
        {
            // The ID was set only as the search key. Left in place, it would make the next call
            // take the empty record for a loaded one and skip the look-up.
            p.m_oFile.ID = 0;
            return false;
        }
    }
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const VDB::TStreamRecord* stream = GetStreamRecord(p.m_nStreamID);
    unsigned int holder = 0;
    unsigned int head = 0;
    // FindStreamInfo yields the stream the revision is looked up under and the head revision
    // there. The key below uses that holder, which need not be the stream asked for.
    if (!stream || p.m_oFile.FindStreamInfo(*stream, holder, head) < 0)
    {
        if (connection)
            connection->ReportMessage(MSG_NOT_IN_STREAM, RevNumberText(p.m_oFile.ID),
                                      RevNumberText(p.GetRevision()));
        return false;
    }
    // Revisions count from 1 to the head: with a head of 5, both 0 and 6 are refused. Zero does
    // not stand for the head here, as it does in GetFileRevRec.
    if (p.m_nRevision < 1 || p.m_nRevision > head)
    {
        if (connection)
            connection->ReportMessage(MSG_BAD_REVISION, RevNumberText(p.m_oFile.ID));
        return false;
    }
    VDB::CIterator<VDB::TFileRevRecord> revisions(&m_oFileRevTable, 0, p.m_pTransaction);
    // A local record is filled first, so that a failed look-up leaves p.m_oFileRev.ID at 0 and p
    // still counts as unresolved.
    VDB::TFileRevRecord rev;
    rev.ID = p.m_oFile.ID;
    rev.StreamID = holder;
    rev.Revision = p.m_nRevision;
    if (!revisions.GetEqual(&rev))
        return false;
    p.m_oFileRev = rev;
    return true;
}

// Entry point for regenerating a revision; the caller owns the stream, and null means failure.
// Exceptions derived from EBaseException end here as a report. p is working storage: when the
// revision is a reference, its stream and revision are moved on to the revision that holds the
// content, so the report may name that one instead of the one first asked for.
VFH::CReadStream* CWSDatabase::GenerateFileRev(CGenFileRevParams& p)
{
    try
    {
        return GenerateFileRevAt(p, 0);
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* connection = GetConnection())
            connection->ReportException(
                e, MSG_REGENERATION_FAILED,
                RevNumberText(p.m_oFile.ID != 0 ? p.m_oFile.ID : p.m_nFileID),
                RevNumberText(p.GetRevision()));
        return nullptr;
    }
}

// Resolves p, follows references, then picks the source of the content by the option bits. depth
// counts the references followed so far for the whole rebuild: RebuildFromDeltas passes it on to
// ReadDeltaChainBase, which calls back here for a base that is itself a reference. Starting again
// from 0 there would lift the bound on the recursion.
VFH::CReadStream* CWSDatabase::GenerateFileRevAt(CGenFileRevParams& p, int depth)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    // Follows the references of 0x10 revisions to the revision that holds the content.
    for (;;)
    {
        if (!ResolveGenFileParams(p))
            return nullptr;
        if (!(p.m_oFileRev.Options & OPT_COPY))
            break;
        // With the bound at 64, the 64th reference is still followed and the 65th is reported.
        if (++depth > kMaxRedirects)
        {
            if (connection)
                connection->ReportMessage(MSG_REFERENCES_TOO_DEEP, RevNumberText(p.m_oFile.ID),
                                          RevNumberText(p.GetRevision()));
            return nullptr;
        }
        // Suppose revision 7 of the local stream is a reference. If it names revision 3, the
        // search goes on at revision 3 of the parent stream; if it names 0, it goes on at revision
        // 6 of the local stream. The next pass reads the new record only if m_oFileRev.ID is 0 by
        // then, since ResolveGenFileParams otherwise keeps the record it finds.
        const unsigned int integrated = p.m_oFileRev.GetIntegRevision();
        if (integrated != 0)
        {
            p.m_nStreamID = OtherStream(p.m_oFileRev.StreamID);
            p.SetRevision(integrated);
            continue;
        }
        const unsigned int n = p.GetRevision();
        // Revision 1 has no earlier revision to copy, and going on would ask for revision 0.
        if (n < 2)
        {
            if (connection)
                connection->ReportMessage(MSG_COPY_OF_FIRST, RevNumberText(p.m_oFile.ID),
                                          RevNumberText(n));
            return nullptr;
        }
        p.SetRevision(n - 1);
    }

    // The order of the tests decides when several bits are set: with 0x42 the full text in the
    // database is used, not the workspace file, and with 0x60 the workspace file is preferred to
    // the server. What matches none of them is rebuilt from deltas.
    const unsigned int options = p.m_oFileRev.Options;
    if (options & OPT_FULL_TEXT)
    {
        VFH::CReadStream* stream = GetReadFileStream(p.m_oFileRev, false, false, p.m_pTransaction);
        if (stream)
        {
            const VDB::TMIMERecord type = p.GetMIMERec(this);
            // A raw caller, such as ReadDeltaChainBase, needs the bytes as stored, so text
            // conversion is set only for the others and never for binary types.
            if (!p.m_bRaw && !type.IsBinary())
                MarkText(stream, type);
            const VFH::TEncoding storage = type.GetStorageEncoding();
            stream->SetEncoding(storage, storage);
        }
        return stream;
    }
    if (options & OPT_DISK_FILE)
        return OpenDiskRevision(p);
    if (options & OPT_SERVER_ONLY)
        return FetchServerRevision(p);
    return RebuildFromDeltas(p, depth);
}

// Reads the content from the workspace file, treating a link type apart from ordinary files.
// Without a workspace the external path is empty, and both branches then report the file as
// unreadable instead of trying to open it.
VFH::CReadStream* CWSDatabase::OpenDiskRevision(CGenFileRevParams& p)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const VDB::TMIMERecord type = p.GetMIMERec(this);
    const CString external = m_pWorkspace ? m_pWorkspace->MakeExternalPath(p.m_oPath) : CString();
    if (type.IsSymbolicLink())
    {
        // The content of a link is its target; the link is never followed.
        VCM::CBinaryData target;
        if (external.empty() || !ReadLinkTarget(external, target))
        {
            if (connection)
                connection->ReportMessage(MSG_DISK_FILE_UNREADABLE, external);
            return nullptr;
        }
        return OpenBinaryMemoryStream(target);
    }
    auto stream = std::make_unique<VFH::CFileReadStream>();
    unsigned short flags = 0;
    if (!type.IsBinary())
    {
        flags = GetLineEndingOptions();
        flags |= type.IsKeyword() ? static_cast<unsigned short>(0x0101) : VFH::STREAM_TEXT;
        if (type.IsDisableLineEndings())
            flags |= VFH::STREAM_DISABLE_LINE_ENDINGS;
    }
    // A workspace file replaced by a link is not read through it: its content may be sent
    // to the server.
    bool opened = !external.empty() && stream->Open(external, flags);
    if (opened)
    {
        // A successful Open is not the last word: with the no-follow setting on, the stream must
        // still have a valid handle. Otherwise the outcome is the same report as for a file that
        // cannot be opened.
        stream->SetNoFollow(true);
        opened = stream->GetHandle() >= 0;
    }
    if (!opened)
    {
        if (connection)
            connection->ReportMessage(MSG_DISK_FILE_UNREADABLE, external);
        return nullptr;
    }
    if (type.IsBinary())
        stream->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    else
        stream->SetEncoding(type.GetEncodingType(), type.GetStorageEncoding());
    return stream.release();
}

// Rebuilds a revision stored as a delta. Say revision 3 is wanted, 3 and 4 are deltas and 5 has a
// full text: FindDeltaChainBase finds 5, ReadDeltaChainBase loads and checks its text, and
// ApplyReverseDeltas applies the delta of 4, then that of 3. The result is compared with the
// digest of revision 3 if it has one. A failure in any step gives null, never a partly rebuilt
// text.
VFH::CReadStream* CWSDatabase::RebuildFromDeltas(CGenFileRevParams& p, int depth)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const unsigned int fileID = p.m_oFile.ID;
    const unsigned int wanted = p.m_oFileRev.Revision;
    const VDB::TFileRevRecord target = p.m_oFileRev;

    VDB::CIterator<VDB::TFileRevRecord> revisions(&m_oFileRevTable, 0, p.m_pTransaction);
    VDB::TFileRevRecord base;
    if (!FindDeltaChainBase(revisions, target, base))
        return nullptr;
    const unsigned long long limit = GetMaxRevisionSize();
    VCM::CBinaryData current;
    if (!ReadDeltaChainBase(p, base, depth, limit, current) ||
        !ApplyReverseDeltas(p, revisions, base, limit, current))
        return nullptr;

    // The rebuilt text must be the revision's own, as its digest says.
    if (target.HasHash())
    {
        VCM::CSHA1Digest check;
        check.Init();
        check.Update(current.GetData(), static_cast<unsigned long>(current.GetSize()));
        if (std::memcmp(check.GetDigest().GetData(), target.RevHash, sizeof target.RevHash) != 0)
        {
            if (connection)
                connection->ReportMessage(MSG_REBUILT_DIGEST, RevNumberText(fileID),
                                          RevNumberText(wanted));
            return nullptr;
        }
    }
    // The text goes out through a memory stream, since the rebuilt form exists nowhere in the
    // database. From here on it is set up by the type of the revision wanted, not by that of the
    // base.
    std::unique_ptr<VFH::CReadStream> stream(OpenBinaryMemoryStream(current));
    if (!stream)
        return nullptr;
    const VDB::TMIMERecord type = p.GetMIMERec(this);
    const VFH::TEncoding storage = type.GetStorageEncoding();
    stream->SetEncoding(storage, storage);
    if (!p.m_bRaw && !type.IsBinary())
        MarkText(stream.get(), type);
    return stream.release();
}

bool CWSDatabase::FindDeltaChainBase(VDB::CIterator<VDB::TFileRevRecord>& revisions,
                                     const VDB::TFileRevRecord& target, VDB::TFileRevRecord& base)
{
    // The chain's deltas are those of the stream the revision lives in, whatever stream the
    // base is in. Walk forward to the first later revision that holds or names a content.
    unsigned int r = target.Revision;
    // Keeps the increment from wrapping round to revision 0 when the number is already the largest
    // an unsigned int holds.
    while (r != ~0u)
    {
        ++r;
        VDB::TFileRevRecord next;
        next.ID = target.ID;
        next.StreamID = target.StreamID;
        next.Revision = r;
        // A gap in the numbers ends the search, because every revision between base and target is
        // needed for its delta.
        if (!revisions.GetEqual(&next))
            break;
        // A revision with neither bit is passed over as one more step of the chain, whose delta
        // ApplyReverseDeltas will need.
        if (next.Options & (OPT_FULL_TEXT | OPT_COPY))
        {
            base = next;
            // ApplyReverseDeltas starts at base.Revision - 1 and counts down to the target, so a
            // base at or below the target would leave it no delta to apply.
            TARNIX_INVARIANT(base.Revision > target.Revision);
            return true;
        }
    }
    // The chain has no full text after the revision: no other revision's text is handed out
    // in its place.
    if (VRM::IConnectionProxyBase* const connection = GetConnection())
        connection->ReportMessage(MSG_CHAIN_NO_FULL_TEXT, RevNumberText(target.ID),
                                  RevNumberText(r));
    return false;
}

// Loads the text the deltas start from into current and checks it. A full text is read directly; a
// reference goes back through GenerateFileRevAt, which may end in the other stream or in another
// delta chain.
bool CWSDatabase::ReadDeltaChainBase(CGenFileRevParams& p, const VDB::TFileRevRecord& base,
                                     int depth, unsigned long long limit, VCM::CBinaryData& current)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    std::unique_ptr<VFH::CReadStream> baseStream;
    if (base.Options & OPT_FULL_TEXT)
        baseStream.reset(GetReadFileStream(base, false, false, p.m_pTransaction));
    else
    {
        // Separate parameters keep p on the revision wanted, although following the reference
        // changes the stream and revision it works on. The record is already filled in, so the
        // first pass needs no look-up, and m_bRaw asks for the stored bytes.
        CGenFileRevParams sub;
        sub.m_oFile = p.m_oFile;
        sub.m_oFileRev = base;
        sub.m_nStreamID = base.StreamID;
        sub.m_nRevision = base.Revision;
        sub.m_oPath = p.m_oPath;
        sub.m_pTransaction = p.m_pTransaction;
        sub.m_bRaw = true;
        sub.m_oMIMEType = p.m_oMIMEType;
        baseStream.reset(GenerateFileRevAt(sub, depth));
    }
    if (!baseStream)
    {
        if (connection)
            connection->ReportMessage(MSG_NO_BASE);
        return false;
    }
    // Set whatever the source was, since a workspace file is opened with text flags even for a raw
    // request. The digest and the deltas below work on the bytes read here, so text conversion
    // must be off before the first read.
    baseStream->SetFlags(static_cast<unsigned short>((baseStream->GetFlags() & ~VFH::STREAM_TEXT) |
                                                     VFH::STREAM_RAW));
    VCM::TSHA1Digest digest;
    if (!ReadWholeStream(*baseStream, current, limit, &digest))
    {
        if (connection)
            connection->ReportMessage(MSG_DELTA_FAILED, RevNumberText(p.m_oFile.ID),
                                      RevNumberText(base.Revision), RevNumberText(base.Revision));
        return false;
    }
    baseStream.reset();
    // Checked before any delta is applied: a damaged base would spoil every later step, and the
    // fault would then show only at the end, if the target has a digest at all.
    if (std::memcmp(digest.GetData(), base.RevHash, sizeof base.RevHash) != 0)
    {
        if (connection)
            connection->ReportMessage(MSG_BASE_DIGEST);
        return false;
    }
    return true;
}

// Turns current from the base's text into that of the wanted revision, one delta at a time from
// the newest down. Each delta applies only to the result of the step before, so none can be
// skipped or reordered. On failure current may hold the text of some revision in between and must
// not be used.
bool CWSDatabase::ApplyReverseDeltas(CGenFileRevParams& p,
                                     VDB::CIterator<VDB::TFileRevRecord>& revisions,
                                     const VDB::TFileRevRecord& base, unsigned long long limit,
                                     VCM::CBinaryData& current)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const unsigned int fileID = p.m_oFile.ID;
    const unsigned int wanted = p.m_oFileRev.Revision;
    VCM::CBinaryData delta;
    // With base 5 and wanted 3, r takes the values 4 and 3. The test for 0 keeps the unsigned
    // counter from wrapping past the bottom.
    for (unsigned int r = base.Revision - 1; r >= wanted && r != 0; --r)
    {
        VDB::TFileRevRecord step;
        step.ID = fileID;
        // The stream of the revision wanted: even where the base took its content from the other
        // stream, the deltas are those stored in this one.
        step.StreamID = p.m_oFileRev.StreamID;
        step.Revision = r;
        if (!revisions.GetEqual(&step))
        {
            if (connection)
                connection->ReportMessage(MSG_CHAIN_RECORD_MISSING, RevNumberText(fileID));
            return false;
        }
        std::unique_ptr<VFH::CReadStream> deltaStream(
            GetReadFileStream(step, true, false, p.m_pTransaction));
        if (!deltaStream)
        {
            if (connection)
                connection->ReportMessage(MSG_DELTA_MISSING);
            return false;
        }
        if (!ReadWholeStream(*deltaStream, delta, limit, nullptr))
        {
            if (connection)
                connection->ReportMessage(MSG_DELTA_FAILED, RevNumberText(fileID), RevNumberText(r),
                                          RevNumberText(r));
            return false;
        }
        uint8_t* out = nullptr;
        uint64_t outSize = 0;
        // The limit is passed on because a small delta can expand to a very large text; the size
        // of the delta itself says nothing about the size of the result.
        const int status =
            zd_uncompress1_max(current.GetData(), current.GetSize(), &out, &outSize,
                               delta.GetData(), delta.GetSize(), static_cast<uint64_t>(limit));
        if (status != ZD_OK)
        {
            if (connection)
                connection->ReportMessage(MSG_DELTA_FAILED, RevNumberText(fileID), RevNumberText(r),
                                          RevNumberText(r));
            return false;
        }
        // The output buffer comes from the delta library and belongs to this function. It is freed
        // at once, which is correct only as long as SetData takes a copy of the bytes.
        current.SetData(out, static_cast<size_t>(outSize));
        std::free(out);
        if (r == wanted)
            break;
    }
    return true;
}

// Looks up the file and revision before generating anything, so that a missing one is reported
// with its path, where GenerateFileRev knows only numbers. The revision is used as given, with no
// special meaning for 0. The caller owns the stream, and null means a failure.
VFH::CReadStream* CWSDatabase::GetFileRevisionStream(const VDB::TStreamRecord& stream,
                                                     unsigned int fileID, unsigned int revision,
                                                     const CFilePath& path)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        VDB::CIterator<VDB::TFileRecord> files(&m_oFileTable, 0, nullptr);
        VDB::TFileRecord file;
        file.ID = fileID;
        if (!files.GetEqual(&file))
        {
            if (connection)
                connection->ReportMessage(MSG_STREAM_NO_FILE, ReportText(path),
                                          RevNumberText(revision));
            return nullptr;
        }
        unsigned int holder = 0;
        unsigned int head = 0;
        VDB::TFileRevRecord rev;
        rev.ID = fileID;
        rev.Revision = revision;
        VDB::CIterator<VDB::TFileRevRecord> revisions(&m_oFileRevTable, 0, nullptr);
        // A file that is not in the stream leaves the stream ID unset, and the test below then
        // reports it in the same way as a missing revision.
        if (file.FindStreamInfo(stream, holder, head) >= 0)
        {
            rev.StreamID = holder;
        }
        if (rev.StreamID == 0 || !revisions.GetEqual(&rev))
        {
            if (connection)
                connection->ReportMessage(MSG_STREAM_NO_REVISION, ReportText(path),
                                          RevNumberText(revision));
            return nullptr;
        }
        CGenFileRevParams p;
        p.SetFileRecord(file);
        // The stream asked for is passed, not the holder found above: ResolveGenFileParams works
        // out the holder again for itself.
        p.SetStreamID(stream.ID);
        p.SetRevision(revision);
        p.SetPath(path);
        // Asks for converted text, unlike the raw read of a chain's base.
        p.m_bRaw = false;
        return GenerateFileRev(p);
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_STREAM_FAILED, ReportText(path),
                                        RevNumberText(revision));
        return nullptr;
    }
}

bool CWSDatabase::GetFileRevRec(unsigned int kind, unsigned int fileID, unsigned int revision,
                                VDB::TFileRevRecord& rev)
{
    const VDB::TStreamRecord* stream = GetStreamRecord(kind);
    return stream && GetFileRevRec(*stream, fileID, revision, rev);
}

// Reads the record of one revision, or of the head if revision is 0: with a head of 9, asking for
// 0 returns revision 9. rev is written only on success, so a caller's record survives a failure.
// The reports give the number as it was asked for, so a failed request for the head shows 0.
bool CWSDatabase::GetFileRevRec(const VDB::TStreamRecord& stream, unsigned int fileID,
                                unsigned int revision, VDB::TFileRevRecord& rev)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    VDB::CIterator<VDB::TFileRecord> files(&m_oFileTable, 0, nullptr);
    VDB::TFileRecord file;
    file.ID = fileID;
    if (!files.GetEqual(&file))
    {
        if (connection)
            connection->ReportMessage(MSG_REC_NO_FILE, RevNumberText(fileID),
                                      RevNumberText(revision));
        return false;
    }
    unsigned int holder = 0;
    unsigned int head = 0;
    if (file.FindStreamInfo(stream, holder, head) < 0)
    {
        if (connection)
            connection->ReportMessage(MSG_REC_NO_STREAM, RevNumberText(fileID),
                                      RevNumberText(revision));
        return false;
    }
    VDB::CIterator<VDB::TFileRevRecord> revisions(&m_oFileRevTable, 0, nullptr);
    VDB::TFileRevRecord found;
    found.ID = fileID;
    found.StreamID = holder;
    found.Revision = revision != 0 ? revision : head;
    if (!revisions.GetEqual(&found))
    {
        if (connection)
            connection->ReportMessage(MSG_REC_NO_REVISION, RevNumberText(fileID),
                                      RevNumberText(revision));
        return false;
    }
    rev = found;
    return true;
}

// Finds the parent stream's revision that was last integrated, or 0 if there is none. The local
// stream is asked first, from its head down: if local revision 4 names no integrated revision and
// 3 names 12, the result is 12. A file only in the parent stream gives its head there. If the
// local stream names none, the newest parent revision that itself records an integration is
// returned by its own number.
unsigned int CWSDatabase::FindLatestIntegratedRev(const VDB::TFileRecord& file,
                                                  VDB::CTransaction* transaction)
{
    VDB::CIterator<VDB::TFileRevRecord> revisions(&m_oFileRevTable, 0, transaction);
    unsigned int localHead = 0;
    unsigned int parentHead = 0;
    bool hasLocal = false;
    bool hasParent = false;
    // Streams and HeadRevisions are parallel arrays, so an entry counts only if both have it.
    for (int i = 0; i < file.Streams.GetCount() && i < file.HeadRevisions.GetCount(); ++i)
    {
        if (file.Streams[i] == WS_STREAM_LOCAL)
        {
            hasLocal = true;
            localHead = file.HeadRevisions[i];
        }
        else if (file.Streams[i] == WS_STREAM_PARENT)
        {
            hasParent = true;
            parentHead = file.HeadRevisions[i];
        }
    }
    if (hasLocal)
    {
        // A head of 0 skips the loop, and counting down stops at 0 without wrapping. Missing
        // records are passed over, not treated as the end of the history.
        for (unsigned int r = localHead; r >= 1; --r)
        {
            VDB::TFileRevRecord rev;
            rev.ID = file.ID;
            rev.StreamID = WS_STREAM_LOCAL;
            rev.Revision = r;
            if (revisions.GetEqual(&rev) && rev.GetIntegRevision() != 0)
                return rev.GetIntegRevision();
        }
    }
    else if (hasParent && parentHead != 0)
        return parentHead;
    if (hasParent)
    {
        for (unsigned int r = parentHead; r >= 1; --r)
        {
            VDB::TFileRevRecord rev;
            rev.ID = file.ID;
            rev.StreamID = WS_STREAM_PARENT;
            rev.Revision = r;
            if (revisions.GetEqual(&rev) && rev.GetIntegRevision() != 0)
                return r;
        }
    }
    return 0;
}

// Builds the file's name with forward slashes: in a workspace named ws, a path reported as
// dir\a.txt becomes /ws:dir/a.txt. Without a workspace the name before the colon is empty.
CString CWSDatabase::GetKeywordFileID(const CFilePath& path) const
{
    CString text = ReportText(path);
    text.Replace(L"\\", L"/");
    CString result;
    result.Format(L"/%s:%s", m_pWorkspace ? m_pWorkspace->GetName().wc_str() : L"", text.wc_str());
    return result;
}

} // namespace TARNIX::VRW
