// File revision downloads and the messages the server sends to the repository view.
//
// A download: the request sets the context and waits; message 0 opens the target, 1 writes
// data, 2 closes it. The target is written through a temporary file beside it and only a
// complete revision replaces it, so a transfer cut short leaves the target as it was.
//
// Open flags of message 0 (write-stream flags):
// | revision                                 | flags                                      |
// |------------------------------------------|--------------------------------------------|
// | binary (or resolved encoding 4)          | 0                                          |
// | text, the server's encoding (request 7)  | 0x0009 text, LF line ends                  |
// | text, an encoding the caller asked for   | 0x0401 text, no byte-order mark            |
// | and the message's keyword flag           | + 0x0100                                   |
// | and the message's exact-line-ends flag   | + 0x1000                                   |

#include "vro/VROReposView.h"

#include "vcm/VCMException.h"
#include "vfh/VFHFileWriteStream.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"

#include <wx/filefn.h>

namespace TARNIX::VRO
{

namespace
{

// Clears the waiting state of a request on every way out.
struct TTransferGuard
{
    bool& m_bWaiting;
    VFH::TEncoding& m_eEncoding;
    ~TTransferGuard()
    {
        m_bWaiting = false;
        m_eEncoding = VFH::ENC_UNKNOWN;
    }
};

} // namespace

bool CReposView::RunTransfer(unsigned short code, VCM::CBuffer& args, const VCM::CString& target,
                             bool createdTarget)
{
    m_strTransferTarget = target;
    m_pTransferStream.reset();
    m_bTransferStarted = false;
    m_bTransferComplete = false;
    m_bTransferFailed = false;
    m_bTransferWaiting = true;
    bool ok = false;
    {
        TTransferGuard guard{m_bTransferWaiting, m_eTransferEncoding};
        try
        {
            VCM::CBuffer& reply = MethodCall(code, args);
            unsigned char result = VRM::kResultClientFailure;
            if (IsServerReply(reply))
                reply.Get(result);
            if (result == 0)
            {
                ok = WaitForTransfer();
                if (!ok && !m_bTransferFailed)
                    Reporter()->ReportMessage(kMsgTransferIncomplete, target);
            }
        }
        catch (...)
        {
            AbandonTransfer();
            if (createdTarget)
                wxRemoveFile(target.wc_str());
            throw;
        }
        AbandonTransfer();
    }
    if (!ok && createdTarget)
        wxRemoveFile(target.wc_str());
    return ok;
}

void CReposView::AbandonTransfer()
{
    // Without Close the target keeps its old content (or stays absent).
    m_pTransferStream.reset();
}

bool CReposView::WaitForTransfer()
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!proxy)
        return m_bTransferComplete;
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> proxyHold(proxy);
    uint64_t seen = m_nTransferMessages;
    uint64_t since = VRM::ClockNowMicroseconds();
    bool noLimit = false;
    while (!m_bTransferComplete && !m_bTransferFailed)
    {
        VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetRawConnection();
        if (!connection.IsOk())
            return false;
        try
        {
            connection->ProcessMsgs();
        }
        catch (VRM::EServerDisconnected&)
        {
            return m_bTransferComplete;
        }
        if (!connection->IsConnected())
            return m_bTransferComplete;
        if (m_nTransferMessages != seen)
        {
            seen = m_nTransferMessages;
            since = VRM::ClockNowMicroseconds();
            continue;
        }
        if (!noLimit && VRM::ClockNowMicroseconds() - since >= VRM::kMethodCallLimitMicroseconds)
        {
            if (!COptionsConfig().NoMethodCallTimeout())
                return m_bTransferComplete;
            noLimit = true;
        }
    }
    return m_bTransferComplete && !m_bTransferFailed;
}

bool CReposView::GetFileRevision(unsigned int streamID, unsigned int fileID, unsigned int revision,
                                 const VCM::CString& target, long time, VCM::CString filePath,
                                 VFH::TEncoding encoding, bool flag)
{
    m_strTransferStreamPath = StreamPath(streamID);
    m_nTransferRevision = revision;
    m_tTransferTime.Set(time);
    m_strTransferFilePath = filePath;
    m_eTransferEncoding = encoding;
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(fileID);
    args.Add(revision);
    args.Add(flag);
    return RunTransfer(METHOD_GET_FILE_ID_REVISION, args, target, false);
}

bool CReposView::GetFileRevision(unsigned int streamID, const VCM::CFilePath& path,
                                 unsigned int revision, const VCM::CString& target,
                                 VFH::TEncoding encoding)
{
    // Keywords expand to this request's own stream and file, never to an earlier one's.
    m_strTransferStreamPath = StreamPath(streamID);
    m_strTransferFilePath = path.GeneratePath();
    m_tTransferTime.SetZero();
    m_nTransferRevision = revision;
    m_eTransferEncoding = encoding;
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(path);
    args.Add(revision);
    return RunTransfer(METHOD_GET_FILE_REVISION, args, target, false);
}

// Incoming messages ----------------------------------------------------------------------------

void CReposView::OnRxMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    if ((code & VRM::kReplyBit) != 0 || code > MSG_TEXT)
    {
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    try
    {
        HandleMsg(msg);
    }
    catch (EBaseException& e)
    {
        if (code <= MSG_REVISION_END && m_bTransferWaiting)
        {
            // A broken revision message ends the revision.
            m_bTransferFailed = true;
            AbandonTransfer();
        }
        Reporter()->ReportMessage(kMsgViewMessageFailed, e.GetErrorMessage());
    }
}

namespace
{

// Server text for the user: control characters go.
VCM::CString Printable(const VCM::CString& text)
{
    VCM::CString out;
    for (size_t i = 0; i < text.length(); ++i)
    {
        const wchar_t c = text[i];
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0))
            out += c;
    }
    return out;
}

} // namespace

void CReposView::HandleMsg(VCM::CBuffer& msg)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    switch (msg.GetMsgCode())
    {
    case MSG_REVISION_START:
        OnRevisionStart(msg);
        break;
    case MSG_REVISION_DATA:
        OnRevisionData(msg);
        break;
    case MSG_REVISION_END:
        OnRevisionEnd();
        break;
    case MSG_TRANSFER_STATUS:
        msg.Get(m_nTransferStatus);
        break;
    case MSG_CHANGE_FORMAT:
        msg.Get(m_strChangeFormat);
        if (proxy && proxy->IsServerVersionAtLeast(2013, 2, false) && !msg.IsEndOfBuffer())
            msg.Get(m_strVersionChangeFormat);
        break;
    case MSG_ACCESS_LISTS:
    {
        // Read pair by pair: a count beyond the body reserves nothing.
        VCM::CArray<unsigned int> users, perms, streamUsers, streamPerms;
        ReadPairs(msg, users, perms);
        ReadPairs(msg, streamUsers, streamPerms);
        m_aAccessUsers = users;
        m_aAccessPerms = perms;
        m_aStreamAccessUsers = streamUsers;
        m_aStreamAccessPerms = streamPerms;
        break;
    }
    case MSG_NOTICE:
        Reporter()->ReportMessage(kMsgServerNotice);
        break;
    case MSG_PATH_NOTICE:
    {
        VCM::CFilePath path;
        msg.Get(path);
        Reporter()->ReportMessage(kMsgServerPathNotice, path.GeneratePath());
        break;
    }
    case MSG_PATH_NUMBER_NOTICE:
    {
        VCM::CFilePath path;
        unsigned int number = 0;
        msg.Get(path);
        msg.Get(number);
        VCM::CString text;
        text.Format(L"%u", number);
        Reporter()->ReportMessage(kMsgServerPathNumberNotice, path.GeneratePath(), text);
        break;
    }
    case MSG_CHANGE_INTEG:
    {
        VDB::TChangeInteg integ;
        unsigned char full = 0;
        msg.Get(integ.ID);
        msg.Get(integ.ParentID);
        msg.Get(integ.StreamPath);
        msg.Get(integ.StreamID);
        msg.Get(integ.ChangeRef);
        msg.Get(full);
        integ.IsFull = full != 0;
        if (m_bChangeLinkWaiting)
            m_oChangeLinkIntegs.AddInteg(integ);
        break;
    }
    case MSG_ISSUE_INTEG:
    {
        VDB::TIssueInteg integ;
        unsigned char full = 0;
        msg.Get(integ.ID);
        msg.Get(integ.ParentID);
        msg.Get(integ.IssueRef);
        msg.Get(full);
        integ.IsFull = full != 0;
        if (m_bChangeLinkWaiting)
            m_oChangeLinkIntegs.AddInteg(integ);
        break;
    }
    case MSG_CHANGE_LINK_END:
    {
        unsigned char result = 0;
        msg.Get(result);
        if (m_bChangeLinkWaiting)
        {
            m_nChangeLinkResult = result;
            m_bChangeLinkDone = true;
        }
        break;
    }
    case MSG_TEXT:
    {
        VCM::CString text;
        msg.Get(text);
        Reporter()->DisplayInfoMsg(L"%s", Printable(text));
        break;
    }
    default:
        VRM::CMsgTarget::OnRxMsg(msg);
        break;
    }
}

void CReposView::OnRevisionStart(VCM::CBuffer& msg)
{
    // Only a request that waits takes a revision; after its end nothing more.
    if (!m_bTransferWaiting || m_bTransferComplete || m_bTransferFailed)
        return;
    ++m_nTransferMessages;
    VRM::IConnectionProxyBase* proxy = GetConnection();
    unsigned char binaryByte = 0, keywordFlag = 0, exactLineEnds = 0;
    msg.Get(binaryByte);
    msg.Get(keywordFlag);
    VFH::TEncoding encoding = VFH::ENC_SYSTEM;
    if (proxy && proxy->IsServerVersionAtLeast(2005, 1, 4, false))
    {
        unsigned short serverEncoding = 0;
        msg.Get(serverEncoding);
        encoding = m_eTransferEncoding == VFH::ENC_UNKNOWN
                       ? static_cast<VFH::TEncoding>(serverEncoding)
                       : m_eTransferEncoding;
    }
    bool binary = binaryByte != 0 || encoding == VFH::ENC_BINARY;
    if (proxy && proxy->IsServerVersionAtLeast(2006, 3, 0, false))
        msg.Get(m_strTransferFileType);
    else
        m_strTransferFileType = binary ? L"application/generic" : L"text/plain";
    if (proxy && proxy->IsServerVersionAtLeast(2010, 2, 0, false) && !msg.IsEndOfBuffer())
        msg.Get(exactLineEnds);

    unsigned short flags = 0;
    if (!binary)
    {
        flags = m_eTransferEncoding == VFH::ENC_UNKNOWN
                    ? static_cast<unsigned short>(VFH::STREAM_TEXT | VFH::STREAM_LF)
                    : static_cast<unsigned short>(VFH::STREAM_TEXT | VFH::STREAM_DISABLE_BOM);
        if (keywordFlag)
            flags |= VFH::STREAM_KEYWORD;
        if (exactLineEnds)
            flags |= VFH::STREAM_DISABLE_LINE_ENDINGS;
    }

    // A second start within one request begins the target again.
    m_pTransferStream = std::make_unique<VFH::CFileWriteStream>();
    m_bTransferStarted = true;
    try
    {
        if (!m_pTransferStream->Open(m_strTransferTarget.wc_str(), flags, 0))
        {
            m_pTransferStream.reset();
            m_bTransferFailed = true;
            Reporter()->ReportMessage(kMsgTransferOpenFailed, ReposName(), m_strTransferTarget);
            return;
        }
        if (binary)
            m_pTransferStream->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
        else if (encoding == VFH::ENC_DETECT)
            m_pTransferStream->SetEncoding(VFH::ENC_DETECT, VFH::ENC_DETECT);
        else
            // The server sends text as UTF-8; the stream writes the file's encoding.
            m_pTransferStream->SetEncoding(VFH::ENC_UTF8, encoding);
        VCM::CString filePath = m_strTransferFilePath;
        filePath.Replace(L"\\", L"/");
        VCM::CString id;
        id.Format(L"/%s:%s", m_strTransferStreamPath, filePath);
        m_pTransferStream->SetKeywordValues(m_nTransferRevision, m_tTransferTime, id);
    }
    catch (EBaseException& e)
    {
        m_pTransferStream.reset();
        m_bTransferFailed = true;
        Reporter()->ReportException(e, kMsgTransferWriteFailed, m_strTransferTarget);
    }
}

void CReposView::OnRevisionData(VCM::CBuffer& msg)
{
    if (!m_bTransferWaiting || !m_pTransferStream || !m_pTransferStream->IsOpen())
        return;
    ++m_nTransferMessages;
    try
    {
        msg.Get(m_oTransferData);
        m_pTransferStream->Write(m_oTransferData.GetData(), m_oTransferData.GetSize());
    }
    catch (EBaseException& e)
    {
        m_pTransferStream.reset();
        m_bTransferFailed = true;
        Reporter()->ReportException(e, kMsgTransferWriteFailed, m_strTransferTarget);
    }
}

void CReposView::OnRevisionEnd()
{
    if (!m_bTransferWaiting || !m_pTransferStream || !m_pTransferStream->IsOpen())
        return;
    ++m_nTransferMessages;
    try
    {
        // The file's times follow the revision's, unless it has none.
        if (m_tTransferTime.GetUTC() != 0)
            m_pTransferStream->SetModificationTime(m_tTransferTime);
        m_pTransferStream->Close();
        m_bTransferComplete = true;
    }
    catch (EBaseException& e)
    {
        m_bTransferFailed = true;
        Reporter()->ReportException(e, kMsgTransferWriteFailed, m_strTransferTarget);
    }
    m_pTransferStream.reset();
}

} // namespace TARNIX::VRO
