#pragma once

// The text editor window: the control's tool bar above a text editor control. It answers the
// main window's Edit and File commands for the file, asks to save unsaved changes when it
// closes or before a submit, and forwards find requests to the control.
//
// CTextEditorToolbar carries the control's tools; the commands and update requests that
// reach it go to the handler its owner gives, else to the control.

#include "vcm/VCMEncoding.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"

#include <wx/panel.h>
#include <wx/toolbar.h>

namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VFH
{
class CReadStream;
}
namespace TARNIX::VRM
{
class IConnectionProxyBase;
}
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CMappingNodeFactory;
class CTextEditorCtrl;

class CTextEditorToolbar : public wxToolBar
{
public:
    // handler: where the tools' commands go; null: the control.
    CTextEditorToolbar(wxWindow* parent, CTextEditorCtrl* ctrl, bool bigIcons,
                       wxEvtHandler* handler);

    bool ProcessEvent(wxEvent& event) override;

private:
    CTextEditorCtrl* m_pCtrl; // not owned
    wxEvtHandler* m_pHandler; // not owned; may be null
};

class CTextEditorWnd : public wxPanel
{
public:
    // A local file in an encoding.
    CTextEditorWnd(wxWindow* parent, const VCM::CString& path, VFH::TEncoding encoding,
                   long ctrlStyle, bool editable, bool bigIcons);
    // A workspace file or revision; a symbolic link is never editable.
    CTextEditorWnd(wxWindow* parent, VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream,
                   const VCM::CString& fileName, const VCM::CString& filePath,
                   const VCM::CString& displayName, const VDB::TMIMERecord& type, long ctrlStyle,
                   bool editable, bool bigIcons, VCM::TObjectRef<VRW::CWorkspace> workspace,
                   const VCM::CFilePath& workspacePath, CMappingNodeFactory* factory);
    // A text that can be read, searched and copied, never changed.
    CTextEditorWnd(wxWindow* parent, const VCM::CString& text, long ctrlStyle, bool bigIcons,
                   const VCM::CString& name);

    // Asks to save unsaved changes; false when the user said Yes and the save failed.
    bool CheckForSaves();
    void FindText(const VCM::CString& text, unsigned int line);
    virtual wxWindow* GetWxWnd() { return this; }
    CTextEditorCtrl* GetCtrl() const { return m_pCtrl; }
    CTextEditorToolbar* GetToolbar() const { return m_pToolbar; }

    // The close of the panel, also when its owner hands on its own: asks to save unsaved
    // changes and vetoes the close on Cancel or a failed save when it can.
    void OnCloseWindow(wxCloseEvent& event);

private:
    void Build(long ctrlStyle, bool bigIcons);
    void OnExit(wxCommandEvent& event);

    CTextEditorCtrl* m_pCtrl = nullptr;       // child; destroyed with the panel
    CTextEditorToolbar* m_pToolbar = nullptr; // child; destroyed with the panel

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CTextEditorWnd);
    CTextEditorWnd() {}
};

} // namespace TARNIX::VWX
