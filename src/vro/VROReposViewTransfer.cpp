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

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMException.h"
#include "vfh/VFHFileWriteStream.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMLastLook.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace TARNIX::VRO
{

namespace
{

// Clears the waiting state of a request on every way out.
struct TTransferGuard
{
    bool& m_bWaiting;
    // Reset to ENC_UNKNOWN, so that an encoding asked for by one request is not applied to the
    // next.
    VFH::TEncoding& m_eEncoding;
    ~TTransferGuard()
    {
        m_bWaiting = false;
        m_eEncoding = VFH::ENC_UNKNOWN;
    }
};

} // namespace

// Sends the request and, when the server answers with result 0, processes messages until the
// revision has ended. Callers must first set the stream path, file path, revision, time and
// encoding, which the message handlers read. createdTarget says that the caller has just made an
// empty file at target, which must not remain after a failure. True means that the target holds
// the complete revision.
bool CReposView::RunTransfer(unsigned short code, VCM::CBuffer& args, const VCM::CString& target,
                             bool createdTarget)
{
    // Must come before the call: OnRevisionStart ignores a revision unless m_bTransferWaiting is
    // set, and the flags of the last transfer would end the wait at once.
    ExpectRevision(target);
    bool ok = false;
    {
        TTransferGuard guard{m_bTransferWaiting, m_eTransferEncoding};
        try
        {
            VCM::CBuffer& reply = MethodCall(code, args);
            // Stays a failure unless a genuine server reply overwrites it.
            unsigned char result = VRM::kResultClientFailure;
            if (IsServerReply(reply))
                reply.Get(result);
            if (result == 0)
            {
                ok = WaitForTransfer();
                // When m_bTransferFailed is set, the handler that set it has already reported the
                // cause, so a second message is avoided.
                if (!ok && !m_bTransferFailed)
                    Reporter()->ReportMessage(kMsgTransferIncomplete, target);
            }
        }
        catch (...)
        {
            // The stream goes first and without Close, so nothing can take the target's place
            // after the file is removed.
            AbandonTransfer();
            if (createdTarget)
                wxRemoveFile(target.wc_str());
            // A cancel thrown by WaitForTransfer reaches the caller this way, after the cleanup.
            throw;
        }
        AbandonTransfer();
    }
    // A target that the caller did not create is left alone, with whatever content it had before.
    if (!ok && createdTarget)
        wxRemoveFile(target.wc_str());
    return ok;
}

// Resets the progress flags and the stream but not the encoding, paths, revision or time, which
// belong to the request and are set separately.
void CReposView::ExpectRevision(const VCM::CString& target)
{
    m_strTransferTarget = target;
    m_pTransferStream.reset();
    m_bTransferStarted = false;
    m_bTransferComplete = false;
    m_bTransferFailed = false;
    m_bTransferWaiting = true;
}

// Ends what ExpectRevision began, with the same cleanup that RunTransfer gets from its guard and
// AbandonTransfer.
void CReposView::EndRevision()
{
    m_bTransferWaiting = false;
    m_eTransferEncoding = VFH::ENC_UNKNOWN;
    AbandonTransfer();
}

void CReposView::AbandonTransfer()
{
    // Without Close the target keeps its old content (or stays absent).
    m_pTransferStream.reset();
}

// Processes messages until the revision is complete, has failed, or the wait is given up. The time
// limit measures silence, not total duration: each counted revision message restarts it, so a
// large file that keeps arriving is not cut off.
bool CReposView::WaitForTransfer()
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    // Without a proxy no messages can be processed, so the answer is whatever has been reached
    // already.
    if (!proxy)
        return m_bTransferComplete;
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> proxyHold(proxy);
    // The counter runs on across requests and is not reset by ExpectRevision, so progress is seen
    // by comparing with this snapshot and not with zero.
    uint64_t seen = m_nTransferMessages;
    uint64_t since = VRM::ClockNowMicroseconds();
    bool noLimit = false;
    VRM::CLastLook lastLook;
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
            // The end message may have been handled just before the connection went, in which case
            // the target is already whole and the transfer counts as done.
            return m_bTransferComplete;
        }
        if (!connection->IsConnected())
            return m_bTransferComplete;
        // The user's cancel: RunTransfer removes what was written and drops the rest.
        if (!m_bTransferComplete && !m_bTransferFailed && VRM::CCancellableWait::Cancelled(proxy))
            throw VRM::EProgressCancel();
        if (m_nTransferMessages != seen)
        {
            seen = m_nTransferMessages;
            since = VRM::ClockNowMicroseconds();
            lastLook.Reset();
            // The clock has just been restarted, so the limit need not be tested in this round.
            continue;
        }
        const bool runOut =
            !noLimit && VRM::ClockNowMicroseconds() - since >= VRM::kMethodCallLimitMicroseconds;
        // The option is read only when the limit is reached. Once it has lifted the limit, noLimit
        // keeps it lifted for the rest of this wait.
        if (runOut && COptionsConfig().NoMethodCallTimeout())
            noLimit = true;
        else if (lastLook.GiveUp(runOut))
            return m_bTransferComplete;
    }
    return m_bTransferComplete && !m_bTransferFailed;
}

bool CReposView::GetFileRevision(unsigned int streamID, unsigned int fileID, unsigned int revision,
                                 const VCM::CString& target, long time, VCM::CString filePath,
                                 VFH::TEncoding encoding, bool flag)
{
    // The message handlers read this context while RunTransfer waits, so it must be complete
    // before the request is sent. A time of 0 means that the file's modification time is not set
    // at the end.
    m_strTransferStreamPath = StreamPath(streamID);
    m_nTransferRevision = revision;
    m_tTransferTime.Set(time);
    m_strTransferFilePath = filePath;
    m_eTransferEncoding = encoding;
    VCM::CBuffer args;
    // The order of the arguments is the layout of the request body: stream, file, revision, flag.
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
    // This form is given no time, and zero makes OnRevisionEnd skip setting the file's
    // modification time.
    m_tTransferTime.SetZero();
    m_nTransferRevision = revision;
    m_eTransferEncoding = encoding;
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(path);
    args.Add(revision);
    // The file was not created here, so a failed transfer must not remove what was at target
    // before.
    return RunTransfer(METHOD_GET_FILE_REVISION, args, target, false);
}

// Incoming messages ----------------------------------------------------------------------------

void CReposView::OnRxMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    // Replies and codes above the view's own range go to the base class.
    if ((code & VRM::kReplyBit) != 0 || code > MSG_TEXT)
    {
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    // A message that cannot be read is reported here, so its exception does not travel on into the
    // loop that processes messages.
    try
    {
        HandleMsg(msg);
    }
    catch (EBaseException& e)
    {
        // Limited to the revision messages, so that a broken notice arriving in the middle of a
        // download does not end it.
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
        // Drops everything below 0x20, which includes tabs and line breaks, then 0x7F and the
        // range 0x80 to 0x9F. For example, "a", 0x1B, "b", line feed becomes "ab".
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
        // The second format is optional even with a newer server, so the body is checked for
        // remaining data before it is read.
        if (proxy && proxy->IsServerVersionAtLeast(2013, 2, false) && !msg.IsEndOfBuffer())
            msg.Get(m_strVersionChangeFormat);
        break;
    case MSG_ACCESS_LISTS:
    {
        // Read pair by pair: a count beyond the body reserves nothing.
        VCM::CArray<unsigned int> users, perms, streamUsers, streamPerms;
        ReadPairs(msg, users, perms);
        ReadPairs(msg, streamUsers, streamPerms);
        // The members change only after both pairs of lists have been read, so a message that
        // breaks off midway leaves the old lists intact and matching.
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
        // The answers of cancelled requests come first and belong to nobody.
        if (m_bChangeLinkWaiting && m_nChangeLinksOwed == 0)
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
        // The same rule as for MSG_CHANGE_INTEG: the record is read in full but kept only when it
        // answers the request now waiting.
        if (m_bChangeLinkWaiting && m_nChangeLinksOwed == 0)
            m_oChangeLinkIntegs.AddInteg(integ);
        break;
    }
    case MSG_CHANGE_LINK_END:
    {
        unsigned char result = 0;
        msg.Get(result);
        // Answers arrive in the order of the requests, so the end messages of cancelled ones are
        // counted off first. With one owed, the first end message lowers the count to 0, and the
        // records after it, up to the second end message, belong to the waiting request.
        if (m_nChangeLinksOwed > 0)
            --m_nChangeLinksOwed;
        else if (m_bChangeLinkWaiting)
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
        // The text is passed as an argument and not as the format, so a percent sign sent by the
        // server is not interpreted.
        Reporter()->DisplayInfoMsg(L"%s", Printable(text));
        break;
    }
    default:
        // A code without a case above is left to the base class.
        VRM::CMsgTarget::OnRxMsg(msg);
        break;
    }
}

void CReposView::OnRevisionStart(VCM::CBuffer& msg)
{
    // Only a request that waits takes a revision; after its end nothing more.
    if (!m_bTransferWaiting || m_bTransferComplete || m_bTransferFailed)
        return;
    // Counted before the body is read, so that WaitForTransfer sees progress and restarts its time
    // limit.
    ++m_nTransferMessages;
    VRM::IConnectionProxyBase* proxy = GetConnection();
    // The body grows with the server version: binary byte, keyword flag, encoding from 2005.1.4,
    // file type from 2006.3.0, and from 2010.2.0 an optional line-end flag. The fields must be
    // read in this order, because each read starts where the last one ended.
    unsigned char binaryByte = 0, keywordFlag = 0, exactLineEnds = 0;
    msg.Get(binaryByte);
    msg.Get(keywordFlag);
    VFH::TEncoding encoding = VFH::ENC_SYSTEM;
    if (proxy && proxy->IsServerVersionAtLeast(2005, 1, 4, false))
    {
        unsigned short serverEncoding = 0;
        msg.Get(serverEncoding);
        // The encoding the caller asked for wins. The server's is still read from the body, or the
        // fields after it would be misread.
        encoding = m_eTransferEncoding == VFH::ENC_UNKNOWN
                       ? static_cast<VFH::TEncoding>(serverEncoding)
                       : m_eTransferEncoding;
    }
    // Either side can make the revision binary: the server by its byte or its encoding, the caller
    // by asking for ENC_BINARY.
    bool binary = binaryByte != 0 || encoding == VFH::ENC_BINARY;
    // SaveShelveFile hands this type on after the transfer, so a server too old to send one gets a
    // general type derived from the binary decision.
    if (proxy && proxy->IsServerVersionAtLeast(2006, 3, 0, false))
        msg.Get(m_strTransferFileType);
    else
        m_strTransferFileType = binary ? L"application/generic" : L"text/plain";
    if (proxy && proxy->IsServerVersionAtLeast(2010, 2, 0, false) && !msg.IsEndOfBuffer())
        msg.Get(exactLineEnds);

    unsigned short flags = 0;
    // A binary revision keeps flags at 0, so its content gets neither keyword expansion nor
    // line-end handling, even when the message sets those flags.
    if (!binary)
    {
        // Text in the server's own encoding is written as the server sends it: no byte-order
        // mark that the file's type never asked for goes in front of it.
        flags = m_eTransferEncoding == VFH::ENC_UNKNOWN
                    ? static_cast<unsigned short>(VFH::STREAM_TEXT | VFH::STREAM_LF |
                                                  VFH::STREAM_DISABLE_BOM)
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
            // Without a stream the data and end messages still to come are ignored, and the failed
            // flag ends the wait.
            m_pTransferStream.reset();
            m_bTransferFailed = true;
            Reporter()->ReportMessage(kMsgTransferOpenFailed, ReposName(), m_strTransferTarget);
            return;
        }
        // Set after Open and before any data message is handled, since the encodings decide how
        // the data is written. For binary both sides are the same, so nothing is converted.
        if (binary)
            m_pTransferStream->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
        else if (encoding == VFH::ENC_DETECT)
            m_pTransferStream->SetEncoding(VFH::ENC_DETECT, VFH::ENC_DETECT);
        else
            // The server sends text as UTF-8; the stream writes the file's encoding.
            m_pTransferStream->SetEncoding(VFH::ENC_UTF8, encoding);
        // The file's identity for keywords has the form "/stream:path". A stream path of "main"
        // and a file path of "src\a.c" give "/main:src/a.c".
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
    // Data without an open stream is ignored: it came before a start message, after a failure or
    // after the end of the revision.
    if (!m_bTransferWaiting || !m_pTransferStream || !m_pTransferStream->IsOpen())
        return;
    ++m_nTransferMessages;
    try
    {
        // The buffer is a member, so it serves one data message after another.
        msg.Get(m_oTransferData);
        m_pTransferStream->Write(m_oTransferData.GetData(), m_oTransferData.GetSize());
    }
    catch (EBaseException& e)
    {
        // Dropping the stream without Close discards what was written so far, and the target keeps
        // its old content.
        m_pTransferStream.reset();
        m_bTransferFailed = true;
        Reporter()->ReportException(e, kMsgTransferWriteFailed, m_strTransferTarget);
    }
}

void CReposView::OnRevisionEnd()
{
    // An end without an open stream completes nothing, so a failed revision cannot turn into a
    // complete one.
    if (!m_bTransferWaiting || !m_pTransferStream || !m_pTransferStream->IsOpen())
        return;
    ++m_nTransferMessages;
    try
    {
        // The file's times follow the revision's, unless it has none.
        if (m_tTransferTime.GetUTC() != 0)
            m_pTransferStream->SetModificationTime(m_tTransferTime);
        // Close puts the finished file in place of the target. The complete flag is set after it,
        // so a Close that throws leaves the transfer failed and not complete.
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

// Downloads named after the revision --------------------------------------------------------------

namespace
{

// One piece of a file name made of server names: separators and NUL become "-", leading dots
// go, so that the piece names one entry of the folder it is put in.
VCM::CString SafePiece(const VCM::CString& piece)
{
    VCM::CString out;
    for (size_t i = 0; i < piece.length(); ++i)
    {
        const wchar_t c = piece[i];
        // Replacing comes before the dots are stripped. For example, "..\a/b" becomes "..-a-b" and
        // then "-a-b", while a piece made up only of dots ends up empty.
        out += (c == L'/' || c == L'\\' || c == 0) ? L'-' : c;
    }
    size_t dots = 0;
    while (dots < out.length() && out[dots] == L'.')
        ++dots;
    return VCM::CString(out.substr(dots));
}

// Creates the file name under folder exclusively; false when it exists, is unsafe or cannot
// be made. target receives the full path.
enum TCreate
{
    CREATE_DONE,
    CREATE_EXISTS,
    CREATE_REFUSED,
};

// Makes an empty file to reserve the name. CREATE_EXISTS tells the caller that another name may
// work, CREATE_REFUSED that trying again is no use.
TCreate CreateUnder(const VCM::CString& folder, const VCM::CString& name, VCM::CString& target)
{
    VCM::CFilePath root, item, path;
    if (!root.Parse(folder, true))
        return CREATE_REFUSED;
    // The name must parse to exactly one item, so it cannot lead into a subfolder, and the joined
    // path must also pass the write check against the root.
    if (!item.Parse(name) || item.GetItemCount() != 1 || !path.AssignUnderRoot(root, item) ||
        !path.IsWriteSafeUnder(root))
        return CREATE_REFUSED;
    target = path.GeneratePath();
    wxFile file;
    if (wxFileExists(target.wc_str()))
        return CREATE_EXISTS;
    // Create with overwrite set to false refuses a file that has appeared since the check above.
    // Looking again then tells that case from a real failure, so the caller goes on to the next
    // number.
    if (!file.Create(target.wc_str(), false, wxS_DEFAULT))
        return wxFileExists(target.wc_str()) ? CREATE_EXISTS : CREATE_REFUSED;
    return CREATE_DONE;
}

} // namespace

// Downloads a revision into a new file in tempFolder, named after stream, revision and item. The
// revision is looked up first, because its record supplies the file type and the time. target is
// set once the file has been created; fileType keeps the caller's value when the type is not
// known.
bool CReposView::GetFileRevisionFile(unsigned int streamID, unsigned int fileID,
                                     unsigned int revision, const VCM::CFilePath& path,
                                     VCM::CString& target, const VCM::CString& tempFolder,
                                     VDB::TMIMERecord& fileType, bool forDiff)
{
    CFileRevnEnum* revisions = GetFileRevnEnum(streamID, fileID, false);
    if (!revisions)
        return false;
    TFileRevn rec;
    bool found = false;
    // Leaving the loop at the match keeps that revision in rec, which is used again further down.
    for (bool more = revisions->GetFirst(rec); more; more = revisions->GetNext(rec))
        if (rec.m_nRevision == revision)
        {
            found = true;
            break;
        }
    if (!found)
        return false;
    // Checked before any file is created, so a missing stream list leaves nothing behind in the
    // folder.
    if (!GetStreamEnum())
        return false;
    VCM::CString streamPath = StreamPath(streamID);
    streamPath.Replace(L"/", L"-");

    const VCM::CString last =
        path.GetItemCount() > 0 ? VCM::CString(path.GetLastItemText()) : VCM::CString();
    const VCM::CString dashed = SafePiece(streamPath);
    const VCM::CString item = SafePiece(last);
    VCM::CString name;
    // Stream path "main/dev", revision 7 and item "a.txt" give "main-dev-rev7-a.txt".
    name.Format(L"%s-rev%u-%s", dashed, revision, item);
    VCM::CString made;
    TCreate created = CreateUnder(tempFolder, name, made);
    if (created == CREATE_EXISTS)
    {
        wxString base, extension;
        wxFileName::SplitPath(item, nullptr, &base, &extension);
        // Numbers are tried until one is free or the name is refused. If "main-dev-rev7-a.txt" is
        // taken, the next tries are "main-dev-rev7-a-1.txt" and "main-dev-rev7-a-2.txt".
        for (int counter = 1; created == CREATE_EXISTS; ++counter)
        {
            name.Format(L"%s-rev%u-%s-%d.%s", dashed, revision, VCM::CString(base), counter,
                        VCM::CString(extension));
            created = CreateUnder(tempFolder, name, made);
        }
    }
    if (created != CREATE_DONE)
    {
        Reporter()->ReportMessage(kMsgTransferUnsafeName, name);
        return false;
    }
    target = made;

    CMIMEEnum* types = GetMIMEEnum(true);
    VDB::TMIMERecord type;
    if (types && types->GetByType(rec.m_strMIMEType, type))
        fileType = type;
    else
        Reporter()->ReportMessage(kMsgFileRevisionNoType, path.GeneratePath());
    // The flag is set only for a diff of a binary type that has a filter with neither a
    // preprocessing command nor XML formatting. The filter lookup comes first because the two
    // tests after it use its result.
    bool flag = false;
    if (forDiff && fileType.IsBinary())
    {
        CMIMEAppConfig apps;
        TMIMEAppFilter filter;
        flag = apps.GetMIMEFilterFromType(fileType.Type, last, filter) &&
               apps.GetDiffPreProcessCmd(filter).empty() && !apps.FormatXML(filter);
    }
    VCM::CString filePath = path.GeneratePath();
    m_strTransferStreamPath = StreamPath(streamID);
    m_nTransferRevision = revision;
    // The revision's own time, which OnRevisionEnd gives to the finished file.
    m_tTransferTime = rec.m_tTime;
    m_strTransferFilePath = filePath;
    m_eTransferEncoding = VFH::ENC_UNKNOWN;
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(fileID);
    args.Add(revision);
    args.Add(flag);
    // The empty file at target was created above, so RunTransfer is told to remove it when the
    // download fails.
    return RunTransfer(METHOD_GET_FILE_ID_REVISION, args, target, true);
}

// Sets what the handlers need for a changed item, apart from the encoding, which the callers set
// themselves before RunTransfer.
void CReposView::SetChangeItemContext(unsigned int streamID, const TChangeItem& item,
                                      const VCM::CString& target)
{
    m_strTransferTarget = target;
    m_nTransferRevision = item.m_nServerNewRevision;
    m_tTransferTime = item.m_tTime;
    m_strTransferFilePath = item.m_oPath.GeneratePath();
    // The stream path is used only when the stream list is already cached; otherwise the text
    // "unknown" stands in for it.
    m_strTransferStreamPath =
        FindCached(METHOD_GET_STREAM_ENUM) ? StreamPath(streamID) : VCM::CString(L"unknown");
    m_strTransferStreamPath.Replace(L"/", L"-");
}

bool CReposView::SaveReviewFile(unsigned int streamID, const TChangeItem& item,
                                const VCM::CString& target, VFH::TEncoding& encoding, bool flag)
{
    CMIMEEnum* types = GetMIMEEnum(true);
    VDB::TMIMERecord type;
    // encoding works both ways: a known file type replaces the caller's value, while an unknown
    // one leaves it to be used for the request as given.
    if (types && types->GetByType(item.m_strMIMEType, type))
        encoding = type.GetEncodingType();
    SetChangeItemContext(streamID, item, target);
    m_eTransferEncoding = encoding;
    VCM::CBuffer args;
    args.Add(item.m_nChangeID);
    args.Add(item.m_nItemNo);
    args.Add(flag);
    return RunTransfer(METHOD_GET_REVIEW_FILE, args, target, false);
}

bool CReposView::SaveShelveFile(unsigned int streamID, const TChangeItem& item,
                                const VCM::CString& target, VFH::TEncoding& encoding,
                                VCM::CString& fileTypeName, bool flag)
{
    SetChangeItemContext(streamID, item, target);
    // Leaves the choice of encoding to the server's message. The encoding parameter is only an
    // output here and is filled in after the transfer.
    m_eTransferEncoding = VFH::ENC_UNKNOWN;
    VCM::CBuffer args;
    args.Add(item.m_nChangeID);
    args.Add(item.m_nItemNo);
    args.Add(flag);
    const bool ok = RunTransfer(METHOD_GET_SHELVE_FILE, args, target, false);
    // The type the revision was announced with, and its encoding.
    fileTypeName = m_strTransferFileType;
    CMIMEEnum* types = GetMIMEEnum(true);
    VDB::TMIMERecord type;
    // An unknown type leaves the caller's encoding unchanged. The result of the transfer does not
    // depend on this lookup.
    if (types && types->GetByType(fileTypeName, type))
        encoding = type.GetEncodingType();
    return ok;
}

namespace
{

// The caller's prefix and the item's extension, made safe: the extension comes from the server.
VCM::CString ChangeItemTarget(const VCM::CString& prefix, const TChangeItem& item)
{
    // The prefix is used as given and only the extension is cleaned. Prefix "/tmp/x." and
    // extension "c/d" give "/tmp/x.c-d".
    return prefix + SafePiece(item.m_oPath.GetExtension());
}

} // namespace

bool CReposView::GetReviewFile(unsigned int streamID, const TChangeItem& item, VCM::CString& target,
                               const VCM::CString& prefix, VFH::TEncoding& encoding, bool flag)
{
    // target is an output and is set before the download, so it also names the file when the
    // transfer fails.
    target = ChangeItemTarget(prefix, item);
    return SaveReviewFile(streamID, item, target, encoding, flag);
}

bool CReposView::GetShelveFile(unsigned int streamID, const TChangeItem& item, VCM::CString& target,
                               const VCM::CString& prefix, VFH::TEncoding& encoding,
                               VCM::CString& fileTypeName, bool flag)
{
    target = ChangeItemTarget(prefix, item);
    return SaveShelveFile(streamID, item, target, encoding, fileTypeName, flag);
}

// Two revisions ----------------------------------------------------------------------------------

bool CReposView::GetDiffFileRevs(unsigned int fileID, unsigned int streamID1,
                                 unsigned int revision1, VDB::TMIMERecord& fileType1,
                                 unsigned int streamID2, unsigned int revision2,
                                 VDB::TMIMERecord& fileType2, const VCM::CFilePath& path,
                                 const VCM::CString& target1, const VCM::CString& target2)
{
    // Finds the records of both revisions, looks up their file types and then downloads both
    // files. The records come first because each download needs its revision's time, and a missing
    // revision is found before anything is transferred.
    const VCM::CString pathText = path.GeneratePath();
    VCM::CString rev1, rev2;
    rev1.Format(L"%u", revision1);
    rev2.Format(L"%u", revision2);
    TFileRevn a, b;
    bool haveA = false, haveB = false;
    CFileRevnEnum* first = GetFileRevnEnum(streamID1, fileID, false);
    if (!first)
    {
        Reporter()->ReportMessage(kMsgDiffNoRevisions, pathText, rev1, rev2);
        return false;
    }
    TFileRevn rec;
    for (bool more = first->GetFirst(rec); more; more = first->GetNext(rec))
    {
        if (!haveA && rec.m_nRevision == revision1)
        {
            a = rec;
            haveA = true;
        }
        // With both revisions in one stream, a single pass over the list finds them. The tests are
        // independent, so equal revision numbers fill a and b from the same record.
        if (streamID1 == streamID2 && !haveB && rec.m_nRevision == revision2)
        {
            b = rec;
            haveB = true;
        }
    }
    if (streamID1 != streamID2)
    {
        // Fetched only after the first list has been walked. What is needed from that list is
        // already copied into a, so the first pointer is not used again.
        CFileRevnEnum* second = GetFileRevnEnum(streamID2, fileID, false);
        if (!second)
        {
            Reporter()->ReportMessage(kMsgDiffNoRevisions, pathText, rev1, rev2);
            return false;
        }
        for (bool more = second->GetFirst(rec); more && !haveB; more = second->GetNext(rec))
            if (rec.m_nRevision == revision2)
            {
                b = rec;
                haveB = true;
            }
    }
    if (!haveA || !haveB)
    {
        Reporter()->ReportMessage(kMsgDiffRevisionMissing, pathText, rev1, rev2);
        return false;
    }
    CMIMEEnum* types = GetMIMEEnum(true);
    // An unknown type is reported but does not stop the download; that fileType parameter is not
    // filled from a known record.
    const bool known1 = types && types->GetByType(a.m_strMIMEType, fileType1);
    const bool known2 = types && types->GetByType(b.m_strMIMEType, fileType2);
    if (!known1 || !known2)
        Reporter()->ReportMessage(kMsgDiffRevisionNoType, pathText);
    // Both must arrive whole before anything compares them.
    return GetFileRevision(streamID1, fileID, revision1, target1, a.m_tTime.GetUTC(), pathText,
                           VFH::ENC_UNKNOWN, false) &&
           GetFileRevision(streamID2, fileID, revision2, target2, b.m_tTime.GetUTC(), pathText,
                           VFH::ENC_UNKNOWN, false);
}

// Fetches both revisions into the two targets and starts the diff only when both arrived complete.
// The file types found on the way are passed along with the files.
void CReposView::DiffFileRevs(wxWindow* parent, VWX::CPerspectivePtr perspective,
                              unsigned int fileID, unsigned int streamID1, unsigned int revision1,
                              unsigned int streamID2, unsigned int revision2,
                              const VCM::CFilePath& path, const VCM::CString& target1,
                              const VCM::CString& target2, bool flag)
{
    VDB::TMIMERecord type1, type2;
    if (!GetDiffFileRevs(fileID, streamID1, revision1, type1, streamID2, revision2, type2, path,
                         target1, target2))
        return;
    const VWX::CDiffHeaders headers(path.GeneratePath(), revision1, revision2);
    Reporter()->RunDiff(parent, perspective, headers, target1, target2, type1, type2, flag);
}

} // namespace TARNIX::VRO
