#include "vrw/VRWTextForm.h"

#include "vdb/VDBMIMETable.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"

#include <vector>

namespace TARNIX::VRW
{

bool WritesByteOrderMark(const VDB::TMIMERecord& type, bool sourceHadMark, TTextTarget target)
{
    if (type.IsBinary())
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
                     size_t block)
{
    CopyText(in, out, block,
             [&]
             {
                 // A type that detects its encoding keeps the text in the one it was found in.
                 if (out.GetOutputEncoding() == VFH::ENC_DETECT)
                     out.SetEncoding(out.GetInputEncoding(), in.GetInputEncoding());
                 return WritesByteOrderMark(type, in.HadByteOrderMark(), TTextTarget::File);
             });
}

void CopyKeepingMark(VFH::CReadStream& in, VFH::CWriteStream& out, size_t block)
{
    CopyText(in, out, block, [&] { return in.HadByteOrderMark(); });
}

} // namespace TARNIX::VRW
