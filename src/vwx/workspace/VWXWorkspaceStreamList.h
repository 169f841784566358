#pragma once

// The stream list the workspace sheet falls back on while no picker of the stream family is
// registered: the repository's streams as a tree (stream folders too, which are not chosen),
// read from the server when it is filled (and kept: a choice made stays one offline). The
// recommended folder of a stream is the core's (the options' default workspace folder, the
// repository's and the streams' names).

#include "vcm/VCMArray.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXStreamPicker.h"

#include <wx/treectrl.h>

#include <map>

namespace TARNIX::VWX
{

class CWorkspaceStreamList : public wxTreeCtrl, public IStreamPicker
{
public:
    CWorkspaceStreamList(wxWindow* parent, VRO::CReposViewProxy* repos, unsigned int flags);

    wxWindow* GetWindow() override { return this; }
    bool Initialise() override;
    bool GetSelection(VCM::CFilePath& localFolder, VCM::CString& name, VCM::CFilePath& streamFolder,
                      bool showMessages, VCM::CString& solution, bool noSolution) override;
    unsigned int GetSelectedStreamID() override;
    bool GetSelectedData(VRO::TStreamData& item, bool showMessages) override;
    bool SetSelection(const VRO::TStreamData& item, const VCM::CFilePath& folder) override;
    bool SetSelection(unsigned int streamID, const VCM::CFilePath& folder) override;

private:
    void AddChildren(const wxTreeItemId& parent, unsigned int parentID, int depth);
    unsigned int StreamOf(const wxTreeItemId& item) const;

    VRO::CReposViewProxy* m_pRepos;                  // not owned
    std::map<unsigned int, VRO::TStream> m_aStreams; // as listed, by ID: choices stay offline
    VCM::CArray<unsigned int> m_aFolders;            // stream folders: listed, never chosen
};

} // namespace TARNIX::VWX
