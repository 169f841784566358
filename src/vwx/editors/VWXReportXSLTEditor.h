#pragma once

// The editor of a report's stylesheet on the server (its XSLT, or its intermediary XSLT): a
// modal dialog with the text editor's tool bar over the text, highlighted as XML, line ends LF.
// The text is read once when the dialog opens and written back whole on Save (the tool bar's
// Save or Ctrl+S); closing with unsaved changes asks whether to save them. A stylesheet that
// could not be read is shown read-only with a notice and is never written: an empty text
// saved would replace the real stylesheet.

#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwxeditors/VWXTextEditorCtrl.h"

class wxCloseEvent;
class wxKeyEvent;
class wxStaticText;

namespace TARNIX::VRO
{
class CReposViewProxy;
struct TReport;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CTextEditorToolbar;

class CReportXSLTEditorWnd : public CTextEditorCtrl
{
public:
    // The proxy and the report are not owned and outlive the window.
    CReportXSLTEditorWnd(wxWindow* parent, VRO::CReposViewProxy* proxy, const VRO::TReport& report,
                         bool editable, bool intermediary);
    ~CReportXSLTEditorWnd() override;

    // Sends the whole text; false, with "Failed to save report XSLT" shown, when it was not
    // stored (or when the stylesheet was never read). The text stays modified then.
    bool SaveFile();
    // The text shown is the server's stylesheet.
    bool IsLoaded() const { return m_bLoaded; }

private:
    void Load(bool editable);
    void OnSaveCommand(wxCommandEvent& event);

    VRO::CReposViewProxy* m_pProxy; // not owned
    const VRO::TReport* m_pReport;  // the caller's record; not owned
    bool m_bIntermediary;           // which of the report's two stylesheets
    bool m_bLoaded = false;         // read from the server
};

class CReportXSLTEditor : public CDialog
{
public:
    CReportXSLTEditor(wxWindow* parent, VRO::CReposViewProxy* proxy, const VRO::TReport& report,
                      bool editable, bool largeToolbar, bool intermediary);
    ~CReportXSLTEditor() override;

    CReportXSLTEditorWnd* GetEditor() const { return m_pEditor; }
    CTextEditorToolbar* GetToolbar() const { return m_pToolbar; }
    // Empty unless the stylesheet could not be read.
    wxString GetNotice() const;

private:
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    CReportXSLTEditorWnd* m_pEditor = nullptr; // child
    CTextEditorToolbar* m_pToolbar = nullptr;  // child
    wxStaticText* m_pNotice = nullptr;         // child; hidden while the text was read
    CDlgConfig m_oConfig;                      // the geometry, under "Editor"
};

// The editor of a report's stylesheet, modal, as the reports tree opens it.
void EditReportXSLT(wxWindow* parent, VRO::CReposViewProxy* proxy, const VRO::TReport& report,
                    bool intermediary);

} // namespace TARNIX::VWX
