#pragma once

// The folders of one stream as a plain tree: as the server has them (repository variant) or
// as a workspace has them on disk (workspace variant). Embedded by the shared-folder wizard's
// destination, the workspace folder dialogs, the file move dialog and the stream folder
// selection dialog (reached through CStreamPickers::MakeFolderTree).
//
// Item paths are the folder names from the stream's top joined by "/" in both variants; the
// root item has no data and stands for the top. A level is listed when its item first
// expands (and on a refresh, the levels down to the folder to select); a listed name that is
// empty, "." or "..", or holds "/", "\" or NUL, is left out. Listings of the repository
// variant run under the connection's cancellable progress.
//
// Images of the main frame's tree image list: 31 the root (repository variant, or a workspace
// that is not usable), 5 the root of a workspace, 20/19 a folder, 102 a shared folder.

#include "vcm/VCMString.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/services/VWXStreamPickers.h"

#include <wx/treectrl.h>

namespace TARNIX::VWX
{

class TStreamFolderItemData : public wxTreeItemData
{
public:
    // The path is `name` below an empty parent path, else parent "/" name.
    TStreamFolderItemData(const VCM::CString& parentPath, const VCM::CString& name, bool shared);

    const VCM::CString& GetPath() const { return m_strPath; }
    bool IsComponent() const { return m_bShared; }
    // The level below was listed.
    bool IsListed() const { return m_bListed; }
    void SetListed() { m_bListed = true; }

private:
    VCM::CString m_strPath; // "a/b"; never empty
    bool m_bShared;         // a shared folder
    bool m_bListed = false; // children added
};

class CStreamFolderTreeCtrl : public wxTreeCtrl, public IStreamFolderTree
{
public:
    static constexpr int MAX_DEPTH = 64; // levels below the root listed at most

    CStreamFolderTreeCtrl(wxWindow* parent, VRO::CReposViewProxy* repository, bool enabled,
                          bool readOnly);
    CStreamFolderTreeCtrl(wxWindow* parent, const VRW::CWorkspacePtr& workspace, bool enabled,
                          bool readOnly);
    ~CStreamFolderTreeCtrl() override;

    wxWindow* GetTreeWindow() override { return this; }
    void RefreshFolders(unsigned int streamID, const VCM::CString& rootText,
                        VCM::CString selectPath) override;
    VCM::CString GetSelectedPath() override;
    bool IsSelectedItemComponent() override;
    bool SetSelection(const VCM::CFilePath& path) override;
    bool IsWorkspaceVariant() const { return m_bWorkspace; }

private:
    void Create(wxWindow* parent);
    // Adds the folders of the item's level (once); returns the child whose path equals
    // `selectPath` without regard to case, or the child on the way to it; invalid for none.
    wxTreeItemId ListLevel(const wxTreeItemId& item, const VCM::CString& selectPath);
    // The child of a listed item on the way to `selectPath`; invalid for none.
    wxTreeItemId ChildOnPath(const wxTreeItemId& item, const VCM::CString& selectPath);
    void OnSelChanging(wxTreeEvent& event);
    void OnItemExpanding(wxTreeEvent& event);

    VRO::CReposViewProxy* m_pRepos = nullptr; // repository variant; not owned
    VRW::CWorkspacePtr m_oWorkspace;          // workspace variant
    bool m_bEnabled;                          // enabled so after each refresh
    bool m_bReadOnly;                         // the user's selection changes are vetoed
    bool m_bWorkspace;                        // the workspace variant
    unsigned int m_nStreamID = 0;             // the stream listed
    int m_nProgrammatic = 0;                  // > 0 while the tree itself selects
    bool m_bRootListed = false;               // the first level was added since the rebuild
};

} // namespace TARNIX::VWX
