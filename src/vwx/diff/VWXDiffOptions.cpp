/*
 * Builds the per-type option sheets from pages that registered maker functions create, and writes
 * the pages' values to the type's settings on OK. The makers sit in one CFileTypePageMakers object
 * among the program's services, and the sheets call them through it while they are being
 * constructed. A page whose maker is empty or returns null leaves its pointer null, and OnOk
 * passes over it. Each write goes through the virtual Store, which decides whether and how it
 * runs.
 */
#include "vwx/diff/VWXDiffOptions.h"
#include "vwx/services/VWXServices.h"

#include "vwx/app/VWXHelpDefs.h"
#include "vwx/dialogs/VWXOptionsPropSheet.h"

namespace TARNIX::VWX
{

namespace
{

constexpr int SHEET_IMAGE = 46;

CFileTypePageMakers& Makers()
{
    return Services().Get<CFileTypePageMakers>();
}

// Type "text" with subtype "plain" gives 'text/plain' Diff & Merge Options, quotes included.
VCM::CString DiffSheetTitle(const VRO::TMIMEAppFilter& filter)
{
    VCM::CString title;
    title.Format(L"'%s/%s' Diff & Merge Options", filter.m_strType, filter.m_strSubType);
    return title;
}

} // namespace

// Fills the object it is called on, while the static readers go to the one held by the services,
// so a registration takes effect only when made on that one.
void CFileTypePageMakers::SetMakers(TDiffOptionsMaker options, TDiffFontsMaker diffFonts,
                                    TMergeFontsMaker mergeFonts)
{
    m_fOptions = std::move(options);
    m_fDiffFonts = std::move(diffFonts);
    m_fMergeFonts = std::move(mergeFonts);
}

bool CFileTypePageMakers::HasDiffPages()
{
    return Makers().m_fOptions && Makers().m_fDiffFonts;
}

bool CFileTypePageMakers::HasMergePages()
{
    return HasDiffPages() && Makers().m_fMergeFonts;
}

// The reference is to the registered function itself: a later SetMakers on the services' object
// changes what it refers to. It may be empty, and calling an empty std::function throws.
const CFileTypePageMakers::TDiffOptionsMaker& CFileTypePageMakers::GetDiffOptionsMaker()
{
    return Makers().m_fOptions;
}

const CFileTypePageMakers::TDiffFontsMaker& CFileTypePageMakers::GetDiffFontsMaker()
{
    return Makers().m_fDiffFonts;
}

const CFileTypePageMakers::TMergeFontsMaker& CFileTypePageMakers::GetMergeFontsMaker()
{
    return Makers().m_fMergeFonts;
}

CFileTypeOptionsSheet::CFileTypeOptionsSheet(wxWindow* parent, const VCM::CString& title,
                                             const VCM::CString& helpLocation,
                                             const VCM::CString& configName,
                                             const VRO::TMIMEAppFilter& filter)
    : CTreeBookPropertySheet(parent, title.wc_str(), helpLocation.wc_str(), configName, SHEET_IMAGE,
                             CDlgConfig::SIZE_MEDIUM),
      m_tFilter(filter)
{
}

CFileTypeOptionsSheet::~CFileTypeOptionsSheet() = default;

// Called from the constructors of the derived sheets, when the filter and the page pointers of
// this base are already initialised. The makers receive this sheet before the derived constructor
// has finished.
void CFileTypeOptionsSheet::AddPages(bool merge)
{
    const CFileTypePageMakers& makers = Makers();
    if (makers.m_fOptions)
    {
        m_pOptionsPg = makers.m_fOptions(this, m_tFilter);
        if (m_pOptionsPg)
            AddPage(m_pOptionsPg, _("Options"), true);
    }
    if (makers.m_fDiffFonts)
    {
        m_pDiffFontsPg = makers.m_fDiffFonts(this, m_tFilter);
        if (m_pDiffFontsPg)
            AddPage(m_pDiffFontsPg, merge ? _("Diff Fonts") : _("Fonts"), false);
    }
    if (merge && makers.m_fMergeFonts)
    {
        // Stays null in the diff sheet, so the same OnOk serves both sheets.
        m_pMergeFontsPg = makers.m_fMergeFonts(this, m_tFilter);
        if (m_pMergeFontsPg)
            AddPage(m_pMergeFontsPg, _("Merge Fonts"), false);
    }
    AddPage(new COptionsPropSheetFindPg(this), _("Find"), false);
}

// The key is unused here; it tells an override which setting is being written. The write captures
// locals of OnOk by reference, so an override has to run it before returning, not keep it for
// later.
bool CFileTypeOptionsSheet::Store(const wchar_t*, const std::function<bool()>& write)
{
    return write();
}

// Returns true only if no attempted write failed; a sheet without pages to store also returns
// true. Values written before a failure are not undone here.
bool CFileTypeOptionsSheet::OnOk()
{
    VRO::CMIMEAppConfig config;
    const VRO::TMIMEAppFilter& f = m_tFilter;
    bool ok = true;
    if (m_pOptionsPg)
    {
        const CDiffOptionsPageBase& page = *m_pOptionsPg;
        // In this order; the first failure stops the rest of the page's values.
        ok = Store(L"ShowLineNo",
                   [&] { return config.SetShowMIMELineNo(f, page.ShowLineNumbers()); }) &&
             Store(L"ShowWhitespace",
                   [&] { return config.SetShowMIMEWhitespace(f, page.ShowWhitespace()); }) &&
             Store(L"IgnoreWhitespace",
                   [&] { return config.SetIgnoreMIMEWhitespace(f, page.IgnoreWhitespace()); }) &&
             Store(L"IgnoreCase", [&] { return config.SetIgnoreMIMECase(f, page.IgnoreCase()); }) &&
             Store(L"InsertTabSpaces",
                   [&] { return config.SetInsertTabSpaces(f, page.InsertTabSpaces()); }) &&
             Store(L"TabSize", [&] { return config.SetMIMETabSize(f, page.GetTabSize()); }) &&
             Store(L"IntraLinePercent",
                   [&] { return config.SetMIMEIntraLinePercent(f, page.GetIntraLinePercent()); });
    }
    // The fonts are stored whatever the options did; a predefined scheme leaves the stored
    // custom fonts as they are.
    if (m_pDiffFontsPg)
    {
        const VRO::TFontsScheme scheme = m_pDiffFontsPg->GetFontsScheme();
        bool fonts =
            Store(L"DiffFontsScheme", [&] { return config.SetMIMEDiffFontsScheme(f, scheme); });
        // The custom fonts are written only after their scheme was stored, so a failed scheme
        // write leaves them untouched.
        if (fonts && scheme == VRO::FONTS_SCHEME_CUSTOM)
            fonts = Store(L"DiffFonts",
                          [&] { return config.SetMIMEDiffFonts(f, m_pDiffFontsPg->GetFonts()); });
        // Keeps an earlier failure of the options page: good fonts cannot turn the result back to
        // true.
        ok = fonts && ok;
    }
    if (m_pMergeFontsPg)
    {
        const VRO::TFontsScheme scheme = m_pMergeFontsPg->GetFontsScheme();
        bool fonts =
            Store(L"MergeFontsScheme", [&] { return config.SetMIMEMergeFontsScheme(f, scheme); });
        if (fonts && scheme == VRO::FONTS_SCHEME_CUSTOM)
            fonts = Store(L"MergeFonts",
                          [&] { return config.SetMIMEMergeFonts(f, m_pMergeFontsPg->GetFonts()); });
        ok = fonts && ok;
    }
    return ok;
}

// The title is built from the parameter because m_tFilter does not exist yet while the base's
// arguments are evaluated.
CDiffOptions::CDiffOptions(wxWindow* parent, const VRO::TMIMEAppFilter& filter)
    : CFileTypeOptionsSheet(
          parent, DiffSheetTitle(filter),
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_DIFF, 3, VCM::CString()),
          L"DiffOptionsPropSheet", filter)
{
    AddPages(false);
}

CDiffOptions::~CDiffOptions() = default;

// Has its own configuration name and help chapter, so it shares neither with the diff sheet.
CMergeOptions::CMergeOptions(wxWindow* parent, const VRO::TMIMEAppFilter& filter)
    : CFileTypeOptionsSheet(
          parent, L"File Type",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_OPTIONS, 5, VCM::CString()),
          L"MergeOptionsPropSheet", filter)
{
    AddPages(true);
}

CMergeOptions::~CMergeOptions() = default;

} // namespace TARNIX::VWX
