#pragma once

// The modal dialogs that ask for one stream (around the selection panel, flags 0xC164) and
// for one folder inside a stream (around the repository folder tree). Layout
// "StreamSelectionDlg" (placeholder "lstStreams", buttons "btnOK", "btnCancel"); placements
// under "StreamSelection" and "StreamFolderSelection". Without the layout ShowModal reports
// it and answers 5101 without showing. OK, Enter and a double click close with 5100 only on
// an accepted choice; Cancel and Escape close with 5101.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXDialog.h"

#include <memory>

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CDlgConfig;
class CReposNodeFactory;
class CStreamSelectionPanel;
class CStreamFolderTreeCtrl;

class CStreamSelectionDlg : public CDialog
{
public:
    static constexpr unsigned int FLAGS = 0xC164;

    CStreamSelectionDlg(wxWindow* parent, CReposNodeFactory* factory, unsigned int streamID);
    ~CStreamSelectionDlg() override;

    int ShowModal() override;
    void OnPreModal() override;
    // The panel's chosen stream; true when it gave one.
    virtual bool OnOk();
    unsigned int GetStreamID() const { return m_nStreamID; }
    CStreamSelectionPanel* GetPanel() const { return m_pPanel; }
    // OK, Enter and a double click: closes with 5100 when OnOk accepts; Cancel, Escape: 5101.
    void OnOkCmd(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

private:
    CStreamSelectionPanel* m_pPanel = nullptr; // child window; null without the layout
    unsigned int m_nStreamID;                  // in: the first selected; out: the chosen
    std::unique_ptr<CDlgConfig> m_pConfig;     // the placement
    bool m_bLoaded = false;                    // the layout loaded
};

class CStreamFolderSelectionDlg : public CDialog
{
public:
    CStreamFolderSelectionDlg(wxWindow* parent, VRO::CReposViewProxy* repository,
                              unsigned int streamID, VCM::CString rootText,
                              VCM::CString folderPath);
    ~CStreamFolderSelectionDlg() override;

    int ShowModal() override;
    void OnPreModal() override;
    // Any item, the root included, is an answer.
    virtual bool OnOk() { return true; }
    // The selected folder; empty for the stream's top.
    VCM::CString GetStreamFolderPath() const;
    CStreamFolderTreeCtrl* GetTree() const { return m_pTree; }
    // OK, Enter and a double click: closes with 5100 when OnOk accepts; Cancel, Escape: 5101.
    void OnOkCmd(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

private:
    CStreamFolderTreeCtrl* m_pTree = nullptr; // child window; null without the layout
    unsigned int m_nStreamID;                 // the stream listed
    VCM::CString m_strRootText;               // the root item's text
    VCM::CString m_strFolderPath;             // the caller's current folder; kept
    std::unique_ptr<CDlgConfig> m_pConfig;    // the placement
    bool m_bLoaded = false;                   // the layout loaded
};

} // namespace TARNIX::VWX
