/*
 * Starts external editor, diff and merge programs from a command and an argument template whose %1
 * to %9 stand for file names and titles. The template is expanded into one command line, the
 * command is checked to be executable, and wxExecute then runs it. The editor is left running,
 * while diff and merge go through RunSync, which blocks until the tool exits and brackets the run
 * with the caller's scope, if one is given. Failures to start are reported here, so callers only
 * see the result.
 */
#include "vrmgui/VRMExternalTool.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/app/VWXApplication.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace TARNIX::VRM
{

namespace
{

VCM::CString QuoteValue(const VCM::CString& value, bool quote)
{
    VCM::CString out;
    if (quote)
        out += L'"';
    for (wchar_t c : value)
    {
        const bool special =
            quote ? (c == L'"' || c == L'\\')
                  : (c == L' ' || c == L'\t' || c == L'"' || c == L'\'' || c == L'\\');
        if (special)
            out += L'\\';
        out += c;
    }
    if (quote)
        out += L'"';
    return out;
}

} // namespace

// Works in a single pass over the template, so a %2 inside an inserted file name is not expanded
// again. A placeholder without a value stays as text: with two values, %3 is copied literally.
// Only one digit is read, so %10 is the first value followed by 0.
VCM::CString CExternalTool::ReplacePlaceholders(const VCM::CString& text,
                                                const std::vector<VCM::CString>& values, bool quote)
{
    VCM::CString replaced;
    for (size_t i = 0; i < text.length(); ++i)
    {
        const wchar_t c = text[i];
        if (c == L'%' && i + 1 < text.length() && text[i + 1] >= L'1' && text[i + 1] <= L'9')
        {
            const size_t index = static_cast<size_t>(text[i + 1] - L'1');
            if (index < values.size())
            {
                replaced += QuoteValue(values[index], quote);
                // Steps onto the digit; the loop's own increment then passes it.
                ++i;
                continue;
            }
        }
        replaced += c;
    }
    return replaced;
}

VCM::CString CExternalTool::BuildCommandLine(const VRO::TMIMEApp& app,
                                             const std::vector<VCM::CString>& values)
{
    return L"\"" + app.m_strCommand + L"\" " +
           ReplacePlaceholders(app.m_strArguments, values, app.NeedQuotes());
}

// Collects the tool's output only to drop it on return; the caller gets just the exit code, or -1
// if the start failed.
long CExternalTool::RunCaptured(const VCM::CString& commandLine)
{
    VWX::CAppDisabler wait;
    wxWindowDisabler noInput;
    wxArrayString output, errors;
    return wxExecute(commandLine, output, errors, wxEXEC_SYNC | wxEXEC_NODISABLE);
}

// A command with a slash is tested as a path; a bare name is searched for in PATH.
bool CExternalTool::CanStart(const VCM::CString& command)
{
    if (command.empty())
        return false;
    if (command.Find(L'/') != wxNOT_FOUND)
        return wxFileName::IsFileExecutable(command);
    wxPathList path;
    path.AddEnvList(L"PATH");
    const wxString found = path.FindAbsoluteValidPath(command);
    return !found.empty() && wxFileName::IsFileExecutable(found);
}

void CExternalTool::ReportCannotStart(const VCM::CString& command)
{
    if (m_pProxy)
        m_pProxy->DisplayWarningMsg(L"Failed to start '%s'.", command);
    else
        wxLogError(L"Failed to start '%s'.", command.wc_str());
}

bool CExternalTool::RunEditor(const VCM::CString& file, const VRO::TMIMEApp& app)
{
    if (!CanStart(app.m_strCommand))
    {
        ReportCannotStart(app.m_strCommand);
        return false;
    }
    // Asynchronous: success means only that the process started, so the file must stay in place
    // after the return.
    const long pid = wxExecute(BuildCommandLine(app, {file}), wxEXEC_ASYNC | wxEXEC_NODISABLE);
    if (pid <= 0)
    {
        ReportCannotStart(app.m_strCommand);
        return false;
    }
    return true;
}

// Returns the tool's exit code, with -1 reserved for a failed start, already reported.
long CExternalTool::RunSync(const VRO::TMIMEApp& app, const VCM::CString& commandLine,
                            IToolScope* scope)
{
    if (!CanStart(app.m_strCommand))
    {
        ReportCannotStart(app.m_strCommand);
        return -1;
    }
    long result = -1;
    if (scope)
    {
        // The workspace database is detached while the tool runs: nothing of the program may
        // reach it meanwhile, so input waits and the windows are disabled.
        VWX::CAppDisabler wait;
        wxWindowDisabler noInput;
        // Both disablers are built before this call and destroyed after OnToolEnd, so input stays
        // blocked for the whole detached period. OnToolEnd also follows a failed wxExecute, but a
        // failed CanStart calls neither.
        scope->OnToolStart();
        result = wxExecute(commandLine, wxEXEC_SYNC | wxEXEC_NODISABLE);
        scope->OnToolEnd();
    }
    else
        // Files on disk only: the windows stay enabled and the events (the connections' too)
        // are processed until the tool exits.
        result = wxExecute(commandLine, wxEXEC_SYNC | wxEXEC_NODISABLE);
    if (result == -1)
        ReportCannotStart(app.m_strCommand);
    return result;
}

bool CExternalTool::RunDiff(const VCM::CString& file1, const VCM::CString& file2,
                            const VRO::TMIMEApp& app, IToolScope* scope)
{
    // Any exit code but -1 is success, since diff tools commonly exit with 1 when files differ.
    return RunSync(app, BuildCommandLine(app, {file1, file2}), scope) != -1;
}

bool CExternalTool::RunMerge(const VCM::CString& base, const VCM::CString& file1,
                             const VCM::CString& file2, const VCM::CString& output,
                             const VCM::CString& title, const VCM::CString& header1,
                             const VCM::CString& header2, const VRO::TMIMEApp& app,
                             IToolScope* scope)
{
    // The order of the list fixes the template's numbers: %1 is the base, %4 the output, %7 the
    // second header.
    const long result = RunSync(
        app, BuildCommandLine(app, {base, file1, file2, output, title, header1, header2}), scope);
    if (result != 0)
        return false;
    return wxGetApp().DisplayMessage(L"Do you want to save the merged file?",
                                     wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT, nullptr,
                                     VCM::CString(), VCM::CString()) == wxID_YES;
}

} // namespace TARNIX::VRM
