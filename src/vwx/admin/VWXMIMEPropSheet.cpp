/*
 * Edits one file type in a sheet of three pages and sends the result to the server. The sheet owns
 * the working record, and the pages reach it through GetMIMERecord(). Validators move values
 * between the controls and the members of the pages; the General and Flags pages write theirs into
 * the record in their OnOk, while the description is bound to the record directly. The sheet's own
 * OnOk sends a copy of that record, so the pages' values must be in it by then. The create flag
 * decides between add and update, and which controls can be changed.
 */
#include "vwxadmin/VWXMIMEPropSheet.h"

#include "vro/VROMIMEEnum.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwxadmin/VWXMIMEServer.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/valgen.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

constexpr int kSheetIcon = 46;
constexpr size_t kMaxTypeLength = 128; // type plus subtype must stay below it

// Works from the constructor's argument, because the title is needed for the base class before the
// sheet's own record exists.
VCM::CString Title(const VDB::TMIMERecord& record, bool create)
{
    if (create)
        return L"New File Type";
    return VCM::CString().Format(L"Properties of File Type '%s'", record.Type);
}

const wchar_t* const kMainTypes[] = {L"text",  L"multipart", L"message", L"application",
                                     L"image", L"audio",     L"video"};
// The position in this array is the stored mode: choosing "C/C++" stores 2. Reordering the entries
// would change the meaning of records already stored.
const wchar_t* const kHighlights[] = {L"None", L"Detect", L"C/C++", L"Pascal",
                                      L"VB",   L"HTML",   L"XML",   L"Python"};

// Gives null both for a control that is absent and for one of another class, so the result must be
// tested before use.
template <class T>
T* Find(wxWindow* page, const char* name)
{
    return dynamic_cast<T*>(page->FindWindow(XRCID(name)));
}

} // namespace

// ---- the sheet ----

CMIMEPropSheet::CMIMEPropSheet(wxWindow* parent, VRO::CReposViewProxy* repos,
                               const VDB::TMIMERecord& record, bool create)
    : CTreeBookPropertySheet(
          parent, Title(record, create).wc_str(),
          CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TAdminGuideChapter>(10), 2,
                                           VCM::CString())
              .wc_str(),
          L"MimePropSheet", kSheetIcon, CDlgConfig::SIZE_MEDIUM),
      m_pRepos(repos), m_tRecord(record), m_bCreate(create)
{
    AddPages();
}

CMIMEPropSheet::CMIMEPropSheet(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                               const VDB::TMIMERecord& record, bool create)
    : CTreeBookPropertySheet(
          parent, Title(record, create).wc_str(),
          CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TAdminGuideChapter>(10), 2,
                                           VCM::CString())
              .wc_str(),
          L"MimePropSheet", kSheetIcon, CDlgConfig::SIZE_MEDIUM),
      m_pConnection(connection), m_tRecord(record), m_bCreate(create)
{
    AddPages();
}

CMIMEPropSheet::~CMIMEPropSheet() = default;

// Called from the constructor bodies, once the record and the create flag are set: the Flags page
// reads the record as soon as it is constructed.
void CMIMEPropSheet::AddPages()
{
    AddPage(new CMIMEPropSheetGenPg(this), L"General", true);
    AddPage(new CMIMEPropSheetDescPg(this), L"Description", false);
    AddPage(new CMIMEPropSheetFlagsPg(this), L"Flags", false);
}

// Each failure returns false before the base OnOk is reached. All of them show a warning except a
// cancelled open that has no error text.
bool CMIMEPropSheet::OnOk()
{
    if (!m_pRepos && !m_pConnection)
    {
        WarnFileType(L"Failed to add file type.\nUnable to connect to server.");
        return false;
    }
    CMIMEServer server(m_pRepos, m_pConnection);
    switch (server.Open(true))
    {
    case CMIMEServer::OPEN_OK:
        break;
    case CMIMEServer::OPEN_NO_LIST:
        WarnFileType(L"Failed to add/update file type. An unexpected database error occurred.");
        return false;
    case CMIMEServer::OPEN_CANCELLED:
        if (!server.GetError().empty())
            WarnFileType(L"Failed to add/update file type. " + server.GetError());
        return false;
    default:
        WarnFileType(L"Failed to add/update file type. Failed to go online.");
        return false;
    }
    VRO::CMIMEEnum* list = server.GetList();
    // Starts as neither 0 nor 4, so a call that never stores a result cannot pass for a success.
    unsigned char result = 1;
    bool exists = false;
    // The call works on this copy, taken after the pages have written their values; later changes
    // to the sheet's record do not reach it.
    const VDB::TMIMERecord record = m_tRecord;
    const bool ran =
        server.Run(m_bCreate ? L"Adding the file type..." : L"Updating the file type...",
                   [&]
                   {
                       // The lookup comes first so that a name already in use gets its own message
                       // and Add is not called for it. An update needs no lookup, as its type came
                       // from the list.
                       if (m_bCreate)
                       {
                           VDB::TMIMERecord found;
                           exists = list->GetByType(record.Type, found);
                           if (!exists)
                               result = list->Add(record);
                       }
                       else
                           result = list->Update(record);
                   });
    if (!ran)
    {
        WarnFileType(
            VCM::CString(m_bCreate ? L"Failed to add file type.\n"
                                   : L"Failed to update file type.\n") +
            (server.GetError().empty()
                 ? VCM::CString(
                       L"The call was cancelled: it may or may not have reached the server.")
                 : server.GetError()));
        return false;
    }
    if (m_bCreate)
    {
        // Tested before the result, which still holds its starting value of 1 when the add was
        // skipped and would otherwise give the general error.
        if (exists)
        {
            WarnFileType(VCM::CString().Format(
                L"Failed to add file type.\nThe File type '%s' already exists.", record.Type));
            return false;
        }
        if (result != 0)
        {
            WarnFileType(L"Failed to add file type. An unexpected database error occurred.");
            return false;
        }
    }
    else if (result == 4)
    {
        WarnFileType(
            L"Failed to update file type.\nYou do not have permission to update this file type. "
            L"Please check the event log for more details.");
        return false;
    }
    else if (result != 0)
    {
        WarnFileType(L"Failed to update file type. Please check the event log for more details.");
        return false;
    }
    // Reached only after the server has accepted the add or update.
    return CTreeBookPropertySheet::OnOk();
}

// ---- General ----

wxBEGIN_EVENT_TABLE(CMIMEPropSheetGenPg, CPropertySheetPageBase)
    EVT_UPDATE_UI(XRCID("btnNew"), CMIMEPropSheetGenPg::OnUpdateNew)
        EVT_UPDATE_UI(XRCID("btnDelete"), CMIMEPropSheetGenPg::OnUpdateDelete)
            EVT_BUTTON(XRCID("btnNew"), CMIMEPropSheetGenPg::OnNew)
                EVT_BUTTON(XRCID("btnDelete"), CMIMEPropSheetGenPg::OnDelete) wxEND_EVENT_TABLE()

                    CMIMEPropSheetGenPg::CMIMEPropSheetGenPg(CMIMEPropSheet* sheet)
    : CPropertySheetPageBase(sheet, PSZ_RES_ID), m_pSheet(sheet)
{
}

// Gives a negative, zero or positive result; the sort below treats a negative one as "comes
// first".
int CMIMEPropSheetGenPg::CompareFilters(const VCM::CString& first, const VCM::CString& second)
{
    return first.Cmp(second);
}

void CMIMEPropSheetGenPg::OnCreateControls()
{
    const VDB::TMIMERecord& record = *m_pSheet->GetMIMERecord();
    VCM::CString major;
    VCM::CString sub;
    record.GetType(major, sub);
    // A record without a type, as when one is newly made, starts with "text" selected.
    m_strType = major.empty() ? VCM::CString(L"text") : major;
    m_strSubtype = sub;
    const bool create = m_pSheet->IsCreate();
    if (auto* type = Find<wxChoice>(this, "cmbFileType"))
    {
        for (const wchar_t* name : kMainTypes)
            type->Append(name);
        // A type the server holds under another top-level name stays editable.
        if (type->FindString(m_strType, true) == wxNOT_FOUND)
            type->Append(m_strType);
        // The validator selects the entry whose text equals m_strType, so the entries have to be
        // in place before values are transferred to the window.
        type->SetValidator(wxGenericValidator(&m_strType));
        // The name can be chosen only while creating; an existing type is sent as an update under
        // the name it already has.
        type->Enable(create);
    }
    if (auto* subtype = Find<wxTextCtrl>(this, "edtFileSubtype"))
    {
        subtype->SetValidator(wxTextValidator(wxFILTER_ASCII, &m_strSubtype));
        subtype->SetEditable(create);
    }
    m_pList = Find<wxListCtrl>(this, "lstExtensions");
    if (m_pList)
    {
        m_pList->InsertColumn(0, L"File Pattern", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
        std::vector<VCM::CString> patterns;
        int pos = 0;
        VCM::CString pattern;
        for (bool more = record.GetFirstFilter(pos, pattern); more;
             more = record.GetNextFilter(pos, pattern))
            patterns.push_back(pattern);
        // Sorting puts equal patterns next to each other, so the loop below can drop repeats by
        // comparing neighbours: "*.h", "*.c", "*.h" becomes the two rows "*.c" and "*.h". The row
        // number is counted apart from i because skipped entries take no row.
        std::stable_sort(patterns.begin(), patterns.end(),
                         [](const VCM::CString& a, const VCM::CString& b)
                         { return CompareFilters(a, b) < 0; });
        long row = 0;
        for (size_t i = 0; i < patterns.size(); ++i)
            if (i == 0 || patterns[i] != patterns[i - 1])
                m_pList->InsertItem(row++, patterns[i]);
        m_pList->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
    }
    // A mode this program does not know shows no choice and is kept unless one is made.
    m_nHighlight = static_cast<int>(record.GetSyntaxHighlighting());
    // There are eight names, so 0 to 7 are valid positions; a stored 8 becomes wxNOT_FOUND, which
    // selects nothing.
    if (m_nHighlight < 0 || m_nHighlight >= static_cast<int>(std::size(kHighlights)))
        m_nHighlight = wxNOT_FOUND;
    if (auto* highlight = Find<wxChoice>(this, "cmbHighlight"))
    {
        for (const wchar_t* name : kHighlights)
            highlight->Append(name);
        highlight->SetValidator(wxGenericValidator(&m_nHighlight));
    }
    Layout();
}

// The list control is the only holder of the edited patterns, so they are read back from its rows,
// in the order shown. Without the control the result is empty.
VCM::CArray<VCM::CString> CMIMEPropSheetGenPg::GetPatterns() const
{
    VCM::CArray<VCM::CString> patterns;
    if (m_pList)
        for (long i = 0; i < m_pList->GetItemCount(); ++i)
            patterns.Add(m_pList->GetItemText(i));
    return patterns;
}

// Takes a pattern only if it has a wildcard and no comma: "*.cpp" is added, while "readme.txt",
// "*.c,*.h" and an empty text are refused with a warning. The new row goes at the end, without
// sorting and without a check for repeats, which are merged when a sheet next loads the record.
bool CMIMEPropSheetGenPg::AddPattern(const VCM::CString& pattern)
{
    // The patterns are stored joined by ",": one holding it would read back as two.
    if (!wxIsWild(pattern) || pattern.Find(L',') != wxNOT_FOUND)
    {
        WarnFileType(VCM::CString().Format(L"'%s' is not a valid pattern.", pattern));
        return false;
    }
    if (m_pList)
        m_pList->InsertItem(m_pList->GetItemCount(), pattern);
    return true;
}

void CMIMEPropSheetGenPg::OnNew(wxCommandEvent&)
{
    wxTextEntryDialog dialog(this, L"Please specify the file pattern (e.g. *.cpp or CMN*.*)",
                             L"Tarnix", wxEmptyString, wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return;
    AddPattern(dialog.GetValue());
}

void CMIMEPropSheetGenPg::OnDelete(wxCommandEvent&)
{
    if (!m_pList)
        return;
    // Starting from -1 searches from the first row. Only the first selected row is taken, and a
    // negative result means that none is selected.
    const long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return;
    const int answer = wxGetApp().DisplayMessage(
        VCM::CString().Format(L"Are you sure you want to delete the pattern '%s'?",
                              VCM::CString(m_pList->GetItemText(row))),
        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr, L"Delete Pattern",
        L"FileTypePatternDelete");
    // Removes the row from the control alone; the record keeps the pattern until the page's OnOk
    // rebuilds its filters.
    if (answer == wxID_YES)
        m_pList->DeleteItem(row);
}

void CMIMEPropSheetGenPg::OnUpdateNew(wxUpdateUIEvent& event)
{
    event.Enable(true);
}

void CMIMEPropSheetGenPg::OnUpdateDelete(wxUpdateUIEvent& event)
{
    event.Enable(m_pList && m_pList->GetSelectedItemCount() > 0);
}

// Works on the members filled by the validators, so the values must have been transferred from the
// window before. All checks come before the first write, which means that a refused page leaves
// the record untouched.
bool CMIMEPropSheetGenPg::OnOk()
{
    if (m_strType.empty())
    {
        WarnFileType(L"You must specify the Type.\n");
        return false;
    }
    if (m_strSubtype.empty())
    {
        WarnFileType(L"You must specify the Subtype.");
        return false;
    }
    if (!VDB::TMIMERecord::IsValidSubType(m_strSubtype))
    {
        WarnFileType(
            VCM::CString().Format(L"%s is not a valid Subtype.", VCM::CString(m_strSubtype)));
        return false;
    }
    // The sum must stay below 128: "application" has 11 characters, which leaves at most 116 for
    // the subtype.
    if (m_strType.length() + m_strSubtype.length() >= kMaxTypeLength)
    {
        WarnFileType(L"The subtype is too long, please shorten it.");
        return false;
    }
    VDB::TMIMERecord& record = *m_pSheet->GetMIMERecord();
    record.SetMIMEType(m_strType, m_strSubtype);
    // The filters are rebuilt from the list. Without clearing them first, patterns deleted on the
    // page would stay in the record.
    record.ClearFilters();
    const VCM::CArray<VCM::CString> patterns = GetPatterns();
    for (int i = 0; i < patterns.GetCount(); ++i)
        record.AddFilter(patterns[i].wc_str());
    // With no mode selected, the record keeps the one it had, including a mode that has no name in
    // this sheet.
    if (m_nHighlight != wxNOT_FOUND)
        record.SetSyntaxHighlighting(static_cast<unsigned int>(m_nHighlight));
    return true;
}

// ---- Description ----

CMIMEPropSheetDescPg::CMIMEPropSheetDescPg(CMIMEPropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet)
{
}

// Builds its one control in code, whereas the other two pages are constructed with a resource
// name.
void CMIMEPropSheetDescPg::OnCreateControls(wxSizer* sizer)
{
    // wxTE_PROCESS_TAB lets Tab be typed into the description instead of moving to the next
    // control.
    auto* text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_PROCESS_TAB | wxTE_RICH | wxTE_PROCESS_ENTER);
    text->SetName(L"edtDescription");
    // Bound straight to the record's field: transferring from the window already stores the
    // description, so this page has no values of its own to write on OK.
    text->SetValidator(wxTextValidator(wxFILTER_ASCII, &m_pSheet->GetMIMERecord()->Description));
    sizer->Add(text, 1, wxEXPAND);
}

// ---- Flags ----

const CMIMEPropSheetFlagsPg::TEncodingRow CMIMEPropSheetFlagsPg::s_atEncodings[] = {
    {L"ISO8859_1", VFH::ENC_ISO8859},  {L"System Encoding", VFH::ENC_SYSTEM},
    {L"UTF8", VFH::ENC_UTF8},          {L"UTF16", VFH::ENC_UTF16},
    {L"Auto Detect", VFH::ENC_DETECT}, {nullptr, 7},
};

// With wxID_ANY the handler receives the event of whichever radio button on the page is chosen.
wxBEGIN_EVENT_TABLE(CMIMEPropSheetFlagsPg, CPropertySheetPageBase)
    EVT_RADIOBUTTON(wxID_ANY, CMIMEPropSheetFlagsPg::EnableControls) wxEND_EVENT_TABLE()

        CMIMEPropSheetFlagsPg::CMIMEPropSheetFlagsPg(CMIMEPropSheet* sheet)
    : CPropertySheetPageBase(sheet, PSZ_RES_ID), m_pSheet(sheet)
{
    const VDB::TMIMERecord& record = *sheet->GetMIMERecord();
    m_bKeyword = record.IsKeyword();
    m_bWriteable = record.IsWriteable();
    m_bAutoLock = record.IsAutoLock();
    m_bRestoreTime = record.RestoreModificationTime();
    m_bHeadOnly = record.StoreHeadRevOnly();
    m_bDisableBOM = record.IsDisableBOM();
    m_bDisableLineEndings = record.IsDisableLineEndings();
    m_bBinary = record.IsBinary();
    m_bSymbolic = record.IsSymbolicLink();
    // The record is asked only about binary and symbolic link, so text is derived as being neither
    // of them.
    m_bText = !m_bBinary && !m_bSymbolic;
    m_bOwnerExec = record.IsOwnerExec();
    m_bGroupExec = record.IsGroupExec();
    m_bWorldExec = record.IsWorldExec();
    m_bForce = record.IsForceType();
}

void CMIMEPropSheetFlagsPg::OnCreateControls()
{
    // Pairs each control with the page member it shows. The validators keep the addresses of these
    // members and write to them on transfer; a control missing from the resource is skipped and
    // its member keeps the value read from the record.
    const std::pair<const char*, bool*> bound[] = {
        {"rdoText", &m_bText},
        {"rdoBinary", &m_bBinary},
        {"rdoSymbolic", &m_bSymbolic},
        {"chkEnableKeyword", &m_bKeyword},
        {"chkDisableBOM", &m_bDisableBOM},
        {"chkDisableLineEndings", &m_bDisableLineEndings},
        {"chkOwnerExec", &m_bOwnerExec},
        {"chkGroupExec", &m_bGroupExec},
        {"chkWorldExec", &m_bWorldExec},
        {"chkWriteable", &m_bWriteable},
        {"chkAutoLock", &m_bAutoLock},
        {"chkRestore", &m_bRestoreTime},
        {"chkForce", &m_bForce},
        {"chkOnlyHead", &m_bHeadOnly},
    };
    for (const auto& [name, flag] : bound)
        if (wxWindow* control = FindWindow(XRCID(name)))
            control->SetValidator(wxGenericValidator(flag));
    m_pKeyword = Find<wxCheckBox>(this, "chkEnableKeyword");
    m_pDisableBOM = Find<wxCheckBox>(this, "chkDisableBOM");
    m_pDisableLineEndings = Find<wxCheckBox>(this, "chkDisableLineEndings");
    m_pEncoding = Find<wxComboBox>(this, "cmbEncoding");
    m_pOwnerExec = Find<wxCheckBox>(this, "chkOwnerExec");
    m_pGroupExec = Find<wxCheckBox>(this, "chkGroupExec");
    m_pWorldExec = Find<wxCheckBox>(this, "chkWorldExec");
    const unsigned int encoding = m_pSheet->GetMIMERecord()->GetEncodingType();
    // An encoding that is not in the table falls back to row 0. UTF8, for example, is found at row
    // 2, and the validator then selects that entry.
    m_nEncodingRow = 0;
    for (int i = 0; s_atEncodings[i].m_pszLabel; ++i)
    {
        // Only filling the control depends on its presence. The row is worked out either way, so
        // GetEncoding() still gives the record's encoding without it.
        if (m_pEncoding)
            m_pEncoding->Append(s_atEncodings[i].m_pszLabel);
        if (s_atEncodings[i].m_nEncoding == encoding)
            m_nEncodingRow = i;
    }
    if (m_pEncoding)
        m_pEncoding->SetValidator(wxGenericValidator(&m_nEncodingRow));
    ApplyRules();
}

// Sets what can be changed from the kind of file and the create flag. The kind, the encoding and
// the byte-order-mark choice are fixed once a type exists, while keywords and line endings stay
// open for any text type. It reads m_bText, so the members must be up to date when it is called.
void CMIMEPropSheetFlagsPg::ApplyRules()
{
    const bool create = m_pSheet->IsCreate();
    for (const char* name : {"rdoText", "rdoBinary", "rdoSymbolic"})
        if (wxWindow* radio = FindWindow(XRCID(name)))
            radio->Enable(create);
    if (m_pKeyword)
        m_pKeyword->Enable(m_bText);
    if (m_pDisableLineEndings)
        m_pDisableLineEndings->Enable(m_bText);
    if (m_pDisableBOM)
        m_pDisableBOM->Enable(m_bText && create);
    if (m_pEncoding)
        m_pEncoding->Enable(m_bText && create);
    // A type that detects its encoding offers no encoding and no byte-order-mark choice.
    const bool detect = m_pSheet->GetMIMERecord()->GetEncodingType() == VFH::ENC_DETECT;
    for (const char* name : {"stcEncoding", "cmbEncoding", "chkDisableBOM"})
        if (wxWindow* control = FindWindow(XRCID(name)))
            control->Show(!detect);
    Layout();
}

void CMIMEPropSheetFlagsPg::EnableControls(wxCommandEvent& event)
{
    event.Skip();
    // Must come before ApplyRules(), which would otherwise see the previous kind. After a switch
    // from text to binary, m_bText becomes false here and the text-only controls are then
    // disabled.
    TransferDataFromWindow();
    ApplyRules();
}

unsigned int CMIMEPropSheetFlagsPg::GetEncoding() const
{
    // The last entry only ends the table and is not a choice: six entries give rows 0 to 4. A row
    // outside them, such as -1 for no selection, yields the first encoding.
    const int rows = static_cast<int>(std::size(s_atEncodings)) - 1;
    if (m_nEncodingRow < 0 || m_nEncodingRow >= rows)
        return s_atEncodings[0].m_nEncoding;
    return s_atEncodings[m_nEncodingRow].m_nEncoding;
}

// Writes the page's members into the record without any check, so it cannot refuse the OK.
bool CMIMEPropSheetFlagsPg::OnOk()
{
    VDB::TMIMERecord& record = *m_pSheet->GetMIMERecord();
    // A disabled box keeps its tick, so the text-only flags are combined with m_bText; a keyword
    // tick left from before a switch to binary is stored as false. The same holds for the byte
    // order mark and line endings below.
    record.SetKeyword(m_bKeyword && m_bText);
    record.SetWriteable(m_bWriteable);
    record.SetAutoLock(m_bAutoLock);
    record.SetRestoreModificationTime(m_bRestoreTime);
    record.SetForceType(m_bForce);
    record.SetStoreHeadRevOnly(m_bHeadOnly);
    // The chosen encoding counts for text only. The binary kind is recorded through ENC_BINARY, as
    // there is no separate flag for it here, and a symbolic link gets ENC_SYSTEM along with its
    // own flag below.
    record.SetEncodingType(m_bText ? GetEncoding()
                                   : (m_bBinary ? VFH::ENC_BINARY : VFH::ENC_SYSTEM));
    record.SetOwnerExec(m_bOwnerExec);
    record.SetGroupExec(m_bGroupExec);
    record.SetWorldExec(m_bWorldExec);
    record.SetDisableBOM(m_bDisableBOM && m_bText);
    record.SetDisableLineEndings(m_bDisableLineEndings && m_bText);
    record.SetSymbolicLink(m_bSymbolic);
    return true;
}

} // namespace TARNIX::VWX
