#pragma once

#include "vcm/VCMString.h"

class wxFFile;
class wxFFileInputStream;
class wxFFileOutputStream;
class wxInputStream;
class wxOutputStream;

namespace TARNIX::VCM
{

// Runs one shell command line synchronously and captures its standard output and standard
// error in temporary files, read back through streams; optionally its standard input comes
// from a third temporary file that the caller writes first.
//
// Calling order: optionally GetStdInputStream and write to it; Execute; read
// GetStdOutputStream and GetStdErrorStream; Execute again or destroy. The object owns every
// file, stream and temporary file it makes and removes the files when it goes.
//
// The command line is the caller's (running it is the purpose) and runs as one group, so that
// the redirections cover every command in it. The temporary file paths that this class adds
// are quoted for the shell, so a temporary folder with blanks or shell characters in its name
// neither breaks the line nor adds commands to it.
class CProcessCapture
{
public:
    CProcessCapture();
    CProcessCapture(const CProcessCapture&) = delete;
    CProcessCapture& operator=(const CProcessCapture&) = delete;
    ~CProcessCapture();

    // The stream the command's standard input is written into; made on first use. Null when
    // no temporary file could be made.
    wxOutputStream* GetStdInputStream();
    // Runs the command and returns its wait status (the exit code in bits 8 to 15 for a
    // normal exit), or -1 when it could not be started.
    int Execute(const CString& command);
    // The captured output and error, from Execute until the next Execute, CleanUp or
    // destruction; null before.
    wxInputStream* GetStdOutputStream();
    wxInputStream* GetStdErrorStream();
    // Releases the output and error streams, files and temporary files; with all also the
    // standard input ones.
    void CleanUp(bool all);

private:
    CString m_strStdOutPath;             // temporary file receiving standard output
    CString m_strStdErrPath;             // temporary file receiving standard error
    CString m_strStdInPath;              // temporary file read as standard input; empty: none
    wxFFile* m_pStdOutFile;              // open for reading after Execute
    wxFFile* m_pStdErrFile;              // open for reading after Execute
    wxFFile* m_pStdInFile;               // open for writing until Execute
    wxFFileInputStream* m_pStdOutStream; // over m_pStdOutFile
    wxFFileInputStream* m_pStdErrStream; // over m_pStdErrFile
    wxFFileOutputStream* m_pStdInStream; // over m_pStdInFile
};

} // namespace TARNIX::VCM
