#pragma once

// The "Projects" tab of the stream pickers: the repository's project items as a tree (a
// project shown as its back-log when asked), from which the user picks an item, or a stream
// or folder below one. The display flags decide which kinds show and which may be chosen; a
// refused choice is explained. A stream or an item given is found by opening the item's
// ancestors.

#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXStreamSelectionTree.h"

namespace TARNIX::VWX
{

class CProjectTreeCtrl : public CStreamSelectionTree
{
public:
    CProjectTreeCtrl(wxWindow* parent, CPerspectivePtr perspective, CReposNodeFactory* factory,
                     unsigned int flags);
    ~CProjectTreeCtrl() override;

    static VCM::CString GetTitle() { return L"Projects"; }

    CStreamTypeNodePtr GetSelectedStreamTypeNode();
    // The project item a node stands for: a back-log its project, an item node itself.
    CStreamTypeNodePtr GetStreamTypeNode(CNodePtr node);
    // Whether the item may be chosen under the flags; else the reason.
    bool ValidateSelection(const VRO::TStreamData& item, VCM::CString& message) const;

    VCM::CString GetTreeTxt(CNodePtr parent, CNodePtr node) override;
    bool DisplayNodeType(CNodePtr node) override;
    using CStreamSelectionTree::SetSelection;
    bool SetSelection(const unsigned int& streamID, const VCM::CFilePath& path) override;
    bool SetSelection(const VRO::TStreamData& item, const VCM::CFilePath& path) override;
    bool GetSelection(VCM::CFilePath& streamPath, VCM::CString& name, VCM::CFilePath& folderPath,
                      bool showMessages, VCM::CString& text, bool flag) override;
    VCM::CString GetSelectedDisplayName() override;
    unsigned int GetSelectedStreamID() override;
    bool GetSelectedStream(unsigned int& streamID, unsigned int& itemID, unsigned int& folderID,
                           VCM::CFilePath& folderPath) override;
    bool GetSelectedData(VRO::TStreamData& item, bool showMessages) override;
    bool IsValidParent(const VRO::TStreamData& item, bool showMessages) override;

private:
    // Shows the warning box.
    void Warn(const VCM::CString& text);
};

// Registers the Projects tab with the stream pickers.
void InstallProjectTreePicker(CServices& services);

} // namespace TARNIX::VWX
