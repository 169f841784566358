/*
 * Builds the captions of a difference view on demand from stored texts, kinds and revisions. The
 * constructors only record their arguments; both pane getters share one switch over the kind,
 * while the title is worked out separately and ignores the kinds.
 */
#include "vcm/VCMDiffHeaders.h"

#include "vcm/VCMFilePath.h"

namespace TARNIX::VWX
{

using VCM::CString;

CDiffHeaders::CDiffHeaders() : m_eKind1(HFT_TEXT), m_nRev1(0), m_eKind2(HFT_TEXT), m_nRev2(0) {}

CDiffHeaders::CDiffHeaders(const CString& file, unsigned rev1, unsigned rev2)
    : m_strText1(file), m_eKind1(HFT_REVISION), m_nRev1(rev1), m_strText2(file),
      m_eKind2(HFT_REVISION), m_nRev2(rev2)
{
}

CDiffHeaders::CDiffHeaders(const CString& file, THeaderFileType kind1, unsigned rev1,
                           THeaderFileType kind2, unsigned rev2)
    : m_strText1(file), m_eKind1(kind1), m_nRev1(rev1), m_strText2(file), m_eKind2(kind2),
      m_nRev2(rev2)
{
}

// Without a stored title, GetTitle parses header2 as if it were a file path.
CDiffHeaders::CDiffHeaders(const CString& header1, const CString& header2)
    : m_strText1(header1), m_eKind1(HFT_TEXT), m_nRev1(0), m_strText2(header2), m_eKind2(HFT_TEXT),
      m_nRev2(0)
{
}

// The kind set here formats just like HFT_TEXT; GetTitle tests the title string itself, so an
// empty title still yields a derived one.
CDiffHeaders::CDiffHeaders(const CString& title, const CString& header1, const CString& header2)
    : m_strText1(header1), m_eKind1(HFT_TITLED_TEXT), m_nRev1(0), m_strText2(header2),
      m_eKind2(HFT_TITLED_TEXT), m_nRev2(0), m_strTitle(title)
{
}

CString CDiffHeaders::Header(const CString& text, THeaderFileType kind, unsigned rev)
{
    CString header;
    switch (kind)
    {
    case HFT_REVISION:
        return header.DoFormatUnicode(L"Revision %d of '%s'", rev, text);
    case HFT_LOCAL:
        return header.DoFormatUnicode(L"Local Version of '%s'", text);
    case HFT_BASE:
        return header.DoFormatUnicode(L"Base Version of '%s'", text);
    case HFT_MERGED:
        return header.DoFormatUnicode(L"Merged Version of '%s'", text);
    case HFT_NEW:
        return header.DoFormatUnicode(L"New Version of '%s'", text);
    case HFT_TEXT:
    case HFT_TITLED_TEXT:
        // A text of the caller's: shown as it is, never interpreted as a format.
        return text;
    }
    // Reached only when kind holds a value outside the enumerators; the header is then empty.
    return CString();
}

CString CDiffHeaders::GetFile1Header() const
{
    return Header(m_strText1, m_eKind1, m_nRev1);
}

CString CDiffHeaders::GetFile2Header() const
{
    return Header(m_strText2, m_eKind2, m_nRev2);
}

CString CDiffHeaders::GetTitle() const
{
    if (!m_strTitle.empty())
        return m_strTitle;
    // The fallback when parsing fails: the whole second text becomes the name.
    CString name = m_strText2;
    VCM::CFilePath path;
    if (path.Parse(m_strText2.wc_str(), -1, false))
    {
        const unsigned long count = path.GetItemCount();
        // Item indexes start at 0, so with 3 items the name is item 2. A successful parse without
        // items leaves the name empty, giving ": Differences".
        name = count > 0 ? CString(path.GetItemText(count - 1)) : CString();
    }
    CString title;
    return title.DoFormatUnicode(L"%s: Differences", name);
}

} // namespace TARNIX::VWX
