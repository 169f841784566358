#include "vcm/VCMProcessCapture.h"

#include "vcm/VCMResources.h"

#include <wx/ffile.h>
#include <wx/wfstream.h>

#include <cstdio>
#include <unistd.h>

namespace TARNIX::VCM
{

namespace
{

// A new empty temporary file of our own.
CString NewTempFile()
{
    return CTempFilePath();
}

// The path as one shell word: in single quotes, each quote inside written as '\''.
CString ShellQuoted(const CString& path)
{
    CString quoted(L"'");
    for (size_t i = 0; i < path.length(); ++i)
    {
        if (path[i] == L'\'')
            quoted += L"'\\''";
        else
            quoted += static_cast<wchar_t>(path[i]);
    }
    quoted += L"'";
    return quoted;
}

void RemoveFile(CString& path)
{
    if (!path.empty())
        ::unlink(path.fn_str());
    path.clear();
}

template <typename T>
void Delete(T*& object)
{
    delete object;
    object = nullptr;
}

} // namespace

CProcessCapture::CProcessCapture()
    : m_pStdOutFile(nullptr), m_pStdErrFile(nullptr), m_pStdInFile(nullptr),
      m_pStdOutStream(nullptr), m_pStdErrStream(nullptr), m_pStdInStream(nullptr)
{
}

CProcessCapture::~CProcessCapture()
{
    CleanUp(true);
}

wxOutputStream* CProcessCapture::GetStdInputStream()
{
    if (m_pStdInStream)
        return m_pStdInStream;
    if (m_strStdInPath.empty())
        m_strStdInPath = NewTempFile();
    if (m_strStdInPath.empty())
        return nullptr;
    m_pStdInFile = new wxFFile(m_strStdInPath, L"w");
    if (!m_pStdInFile->IsOpened())
    {
        Delete(m_pStdInFile);
        return nullptr;
    }
    m_pStdInStream = new wxFFileOutputStream(*m_pStdInFile);
    return m_pStdInStream;
}

int CProcessCapture::Execute(const CString& command)
{
    CleanUp(false);
    m_strStdOutPath = NewTempFile();
    m_strStdErrPath = NewTempFile();

    // Everything written as standard input must be on disk before the command reads it.
    Delete(m_pStdInStream);
    if (m_pStdInFile)
        m_pStdInFile->Close();
    Delete(m_pStdInFile);

    // The command is grouped so that the redirections apply to all of it, not only to its
    // last simple command; the line end (rather than ";") also ends a trailing comment.
    CString line;
    if (!m_strStdInPath.empty())
        line.Format(L"{ %s\n} 2>%s <%s", command, ShellQuoted(m_strStdErrPath),
                    ShellQuoted(m_strStdInPath));
    else
        line.Format(L"{ %s\n} 2>%s", command, ShellQuoted(m_strStdErrPath));

    int result = -1;
    FILE* pipe = ::popen(line.mb_str(wxConvLibc), "r");
    if (pipe)
    {
        FILE* out = std::fopen(m_strStdOutPath.fn_str(), "w");
        char block[512];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, pipe)) > 0)
            if (out)
                std::fwrite(block, 1, n, out);
        if (out)
            std::fclose(out);
        result = ::pclose(pipe);
    }

    m_pStdOutFile = new wxFFile(m_strStdOutPath, L"rb");
    m_pStdErrFile = new wxFFile(m_strStdErrPath, L"r");
    if (m_pStdOutFile->IsOpened())
        m_pStdOutStream = new wxFFileInputStream(*m_pStdOutFile);
    if (m_pStdErrFile->IsOpened())
        m_pStdErrStream = new wxFFileInputStream(*m_pStdErrFile);
    return result;
}

wxInputStream* CProcessCapture::GetStdOutputStream()
{
    return m_pStdOutStream;
}

wxInputStream* CProcessCapture::GetStdErrorStream()
{
    return m_pStdErrStream;
}

void CProcessCapture::CleanUp(bool all)
{
    Delete(m_pStdOutStream);
    Delete(m_pStdErrStream);
    if (all)
        Delete(m_pStdInStream);
    Delete(m_pStdOutFile);
    Delete(m_pStdErrFile);
    if (all)
        Delete(m_pStdInFile);
    RemoveFile(m_strStdOutPath);
    RemoveFile(m_strStdErrPath);
    if (all)
        RemoveFile(m_strStdInPath);
}

} // namespace TARNIX::VCM
