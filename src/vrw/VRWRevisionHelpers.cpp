#include "vrw/VRWRevisionHelpers.h"

#include <wx/string.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace TARNIX::VRW
{

bool ReadLinkTarget(const VCM::CString& path, VCM::CBinaryData& target)
{
    const wxCharBuffer name = path.mb_str(wxConvLibc);
    if (!name.data())
        return false;
    struct stat info;
    if (::lstat(name.data(), &info) != 0 || !S_ISLNK(info.st_mode))
        return false;
    // The size lstat gives may be 0 (some file systems) or out of date: grow until it fits.
    size_t capacity = info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 256;
    for (;;)
    {
        std::vector<char> buffer(capacity);
        const ssize_t n = ::readlink(name.data(), buffer.data(), capacity);
        if (n < 0)
            return false;
        if (static_cast<size_t>(n) < capacity)
        {
            target.SetData(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        if (capacity > (1u << 20))
            return false;
        capacity *= 2;
    }
}

bool IsSymbolicLinkOnDisk(const VCM::CString& path)
{
    const wxCharBuffer name = path.mb_str(wxConvLibc);
    struct stat info;
    return name.data() && ::lstat(name.data(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool GetDiskFileInfo(const VCM::CString& path, long long& modTime, unsigned int& mode, bool& isLink)
{
    const wxCharBuffer name = path.mb_str(wxConvLibc);
    struct stat info;
    if (!name.data() || ::lstat(name.data(), &info) != 0)
        return false;
    modTime = static_cast<long long>(info.st_mtime);
    mode = static_cast<unsigned int>(info.st_mode);
    isLink = S_ISLNK(info.st_mode);
    return true;
}

} // namespace TARNIX::VRW
