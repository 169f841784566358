// The checks of a file edit before it is sent, and the clobber of a stream folder.
//
// Ancestry of an edit: a file's local revisions (stream 2) and server revisions (stream 1)
// are linked through property 2 of their filerev records (the integrated revision of the other
// stream). The base of an edit is the server head; the local revision linked to it is the one
// the server knows the edit by. Walk:
//   1. the head seen from the local stream; a head in the server stream (no local revision
//      yet) is the base itself;
//   2. otherwise the newest local revision with a link gives (Lr, Sr);
//   3. a server head newer than Sr must link back to a local revision, which becomes Lr.

#include "vroops/VROSubmitState.h"

#include "vcm/VCMInvariant.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHStreamBase.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <memory>

namespace TARNIX::VRO
{

namespace
{

VCM::CString Decimal(unsigned int value)
{
    VCM::CString text;
    text.Format(L"%u", value);
    return text;
}

} // namespace

const VDB::TStreamRecord& CSubmitState::FindStreamRecord(unsigned int streamID) const
{
    return streamID == m_localStream.ID ? m_localStream : m_parentStream;
}

bool CSubmitState::FindFileAncestry(VDB::TFileRecord& file, VDB::TFileRevRecord& serverRev,
                                    VDB::TFileRevRecord& localRev)
{
    const VCM::CString id = Decimal(file.ID);
    unsigned int stream = 0;
    unsigned int head = 0;
    if (file.FindStreamInfo(m_localStream, stream, head) < 0)
    {
        Report(0x8000021e, id);
        return false;
    }
    if (stream == m_localStream.ID)
        return FindLocalAncestry(file, head, id, serverRev, localRev);
    if (stream == m_parentStream.ID)
    {
        if (ReadFileRev(file.ID, m_parentStream.ID, head, serverRev))
            localRev = serverRev;
        serverRev.Revision = head;
        return true;
    }
    Report(0x8000021d, id);
    return false;
}

bool CSubmitState::FindLocalAncestry(VDB::TFileRecord& file, unsigned int head,
                                     const VCM::CString& id, VDB::TFileRevRecord& serverRev,
                                     VDB::TFileRevRecord& localRev)
{
    TAncestryLink link;
    if (!FindLinkedLocal(file.ID, head, id, localRev, link) ||
        !FollowServerHead(file, id, serverRev, link))
        return false;
    if (link.m_nServer == 0)
    {
        Report(0x80000219, id);
        return false;
    }
    if (link.m_nLocal == 0)
    {
        Report(0x8000021a, id);
        return false;
    }
    if (localRev.Revision == link.m_nLocal && localRev.StreamID == m_localStream.ID &&
        localRev.ID == file.ID)
        return true;
    if (ReadFileRev(file.ID, m_localStream.ID, link.m_nLocal, localRev))
        return true;
    Report(0x8000021c, id, Decimal(link.m_nWalked));
    return false;
}

bool CSubmitState::FindLinkedLocal(unsigned int fileID, unsigned int head, const VCM::CString& id,
                                   VDB::TFileRevRecord& localRev, TAncestryLink& link)
{
    for (unsigned int r = head; r >= 1; --r)
    {
        if (!ReadFileRev(fileID, m_localStream.ID, r, localRev))
        {
            Report(0x80000216, id, Decimal(r));
            return false;
        }
        link.m_nWalked = r;
        if (const unsigned int integ = localRev.GetIntegRevision(); integ != 0)
        {
            link.m_nLocal = r;
            link.m_nServer = integ;
            break;
        }
    }
    return true;
}

bool CSubmitState::FollowServerHead(VDB::TFileRecord& file, const VCM::CString& id,
                                    VDB::TFileRevRecord& serverRev, TAncestryLink& link)
{
    unsigned int serverStream = 0;
    unsigned int serverHead = 0;
    if (file.FindStreamInfo(m_parentStream, serverStream, serverHead) < 0)
    {
        // A file this workspace submitted has its server revision only once the submit comes
        // back; another user's changeset after it holds that back until the user updates,
        // which is what the user has to be told.
        VRW::CWSDatabase* db = m_workspace.GetObject() ? m_workspace->GetDB() : nullptr;
        if (db && VRW::OwnSubmitsNotBack(*db) != 0)
            Report(0x800003f7, DisplayChangeID(), id);
        else
            Report(0x80000218, id);
        return false;
    }
    if (!ReadFileRev(file.ID, m_parentStream.ID, serverHead, serverRev))
    {
        Report(0x8000021b, id, Decimal(link.m_nLocal ? link.m_nLocal : 0));
        return false;
    }
    if (serverHead != link.m_nServer)
    {
        const unsigned int back = serverRev.GetIntegRevision();
        if (back == 0)
        {
            Report(0x800002c7, id, Decimal(serverHead));
            return false;
        }
        link.m_nLocal = back;
        link.m_nServer = serverHead;
    }
    // The link ends at the server's head.
    TARNIX_INVARIANT(link.m_nServer == serverHead && serverRev.Revision == serverHead);
    return true;
}

bool CSubmitState::NewRevHasConflicts(const VDB::TFileRecord& file)
{
    bool merged = false;
    if (!m_item.Props.GetProperty(8, merged) || !merged)
        return false;
    unsigned int revision = 0;
    m_item.Props.GetProperty(4, revision);
    VRW::CGenFileRevParams params;
    params.SetFileRecord(file);
    params.SetFileID(file.ID);
    params.SetStreamID(m_localStream.ID);
    params.SetRevision(revision);
    params.SetPath(m_item.Path);
    params.m_pTransaction = m_pTransaction.get();
    std::unique_ptr<VFH::CReadStream> stream(m_workspace->GetDB()->GenerateFileRev(params));
    if (!stream || !(stream->GetFlags() & VFH::STREAM_TEXT))
        return false;
    stream->SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
    const wchar_t* name = m_item.Path.GetLastItemText();
    return stream->HasCmdLineConflicts(VCM::CString(name ? name : L""));
}

unsigned char CSubmitState::ClobberStreamFolder(
    unsigned int& newChangeRef, const VCM::CString& description, unsigned int srcStreamID,
    unsigned int srcChangeID, const VCM::CFilePath& srcPath, unsigned int dstStreamID,
    const VCM::CFilePath& dstPath, bool flag, const VCM::CString& text,
    const VCM::CArray<unsigned int>& taskIDs)
{
    newChangeRef = 0;
    if (!ServerAtLeast(2010, 1))
    {
        Report(kMsgClobberNeedsNewerServer);
        return 1;
    }
    VCM::CBuffer msg;
    msg.Add(description);
    msg.Add(srcStreamID);
    msg.Add(srcChangeID);
    msg.Add(srcPath);
    msg.Add(dstStreamID);
    msg.Add(dstPath);
    msg.Add(flag);
    msg.Add(text);
    if (ServerAtLeast(2010, 1, 4))
        msg.Add(taskIDs);
    // Without a time limit: the server replaces the folder in one step however long it takes,
    // and a client that gave up would report a failure for what the server then completes. A
    // lost connection still ends the wait.
    VCM::CBuffer& reply = MethodCall(MSG_CLOBBER, msg, true);
    m_oHeld.Raise();
    unsigned char result = VRM::kResultClientFailure;
    if (reply.IsEndOfBuffer())
        return result;
    reply.Get(result);
    if (result == 0 && VRM::CMsgTarget::IsServerReply(reply) && !reply.IsEndOfBuffer())
    {
        try
        {
            reply.Get(newChangeRef);
        }
        catch (VCM::EBufferCorruption&)
        {
            newChangeRef = 0;
        }
    }
    return result;
}

} // namespace TARNIX::VRO
