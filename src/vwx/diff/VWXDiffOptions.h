#pragma once

// The option sheets of the side-by-side views: for one file type, how its files are compared
// and shown. The diff sheet serves the text diff, the merge sheet the merge control; both
// assemble pages of the file-type options and, on OK, store the pages' values in the type's
// settings, stopping at the first write that fails so that the sheet stays open.
//
// The file-type pages belong to the file-type administration, which registers their makers
// at start-up (CFileTypePageMakers). Without them no sheet can be made and the views disable
// their Options tools.

#include "vro/VROColours.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/dialogs/VWXPropertySheet.h"

#include <functional>

namespace TARNIX::VWX
{

// The per-type comparison options page.
class CDiffOptionsPageBase : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::CPropertySheetPageBase;
    virtual bool ShowLineNumbers() const = 0;
    virtual bool ShowWhitespace() const = 0;
    virtual bool IgnoreWhitespace() const = 0;
    virtual bool IgnoreCase() const = 0;
    virtual bool InsertTabSpaces() const = 0;
    virtual int GetTabSize() const = 0;
    virtual int GetIntraLinePercent() const = 0;
};

// The per-type styles of the diff panes.
class CDiffFontsPageBase : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::CPropertySheetPageBase;
    // FONTS_SCHEME_CUSTOM: the fonts below.
    virtual VRO::TFontsScheme GetFontsScheme() const = 0;
    virtual VRO::TDiffFonts GetFonts() const = 0;
};

// The per-type styles of the merged result.
class CMergeFontsPageBase : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::CPropertySheetPageBase;
    virtual VRO::TFontsScheme GetFontsScheme() const = 0;
    virtual VRO::TMergeFonts GetFonts() const = 0;
};

// A group of the program's services (VWXServices.h), filled by the admin family; the static
// functions read the application's.
struct CFileTypePageMakers
{
    using TDiffOptionsMaker =
        std::function<CDiffOptionsPageBase*(CPropertySheetBase*, const VRO::TMIMEAppFilter&)>;
    using TDiffFontsMaker =
        std::function<CDiffFontsPageBase*(CPropertySheetBase*, const VRO::TMIMEAppFilter&)>;
    using TMergeFontsMaker =
        std::function<CMergeFontsPageBase*(CPropertySheetBase*, const VRO::TMIMEAppFilter&)>;

    // Empty functions take the makers away again.
    void SetMakers(TDiffOptionsMaker options, TDiffFontsMaker diffFonts,
                   TMergeFontsMaker mergeFonts);
    // Whether the diff sheet (options and diff fonts) and the merge sheet (all three) can be
    // made.
    static bool HasDiffPages();
    static bool HasMergePages();
    static const TDiffOptionsMaker& GetDiffOptionsMaker();
    static const TDiffFontsMaker& GetDiffFontsMaker();
    static const TMergeFontsMaker& GetMergeFontsMaker();

    TDiffOptionsMaker m_fOptions;
    TDiffFontsMaker m_fDiffFonts;
    TMergeFontsMaker m_fMergeFonts;
};

// The base of both sheets: the filter, the pages and the storing of their values.
class CFileTypeOptionsSheet : public CTreeBookPropertySheet
{
public:
    CFileTypeOptionsSheet(wxWindow* parent, const VCM::CString& title,
                          const VCM::CString& helpLocation, const VCM::CString& configName,
                          const VRO::TMIMEAppFilter& filter);
    ~CFileTypeOptionsSheet() override;

    // Stores the options page, then the diff fonts, then (merge sheet) the merge fonts; true
    // when every write succeeded.
    bool OnOk() override;

    const VRO::TMIMEAppFilter& GetFilter() const { return m_tFilter; }
    CDiffOptionsPageBase* GetOptionsPage() const { return m_pOptionsPg; }
    CDiffFontsPageBase* GetDiffFontsPage() const { return m_pDiffFontsPg; }
    CMergeFontsPageBase* GetMergeFontsPage() const { return m_pMergeFontsPg; }

protected:
    // Runs one write of the type's settings (key: the setting's stored name) and answers
    // whether it succeeded.
    virtual bool Store(const wchar_t* key, const std::function<bool()>& write);
    void AddPages(bool merge);

private:
    VRO::TMIMEAppFilter m_tFilter;
    CDiffOptionsPageBase* m_pOptionsPg = nullptr;
    CDiffFontsPageBase* m_pDiffFontsPg = nullptr;
    CMergeFontsPageBase* m_pMergeFontsPg = nullptr; // merge sheet only
};

// The diff sheet: "Options", "Fonts", "Find".
class CDiffOptions : public CFileTypeOptionsSheet
{
public:
    // Only when CFileTypePageMakers::HasDiffPages().
    CDiffOptions(wxWindow* parent, const VRO::TMIMEAppFilter& filter);
    ~CDiffOptions() override;
};

// The merge sheet: "Options", "Diff Fonts", "Merge Fonts", "Find".
class CMergeOptions : public CFileTypeOptionsSheet
{
public:
    // Only when CFileTypePageMakers::HasMergePages().
    CMergeOptions(wxWindow* parent, const VRO::TMIMEAppFilter& filter);
    ~CMergeOptions() override;
};

} // namespace TARNIX::VWX
