#pragma once

// Small helpers of the revision code of the workspace database: decimal texts for reports,
// whole-stream reads with a size limit, and link-safe looks at disk files.

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMString.h"

namespace TARNIX::VFH
{
class CReadStream;
}

namespace TARNIX::VRW
{

VCM::CString RevNumberText(unsigned int value);
// Reads the stream to its end into out (emptied first); false when more than limit bytes
// come. With digest, the SHA-1 of the bytes read.
bool ReadWholeStream(VFH::CReadStream& stream, VCM::CBinaryData& out, unsigned long long limit,
                     VCM::TSHA1Digest* digest);
// The whole target of a symbolic link; false when the path is no link or cannot be read.
bool ReadLinkTarget(const VCM::CString& path, VCM::CBinaryData& target);
// The path itself (not what it leads to) is a symbolic link.
bool IsSymbolicLinkOnDisk(const VCM::CString& path);
// lstat of the path: false when it cannot be examined.
bool GetDiskFileInfo(const VCM::CString& path, long long& modTime, unsigned int& mode,
                     bool& isLink);

} // namespace TARNIX::VRW
