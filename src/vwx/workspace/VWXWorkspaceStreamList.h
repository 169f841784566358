#pragma once

// The stream list the workspace sheet falls back on while no picker of the stream family is
// registered: the repository's streams as a tree (stream folders too, which are not chosen),
// read from the server when it is filled (and kept: a choice made stays one offline). The
// recommended folder of a stream is the core's (the options' default workspace folder, the
// repository's and the streams' names).

#include "vcm/VCMArray.h"
#include "vro/VROStreamEnum.h"
#include "vwx/views/VWXStreamSelectionInterface.h"

#include <wx/treectrl.h>

#include <map>

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CWorkspaceStreamList : public wxTreeCtrl, public CStreamSelectionInterface
{
public:
    CWorkspaceStreamList(wxWindow* parent, CReposNodeFactory* factory, unsigned int flags);

    wxWindow* GetPickerWindow() override { return this; }
    bool Initialise() override;
    using wxTreeCtrl::GetSelection; // the tree's selected item stays callable
    bool GetSelection(VCM::CFilePath& localFolder, VCM::CString& name, VCM::CFilePath& streamFolder,
                      bool showMessages, VCM::CString& solution, bool noSolution) override;
    VCM::CString GetSelectedDisplayName() override;
    unsigned int GetSelectedStreamID() override;
    bool GetSelectedStream(unsigned int& streamID, unsigned int& itemID, unsigned int& folderID,
                           VCM::CFilePath& folderPath) override;
    bool RefreshSelectedNode(int) override { return false; }
    using CStreamSelectionInterface::SetSelection;
    bool SetSelection(const VRO::TStreamData& item, const VCM::CFilePath& folder) override;
    bool SetSelection(const unsigned int& streamID, const VCM::CFilePath& folder) override;

private:
    void AddChildren(const wxTreeItemId& parent, unsigned int parentID, int depth);
    unsigned int StreamOf(const wxTreeItemId& item) const;

    VRO::CReposViewProxy* m_pRepos;                  // the factory's; not owned
    std::map<unsigned int, VRO::TStream> m_aStreams; // as listed, by ID: choices stay offline
    VCM::CArray<unsigned int> m_aFolders;            // stream folders: listed, never chosen
};

} // namespace TARNIX::VWX
