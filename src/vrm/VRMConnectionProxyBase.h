#pragma once

// The interface through which core code reaches a server connection and the user without
// knowing whether it runs in the GUI program or in the SDK library: the connection, its server
// entry and the server's version; the repository views of the connection; everything shown to
// the user (numbered and free-text messages, progress, editor, diff and merge tools); and the
// count of method calls in progress. The GUI program and the SDK library implement it.
//
// Numbered user messages come from the client message table "client-msgs.xml" (see
// VCMMessageTable.h for its format). The text shown for message id with arguments a1..a4 is:
//   1. "<identifier> - <text>" of the table entry (nothing at all when there is none);
//   2. read from the start, every "%" takes the one character after it as a placeholder:
//      "%1" to "%4" become a1 to a4 (inserted as they are, never read again), any other
//      character (a second "%" too) makes both vanish, and a "%" at the very end vanishes;
//   3. every "%" left (from the arguments) becomes "_", so the text can never act as a
//      format further on.
// It is shown by the entry's type: 0 information, 1 warning, 2 and 3 error, 4 notification;
// any other type is not shown. An exception report appends " " and the exception's message
// before step 3 and shows types 0 to 3 only.

#include "vcm/VCMArray.h"
#include "vcm/VCMMessageTable.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMSmartString.h"
#include "vcm/VCMString.h"

#include <type_traits>

class wxWindow;

namespace TARNIX
{

class EBaseException;

// Kind of a message handed to a message callback.
enum TMsgType : int
{
    MSG_TYPE_INFO = 0,    // information, also notifications
    MSG_TYPE_WARNING = 1, // warning
    MSG_TYPE_ERROR = 2,   // error or fatal
};

} // namespace TARNIX

namespace TARNIX::VCM
{
class CFilePath;
class CIdentity;
} // namespace TARNIX::VCM

namespace TARNIX::VFH
{
class CReadStream;
}

namespace TARNIX::VDB
{
class TMIMERecord;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VRW
{
class CWorkspace;
class CWorkspacePtr;
} // namespace TARNIX::VRW

// Values of the GUI program that core code passes through unread.
namespace TARNIX::VWX
{
class CDiffHeaders;
class CMappingNodeFactory;
class CPerspectivePtr;
// Image of a view's tab; the GUI defines its values.
enum EImageId : int;
} // namespace TARNIX::VWX

namespace TARNIX::VRM
{

class CConnection;
class CServerInfo;

// The "connect" argument of IsServerVersionAtLeast: whether the proxy may connect to learn the
// server's version. It is made from a bool only: a number in its place, as in
// IsServerVersionAtLeast(2010, 1, 4) written for version 2010.1.4, would otherwise become
// connect = true with the two-number form; here it does not compile.
class TConnectFlag
{
public:
    constexpr TConnectFlag(bool connect) : m_bConnect(connect) {}
    template <class T, std::enable_if_t<!std::is_same_v<T, bool>, int> = 0>
    TConnectFlag(T) = delete;

    constexpr operator bool() const { return m_bConnect; }

private:
    bool m_bConnect; // the proxy may connect
};

// How a file is to be opened in an editor.
enum TEditorType : int
{
    EDITOR_BUILT_IN = 0, // the program's own editor
    EDITOR_DEFAULT = 1,  // the file type's default editor
    EDITOR_CHOOSE = 2,   // a choice among the file type's editors
};

class IConnectionProxyBase : public VCM::CRefCounted
{
public:
    IConnectionProxyBase() {}
    // Copies the method-call count and the noted change references (Clone relies on it).
    IConnectionProxyBase(const IConnectionProxyBase& other) = default;
    IConnectionProxyBase& operator=(const IConnectionProxyBase& other) = default;
    ~IConnectionProxyBase() override {}

    // A new proxy for the same server entry with the same message callback, marked as a
    // clone, without a connection of its own yet; count 0.
    virtual IConnectionProxyBase* Clone() = 0;
    virtual bool IsClone() const = 0;
    // Creates the connection when there is none, and connects and authenticates it.
    virtual bool Connect() = 0;
    // The connection was lost: drop it and tell the user.
    virtual void OnDisconnected() = 0;
    // Closes every repository view of the connection and drops the connection.
    virtual void DoClosedown() = 0;
    // A connection exists, has started and its socket is connected.
    virtual bool IsConnected() = 0;

    // Free-text messages from a printf-style format ("%s" takes wide text in the wide
    // forms). Callers with values use the Display... forms below, which format with types.
    virtual void DoDisplayInfoMsg(const wchar_t* format, ...) = 0;
    virtual void DoDisplayInfoMsgA(const char* format, ...) = 0;
    virtual void DoDisplayNtfMsg(const wchar_t* format, ...) = 0;
    virtual void DoDisplayNtfMsgA(const char* format, ...) = 0;
    virtual void DoDisplayDebugMsg(const wchar_t*, ...) {}
    // Takes a wide format as well.
    virtual void DoDisplayDebugMsgA(const wchar_t*, ...) {}
    virtual void DoDisplayWarningMsg(const wchar_t* format, ...) = 0;
    virtual void DoDisplayWarningMsgA(const char* format, ...) = 0;
    virtual void DoDisplayErrorMsg(const wchar_t* format, ...) = 0;
    virtual void DoDisplayErrorMsgA(const char* format, ...) = 0;
    // Installs a function that receives every displayed message; null switches it off.
    virtual void SetMessageCallback(void (*callback)(TMsgType, const VCM::CString&, void*),
                                    void* context) = 0;

    // Repository views of the connection, in order. The first hit of the workspace lists
    // that holds path gives the view and the workspace.
    virtual bool FindReposForPath(const VCM::CFilePath& path, VRO::CReposViewProxy*& view,
                                  VCM::TObjectRef<VRW::CWorkspace>& workspace,
                                  VCM::CFilePath& workspacePath, VCM::CFilePath* rootPath) = 0;
    // The list is built on first use; false when there is no view.
    virtual bool GetFirstRepos(VRO::CReposViewProxy*& view, unsigned int& pos) = 0;
    virtual bool GetNextRepos(VRO::CReposViewProxy*& view, unsigned int& pos) = 0;
    virtual bool GetReposByID(unsigned int id, VRO::CReposViewProxy*& view) = 0;
    // The name is compared without regard to case.
    virtual bool GetReposByName(const wchar_t* name, VRO::CReposViewProxy*& view) = 0;

    // Editor, diff and merge tools (the SDK's do nothing). Streams stay the caller's and are
    // read before the call returns.
    virtual void RunEditor(VWX::CPerspectivePtr perspective, const VCM::CString& file,
                           const VCM::CString& title, const VDB::TMIMERecord& type, bool writable,
                           TEditorType editor, VWX::EImageId image,
                           VCM::TObjectRef<VRW::CWorkspace> workspace,
                           const VCM::CFilePath& workspacePath,
                           VWX::CMappingNodeFactory* factory) = 0;
    virtual void RunDiff(wxWindow* parent, VWX::CPerspectivePtr perspective,
                         const VWX::CDiffHeaders& headers, const VCM::CString& file1,
                         const VCM::CString& file2, const VDB::TMIMERecord& type1,
                         const VDB::TMIMERecord& type2, bool useDefault) = 0;
    virtual void RunDiff(wxWindow* parent, VWX::CPerspectivePtr perspective,
                         const VWX::CDiffHeaders& headers, VFH::CReadStream* stream1,
                         const VCM::CString& file2, VRW::CWorkspacePtr& workspace,
                         const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2,
                         bool useDefault) = 0;
    virtual void RunDiff(wxWindow* parent, VWX::CPerspectivePtr perspective,
                         const VWX::CDiffHeaders& headers, VFH::CReadStream* stream1,
                         VFH::CReadStream* stream2, VRW::CWorkspacePtr& workspace,
                         const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2,
                         bool useDefault, VCM::CString fileName) = 0;
    // Three-way merge of base, first and second stream into the file; true only when a merged
    // result was saved there (the caller then takes the file as the resolved content).
    virtual bool RunMerge(wxWindow* parent, VFH::CReadStream* base, VFH::CReadStream* first,
                          VFH::CReadStream* second, const VCM::CString& file,
                          VRW::CWorkspacePtr& workspace, const VCM::CString& baseTitle,
                          const VCM::CString& firstTitle, const VCM::CString& secondTitle,
                          const VDB::TMIMERecord& type, bool useDefault) = 0;

    // Progress of the current operation; text may be null (position only).
    virtual void OnProgressUpdate(int position, const wchar_t* text) = 0;

    // The connection, created and connected first when there is none and ShouldAutoConnect
    // allows; null otherwise.
    virtual VCM::TObjectInvokeRef<CConnection> GetConnectionOnline() = 0;
    // The current connection object or null; never connects.
    virtual VCM::TObjectInvokeRef<CConnection> GetRawConnection() const = 0;
    virtual CServerInfo& GetServerInfo() = 0;
    virtual void SetServerInfo(const CServerInfo& entry) = 0;
    // The connection-database ID of the server entry.
    virtual unsigned int GetConnectionID() const = 0;
    // The access rights the server granted to the user.
    virtual unsigned int GetConnectionAccess() const = 0;
    // The proxy may connect without the user asking.
    virtual bool ShouldAutoConnect() const = 0;
    // Connects and brings every repository view online.
    virtual void GoOnline() = 0;
    // Takes every repository view offline and drops the connection.
    virtual void GoOffline() = 0;
    // The connection's transport went (the server closed it, a read or write failed), on the
    // thread that found it; the proxy may still hold the connection. Nothing by default.
    virtual void OnConnectionLost(CConnection* connection) { (void)connection; }
    // The server's version is at least the one given; connect lets the proxy connect to
    // learn it; false when no version is known.
    virtual bool IsServerVersionAtLeast(int major, int minor, TConnectFlag connect) = 0;
    virtual bool IsServerVersionAtLeast(int major, int minor, int patch, TConnectFlag connect) = 0;
    // False when the version is unknown.
    virtual bool GetServerVersion(unsigned short& major, unsigned char& minor, unsigned char& patch,
                                  bool connect) = 0;
    virtual void EnableInfoMessages(bool enable) = 0;
    virtual void EnableDebugMessages(bool) {}
    // Whether a user is present (progress text, prompts).
    virtual void SetInteractive(bool interactive) = 0;
    // Server notifications; the GUI passes them to its main window.
    virtual void OnNotification(unsigned int, unsigned int, unsigned int) {}
    // An earlier connection attempt failed.
    virtual bool HasPreviousFailures() const = 0;
    virtual void SetHasPreviousFailures(bool failed) = 0;
    // Opens the file with the system's default application (GUI only).
    virtual void RunDefaultApp(const VCM::CString&) {}

    // Several operations in a row, each with its own single progress inside.
    virtual void OnMultiProgressBegin(const wchar_t* title, int steps) = 0;
    virtual void OnMultiProgressEnd() = 0;
    // One operation with steps 0 .. range.
    virtual void OnProgressBegin(const wchar_t* text, int range, bool, bool) = 0;
    virtual void OnProgressEnd() = 0;
    virtual void OnProgressSetAllowCancel(bool) {}
    virtual void OnProgressSetDoCancel(bool) {}
    // Long operations poll this to stop early.
    virtual bool OnProgressGetDoCancel() const { return false; }

    // Bracket a wait that pumps the connection; the count never goes below 0.
    virtual void BeginMethodCall() { ++m_nMethodCallCount; }
    virtual void EndMethodCall()
    {
        if (m_nMethodCallCount > 0)
            --m_nMethodCallCount;
    }

    // Shows numbered message id with its arguments (header comment); an unknown id shows
    // nothing.
    void ReportMessage(TMsgID id, const VCM::CSmartString& a1 = VCM::CSmartString(L""),
                       const VCM::CSmartString& a2 = VCM::CSmartString(L""),
                       const VCM::CSmartString& a3 = VCM::CSmartString(L""),
                       const VCM::CSmartString& a4 = VCM::CSmartString(L""));
    // Shows numbered message id followed by the exception's own message.
    void ReportException(EBaseException& e, TMsgID id,
                         const VCM::CSmartString& a1 = VCM::CSmartString(L""),
                         const VCM::CSmartString& a2 = VCM::CSmartString(L""),
                         const VCM::CSmartString& a3 = VCM::CSmartString(L""),
                         const VCM::CSmartString& a4 = VCM::CSmartString(L""));
    // The text of message id with its arguments filled in (steps 1 and 2); empty when the
    // table has no such message. Uses nothing of the proxy.
    static VCM::CString ParseMsgTxt(TMsgID id, const VCM::CSmartString& a1,
                                    const VCM::CSmartString& a2, const VCM::CSmartString& a3,
                                    const VCM::CSmartString& a4);
    // Step 2 alone, on any text.
    static VCM::CString ExpandPlaceholders(const VCM::CString& text, const VCM::CString* args[4]);
    // A text as a message shows a value of it: control characters escaped ("\n", "\r", "\t",
    // else "\x" and two hexadecimal digits), so that a name that holds them neither breaks the
    // message nor hides what it holds.
    static VCM::CString EscapeControls(const VCM::CString& text);
    // Points the message table at another location; it is read again on its next use.
    static void ResetMessageTable(const VCM::CString& folder);

    // Report messages 59 (accepted) and 0x400000e8 (rejected) with the change's name, once
    // per key: both share one list, so a change reported once is never reported again.
    void NotifyChangeAccepted(const VCM::CString& name, const VCM::CString& key);
    void NotifyChangeRejected(const VCM::CString& name, const VCM::CString& key);

    // A function that receives the text of every reported message after it was shown, with
    // its context; null switches it off. Copies of a proxy keep the hook.
    using TReportHook = void (*)(const VCM::CString& text, void* context);
    void SetReportHook(TReportHook hook, void* context)
    {
        m_pfnReportHook = hook;
        m_pReportHookContext = hook ? context : nullptr;
    }
    TReportHook GetReportHook() const { return m_pfnReportHook; }
    void* GetReportHookContext() const { return m_pReportHookContext; }

    // The connection identity of the proxy's server entry.
    VCM::CIdentity& GetIdentity();
    unsigned int MethodCallCount() const { return m_nMethodCallCount; }
    // Connected, or else allowed to connect on its own.
    bool WorkOnline() { return IsConnected() || ShouldAutoConnect(); }

    // A format and up to four values, formatted with their types, then shown as they stand.
    template <typename... Args>
    void DisplayInfoMsg(const wchar_t* format, const Args&... args)
    {
        DoDisplayInfoMsg(L"%s", FormatValues(format, args...).wc_str());
    }
    template <typename... Args>
    void DisplayNtfMsg(const wchar_t* format, const Args&... args)
    {
        DoDisplayNtfMsg(L"%s", FormatValues(format, args...).wc_str());
    }
    template <typename... Args>
    void DisplayWarningMsg(const wchar_t* format, const Args&... args)
    {
        DoDisplayWarningMsg(L"%s", FormatValues(format, args...).wc_str());
    }
    template <typename... Args>
    void DisplayErrorMsg(const wchar_t* format, const Args&... args)
    {
        DoDisplayErrorMsg(L"%s", FormatValues(format, args...).wc_str());
    }

    // The process-wide table of numbered messages, "client-msgs.xml".
    static VCM::CMessageTable s_oMessageTable;

private:
    template <typename... Args>
    static VCM::CString FormatValues(const wchar_t* format, const Args&... args)
    {
        static_assert(sizeof...(Args) <= 4, "at most four values");
        // A text without values is shown as it stands: it is often made of a path or a
        // server's words already, and a '%' in them must not be read as a conversion.
        if constexpr (sizeof...(Args) == 0)
            return VCM::CString(format ? format : L"");
        else
        {
            VCM::CString text;
            text.Format(format, ShownValue(args)...);
            return text;
        }
    }
    // A value as FormatValues shows it: texts with their control characters escaped.
    template <typename T>
    static const T& ShownValue(const T& value)
    {
        return value;
    }
    static VCM::CString ShownValue(const VCM::CString& value) { return EscapeControls(value); }
    static VCM::CString ShownValue(const wchar_t* value)
    {
        return EscapeControls(value ? value : L"");
    }
    // The table entry of id; points a table without a location at the resource archive first.
    static bool FindMessage(TMsgID id, VCM::TMessage& message);
    // Steps 1 and 2 of the header comment for an entry.
    static VCM::CString FillIn(const VCM::TMessage& message, const VCM::CSmartString& a1,
                               const VCM::CSmartString& a2, const VCM::CSmartString& a3,
                               const VCM::CSmartString& a4);
    // ReportMessage, or with e ReportException.
    void Report(TMsgID id, const EBaseException* e, const VCM::CSmartString& a1,
                const VCM::CSmartString& a2, const VCM::CSmartString& a3,
                const VCM::CSmartString& a4);
    // Shows text by the message type of the table; exceptions leave out notifications.
    void ShowByType(unsigned int type, const VCM::CString& text, bool notifications);
    void NotifyChangeOnce(TMsgID id, const VCM::CString& name, const VCM::CString& key);

    unsigned int m_nMethodCallCount = 0;       // synchronous method calls in progress
    VCM::CArray<VCM::CString> m_aNotedChanges; // change keys already reported; each once
    TReportHook m_pfnReportHook = nullptr;     // receives every reported text; may be null
    void* m_pReportHookContext = nullptr;      // handed to the hook unread
};

} // namespace TARNIX::VRM
