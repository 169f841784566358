// Revisions whose content only the server holds (Options 0x20): fetched through the
// repository view of the workspace into a new file of the core's own temporary folder,
// checked against the revision's digest, and handed out as a stream that deletes the file
// when closed. A revision that arrives altered or cut short is refused: its bytes would go
// into the workspace, deltas and submits as if they were the revision's.

#include "vrw/VRWWSDatabase.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMResources.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWorkspace.h"

#include <wx/filefn.h>

#include <cstring>
#include <memory>

namespace TARNIX::VRW
{

using VCM::CString;

namespace
{

constexpr TMsgID MSG_SERVER_OFFLINE = 0x80000245;
constexpr TMsgID MSG_NOT_DELIVERED = 0x80000258;
constexpr TMsgID MSG_NOT_OPENED = 0x80000246;
constexpr TMsgID MSG_REBUILT_DIGEST = 0x800000EC;

} // namespace

VFH::CReadStream* CWSDatabase::FetchServerRevision(CGenFileRevParams& p)
{
    VRO::CReposViewProxy* proxy = m_pWorkspace ? m_pWorkspace->GetReposViewProxy() : nullptr;
    if (!proxy)
        return nullptr;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
    if (!view.IsOk())
    {
        if (connection)
            connection->ReportMessage(MSG_SERVER_OFFLINE);
        return nullptr;
    }
    const VDB::TMIMERecord type = p.GetMIMERec(this);
    const CString folder = GetCoreTempFolder();
    const VCM::CTempFilePath temp(folder, L"tmp");
    if (folder.empty() || temp.empty() || !wxFileExists(temp))
    {
        if (connection)
            connection->ReportMessage(MSG_NOT_DELIVERED);
        return nullptr;
    }
    const VFH::TEncoding encoding = type.IsBinary() ? VFH::ENC_UNKNOWN : type.GetStorageEncoding();
    if (!view->GetFileRevision(m_pWorkspace->GetStreamID(), p.m_oFile.ParentID,
                               p.m_oFileRev.Revision, temp, 0, CString(), encoding, false))
    {
        wxRemoveFile(temp);
        if (connection)
            connection->ReportMessage(MSG_NOT_DELIVERED);
        return nullptr;
    }
    // The downloaded bytes must be the revision's own.
    if (p.m_oFileRev.HasHash() && !FetchedMatchesDigest(temp, type, p.m_oFileRev))
    {
        wxRemoveFile(temp);
        if (connection)
            connection->ReportMessage(MSG_REBUILT_DIGEST, RevNumberText(p.m_oFile.ID),
                                      RevNumberText(p.m_oFileRev.Revision));
        return nullptr;
    }
    std::unique_ptr<VFH::CFileReadStream> stream = OpenFetchedFile(temp, type);
    if (!stream)
    {
        wxRemoveFile(temp);
        if (connection)
            connection->ReportMessage(MSG_NOT_OPENED);
        return nullptr;
    }
    return stream.release();
}

bool CWSDatabase::FetchedMatchesDigest(const CString& temp, const VDB::TMIMERecord& type,
                                       const VDB::TFileRevRecord& rev) const
{
    VFH::CFileReadStream check;
    VCM::CBinaryData bytes;
    VCM::TSHA1Digest digest;
    bool read = false;
    // Read as the type reads it, keywords collapsed, as the digest was taken.
    const unsigned short options = type.IsBinary() ? VFH::STREAM_RAW : GetFileRevOptions(type);
    if (check.Open(temp.wc_str(), options))
    {
        check.SetNoFollow(true);
        if (type.IsBinary())
            check.SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
        else
            check.SetEncoding(type.GetStorageEncoding(), type.GetStorageEncoding());
        read =
            check.GetHandle() >= 0 && ReadWholeStream(check, bytes, GetMaxRevisionSize(), &digest);
        check.Close();
    }
    return read && std::memcmp(digest.GetData(), rev.RevHash, sizeof rev.RevHash) == 0;
}

std::unique_ptr<VFH::CFileReadStream> CWSDatabase::OpenFetchedFile(const CString& temp,
                                                                   const VDB::TMIMERecord& type)
{
    auto stream = std::make_unique<VFH::CFileReadStream>();
    unsigned short flags = VFH::STREAM_DELETE_ON_CLOSE;
    if (!type.IsBinary())
    {
        const unsigned short ends = GetLineEndingOptions();
        flags = static_cast<unsigned short>(flags | VFH::STREAM_TEXT | ends);
        if (type.IsDisableLineEndings())
            flags |= VFH::STREAM_DISABLE_LINE_ENDINGS;
    }
    if (!stream->Open(temp.wc_str(), flags))
        return nullptr;
    stream->SetNoFollow(true);
    if (stream->GetHandle() < 0)
        return nullptr;
    if (type.IsBinary())
        stream->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    else
        stream->SetEncoding(type.GetStorageEncoding(), type.GetStorageEncoding());
    return stream;
}

} // namespace TARNIX::VRW
