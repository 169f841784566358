#pragma once

// The Streams tab of the selection panel: the stream selection tree rooted at the repository's
// Streams node. Selecting a stream by ID opens its ancestors on the way, then the folders of
// the path inside it.

#include "vwx/views/VWXStreamSelectionTree.h"

namespace TARNIX::VWX
{

class CStreamAndStreamFolderTreeCtrl : public CStreamSelectionTree
{
public:
    CStreamAndStreamFolderTreeCtrl(wxWindow* parent, CPerspectivePtr perspective,
                                   CReposNodeFactory* factory, unsigned int flags);

    using CStreamSelectionTree::SetSelection;
    // Stream ID 0 clears the selection and answers false. Otherwise the stream's ancestors are
    // expanded, root first, then the stream, then the folders of `folderPath`; the deepest
    // node reached is selected when all matched. A stream not (yet) in the tree, or a folder
    // path that does not exist, answers false without a message; what opened stays open.
    bool SetSelection(const unsigned int& streamID, const VCM::CFilePath& folderPath) override;
    // The item's linked stream (0 when it has none, which clears the selection).
    bool SetSelection(const VRO::TStreamData& item, const VCM::CFilePath& folderPath) override;
};

} // namespace TARNIX::VWX
