/*
 * Collects, newest first, the line matches between successive revisions of a workspace file. The
 * list may begin with the checked-out file on disk as revision 0, continues with the local
 * revisions from the workspace database and ends with the server's records. Generate finds the
 * stream, file and revision range first, and the Add methods rely on the members it sets. Two text
 * buffers, m_aTexts, are shared by the comparisons, with m_nNewer telling which one holds the
 * newer side.
 */
#include "vwagui/VWAWSAnnotateLCSGenerator.h"

#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSChangeTables.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHReadStream.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROAnnotateState.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <memory>

namespace TARNIX::VWX
{

namespace
{

// The revision record of the file in the stream; false when there is none.
bool FindRevision(VRW::CWSDatabase& db, unsigned fileID, unsigned stream, unsigned revision,
                  VDB::TFileRevRecord& rev)
{
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, nullptr);
    // The three key fields go in through rev and the complete record comes back in the same
    // object.
    rev.ID = fileID;
    rev.StreamID = stream;
    rev.Revision = revision;
    return revisions.GetEqual(&rev);
}

} // namespace

// Returns true on failure, the opposite of the helper methods, which is why their results are
// negated here. On failure the list may hold part of the entries.
bool CWSAnnotateLCSGenerator::Generate(const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                                       unsigned fileId, const VCM::CFilePath& path,
                                       bool localStream, bool localOnly, bool ignoreWhitespace,
                                       bool ignoreCase, VDB::TMIMERecord& fileType)
{
    m_aLCSList.RemoveAll();
    m_nFileID = fileId;
    m_oPath = path;
    m_bIgnoreWhitespace = ignoreWhitespace;
    m_bIgnoreCase = ignoreCase;
    m_oWorkspace = workspace;
    m_nNewer = 0;
    if (!m_oWorkspace.IsOk())
        return true;
    VRW::CWSDatabase* db = m_oWorkspace.GetObject()->GetDB();
    if (!db)
        return true;

    // Kept in a member because InitialiseDiffFile must generate texts from the same stream.
    m_nStreamKind = localStream ? 2 : 1;
    const VDB::TStreamRecord* stream = db->GetStreamRecord(m_nStreamKind);
    if (!stream)
        return true;
    m_oStream = *stream;

    {
        VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
        m_oFile = VDB::TFileRecord();
        m_oFile.ID = fileId;
        if (!files.GetEqual(&m_oFile))
            return true;
    }
    unsigned holder = 0;
    m_nCurrentRevision = 0;
    // holder receives the stream that really has the file's current revision, which can differ
    // from the stream asked for.
    if (m_oFile.FindStreamInfo(m_oStream, holder, m_nCurrentRevision) < 0)
        return true;
    VDB::TFileRevRecord current;
    if (!FindRevision(*db, fileId, holder, m_nCurrentRevision, current))
        return true;
    const VDB::TMIMERecord* type = db->GetMIMERecordFromType(current.MIMEType);
    // Binary files are refused, as there are no text lines to compare.
    if (!type || type->IsBinary())
        return true;
    fileType = *type;
    m_eStorage = type->GetStorageEncoding();

    if (holder == m_oStream.ID)
    {
        if (localStream)
        {
            VCM::TObjectInvokeRef<VRW::CLockProxy> locks =
                m_oWorkspace.GetObject()->GetLockProxy(nullptr);
            // Runs before the local revisions are added, so the pending edits come first in the
            // list.
            if (locks.IsOk() && locks->IsFileCheckedOut(fileId) && !AddCheckedOutLCS(fileType))
                return true;
        }
        m_nServerStartRevision = 0;
        m_nLowestLocalRevision = 0;
        // Finds the top of the unbroken run of integrated revisions that starts at 1, because
        // every revision without an integrated one resets the result. If revisions 1 to 4 have 3,
        // 7, 0, 9, then 4 sets (4, 9), 3 clears it and 2 sets (2, 7). Local comparison then ends
        // at revision 2 and the server continues from its revision 7.
        for (unsigned revision = m_nCurrentRevision; revision >= 1; --revision)
        {
            VDB::TFileRevRecord rev;
            if (!FindRevision(*db, fileId, holder, revision, rev))
                return true;
            const unsigned integ = rev.GetIntegRevision();
            if (integ == 0)
            {
                m_nServerStartRevision = 0;
                m_nLowestLocalRevision = 0;
            }
            else if (m_nServerStartRevision == 0)
            {
                m_nLowestLocalRevision = revision;
                m_nServerStartRevision = integ;
            }
        }
        if (m_nServerStartRevision == 0)
        {
            m_nServerStartRevision = 1;
            m_nLowestLocalRevision = 1;
        }
        if (!AddLocalLCSList())
            return true;
    }
    else
    {
        // The chosen stream has no revision of its own, so the server's history starts directly at
        // the current one.
        m_nServerStartRevision = m_nCurrentRevision;
        m_nLowestLocalRevision = 0;
    }
    if (!localOnly && !AddServerLCSList())
        return true;
    return false;
}

bool CWSAnnotateLCSGenerator::InitialiseDiffFile(unsigned revision, VCM::CDiffFile* text)
{
    VRW::CGenFileRevParams params;
    params.SetFileRecord(m_oFile);
    params.SetStreamID(m_nStreamKind);
    params.SetRevision(revision);
    params.SetPath(m_oPath);
    std::unique_ptr<VFH::CReadStream> in(
        m_oWorkspace.GetObject()->GetDB()->GenerateFileRev(params));
    if (!in)
        return false;
    in->EnableTextMode();
    // Both sides of a comparison are converted to UTF-32, so a difference in stored encoding does
    // not count as a changed line.
    in->SetEncoding(m_eStorage, VFH::ENC_UTF32);
    text->ReadFileData(in.get(), false);
    // Hashes are made from the lines just read, and both sides need the same two flags for their
    // hashes to be comparable.
    text->GenerateHash(m_bIgnoreWhitespace, m_bIgnoreCase);
    return true;
}

void CWSAnnotateLCSGenerator::AppendEntry(unsigned revision)
{
    // The entry carries the newer side's revision, so both buffers must be filled before this
    // call.
    m_oDiff.DoDiff(m_aTexts[m_nNewer], m_aTexts[1 - m_nNewer]);
    VWA::TRevLCS entry;
    entry.m_nRevision = revision;
    entry.m_aRuns = m_oDiff.GetLCSList();
    m_aLCSList.Add(entry);
}

bool CWSAnnotateLCSGenerator::AddCheckedOutLCS(VDB::TMIMERecord& fileType)
{
    VRW::CWorkspace& workspace = *m_oWorkspace.GetObject();
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = workspace.GetChangeItemProxy(nullptr);
    VDB::TChangeItemRecord item;
    if (items.IsOk() && items->GetItem(m_nFileID, true, item, false) && !item.MIMEType.empty())
    {
        // A type changed in the pending edit replaces the caller's fileType and decides how the
        // disk file is read. m_eStorage keeps the committed type's encoding, which the older side
        // still needs.
        if (const VDB::TMIMERecord* pending =
                workspace.GetDB()->GetMIMERecordFromType(item.MIMEType))
            fileType = *pending;
    }
    VFH::CFileReadStream disk;
    if (!disk.Open(workspace.MakeExternalPath(m_oPath).wc_str(), VFH::STREAM_TEXT | VFH::STREAM_LF))
        return false;
    disk.EnableTextMode();
    disk.SetEncoding(fileType.GetEncodingType(), VFH::ENC_UTF32);
    m_aTexts[m_nNewer].ReadFileData(&disk, false);
    m_aTexts[m_nNewer].GenerateHash(m_bIgnoreWhitespace, m_bIgnoreCase);
    if (!InitialiseDiffFile(m_nCurrentRevision, &m_aTexts[1 - m_nNewer]))
        return false;
    // Revision 0 stands for the pending edits, as it does in
    // CFileDataGeneratorHelperWS::GetChangeInfo.
    AppendEntry(0);
    return true;
}

bool CWSAnnotateLCSGenerator::AddLocalLCSList()
{
    if (!InitialiseDiffFile(m_nCurrentRevision, &m_aTexts[m_nNewer]))
        return false;
    // With current revision 4 and lowest 2 this compares 4 with 3 and 3 with 2, adding entries 4
    // and 3. When both are equal nothing is added.
    for (unsigned revision = m_nCurrentRevision; revision > m_nLowestLocalRevision; --revision)
    {
        // Revision r - 1 is read once: as the older side here, the newer side next.
        if (!InitialiseDiffFile(revision - 1, &m_aTexts[1 - m_nNewer]))
            return false;
        AppendEntry(revision);
        // The older text becomes the newer side by switching the index, without copying it.
        m_nNewer = 1 - m_nNewer;
    }
    return true;
}

bool CWSAnnotateLCSGenerator::AddServerLCSList()
{
    VRW::CWorkspace& workspace = *m_oWorkspace.GetObject();
    VRO::CReposViewProxy* repos = workspace.GetReposViewProxy();
    if (!repos)
        return false;
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    if (!view.IsOk())
        return false;
    VRO::CAnnotateState* state = VRO::CAnnotateState::FromView(*view.GetObject());
    if (!state)
        return false;
    // The file record's ParentID is the server's ID of the file.
    if (state->Initialise(m_oFile.ParentID, workspace.GetStreamID(), m_nServerStartRevision, true,
                          m_bIgnoreWhitespace, m_bIgnoreCase))
        return false;
    const VCM::CArray<VWA::TRevLCS>& records = state->GetLCSList();
    // Copied while view is still held, since state was obtained from it. Appending keeps the older
    // server records behind the local ones.
    for (int i = 0; i < records.GetCount(); ++i)
        m_aLCSList.Add(records[i]);
    return true;
}

} // namespace TARNIX::VWX
