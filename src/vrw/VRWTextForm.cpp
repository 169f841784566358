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
    if (type.GetStorageEncoding() == type.GetEncodingType())
        return sourceHadMark;
    return target == TTextTarget::File && !type.IsDisableBOM();
}

void CopyDecodedText(VFH::CReadStream& in, VFH::CWriteStream& out, const VDB::TMIMERecord& type,
                     size_t block)
{
    std::vector<char> buffer(block);
    size_t n = in.Read(buffer.data(), buffer.size());
    // The first read has seen the start of the data, and nothing is converted yet. A type that
    // detects its encoding keeps the text in the one it was found in.
    if (out.GetOutputEncoding() == VFH::ENC_DETECT)
        out.SetEncoding(out.GetInputEncoding(), in.GetInputEncoding());
    out.AllowByteOrderMark(WritesByteOrderMark(type, in.HadByteOrderMark(), TTextTarget::File));
    for (; n > 0; n = in.Read(buffer.data(), buffer.size()))
        out.Write(buffer.data(), n);
}

} // namespace TARNIX::VRW
