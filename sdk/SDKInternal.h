#pragma once

// The frame every TNX_ function runs in.
//
// 1. s_oSDKMutex (library-wide, recursive) for the whole call, except the system-event wait
//    and wake-up, TNX_SetTraceMask and the unlocked TNXSERVER_ functions.
// 2. A CConnectionHandle on the connection argument: it checks the handle against the set of
//    live connections and takes the connection's own mutex. A handle that is not live (null,
//    destroyed, never made) gives the function's failure value and is never dereferenced.
// 3. Entry trace (type 2), the work inside Guard(), which turns every exception into the
//    connection's error record (kind 1 for a lost server connection, else 2) and the failure
//    value, and the exit trace.
// Lock order: library mutex, connection mutex, registry mutex, live-set mutex.
//
// Integer handles (the registry): values 1 to 65535 counted upwards, wrapping to 1, skipping
// values in use; one object always gets the same value. Every entry carries the kind of its
// object, so a handle of another kind looks up as null; entries that belong to a connection
// are marked with it and answer null once that connection is destroyed (they can still be
// released). A null object is never entered: a failing creator returns 0.
//
// Records: the functions fill a local copy and hand it over only on tnxSuccess and
// tnxTooManyEntries; on any other status the caller's string fields are left null (and every
// string made for the local copy is freed), so nothing half-filled reaches the caller.

#include "sdk/SDKConsoleProxy.h"
#include "sdk/tarnix_sdk.h"
#include "vcm/VCMMutex.h"
#include "vcm/VCMTimestamp.h"
#include "vcm/VCMTrace.h"
#include "vrw/VRWWorkspaceEnum.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <type_traits>
#include <utility>

extern "C" TNX_API TARNIX::VCM::CMutex s_oSDKMutex;

namespace TARNIX::VRO
{
struct TChange;
class CReposView;
} // namespace TARNIX::VRO

namespace TARNIX::SDK
{

// Kinds of registry entries.
enum THandleKind : unsigned int
{
    HANDLE_REPOS = 1,
    HANDLE_WORKSPACE = 2,        // TWorkspacePtr
    HANDLE_CHANGE_QUERY = 3,     // TChangeQuery
    HANDLE_CHANGESETS_QUERY = 4, // TChangesetsQuery
    HANDLE_ISSUE_QUERY = 5,      // TIssueQuery
    HANDLE_ISSUE_VALUES = 6,     // VCM::CProperties, no owner
    HANDLE_FOLDER_QUERY = 7,     // TFolderQuery (folder and file listings)
    HANDLE_FILE_REV_QUERY = 8,   // TFileRevQuery
    HANDLE_OPEN_FILE = 9,        // TOpenFile, no owner
    HANDLE_STREAM_TYPES = 10,    // TStreamTypesList
    HANDLE_WS_FOLDER = 11,       // VRW::CFolder, one reference
    HANDLE_WS_FILE = 12,         // VRW::CFile, one reference
    HANDLE_WS_TRANSACTION = 13,  // a change proxy, its only reference (SDKWSTransactions.cpp)
};

// Frees the object of a registry entry.
using THandleDispose = void (*)(void* object);

// Most messages a connection's client message queue holds; later ones are counted and told
// by one warning once the queue has room again.
constexpr size_t kMaxQueuedMessages = 4096;

struct TQueuedMessage
{
    unsigned int m_nType;   // 0 information, 1 warning, 2 error
    VCM::CString m_strText; // as shown
};

// The object behind a connection handle.
struct TConnectionWrapper
{
    TConnectionWrapper(const VRM::CServerInfo& registration, bool useConnectDB, unsigned mode);
    ~TConnectionWrapper();
    TConnectionWrapper(const TConnectionWrapper&) = delete;
    TConnectionWrapper& operator=(const TConnectionWrapper&) = delete;

    VCM::TObjectInvokeRef<CConsoleConnectionProxy> m_oProxy; // one reference
    VCM::CMutex m_oMutex;                                    // the connection's own
    unsigned int m_nErrorKind = 0;                           // 0 none, 1 disconnected, 2 other
    VCM::CString m_strError;                                 // text of the last error
    VCM::CEvent* m_pWakeUp = nullptr;                        // made on first need
    TNXMessageCallback m_pfnCallback = nullptr;              // TNX_SetMessageCB
    void* m_pUserData = nullptr;                             // for m_pfnCallback
    unsigned int m_nStringMode;                              // bit 0: heap block per string
    std::deque<TQueuedMessage> m_aMessages;                  // client message queue
    unsigned long m_nDroppedMessages = 0;                    // not queued since the last warning
    std::atomic<bool> m_bWakeUp{false};                      // a wake-up arrived during a wait
    std::atomic<bool> m_bClosing{false};                     // TNX_DestroyConnection has begun
    int m_nWaiters = 0;     // system-event waits inside; guarded by the library mutex
    uint64_t m_nSerial = 0; // unique in the process, given when it becomes live
    // The workspace list of each repository (by its ID), made on first use; destroyed before
    // the proxy.
    std::map<unsigned int, VCM::TObjectInvokeRef<VRW::CWorkspaceEnum>> m_aWorkspaceLists;
};

// Whether the wrapper is a connection the library made and has not destroyed.
bool IsLiveConnection(const void* connection);
// Ends a running system-event wait of a live connection; false when it is not live. Takes
// neither the library nor the connection mutex.
bool WakeUpConnection(const void* connection);
// Makes a new wrapper live (and gives it its serial).
void RegisterLiveConnection(TConnectionWrapper* connection);

class CConnectionHandle
{
public:
    // Looks the connection up and takes its mutex when it is live.
    explicit CConnectionHandle(void* connection);
    ~CConnectionHandle();
    CConnectionHandle(const CConnectionHandle&) = delete;
    CConnectionHandle& operator=(const CConnectionHandle&) = delete;

    bool IsValid() const { return m_pWrapper != nullptr; }
    TConnectionWrapper* Wrapper() const { return m_pWrapper; }
    CConsoleConnectionProxy& Proxy() const { return *m_pWrapper->m_oProxy.GetObject(); }
    // Gives the connection's mutex back and takes it again (the system-event wait).
    void Unlock();
    void Lock();

    // A new multibyte copy for the caller, freed with free(); null for a null text or one
    // that the current locale cannot express.
    static char* AllocateStringPtr(const wchar_t* text);
    static char* AllocateStringPtr(const VCM::CString& text)
    {
        return AllocateStringPtr(text.wc_str());
    }
    void HandleException(const EBaseException& e);
    void HandleError(const VCM::CString& text);
    // Destroys the wrapper: lets a running system-event wait leave first, switches the
    // proxy's messages off and closes it. The handle is detached afterwards.
    void Delete();
    VCM::CEvent* GetWakeUpEvent();

    // The proxy's message callback: hands the text to the caller's TNX_SetMessageCB callback.
    static void OnMessage(TMsgType type, const VCM::CString& text, void* wrapper);

private:
    TConnectionWrapper* m_pWrapper = nullptr; // null when not live
    bool m_bLocked = false;                   // m_pWrapper's mutex is held
};

// Runs body, turning every exception into the connection's error record and failure.
template <typename R, typename F>
R Guard(CConnectionHandle& handle, R failure, F&& body)
{
    try
    {
        return body();
    }
    catch (const EBaseException& e)
    {
        handle.HandleException(e);
    }
    catch (const std::exception& e)
    {
        handle.HandleError(VCM::CString(e.what(), wxConvLibc));
    }
    catch (...)
    {
        handle.HandleError(L"Unexpected error");
    }
    return failure;
}

// The same without a connection: the failure value alone.
template <typename R, typename F>
R GuardNoConnection(R failure, F&& body)
{
    try
    {
        return body();
    }
    catch (...)
    {
    }
    return failure;
}

// One-time start of the library (hidden console application, connection database, message
// table, update queue); called with the library mutex held.
void EnsureInitialised();

// Registry. Create returns the existing value for a known object; 0 when the object is null
// or when every value is in use. The owner, when given, is the connection the object belongs
// to. Lookup answers null for an unknown value, another kind or a destroyed owner.
void* SDKCreateOrLookupHandle(void* object, THandleKind kind,
                              const TConnectionWrapper* owner = nullptr,
                              THandleDispose dispose = nullptr);
void* SDKLookupHandle(void* handle, THandleKind kind);
// Forgets the handle; false when it was unknown or of another kind. The object is not freed.
bool SDKDeleteHandle(void* handle, THandleKind kind);
// Forgets the handle whatever its owner's state and hands out its object (null for an entry
// whose object went with its connection); false when unknown or of another kind.
bool SDKTakeHandle(void* handle, THandleKind kind, void** object);
// Entries of a destroyed connection look up as null from now on; the objects of entries made
// with a disposer are freed now (while the connection still exists) and their entries stay
// until released.
void SDKForgetOwner(uint64_t owner);
// Sets the counter (tests).
void SDKSetNextHandleValue(int value);

// Local time of a timestamp; all zeros when unset.
void ConvertTimestampToDateTime(const VCM::CTimestamp& time, TTNXDateTime* out);
void ConvertSecondsToDateTime(long seconds, TTNXDateTime* out);
// Reads the fields as local time; the invalid timestamp for a month outside 1 to 12.
VCM::CTimestamp ConvertDateTimeToTimestamp(const TTNXDateTime& value);

// A text argument from the current locale's multibyte encoding; null gives empty.
VCM::CString FromMultibyte(const char* text);

// A pointer argument of a trace prints as bare hexadecimal (the formats write "0x%p");
// texts and numbers pass as they are.
template <typename T>
decltype(auto) TraceValue(const T& value)
{
    using TDecayed = std::decay_t<T>;
    if constexpr (std::is_pointer_v<TDecayed> &&
                  !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<TDecayed>>, char> &&
                  !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<TDecayed>>, wchar_t>)
        return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(value));
    else
        return (value);
}
void TraceEntry(const wchar_t* format, const VCM::TFormatArg* args, size_t count);

// Trace of type 2.
template <typename... Args>
void Trace(const wchar_t* format, const Args&... args)
{
    if ((VCM::CDebugTrace::GetTraceMask() & VCM::CDebugTrace::TRACE_SDK) == 0)
        return;
    const VCM::TFormatArg list[] = {VCM::TFormatArg::From(TraceValue(args))..., VCM::TFormatArg()};
    TraceEntry(format, list, sizeof...(Args));
}

// A server changeset as every changeset record of the library reports it.
void ConvertServerChangeset(const VRO::TChange& change, TTNXChangeset* out);

// The repository step: the online view of a repository of the connection. Empty with status
// tnxFailure for a repository the connection does not have, tnxNotConnected when its view
// can't be had online.
VCM::TObjectInvokeRef<VRO::CReposView> FindOnlineView(CConnectionHandle& handle,
                                                      unsigned int reposID, uint32_t& status);
// The same where the reason does not matter: empty when there is no view online.
VCM::TObjectInvokeRef<VRO::CReposView> OnlineView(CConnectionHandle& handle, unsigned int reposID);

// Frees the strings of a record and sets them null (each record type lists its strings).
void FreeStrings(TTNXExceptionInfo& r);
void FreeStrings(TTNXConnection& r);
void FreeStrings(TTNXClientConnection& r);
void FreeStrings(TTNXClientMessage& r);
void FreeStrings(TTNXSysEvent& r);
void FreeStrings(TTNXUser& r);
void FreeStrings(TTNXGroup& r);
void FreeStrings(TTNXPolicySet& r);
void FreeStrings(TTNXPolicy& r);
void FreeStrings(TTNXEvent& r);
void FreeStrings(TTNXFileType& r);
void FreeStrings(TTNXCustomProperty& r);
void FreeStrings(TTNXRepository& r);
void FreeStrings(TTNXChangeItem& r);
void FreeStrings(TTNXChangeset& r);
void FreeStrings(TTNXWorkspace& r);
void FreeStrings(TTNXStream& r);
void FreeStrings(TTNXIssue& r);
void FreeStrings(TTNXIssueType& r);
void FreeStrings(TTNXIssueXRC& r);
void FreeStrings(TTNXIssueField& r);
void FreeStrings(TTNXIssueState& r);
void FreeStrings(TTNXIssueAction& r);
void FreeStrings(TTNXIssueView& r);
void FreeStrings(TTNXIssueValue& r);
void FreeStrings(TTNXStreamType& r);
void FreeStrings(TTNXStreamFolder& r);
void FreeStrings(TTNXStreamFile& r);
void FreeStrings(TTNXStreamFileRev& r);
// Sets the string fields null without freeing them (they belong to the caller).
void NullStrings(TTNXExceptionInfo& r);
void NullStrings(TTNXConnection& r);
void NullStrings(TTNXClientConnection& r);
void NullStrings(TTNXClientMessage& r);
void NullStrings(TTNXSysEvent& r);
void NullStrings(TTNXUser& r);
void NullStrings(TTNXGroup& r);
void NullStrings(TTNXPolicySet& r);
void NullStrings(TTNXPolicy& r);
void NullStrings(TTNXEvent& r);
void NullStrings(TTNXFileType& r);
void NullStrings(TTNXCustomProperty& r);
void NullStrings(TTNXRepository& r);
void NullStrings(TTNXChangeItem& r);
void NullStrings(TTNXChangeset& r);
void NullStrings(TTNXWorkspace& r);
void NullStrings(TTNXStream& r);
void NullStrings(TTNXIssue& r);
void NullStrings(TTNXIssueType& r);
void NullStrings(TTNXIssueXRC& r);
void NullStrings(TTNXIssueField& r);
void NullStrings(TTNXIssueState& r);
void NullStrings(TTNXIssueAction& r);
void NullStrings(TTNXIssueView& r);
void NullStrings(TTNXIssueValue& r);
void NullStrings(TTNXStreamType& r);
void NullStrings(TTNXStreamFolder& r);
void NullStrings(TTNXStreamFile& r);
void NullStrings(TTNXStreamFileRev& r);

// A record filled locally: Commit hands it to the caller when the status lets it through;
// otherwise the local strings are freed and the caller's string fields become null (the
// other fields are left as the caller had them).
template <typename T>
class CRecordFill
{
public:
    CRecordFill() : m_tLocal() {}
    ~CRecordFill() { FreeStrings(m_tLocal); }
    CRecordFill(const CRecordFill&) = delete;
    CRecordFill& operator=(const CRecordFill&) = delete;

    T& operator*() { return m_tLocal; }
    T* operator->() { return &m_tLocal; }
    // Starts from the caller's values (fields the call does not write stay as they were);
    // the caller's strings are not copied.
    void StartFrom(const T& caller)
    {
        m_tLocal = caller;
        NullStrings(m_tLocal);
    }
    uint32_t Commit(T* caller, uint32_t status)
    {
        if (status == tnxSuccess || status == tnxTooManyEntries)
        {
            *caller = m_tLocal;
            m_tLocal = T();
        }
        else
            NullStrings(*caller);
        return status;
    }

private:
    T m_tLocal;
};

} // namespace TARNIX::SDK
