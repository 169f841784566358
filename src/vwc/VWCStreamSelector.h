#pragma once

// The side selector: a stream (or a folder of it, or a project item with a stream) in the
// stream selection panel, and its latest state or a changeset, typed or picked. OK reports the
// choice as a header string (GetStream) for a compare side, or as numbers
// (GetSelectedStreamInfo) for the synchronisation of a stream.
//
// The changeset button picks through the stream changeset picker (VWXChangesetPicker.h);
// without one the button stays disabled and the changeset is typed.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXPropertySheet.h"

#include <functional>

namespace TARNIX::VRO
{
class CReposViewProxy;
}
namespace TARNIX::VWX
{
class CReposNodeFactory;
class IStreamSelectionPanel;
} // namespace TARNIX::VWX

namespace TARNIX::VWC
{

class CStreamSelectorMainPg;

class CStreamSelector : public VWX::CPropertySheetBase
{
public:
    // The three values are the caller's, read and written by the page; they outlive the sheet.
    CStreamSelector(wxWindow* parent, VWX::CReposNodeFactory* factory, VCM::CFilePath& streamPath,
                    VCM::CFilePath& folderPath, VCM::CString& changeset, bool showProjects);

    bool OnOk() override;
    // The header string; meaningful after OK.
    VCM::CString GetStream() const { return m_strSelection; }
    bool GetSelectedStreamInfo(unsigned int& streamID, unsigned int& folderID,
                               VCM::CFilePath& folderPath, bool& useLatest,
                               VCM::CString& changeset);
    bool ShowProjects() const { return m_bShowProjects; }
    VWX::CReposNodeFactory* GetReposNodeFactory() const { return m_pFactory; }
    CStreamSelectorMainPg* GetMainPage() const { return m_pMainPg; }

    static constexpr const wchar_t* NO_CHANGESET = L"The selected changeset does not exist.";

private:
    CStreamSelectorMainPg* m_pMainPg = nullptr;
    VWX::CReposNodeFactory* m_pFactory;
    VCM::CString m_strSelection;
    bool m_bShowProjects;
};

class CStreamSelectorMainPg : public VWX::CPropertySheetPageBase
{
public:
    CStreamSelectorMainPg(CStreamSelector* sheet, VCM::CFilePath& streamPath,
                          VCM::CFilePath& folderPath, VCM::CString& changeset);

    using VWX::CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    void InitialiseResources();
    bool GetSelectionString(VCM::CString& text);
    bool GetSelectedStreamInfo(unsigned int& streamID, unsigned int& folderID,
                               VCM::CFilePath& folderPath, bool& useLatest,
                               VCM::CString& changeset);
    bool UseLatestChangeset() const;
    void RadioSwitch(bool latest);
    VWX::IStreamSelectionPanel* GetPanel() const { return m_pPanel; }

private:
    void OnLatestChange(wxCommandEvent& event);
    void OnSelectChange(wxCommandEvent& event);
    void OnSelectChangeButton(wxCommandEvent& event);
    // The selection's text looked up on the server: 1 found, 0 not, -1 the changeset is not
    // among the stream's (the user is told by the caller, once the wait is over).
    int LookUpSelection(VCM::CString& text);

    CStreamSelector* m_pSheet;
    VWX::IStreamSelectionPanel* m_pPanel = nullptr;
    VCM::CFilePath* m_pStreamPath;
    VCM::CFilePath* m_pFolderPath;
    VCM::CString* m_pChangeset;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWC
