#include "vrw/VRWTextForm.h"

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace TARNIX::VRW
{

bool WritesByteOrderMark(const VDB::TMIMERecord& type, bool sourceHadMark, TTextTarget target)
{
    // A link's content is the path it points at.
    if (type.IsBinary() || type.IsSymbolicLink())
        return false;
    // A type that detects its encoding keeps its files' bytes as they were found.
    if (type.GetEncodingType() == VFH::ENC_DETECT)
        return sourceHadMark;
    if (target == TTextTarget::Stored)
        return false;
    return sourceHadMark || !type.IsDisableBOM();
}

namespace
{
// Copies in to out in blocks; mark decides, after the first read has seen the start of the
// data and before anything is converted, whether out may begin with a byte-order mark.
template <class TMark>
void CopyText(VFH::CReadStream& in, VFH::CWriteStream& out, size_t block, TMark mark)
{
    std::vector<char> buffer(block);
    size_t n = in.Read(buffer.data(), buffer.size());
    out.AllowByteOrderMark(mark());
    for (; n > 0; n = in.Read(buffer.data(), buffer.size()))
        out.Write(buffer.data(), n);
}
} // namespace

void CopyDecodedText(VFH::CReadStream& in, VFH::CWriteStream& out, const VDB::TMIMERecord& type,
                     size_t block, bool keepMark)
{
    CopyText(in, out, block,
             [&]
             {
                 // A type that detects its encoding keeps the text in the one it was found in.
                 if (out.GetOutputEncoding() == VFH::ENC_DETECT)
                     out.SetEncoding(out.GetInputEncoding(), in.GetInputEncoding());
                 return WritesByteOrderMark(type, in.HadByteOrderMark() || keepMark,
                                            TTextTarget::File);
             });
}

bool FileBeginsWithMark(const VCM::CString& path)
{
    std::string name;
    if (!VCM::ToFileSystemName(path, name))
        return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof(head));
    ::close(fd);
    if (n < 2)
        return false;
    return (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) ||
           (head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF) ||
           (n == 4 && head[0] == 0 && head[1] == 0 && head[2] == 0xFE && head[3] == 0xFF);
}

void CopyKeepingMark(VFH::CReadStream& in, VFH::CWriteStream& out, size_t block)
{
    CopyText(in, out, block, [&] { return in.HadByteOrderMark(); });
}

} // namespace TARNIX::VRW
