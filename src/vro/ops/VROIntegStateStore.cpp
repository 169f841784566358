// Storing what a file edit produced as the next Local revision: the three-way merge result or
// the user's merge file. The previous revision, when it held a full text, keeps only a reverse
// delta against the new content; the command-line merge's backup of the working file.

#include "vroops/VROIntegState.h"

#include "vcm/VCMDiffFile.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMMergeManager.h"
#include "vcm/VCMResources.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHStreamBase.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "zdelta/ZDelta.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
constexpr TMsgID MSG_MERGE_NO_STREAM = 0x8000008E;
constexpr TMsgID MSG_MERGE_NO_READBACK = 0x8000008F;
constexpr TMsgID MSG_MERGE_NO_PREVIOUS = 0x80000090;
constexpr TMsgID MSG_MERGE_NO_DELTA = 0x80000091;
constexpr TMsgID MSG_MERGE_EXCEPTION = 0x80000094;
constexpr TMsgID MSG_MANUAL_EXCEPTION = 0x80000095;
constexpr TMsgID MSG_MANUAL_NO_STREAM = 0x80000096;
constexpr TMsgID MSG_MANUAL_NO_FILE = 0x80000097;
constexpr TMsgID MSG_MANUAL_NO_READBACK = 0x80000098;
constexpr TMsgID MSG_MANUAL_NO_PREVIOUS = 0x80000099;
constexpr TMsgID MSG_MANUAL_NO_COMPRESS = 0x8000009A;
constexpr TMsgID MSG_MANUAL_NO_DELTA = 0x8000009B;

constexpr unsigned int kStorageBits = 0x1FE;
constexpr unsigned int kFullText = 0x02;
constexpr unsigned int kReverseDelta = 0x04;
constexpr size_t kDeltaLimit = 500000;
constexpr size_t kCopyBlock = 512;

CString Decimal(unsigned int value)
{
    CString text;
    text.Format(L"%u", value);
    return text;
}

bool ReadAll(VFH::CReadStream& in, std::string& bytes)
{
    bytes.clear();
    char block[8192];
    for (size_t n; (n = in.ReadRaw(block, sizeof(block))) > 0;)
        bytes.append(block, n);
    return true;
}
} // namespace

bool CIntegState::ReadFileBytes(const CString& path, std::string& bytes)
{
    bytes.clear();
    const int fd = ::open(path.utf8_str().data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char block[8192];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof(block))) > 0)
        bytes.append(block, static_cast<size_t>(n));
    ::close(fd);
    return n == 0;
}

bool CIntegState::GenerateBytes(const VDB::TFileRecord& file, unsigned int stream,
                                unsigned int revision, std::string& bytes)
{
    VRW::CGenFileRevParams params;
    params.SetFileRecord(file);
    params.SetStreamID(stream);
    params.SetRevision(revision);
    params.SetPath(m_oChangeItem.Path);
    params.m_pTransaction = m_pTransaction;
    std::unique_ptr<VFH::CReadStream> in(DB()->GenerateFileRev(params));
    return in && ReadAll(*in, bytes);
}

bool CIntegState::StoreReverseDelta(const VDB::TFileRevRecord& prev, const std::string& newer,
                                    const std::string& older, bool* compressFailed)
{
    uint8_t* delta = nullptr;
    uint64_t size = 0;
    if (compressFailed)
        *compressFailed = false;
    if (zd_compress1(reinterpret_cast<const uint8_t*>(newer.data()), newer.size(),
                     reinterpret_cast<const uint8_t*>(older.data()), older.size(), &delta,
                     &size) != ZD_OK)
    {
        if (compressFailed)
            *compressFailed = true;
        return false;
    }
    std::unique_ptr<uint8_t, decltype(&std::free)> owned(delta, &std::free);
    VRW::CWSDatabase* const db = DB();
    {
        std::unique_ptr<VFH::CWriteStream> out(
            db->GetWriteFileStream(prev, true, false, m_pTransaction));
        if (!out)
            return false;
        out->WriteRaw(delta, static_cast<size_t>(size));
        out->Close();
    }
    {
        std::unique_ptr<VFH::CWriteStream> full(
            db->GetWriteFileStream(prev, false, false, m_pTransaction));
        if (full)
            full->RemoveData();
    }
    VDB::TFileRevRecord again;
    if (LoadRev(prev.ID, prev.StreamID, prev.Revision, again, true))
    {
        again.Options = (again.Options & ~kStorageBits) | kReverseDelta;
        m_oFileRevIt.Update(&again);
    }
    return true;
}

// The previous full text becomes a reverse delta against the new content, unless it is too
// large to be worth it.
bool CIntegState::DeltaStep(const VDB::TFileRevRecord& prev, const VDB::TFileRevRecord& next,
                            TMsgID readBack, TMsgID previous, TMsgID compressed, TMsgID stored)
{
    if (!(prev.Options & kFullText))
        return true;
    {
        std::unique_ptr<VFH::CReadStream> in(
            DB()->GetReadFileStream(next, false, false, m_pTransaction));
        if (!in)
        {
            Report(readBack, Decimal(next.Revision), Decimal(m_oFile.ID));
            return false;
        }
        ReadAll(*in, m_strNewContent);
    }
    if (!GenerateBytes(m_oFile, prev.StreamID, prev.Revision, m_strOldContent))
    {
        Report(previous, Decimal(prev.Revision), Decimal(m_oFile.ID));
        return false;
    }
    if (m_strOldContent.size() >= kDeltaLimit)
        return true;
    bool compressFailed = false;
    if (!StoreReverseDelta(prev, m_strNewContent, m_strOldContent, &compressFailed))
    {
        Report(compressFailed ? compressed : stored, Decimal(prev.Revision), Decimal(m_oFile.ID));
        return false;
    }
    return true;
}

namespace
{

// The merged text rendered by write into a private temporary file and read back whole into
// merged, the file removed; false when the temporary cannot be made or read.
template <class F>
bool RenderMergedText(VFH::TEncoding encoding, bool byteOrderMark, F&& write, std::string& merged)
{
    const VCM::CTempFilePath temp(VRW::CWSDatabase::GetCoreTempFolder(), L"mrg");
    VFH::CFileWriteStream text;
    if (temp.IsEmpty() ||
        !text.Open(temp.wc_str(),
                   static_cast<unsigned short>(VFH::STREAM_TEXT | VFH::STREAM_DISABLE_BOM), 0))
    {
        std::remove(temp.utf8_str().data());
        return false;
    }
    text.SetEncoding(VFH::ENC_UTF32, encoding);
    text.AllowByteOrderMark(byteOrderMark);
    write(text);
    text.Close();
    const bool read = CIntegState::ReadFileBytes(temp, merged);
    std::remove(temp.utf8_str().data());
    return read;
}

} // namespace

bool CIntegState::MergeChanges(VDB::TFileRevRecord& rev, VCM::CDiffFile& base,
                               VCM::CDiffFile& local, VCM::CDiffFile& incoming,
                               VCM::CMergeManager& merger, const CString& label,
                               unsigned int number, VFH::TEncoding encoding, bool lineFeedOnly,
                               bool reviewIncoming, bool byteOrderMark)
{
    try
    {
        const VDB::TFileRevRecord prev = rev;
        rev.Revision = prev.Revision + 1;
        rev.Options = (prev.Options & ~kStorageBits) | kFullText;
        std::memcpy(rev.RevHash, m_oIncoming.RevHash, 20);
        rev.SetIntegRevision(m_oIncoming.Revision);
        m_oFileRevIt.Add(&rev);
        // The merged text is rendered into a private temporary file first. The stored text
        // carries a byte-order mark only where the stored form of the sides did.
        std::string merged;
        const auto write = [&](VFH::CFileWriteStream& text)
        {
            merger.WriteToFile(base, local, incoming, &text, label, number, encoding, lineFeedOnly,
                               reviewIncoming);
        };
        if (!RenderMergedText(encoding, byteOrderMark, write, merged) ||
            !StoreMergedText(rev, merged))
        {
            Report(MSG_MERGE_NO_STREAM, Decimal(rev.Revision), Decimal(rev.ID));
            return false;
        }
        if (!DeltaStep(prev, rev, MSG_MERGE_NO_READBACK, MSG_MERGE_NO_PREVIOUS, MSG_MERGE_NO_DELTA,
                       MSG_MERGE_NO_DELTA))
            return false;
        SetMergedLocalHead(rev);
        return true;
    }
    catch (EBaseException& e)
    {
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_MERGE_EXCEPTION);
        return false;
    }
}

bool CIntegState::StoreMergedText(VDB::TFileRevRecord& rev, const std::string& merged)
{
    std::unique_ptr<VFH::CWriteStream> out(
        DB()->GetWriteFileStream(rev, false, false, m_pTransaction));
    if (!out)
        return false;
    out->WriteRaw(merged.data(), merged.size());
    out->Close();
    VCM::CSHA1Digest digest;
    digest.Init();
    digest.Update(merged.data(), static_cast<unsigned long>(merged.size()));
    VDB::TFileRevRecord again;
    if (LoadRev(rev.ID, rev.StreamID, rev.Revision, again, true))
    {
        std::memcpy(again.RevHash, digest.GetDigest().GetData(), 20);
        m_oFileRevIt.Update(&again);
        rev = again;
    }
    return true;
}

void CIntegState::SetMergedLocalHead(const VDB::TFileRevRecord& rev)
{
    unsigned int stream = 0, head = 0;
    const int index = m_oFile.FindStreamInfo(m_oLocalStream, stream, head);
    if (index >= 0)
    {
        VDB::TFileRecord again;
        again.ID = m_oFile.ID;
        if (m_oFileIt.GetEqual(&again, true))
        {
            again.HeadRevisions[index] = rev.Revision;
            m_oFileIt.Update(&again);
            m_oFile = again;
        }
    }
    m_oChangeItem.SetLocalBaseRevision(GetPrevIntegRev(m_oLocalStream.ID, m_oFile.ID, head));
    m_oChangeItem.SetLocalNewRevision(rev.Revision);
}

bool CIntegState::WriteManualMerge(const TItemState& state, VDB::TFileRevRecord& rev)
{
    try
    {
        VRW::CWSDatabase* const db = DB();
        VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
        const VDB::TFileRevRecord prev = rev;
        rev.Revision = prev.Revision + 1;
        rev.Options = (prev.Options & ~kStorageBits) | kFullText;
        std::memcpy(rev.RevHash, m_oIncoming.RevHash, 20);
        rev.SetIntegRevision(m_oIncoming.Revision);
        std::unique_ptr<VFH::CWriteStream> out(
            db->GetWriteFileStream(rev, false, false, m_pTransaction));
        if (!out)
        {
            Report(MSG_MANUAL_NO_STREAM, Decimal(rev.Revision), Decimal(rev.ID));
            return false;
        }
        const CString itemTypeName =
            m_oChangeItem.MIMEType.IsEmpty() ? rev.MIMEType : m_oChangeItem.MIMEType;
        const VDB::TMIMERecord* revType = db->GetMIMERecordFromType(rev.MIMEType);
        const VDB::TMIMERecord* itemType = db->GetMIMERecordFromType(itemTypeName);
        unsigned short mode = 0;
        if (revType && itemType && !revType->IsBinary() && !itemType->IsBinary())
        {
            if (revType->IsDisableLineEndings())
                mode = 0x1001;
            else
                mode = workspace->GetLineEnding() == 0 ? 5 : 9;
        }
        VFH::CFileReadStream in;
        if (!in.Open(state.m_strMergeTempPath.wc_str(), mode))
        {
            Report(MSG_MANUAL_NO_FILE, state.m_strMergeTempPath);
            return false;
        }
        if (itemType)
            in.SetEncoding(itemType->GetEncodingType(), itemType->GetStorageEncoding());
        out->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
        out->SetCalcHash(true);
        char block[kCopyBlock];
        for (size_t n; (n = in.Read(block, sizeof(block))) > 0;)
            out->Write(block, n);
        in.Close();
        out->Close();
        std::memcpy(rev.RevHash, out->GetHash().GetData(), 20);
        out.reset();
        m_oFileRevIt.Add(&rev);
        if (!DeltaStep(prev, rev, MSG_MANUAL_NO_READBACK, MSG_MANUAL_NO_PREVIOUS,
                       MSG_MANUAL_NO_COMPRESS, MSG_MANUAL_NO_DELTA))
            return false;
        VDB::TFileRecord again;
        again.ID = m_oFile.ID;
        if (m_oFileIt.GetEqual(&again, true))
        {
            unsigned int stream = 0, head = 0;
            const int index = again.FindStreamInfo(m_oLocalStream, stream, head);
            if (index >= 0)
                again.HeadRevisions[index] = rev.Revision;
            m_oFileIt.Update(&again);
            m_oFile = again;
            m_oChangeItem.SetLocalBaseRevision(
                GetPrevIntegRev(m_oLocalStream.ID, m_oFile.ID, head));
            m_oChangeItem.SetLocalNewRevision(rev.Revision);
        }
        return true;
    }
    catch (EBaseException& e)
    {
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_MANUAL_EXCEPTION);
        return false;
    }
}

CString CIntegState::CmdLineBackupName(const CString& name, unsigned int revision)
{
    CString number;
    number.Format(L".%u", revision);
    const std::string bytes(name.utf8_str().data());
    if (name.length() + 2 + number.length() <= VCM::CFilePath::kMaxItemChars &&
        bytes.size() + 2 + number.length() <= 255)
        return L".#" + name + number;
    // FNV-1a over the name's UTF-8 bytes.
    uint32_t sum = 2166136261u;
    for (const char c : bytes)
        sum = (sum ^ static_cast<unsigned char>(c)) * 16777619u;
    CString tail;
    tail.Format(L"~%08x%s", sum, number.wc_str());
    return L".#" + CString(name.substr(0, VCM::FittingNameChars(name, 2 + tail.length()))) + tail;
}

bool CIntegState::CreateCmdLineTempFile(const CString& path, unsigned int revision)
{
    VCM::CFilePath file;
    if (!file.Parse(path) || file.GetItemCount() == 0)
        return false;
    const CString name = CmdLineBackupName(file.GetLastItemText(), revision);
    file.ReplaceItem(file.GetItemCount() - 1, name.wc_str());
    const CString backup = file.GeneratePath();
    const int in = ::open(path.utf8_str().data(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(backup.utf8_str().data(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    bool ok = true;
    char block[8192];
    for (ssize_t n; (n = ::read(in, block, sizeof(block))) != 0;)
    {
        if (n < 0 || ::write(out, block, static_cast<size_t>(n)) != n)
        {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(backup.utf8_str().data());
    return ok;
}

} // namespace TARNIX::VRO
