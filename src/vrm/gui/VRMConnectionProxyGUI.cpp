/*
 * Gives a server connection its desktop side: messages and status go to the helper and the main
 * window, and files are opened, compared or merged in a built-in window or an outside program. A
 * tool run first asks GetApp which application serves the MIME type, then either passes streams to
 * a window maker or writes temporary copies and starts the program through CExternalTool. Where a
 * workspace guard is passed in, an outside tool or the built-in merge runs with that guard's
 * database attach given back. This needs a fixed order: inputs are read and closed first, then the
 * workspace is detached, and it is attached again when the tool ends.
 */
#include "vrmgui/VRMConnectionProxyGUI.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vrmgui/VRMExternalTool.h"
#include "vro/VROMIMEAppConfig.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"

#include <wx/choicdlg.h>
#include <wx/filename.h>
#include <wx/mimetype.h>
#include <wx/utils.h>

#include <cstdarg>

namespace TARNIX::VRM
{

namespace
{

// The file type's MIME type text, "type/subtype".
VCM::CString MimeText(const VDB::TMIMERecord& type)
{
    // A type record that cannot supply its two parts gives an empty text, which GetApp then passes
    // on to the configuration lookup beside the path. Parts "text" and "plain" give "text/plain".
    VCM::CString major, sub;
    if (!type.GetType(major, sub))
        return VCM::CString();
    return major + L"/" + sub;
}

VCM::CString Widen(const char* format)
{
    // A null format counts as an empty one. Only the format text is converted here, by the C
    // library's current multibyte encoding; the arguments that go with it are untouched.
    return VCM::CString(format ? format : "", wxConvLibc);
}

// Gives the caller's attach of the workspace database back while a tool runs, so the tool
// (which may itself open the database) finds it closed, and takes it again when the tool
// ends, also when it failed.
class CDetachedWorkspace final : public IToolScope
{
public:
    // Nothing is given back yet: construction only notes the two pointers, and the detach waits
    // for OnToolStart. Both objects must outlive this one, because the destructor may still attach
    // the workspace.
    CDetachedWorkspace(VRW::CWorkspacePtr* workspace, IConnectionProxyBase* proxy)
        : m_pWorkspace(workspace), m_pProxy(proxy)
    {
    }
    // A copy would carry the detached mark along, and both objects would then take the attach
    // again for a single detach.
    CDetachedWorkspace(const CDetachedWorkspace&) = delete;
    CDetachedWorkspace& operator=(const CDetachedWorkspace&) = delete;
    ~CDetachedWorkspace()
    {
        // Still set only when OnToolStart ran and OnToolEnd did not, for instance when an
        // exception cut the tool run short. After a normal end there is nothing left to do.
        if (!m_bDetached)
            return;
        try
        {
            m_pWorkspace->Attach();
        }
        catch (...)
        {
            // A destructor must not throw; the workspace stays detached, as the failed attach left
            // it.
        }
    }
    void OnToolStart() override
    {
        // A guard that holds no attach is left alone and the mark stays false, so OnToolEnd does
        // not take an attach the caller never had.
        if (!m_pWorkspace || !m_pWorkspace->IsAttached())
            return;
        // Set before the call because a Detach that throws counts as given back too. Were it set
        // afterwards, the error path would leave it false and the workspace would not be attached
        // again.
        m_bDetached = true;
        try
        {
            m_pWorkspace->Detach();
        }
        catch (const EBaseException& error)
        {
            // The reference went back but the database, still in use elsewhere, stays open:
            // the guard lets it go and takes it again after the tool, which runs all the same.
            m_pWorkspace->Detach();
            // The error text goes in as an argument and not as the format, so a percent sign in
            // it, say from a path, is shown as it is.
            if (m_pProxy)
                m_pProxy->DisplayWarningMsg(L"%s", error.GetErrorMessage().wc_str());
        }
    }
    void OnToolEnd() override
    {
        if (!m_bDetached)
            return;
        // Cleared before Attach, so that when Attach throws here the caller sees the error and the
        // destructor does not try a second time.
        m_bDetached = false;
        m_pWorkspace->Attach();
    }

private:
    VRW::CWorkspacePtr* m_pWorkspace; // the caller's guard; null: none
    IConnectionProxyBase* m_pProxy;   // where a failed detach is told; null: nowhere
    bool m_bDetached = false;         // the guard's attach is given back
};

} // namespace

// The helper is given the proxy while the proxy is still being built, so it can only be used for
// real work once this constructor is done.
CConnectionProxyGUI::CConnectionProxyGUI(const CServerInfo& registration, bool primary)
    : CConnectionProxy(registration, primary), m_oHelper(this)
{
}

// The helper is built anew around this object and not copied, since the other proxy's helper
// refers to the other proxy. The frame pointer is shared: both proxies use the same window as
// parent for their dialogs.
CConnectionProxyGUI::CConnectionProxyGUI(const CConnectionProxyGUI& other)
    : CConnectionProxy(other), m_oHelper(this), m_pFrame(other.m_pFrame)
{
}

// The caller owns the returned proxy. The frame is the one the application has at this moment;
// should there be none yet, the dialogs opened from here get a null parent until SetFrame is
// called again.
CConnectionProxy* MakeConnectionProxyGUI(const CServerInfo& registration)
{
    auto* proxy = new CConnectionProxyGUI(registration, true);
    proxy->SetFrame(wxGetApp().GetFrame());
    return proxy;
}

// Goes through the copy constructor, so the clone has its own helper and the same frame. The
// caller owns it.
IConnectionProxyBase* CConnectionProxyGUI::Clone()
{
    return new CConnectionProxyGUI(*this);
}

// ---- messages --------------------------------------------------------------------------

#define TARNIX_DISPLAY_WIDE(kind, format)                                                          \
    do                                                                                             \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        VCM::CString text;                                                                         \
        text.FormatV(format, args);                                                                \
        va_end(args);                                                                              \
        m_oHelper.Display(kind, text);                                                             \
    } while (false)

// A macro and not a function, because va_start has to stand in the variadic function itself and
// name its last fixed parameter. The widened format is held in a named variable so that the
// pointer FormatV reads stays valid during the call. The block declares its own variables, so the
// macro can be used under an if without braces.
#define TARNIX_DISPLAY_NARROW(kind, format)                                                        \
    do                                                                                             \
    {                                                                                              \
        const VCM::CString wide = Widen(format);                                                   \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        VCM::CString text;                                                                         \
        text.FormatV(wide.wc_str(), args);                                                         \
        va_end(args);                                                                              \
        m_oHelper.Display(kind, text);                                                             \
    } while (false)

// The message kinds handed to the helper are plain numbers: 0 for information, 1 for a warning, 2
// for an error and 3 for a notification. The wide and the narrow form of a message must use the
// same one.
void CConnectionProxyGUI::DoDisplayInfoMsg(const wchar_t* format, ...)
{
    // Asked before formatting, so a switched-off information message costs no text building. The
    // other three kinds have no such switch here and go to the helper unconditionally.
    if (m_oHelper.InfoMessagesEnabled())
        TARNIX_DISPLAY_WIDE(0, format);
}

void CConnectionProxyGUI::DoDisplayInfoMsgA(const char* format, ...)
{
    if (m_oHelper.InfoMessagesEnabled())
        TARNIX_DISPLAY_NARROW(0, format);
}

void CConnectionProxyGUI::DoDisplayNtfMsg(const wchar_t* format, ...)
{
    TARNIX_DISPLAY_WIDE(3, format);
}

void CConnectionProxyGUI::DoDisplayNtfMsgA(const char* format, ...)
{
    TARNIX_DISPLAY_NARROW(3, format);
}

void CConnectionProxyGUI::DoDisplayWarningMsg(const wchar_t* format, ...)
{
    TARNIX_DISPLAY_WIDE(1, format);
}

void CConnectionProxyGUI::DoDisplayWarningMsgA(const char* format, ...)
{
    TARNIX_DISPLAY_NARROW(1, format);
}

void CConnectionProxyGUI::DoDisplayErrorMsg(const wchar_t* format, ...)
{
    TARNIX_DISPLAY_WIDE(2, format);
}

void CConnectionProxyGUI::DoDisplayErrorMsgA(const char* format, ...)
{
    TARNIX_DISPLAY_NARROW(2, format);
}

#undef TARNIX_DISPLAY_WIDE
#undef TARNIX_DISPLAY_NARROW

void CConnectionProxyGUI::SetMessageCallback(void (*callback)(TMsgType, const VCM::CString&, void*),
                                             void* context)
{
    m_oHelper.SetMessageCallback(callback, context);
}

// The helper and the base class are both told, here and in EndMethodCall, so a begin without its
// end would leave the two out of step alike.
void CConnectionProxyGUI::BeginMethodCall()
{
    m_oHelper.BeginMethodCall();
    CConnectionProxy::BeginMethodCall();
}

void CConnectionProxyGUI::EndMethodCall()
{
    m_oHelper.EndMethodCall();
    CConnectionProxy::EndMethodCall();
}

// Status text is transient, so a call from a thread that may not update progress is dropped and
// not queued. NtfConnectionStatus differs: its report must arrive from whichever thread it comes.
void CConnectionProxyGUI::NtfStatusText(const VCM::CString& text)
{
    if (!CanDoProgressUpdatesInThisThread())
        return;
    if (VWX::CFrameBase* frame = wxGetApp().GetFrame())
        frame->SetTARNIXStatusText(text);
}

void CConnectionProxyGUI::NtfConnectionStatus()
{
    // From any thread: the main window records the report and applies it on its own thread,
    // so a connection lost inside a worker's call shows too.
    if (VWX::CFrameBase* frame = wxGetApp().GetFrame())
        frame->NtfConnectionStatus();
}

void CConnectionProxyGUI::NtfConnectionNodeDirty()
{
    // Looked up on the GUI thread by the registration's ID: a going offline inside a
    // worker's call comes from its thread, and the proxy may be gone by the time it is
    // looked at.
    const unsigned int serverID = GetConnectionID();
    auto mark = [serverID]
    {
        // SetNodePendingDirty is called on the CFrame type, so a main window of another kind, or
        // none at all, gives null here and the report is dropped.
        auto* frame = dynamic_cast<VWX::CFrame*>(wxGetApp().GetFrame());
        VWX::CServerNodeFactory* servers = VWX::GetServerNodeFactory();
        if (!frame || !servers)
            return;
        const VCM::CArray<VWX::CConnectionNode*> nodes = servers->GetConnectionNodes();
        // The loop does not stop at the first match, so when several nodes show the same
        // registration they are all marked. Nodes without a connection are passed over.
        for (int i = 0; i < nodes.GetSize(); ++i)
        {
            VRM::IConnectionProxyBase* proxy = nodes[i]->GetConnection();
            if (proxy && proxy->GetConnectionID() == serverID)
                frame->SetNodePendingDirty(VWX::CNodePtr(nodes[i]));
        }
    };
    // On the GUI thread the nodes are marked before this returns; from another thread CallAfter
    // queues the work for the event loop, so the caller must not expect the marks yet. The lambda
    // holds the ID by value, which keeps it usable after this method has ended. Without an
    // application object there is no loop to queue to.
    if (wxIsMainThread())
        mark();
    else if (wxTheApp)
        wxTheApp->CallAfter(mark);
}

// ---- choosing an application -----------------------------------------------------------

bool CConnectionProxyGUI::GetApp(int kind, const VCM::CString& mimeType, const VCM::CString& path,
                                 bool useDefault, VRO::TMIMEApp& app)
{
    // Indexed by kind, so the order is fixed: 0 editor, 1 diff, 2 merge. The conditional
    // expressions below use the same numbers and take whatever is neither 0 nor 1 as merge, so a
    // new kind needs a row here and a branch in both.
    static const struct
    {
        const wchar_t* caption;
        const wchar_t* message;
        const wchar_t* empty;
    } texts[] = {
        {L"Editor Selection Dialog",
         L"Please select the editor you would like to use to edit the file.",
         L"You must specify a file type in 'Options' to use external editors"},
        {L"Diff Application Selection Dialog",
         L"Please select the diff application you would like to use.",
         L"You must specify a file type in 'Options' to use external diff applications"},
        {L"Merge Application Selection Dialog",
         L"Please select the merge application you would like to use.",
         L"You must specify a file type in 'Options' to use external merge applications"},
    };
    VRO::CMIMEAppConfig config;
    VRO::TMIMEAppFilter filter;
    const bool found = config.GetMIMEFilterFromType(mimeType, path, filter);
    // The default path shows no dialog and answers true even when nothing is configured. The
    // result is then in app: a default-made one when the file type is known but has no default
    // application, and the caller's own value, untouched, when the type is not known. Callers must
    // therefore pass a fresh app and judge it by IsTarnix and IsDefaultApp.
    if (useDefault)
    {
        if (found)
        {
            const bool have = kind == 0   ? config.GetDefaultEditorApp(filter, app)
                              : kind == 1 ? config.GetDefaultDiffApp(filter, app)
                                          : config.GetDefaultMergeApp(filter, app);
            if (!have)
                app = VRO::TMIMEApp();
        }
        return true;
    }
    VCM::CArray<VRO::TMIMEApp> apps;
    if (found)
    {
        // The kind matters only for the first call. GetNextMIMEApp takes neither kind nor filter,
        // so it has to be called on the same config object that started the walk.
        VRO::TMIMEApp next;
        bool more = kind == 0   ? config.GetFirstMIMEEditorApp(filter, next)
                    : kind == 1 ? config.GetFirstMIMEDiffApp(filter, next)
                                : config.GetFirstMIMEMergeApp(filter, next);
        while (more)
        {
            apps.Add(next);
            more = config.GetNextMIMEApp(next);
        }
    }
    // Reached both for an unknown file type and for a known one without applications of this kind.
    // The false return looks the same to the caller as a cancelled dialog, so the reason is told
    // here.
    if (apps.GetSize() == 0)
    {
        wxGetApp().DisplayMessage(texts[kind].empty, wxOK | wxICON_WARNING, nullptr, VCM::CString(),
                                  VCM::CString());
        return false;
    }
    // Names are added in the order of apps, because the selection comes back as an index: choosing
    // the second line gives 1, which picks apps[1].
    wxArrayString names;
    for (int i = 0; i < apps.GetSize(); ++i)
        names.Add(apps[i].m_strName);
    wxWindow* parent = m_pFrame ? m_pFrame->GetFrameWindow() : nullptr;
    wxSingleChoiceDialog choice(parent, texts[kind].message, texts[kind].caption, names);
    if (choice.ShowModal() != wxID_OK)
        return false;
    app = apps[choice.GetSelection()];
    return true;
}

bool CConnectionProxyGUI::GetEditorApp(const VCM::CString& mimeType, const VCM::CString& path,
                                       bool useDefault, VRO::TMIMEApp& app)
{
    return GetApp(0, mimeType, path, useDefault, app);
}

bool CConnectionProxyGUI::GetDiffApp(const VCM::CString& mimeType, const VCM::CString& path,
                                     bool useDefault, VRO::TMIMEApp& app)
{
    return GetApp(1, mimeType, path, useDefault, app);
}

bool CConnectionProxyGUI::GetMergeApp(const VCM::CString& mimeType, const VCM::CString& path,
                                      bool useDefault, VRO::TMIMEApp& app)
{
    return GetApp(2, mimeType, path, useDefault, app);
}

// ---- tools -----------------------------------------------------------------------------

void CConnectionProxyGUI::RunEditor(VWX::CPerspectivePtr perspective, const VCM::CString& file,
                                    const VCM::CString& title, const VDB::TMIMERecord& type,
                                    bool writable, TEditorType editor, VWX::EImageId image,
                                    VCM::TObjectRef<VRW::CWorkspace> workspace,
                                    const VCM::CFilePath& workspacePath,
                                    VWX::CMappingNodeFactory* factory)
{
    // The built-in editor skips the lookup altogether. EDITOR_DEFAULT takes the configured
    // application without asking, and other values let the user choose; cancelling that choice
    // ends the call with nothing opened. The configuration may itself name the built-in editor,
    // hence the second test below.
    VRO::TMIMEApp app;
    if (editor != EDITOR_BUILT_IN &&
        !GetEditorApp(MimeText(type), file, editor == EDITOR_DEFAULT, app))
        return;
    if (editor == EDITOR_BUILT_IN || app.IsTarnix())
    {
        RunTarnixEditor(perspective, file, title, type, writable, image, workspace, workspacePath,
                        factory);
        return;
    }
    // An outside program cannot be told that the file is for viewing only, so the file itself is
    // made read-only, and this before the program starts and looks at it. The built-in editor gets
    // the writable flag as a parameter and the file keeps its mode.
    if (!writable)
        VCM::MakeFileReadOnly(file.wc_str());
    if (app.IsDefaultApp())
        RunDefaultApp(file);
    else
        CExternalTool(this).RunEditor(file, app);
}

void CConnectionProxyGUI::RunTarnixEditor(VWX::CPerspectivePtr perspective,
                                          const VCM::CString& file, const VCM::CString& title,
                                          const VDB::TMIMERecord& type, bool writable,
                                          VWX::EImageId image,
                                          VCM::TObjectRef<VRW::CWorkspace> workspace,
                                          const VCM::CFilePath& workspacePath,
                                          VWX::CMappingNodeFactory* factory)
{
    // Checked before the handle is used: an empty handle would open a floating frame that
    // then stays empty.
    if (!VWX::Services().Get<VWX::CViewMakers>().m_fEditor)
    {
        VWX::CViewMakers::WarnMissing(this, VWX::CViewMakers::NO_EDITOR);
        return;
    }
    perspective->OpenEditor(this, title, file, type, writable, image, workspace, workspacePath,
                            factory);
}

// The streams are borrowed. Some callers pass the address of a local CFileReadStream, which ends
// when they return, so the streams must not be relied on after this call.
void CConnectionProxyGUI::RunTarnixDiff(VWX::CPerspectivePtr perspective,
                                        const VWX::CDiffHeaders& headers, VFH::CReadStream* stream1,
                                        const VCM::CString& name1, VFH::CReadStream* stream2,
                                        const VCM::CString& name2, const VDB::TMIMERecord& type1,
                                        const VDB::TMIMERecord& type2)
{
    // Asked before the window is opened, as in RunTarnixEditor: without a registered maker the
    // user gets a warning and the perspective is not touched.
    if (!VWX::Services().Get<VWX::CViewMakers>().m_fDiff)
    {
        VWX::CViewMakers::WarnMissing(this, VWX::CViewMakers::NO_DIFF);
        return;
    }
    perspective->DisplayDiffWindow(this, stream1, name1, stream2, name2, type1, type2, headers);
}

void CConnectionProxyGUI::RunDefaultApp(const VCM::CString& file)
{
    // The system's type table is asked by the extension without its dot: "notes.txt" is looked up
    // as "txt".
    const wxString extension = wxFileName(file).GetExt();
    wxString command;
    if (wxFileType* fileType = wxTheMimeTypesManager->GetFileTypeFromExtension(extension))
    {
        // The command is fetched before the delete because the caller owns the file type object
        // that the manager returns. An unknown extension and a known one without an open command
        // both leave the command empty and end in the same message.
        command = fileType->GetOpenCommand(file);
        delete fileType;
    }
    if (command.empty())
    {
        wxGetApp().DisplayMessage(L"There is no default way to open this kind of file",
                                  wxOK | wxICON_INFORMATION, nullptr, VCM::CString(),
                                  VCM::CString());
        return;
    }
    // Asynchronous, so control returns while the program is still running. The file must stay in
    // place after this call.
    wxExecute(command, wxEXEC_ASYNC | wxEXEC_NODISABLE);
}

// Returns the path of the copy, or an empty text when there is no stream, no temporary path or no
// output file. Callers test only for the empty text. After a successful copy the stream has been
// read to its end and closed, so it cannot serve as input again.
VCM::CString CConnectionProxyGUI::CopyToTempFile(VFH::CReadStream* stream,
                                                 const VCM::CString& extension)
{
    if (!stream)
        return VCM::CString();
    const VCM::CString path = wxGetApp().GetTempFilePath(extension);
    if (path.empty())
        return path;
    // The bytes as they stand: the tool reads the file as the file type's own.
    stream->DisableTextMode();
    VFH::CFileWriteStream out;
    if (!out.Open(path.wc_str(), 0, 0))
        return VCM::CString();
    unsigned char block[1024];
    // A read of 0 bytes ends the loop. With full reads a stream of 2500 bytes takes blocks of
    // 1024, 1024 and 452, then the empty read; n limits the write so that the old rest of the
    // block is not written again.
    for (size_t n; (n = stream->Read(block, sizeof block)) > 0;)
        out.Write(block, n);
    // The output is closed before the path is handed out, so the tool finds the complete file. The
    // input is closed as well, because it may read the workspace database, which is detached next.
    out.Close();
    stream->Close();
    return path;
}

namespace
{

// Stream options of a file of the type: text mode with LF line ends, or the bytes as they are.
unsigned short OptionsOf(const VDB::TMIMERecord& type)
{
    // Binary types get no option bits. For text the two flags are combined and cast back, as the
    // operator yields a wider integer.
    return type.IsBinary() ? 0 : static_cast<unsigned short>(VFH::STREAM_TEXT | VFH::STREAM_LF);
}

// Opens the file for the built-in diff; false when it cannot be read.
bool OpenForDiff(VFH::CFileReadStream& stream, const VCM::CString& path,
                 const VDB::TMIMERecord& type)
{
    // Success is judged by the handle, which is negative when the file did not open.
    stream.Open(path.wc_str(), OptionsOf(type));
    if (stream.GetHandle() < 0)
        return false;
    // Text is converted from the encoding named by the type record to UTF-32. Each side uses its
    // own type, so two files in different encodings can still be compared character by character.
    if (!type.IsBinary())
        stream.SetEncoding(type.GetEncodingType(), VFH::ENC_UTF32);
    return true;
}

} // namespace

void CConnectionProxyGUI::RunDiff(wxWindow*, VWX::CPerspectivePtr perspective,
                                  const VWX::CDiffHeaders& headers, const VCM::CString& file1,
                                  const VCM::CString& file2, const VDB::TMIMERecord& type1,
                                  const VDB::TMIMERecord& type2, bool useDefault)
{
    // The second file's type and name choose the application; the first type only matters for
    // reading the first file in the built-in window.
    VRO::TMIMEApp app;
    if (!GetDiffApp(MimeText(type2), file2, useDefault, app))
        return;
    if (!app.IsTarnix())
    {
        // Both inputs are already files, so no copies are made, and with no workspace guard passed
        // in there is no scope to hand over.
        CExternalTool(this).RunDiff(file1, file2, app, nullptr);
        return;
    }
    VFH::CFileReadStream stream1, stream2;
    // The second file is opened only if the first one was, and the window only if both were.
    if (OpenForDiff(stream1, file1, type1) && OpenForDiff(stream2, file2, type2))
        RunTarnixDiff(perspective, headers, &stream1, file1, &stream2, file2, type1, type2);
}

void CConnectionProxyGUI::RunDiff(wxWindow*, VWX::CPerspectivePtr perspective,
                                  const VWX::CDiffHeaders& headers, VFH::CReadStream* stream1,
                                  const VCM::CString& file2, VRW::CWorkspacePtr& workspace,
                                  const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2,
                                  bool useDefault)
{
    VRO::TMIMEApp app;
    if (!GetDiffApp(MimeText(type2), file2, useDefault, app))
        return;
    if (app.IsTarnix())
    {
        // The given stream goes to the window as it is, with an empty name because no file stands
        // behind it. The workspace stays attached on this path; only outside tools need it given
        // back.
        VFH::CFileReadStream stream2;
        if (stream1 && OpenForDiff(stream2, file2, type2))
            RunTarnixDiff(perspective, headers, stream1, VCM::CString(), &stream2, file2, type1,
                          type2);
        return;
    }
    // The copy takes the extension of the second file, so that a tool which goes by extension
    // treats both sides alike: comparing with "main.cpp" gives a copy ending in "cpp".
    const VCM::CString copy = CopyToTempFile(stream1, wxFileName(file2).GetExt());
    if (copy.empty())
        return;
    // Made only after the copy, since reading the stream may need the attached database. The scope
    // must outlive the tool call, and its destructor attaches the workspace if the tool run
    // throws.
    CDetachedWorkspace detached(&workspace, this);
    CExternalTool(this).RunDiff(copy, file2, app, &detached);
}

void CConnectionProxyGUI::RunDiff(wxWindow*, VWX::CPerspectivePtr perspective,
                                  const VWX::CDiffHeaders& headers, VFH::CReadStream* stream1,
                                  VFH::CReadStream* stream2, VRW::CWorkspacePtr& workspace,
                                  const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2,
                                  bool useDefault, VCM::CString fileName)
{
    VRO::TMIMEApp app;
    if (!GetDiffApp(MimeText(type2), fileName, useDefault, app))
        return;
    if (app.IsTarnix())
    {
        if (stream1 && stream2)
            RunTarnixDiff(perspective, headers, stream1, VCM::CString(), stream2, VCM::CString(),
                          type1, type2);
        return;
    }
    const wxString extension = wxFileName(fileName).GetExt();
    const VCM::CString copy1 = CopyToTempFile(stream1, extension);
    // An empty first path is carried on to the second, so the one test below covers both failures.
    // With a null stream1 both paths are empty and stream2 is not read at all.
    const VCM::CString copy2 = copy1.empty() ? VCM::CString() : CopyToTempFile(stream2, extension);
    if (copy2.empty())
        return;
    CDetachedWorkspace detached(&workspace, this);
    CExternalTool(this).RunDiff(copy1, copy2, app, &detached);
}

// False covers a cancelled choice, a binary file for the built-in window, a missing window maker
// and an input that could not be copied. Otherwise the answer is that of the merge window or the
// outside tool. The output file is passed by name and not written here.
bool CConnectionProxyGUI::RunMerge(wxWindow* parent, VFH::CReadStream* base,
                                   VFH::CReadStream* first, VFH::CReadStream* second,
                                   const VCM::CString& file, VRW::CWorkspacePtr& workspace,
                                   const VCM::CString& baseTitle, const VCM::CString& firstTitle,
                                   const VCM::CString& secondTitle, const VDB::TMIMERecord& type,
                                   bool useDefault)
{
    VRO::TMIMEApp app;
    if (!GetMergeApp(MimeText(type), file, useDefault, app))
        return false;
    if (app.IsTarnix())
    {
        if (type.IsBinary())
        {
            DisplayWarningMsg(L"The Tarnix Resolve Tool does not support binary files.");
            return false;
        }
        // Held by reference, so the registered maker is called in place and not copied. It is
        // tested first because calling an empty function object would throw.
        const VWX::CViewMakers::TMergeMaker& maker =
            VWX::Services().Get<VWX::CViewMakers>().m_fMerge;
        if (!maker)
        {
            VWX::CViewMakers::WarnMissing(this, VWX::CViewMakers::NO_MERGE);
            return false;
        }
        VWX::TMergeRequest request;
        // Falls back from the given parent to this proxy's frame window, and to null when there is
        // neither.
        request.m_pParent = parent ? parent : (m_pFrame ? m_pFrame->GetFrameWindow() : nullptr);
        request.m_pBase = base;
        request.m_pFirst = first;
        request.m_pSecond = second;
        request.m_strOutput = file;
        // A pointer to the caller's record, like the three stream pointers, so the request is only
        // good for the length of this call.
        request.m_pType = &type;
        request.m_strTitle = baseTitle;
        request.m_strFirstHeader = firstTitle;
        request.m_strSecondHeader = secondTitle;
        VWX::CFrameBase* frame = wxGetApp().GetFrame();
        request.m_bLargeToolbar = frame && frame->GetToolbarStatus() == VWX::TOOLBAR_LARGE;
        // The window holds its own copies once made: the inputs, which may read the workspace
        // database, are closed before the database is given back for as long as it shows.
        CDetachedWorkspace detached(&workspace, this);
        // The maker has to call this once it has read the inputs: it closes the streams that exist
        // and then detaches. It captures by reference, and so does the callback below, so neither
        // may be kept and called after maker returns.
        request.m_fInputsRead = [&]()
        {
            for (VFH::CReadStream* input : {base, first, second})
                if (input)
                    input->Close();
            detached.OnToolStart();
        };
        // Takes the database back when the window closes. Should it not be called, the destructor
        // of detached does the same on return, and when it was called the destructor finds nothing
        // to do.
        request.m_fClosed = [&detached]() { detached.OnToolEnd(); };
        return maker(request);
    }
    // The three inputs as temporary files ending ".tmp", whatever the file's extension.
    const VCM::CString copyBase = CopyToTempFile(base, VCM::CString());
    // Failure is passed along the chain: an empty copyBase makes copyFirst and copySecond empty
    // without touching their streams, so testing the last path is enough for all three.
    const VCM::CString copyFirst = copyBase.empty() ? copyBase : CopyToTempFile(first, L"");
    const VCM::CString copySecond = copyFirst.empty() ? copyFirst : CopyToTempFile(second, L"");
    if (copySecond.empty())
        return false;
    // All three inputs are copied and closed by now, so the database can go back while the tool
    // runs. The titles are passed separately because the temporary names say nothing about where
    // the contents came from.
    CDetachedWorkspace detached(&workspace, this);
    return CExternalTool(this).RunMerge(copyBase, copyFirst, copySecond, file, baseTitle,
                                        firstTitle, secondTitle, app, &detached);
}

} // namespace TARNIX::VRM
