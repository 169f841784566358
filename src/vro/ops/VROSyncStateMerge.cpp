// The sync's merge of a newer revision into a file the user changed (VROSyncState.h).

#include "vroops/VROSyncState.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHStreamBase.h"
#include "vroops/VROIntegState.h"
#include "vroops/VROSyncStateIds.h"
#include "vroops/VROTextMerge.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWSyncProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstdio>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace TARNIX::VRO
{

using namespace SYNC;
using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr unsigned short ITEM_PROP_MARKERS = 8; // the working file may hold conflict blocks

// The file's bytes begin with the byte-order mark of UTF-8 or UTF-16.
bool HasByteOrderMark(const std::string& bytes)
{
    return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0 ||
           bytes.compare(0, 2, "\xFE\xFF") == 0;
}

} // namespace

// An empty result has two meanings, told apart by failed. With failed left alone, no download is
// needed, and WriteBehindMerge later generates the revision from the workspace. With failed set,
// the revision is on the server only and could not be requested. The flag is never reset here, so
// one variable can gather the outcome of several calls.
CString CSyncState::DownloadMergeInput(const TBehind& behind, unsigned int revision, bool& failed)
{
    VCM::TObjectInvokeRef<VRW::CFileRevision> rev =
        m_wsSyncProxy->GetFileRevision(behind.m_nFileID, revision);
    unsigned int serverRevision = 0;
    if (!rev.IsOk() || !m_wsSyncProxy->IsRevisionOnlyOnServer(*rev.GetObject(), serverRevision))
        return CString();
    // Without permission to download revisions the queue stays null, which counts as a failure
    // below, not as a stored revision.
    ISyncDownloadQueue* queue = m_bDownloadRevisions ? CheckSyncProxy() : nullptr;
    const CString real = m_workspace->MakeExternalPath(behind.m_oPath);
    // Beside the database, where copies a killed process leaves are swept away; the queue
    // writes it in the file's own form and checks its digest.
    const VCM::CFileEditTempPath copy(m_workspace->EditTempStem(real));
    if (!queue || real.empty() || copy.GetText().empty())
    {
        // The empty return gives the caller no name to delete later, so whatever stands at the
        // temporary path goes now.
        if (!copy.GetText().empty())
            std::remove(copy.GetText().utf8_str().data());
        failed = true;
        return CString();
    }
    VCM::CTimestamp stamp;
    stamp.Now();
    // The name is returned without checking that the download finished; having it does not show
    // that the bytes have arrived.
    queue->AddFileSync(behind.m_nFolderID, rev, behind.m_oPath, serverRevision, copy.GetText(),
                       stamp);
    return copy.GetText();
}

// Must not run before MergeBehindFiles: WriteBehindMerge takes an empty copy name to mean a
// revision stored in the workspace, so a cleared name would send it to the wrong source. Clearing
// also makes a second call do nothing.
void CSyncState::DropMergeInputs()
{
    for (TBehind& behind : m_behind)
        for (CString* copy : {&behind.m_strBaseCopy, &behind.m_strHeadCopy})
        {
            if (!copy->empty())
                std::remove(copy->utf8_str().data());
            copy->clear();
        }
}

// Each file stands alone: one that cannot be merged is reported with its base and head revisions,
// and the loop goes on.
void CSyncState::MergeBehindFiles()
{
    for (TBehind& behind : m_behind)
        if (!MergeBehind(behind))
            Report(MSG_NOT_MERGED, VRW::ReportText(behind.m_oPath), Decimal(behind.m_nBase),
                   Decimal(behind.m_nHead));
}

// Returns false as soon as a step refuses, before the transaction or the folder record has been
// changed. Those are touched only in PlaceBehindMerge, once the merged text is complete in a
// temporary.
bool CSyncState::MergeBehind(TBehind& behind)
{
    VDB::CTransaction* const txn = m_wsSyncProxy->GetTransaction();
    CFilePath local;
    CFilePath root;
    if (!txn || !m_workspace->MakeExternalFilePath(behind.m_oPath, local, &root) ||
        !local.IsWriteSafeUnder(root))
        return false;
    const CString real = local.GeneratePath();
    // lstat looks at the path itself, so a symbolic link fails the regular-file test even when it
    // points to a regular file. A missing file is refused here too.
    struct stat st;
    if (::lstat(real.utf8_str().data(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    VCM::TObjectInvokeRef<VRW::CMIMEType> type = BehindMergeType(behind);
    if (!type.IsOk())
        return false;
    // Read before the merge opens the file. If the user saves between the two reads, the merge
    // sees newer bytes than mine, and the comparison in PlaceBehindMerge then rejects the result.
    std::string mine;
    if (!CIntegState::ReadFileBytes(real, mine))
        return false;
    CString temp;
    if (!WriteBehindMerge(behind, local, *type.GetObject(), mine, temp))
        return false;
    TARNIX_INVARIANT(!temp.empty());
    return PlaceBehindMerge(behind, *txn, local, mine, temp);
}

// A null reference means the file must not be merged as text. The head's type is required and is
// the one returned; a base without a type is tolerated.
VCM::TObjectInvokeRef<VRW::CMIMEType> CSyncState::BehindMergeType(const TBehind& behind)
{
    VCM::TObjectInvokeRef<VRW::CFileRevision> baseRev =
        m_wsSyncProxy->GetFileRevision(behind.m_nFileID, behind.m_nBase);
    VCM::TObjectInvokeRef<VRW::CFileRevision> headRev =
        m_wsSyncProxy->GetFileRevision(behind.m_nFileID, behind.m_nHead);
    if (!baseRev.IsOk() || !headRev.IsOk() || behind.m_bInputsMissing)
        return VCM::TObjectInvokeRef<VRW::CMIMEType>();
    VCM::TObjectInvokeRef<VRW::CMIMEType> type = headRev->GetMIMEType();
    VCM::TObjectInvokeRef<VRW::CMIMEType> baseType = baseRev->GetMIMEType();
    // Either side can rule the merge out: a text file that became binary at the head is refused,
    // and so is a binary one that became text.
    if (!type.IsOk() || type->IsBinary() || type->IsSymbolicLink() ||
        (baseType.IsOk() && (baseType->IsBinary() || baseType->IsSymbolicLink())))
        return VCM::TObjectInvokeRef<VRW::CMIMEType>();
    return type;
}

// On true, temp names the finished merge and the conflict flag is set. On false, temp may still
// hold a name whose file has been removed, so the caller must go by the result.
bool CSyncState::WriteBehindMerge(TBehind& behind, const CFilePath& local, VRW::CMIMEType& type,
                                  const std::string& mine, CString& temp)
{
    const CString real = local.GeneratePath();
    const CString name(local.GetLastItemText());
    // Keywords stay as the texts hold them: nothing is expanded or collapsed.
    const unsigned short options = static_cast<unsigned short>(
        m_workspace->GetDB()->GetFileRevOptions(type) & ~VFH::STREAM_KEYWORD);
    try
    {
        // A revision stored here is read in its stored form, a downloaded copy and the
        // user's file in the file's own.
        VFH::TEncoding from[3] = {type.GetStorageEncoding(), type.GetEncodingType(),
                                  type.GetStorageEncoding()};
        // The encoding is changed through the reference only when a downloaded copy is opened. If
        // just the base was downloaded, from[0] becomes the file's own encoding while from[2]
        // stays the storage encoding.
        auto open = [&](const CString& copy, unsigned int revision, VFH::TEncoding& encoding)
        {
            if (copy.empty())
                return std::unique_ptr<VFH::CReadStream>(
                    m_wsSyncProxy->GenerateRev(behind.m_oPath, behind.m_nFileID, revision));
            auto file = std::make_unique<VFH::CFileReadStream>();
            file->SetNoFollow(true);
            if (!file->Open(copy.wc_str(), options))
                return std::unique_ptr<VFH::CReadStream>();
            encoding = type.GetEncodingType();
            return std::unique_ptr<VFH::CReadStream>(std::move(file));
        };
        std::unique_ptr<VFH::CReadStream> base =
            open(behind.m_strBaseCopy, behind.m_nBase, from[0]);
        std::unique_ptr<VFH::CReadStream> theirs =
            open(behind.m_strHeadCopy, behind.m_nHead, from[2]);
        VFH::CFileReadStream disk;
        disk.SetNoFollow(true);
        if (!base || !theirs || !disk.Open(real.wc_str(), options) || disk.GetHandle() < 0)
            return false;
        TTextMerge merge;
        // The order is base, user's file, head, and must match that of the encodings in from.
        VFH::CReadStream* const in[3] = {base.get(), &disk, theirs.get()};
        const bool clean = merge.Merge(in, from, true);
        VFH::TEncoding output = type.GetEncodingType();
        // A three-way choice: if the head's encoding differs from the base's, the head wins,
        // otherwise the user's file decides. With base and head in UTF-8 and the user's file in
        // UTF-16, the output is UTF-16.
        if (output == VFH::ENC_DETECT)
            output = theirs->GetInputEncoding() != base->GetInputEncoding()
                         ? theirs->GetInputEncoding()
                         : disk.GetInputEncoding();
        bool lineFeedOnly = (options & VFH::STREAM_CRLF) == 0;
        // Same rule for line endings. With base and head both using line feeds and the user's file
        // not, lineFeedOnly becomes false and the user's choice survives.
        if (type.IsDisableLineEndings())
            lineFeedOnly = theirs->HasLinuxLineEndings() != base->HasLinuxLineEndings()
                               ? theirs->HasLinuxLineEndings()
                               : disk.HasLinuxLineEndings();
        disk.Close();

        // Waits beside the database for the commit, which renames it over the file.
        temp = VCM::CFileEditTempPath(m_workspace->EditTempStem(real)).GetText();
        if (temp.empty())
            return false;
        VFH::CFileWriteStream out;
        // A mark only where the user's file had one.
        const unsigned short writeOptions = static_cast<unsigned short>(
            HasByteOrderMark(mine) ? options : options | VFH::STREAM_DISABLE_BOM);
        if (!out.Open(temp.wc_str(), writeOptions, 0))
        {
            std::remove(temp.utf8_str().data());
            return false;
        }
        out.SetEncoding(VFH::ENC_UTF32, output);
        merge.Write(&out, name, behind.m_nBase, output, lineFeedOnly);
        out.Close();
        // A rename keeps the mode of the file being moved, so the temporary must take its mode
        // from the user's file before the commit.
        VCM::SetReplacementFileMode(temp.wc_str(), real.wc_str(), VCM::ReplaceWriteKept);
        behind.m_bConflicts = !clean;
        return true;
    }
    catch (EBaseException&)
    {
        if (!temp.empty())
            std::remove(temp.utf8_str().data());
        return false;
    }
}

// On false the temporary is deleted here; on true it has been handed to the transaction.
bool CSyncState::PlaceBehindMerge(TBehind& behind, VDB::CTransaction& txn, const CFilePath& local,
                                  const std::string& mine, const CString& temp)
{
    const CString real = local.GeneratePath();
    // The user's bytes, as they were, beside the file before conflict blocks replace them.
    if (behind.m_bConflicts && !CIntegState::CreateCmdLineTempFile(real, behind.m_nBase))
        Report(MSG_BACKUP_FAILED, real, Decimal(behind.m_nBase));
    // Whatever the user saved since the file was read is never replaced.
    std::string now;
    VDB::TUserFolderRecord* folder = CachedFolder(behind.m_nFolderID, false);
    __POSITION* position = folder ? folder->Files.FindItemPosition(behind.m_nFileID) : nullptr;
    // All refusals come before FileEdit, so the file's replacement and its new revision are either
    // both recorded or both left out.
    if (!position || !CIntegState::ReadFileBytes(real, now) || now != mine)
    {
        std::remove(temp.utf8_str().data());
        return false;
    }
    txn.FileEdit(real, temp);
    folder->Files.SetItemRevision(position, behind.m_nHead);
    folder->Files.SetItemModTime(position, 0);
    MarkDirty(behind.m_nFolderID);
    // RebaseMergedCheckouts acts on this flag alone, so it is set only after the edit and the
    // record are in place.
    behind.m_bMerged = true;
    if (!behind.m_bConflicts)
        Report(MSG_MERGED, real);
    else
    {
        CFilePath backup = local;
        const CString leaf =
            CIntegState::CmdLineBackupName(CString(local.GetLastItemText()), behind.m_nBase);
        backup.ReplaceItem(backup.GetItemCount() - 1, leaf.wc_str());
        Report(MSG_MERGED_CONFLICTS, VRW::ReportText(behind.m_oPath), Decimal(behind.m_nBase),
               Decimal(behind.m_nHead), backup.GeneratePath());
    }
    return true;
}

// Has to follow MergeBehindFiles, which sets the flags read here. Files without a change item are
// skipped.
void CSyncState::RebaseMergedCheckouts(VRW::CChangeProxy& proxy)
{
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = proxy.GetChangeItemProxy();
    if (!items.IsOk())
        return;
    for (const TBehind& behind : m_behind)
    {
        VDB::TChangeItemRecord item;
        if (!behind.m_bMerged || !items->GetItem(behind.m_nFileID, true, item, true))
            continue;
        // A file edited from revision 5 and merged with head 8 now holds revision 8 plus the
        // user's edits, so its base becomes 8.
        item.SetLocalBaseRevision(behind.m_nHead);
        // The property is only ever set here; a merge without conflicts leaves an earlier mark
        // standing.
        if (behind.m_bConflicts)
            item.Props.SetProperty(ITEM_PROP_MARKERS, true);
        items->UpdateItem(item);
    }
}

} // namespace TARNIX::VRO
