#pragma once

// The SDK's connection proxy: the connection half of VRM::CConnectionProxy with a console for
// the user half. Every message goes to the installed message callback, or, without one, to
// standard output behind a prefix by type ("" information and notifications, "[Warning]: ",
// "[Error]: "), with a line feed unless the text ends in one. Information messages are dropped
// while info messages are off (not even the progress line is erased then).
//
// Progress (only while interactive) is one console line: "<title>: " followed by one mark per
// two percent; mark k (1 to 50) is the digit 2k/10 when 2k is a multiple of 10 (the fiftieth,
// for 100 percent, is ':'), else '.'. A message erases the line first (at most 200 columns:
// backspaces, blanks, backspaces); the next update writes it again. All console output is
// plain text, never a format. Editor, diff and merge tools are not run.

#include "vro/VROConnectionProxy.h"

#include <cstdio>

namespace TARNIX::SDK
{

class CConsoleConnectionProxy : public VRM::CConnectionProxy
{
public:
    using TCallback = void (*)(TMsgType, const VCM::CString&, void*);

    CConsoleConnectionProxy(const VRM::CServerInfo& registration, bool primary);

    IConnectionProxyBase* Clone() override;

    void DoDisplayInfoMsg(const wchar_t* format, ...) override;
    void DoDisplayInfoMsgA(const char* format, ...) override;
    void DoDisplayNtfMsg(const wchar_t* format, ...) override;
    void DoDisplayNtfMsgA(const char* format, ...) override;
    void DoDisplayWarningMsg(const wchar_t* format, ...) override;
    void DoDisplayWarningMsgA(const char* format, ...) override;
    void DoDisplayErrorMsg(const wchar_t* format, ...) override;
    void DoDisplayErrorMsgA(const char* format, ...) override;
    void SetMessageCallback(TCallback callback, void* context) override;
    void EnableInfoMessages(bool enable) override { m_bInfoMessages = enable; }
    void SetInteractive(bool interactive) override { m_bInteractive = interactive; }

    void RunEditor(VWX::CPerspectivePtr, const VCM::CString&, const VCM::CString&,
                   const VDB::TMIMERecord&, bool, VRM::TEditorType, VWX::EImageId,
                   VCM::TObjectRef<VRW::CWorkspace>, const VCM::CFilePath&,
                   VWX::CMappingNodeFactory*) override;
    void RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders&, const VCM::CString&,
                 const VCM::CString&, const VDB::TMIMERecord&, const VDB::TMIMERecord&,
                 bool) override;
    void RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders&, VFH::CReadStream*,
                 const VCM::CString&, VRW::CWorkspacePtr&, const VDB::TMIMERecord&,
                 const VDB::TMIMERecord&, bool) override;
    void RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders&, VFH::CReadStream*,
                 VFH::CReadStream*, VRW::CWorkspacePtr&, const VDB::TMIMERecord&,
                 const VDB::TMIMERecord&, bool, VCM::CString) override;
    bool RunMerge(wxWindow*, VFH::CReadStream*, VFH::CReadStream*, VFH::CReadStream*,
                  const VCM::CString&, VRW::CWorkspacePtr&, const VCM::CString&,
                  const VCM::CString&, const VCM::CString&, const VDB::TMIMERecord&, bool) override;

    void OnProgressUpdate(int position, const wchar_t* text) override;
    void OnMultiProgressBegin(const wchar_t*, int) override {}
    void OnMultiProgressEnd() override {}
    void OnProgressBegin(const wchar_t* title, int range, bool, bool) override;
    void OnProgressEnd() override;

    // The server told the access rights of this login (it does so just after the login).
    void SetConnectionAccess(unsigned int access) override
    {
        m_bAccessKnown = true;
        VRM::CConnectionProxy::SetConnectionAccess(access);
    }
    bool IsAccessKnown() const { return m_bAccessKnown; }
    void ForgetAccess() { m_bAccessKnown = false; }

    // Where console output goes (standard output unless a test points it elsewhere).
    void SetOutput(FILE* output) { m_pOutput = output; }
    const VCM::CString& GetProgressLine() const { return m_strProgressLine; }
    // The text of the first error message shown since ForgetFirstError, the cause of what
    // follows: what a call that fails without an exception records as the connection's error.
    const VCM::CString& GetFirstError() const { return m_strFirstError; }
    void ForgetFirstError() { m_strFirstError.clear(); }

private:
    CConsoleConnectionProxy(const CConsoleConnectionProxy& other);

    // Erases the progress line from the console; the line's text is kept for comparison.
    void ClearProgressText();
    void Display(TMsgType type, bool isInfo, const VCM::CString& text);
    void Write(const VCM::CString& text);
    static wchar_t Mark(int k);

    VCM::CString m_strTitle;           // of the running progress
    VCM::CString m_strProgressLine;    // what the console line shows
    VCM::CString m_strFirstError;      // the first error message shown; empty: none
    TCallback m_pfnCallback = nullptr; // null: the console
    void* m_pContext = nullptr;        // handed to the callback
    int m_nRange = 1;                  // of the running progress, at least 1
    int m_nLastPercent = 0;            // shown on the line
    int m_nMarks = 0;                  // marks on the line
    bool m_bInfoMessages = false;      // information messages are shown
    bool m_bInteractive;               // a user watches the console
    bool m_bLineCleared = false;       // the line was erased
    FILE* m_pOutput = stdout;          // console
    bool m_bAccessKnown = false;       // SetConnectionAccess came since the last connect
};

} // namespace TARNIX::SDK
