#pragma once

// A connection proxy for tests: records what core code shows the user (progress, numbered and
// free-text messages), lets a test ask for cancellation, and stands for a proxy that has no
// connection and no repository views. Keep it implementing every pure operation of the
// interface.

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vrm/VRMServerInfo.h"

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// The user-interaction half of a test proxy over any proxy base: records what is shown,
// progress and the settings; the tools do nothing. TBase is IConnectionProxyBase or a proxy
// that brings the connection half itself.
template <class TBase>
class TTestProxyUI : public TBase
{
public:
    // How a recorded message was shown.
    enum TShown
    {
        SHOWN_INFO,
        SHOWN_NOTIFICATION,
        SHOWN_WARNING,
        SHOWN_ERROR,
    };
    struct TMessageShown
    {
        TShown m_eShown;        // which display operation showed it
        std::wstring m_strText; // the formatted text
    };

    using TBase::TBase;
    TTestProxyUI() {}
    // Clone's copy: the base and the message callback, without the records.
    TTestProxyUI(const TTestProxyUI& other)
        : TBase(other), m_pfnCallback(other.m_pfnCallback),
          m_pCallbackContext(other.m_pCallbackContext)
    {
    }

    void DoDisplayInfoMsg(const wchar_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Record(SHOWN_INFO, VCM::CString().FormatV(format, args));
        va_end(args);
    }
    void DoDisplayInfoMsgA(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Record(SHOWN_INFO, Narrow(format, args));
        va_end(args);
    }
    void DoDisplayNtfMsg(const wchar_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Record(SHOWN_NOTIFICATION, VCM::CString().FormatV(format, args));
        va_end(args);
    }
    void DoDisplayNtfMsgA(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Record(SHOWN_NOTIFICATION, Narrow(format, args));
        va_end(args);
    }
    void DoDisplayWarningMsg(const wchar_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Record(SHOWN_WARNING, VCM::CString().FormatV(format, args));
        va_end(args);
    }
    void DoDisplayWarningMsgA(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Record(SHOWN_WARNING, Narrow(format, args));
        va_end(args);
    }
    void DoDisplayErrorMsg(const wchar_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Record(SHOWN_ERROR, VCM::CString().FormatV(format, args));
        va_end(args);
    }
    void DoDisplayErrorMsgA(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Record(SHOWN_ERROR, Narrow(format, args));
        va_end(args);
    }
    void SetMessageCallback(void (*callback)(TMsgType, const VCM::CString&, void*),
                            void* context) override
    {
        m_pfnCallback = callback;
        m_pCallbackContext = context;
    }

    // The tools do nothing, as in a proxy without windows.
    void RunEditor(VWX::CPerspectivePtr, const VCM::CString&, const VCM::CString&,
                   const VDB::TMIMERecord&, bool, VRM::TEditorType, VWX::EImageId,
                   VCM::TObjectRef<VRW::CWorkspace>, const VCM::CFilePath&,
                   VWX::CMappingNodeFactory*) override
    {
    }
    void RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders&, const VCM::CString&,
                 const VCM::CString&, const VDB::TMIMERecord&, const VDB::TMIMERecord&,
                 bool) override
    {
    }
    void RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders&, VFH::CReadStream*,
                 const VCM::CString&, VRW::CWorkspacePtr&, const VDB::TMIMERecord&,
                 const VDB::TMIMERecord&, bool) override
    {
    }
    void RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders&, VFH::CReadStream*,
                 VFH::CReadStream*, VRW::CWorkspacePtr&, const VDB::TMIMERecord&,
                 const VDB::TMIMERecord&, bool, VCM::CString) override
    {
    }
    bool RunMerge(wxWindow*, VFH::CReadStream*, VFH::CReadStream*, VFH::CReadStream*,
                  const VCM::CString&, VRW::CWorkspacePtr&, const VCM::CString&,
                  const VCM::CString&, const VCM::CString&, const VDB::TMIMERecord&, bool) override
    {
        return false;
    }

    void OnProgressUpdate(int position, const wchar_t* text) override
    {
        m_aPositions.push_back(position);
        if (text)
            m_aTexts.emplace_back(text);
        // As on the desktop: a pending cancel reaches the worker at its next update.
        if (m_bCancelRequested)
            throw VRM::EProgressCancel();
        if (m_fnOnUpdate)
            m_fnOnUpdate(position);
    }
    void EnableInfoMessages(bool enable) override { m_bInfoMessages = enable; }
    void SetInteractive(bool interactive) override { m_bInteractive = interactive; }

    void OnMultiProgressBegin(const wchar_t*, int) override { ++m_nMultiBegun; }
    void OnMultiProgressEnd() override { --m_nMultiBegun; }
    void OnProgressBegin(const wchar_t* text, int range, bool, bool) override
    {
        ++m_nBegun;
        m_nRange = range;
        if (text)
            m_aTitles.emplace_back(text);
    }
    void OnProgressEnd() override { --m_nBegun; }
    void OnProgressSetDoCancel(bool cancel) override { m_bCancel = cancel; }
    bool OnProgressGetDoCancel() const override { return m_bCancel; }

    // Texts of the messages shown of one kind, in order.
    std::vector<std::wstring> Shown(TShown kind) const
    {
        std::vector<std::wstring> texts;
        for (const TMessageShown& message : m_aMessages)
            if (message.m_eShown == kind)
                texts.push_back(message.m_strText);
        return texts;
    }

    std::vector<int> m_aPositions;          // every progress position, in order
    std::vector<std::wstring> m_aTexts;     // every non-null progress text
    std::vector<std::wstring> m_aTitles;    // titles of begun displays
    std::vector<TMessageShown> m_aMessages; // every message shown, in order
    int m_nBegun = 0;                       // displays begun and not yet ended
    int m_nMultiBegun = 0;                  // multi-step displays begun and not yet ended
    int m_nRange = 0;                       // range of the last begun display
    bool m_bCancel = false;                 // the do-cancel setting OnProgressGetDoCancel answers
    bool m_bCancelRequested = false;        // the user pressed Cancel: every update throws
    std::function<void(int)> m_fnOnUpdate;  // called at every update (position); may throw
    bool m_bInfoMessages = true;            // last EnableInfoMessages setting
    bool m_bInteractive = false;            // last SetInteractive setting

    std::vector<VRO::CReposViewProxy*> m_aRepos; // what GetFirstRepos lists; not owned

private:
    static VCM::CString Narrow(const char* format, va_list args)
    {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        return VCM::CString(buffer, wxConvUTF8);
    }
    void Record(TShown shown, const VCM::CString& text)
    {
        m_aMessages.push_back({shown, text.ToStdWstring()});
        if (m_pfnCallback)
            m_pfnCallback(shown == SHOWN_WARNING ? MSG_TYPE_WARNING
                          : shown == SHOWN_ERROR ? MSG_TYPE_ERROR
                                                 : MSG_TYPE_INFO,
                          text, m_pCallbackContext);
    }

    void (*m_pfnCallback)(TMsgType, const VCM::CString&, void*) = nullptr; // null: none
    void* m_pCallbackContext = nullptr; // handed to m_pfnCallback
};

class CTestConnectionProxy : public TTestProxyUI<VRM::IConnectionProxyBase>
{
public:
    CTestConnectionProxy() {}
    // Clone's copy: the interface's members and the settings, without the records.
    CTestConnectionProxy(const CTestConnectionProxy& other)
        : TTestProxyUI<VRM::IConnectionProxyBase>(other), m_oServerInfo(other.m_oServerInfo)
    {
    }

    IConnectionProxyBase* Clone() override
    {
        CTestConnectionProxy* clone = new CTestConnectionProxy(*this);
        clone->m_bClone = true;
        return clone;
    }
    bool IsClone() const override { return m_bClone; }
    bool Connect() override { return false; }
    void OnDisconnected() override {}
    void DoClosedown() override {}
    bool IsConnected() override { return false; }

    bool FindReposForPath(const VCM::CFilePath&, VRO::CReposViewProxy*& view,
                          VCM::TObjectRef<VRW::CWorkspace>&, VCM::CFilePath&,
                          VCM::CFilePath*) override
    {
        view = nullptr;
        return false;
    }
    // The repositories a test lists (m_aRepos), in order.
    bool GetFirstRepos(VRO::CReposViewProxy*& view, unsigned int& pos) override
    {
        pos = 0;
        return GetNextRepos(view, pos);
    }
    bool GetNextRepos(VRO::CReposViewProxy*& view, unsigned int& pos) override
    {
        view = pos < m_aRepos.size() ? m_aRepos[pos++] : nullptr;
        return view != nullptr;
    }
    bool GetReposByID(unsigned int, VRO::CReposViewProxy*& view) override
    {
        view = nullptr;
        return false;
    }
    bool GetReposByName(const wchar_t*, VRO::CReposViewProxy*& view) override
    {
        view = nullptr;
        return false;
    }

    VCM::TObjectInvokeRef<VRM::CConnection> GetConnectionOnline() override { return {}; }
    VCM::TObjectInvokeRef<VRM::CConnection> GetRawConnection() const override { return {}; }
    VRM::CServerInfo& GetServerInfo() override { return m_oServerInfo; }
    void SetServerInfo(const VRM::CServerInfo& entry) override { m_oServerInfo = entry; }
    unsigned int GetConnectionID() const override { return m_oServerInfo.GetID(); }
    unsigned int GetConnectionAccess() const override
    {
        return m_oServerInfo.GetConnectionAccess();
    }
    bool ShouldAutoConnect() const override { return false; }
    void GoOnline() override {}
    void GoOffline() override {}
    // No server, so no version is known.
    bool IsServerVersionAtLeast(int, int, VRM::TConnectFlag) override { return false; }
    bool IsServerVersionAtLeast(int, int, int, VRM::TConnectFlag) override { return false; }
    bool GetServerVersion(unsigned short&, unsigned char&, unsigned char&, bool) override
    {
        return false;
    }
    bool HasPreviousFailures() const override { return m_bPreviousFailures; }
    void SetHasPreviousFailures(bool failed) override { m_bPreviousFailures = failed; }

    bool m_bClone = false;            // made by Clone
    bool m_bPreviousFailures = false; // what HasPreviousFailures answers
    VRM::CServerInfo m_oServerInfo;   // the proxy's server entry
};

} // namespace TARNIX::TEST
