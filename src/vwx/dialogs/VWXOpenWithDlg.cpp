/*
 * Asks which editor opens a workspace file and stores the answer, or returns the OK result without
 * showing anything when an earlier answer still holds. The constructor builds the window from its
 * XRC layout and ties the check boxes to members; ShowModal then finds the file's filter, loads
 * its applications and runs the dialog. The button handlers only move the check box values into
 * the members and end the modal loop, so the settings are written in ShowModal after an OK. The
 * application array and the list box share their order, which lets a list selection serve as an
 * array index.
 */
#include "vwx/dialogs/VWXOpenWithDlg.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMResources.h"

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
const wchar_t* const PSZ_OPEN_WITH_RES = L"OpenWithDlg";
const wchar_t* const PSZ_ALL_FILES = L"AlwaysOpenForAllFiles";

// Looks the slot up in the services at every use instead of keeping a copy, so an opener
// registered later is found. The slot may be empty, and calling an empty std::function throws,
// hence the tests before it is used.
TMIMEAppSheetOpener& AppSheetOpener()
{
    return Services().Get<COpenWithDlgOpeners>().m_fAppSheet;
}
} // namespace

bool COpenWithDlg::HasAppSheetOpener()
{
    return static_cast<bool>(AppSheetOpener());
}

// Both ways of creating the window end with a real dialog; only a layout that loads but fails to
// build leaves the constructor early. In the bare fallback dialog the FindWindow lookups find
// nothing, which is why their results are tested.
COpenWithDlg::COpenWithDlg(wxWindow* parent, const VCM::CString& mimeType,
                           const VCM::CString& fileName)
    : m_strMIMEType(mimeType), m_oFileName(fileName), m_oConfig(L"OpenWithDlg", 0, 0)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (resources->Load(VCM::CResourcePath(PSZ_OPEN_WITH_RES)))
    {
        if (!resources->LoadDialog(this, parent, PSZ_OPEN_WITH_RES))
            return;
    }
    else
        Create(parent, wxID_ANY, L"Open With");
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("chkExtension"))))
    {
        // The layout's label carries a {0} placeholder. For "notes.txt" it is replaced by "txt",
        // since wxFileName gives the extension without its dot.
        wxString label = box->GetLabel();
        label.Replace(L"{0}", GetExtension());
        box->SetLabel(label);
        // The validator keeps the address of the member, which therefore has to live as long as
        // the check box. Values move only when data is transferred to or from the window.
        box->SetValidator(wxGenericValidator(&m_bThisExtension));
    }
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("chkAll"))))
        box->SetValidator(wxGenericValidator(&m_bAllFiles));
    m_pEditors = dynamic_cast<wxListBox*>(FindWindow(XRCID("lstEditors")));
    m_oConfig.Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_SMALL);
    Bind(wxEVT_BUTTON, &COpenWithDlg::OnBrowse, this, XRCID("btnBrowse"));
    Bind(wxEVT_UPDATE_UI, &COpenWithDlg::OnUpdateBrowse, this, XRCID("btnBrowse"));
    Bind(wxEVT_BUTTON, &COpenWithDlg::OnOK, this, XRCID("btnOK"));
    Bind(wxEVT_BUTTON, &COpenWithDlg::OnCancel, this, XRCID("btnCancel"));
    // The buttons carry the layout's own ids: Escape is the Cancel button, as in every dialog.
    if (FindWindow(XRCID("btnCancel")))
        SetEscapeId(XRCID("btnCancel"));
    // A double click on an entry confirms the dialog just as the OK button does.
    Bind(wxEVT_LISTBOX_DCLICK, &COpenWithDlg::OnOK, this);
}

// The body runs while the window still exists, so the configuration object can still be handed the
// window. The layout is unloaded by the same path the constructor loaded it from.
COpenWithDlg::~COpenWithDlg()
{
    m_oConfig.Finalise(static_cast<wxTopLevelWindow*>(this));
    wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_OPEN_WITH_RES));
}

VCM::CString COpenWithDlg::GetExtension() const
{
    return VCM::CString(m_oFileName.GetExt());
}

// The extension is part of the key, so each extension remembers its own answer: "notes.txt" gives
// "txt|AlwaysOpen", and a file without an extension gives "|AlwaysOpen".
VCM::CString COpenWithDlg::GetAlwaysOpenConfig()
{
    VCM::CString key;
    key.Format(L"%s|AlwaysOpen", GetExtension().c_str());
    return key;
}

// Splits the MIME type at its first slash: "text/plain" gives type "text" and subtype "plain",
// while a type without a slash is taken whole with subtype "*". Without withExtension, or for a
// file that has no extension, the extensions are "*".
VRO::TMIMEAppFilter COpenWithDlg::MakeFilter(bool withExtension) const
{
    VRO::TMIMEAppFilter filter;
    const size_t slash = m_strMIMEType.find(L'/');
    filter.m_strType = m_strMIMEType.substr(0, slash);
    filter.m_strSubType = slash == VCM::CString::npos
                              ? VCM::CString(L"*")
                              : VCM::CString(m_strMIMEType.substr(slash + 1));
    const VCM::CString extension = GetExtension();
    filter.m_strExtensions = withExtension && !extension.empty() ? extension : VCM::CString(L"*");
    return filter;
}

// Rebuilds the list from m_aApps in the same order, as ShowModal uses the selected row as an index
// into the array. Clearing also drops the selection.
void COpenWithDlg::PopulateListItems()
{
    if (!m_pEditors)
        return;
    m_pEditors->Clear();
    for (int i = 0; i < m_aApps.GetSize(); ++i)
        m_pEditors->Append(m_aApps[i].m_strName);
}

int COpenWithDlg::ShowModal()
{
    // Asked first because an answer for all files makes the type and the extension irrelevant. The
    // value lands in the member behind the check box.
    if (m_oConfig.Read(PSZ_ALL_FILES, &m_bAllFiles) && m_bAllFiles)
        return wxID_OK;
    {
        VRO::CMIMEAppConfig config;
        // No stored filter applies: one for this file's type and extension, so that nothing
        // unspecified is written.
        if (!config.GetMIMEFilterFromType(m_strMIMEType, m_oFileName.GetFullName(), m_tFilter))
        {
            m_tFilter = MakeFilter(true);
            m_bNewFilter = true;
        }
        // The answer remembered for an extension counts only if the filter found is itself tied to
        // extensions, or if the file has none to tie it to.
        if (m_tFilter.HasExtensions() || GetExtension().empty())
            if (m_oConfig.Read(GetAlwaysOpenConfig(), &m_bThisExtension) && m_bThisExtension)
                return wxID_OK;
        if (m_tFilter.m_strType.empty())
            config.InitialiseEditors(m_tFilter, false);
        VRO::TMIMEApp app;
        // When the filter has no application yet, the editors are initialised and the lookup is
        // tried once more. If that fails too, app is reset to blank, and its empty name keeps the
        // loop below from adding anything.
        if (!config.GetFirstMIMEEditorApp(m_tFilter, app))
        {
            config.InitialiseEditors(m_tFilter, false);
            if (!config.GetFirstMIMEEditorApp(m_tFilter, app))
                app = VRO::TMIMEApp();
        }
        m_aApps.RemoveAll();
        for (bool more = !app.m_strName.empty(); more; more = config.GetNextMIMEApp(app))
            m_aApps.Add(app);
    }
    PopulateListItems();
    const int result = CDialog::ShowModal();
    if (result != wxID_OK)
        return result;
    m_oConfig.Write(PSZ_ALL_FILES, m_bAllFiles);
    m_oConfig.Write(GetAlwaysOpenConfig(), m_bThisExtension);
    const int selected = m_pEditors ? m_pEditors->GetSelection() : wxNOT_FOUND;
    // Row 0 is already first and wxNOT_FOUND is negative, so neither moves anything. Otherwise the
    // chosen application goes to the front: with A, B, C and row 2 selected the order becomes C,
    // A, B. It is copied first because RemoveAt would invalidate a reference.
    if (selected > 0 && selected < m_aApps.GetSize())
    {
        const VRO::TMIMEApp chosen = m_aApps[selected];
        m_aApps.RemoveAt(selected);
        m_aApps.InsertAt(0, chosen);
    }
    VRO::CMIMEAppConfig config;
    if (m_bAllFiles)
    {
        // For all files the choice must not stay with a filter limited to some extensions. The
        // lookup is repeated without a file name to get the type's general filter, and one with
        // "*" is made and added if there is none.
        if (m_tFilter.HasExtensions())
            if (!config.GetMIMEFilterFromType(m_strMIMEType, VCM::CString(), m_tFilter))
            {
                m_tFilter = MakeFilter(false);
                config.AddMIMEFilter(m_tFilter);
            }
    }
    else if (!m_tFilter.HasExtensions())
    {
        // The choice is for this extension only, but the filter found is a general one. It is
        // narrowed to the file's extension and added as a filter of its own, so that the
        // applications are stored under the narrowed filter.
        if (m_tFilter.m_strType.empty())
        {
            const size_t slash = m_strMIMEType.find(L'/');
            m_tFilter.m_strType = m_strMIMEType.substr(0, slash);
            m_tFilter.m_strSubType = L"*";
        }
        m_tFilter.m_strExtensions = GetExtension();
        if (m_tFilter.m_strExtensions.empty())
            m_tFilter.m_strExtensions = L"*";
        config.AddMIMEFilter(m_tFilter);
    }
    else if (m_bNewFilter)
        config.AddMIMEFilter(m_tFilter);
    // Comes last, since the branches above may have replaced or narrowed m_tFilter and the
    // applications are stored under whatever it holds now.
    config.SetEditorApps(m_tFilter, m_aApps);
    return result;
}

// Changes only the array and the list; the new application reaches the settings when ShowModal
// later ends with OK. As refilling leaves no row selected, an application added at the top stays
// first unless the user selects another.
void COpenWithDlg::DoBrowse()
{
    if (!AppSheetOpener())
        return;
    VRO::TMIMEApp app;
    // Presets for the sheet: "%1" as the arguments and a place at the top. The sheet can change
    // both through the references it gets.
    app.m_strArguments = L"%1";
    bool top = true;
    if (AppSheetOpener()(this, app, top) != wxID_OK)
        return;
    if (top)
        m_aApps.InsertAt(0, app);
    else
        m_aApps.Add(app);
    PopulateListItems();
}

void COpenWithDlg::OnBrowse(wxCommandEvent&)
{
    DoBrowse();
}

void COpenWithDlg::OnUpdateBrowse(wxUpdateUIEvent& event)
{
    event.Enable(static_cast<bool>(AppSheetOpener()));
}

void COpenWithDlg::OnOK(wxCommandEvent&)
{
    TransferDataFromWindow();
    EndModal(wxID_OK);
}

// The check box values are fetched here too, but ShowModal returns before its writes for any
// result other than OK, so they stay in this object.
void COpenWithDlg::OnCancel(wxCommandEvent&)
{
    TransferDataFromWindow();
    EndModal(wxID_CANCEL);
}

} // namespace TARNIX::VWX
