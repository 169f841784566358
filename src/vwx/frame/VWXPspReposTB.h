#pragma once

// The small tool bar at the top of a split perspective: the server and repository it works
// on (" server/repository"), an icon of the connection state, a tool tip with the whole
// context (server and state, user, repository and, for a workspace, its stream, name and
// folder), the connect/disconnect tool 20114 and the select-repository tool 20122. The tools
// send their commands through the normal routing; the perspective handles them.

#include "vcm/VCMString.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <wx/toolbar.h>

class wxStaticBitmap;
class wxStaticText;

namespace TARNIX::VWX
{

class CPspReposTB : public wxToolBar
{
public:
    static constexpr int CONNECTED_IMAGE = 61;    // the connected icon; the connect tool's
    static constexpr int SELECT_REPOS_IMAGE = 62; // the select-repository tool
    static constexpr int OFFLINE_IMAGE = 68;      // the offline icon; the disconnect tool's

    explicit CPspReposTB(wxWindow* parent);

    // Stores both and brings caption, icon, tool tip and the connect tool up to date; with
    // no repository context only icon and caption are hidden.
    void Populate(CReposNodePtr repos, CMappingFolderNodePtr workspace);

    wxStaticBitmap* GetStatusIcon() const { return m_pStatusIcon; }
    wxStaticText* GetStatusLabel() const { return m_pStatusLabel; }
    // The image the status icon shows now.
    int GetStatusImage() const { return m_nStatusImage; }
    // The image the connect tool shows now.
    int GetConnectImage() const { return m_nConnectImage; }

    // The context tool tip (line break "\n").
    static VCM::CString FormatToolTip(const VCM::CString& server, bool connected,
                                      const VCM::CString& user, const VCM::CString& repos,
                                      const CMappingFolderNodePtr& workspace);

private:
    CReposNodePtr m_oRepos;                  // repository of the perspective
    CMappingFolderNodePtr m_oWorkspace;      // workspace; empty when not about one
    wxStaticBitmap* m_pStatusIcon = nullptr; // control of the bar
    wxStaticText* m_pStatusLabel = nullptr;  // control of the bar
    int m_nStatusImage = CONNECTED_IMAGE;    // tool-bar image on the icon
    int m_nConnectImage = CONNECTED_IMAGE;   // tool-bar image on tool 20114
};

} // namespace TARNIX::VWX
