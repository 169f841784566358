#pragma once

// The shared-folder wizard: it assembles the record of a new shared folder (the destination
// stream and folder, the stream and folder shared) or the new source of an existing one. It
// sends nothing; its callers create or update what GetComponent gives.
//
// Pages: adding, "Select Folder" (the folder to share, CStreamComponentWizSrcStreamPg) then
// "Select Folder" (where it goes, CStreamComponentWizDstFolderPg, which may add new folders to
// its tree; they reach the server as the shared folder's path); updating, the first page
// alone, finished with OK. Settings key "WizComponent".

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vro/VROComponentEnum.h"
#include "vwx/dialogs/VWXWizard.h"

#include <vector>

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CStreamComponentWizSrcStreamPg;
class CStreamComponentWizDstFolderPg;
class CStreamFolderTreeCtrl;
class CStreamSelectionPanel;

class CStreamComponentWizard : public CWizard
{
public:
    enum class TMode
    {
        ADD,           // to a stream, the folder chosen on the destination page
        ADD_TO_FOLDER, // into a given folder: a new folder below it is asked for at once
        UPDATE,        // a new source for an existing shared folder
    };

    CStreamComponentWizard(wxWindow* parent, CReposNodeFactory* factory,
                           const unsigned int& dstStreamID);
    CStreamComponentWizard(wxWindow* parent, CReposNodeFactory* factory,
                           const unsigned int& dstStreamID, const VCM::CFilePath& dstFolderPath);
    CStreamComponentWizard(wxWindow* parent, CReposNodeFactory* factory,
                           const VRO::TComponent& existing);
    ~CStreamComponentWizard() override;

    // True when the user finished the wizard.
    using CWizard::Run;
    bool Run();
    void GetComponent(VRO::TComponent& out) const { out = m_tRecord; }
    bool OnFinished() override;

    TMode GetMode() const { return m_eMode; }
    VRO::CReposViewProxy* GetReposProxy() const;
    CReposNodeFactory* GetFactory() const { return m_pFactory; }
    unsigned int GetDstStreamID() const { return m_tRecord.StreamID; }
    const VCM::CFilePath& GetDstFolderPath() const { return m_tRecord.FolderPath; }
    const VRO::TComponent& GetRecord() const { return m_tRecord; }
    unsigned int GetSrcStreamID() const;
    VCM::CString GetDstStreamPath() const;
    // What the source page has selected, as its panel names it; empty without the page.
    VCM::CString GetDefaultDstFolderName() const;
    CStreamComponentWizSrcStreamPg* GetSrcPage() const { return m_pSrc; }
    CStreamComponentWizDstFolderPg* GetDstPage() const { return m_pDst; }

private:
    // Adding into a stream a feature owns: the warning that such a shared folder is not merged
    // back with the feature.
    void WarnOfFeatureDestination() const;

    TMode m_eMode;
    CReposNodeFactory* m_pFactory;                    // not owned
    VRO::TComponent m_tRecord;                        // being assembled
    CStreamComponentWizSrcStreamPg* m_pSrc = nullptr; // made on the first Run; a child window
    CStreamComponentWizDstFolderPg* m_pDst = nullptr; // adding only
};

class CStreamComponentWizSrcStreamPg : public CWizardPage
{
public:
    explicit CStreamComponentWizSrcStreamPg(CStreamComponentWizard* wizard);

    void OnCreateControls() override;
    bool OnExit(CWizard::TDirection direction) override;

    unsigned int GetStreamID() const { return m_nStreamID; }
    const VCM::CFilePath& GetFolderPath() const { return m_oFolderPath; }
    CStreamSelectionPanel* GetPanel() const { return m_pPanel; }

private:
    CStreamComponentWizard* m_pComponentWizard;
    unsigned int m_nStreamID; // the stream shared
    unsigned int m_nFolderID = 0;
    VCM::CFilePath m_oFolderPath; // its folder; empty: the stream's top
    CStreamSelectionPanel* m_pPanel = nullptr;
};

class CStreamComponentWizDstFolderPg : public CWizardPage
{
public:
    explicit CStreamComponentWizDstFolderPg(CStreamComponentWizard* wizard);

    void OnCreateControls() override;
    bool OnExit(CWizard::TDirection direction) override;
    // Asks for the name of a new folder below the selected one and adds it to the tree.
    void DoNew();
    // The checks of a new folder's name, in order; false keeps the prompt.
    bool IsValidFolderName(const VCM::CString& name);

    const VCM::CFilePath& GetFolderPath() const { return m_oFolderPath; }
    CStreamFolderTreeCtrl* GetTree() const { return m_pTree; }

private:
    void OnNew(wxCommandEvent& event);
    // The names of the folders in a folder of the destination stream; false when there is no
    // listing (offline, refused). `files` gets the count of files.
    bool ListFolder(const VCM::CFilePath& folder, std::vector<VCM::CString>& names,
                    unsigned int& files);

    CStreamComponentWizard* m_pComponentWizard;
    VCM::CFilePath m_oFolderPath; // where the shared folder goes
    CStreamFolderTreeCtrl* m_pTree = nullptr;
};

} // namespace TARNIX::VWX
