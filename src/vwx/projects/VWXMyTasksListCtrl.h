#pragma once

// The My Tasks tab of the stream picker: the user's tasks as My Tasks lists them, one of them
// chosen; its stream is the picker's choice and the workspace is proposed in the task item's
// recommended folder, named after the task's stream.

#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXStreamSelectionInterface.h"

namespace TARNIX::VWX
{

class CMyTasksListCtrl : public CListView, public CStreamSelectionInterface
{
public:
    CMyTasksListCtrl(wxWindow* parent, CPerspectivePtr perspective, CReposNodeFactory* factory,
                     unsigned int flags);
    ~CMyTasksListCtrl() override;

    static VCM::CString GetTitle() { return L"My Tasks"; }

    bool Initialise() override;
    using CStreamSelectionInterface::SetSelection;
    bool SetSelection(const unsigned int& streamID, const VCM::CFilePath& folderPath) override;
    bool SetSelection(const VRO::TStreamData& item, const VCM::CFilePath& folderPath) override;
    bool GetSelection(VCM::CFilePath& streamPath, VCM::CString& streamName,
                      VCM::CFilePath& folderPath, bool warn, VCM::CString& fileName,
                      bool ignoreSolutions) override;
    VCM::CString GetSelectedDisplayName() override;
    unsigned int GetSelectedStreamID() override;
    bool GetSelectedStream(unsigned int& streamID, unsigned int& itemID, unsigned int& folderID,
                           VCM::CFilePath& folderPath) override;
    bool IsValidParent(const VRO::TStreamData& item, bool warn) override;
    bool GetSelectedData(VRO::TStreamData& item, bool warn) override;
    bool RefreshSelectedNode(int depth) override;
    wxWindow* GetPickerWindow() override { return this; }

    // The one task chosen; empty (told with `warn`) for none, several or another row.
    CMyTaskNodePtr GetSelectedNode(bool warn);

private:
    // Selects the row of the task; every other row is cleared. False when none matched.
    bool SelectTask(unsigned int taskID);
};

// Registers the list as the picker's My Tasks tab.
void InstallMyTasksPickerTab(CServices& services);

} // namespace TARNIX::VWX
