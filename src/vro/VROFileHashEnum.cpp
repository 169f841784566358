#include "vro/VROFileHashEnum.h"

#include "vcm/VCMBuffer.h"

#include <algorithm>

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CFileHashEnum, CListTarget);
wxIMPLEMENT_ABSTRACT_CLASS(CFileHistoryEnum, CEnumBaseCore);
wxIMPLEMENT_ABSTRACT_CLASS(CFileSearchEnum, CListTarget);

namespace
{

// Gives a lent array back however the run ends.
template <class T>
struct TLend
{
    T*& m_pOut;
    TLend(T*& slot, T* out) : m_pOut(slot) { m_pOut = out; }
    ~TLend() { m_pOut = nullptr; }
};

// The messages of a run (TListRunRxCode) for the state and the lent array of a list; a record
// goes to read. False for any other code.
template <class T, class TRead>
bool OnRunMsg(VCM::CBuffer& msg, int& state, VCM::CArray<T>* out, TRead read)
{
    switch (msg.GetMsgCode())
    {
    case LIST_RUN_RX_EMPTIED:
        if (out)
            out->RemoveAll();
        if (state != LIST_RUN_RUNNING)
            state = LIST_RUN_IDLE;
        return true;
    case LIST_RUN_RX_RECORD:
        read();
        return true;
    case LIST_RUN_RX_FAILED:
        state = LIST_RUN_FAILED;
        return true;
    case LIST_RUN_RX_FINISHED:
        state = LIST_RUN_FINISHED;
        return true;
    default:
        return false;
    }
}

} // namespace

// Hashes ------------------------------------------------------------------------------------------

CFileHashEnum::CFileHashEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

bool CFileHashEnum::GenerateFileHashes(unsigned int streamID, unsigned int folderID,
                                       VCM::CString text, VCM::CArray<TFileHashInfo>* out)
{
    TLend<VCM::CArray<TFileHashInfo>> lend(m_pOut, out);
    Empty();
    if (!HasOwnConnection())
    {
        m_nState = LIST_RUN_FAILED;
        return false;
    }
    VCM::CBuffer msg;
    msg.Add(streamID);
    msg.Add(folderID);
    msg.Add(text);
    SendMsg(MSG_START, msg);
    m_nState = LIST_RUN_RUNNING;
    // Only an end message ends the run; 0 restarts the entries within it.
    const bool ended = WaitForList(
        [this] { return m_nState == LIST_RUN_FAILED || m_nState == LIST_RUN_FINISHED; });
    if (!ended)
        m_nState = LIST_RUN_FAILED;
    return m_nState == LIST_RUN_FINISHED;
}

void CFileHashEnum::Empty()
{
    if (m_pOut)
        m_pOut->RemoveAll();
    m_nState = LIST_RUN_IDLE;
}

void CFileHashEnum::Release()
{
    VCM::CBuffer msg;
    SendMsg(MSG_RELEASE, msg);
}

void CFileHashEnum::OnAddFileHashInfo(const TFileHashInfo& info)
{
    if (m_pOut)
        m_pOut->Add(info);
}

void CFileHashEnum::OnListMsg(VCM::CBuffer& msg)
{
    auto read = [&]
    {
        TFileHashInfo info;
        msg.Get(info.m_bIsFolder);
        msg.Get(info.m_nID);
        msg.Get(info.m_nParentID);
        msg.Get(info.m_nThird);
        msg.Get(info.m_strName);
        if (!info.m_bIsFolder)
            msg.GetSHA1(info.m_aDigest);
        // Entries after the run's end belong to no run.
        if (m_nState == LIST_RUN_RUNNING)
            OnAddFileHashInfo(info);
    };
    if (!OnRunMsg(msg, m_nState, m_pOut, read))
        CListTarget::OnListMsg(msg);
}

// History -----------------------------------------------------------------------------------------

bool THistoryItem::operator==(const THistoryItem& other) const
{
    return m_nKind == other.m_nKind && m_nSecond == other.m_nSecond &&
           m_nFileID == other.m_nFileID && m_nRevision == other.m_nRevision &&
           m_strChangeID == other.m_strChangeID && m_strSecond == other.m_strSecond &&
           m_tTime == other.m_tTime && m_strMIMEType == other.m_strMIMEType &&
           m_strClientName == other.m_strClientName && m_nItemType == other.m_nItemType &&
           m_oPath.IsEqualTo(other.m_oPath, true) && m_aIntegrations == other.m_aIntegrations;
}

CFileHistoryEnum::CFileHistoryEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<THistoryItem>(proxy, handle)
{
}

bool CFileHistoryEnum::PopulateMsgFromType(VCM::CBuffer& msg, const THistoryItem& rec)
{
    msg.Add(static_cast<unsigned char>(rec.m_nKind));
    msg.Add(rec.m_strChangeID);
    msg.Add(rec.m_strSecond);
    msg.Add(rec.m_nRevision);
    msg.Add(rec.m_tTime);
    msg.Add(rec.m_strMIMEType);
    msg.Add(rec.m_strClientName);
    msg.Add(rec.m_nItemType);
    msg.Add(rec.m_oPath);
    msg.Add(rec.m_aIntegrations);
    msg.Add(rec.m_nSecond);
    msg.Add(rec.m_nFileID);
    return true;
}

bool CFileHistoryEnum::PopulateTypeFromMsg(THistoryItem& rec, VCM::CBuffer& msg)
{
    unsigned char kind = 0;
    msg.Get(kind);
    rec.m_nKind = kind;
    msg.Get(rec.m_strChangeID);
    msg.Get(rec.m_strSecond);
    msg.Get(rec.m_nRevision);
    msg.Get(rec.m_tTime);
    msg.Get(rec.m_strMIMEType);
    msg.Get(rec.m_strClientName);
    msg.Get(rec.m_nItemType);
    msg.Get(rec.m_oPath);
    msg.Get(rec.m_aIntegrations);
    msg.Get(rec.m_nSecond);
    if (IsServerAtLeast(2008, 1))
        msg.Get(rec.m_nFileID);
    return true;
}

// Search ------------------------------------------------------------------------------------------

TFileSearchInfo& TFileSearchInfo::operator=(const TFileSearchInfo& other)
{
    if (this == &other)
        return *this;
    m_oPath = other.m_oPath;
    m_nFileID = other.m_nFileID;
    m_nRevision = other.m_nRevision;
    m_nMatches = other.m_nMatches;
    const unsigned int lines = std::min(other.m_nMatches, 3u);
    for (unsigned int i = 0; i < lines; ++i)
    {
        m_astrLines[i] = other.m_astrLines[i];
        m_anLines[i] = other.m_anLines[i];
    }
    return *this;
}

CFileSearchEnum::CFileSearchEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

VCM::CString CFileSearchEnum::EscapeFindText(const VCM::CString& text, unsigned int flags)
{
    if ((flags & SEARCH_REGEX) != 0)
        return text;
    static const wchar_t kSpecial[] = L".*?[]()+^$|{}";
    VCM::CString escaped;
    for (size_t i = 0; i < text.length(); ++i)
    {
        const wchar_t ch = text[i];
        if (ch == L'\\')
            escaped += L"\\\\";
        else
        {
            if (std::wcschr(kSpecial, ch) && ch != 0)
                escaped += L'\\';
            escaped += ch;
        }
    }
    return escaped;
}

unsigned char CFileSearchEnum::GenerateFileSearches(unsigned int streamID,
                                                    const VCM::CFilePath& folder,
                                                    const VCM::CString& findText,
                                                    const VCM::CString& fileFilter,
                                                    unsigned int flags)
{
    Empty();
    VCM::CBuffer msg;
    msg.Add(streamID);
    msg.Add(folder);
    msg.Add(EscapeFindText(findText, flags));
    msg.Add(fileFilter);
    msg.Add(flags);
    VCM::CBuffer& reply = MethodCall(CALL_START, msg);
    unsigned char result = VRM::kResultClientFailure;
    reply.Get(result);
    m_nState = LIST_RUN_RUNNING;
    return result;
}

bool CFileSearchEnum::GetAllResults(VCM::CArray<TFileSearchInfo>* out)
{
    TLend<VCM::CArray<TFileSearchInfo>> lend(m_pOut, out);
    if (m_pOut)
        m_pOut->RemoveAll();
    while (m_nState == LIST_RUN_RUNNING)
    {
        VCM::CBuffer msg;
        VCM::CBuffer& reply = MethodCall(CALL_NEXT, msg);
        unsigned char result = VRM::kResultClientFailure;
        reply.Get(result);
        // A call that failed (no connection, no answer in time, refused) would fail again:
        // the search ends as failed instead of asking without end.
        if (result != 0 && m_nState == LIST_RUN_RUNNING)
            m_nState = LIST_RUN_FAILED;
    }
    return m_nState != LIST_RUN_FAILED;
}

unsigned int CFileSearchEnum::BeginAsyncGetNextResult(VCM::CArray<TFileSearchInfo>* out)
{
    m_pOut = out;
    if (m_pOut)
        m_pOut->RemoveAll();
    VCM::CBuffer msg;
    try
    {
        return AsyncMethodCall(CALL_NEXT, msg);
    }
    catch (...)
    {
        m_pOut = nullptr;
        throw;
    }
}

unsigned char CFileSearchEnum::CompleteAsyncGetNextResult(VCM::CBuffer& reply)
{
    m_pOut = nullptr;
    reply.Rewind();
    if (reply.IsEndOfBuffer())
        return VRM::kResultClientFailure;
    unsigned char result = 0;
    reply.Get(result);
    return result;
}

void CFileSearchEnum::OnAddResult(const TFileSearchInfo& info)
{
    if (m_pOut)
        m_pOut->Add(info);
}

void CFileSearchEnum::Empty()
{
    if (m_pOut)
        m_pOut->RemoveAll();
    m_nState = LIST_RUN_IDLE;
}

void CFileSearchEnum::Release()
{
    VCM::CBuffer msg;
    SendMsg(MSG_RELEASE, msg);
}

void CFileSearchEnum::OnListMsg(VCM::CBuffer& msg)
{
    auto read = [&]
    {
        TFileSearchInfo info;
        msg.Get(info.m_oPath);
        msg.Get(info.m_nFileID);
        msg.Get(info.m_nRevision);
        msg.Get(info.m_nMatches);
        const unsigned int lines = std::min(info.m_nMatches, 3u);
        for (unsigned int i = 0; i < lines; ++i)
            msg.Get(info.m_astrLines[i]);
        for (unsigned int i = 0; i < lines; ++i)
            msg.Get(info.m_anLines[i]);
        // Results after the search's end belong to no request.
        if (m_nState == LIST_RUN_RUNNING)
            OnAddResult(info);
    };
    if (!OnRunMsg(msg, m_nState, m_pOut, read))
        CListTarget::OnListMsg(msg);
}

} // namespace TARNIX::VRO
