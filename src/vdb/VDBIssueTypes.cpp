#include "vdb/VDBIssueTypes.h"

#include "vcm/VCMUtf8.h"

#include <cwchar>

namespace TARNIX::VDB
{

size_t Utf8BytesKeptLength(const VCM::CString& text, size_t maxBytes)
{
    const wchar_t* s = text.wc_str();
    const size_t n = text.length();
    size_t bytes = 0;
    size_t keep = 0;
    for (; keep < n; ++keep)
    {
        int length = VCM::Utf8CharLength(static_cast<uint32_t>(s[keep]));
        if (length == 0 || bytes + static_cast<size_t>(length) > maxBytes)
            break;
        bytes += static_cast<size_t>(length);
    }
    return keep;
}

VCM::CString CutToUtf8Bytes(const VCM::CString& text, size_t maxBytes)
{
    const size_t keep = Utf8BytesKeptLength(text, maxBytes);
    if (keep == text.length())
        return text;
    return VCM::CString(wxString(text.wc_str(), keep));
}

bool SameWithinUtf8Bytes(const VCM::CString& a, const VCM::CString& b, size_t maxBytes)
{
    const size_t keep = Utf8BytesKeptLength(a, maxBytes);
    return keep == Utf8BytesKeptLength(b, maxBytes) &&
           std::wmemcmp(a.wc_str(), b.wc_str(), keep) == 0;
}

} // namespace TARNIX::VDB
