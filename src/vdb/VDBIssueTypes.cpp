#include "vdb/VDBIssueTypes.h"

#include "vcm/VCMUtf8.h"

namespace TARNIX::VDB
{

VCM::CString CutToUtf8Bytes(const VCM::CString& text, size_t maxBytes)
{
    const wchar_t* s = text.wc_str();
    size_t n = text.length();
    size_t bytes = 0;
    size_t keep = 0;
    for (; keep < n; ++keep)
    {
        int length = VCM::Utf8CharLength(static_cast<uint32_t>(s[keep]));
        if (length == 0 || bytes + static_cast<size_t>(length) > maxBytes)
            break;
        bytes += static_cast<size_t>(length);
    }
    if (keep == n)
        return text;
    return VCM::CString(wxString(s, keep));
}

} // namespace TARNIX::VDB
