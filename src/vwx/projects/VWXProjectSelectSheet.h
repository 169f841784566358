#pragma once

// The small sheet in which the user picks one thing for a project item: its new parent (a
// back-log, version, feature, project folder or version folder), the version it is made from,
// the stream it is linked to or a stream folder. It hosts the stream selection panel with the
// tabs the mode asks for; a double click (or Enter) on a tree item acts as OK, once.

#include "vro/VROStreamData.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/services/VWXServices.h"

class wxTreeEvent;

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CProjectSelectStreamPropSheet;
class IStreamSelectionPanel;

class CProjectSelectStreamPropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CProjectSelectStreamPropSheetGenPg(CProjectSelectStreamPropSheet* sheet);

    bool OnOk() override;
    void OnInitialPageSelection() override;
    bool GetSelectedData(VRO::TStreamData& item);
    // The panel's stream; true when it is not 0.
    bool GetSelectedStream(unsigned int& streamID);
    IStreamSelectionPanel* GetPanel() const { return m_pPanel; }

private:
    CProjectSelectStreamPropSheet* m_pSheet;
    IStreamSelectionPanel* m_pPanel = nullptr; // a child window; null without a panel maker
};

class CProjectSelectStreamPropSheet : public CPropertySheetBase
{
public:
    enum TMode : int
    {
        MODE_PARENT = 0,         // "Select Back-Log, Version or Feature"
        MODE_PROJECT_FOLDER = 1, // "Select Project Folder"
        MODE_VERSION_FOLDER = 2, // "Select Version Folder"
        MODE_PROJECT_ITEM = 3,   // "Select Project Item"
        MODE_VERSION = 4,        // "Select Version"
        MODE_STREAM = 5,         // "Select Stream"
        MODE_STREAM_FOLDER = 6,  // "Select Stream Folder"
    };

    CProjectSelectStreamPropSheet(wxWindow* parent, const VRO::TStreamData& item,
                                  CReposNodeFactory* factory, const TMode& mode);
    ~CProjectSelectStreamPropSheet() override;

    int RunPropertySheet() override;
    bool OnOk() override;

    // The chosen item after OK in modes 0 to 4; the caller's record otherwise.
    VRO::TStreamData GetStreamData() const { return m_tItem; }
    unsigned int GetStreamID() const { return m_nStreamID; }
    TMode GetMode() const { return m_eMode; }
    const VRO::TStreamData& GetItem() const { return m_tItem; }
    CReposNodeFactory* GetReposFactory() const { return m_pFactory; }
    CProjectSelectStreamPropSheetGenPg* GetGenPage() const { return m_pPage; }

    // The panel's display flags of a mode.
    static unsigned int DisplayFlags(TMode mode);

private:
    void OnTreeItemActivated(wxTreeEvent& event);

    CReposNodeFactory* m_pFactory;
    CProjectSelectStreamPropSheetGenPg* m_pPage = nullptr;
    VRO::TStreamData m_tItem;
    TMode m_eMode;
    unsigned int m_nStreamID = 0;
    bool m_bAccepted = false;

    wxDECLARE_EVENT_TABLE();
};

// Registers the sheet as the project items' picker of a new parent.
void InstallProjectSelectSheet(CServices& services);

} // namespace TARNIX::VWX
