#pragma once

// Moving and renaming a stream or stream folder (one server request does both), and the
// question before streams are deleted.
//
// The move dialog stays open through any number of refused attempts: a wrong choice or name,
// a declined question, a request the server refused (told in a box on the dialog, so that the
// user sees why before trying again). It ends with 5100 after a move or rename went through,
// 5101 on Cancel (also when its layout is missing, which it reports).

#include "vcm/VCMString.h"
#include "vro/VROStreamEnum.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXMsgBoxBase.h"

class wxTextCtrl;

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CStreamTreeCtrl;

class CMoveStreamDlg : public CDialog
{
public:
    CMoveStreamDlg(wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& stream);
    ~CMoveStreamDlg() override;

    int ShowModal() override;

    void OnBtnOK(wxCommandEvent& event);
    void OnBtnCancel(wxCommandEvent& event);

    // True when candidate is folder or lies below it. The walk up the parents takes at most as
    // many steps as the list has streams, so parents that loop on the server end it.
    static bool IsParentFolder(unsigned int candidate, unsigned int folder,
                               VRO::CStreamEnum& streams);

    CStreamTreeCtrl* GetTree() const { return m_pTree; }
    wxTextCtrl* GetNameField() const { return m_pName; }

private:
    VRO::CReposViewProxy* m_pRepos; // not owned
    VRO::TStream m_tStream;         // the record as the caller had it
    CStreamTreeCtrl* m_pTree = nullptr;
    wxTextCtrl* m_pName = nullptr; // "edtStreamName"
    bool m_bLoaded = false;        // the layout was there
};

// OK only once "Permanently delete ..." is ticked. An empty name: several streams.
class CDeleteStreamDlg : public CMessageBoxBase
{
public:
    CDeleteStreamDlg(wxWindow* parent, const VCM::CString& name);
};

} // namespace TARNIX::VWX
