#pragma once

// The stream pickers as every family sees them: the selection panel of tabs (Projects, My
// Tasks, Streams), the folder tree of one stream (as the server has it, or as a workspace has
// it on disk), and the two modal dialogs around them. The stream browser's family registers
// the makers and dialog openers at start-up; the projects family registers the makers of the
// panel's Projects and My Tasks tabs. Without a maker the maker functions give null (the
// caller goes without the picker) and the dialogs answer Cancel.
//
// Folder paths of the folder tree are one form in both variants: the folder's names from the
// stream's top down, joined by "/" ("a", "a/b"); the empty path stands for the stream's top.

#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/views/VWXStreamSelectionInterface.h"

#include <functional>

class wxWindow;

namespace TARNIX::VCM
{
class CFilePath;
}
namespace TARNIX::VRO
{
class CReposViewProxy;
}
namespace TARNIX::VRW
{
class CWorkspacePtr;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

// The selection panel: a picker that forwards every question to the picker of its current tab
// and offers every selection to its tabs in turn.
class IStreamSelectionPanel : public CStreamSelectionInterface
{
public:
    using CStreamSelectionInterface::CStreamSelectionInterface;
    using CStreamSelectionInterface::GetSelectedStream;

    // The repository path of the choice: of a stream, its path; of a project item, the path
    // of the stream it (or its nearest ancestor owning one) is linked to. Empty for none.
    virtual VCM::CString GetSelectedStreamPath() = 0;
    // The chosen stream and project item alone.
    bool GetSelectedStream(unsigned int& streamID, unsigned int& itemID);
    // Whether the panel holds the tab (its index -1 when not).
    virtual int GetProjectsTab() const = 0;
    virtual int GetMyTasksTab() const = 0;
    virtual int GetStreamsTab() const = 0;
};

// The folders of one stream as a tree; the root item stands for the stream's top folder.
class IStreamFolderTree
{
public:
    virtual ~IStreamFolderTree();

    virtual wxWindow* GetTreeWindow() = 0;
    // Rebuilds the tree for the stream: the root titled `rootText`, then the first level of
    // folders and the levels down to the folder to select (the one selected now, by its path
    // without regard to case, else `selectPath`); deeper levels are listed as their items
    // expand.
    virtual void RefreshFolders(unsigned int streamID, const VCM::CString& rootText,
                                VCM::CString selectPath) = 0;
    // The selected folder's path; empty for the root or nothing.
    virtual VCM::CString GetSelectedPath() = 0;
    // Whether the selected folder is a shared folder.
    virtual bool IsSelectedItemComponent() = 0;
    // Selects the folder of the path, level by level (names compared exactly); false, with
    // nothing selected anew, when an item names no folder. An empty path selects the root.
    virtual bool SetSelection(const VCM::CFilePath& path) = 0;
};

// The node-less stream tree of wizard pages (streams alone, pages Normal and Hierarchy).
class IStreamTree
{
public:
    virtual ~IStreamTree();

    virtual wxWindow* GetTreeWindow() = 0;
    // The selected stream; 0 without a selection, or for a stream folder.
    virtual unsigned int GetSelectedStreamID() = 0;
    // True when the selection is a stream; else the user is told why not.
    virtual bool ValidateSelection() = 0;
};

struct CStreamPickers
{
    // The selection panel on `parent`.
    using TPanelMaker =
        std::function<IStreamSelectionPanel*(wxWindow* parent, CPerspectivePtr perspective,
                                             CReposNodeFactory* factory, unsigned int flags)>;
    // A tab of the panel made by another family (the project tree, the My Tasks list), on the
    // panel, with its title.
    using TTabMaker = std::function<CStreamSelectionInterface*(
        wxWindow* parent, CReposNodeFactory* factory, unsigned int flags, VCM::CString& title)>;
    // The folder tree of a stream on the server / of a workspace on disk.
    using TReposFolderTreeMaker = std::function<IStreamFolderTree*(
        wxWindow* parent, VRO::CReposViewProxy* repository, bool enabled, bool readOnly)>;
    using TWorkspaceFolderTreeMaker = std::function<IStreamFolderTree*(
        wxWindow* parent, const VRW::CWorkspacePtr& workspace, bool enabled, bool readOnly)>;
    // The stream selection dialog: its modal result (5100 OK, 5101 Cancel); on OK `streamID`
    // is the chosen stream (in: the one selected first, 0 for none).
    using TStreamDialog =
        std::function<int(wxWindow* parent, CReposNodeFactory* factory, unsigned int& streamID)>;
    // The stream folder selection dialog: its modal result; on OK `folderPath` is the chosen
    // folder (empty for the stream's top).
    using TFolderDialog =
        std::function<int(wxWindow* parent, VRO::CReposViewProxy* repository, unsigned int streamID,
                          const VCM::CString& rootText, VCM::CString& folderPath)>;

    // The stream tree on `parent`, over the repository's stream list, with the tree style and
    // the stream of streamID selected (0: none).
    using TStreamTreeMaker = std::function<IStreamTree*(
        wxWindow* parent, VRO::CReposViewProxy* repository, long style, unsigned int streamID)>;

    // The makers the families lend (CStreamPickerMakers).
    static bool HasPanelMaker();
    static bool HasStreamTreeMaker();
    static bool HasDialogs();

    // Null without a maker.
    static IStreamSelectionPanel* MakePanel(wxWindow* parent, CPerspectivePtr perspective,
                                            CReposNodeFactory* factory, unsigned int flags);
    static IStreamTree* MakeStreamTree(wxWindow* parent, VRO::CReposViewProxy* repository,
                                       long style, unsigned int streamID = 0);
    static CStreamSelectionInterface* MakeProjectTab(wxWindow* parent, CReposNodeFactory* factory,
                                                     unsigned int flags, VCM::CString& title);
    static CStreamSelectionInterface* MakeMyTasksTab(wxWindow* parent, CReposNodeFactory* factory,
                                                     unsigned int flags, VCM::CString& title);
    static bool HasProjectTabMaker();
    static bool HasMyTasksTabMaker();
    static IStreamFolderTree* MakeFolderTree(wxWindow* parent, VRO::CReposViewProxy* repository,
                                             bool enabled, bool readOnly);
    static IStreamFolderTree* MakeFolderTree(wxWindow* parent, const VRW::CWorkspacePtr& workspace,
                                             bool enabled, bool readOnly);
    static bool HasFolderTreeMaker();
    // 5101 without the dialog.
    static int RunStreamSelection(wxWindow* parent, CReposNodeFactory* factory,
                                  unsigned int& streamID);
    static int RunStreamFolderSelection(wxWindow* parent, VRO::CReposViewProxy* repository,
                                        unsigned int streamID, const VCM::CString& rootText,
                                        VCM::CString& folderPath);
};

// The makers of CStreamPickers that the families fill in the program's services
// (VWXServices.h); the pickers read the application's.
struct CStreamPickerMakers
{
    void SetFolderTreeMakers(CStreamPickers::TReposFolderTreeMaker repository,
                             CStreamPickers::TWorkspaceFolderTreeMaker workspace);
    void SetDialogs(CStreamPickers::TStreamDialog streams, CStreamPickers::TFolderDialog folders);

    CStreamPickers::TPanelMaker m_fPanel;
    CStreamPickers::TStreamTreeMaker m_fStreamTree;
    CStreamPickers::TTabMaker m_fProjectTab;
    CStreamPickers::TTabMaker m_fMyTasksTab;
    CStreamPickers::TReposFolderTreeMaker m_fReposFolderTree;
    CStreamPickers::TWorkspaceFolderTreeMaker m_fWorkspaceFolderTree;
    CStreamPickers::TStreamDialog m_fStreamDialog;
    CStreamPickers::TFolderDialog m_fFolderDialog;
};

} // namespace TARNIX::VWX
