#pragma once

// The desktop program's connection proxy: the connection half of CConnectionProxy with the
// user-interaction half of the GUI. Messages, notifications, progress and method-call waits go
// through CProxyGUIHelper (its header says where each goes); the editor, diff and merge
// operations choose the file type's application (VRO::CMIMEAppConfig) and start it through
// CExternalTool, each value one argument. The program's built-in editor and diff view open as
// views of the perspective, the merge window modally, each made by the maker its part
// registers (VWX::CViewMakers); without one, a warning and nothing opened. The caller's
// workspace database is detached exactly while an external diff or merge or the merge window
// runs.

#include "vrmgui/VRMProxyGUIHelper.h"
#include "vro/VROConnectionProxy.h"
#include "vwx/app/VWXEvents.h"

namespace TARNIX::VRO
{
class TMIMEApp;
}

namespace TARNIX::VWX
{
class CFrameBase;
}

namespace TARNIX::VRM
{

class CConnectionProxyGUI : public CConnectionProxy, public VWX::IMultiProgressHandler
{
public:
    CConnectionProxyGUI(const CServerInfo& registration, bool primary);

    // The same class, keeping the frame; no callback, no connection yet.
    IConnectionProxyBase* Clone() override;
    // The window that parents the proxy's choice dialogs; not owned.
    void SetFrame(VWX::CFrameBase* frame) { m_pFrame = frame; }

    void DoDisplayInfoMsg(const wchar_t* format, ...) override;
    void DoDisplayInfoMsgA(const char* format, ...) override;
    void DoDisplayNtfMsg(const wchar_t* format, ...) override;
    void DoDisplayNtfMsgA(const char* format, ...) override;
    void DoDisplayWarningMsg(const wchar_t* format, ...) override;
    void DoDisplayWarningMsgA(const char* format, ...) override;
    void DoDisplayErrorMsg(const wchar_t* format, ...) override;
    void DoDisplayErrorMsgA(const char* format, ...) override;
    void SetMessageCallback(void (*callback)(TMsgType, const VCM::CString&, void*),
                            void* context) override;
    void EnableInfoMessages(bool enable) override { m_oHelper.EnableInfoMessages(enable); }
    // Accepted and ignored: a user is always present.
    void SetInteractive(bool) override {}
    void OnNotification(unsigned int first, unsigned int bits, unsigned int second) override
    {
        m_oHelper.OnNotification(first, bits, second);
    }

    void RunEditor(VWX::CPerspectivePtr perspective, const VCM::CString& file,
                   const VCM::CString& title, const VDB::TMIMERecord& type, bool writable,
                   TEditorType editor, VWX::EImageId image,
                   VCM::TObjectRef<VRW::CWorkspace> workspace, const VCM::CFilePath& workspacePath,
                   VWX::CMappingNodeFactory* factory) override;
    void RunDiff(wxWindow* parent, VWX::CPerspectivePtr perspective,
                 const VWX::CDiffHeaders& headers, const VCM::CString& file1,
                 const VCM::CString& file2, const VDB::TMIMERecord& type1,
                 const VDB::TMIMERecord& type2, bool useDefault) override;
    void RunDiff(wxWindow* parent, VWX::CPerspectivePtr perspective,
                 const VWX::CDiffHeaders& headers, VFH::CReadStream* stream1,
                 const VCM::CString& file2, VRW::CWorkspacePtr& workspace,
                 const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2,
                 bool useDefault) override;
    void RunDiff(wxWindow* parent, VWX::CPerspectivePtr perspective,
                 const VWX::CDiffHeaders& headers, VFH::CReadStream* stream1,
                 VFH::CReadStream* stream2, VRW::CWorkspacePtr& workspace,
                 const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2, bool useDefault,
                 VCM::CString fileName) override;
    bool RunMerge(wxWindow* parent, VFH::CReadStream* base, VFH::CReadStream* first,
                  VFH::CReadStream* second, const VCM::CString& file, VRW::CWorkspacePtr& workspace,
                  const VCM::CString& baseTitle, const VCM::CString& firstTitle,
                  const VCM::CString& secondTitle, const VDB::TMIMERecord& type,
                  bool useDefault) override;
    void RunDefaultApp(const VCM::CString& file) override;
    // The program's own editor and diff view, opened as views of the perspective; a warning
    // and nothing opened when the program has none.
    void RunTarnixEditor(VWX::CPerspectivePtr perspective, const VCM::CString& file,
                         const VCM::CString& title, const VDB::TMIMERecord& type, bool writable,
                         VWX::EImageId image, VCM::TObjectRef<VRW::CWorkspace> workspace,
                         const VCM::CFilePath& workspacePath, VWX::CMappingNodeFactory* factory);
    void RunTarnixDiff(VWX::CPerspectivePtr perspective, const VWX::CDiffHeaders& headers,
                       VFH::CReadStream* stream1, const VCM::CString& name1,
                       VFH::CReadStream* stream2, const VCM::CString& name2,
                       const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2);

    // The application of a file type's list (Editor, Diff or Merge Apps): with useDefault the
    // first one (an empty one when there is none, still true); else the user chooses; false
    // when the list is empty (with a message) or the choice is cancelled.
    bool GetEditorApp(const VCM::CString& mimeType, const VCM::CString& path, bool useDefault,
                      VRO::TMIMEApp& app);
    bool GetDiffApp(const VCM::CString& mimeType, const VCM::CString& path, bool useDefault,
                    VRO::TMIMEApp& app);
    bool GetMergeApp(const VCM::CString& mimeType, const VCM::CString& path, bool useDefault,
                     VRO::TMIMEApp& app);

    void OnProgressUpdate(int value, const wchar_t* text) override
    {
        m_oHelper.OnProgressUpdate(value, text);
    }
    void OnMultiProgressBegin(const wchar_t* text, int steps) override
    {
        m_oHelper.OnMultiProgressBegin(text, steps);
    }
    void OnMultiProgressEnd() override { m_oHelper.OnMultiProgressEnd(); }
    void OnProgressBegin(const wchar_t* text, int range, bool allowCancel, bool show) override
    {
        m_oHelper.OnProgressBegin(text, range, allowCancel, show);
    }
    void OnProgressEnd() override { m_oHelper.OnProgressEnd(); }
    void OnProgressSetAllowCancel(bool allow) override
    {
        m_oHelper.OnProgressSetAllowCancel(allow);
    }
    void OnProgressSetDoCancel(bool doCancel) override
    {
        m_oHelper.OnProgressSetDoCancel(doCancel);
    }
    bool OnProgressGetDoCancel() const override { return m_oHelper.OnProgressGetDoCancel(); }
    void OnMultiProgress(VWX::CMultiProgressEvent& event) override
    {
        m_oHelper.OnMultiProgress(event);
    }
    void BeginMethodCall() override;
    void EndMethodCall() override;

    CProxyGUIHelper& GetHelper() { return m_oHelper; }

protected:
    CConnectionProxyGUI(const CConnectionProxyGUI& other);

    void NtfStatusText(const VCM::CString& text) override;
    void NtfConnectionStatus() override;
    // The server tree's node of this registration is marked for a redraw at the main window's
    // idle time; from any thread.
    void NtfConnectionNodeDirty() override;

private:
    // kind: 0 editor, 1 diff, 2 merge.
    bool GetApp(int kind, const VCM::CString& mimeType, const VCM::CString& path, bool useDefault,
                VRO::TMIMEApp& app);
    // A temporary copy of the stream's bytes with the extension; empty when it cannot be made.
    VCM::CString CopyToTempFile(VFH::CReadStream* stream, const VCM::CString& extension);

    CProxyGUIHelper m_oHelper;           // messages, progress, waits
    VWX::CFrameBase* m_pFrame = nullptr; // parent of the choice dialogs; not owned
};

// The server tree's proxy maker: a primary GUI proxy for the record, told the main window.
CConnectionProxy* MakeConnectionProxyGUI(const CServerInfo& registration);

} // namespace TARNIX::VRM
