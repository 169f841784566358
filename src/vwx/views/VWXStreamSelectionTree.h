#pragma once

// The node-based picker: a tree view of the repository's own nodes (the Streams node, streams
// and stream folders, folders and files inside streams) that hides every node the display
// flags do not ask for. It expands lazily and shares the node caches of the rest of the
// program. Abstract: the stream-ID and project-item forms of SetSelection belong to the
// subclass that knows its root (the Streams tab of the selection panel, the project tree).
//
// Which nodes show (DisplayNodeType): the Streams node and stream folders always; streams with
// SEL_STREAMS; folders inside streams with SEL_FOLDERS; files with SEL_SOLUTIONS when their
// name is longer than four characters and ends in ".sln" (case-sensitive). A solution picker
// walks the nodes' own children, so that files, which a tree leaves out, are reached.
//
// SEL_SHOW_ROOT shows the root item; SEL_READ_ONLY makes the tree read-only.

#include "vwx/views/VWXStreamSelectionInterface.h"
#include "vwx/views/VWXTreeView.h"

namespace TARNIX::VWX
{

class CStreamSelectionTree : public CTreeView, public CStreamSelectionInterface
{
public:
    // The warnings the tree shows (centred warning box, OK).
    static const wchar_t* const PSZ_SELECT_STREAM;  // "You must select a stream for this operation"
    static const wchar_t* const PSZ_WHICH_SOLUTION; // two solutions at a stream's top
    static const wchar_t* const PSZ_SELECT_SOLUTION; // no solution chosen

    CStreamSelectionTree(wxWindow* parent, CPerspectivePtr perspective, CNodePtr root,
                         CReposNodeFactory* factory, unsigned int flags);
    ~CStreamSelectionTree() override;

    // A picker only chooses: selecting or activating a node opens no window of it.
    void OpenWindow(CNodePtr, int) override {}
    bool GetFirstChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie) override;
    bool GetNextChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie) override;

    using CStreamSelectionInterface::SetSelection;
    bool Initialise() override;
    using CTreeView::GetSelection; // the tree's selected item stays callable
    bool GetSelection(VCM::CFilePath& streamPath, VCM::CString& streamName,
                      VCM::CFilePath& folderPath, bool warn, VCM::CString& fileName,
                      bool ignoreSolutions) override;
    VCM::CString GetSelectedDisplayName() override;
    unsigned int GetSelectedStreamID() override;
    bool GetSelectedStream(unsigned int& streamID, unsigned int& itemID, unsigned int& folderID,
                           VCM::CFilePath& folderPath) override;
    bool RefreshSelectedNode(int depth) override;
    wxWindow* GetPickerWindow() override { return this; }
    // Whether the node is shown (table above).
    virtual bool DisplayNodeType(CNodePtr node);

    // Opens the tree from `node` down the path, names compared exactly, and leaves `node` at
    // the deepest node reached; true when every item of the path was matched.
    bool SelectFolderPath(CNodePtr& node, const VCM::CFilePath& path);

    // Whether a file name names a solution: longer than ".sln" and ending in it exactly.
    static bool IsSolutionName(const VCM::CString& name);
    // The tree style of the flags.
    static long TreeStyle(unsigned int flags);

protected:
    // Shows the warning when asked to; false in every case.
    static bool Refuse(bool warn, const wchar_t* text);
};

} // namespace TARNIX::VWX
