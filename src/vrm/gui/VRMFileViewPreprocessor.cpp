#include "vrmgui/VRMFileViewPreprocessor.h"

#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHReadStream.h"
#include "vrmgui/VRMHexDump.h"

namespace TARNIX::VRM
{

namespace
{
// Options of the dump's file: text.
constexpr unsigned short kWriteText = 1;
} // namespace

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
