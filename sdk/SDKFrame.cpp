#include "sdk/SDKInternal.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMUpdateQueue.h"

#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/init.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

TARNIX::VCM::CMutex s_oSDKMutex;

namespace TARNIX::SDK
{

namespace
{

// The hidden console application: the toolkit's file system with the archive handler, the
// message table of the library's own resources and the update queue. It never runs an event
// loop and never touches the process's locale.
class CApplication : public wxAppConsole
{
public:
    bool OnInit() override;
    int OnRun() override { return 0; }
    int OnExit() override;

private:
    std::unique_ptr<VRM::CConnectDB> m_pConnectDB; // the process's connection database
};

bool s_bInitialised = false;
CApplication* s_pApplication = nullptr;

// The folder of the library's own file (the host program may live anywhere).
wxString LibraryFolder()
{
    static const char anchor = 0; // any object of the library tells its file
    Dl_info info{};
    if (::dladdr(&anchor, &info) == 0 || !info.dli_fname)
        return wxString();
    const wxString path(info.dli_fname, *wxConvFileName);
    const size_t slash = path.rfind(L'/');
    return slash == wxString::npos ? wxString(L".") : path.substr(0, slash);
}

// The library lives in <prefix>/lib (or the build's src folder), its resources in
// <prefix>/share/tarnix.
void PointMessageTableAtResources()
{
    const wxString folder = LibraryFolder();
    if (folder.empty())
        return;
    const wxString resources = folder + L"/../share/tarnix";
    const wxString archive = resources + L"/tarnix-en-classic.prz";
    if (::access(archive.fn_str(), R_OK) == 0)
        VRM::IConnectionProxyBase::ResetMessageTable(L"file:" + archive + L"#zip:");
    else if (::access((resources + L"/client-msgs.xml").fn_str(), R_OK) == 0)
        VRM::IConnectionProxyBase::ResetMessageTable(resources);
}

bool CApplication::OnInit()
{
    m_pConnectDB = std::make_unique<VRM::CConnectDB>(VCM::CFilePath());
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    PointMessageTableAtResources();
    VRM::CUpdateQueue::AllocInstance();
    s_bInitialised = true;
    return true;
}

int CApplication::OnExit()
{
    VRM::CUpdateQueue::DeleteInstance();
    s_bInitialised = false;
    return 0;
}

// Live connections, so that a stale or foreign handle is never dereferenced.
std::mutex s_oLiveMutex;
std::set<const void*> s_aLive;
std::set<uint64_t> s_aLiveSerials;
uint64_t s_nNextSerial = 1;

// Registry.
struct TEntry
{
    void* m_pObject;
    THandleKind m_nKind;
    uint64_t m_nOwner;                     // serial of the connection the object belongs to, or 0
    THandleDispose m_pfnDispose = nullptr; // frees the object when its connection goes
};
std::mutex s_oHandleMapMutex;
std::map<intptr_t, TEntry> s_oHandleMap;
std::map<std::pair<void*, unsigned int>, intptr_t> s_oObjectMap;
intptr_t s_nNextHandleValue = 1;
constexpr intptr_t kMaxHandleValue = 65535;

} // namespace

void EnsureInitialised()
{
    if (s_bInitialised)
        return;
    if (!s_pApplication)
    {
        // The toolkit's base, without its application factory: the library must not take the
        // host's main or its locale.
        wxApp::SetInstance(s_pApplication = new CApplication);
        int argc = 1;
        static wchar_t empty[] = L"";
        wchar_t* argv[] = {empty, nullptr};
        wxEntryStart(argc, argv);
    }
    s_pApplication->OnInit();
}

// Wrapper -----------------------------------------------------------------------------------

TConnectionWrapper::TConnectionWrapper(const VRM::CServerInfo& registration, bool useConnectDB,
                                       unsigned mode)
    : m_oProxy(new CConsoleConnectionProxy(registration, useConnectDB)), m_nStringMode(mode)
{
}

TConnectionWrapper::~TConnectionWrapper()
{
    delete m_pWakeUp;
    m_aMessages.clear();
    for (auto& list : m_aWorkspaceLists)
        if (list.second.IsOk())
            list.second->Empty();
    m_aWorkspaceLists.clear();
    if (m_oProxy.IsOk())
        m_oProxy->DoClosedown();
}

bool IsLiveConnection(const void* connection)
{
    std::lock_guard<std::mutex> lock(s_oLiveMutex);
    return connection && s_aLive.count(connection) != 0;
}

void RegisterLiveConnection(TConnectionWrapper* connection)
{
    std::lock_guard<std::mutex> lock(s_oLiveMutex);
    connection->m_nSerial = s_nNextSerial++;
    s_aLive.insert(connection);
    s_aLiveSerials.insert(connection->m_nSerial);
}

bool WakeUpConnection(const void* connection)
{
    std::lock_guard<std::mutex> lock(s_oLiveMutex);
    if (!connection || s_aLive.count(connection) == 0)
        return false;
    auto* wrapper = static_cast<TConnectionWrapper*>(const_cast<void*>(connection));
    wrapper->m_bWakeUp = true;
    if (wrapper->m_pWakeUp)
        wrapper->m_pWakeUp->Signal();
    return true;
}

namespace
{
bool IsLiveSerial(uint64_t serial)
{
    std::lock_guard<std::mutex> lock(s_oLiveMutex);
    return s_aLiveSerials.count(serial) != 0;
}
} // namespace

CConnectionHandle::CConnectionHandle(void* connection)
{
    if (!IsLiveConnection(connection))
        return;
    m_pWrapper = static_cast<TConnectionWrapper*>(connection);
    Lock();
}

CConnectionHandle::~CConnectionHandle()
{
    Unlock();
}

void CConnectionHandle::Unlock()
{
    if (m_pWrapper && m_bLocked)
    {
        m_pWrapper->m_oMutex.Unlock();
        m_bLocked = false;
    }
}

void CConnectionHandle::Lock()
{
    if (m_pWrapper && !m_bLocked)
    {
        m_pWrapper->m_oMutex.Lock();
        m_bLocked = true;
    }
}

char* CConnectionHandle::AllocateStringPtr(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const wxScopedCharBuffer bytes = wxConvLibc.cWC2MB(text);
    if (!bytes.data())
        return nullptr;
    const size_t n = bytes.length();
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, bytes.data(), n);
    copy[n] = '\0';
    return copy;
}

void CConnectionHandle::HandleException(const EBaseException& e)
{
    if (!m_pWrapper)
        return;
    m_pWrapper->m_nErrorKind = dynamic_cast<const VRM::EServerDisconnected*>(&e) ? 1 : 2;
    m_pWrapper->m_strError = e.GetErrorMessage();
}

void CConnectionHandle::HandleError(const VCM::CString& text)
{
    if (!m_pWrapper)
        return;
    m_pWrapper->m_nErrorKind = 2;
    m_pWrapper->m_strError = text;
}

VCM::CEvent* CConnectionHandle::GetWakeUpEvent()
{
    if (!m_pWrapper)
        return nullptr;
    if (!m_pWrapper->m_pWakeUp)
        m_pWrapper->m_pWakeUp = new VCM::CEvent(false);
    return m_pWrapper->m_pWakeUp;
}

void CConnectionHandle::Delete()
{
    if (!m_pWrapper)
        return;
    TConnectionWrapper* wrapper = m_pWrapper;
    // A system-event wait on another thread leaves at its next cycle; it needs the library
    // mutex for that, which this thread holds once per call level.
    wrapper->m_bClosing = true;
    wrapper->m_bWakeUp = true;
    {
        std::lock_guard<std::mutex> lock(s_oLiveMutex);
        s_aLive.erase(wrapper);
        s_aLiveSerials.erase(wrapper->m_nSerial);
    }
    if (wrapper->m_pWakeUp)
        wrapper->m_pWakeUp->Signal();
    Unlock();
    while (wrapper->m_nWaiters > 0)
    {
        s_oSDKMutex.Unlock();
        ::usleep(1000);
        s_oSDKMutex.Lock();
    }
    SDKForgetOwner(wrapper->m_nSerial);
    m_pWrapper = nullptr;
    {
        VCM::CAutoMutex lock(wrapper->m_oMutex);
        wrapper->m_oProxy->EnableInfoMessages(false);
        wrapper->m_oProxy->EnableDebugMessages(false);
        wrapper->m_oProxy->SetMessageCallback(nullptr, nullptr);
    }
    delete wrapper;
}

void CConnectionHandle::OnMessage(TMsgType type, const VCM::CString& text, void* wrapper)
{
    CConnectionHandle handle(wrapper);
    if (!handle.IsValid() || !handle.Wrapper()->m_pfnCallback)
        return;
    const unsigned int kind =
        static_cast<unsigned int>(type) > 2 ? 3 : static_cast<unsigned int>(type);
    handle.Wrapper()->m_pfnCallback(kind, AllocateStringPtr(text), handle.Wrapper()->m_pUserData);
}

// Registry -----------------------------------------------------------------------------------

void* SDKCreateOrLookupHandle(void* object, THandleKind kind, const TConnectionWrapper* owner,
                              THandleDispose dispose)
{
    if (!object)
        return nullptr;
    std::lock_guard<std::mutex> lock(s_oHandleMapMutex);
    const auto known = s_oObjectMap.find({object, kind});
    if (known != s_oObjectMap.end())
        return reinterpret_cast<void*>(known->second);
    intptr_t candidate = s_nNextHandleValue;
    while (candidate == 0 || s_oHandleMap.count(candidate) != 0)
    {
        ++candidate;
        if (candidate > 0x7fffffff)
            return nullptr;
    }
    s_oHandleMap[candidate] = TEntry{object, kind, owner ? owner->m_nSerial : 0, dispose};
    s_oObjectMap[{object, kind}] = candidate;
    s_nNextHandleValue = candidate < kMaxHandleValue ? candidate + 1 : 1;
    return reinterpret_cast<void*>(candidate);
}

void* SDKLookupHandle(void* handle, THandleKind kind)
{
    std::lock_guard<std::mutex> lock(s_oHandleMapMutex);
    const auto entry = s_oHandleMap.find(reinterpret_cast<intptr_t>(handle));
    if (entry == s_oHandleMap.end() || entry->second.m_nKind != kind)
        return nullptr;
    if (entry->second.m_nOwner != 0 && !IsLiveSerial(entry->second.m_nOwner))
        return nullptr;
    return entry->second.m_pObject;
}

bool SDKDeleteHandle(void* handle, THandleKind kind)
{
    std::lock_guard<std::mutex> lock(s_oHandleMapMutex);
    const auto entry = s_oHandleMap.find(reinterpret_cast<intptr_t>(handle));
    if (entry == s_oHandleMap.end() || entry->second.m_nKind != kind)
        return false;
    s_oObjectMap.erase({entry->second.m_pObject, kind});
    s_oHandleMap.erase(entry);
    return true;
}

bool SDKTakeHandle(void* handle, THandleKind kind, void** object)
{
    std::lock_guard<std::mutex> lock(s_oHandleMapMutex);
    const auto entry = s_oHandleMap.find(reinterpret_cast<intptr_t>(handle));
    if (entry == s_oHandleMap.end() || entry->second.m_nKind != kind)
        return false;
    *object = entry->second.m_pObject;
    if (entry->second.m_pObject)
        s_oObjectMap.erase({entry->second.m_pObject, kind});
    s_oHandleMap.erase(entry);
    return true;
}

void SDKForgetOwner(uint64_t owner)
{
    // Entries stay (their owners release them) but no longer answer: the check in
    // SDKLookupHandle sees the owner gone. Objects that only the connection kept (repository
    // views) are forgotten here, since they die with it; objects with a disposer are freed
    // now, while what they hold of the connection still exists.
    std::vector<std::pair<void*, THandleDispose>> disposals;
    {
        std::lock_guard<std::mutex> lock(s_oHandleMapMutex);
        for (auto entry = s_oHandleMap.begin(); entry != s_oHandleMap.end();)
        {
            if (entry->second.m_nOwner != owner)
            {
                ++entry;
                continue;
            }
            if (entry->second.m_nKind == HANDLE_REPOS)
            {
                s_oObjectMap.erase({entry->second.m_pObject, entry->second.m_nKind});
                entry = s_oHandleMap.erase(entry);
                continue;
            }
            if (entry->second.m_pfnDispose && entry->second.m_pObject)
            {
                disposals.emplace_back(entry->second.m_pObject, entry->second.m_pfnDispose);
                s_oObjectMap.erase({entry->second.m_pObject, entry->second.m_nKind});
                entry->second.m_pObject = nullptr;
            }
            ++entry;
        }
    }
    for (const auto& disposal : disposals)
        GuardNoConnection(0,
                          [&]
                          {
                              disposal.second(disposal.first);
                              return 0;
                          });
}

void SDKSetNextHandleValue(int value)
{
    std::lock_guard<std::mutex> lock(s_oHandleMapMutex);
    s_nNextHandleValue = value;
}

// Dates ------------------------------------------------------------------------------------

void ConvertSecondsToDateTime(long seconds, TTNXDateTime* out)
{
    const time_t t = static_cast<time_t>(seconds);
    std::tm local{};
    if (!::localtime_r(&t, &local))
    {
        *out = TTNXDateTime();
        return;
    }
    out->nYear = static_cast<uint32_t>(local.tm_year + 1900);
    out->nMonth = static_cast<uint32_t>(local.tm_mon + 1);
    out->nDay = static_cast<uint32_t>(local.tm_mday);
    out->nHour = static_cast<uint32_t>(local.tm_hour);
    out->nMinute = static_cast<uint32_t>(local.tm_min);
    out->nSecond = static_cast<uint32_t>(local.tm_sec);
}

void ConvertTimestampToDateTime(const VCM::CTimestamp& time, TTNXDateTime* out)
{
    *out = TTNXDateTime();
    if (time.IsZero() || time.GetUTC() < 0)
        return;
    ConvertSecondsToDateTime(time.GetUTC(), out);
}

VCM::CTimestamp ConvertDateTimeToTimestamp(const TTNXDateTime& value)
{
    const unsigned short month = static_cast<unsigned short>(value.nMonth);
    if (month < 1 || month > 12)
        return VCM::CTimestamp(static_cast<unsigned short>(value.nYear), month,
                               static_cast<unsigned short>(value.nDay), 0, 0, 0, 0);
    std::tm local{};
    local.tm_year = static_cast<unsigned short>(value.nYear) - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = static_cast<unsigned short>(value.nDay);
    local.tm_hour = static_cast<unsigned short>(value.nHour);
    local.tm_min = static_cast<unsigned short>(value.nMinute);
    local.tm_sec = static_cast<unsigned short>(value.nSecond);
    local.tm_isdst = -1;
    const time_t t = std::mktime(&local);
    return VCM::CTimestamp(static_cast<long>(t), 0);
}

void TraceEntry(const wchar_t* format, const VCM::TFormatArg* args, size_t count)
{
    VCM::CString text(format);
    text.Replace(L"%p", L"%lx");
    VCM::CDebugTrace(VCM::CDebugTrace::TRACE_SDK, nullptr, 0)
        .CommonEval(text.wc_str(), args, count);
}

VCM::CString FromMultibyte(const char* text)
{
    if (!text)
        return VCM::CString();
    return VCM::CString(text, wxConvLibc);
}

} // namespace TARNIX::SDK

using namespace TARNIX;
using namespace TARNIX::SDK;

extern "C"
{

    TNX_API uint32_t TNX_EnsureInitialised(void)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        GuardNoConnection(0,
                          []
                          {
                              EnsureInitialised();
                              return 0;
                          });
        return 0;
    }

    TNX_API void TNX_SetTraceMask(unsigned int mask)
    {
        VCM::CDebugTrace::SetTraceMask(mask);
    }

    TNX_API uint32_t TNX_GetErrorStatus(TNXCONNECTION connection, TTNXExceptionInfo* info)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_GetErrorStatus(0x%p,0x%p)\n", connection, static_cast<void*>(info));
        if (!info)
            return tnxInvalidArgument;
        info->tType = 0;
        info->pszMessage = nullptr;
        if (!handle.IsValid())
            return tnxFailure;
        uint32_t result = tnxNoItem;
        TConnectionWrapper* wrapper = handle.Wrapper();
        if (wrapper->m_nErrorKind != 0)
        {
            info->tType = wrapper->m_nErrorKind;
            info->pszMessage = CConnectionHandle::AllocateStringPtr(wrapper->m_strError);
            wrapper->m_nErrorKind = 0;
            result = tnxSuccess;
        }
        Trace(L"  returns %d\n", result);
        return result;
    }

} // extern "C"
