/*
 * Examines disk entries, copies bytes between streams and buffers, and vets names before they are
 * used in a path. CDiskFolder keeps a folder handle and looks names up relative to it: Open starts
 * at a path, OpenAt steps down from there and ModTime reads the entries. Because the handle stays
 * with the folder it was opened on, a rename of the path meanwhile does not divert the lookups. A
 * disk call that fails shows as false, 0 or a folder that is not open.
 */
#include "vrw/VRWRevisionHelpers.h"

#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMFilePath.h"
#include "vfh/VFHMemReadStream.h"
#include "vfh/VFHWriteStream.h"

#include <wx/string.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace TARNIX::VRW
{

TNamedIDs SortedNames(VCM::CDirectoryData& listing)
{
    TNamedIDs entries;
    VCM::CString name;
    unsigned int id = 0;
    // GetNextItem moves the position on; a null position ends the walk, at once for an empty
    // listing.
    for (__POSITION* at = listing.GetStartPosition(); at;)
    {
        listing.GetNextItem(at, name, id);
        entries.emplace_back(name, id);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    return entries;
}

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
        // readlink adds no terminating zero and cuts a long target short without an error. A
        // result equal to capacity may therefore be incomplete, and only a smaller one proves the
        // target whole.
        const ssize_t n = ::readlink(name.data(), buffer.data(), capacity);
        if (n < 0)
            return false;
        if (static_cast<size_t>(n) < capacity)
        {
            target.SetData(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        // Tested after a failed try, so starting from 256 the last buffer tried has 2 MiB.
        if (capacity > (1u << 20))
            return false;
        capacity *= 2;
    }
}

void CopyStream(VFH::CReadStream& stream, VFH::CWriteStream& out)
{
    unsigned char buffer[2048];
    for (;;)
    {
        // A short read does not end the copy; only 0 bytes do.
        const size_t n = stream.Read(buffer, sizeof buffer, false);
        if (n == 0)
            break;
        out.Write(buffer, n);
    }
}

VFH::CReadStream* OpenBinaryMemoryStream(const VCM::CBinaryData& bytes)
{
    const size_t n = bytes.GetSize();
    // malloc(0) may return null, which would look like a lack of memory, so empty content gets one
    // byte.
    auto* copy = static_cast<unsigned char*>(std::malloc(n ? n : 1));
    if (!copy)
        return nullptr;
    if (n)
        std::memcpy(copy, bytes.GetData(), n);
    auto stream = std::make_unique<VFH::CMemReadStream>(copy, n, true);
    stream->SetFlags(VFH::STREAM_RAW);
    stream->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    // The caller owns the stream. Until here the unique_ptr destroys it should one of the setters
    // throw.
    return stream.release();
}

bool IsSymbolicLinkOnDisk(const VCM::CString& path)
{
    const wxCharBuffer name = path.mb_str(wxConvLibc);
    struct stat info;
    return name.data() && ::lstat(name.data(), &info) == 0 && S_ISLNK(info.st_mode);
}

// For a link, the time and mode are the link's own. The results are left as they were on failure.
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

bool IsPlainItem(const VCM::CString& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    for (size_t i = 0; i < name.length(); ++i)
    {
        const wchar_t c = name[i];
        if (c == L'/' || c == L'\\' || c == L'\0')
            return false;
    }
    // The length test spares most names the two comparisons: ".TARNIX" is refused whatever its
    // case, while ".tarnix2" has 8 characters and passes.
    return name.length() != 7 ||
           (name.CmpNoCase(L".tarnix") != 0 && name.CmpNoCase(L"_tarnix") != 0);
}

VCM::CString FileNameExtension(const VCM::CFilePath& path)
{
    if (path.GetItemCount() == 0)
        return VCM::CString();
    const VCM::CString item(path.GetLastItemText());
    // Searches from the end: "a.tar.gz" gives "gz", ".profile" gives "profile", and "name." gives
    // an empty text.
    const int dot = item.Find(L'.', true);
    if (dot == wxNOT_FOUND)
        return VCM::CString();
    const VCM::CString extension = item.Mid(static_cast<size_t>(dot) + 1);
    for (size_t i = 0; i < extension.length(); ++i)
    {
        const wchar_t c = extension[i];
        if (c == L'/' || c == L'\\' || c == L'\0')
            return VCM::CString();
    }
    return extension;
}

CDiskFolder::~CDiskFolder()
{
    if (m_nHandle >= 0)
        ::close(m_nHandle);
}

void CDiskFolder::Open(const VCM::CString& path)
{
    if (m_nHandle >= 0)
        ::close(m_nHandle);
    // Cleared before the new attempt, so that a failure does not leave the closed number behind,
    // which the system may hand out again for another file.
    m_nHandle = -1;
    const wxCharBuffer name = path.mb_str(*wxConvFileName);
    if (!path.empty() && name.data() && name.length() > 0)
        m_nHandle = ::open(name.data(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The parent must be another object: this one's handle is closed first, so passing itself leaves
// the folder not open.
void CDiskFolder::OpenAt(const CDiskFolder& parent, const VCM::CString& name)
{
    if (m_nHandle >= 0)
        ::close(m_nHandle);
    m_nHandle = -1;
    if (parent.m_nHandle < 0 || !IsPlainItem(name))
        return;
    const wxCharBuffer bytes = name.mb_str(*wxConvFileName);
    // With O_PATH, O_NOFOLLOW alone would open a link itself; O_DIRECTORY makes that fail, as a
    // link is no directory.
    if (bytes.data() && bytes.length() > 0)
        m_nHandle =
            ::openat(parent.m_nHandle, bytes.data(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

long long CDiskFolder::ModTime(const VCM::CString& item) const
{
    if (m_nHandle < 0 || !IsPlainItem(item))
        return 0;
    struct stat info;
    // Names in ASCII have the same bytes in every file-name encoding: no conversion.
    char ascii[256];
    const size_t length = item.length();
    // Up to 255 characters fit with the terminating zero. The first character outside ASCII stops
    // the loop and sends the name to the conversion below.
    bool plain = length < sizeof ascii;
    for (size_t i = 0; plain && i < length; ++i)
    {
        const wchar_t c = item[i];
        plain = c > 0 && c < 0x80;
        ascii[i] = static_cast<char>(c);
    }
    if (plain)
    {
        ascii[length] = '\0';
        return ::fstatat(m_nHandle, ascii, &info, AT_SYMLINK_NOFOLLOW) == 0
                   ? static_cast<long long>(info.st_mtime)
                   : 0;
    }
    const wxCharBuffer name = item.mb_str(*wxConvFileName);
    if (!name.data() || name.length() == 0 ||
        ::fstatat(m_nHandle, name.data(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    return static_cast<long long>(info.st_mtime);
}

// Spares the conversion, and the look at item, for ASCII names. Empty, long or non-ASCII bytes go
// to the other overload. The name checks here repeat IsPlainItem on bytes, so a change to one must
// be made in the other.
long long CDiskFolder::ModTime(const unsigned char* bytes, size_t length,
                               const VCM::CString& item) const
{
    char name[256];
    if (m_nHandle < 0 || length == 0 || length >= sizeof name)
        return ModTime(item);
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = bytes[i];
        if (c == 0 || c >= 0x80)
            return ModTime(item);
        if (c == '/' || c == '\\')
            return 0;
        name[i] = static_cast<char>(c);
    }
    name[length] = '\0';
    // The names a plain item may not have: ".", ".." and the database folder's.
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.') ||
        (length == 7 && (strcasecmp(name, ".tarnix") == 0 || strcasecmp(name, "_tarnix") == 0)))
        return 0;
    struct stat info;
    return ::fstatat(m_nHandle, name, &info, AT_SYMLINK_NOFOLLOW) == 0
               ? static_cast<long long>(info.st_mtime)
               : 0;
}

} // namespace TARNIX::VRW
