#pragma once

// Starting the external editor, diff and merge programs of a file type's settings.
//
// Command line: the application's command in double quotes, one blank, then its arguments
// text with every placeholder "%1".."%9" replaced by its value in a single pass (a value is
// never read for placeholders again). A value always reaches the program as exactly one
// argument: with the application's quoting flag it is put in double quotes with every double
// quote and backslash inside escaped by a backslash; without it every blank, tab, quote and
// backslash is escaped by a backslash, so the value keeps its own double quotes off. The
// toolkit's launcher splits the line (blanks separate, double quotes group, a backslash
// escapes the next character); no shell is involved. A placeholder with no value given
// stays as it is.
//
// Synchronous tools (diff, merge) hold a unit of the application's wait count and keep every
// window of the program disabled until the tool ends: idle time neither pumps the server
// connections nor runs deferred work meanwhile, and the user cannot start anything that
// would touch what the tool is working on. The scope's start and end bracket exactly the
// tool's run (the workspace database is detached in between), also when it fails.

#include "vcm/VCMString.h"

#include <vector>

namespace TARNIX::VRO
{
class TMIMEApp;
}

namespace TARNIX::VRM
{

class IConnectionProxyBase;

// What a caller does around a synchronous tool's run.
class IToolScope
{
public:
    virtual void OnToolStart() = 0;
    virtual void OnToolEnd() = 0;

protected:
    ~IToolScope() = default;
};

class CExternalTool
{
public:
    // The proxy shows failures (may be null: they go to the log).
    explicit CExternalTool(IConnectionProxyBase* proxy) : m_pProxy(proxy) {}

    static VCM::CString BuildCommandLine(const VRO::TMIMEApp& app,
                                         const std::vector<VCM::CString>& values);
    // The text with each placeholder "%1".."%9" that has a value replaced by it, quoted or
    // escaped as above.
    static VCM::CString ReplacePlaceholders(const VCM::CString& text,
                                            const std::vector<VCM::CString>& values, bool quote);
    // Runs a command line and waits for it with its output and errors captured (not shown),
    // holding the wait count and every window disabled meanwhile; its exit code, -1 when it
    // could not be started.
    static long RunCaptured(const VCM::CString& commandLine);
    // Whether the command names a program that can be started (found on PATH when it has
    // no folder).
    static bool CanStart(const VCM::CString& command);

    // Starts the editor on the file and returns at once; false (reported) when the program
    // cannot be started.
    bool RunEditor(const VCM::CString& file, const VRO::TMIMEApp& app);
    // Runs the diff program on the two files and waits for it; false (reported) when it
    // cannot be started. Its exit code is not looked at.
    bool RunDiff(const VCM::CString& file1, const VCM::CString& file2, const VRO::TMIMEApp& app,
                 IToolScope* scope);
    // Runs the merge program and waits; true only when it exited with 0 and the user wants
    // the merged file saved.
    bool RunMerge(const VCM::CString& base, const VCM::CString& file1, const VCM::CString& file2,
                  const VCM::CString& output, const VCM::CString& title,
                  const VCM::CString& header1, const VCM::CString& header2,
                  const VRO::TMIMEApp& app, IToolScope* scope);

    // The exit code of a synchronous run; -1 when it could not be started.
    long RunSync(const VRO::TMIMEApp& app, const VCM::CString& commandLine, IToolScope* scope);

private:
    void ReportCannotStart(const VCM::CString& command);

    IConnectionProxyBase* m_pProxy; // not owned
};

} // namespace TARNIX::VRM
