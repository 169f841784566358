/*
 * Fills a checklist with the caller's paths and lets the client options' filters decide which
 * lines start ticked. The constructor builds the list and, in the same order, an array of the
 * paths prepared for matching, so index i means the same path in both. ImplementFilters relies on
 * that pairing; it runs once during construction and again after each press of the Filter button.
 * The caller reads the result line by line through IncludeFile.
 */
#include "vwxworkspace/VWXFileSelectionDlg.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMFileUtils.h"
#include "vro/VROOptionsConfig.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/sizer.h>

namespace TARNIX::VWX
{

namespace
{
// Returns the registered slot itself, by reference, so each call sees its present content. An
// empty function means that there is no sheet to open.
CFileSelectionDlg::TFilterSheetOpener& FilterSheetOpener()
{
    return Services().Get<CFileSelectionDlgOpeners>().m_fFilterSheet;
}

constexpr int ID_FILTER = 5110;

// The filters of the client options, prepared as case-sensitive patterns.
VCM::CArray<VCM::CFilePath> Filters(bool include)
{
    VCM::CArray<VCM::CFilePath> read, out;
    VRO::COptionsConfig().GetConsistencyFilters(static_cast<uint32_t>(-1), include, read);
    for (int i = 0; i < read.GetCount(); ++i)
        out.Add(read[i].InitPatternForMatchWild(true));
    return out;
}

// False for an empty pattern list, which is why IncludeFile has to test for "no includes" on its
// own.
bool MatchesAny(const VCM::CFilePath& path, const VCM::CArray<VCM::CFilePath>& patterns)
{
    for (int i = 0; i < patterns.GetCount(); ++i)
        if (VCM::MatchWild(patterns[i], path, false))
            return true;
    return false;
}
} // namespace

CFileSelectionDlg::CFileSelectionDlg(wxWindow* parent, const VCM::CArray<VCM::CFilePath>& paths,
                                     const VCM::CString& title)
    : CDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(600, 350),
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox")
{
    m_pList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                 wxLB_MULTIPLE | wxLB_HSCROLL);
    for (int i = 0; i < paths.GetCount(); ++i)
    {
        m_pList->Append(paths[i].GeneratePath());
        m_aMatchPaths.Add(paths[i].InitFileForMatchWild(true));
    }
    // Needs the list and m_aMatchPaths complete, since it walks the array and ticks the line of
    // the same index.
    ImplementFilters();

    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(m_pList, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* filter = new wxButton(this, ID_FILTER, L"&Filter...");
    filter->Enable(static_cast<bool>(FilterSheetOpener()));
    auto* ok = new wxButton(this, wxID_OK, L"&OK");
    buttons->Add(filter, 0, wxRIGHT, 10);
    buttons->Add(ok, 0, wxRIGHT, 10);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0);
    inner->Add(buttons, 0, wxALIGN_CENTER | wxTOP, 10);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, 1, wxEXPAND | wxALL, 10);
    SetSizer(outer);
    ok->SetDefault();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, wxID_OK);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            // Tested again here because calling an empty std::function throws. The opener returns
            // nothing, so the lines are ticked anew however the sheet was closed.
            if (FilterSheetOpener())
                FilterSheetOpener()(this);
            ImplementFilters();
        },
        ID_FILTER);
    CentreOnParent();
    m_pList->SetFocus();
}

CFileSelectionDlg::~CFileSelectionDlg() = default;

bool CFileSelectionDlg::IncludeFile(int index) const
{
    // The range is tested before the cast: an index of -1 would otherwise become a huge unsigned
    // one.
    return index >= 0 && index < static_cast<int>(m_pList->GetCount()) &&
           m_pList->IsChecked(static_cast<unsigned int>(index));
}

bool CFileSelectionDlg::IncludeFile(const VCM::CFilePath& path,
                                    const VCM::CArray<VCM::CFilePath>& includes,
                                    const VCM::CArray<VCM::CFilePath>& excludes)
{
    // Excludes are asked first, so they win. With exclude *.obj and no includes, a.obj is left out
    // and a.cpp is in; adding include *.cpp leaves a.h out too.
    if (MatchesAny(path, excludes))
        return false;
    return includes.GetCount() == 0 || MatchesAny(path, includes);
}

void CFileSelectionDlg::ImplementFilters()
{
    const VCM::CArray<VCM::CFilePath> includes = Filters(true), excludes = Filters(false);
    for (int i = 0; i < m_aMatchPaths.GetCount(); ++i)
        m_pList->Check(static_cast<unsigned int>(i),
                       IncludeFile(m_aMatchPaths[i], includes, excludes));
}

} // namespace TARNIX::VWX
