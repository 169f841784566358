/*
 * Gives the client its view of a repository's report tree: it walks folders, resolves paths,
 * exchanges permissions and moves stylesheets in both directions. Folder walks go through an index
 * of cache rows that is rebuilt when the cache's change count has moved. Permissions travel as
 * method calls whose reply is read on the spot. A stylesheet download instead sends one request
 * and waits, while OnListMsg gathers the pieces in m_strXSLT and moves m_eTransfer out of its
 * waiting state. An upload sends its length, then the pieces, then a call that brings back the
 * result.
 */
#include "vro/VROReportEnum.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReportTemplateEnum.h"

#include <algorithm>

namespace TARNIX::VRO
{

wxIMPLEMENT_CLASS(CReportEnum, CEnumBaseCore);

namespace
{
constexpr unsigned int kMsgReportDeleted = 0x2a;
constexpr unsigned int kMsgReportAdded = 0x2b;
constexpr unsigned int kMsgReportUpdated = 0x2c;
constexpr unsigned int kMsgReportDeleteDenied = 0x40000066;
constexpr unsigned int kMsgReportDeleteFailed = 0x40000067;
constexpr unsigned int kMsgReportAddDenied = 0x40000068;
constexpr unsigned int kMsgReportAddFailed = 0x40000069;
constexpr unsigned int kMsgReportUpdateDenied = 0x4000006a;
constexpr unsigned int kMsgReportUpdateFailed = 0x4000006b;
constexpr unsigned int kMsgXSLTFailed = 0x40000085;
constexpr unsigned int kMsgXSLTDenied = 0x40000086;

// Characters a download reserves at most for the length the server announces.
constexpr size_t kReserveLimit = 1024 * 1024;
// Characters a downloaded stylesheet may have.
constexpr size_t kXSLTLimit = 16 * 1024 * 1024;
// Characters of one upload piece.
constexpr size_t kUploadPiece = 1024;

// Counts UTF-8 bytes, not characters, against the 16-bit length field: 30000 characters of three
// bytes each make 90000 and do not fit.
bool FitsString(const VCM::CString& text)
{
    return text.utf8_str().length() <= 0xFFFF;
}
} // namespace

CReportEnum::CReportEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TReport>(proxy, handle)
{
}

CReportEnum::~CReportEnum()
{
    m_strXSLT.clear();
    m_strChunk.clear();
}

// False means either that the list could not be fetched or that the folder has no entries; report
// is left as it was in both cases.
bool CReportEnum::GetFirst(TReport& report, unsigned int folder, unsigned int& pos)
{
    if (!GetDataFromServer())
        return false;
    pos = 0;
    return GetNext(report, folder, pos);
}

// pos is a row of the whole cache, not a count within the folder. It is to be handed back as
// received, and it holds its meaning only while the cache stays unchanged between calls.
bool CReportEnum::GetNext(TReport& report, unsigned int folder, unsigned int& pos)
{
    // The records of other folders are passed without being read: a tree of 200 folders
    // listed each folder by reading every record of the list.
    if (!IsComplete())
        return false;
    // m_nFolderRowsAt starts at the highest 64-bit value, so the first walk finds a difference and
    // builds the index.
    if (m_nFolderRowsAt != GetCacheChanges())
    {
        m_mFolderRows.clear();
        // Rows are added in rising order, which keeps each folder's list sorted as the binary
        // search below requires.
        for (int i = 0; i < m_aCache.GetCount(); ++i)
            m_mFolderRows[m_aCache[i].ParentID].push_back(static_cast<unsigned int>(i));
        // Noted only after the loop, so an index left half built by an exception is made again on
        // the next call.
        m_nFolderRowsAt = GetCacheChanges();
    }
    const auto rows = m_mFolderRows.find(folder);
    if (rows == m_mFolderRows.end())
        return false;
    // Finds the folder's first row at or after pos. With rows 2, 5 and 9, pos 0 gives row 2 and
    // leaves 3, then 3 gives row 5 and leaves 6, then 6 gives row 9 and leaves 10, where the walk
    // ends.
    const auto next = std::lower_bound(rows->second.begin(), rows->second.end(), pos);
    if (next == rows->second.end())
        return false;
    report = m_aCache[static_cast<int>(*next)];
    pos = *next + 1;
    return true;
}

bool CReportEnum::GetFromPath(TReport& report, const VCM::CFilePath& path)
{
    return GetFromPath(report, path, 0, 0);
}

// Each call settles one path item and passes the found entry's ID on as the next folder: for A/B,
// level 0 finds A from the given folder and level 1 looks for B below it. Among equal names in a
// folder the first in cache order is followed. After a false return, report may hold the last
// entry looked at, so its content means nothing then.
bool CReportEnum::GetFromPath(TReport& report, const VCM::CFilePath& path, unsigned int folder,
                              unsigned int level)
{
    if (level >= path.GetItemCount())
        return false;
    unsigned int pos = 0;
    if (!GetFirst(report, folder, pos))
        return false;
    const VCM::CString item(path.GetItemText(level));
    while (report.Name != item)
        if (!GetNext(report, folder, pos))
            return false;
    if (level + 1 == path.GetItemCount())
        return true;
    return GetFromPath(report, path, report.ID, level + 1);
}

// All four texts are measured before anything is written, so a refused record leaves msg
// untouched. The message gives the report's name whichever text was too long.
bool CReportEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TReport& report)
{
    for (const VCM::CString* text :
         {&report.Name, &report.Description, &report.FileExtension, &report.Params})
        if (!FitsString(*text))
        {
            RefuseTooLong(report.Name);
            return false;
        }
    WriteReport(msg, report, GetConnection());
    return true;
}

bool CReportEnum::PopulateTypeFromMsg(TReport& report, VCM::CBuffer& msg)
{
    ReadReport(report, msg, GetConnection());
    return true;
}

void CReportEnum::Sort(VCM::CArray<TReport>& reports)
{
    reports.FlagSortRequired(true);
    reports.Sort(CompareRecs);
}

// Chooses one of three codes: 0 takes ok, kResultAccessDenied takes denied, and any other result
// takes failed. Without a connection nothing is reported.
void CReportEnum::Notify(unsigned char result, unsigned int ok, unsigned int denied,
                         unsigned int failed, const VCM::CString& name)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!proxy)
        return;
    proxy->ReportMessage(result == 0                     ? ok
                         : result == kResultAccessDenied ? denied
                                                         : failed,
                         VCM::CSmartString(name));
}

void CReportEnum::RefuseTooLong(const VCM::CString& what)
{
    if (GetConnection())
        GetConnection()->ReportMessage(kMsgReportTextTooLong, VCM::CSmartString(what));
}

void CReportEnum::OnNotifyAdd(const TReport& report, unsigned char result)
{
    Notify(result, kMsgReportAdded, kMsgReportAddDenied, kMsgReportAddFailed, report.Name);
}

void CReportEnum::OnNotifyUpdate(const TReport& report, unsigned char result)
{
    Notify(result, kMsgReportUpdated, kMsgReportUpdateDenied, kMsgReportUpdateFailed, report.Name);
}

// Only the ID arrives here, so the name comes from the cache; an entry no longer found there is
// reported as "[Unknown]".
void CReportEnum::OnNotifyDelete(unsigned int id, unsigned char result)
{
    Notify(result, kMsgReportDeleted, kMsgReportDeleteDenied, kMsgReportDeleteFailed, NameOf(id));
}

VCM::CString CReportEnum::NameOf(unsigned int id)
{
    TReport report;
    if (GetByID(id, report))
        return report.Name;
    return VCM::CString(L"[Unknown]");
}

namespace
{
// A length below 12 gives 0 without a read, so callers cannot tell a failed call from a user
// without rights.
unsigned int RightsOf(VCM::CBuffer& reply)
{
    // The answer is a bare u32; a failed call leaves only its result byte.
    if (reply.GetLength() < 8 + 4)
        return 0;
    unsigned int rights = 0;
    reply.Get(rights);
    return rights;
}
} // namespace

unsigned int CReportEnum::GetRootUserPermissions()
{
    VCM::CBuffer msg;
    return RightsOf(MethodCall(CALL_ROOT_PERMISSIONS, msg));
}

unsigned int CReportEnum::GetRootUserPermissions(const std::function<void()>& meanwhile)
{
    VCM::CBuffer msg;
    VRM::CMethodCallAhead call(*this, CALL_ROOT_PERMISSIONS, msg);
    // Calling an empty std::function would throw, so an empty one is skipped and this acts like
    // the plain call.
    if (meanwhile)
        meanwhile();
    return RightsOf(call.Wait());
}

// The arrays are parallel: rights[i] belongs to ids[i]. They are emptied first, so a refused call
// leaves them empty, while inherit then keeps the caller's value.
unsigned char CReportEnum::GetPermissions(unsigned int id, VCM::CArray<unsigned int>& ids,
                                          VCM::CArray<unsigned int>& rights, bool& inherit)
{
    ids.RemoveAll();
    rights.RemoveAll();
    VCM::CBuffer msg;
    msg.Add(id);
    VCM::CBuffer& reply = MethodCall(CALL_GET_PERMISSIONS, msg);
    const unsigned char result = ReadResult(reply);
    // The flag, the count and the pairs follow only a result of 0, so reading on after another
    // result would run past the reply.
    if (result != 0)
        return result;
    unsigned char flag = 0;
    unsigned short count = 0;
    reply.Get(flag);
    inherit = flag != 0;
    reply.Get(count);
    for (unsigned short i = 0; i < count; ++i)
    {
        unsigned int who = 0;
        unsigned int bits = 0;
        reply.Get(who);
        reply.Get(bits);
        ids.Add(who);
        rights.Add(bits);
    }
    return 0;
}

unsigned char CReportEnum::SetPermissions(unsigned int id, const VCM::CArray<unsigned int>& ids,
                                          const VCM::CArray<unsigned int>& rights,
                                          unsigned int& userPermissions)
{
    // The pairs are written by one shared index, so the counts must agree. The count travels in 16
    // bits: 65536 entries would be announced as 0.
    if (ids.GetCount() != rights.GetCount() || ids.GetCount() > 0xFFFF)
    {
        // No name is at hand here, so the message identifies the entry by its number.
        VCM::CString what;
        what.Format(L"%u", id);
        RefuseTooLong(what);
        return kResultNotSent;
    }
    VCM::CBuffer msg;
    msg.Add(id);
    msg.Add(static_cast<unsigned short>(ids.GetCount()));
    for (int i = 0; i < ids.GetCount(); ++i)
    {
        msg.Add(ids[i]);
        msg.Add(rights[i]);
    }
    VCM::CBuffer& reply = MethodCall(CALL_SET_PERMISSIONS, msg);
    const unsigned char result = ReadResult(reply);
    // userPermissions changes only on success; after any other result the caller's value stands.
    if (result == 0)
        reply.Get(userPermissions);
    return result;
}

// Sends the request and then waits until OnListMsg has moved m_eTransfer on. text is assigned only
// when the download completes, so a failure leaves the caller's text alone.
unsigned char CReportEnum::GetReportXSLT(unsigned int id, bool generation, bool useGiven,
                                         const VCM::CString& name, const VCM::CString& params,
                                         bool intermediary, VCM::CString& text,
                                         unsigned int streamDataID, const VCM::CTimestamp& start,
                                         const VCM::CTimestamp& end, VDB::TReportInterval interval)
{
    // Returns before the transfer state is touched, so GetTransferState still tells of the
    // previous download.
    if (!FitsString(name) || !FitsString(params))
    {
        RefuseTooLong(name);
        return 1;
    }
    // Must come before the request is sent. A TRANSFER_COMPLETE left from the last download would
    // end the wait at once, and a reset made later could wipe out an answer already handled.
    m_strXSLT.clear();
    m_bOverLimit = false;
    m_eTransfer = TRANSFER_WAITING;
    VCM::CBuffer msg;
    msg.Add(id);
    msg.Add(static_cast<unsigned char>(generation ? 1 : 0));
    msg.Add(static_cast<unsigned char>(useGiven ? 1 : 0));
    msg.Add(name);
    msg.Add(params);
    msg.Add(static_cast<unsigned char>(intermediary ? 1 : 0));
    msg.Add(start);
    msg.Add(end);
    msg.Add(static_cast<unsigned short>(interval));
    // Last on the wire, after the interval, although it comes before the times in the argument
    // list.
    msg.Add(streamDataID);
    SendMsg(MSG_GET_XSLT, msg);
    // Bounded like a method call; a lost connection fails the download.
    WaitForList([this] { return m_eTransfer != TRANSFER_WAITING; });
    switch (m_eTransfer)
    {
    case TRANSFER_COMPLETE:
        text = m_strXSLT;
        return 0;
    case TRANSFER_DENIED:
        return kResultAccessDenied;
    // Covers a reported failure, a text over the limit and a wait that ended with the state still
    // TRANSFER_WAITING.
    default:
        return 1;
    }
}

// The name and parameter fields still go out, as empty strings, with useGiven at 0 to tell the
// server not to use them.
unsigned char CReportEnum::GetReportXSLT(unsigned int id, bool generation, bool intermediary,
                                         VCM::CString& text, unsigned int streamDataID,
                                         const VCM::CTimestamp& start, const VCM::CTimestamp& end,
                                         VDB::TReportInterval interval)
{
    return GetReportXSLT(id, generation, false, VCM::CString(), VCM::CString(), intermediary, text,
                         streamDataID, start, end, interval);
}

// For a name and parameters chosen by the caller; generation is fixed at true.
unsigned char CReportEnum::GetReportXSLT(unsigned int id, const VCM::CString& name,
                                         const VCM::CString& params, bool intermediary,
                                         VCM::CString& text, unsigned int streamDataID,
                                         const VCM::CTimestamp& start, const VCM::CTimestamp& end,
                                         VDB::TReportInterval interval)
{
    return GetReportXSLT(id, true, true, name, params, intermediary, text, streamDataID, start, end,
                         interval);
}

unsigned char CReportEnum::DownloadReportXSLT(unsigned int id, bool generation, bool intermediary,
                                              VCM::CString& text, unsigned int streamDataID,
                                              const VCM::CTimestamp& start,
                                              const VCM::CTimestamp& end,
                                              VDB::TReportInterval interval)
{
    return GetReportXSLT(id, generation, intermediary, text, streamDataID, start, end, interval);
}

// Neither the opening message nor the pieces are answered here; the closing call's result stands
// for the whole upload.
unsigned char CReportEnum::SetReportXSLT(unsigned int id, bool intermediary,
                                         const VCM::CString& text)
{
    m_strXSLT = VCM::CString();
    VCM::CBuffer msg;
    msg.Add(id);
    msg.Add(static_cast<unsigned int>(text.length()));
    msg.Add(static_cast<unsigned char>(intermediary ? 1 : 0));
    SendMsg(MSG_SET_XSLT, msg);
    // 2500 characters go out as pieces of 1024, 1024 and 452. An empty text sends no piece, just
    // the length 0 and the closing call.
    for (size_t offset = 0; offset < text.length(); offset += kUploadPiece)
    {
        msg.Reset();
        msg.Add(VCM::CString(text.substr(offset, kUploadPiece)));
        SendMsg(MSG_XSLT_PIECE, msg);
    }
    msg.Reset();
    return ReadResult(MethodCall(CALL_SET_XSLT_DONE, msg));
}

// Takes the five stylesheet messages and hands the rest to the base class, which the generic list
// depends on for its own.
void CReportEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_XSLT_LENGTH:
    {
        unsigned int length = 0;
        msg.Get(length);
        m_strXSLT.clear();
        // The announced length is only a hint: 5000000 reserves 1048576 characters and the string
        // grows as pieces arrive. It is not compared with what was received.
        m_strXSLT.reserve(std::min<size_t>(length, kReserveLimit));
        return;
    }
    case RX_XSLT_PIECE:
        msg.Get(m_strChunk);
        if (m_bOverLimit)
            return;
        // Tested before appending, so the text never exceeds the limit: exactly 16777216
        // characters pass, one more fails the download.
        if (m_strXSLT.length() + m_strChunk.length() > kXSLTLimit)
        {
            // Never held past the limit, whatever the server announced or keeps sending.
            m_bOverLimit = true;
            m_strXSLT = VCM::CString();
            m_eTransfer = TRANSFER_FAILED;
            if (GetConnection())
                GetConnection()->ReportMessage(kMsgXSLTFailed);
            return;
        }
        m_strXSLT += m_strChunk;
        return;
    case RX_XSLT_DONE:
        // The server may still finish sending after the limit was passed; its closing message must
        // not turn that failure into a success.
        if (!m_bOverLimit)
            m_eTransfer = TRANSFER_COMPLETE;
        return;
    case RX_XSLT_FAILED:
        if (GetConnection())
            GetConnection()->ReportMessage(kMsgXSLTFailed);
        m_eTransfer = TRANSFER_FAILED;
        return;
    case RX_XSLT_DENIED:
        if (GetConnection())
            GetConnection()->ReportMessage(kMsgXSLTDenied);
        // Kept apart from TRANSFER_FAILED so that GetReportXSLT can return kResultAccessDenied
        // instead of 1.
        m_eTransfer = TRANSFER_DENIED;
        return;
    default:
        CEnumBase<TReport>::OnListMsg(msg);
        return;
    }
}

} // namespace TARNIX::VRO
