/*
 * Answers questions about one stored revision from a record copied at construction, and opens its
 * content as a stream. Methods that need the workspace database attach it through a local
 * CWorkspacePtr, and the overloads taking a CWSDatabase rely on the caller's attachment instead.
 * Content comes from the database, from the revision last integrated from the parent stream, or
 * from the disk file. The server-only test reads the record's own Options first and looks up the
 * other stream's revision only for a copy, through a reader that can be the caller's.
 */
#include "vrw/VRWFileRevision.h"

#include "vdb/VDBIterator.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWFile.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <memory>

namespace TARNIX::VRW
{

namespace
{

constexpr TMsgID MSG_SERVER_STREAM_FAILED = 0x8000017A;

constexpr unsigned int OPT_COPY = 0x10;
constexpr unsigned int OPT_SERVER_ONLY = 0x20;

} // namespace

CFileRevision::CFileRevision(CFile* file, const VCM::TObjectRef<CWorkspace>& workspace,
                             const VCM::CFilePath& path, const VDB::TFileRevRecord& rev)
    : m_oFile(file), m_oWorkspace(workspace), m_oPath(path), m_oRecord(rev)
{
}

CFileRevision::~CFileRevision() = default;

VCM::TObjectInvokeRef<CFile> CFileRevision::GetFile() const
{
    return VCM::TObjectInvokeRef<CFile>(m_oFile);
}

// The key is the name asked for, not the name in the record found. Two unknown names that fall
// back to the same record therefore get two separate copies.
VCM::TObjectInvokeRef<CMIMEType> CMIMETypeCache::Get(const VCM::CString& name,
                                                     const VDB::TMIMERecord& type,
                                                     unsigned long generation)
{
    if (generation != m_nGeneration)
    {
        // Clearing drops only the cache's own counts, so a revision still holding an older copy
        // keeps it alive.
        m_types.clear();
        m_nGeneration = generation;
    }
    // The same list gives the same record for the same name.
    for (const auto& kept : m_types)
        if (kept.first == name)
            return kept.second;
    VCM::TObjectInvokeRef<CMIMEType> copy(new CMIMEType(type));
    m_types.emplace_back(name, copy);
    return copy;
}

VCM::TObjectInvokeRef<CMIMEType> CFileRevision::GetMIMEType(CMIMETypeCache* shared)
{
    CWorkspacePtr workspace(m_oWorkspace);
    if (!workspace.IsOk())
        return VCM::TObjectInvokeRef<CMIMEType>();
    // The database reference stays usable for this call because the local workspace pointer lives
    // until the return.
    return GetMIMEType(*workspace->GetDB(), shared);
}

VCM::TObjectInvokeRef<CMIMEType> CFileRevision::GetMIMEType(CWSDatabase& db,
                                                            CMIMETypeCache* shared) const
{
    // Found (and any report of an unknown name made) at every call, as without the cache.
    const VDB::TMIMERecord* type = db.GetMIMERecordFromType(m_oRecord.MIMEType);
    // A name with no record at all bypasses the cache and gets a fresh copy of a default record,
    // so the result is non-null whenever the database could be read.
    if (type && shared)
        return shared->Get(m_oRecord.MIMEType, *type, db.GetMIMEGeneration());
    return VCM::TObjectInvokeRef<CMIMEType>(new CMIMEType(type ? *type : VDB::TMIMERecord()));
}

unsigned short CFileRevision::GetFileOptions()
{
    CWorkspacePtr workspace(m_oWorkspace);
    if (!workspace.IsOk())
        return 0;
    return GetFileOptions(*workspace->GetDB());
}

unsigned short CFileRevision::GetFileOptions(CWSDatabase& db) const
{
    return db.GetFileRevOptions(m_oRecord);
}

VFH::CReadStream* CFileRevision::GetRevisionStream()
{
    CWorkspacePtr workspace(m_oWorkspace);
    if (!workspace.IsOk())
        return nullptr;
    CWSDatabase* const db = workspace->GetDB();
    // The content is looked up through the revision's own stream, so a revision whose stream has
    // no record yields null without a report.
    const VDB::TStreamRecord* stream = db->GetStreamRecord(m_oRecord.StreamID);
    if (!stream)
        return nullptr;
    return db->GetFileRevisionStream(*stream, m_oRecord.ID, m_oRecord.Revision, m_oPath);
}

VFH::CReadStream* CFileRevision::GetLastIntegratedServerRevisionStream()
{
    CWorkspacePtr workspace(m_oWorkspace);
    if (!workspace.IsOk())
        return nullptr;
    CWSDatabase* const db = workspace->GetDB();
    try
    {
        VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
        VDB::TFileRecord file;
        file.ID = m_oRecord.ID;
        // Only the ID is set before the lookup; the rest of the file record is filled by it and
        // then used to find the integrated revision.
        if (!files.GetEqual(&file))
            return nullptr;
        const unsigned int integrated = db->FindLatestIntegratedRev(file, nullptr);
        const VDB::TStreamRecord* parent = db->GetParentStreamRecord();
        // Revision 0 means nothing was integrated yet. This and a missing parent stream are
        // ordinary empty results, so neither is reported; only an exception is.
        if (integrated == 0 || !parent)
            return nullptr;
        return db->GetFileRevisionStream(*parent, m_oRecord.ID, integrated, m_oPath);
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* connection = workspace->GetConnection())
            connection->ReportException(e, MSG_SERVER_STREAM_FAILED, ReportText(m_oPath),
                                        RevNumberText(m_oRecord.Revision));
        return nullptr;
    }
}

VFH::CReadStream* CFileRevision::GetLocalFileStream()
{
    CWorkspacePtr workspace(m_oWorkspace);
    if (!workspace.IsOk())
        return nullptr;
    const VCM::CString diskPath = workspace->MakeExternalPath(m_oPath);
    if (diskPath.empty())
        return nullptr;
    CWSDatabase* const db = workspace->GetDB();
    const VDB::TMIMERecord* type = db->GetMIMERecordFromType(m_oRecord.MIMEType);
    // The link case comes before the file stream is made, because that stream refuses to follow
    // links and could not deliver a link's target.
    if (type && type->IsSymbolicLink())
    {
        // A link's content is its target; the link is never followed.
        VCM::CBinaryData target;
        if (!ReadLinkTarget(diskPath, target))
            return nullptr;
        return OpenBinaryMemoryStream(target);
    }
    // The unique_ptr frees the stream on the early return below; release() hands it to the caller
    // only once its handle is valid.
    auto stream = std::make_unique<VFH::CFileReadStream>();
    stream->Open(diskPath.wc_str(), db->GetFileRevOptions(m_oRecord));
    // Text is read from the type's encoding into its storage encoding, as it is stored.
    if (!type || type->IsBinary())
        stream->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    else
        stream->SetEncoding(type->GetEncodingType(), type->GetStorageEncoding());
    // Never read through a link: the content may go to the server.
    stream->SetNoFollow(true);
    if (stream->GetHandle() < 0)
        return nullptr;
    return stream.release();
}

// For example, a local-stream revision 7 with integrated revision 4 gives 4, while a parent-stream
// revision 7 gives 7.
unsigned int CFileRevision::ServerRevision() const
{
    return m_oRecord.StreamID == WS_STREAM_PARENT ? m_oRecord.Revision
                                                  : m_oRecord.GetIntegRevision();
}

bool CFileRevision::IsRevisionOnlyOnServer(unsigned int& serverRevision,
                                           VDB::CIterator<VDB::TFileRevRecord>* revisions)
{
    // The caller's cursor, else one outside any transaction, opened when a read is needed.
    struct TCursorReader final : IRevisionReader
    {
        bool ReadRevision(VDB::TFileRevRecord& rev) override
        {
            // Attaching waits until the first read, so a revision settled by its own Options never
            // opens a cursor here.
            if (!m_pCursor)
            {
                m_oAttached = CWorkspacePtr(m_oWorkspace);
                if (!m_oAttached.IsOk())
                    return false;
                m_oOwn = VDB::CIterator<VDB::TFileRevRecord>(
                    &m_oAttached->GetDB()->GetFileRevTable(), 0, nullptr);
                // From here on the pointer refers to the reader's own member, so later reads reuse
                // this cursor.
                m_pCursor = &m_oOwn;
            }
            return m_pCursor->GetEqual(&rev);
        }
        VDB::CIterator<VDB::TFileRevRecord>* m_pCursor = nullptr; // on "filerev" index 0
        VCM::TObjectRef<CWorkspace> m_oWorkspace;                 // the revision's
        // Declared before m_oOwn so that it is destroyed after it: the cursor goes first, then the
        // attachment it depends on.
        CWorkspacePtr m_oAttached; // keeps the database attached while m_oOwn lives
        VDB::CIterator<VDB::TFileRevRecord> m_oOwn; // when none was given
    };
    TCursorReader reader;
    reader.m_pCursor = revisions;
    reader.m_oWorkspace = m_oWorkspace;
    return IsRevisionOnlyOnServer(serverRevision, reader);
}

bool CFileRevision::IsRevisionOnlyOnServer(unsigned int& serverRevision, IRevisionReader& reader)
{
    // Only a copy reads the other stream's revision, with the database attached.
    if (!(m_oRecord.Options & OPT_SERVER_ONLY) && (m_oRecord.Options & OPT_COPY) &&
        !CWorkspacePtr(m_oWorkspace).IsOk())
        return false;
    return IsRevisionOnlyOnServerAttached(serverRevision, reader);
}

// Options 0x20 or 0x30 answers true without a read, 0 answers false, and 0x10 alone depends on the
// other stream. serverRevision is written only when the answer is true.
bool CFileRevision::IsRevisionOnlyOnServerAttached(unsigned int& serverRevision,
                                                   IRevisionReader& reader)
{
    if (m_oRecord.Options & OPT_SERVER_ONLY)
    {
        serverRevision = ServerRevision();
        return true;
    }
    if ((m_oRecord.Options & OPT_COPY) == 0)
        return false;
    // A copy: held only by the server when the revision it copies is.
    VDB::TFileRevRecord other;
    other.ID = m_oRecord.ID;
    other.StreamID = m_oRecord.StreamID == WS_STREAM_PARENT ? WS_STREAM_LOCAL : WS_STREAM_PARENT;
    // For example, a local revision 7 copied from parent revision 4 looks up parent revision 4. If
    // that record has 0x20, the answer is true with server revision 4.
    other.Revision = m_oRecord.GetIntegRevision();
    // A missing record counts as not server-only. Just one step is taken: the other revision's own
    // copy bit is not followed.
    if (!reader.ReadRevision(other) || (other.Options & OPT_SERVER_ONLY) == 0)
        return false;
    serverRevision = ServerRevision();
    return true;
}

} // namespace TARNIX::VRW
