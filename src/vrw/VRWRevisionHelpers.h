#pragma once

// Small helpers of the revision code of the workspace database: decimal texts for reports,
// whole-stream reads with a size limit, link-safe looks at disk files and names for the
// temporary copies of revisions.

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMString.h"

#include <utility>
#include <vector>

namespace TARNIX::VCM
{
class CDirectoryData;
class CFilePath;
} // namespace TARNIX::VCM

namespace TARNIX::VFH
{
class CReadStream;
class CWriteStream;
} // namespace TARNIX::VFH

namespace TARNIX::VRW
{

VCM::CString RevNumberText(unsigned int value);
// Reads the stream to its end into out (emptied first); false when more than limit bytes
// come. With digest, the SHA-1 of the bytes read.
bool ReadWholeStream(VFH::CReadStream& stream, VCM::CBinaryData& out, unsigned long long limit,
                     VCM::TSHA1Digest* digest);
// Writes what the stream reads, to its end, into out; neither is closed.
void CopyStream(VFH::CReadStream& stream, VFH::CWriteStream& out);
// The whole target of a symbolic link; false when the path is no link or cannot be read.
bool ReadLinkTarget(const VCM::CString& path, VCM::CBinaryData& target);
// A raw stream over a copy of the bytes, read as binary (a link's content is its target);
// null when the memory for the copy cannot be had.
VFH::CReadStream* OpenBinaryMemoryStream(const VCM::CBinaryData& bytes);
// The path itself (not what it leads to) is a symbolic link.
bool IsSymbolicLinkOnDisk(const VCM::CString& path);
// lstat of the path: false when it cannot be examined.
bool GetDiskFileInfo(const VCM::CString& path, long long& modTime, unsigned int& mode,
                     bool& isLink);

// A listing's entries (name, ID) in name order, copied: callers may rewrite the listing.
using TNamedIDs = std::vector<std::pair<VCM::CString, unsigned int>>;
TNamedIDs SortedNames(VCM::CDirectoryData& listing);

// A name of a folder listing that may be looked up on disk below its folder: not empty, not
// "." or "..", no separator or NUL, not a workspace database folder name.
bool IsPlainItem(const VCM::CString& name);

// The extension of a path's last item, to end a file name with; empty without a "." or when
// it holds a separator or NUL, so that it cannot lead elsewhere.
VCM::CString FileNameExtension(const VCM::CFilePath& path);

// The disk folder of a listing, opened once; the times of its entries are read relative to
// it, never through a symbolic link.
class CDiskFolder
{
public:
    CDiskFolder() = default;
    ~CDiskFolder();
    CDiskFolder(const CDiskFolder&) = delete;
    CDiskFolder& operator=(const CDiskFolder&) = delete;

    // The folder at the path; links on the way are followed, as a mapped root may be one.
    // The folder is opened for lookups only, so one the user may search but not list is
    // examined as a path through it would be.
    void Open(const VCM::CString& path);
    // The entry of the parent folder, never through a symbolic link; a name that is not a
    // plain item, or a parent not open, leaves the folder not open.
    void OpenAt(const CDiskFolder& parent, const VCM::CString& name);
    bool IsOpen() const { return m_nHandle >= 0; }
    // The entry's modification time in seconds; 0 when it is missing, can't be examined or
    // its name is not a plain item.
    long long ModTime(const VCM::CString& item) const;
    // The same for an entry whose name is given as its UTF-8 bytes as well (they are used
    // as they are when they are ASCII).
    long long ModTime(const unsigned char* bytes, size_t length, const VCM::CString& item) const;

private:
    int m_nHandle = -1; // the folder, -1 when it could not be opened
};

} // namespace TARNIX::VRW
