/*
 * Loads one file-type filter into a tree of pages and writes the pages' values back to the client
 * settings when the user presses OK. OnOk takes the target filter from the general page, then
 * either creates a new settings group or updates the existing one. Both paths finish with the
 * general options and the view settings. The state they share is m_tFilter: an empty type means
 * nothing is stored yet, and it moves to the target as soon as the group exists, so a second OK
 * after a partial failure updates that group.
 */
#include "vwxadmin/VWXMIMEAppsPropSheet.h"

#include "vwx/app/VWXHelpDefs.h"
#include "vwxadmin/VWXMIMEAppPages.h"
#include "vwxadmin/VWXMIMEDiffPages.h"
#include "vwxadmin/VWXMIMEServer.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/treebook.h>
#include <wx/valgen.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr int kSettingsIcon = 46;

// Offered by text: the validator matches and returns the string itself, so the order here is only
// the display order.
const wchar_t* const kFilterTypes[] = {L"text",  L"multipart", L"message", L"application",
                                       L"image", L"audio",     L"video"};
// The position in this table is the stored highlighting value: choosing "C/C++" at index 2 stores
// 2. Entries must therefore keep the order of VRO::TSyntaxHighlighting.
const wchar_t* const kFilterHighlights[] = {L"None", L"Detect", L"C/C++", L"Pascal",
                                            L"VB",   L"HTML",   L"XML",   L"Python"};

// For the type text, subtype plain and extension txt this gives "'text/plain *.txt' Options".
VCM::CString SheetTitle(const VRO::TMIMEAppFilter& filter)
{
    return VCM::CString().Format(L"'%s/%s *.%s' Options", filter.m_strType, filter.m_strSubType,
                                 filter.m_strExtensions);
}

// Whether the settings hold a group of that filter already.
bool FilterExists(VRO::CMIMEAppConfig& config, const VRO::TMIMEAppFilter& wanted)
{
    VRO::TMIMEAppFilter filter;
    // Walks the groups from the first and compares string forms, so all parts that GetString puts
    // together count, not the type alone.
    for (bool more = config.GetFirstMIMEFilter(filter); more;
         more = config.GetNextMIMEFilter(filter))
        if (filter.GetString() == wanted.GetString())
            return true;
    return false;
}

// A part of a filter's settings group name: a separator in it would name another group.
bool IsFilterPart(const wxString& text)
{
    // An empty part fails as well: "plain" passes, "a/b" and "" do not.
    return !text.empty() && text.find_first_of(L"|/\\") == wxString::npos;
}

} // namespace

// The base class is built before m_tFilter, so the title has to come from the parameter and not
// from the member.
CMIMEAppsPropSheet::CMIMEAppsPropSheet(wxWindow* parent, const VRO::TMIMEAppFilter& filter)
    : CTreeBookPropertySheet(
          parent, SheetTitle(filter).wc_str(),
          CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TUserGuideChapter>(14), 5,
                                           VCM::CString())
              .wc_str(),
          L"MimeAppsPropSheet", kSettingsIcon, CDlgConfig::SIZE_MEDIUM),
      m_tFilter(filter)
{
    // The general page reads the type, subtype and extension back through the sheet in its
    // constructor, so m_tFilter must be set before this point.
    m_pGenPg = new CMIMEAppsPropSheetGenPg(this);
    m_pEditorPg = new CMIMEAppsPropSheetEditorPg(this);
    m_pDiffPg = new CMIMEAppsPropSheetDiffPg(this);
    m_pMergePg = new CMIMEAppsPropSheetMergePg(this);
    m_pDiffOptionsPg = new CMIMEAppsPropSheetDiffOptionsPg(this, m_tFilter);
    m_pDiffFontsPg = new CMIMEAppsPropSheetDiffFontsPg(this, m_tFilter);
    m_pMergeFontsPg = new CMIMEAppsPropSheetMergeFontsPg(this, m_tFilter);
    AddPage(m_pGenPg, L"General", true);
    AddPage(m_pEditorPg, L"Editors", false);
    // A category is a tree node without a page of its own. The loop at the end relies on this: it
    // expands exactly the nodes whose page is null.
    StartCategory(L"Diff");
    AddSubPage(m_pDiffOptionsPg, L"Options", false);
    AddSubPage(m_pDiffPg, L"Apps", false);
    AddSubPage(m_pDiffFontsPg, L"Fonts", false);
    StartCategory(L"Merge");
    AddSubPage(m_pMergePg, L"Apps", false);
    AddSubPage(m_pMergeFontsPg, L"Fonts", false);
    // Open, so that the tree is made wide enough for the sub-pages' titles.
    if (wxTreebook* book = GetTreebook())
        for (size_t position = 0; position < book->GetPageCount(); ++position)
            if (!book->GetPage(position))
                book->ExpandNode(position);
}

CMIMEAppsPropSheet::~CMIMEAppsPropSheet() = default;

// The page getters return members that the validators fill, so the controls must have been
// transferred before this runs. The sheet goes on to the base class only when the store reported
// no failure.
bool CMIMEAppsPropSheet::OnOk()
{
    VRO::TMIMEAppFilter target;
    target.m_strType = m_pGenPg->GetType();
    target.m_strSubType = m_pGenPg->GetSubtype();
    target.m_strExtensions = m_pGenPg->GetExtension();
    bool ok;
    {
        // Written to the file when it goes, whatever the outcome.
        VRO::CMIMEAppConfig config;
        // The type of the stored filter decides, not that of the target: after a new filter's
        // group has been created, the next OK takes the second branch.
        ok = m_tFilter.m_strType.empty() ? StoreNew(config, target) : StoreExisting(config, target);
    }
    return ok && CTreeBookPropertySheet::OnOk();
}

// Creates the group first, since the other values are written under it. Only a failed creation
// returns early; later failures are reported one by one and the remaining values are still
// written.
bool CMIMEAppsPropSheet::StoreNew(VRO::CMIMEAppConfig& config, const VRO::TMIMEAppFilter& target)
{
    // An existing group is refused: its settings are another filter's.
    if (FilterExists(config, target) || !config.AddMIMEFilter(target))
    {
        // m_tFilter is still empty here, so after the user changes the type or subtype the next OK
        // tries to create the group again.
        WarnFileType(L"Unable to create file type filter.\nCheck that a filter with this type and "
                     L"subtype does not already exist.");
        return false;
    }
    // From here on the filter is stored: a later OK updates it.
    m_tFilter = target;
    bool ok = true;
    // The lists are written without asking IsDirty: the initial lists of a new filter exist only
    // in the pages until now.
    if (!config.SetEditorApps(target, m_pEditorPg->GetApps()))
    {
        WarnFileType(L"Unable to set editors for file type.");
        ok = false;
    }
    if (!config.SetDiffApps(target, m_pDiffPg->GetApps()))
    {
        WarnFileType(L"Unable to set diff applications for file type.");
        ok = false;
    }
    if (!config.SetMergeApps(target, m_pMergePg->GetApps()))
    {
        WarnFileType(L"Unable to set merge applications for MIME type.");
        ok = false;
    }
    // Both locals exist for the call below, which takes its value and filter by non-const
    // reference. The value that comes back is not used here.
    VRO::TSyntaxHighlighting highlight = VRO::SYNTAX_BY_EXTENSION;
    VRO::TMIMEAppFilter filter = target;
    // The three writes share one message, and the first that fails keeps the following ones from
    // running.
    if (!config.SetDiffPreProcessCmd(target, m_pGenPg->GetPreprocessCmd()) ||
        !config.SetFormatXML(target, m_pGenPg->GetPrettifyXML()) ||
        !m_pGenPg->GetSyntaxHighlighting(highlight, config, filter))
    {
        WarnFileType(L"Unable to set general options for file type.");
        ok = false;
    }
    // StoreViews stands on the left so that it runs even when something above has failed.
    return StoreViews(config, target) && ok;
}

// Renames the group if the user changed the filter, then writes the lists that were edited and, in
// every case, the general and view options.
bool CMIMEAppsPropSheet::StoreExisting(VRO::CMIMEAppConfig& config,
                                       const VRO::TMIMEAppFilter& target)
{
    // An unchanged filter must skip this block, because FilterExists would find the filter's own
    // group and refuse the update.
    if (target != m_tFilter)
    {
        // The rename comes before all other writes, as those already go to the target. Changing
        // extension txt to log, for example, first moves the group and then stores under log.
        if (FilterExists(config, target) || !config.UpdateMIMEFilter(m_tFilter, target))
        {
            WarnFileType(L"Unable to update file type filter.\nCheck that a filter with this type "
                         L"and subtype does not already exist.");
            return false;
        }
        // Renamed: the sheet works on the new name from now on.
        m_tFilter = target;
    }
    bool ok = true;
    // A list the user did not touch is left alone and counts as success.
    if (m_pEditorPg->IsDirty() && !config.SetEditorApps(target, m_pEditorPg->GetApps()))
    {
        WarnFileType(L"Unable to update editors for file type.");
        ok = false;
    }
    if (m_pDiffPg->IsDirty() && !config.SetDiffApps(target, m_pDiffPg->GetApps()))
    {
        WarnFileType(L"Unable to update diff applications for file type.");
        ok = false;
    }
    if (m_pMergePg->IsDirty() && !config.SetMergeApps(target, m_pMergePg->GetApps()))
    {
        WarnFileType(L"Unable to update merge applications for file type.");
        ok = false;
    }
    VRO::TSyntaxHighlighting highlight = VRO::SYNTAX_BY_EXTENSION;
    VRO::TMIMEAppFilter filter = target;
    // These values have no dirty flag, so they are written on each OK.
    if (!config.SetDiffPreProcessCmd(target, m_pGenPg->GetPreprocessCmd()) ||
        !config.SetFormatXML(target, m_pGenPg->GetPrettifyXML()) ||
        !m_pGenPg->GetSyntaxHighlighting(highlight, config, filter))
    {
        WarnFileType(L"Unable to set general options for file type.");
        ok = false;
    }
    return StoreViews(config, target) && ok;
}

// Writes the diff options, the diff styles and the merge styles as three separate groups. A
// failure ends its own group with one message, and the next group is still tried.
bool CMIMEAppsPropSheet::StoreViews(VRO::CMIMEAppConfig& config, const VRO::TMIMEAppFilter& target)
{
    bool ok = true;
    const CMIMEAppsPropSheetDiffOptionsPg& options = *m_pDiffOptionsPg;
    if (!config.SetShowMIMELineNo(target, options.ShowLineNumbers()) ||
        !config.SetShowMIMEWhitespace(target, options.ShowWhitespace()) ||
        !config.SetIgnoreMIMEWhitespace(target, options.IgnoreWhitespace()) ||
        !config.SetIgnoreMIMECase(target, options.IgnoreCase()) ||
        !config.SetInsertTabSpaces(target, options.InsertTabSpaces()) ||
        !config.SetMIMETabSize(target, options.GetTabSizeValue()) ||
        !config.SetMIMEIntraLinePercent(target, options.GetIntraLinePercentValue()))
    {
        WarnFileType(L"Unable to set diff options for file type.");
        ok = false;
    }
    // The individual styles are stored only for the custom scheme. For a named scheme its number
    // is enough, since the fonts page builds the styles from it when it loads.
    const VRO::TFontsScheme diffScheme = m_pDiffFontsPg->GetFontsScheme();
    if (!config.SetMIMEDiffFontsScheme(target, diffScheme) ||
        (diffScheme == VRO::FONTS_SCHEME_CUSTOM &&
         !config.SetMIMEDiffFonts(target, m_pDiffFontsPg->GetFonts())))
    {
        WarnFileType(L"Unable to set diff fonts and colours for file type.");
        ok = false;
    }
    // Follows the same rule as the diff styles: merge styles are written only when the scheme is
    // custom.
    const VRO::TFontsScheme mergeScheme = m_pMergeFontsPg->GetFontsScheme();
    if (!config.SetMIMEMergeFontsScheme(target, mergeScheme) ||
        (mergeScheme == VRO::FONTS_SCHEME_CUSTOM &&
         !config.SetMIMEMergeFonts(target, m_pMergeFontsPg->GetFonts())))
    {
        WarnFileType(L"Unable to set merge fonts and colours for file type.");
        ok = false;
    }
    return ok;
}

// ---- General ----

wxBEGIN_EVENT_TABLE(CMIMEAppsPropSheetGenPg, CPropertySheetPageBase)
    EVT_CHECKBOX(XRCID("chkServerHighlighting"), CMIMEAppsPropSheetGenPg::OnServerHighlighting)
        wxEND_EVENT_TABLE()

            CMIMEAppsPropSheetGenPg::CMIMEAppsPropSheetGenPg(CMIMEAppsPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"FileTypeGeneralPg"), m_pSheet(sheet),
      m_strType(sheet->GetType()), m_strSubtype(sheet->GetSubtype()),
      m_strExtension(sheet->GetExtension())
{
}

// Reads the settings into the members the validators are later bound to. The type, subtype and
// extension are already there from the constructor.
void CMIMEAppsPropSheetGenPg::InitialiseResources()
{
    VRO::CMIMEAppConfig config;
    const VRO::TMIMEAppFilter filter = m_pSheet->GetFilter();
    m_strPreprocess = config.GetDiffPreProcessCmd(filter);
    m_bPrettifyXML = config.FormatXML(filter);
    VRO::TSyntaxHighlighting highlight = VRO::SYNTAX_BY_EXTENSION;
    // A false result means that no highlighting is stored for this filter, which the page shows as
    // following the server.
    m_bServerHighlighting = !config.GetSyntaxHighlighting(filter, highlight);
    m_nHighlight = highlight;
    // With eight names the values 0 to 7 have a row. A stored 8 becomes wxNOT_FOUND, so nothing is
    // selected and GetSyntaxHighlighting later leaves the stored value as it is.
    if (m_nHighlight < 0 || m_nHighlight >= static_cast<int>(std::size(kFilterHighlights)))
        m_nHighlight = wxNOT_FOUND;
}

// The validators keep pointers to this page's members, so the members must be loaded before the
// values are transferred and must live as long as the controls. A control absent from the resource
// is skipped.
void CMIMEAppsPropSheetGenPg::OnCreateControls()
{
    InitialiseResources();
    if (auto* type = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbType"))))
    {
        // The names have to be in the list before the transfer, because the validator selects by
        // looking for the text.
        for (const wchar_t* name : kFilterTypes)
            type->Append(name);
        type->SetValidator(wxGenericValidator(&m_strType));
    }
    const std::pair<const char*, wxString*> texts[] = {{"edtSubtype", &m_strSubtype},
                                                       {"edtExtension", &m_strExtension},
                                                       {"edtPreprocess", &m_strPreprocess}};
    for (const auto& [name, text] : texts)
        if (wxWindow* edit = FindWindow(XRCID(name)))
            edit->SetValidator(wxTextValidator(wxFILTER_ASCII, text));
    if (wxWindow* box = FindWindow(XRCID("chkPrettifyXml")))
        box->SetValidator(wxGenericValidator(&m_bPrettifyXML));
    if (wxWindow* box = FindWindow(XRCID("chkServerHighlighting")))
        box->SetValidator(wxGenericValidator(&m_bServerHighlighting));
    if (auto* highlight = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbHighlight"))))
    {
        for (const wchar_t* name : kFilterHighlights)
            highlight->Append(name);
        highlight->SetValidator(wxGenericValidator(&m_nHighlight));
        // The starting state is set by hand, as the check box sends its event only when the user
        // clicks it.
        highlight->Enable(!m_bServerHighlighting);
    }
}

// Only the enabled state changes. The selection stays, so clearing the box again brings back the
// earlier choice.
void CMIMEAppsPropSheetGenPg::OnServerHighlighting(wxCommandEvent& event)
{
    if (wxWindow* highlight = FindWindow(XRCID("cmbHighlight")))
        highlight->Enable(!event.IsChecked());
}

// Stops at the first problem, so the user sees one message at a time. The type comes from a fixed
// list and needs only the test for empty.
bool CMIMEAppsPropSheetGenPg::OnOk()
{
    if (m_strType.empty())
    {
        WarnFileType(L"You must specify the Type.");
        return false;
    }
    // Each message takes the offending text: a subtype of "a/b" gives "'a/b' is not a valid
    // subtype."
    const std::pair<const wxString*, const wchar_t*> parts[] = {
        {&m_strSubtype, L"'%s' is not a valid subtype."},
        {&m_strExtension, L"'%s' is not a valid extension."}};
    for (const auto& [text, message] : parts)
        if (!IsFilterPart(*text))
        {
            WarnFileType(VCM::CString().Format(message, VCM::CString(*text)));
            return false;
        }
    return true;
}

// Despite its name this writes to the settings. The value parameter is set only when a choice from
// the list is stored.
bool CMIMEAppsPropSheetGenPg::GetSyntaxHighlighting(VRO::TSyntaxHighlighting& value,
                                                    VRO::CMIMEAppConfig& config,
                                                    VRO::TMIMEAppFilter& filter)
{
    // The live controls are asked first; the members stand in when a control does not exist.
    auto* server = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("chkServerHighlighting")));
    auto* highlight = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbHighlight")));
    if (server ? server->GetValue() : m_bServerHighlighting)
    {
        // Nothing stored is what following the server means: not a failure.
        VRO::TSyntaxHighlighting stored = VRO::SYNTAX_BY_EXTENSION;
        if (!config.GetSyntaxHighlighting(filter, stored))
            return true;
        // Removing the entry is what makes the next load find nothing and tick the server box
        // again.
        return config.DeleteEntry(filter, L"SyntaxHighlighting");
    }
    const int chosen = highlight ? highlight->GetSelection() : m_nHighlight;
    // No choice shown (a stored mode this program does not know) keeps what is stored.
    if (chosen == wxNOT_FOUND)
        return true;
    // The row index is the enumeration value, as laid down by the order of kFilterHighlights.
    value = static_cast<VRO::TSyntaxHighlighting>(chosen);
    return config.SetSyntaxHighlighting(filter, value);
}

} // namespace TARNIX::VWX
