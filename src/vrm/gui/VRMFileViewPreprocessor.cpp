#include "vrmgui/VRMFileViewPreprocessor.h"

#include "vcm/VCMEncodingDetect.h"
#include "vcm/VCMResources.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHMemReadStream.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrmgui/VRMExternalTool.h"
#include "vrmgui/VRMHexDump.h"

#include <wx/busyinfo.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace TARNIX::VRM
{

namespace
{
// Options of the dump's file: text.
constexpr unsigned short kWriteText = 1;
// Reading a text file: text mode, line ends as they stand.
constexpr unsigned short kReadText = VFH::STREAM_TEXT | VFH::STREAM_DISABLE_LINE_ENDINGS;
// Reading back a temporary file made here: the same, and the file goes with its stream.
constexpr unsigned short kReadBack = kReadText | VFH::STREAM_DELETE_ON_CLOSE;
// The longest link target read.
constexpr size_t kLinkTargetMax = 512;

// The stream to show while the call works on it, and whether this call made it.
class CShown
{
public:
    CShown(VFH::CReadStream*& show, VFH::CReadStream* input) : m_rShow(show) { m_rShow = input; }
    VFH::CReadStream* Get() const { return m_rShow; }
    bool IsOurs() const { return m_bOurs; }
    // Takes the new stream in place of the shown one, which is closed, and deleted when it was
    // made here.
    void Replace(VFH::CReadStream* stream)
    {
        if (m_rShow)
        {
            m_rShow->Close();
            if (m_bOurs)
                delete m_rShow;
        }
        m_rShow = stream;
        m_bOurs = true;
    }

private:
    VFH::CReadStream*& m_rShow; // the caller's out argument
    bool m_bOurs = false;       // made by this call
};

// A file read stream on the path, or null (deleted) when the file cannot be opened.
std::unique_ptr<VFH::CFileReadStream> OpenFile(const VCM::CString& path, unsigned short options,
                                               VFH::TEncoding input, VFH::TEncoding output)
{
    auto stream = std::make_unique<VFH::CFileReadStream>();
    stream->Open(path.wc_str(), options);
    if (stream->GetHandle() < 0)
    {
        // A stream that deletes its file still takes it along.
        stream->Close();
        return nullptr;
    }
    stream->SetEncoding(input, output);
    return stream;
}

// A memory stream over the text in the system's multibyte encoding.
VFH::CReadStream* TextStream(const VCM::CString& text)
{
    const wxScopedCharBuffer bytes = text.mb_str(wxConvLibc);
    const size_t length = bytes.length();
    auto* data = static_cast<unsigned char*>(std::malloc(length + 1));
    if (!data)
        throw std::bad_alloc();
    std::memcpy(data, bytes.data(), length);
    auto* stream = new VFH::CMemReadStream(data, length, true);
    stream->SetEncoding(VFH::ENC_SYSTEM, VFH::ENC_UTF32);
    return stream;
}

// "Symbolic link: <target>" for the link at the path; empty when it cannot be read.
VCM::CString LinkTextOnDisk(const VCM::CString& path)
{
    char target[kLinkTargetMax + 1];
    const wxScopedCharBuffer name = path.mb_str(wxConvLibc);
    const ssize_t n = ::readlink(name.data(), target, kLinkTargetMax);
    if (n < 0)
        return VCM::CString();
    target[n] = '\0';
    VCM::CString text;
    text.Format(L"Symbolic link: %s", VCM::CString(target, wxConvLibc).wc_str());
    return text;
}

// The text shown for a symbolic link; empty when none can be made.
VCM::CString LinkText(VFH::CReadStream* stream)
{
    if (auto* file = dynamic_cast<VFH::CFileReadStream*>(stream))
        return LinkTextOnDisk(file->GetPath());
    // From elsewhere (a revision): the content is the link's target.
    VCM::CString line;
    bool lineEnd = false;
    stream->ReadLine(line, lineEnd);
    return L"Symbolic Link to " + line;
}

// Copies the stream into a new temporary file, text in the file type's own encoding (what
// the command would find in a file on disk); its path, empty when none could be made.
VCM::CString CopyToTemp(VFH::CReadStream* stream, bool binary, VFH::TEncoding fileEncoding,
                        bool& written)
{
    const VCM::CString path = VCM::CTempFilePath();
    written = false;
    if (path.empty())
        return path;
    VFH::CFileWriteStream out;
    if (!out.Open(path.wc_str(), binary ? 0 : kReadText, 0))
        return path;
    if (binary)
        out.SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    else
        out.SetEncoding(stream->GetOutputEncoding(), fileEncoding);
    unsigned char block[2048];
    for (size_t n; (n = stream->Read(block, sizeof block)) > 0;)
        out.Write(block, n);
    out.Close();
    written = true;
    return path;
}

} // namespace

bool CFileViewPreprocessor::Preprocess(VFH::CReadStream* input, const VCM::CString& path,
                                       const VDB::TMIMERecord& type, bool binary,
                                       const VCM::CString& command, VFH::CReadStream*& show,
                                       bool& converted)
{
    bool result = true;
    converted = false;
    CShown shown(show, input);
    try
    {
        // The file itself; a link on disk is not followed (its target may be anywhere, or
        // nowhere).
        if (!shown.Get() && type.IsSymbolicLink())
        {
            const VCM::CString text = LinkTextOnDisk(path);
            if (!text.empty())
                shown.Replace(TextStream(text));
        }
        else if (type.IsSymbolicLink())
        {
            const VCM::CString text = LinkText(shown.Get());
            if (!text.empty())
                shown.Replace(TextStream(text));
        }
        if (!shown.Get())
        {
            std::unique_ptr<VFH::CFileReadStream> file =
                OpenFile(path, binary ? 0 : kReadText, type.GetEncodingType(), VFH::ENC_UTF32);
            if (!file)
                return false;
            shown.Replace(file.release());
        }

        if (!command.empty())
        {
            wxWindow* top = nullptr;
            if (wxWindow* focus = wxWindow::FindFocus())
                top = wxGetTopLevelParent(focus);
            wxBusyInfo busy(L"Running preprocessor command");

            VCM::CString inputPath = path;
            if (inputPath.empty())
            {
                bool written = false;
                const VFH::TEncoding encoding = binary ? VFH::ENC_BINARY : type.GetEncodingType();
                inputPath = CopyToTemp(shown.Get(), binary, encoding, written);
                if (!written)
                    result = false;
                else
                {
                    if (auto copy = OpenFile(inputPath, kReadBack, encoding, VFH::ENC_UTF32))
                    {
                        shown.Replace(copy.release());
                        converted = true;
                    }
                    else
                        result = false;
                }
            }
            const VCM::CString outputPath = VCM::CTempFilePath();
            const VCM::CString commandLine =
                CExternalTool::ReplacePlaceholders(command, {inputPath, outputPath}, false);
            if (CExternalTool::RunCaptured(commandLine) != 0)
            {
                if (m_pProxy)
                    m_pProxy->DisplayWarningMsg(
                        L"Failed to perform '%s'. Unable to preprocess input", commandLine);
                result = false;
                if (!outputPath.empty())
                    ::unlink(outputPath.mb_str(wxConvLibc).data());
            }
            else
            {
                if (top)
                    top->Raise();
                const VFH::TEncoding detected =
                    VCM::GetFileEncodingType(outputPath.wc_str(), false, 5, VFH::ENC_UNKNOWN);
                if (auto output = OpenFile(outputPath, kReadBack, detected, VFH::ENC_UTF32))
                {
                    shown.Replace(output.release());
                    binary = detected == VFH::ENC_BINARY;
                    converted = true;
                }
                else
                    result = false;
            }
        }

        if (binary)
        {
            const VCM::CString dumpPath = VCM::CTempFilePath();
            if (dumpPath.empty() || !GenerateBinaryHexFile(shown.Get(), dumpPath))
                result = false;
            else if (auto dump = OpenFile(dumpPath, kReadBack, VFH::ENC_UTF32, VFH::ENC_UTF32))
            {
                shown.Replace(dump.release());
                converted = true;
            }
            else
                result = false;
        }

        shown.Get()->EnableTextMode();
        shown.Get()->Rewind();
    }
    catch (...)
    {
        if (m_pProxy)
            m_pProxy->DisplayWarningMsg(L"Unhandled exception during preprocessing.");
        return false;
    }
    return result;
}

bool CFileViewPreprocessor::GenerateBinaryHexFile(VFH::CReadStream* input, const VCM::CString& path)
{
    if (!input)
        return false;
    input->DisableTextMode();
    VFH::CFileWriteStream output;
    if (!output.Open(path.wc_str(), kWriteText, 0))
        return false;
    output.SetEncoding(VFH::ENC_UTF32, VFH::ENC_UTF32);
    CHexDump dump;
    unsigned char block[1024];
    auto write = [&output, &dump]()
    {
        const std::string text = dump.TakeText();
        const std::wstring wide(text.begin(), text.end());
        if (!wide.empty())
            output.Write(wide.data(), wide.size() * sizeof(wchar_t));
    };
    for (;;)
    {
        const size_t n = input->Read(block, sizeof block);
        if (n == 0)
            break;
        const bool more = dump.Add(block, n);
        write();
        if (!more)
            break;
    }
    dump.Finish();
    write();
    output.Close();
    return true;
}

} // namespace TARNIX::VRM
