#pragma once

// The titles of a two-pane difference view. The class keeps the name the GUI program knows it
// by (TARNIX::VWX), but lives with the diff engine: the core fills it in for the comparisons it
// opens and passes it through the connection proxy interface, and the GUI's views read it.

#include "vcm/VCMString.h"

namespace TARNIX::VWX
{

// What one pane of a two-pane difference view shows.
enum THeaderFileType : int
{
    HFT_REVISION = 0,    // "Revision <n> of '<file>'"
    HFT_LOCAL = 1,       // "Local Version of '<file>'"
    HFT_BASE = 2,        // "Base Version of '<file>'"
    HFT_MERGED = 3,      // "Merged Version of '<file>'"
    HFT_NEW = 4,         // "New Version of '<file>'"
    HFT_TEXT = 5,        // the pane text itself
    HFT_TITLED_TEXT = 6, // the pane text itself, set together with an explicit title
};

// The titles of a two-pane difference view: each pane's header and the view's title. The
// pane texts are data (file names, callers' own texts) and are never read as formats.
class CDiffHeaders
{
public:
    CDiffHeaders();
    // Two revisions of one file.
    CDiffHeaders(const VCM::CString& file, unsigned rev1, unsigned rev2);
    CDiffHeaders(const VCM::CString& file, THeaderFileType kind1, unsigned rev1,
                 THeaderFileType kind2, unsigned rev2);
    // Two headers given as they are.
    CDiffHeaders(const VCM::CString& header1, const VCM::CString& header2);
    // An explicit title and two headers.
    CDiffHeaders(const VCM::CString& title, const VCM::CString& header1,
                 const VCM::CString& header2);
    CDiffHeaders(const CDiffHeaders& other) = default;
    CDiffHeaders& operator=(const CDiffHeaders& other) = default;

    VCM::CString GetFile1Header() const;
    VCM::CString GetFile2Header() const;
    // The explicit title, else "<last path item of the second text>: Differences".
    VCM::CString GetTitle() const;

private:
    static VCM::CString Header(const VCM::CString& text, THeaderFileType kind, unsigned rev);

    VCM::CString m_strText1;  // first pane: the file name, or the whole header text
    THeaderFileType m_eKind1; // first pane's kind
    unsigned m_nRev1;         // first pane's revision (HFT_REVISION only)
    VCM::CString m_strText2;  // second pane: the file name, or the whole header text
    THeaderFileType m_eKind2; // second pane's kind
    unsigned m_nRev2;         // second pane's revision (HFT_REVISION only)
    VCM::CString m_strTitle;  // the explicit title; empty when the title is derived
};

} // namespace TARNIX::VWX
