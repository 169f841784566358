#pragma once

// The status bar of the main window, the floating frames and the diff and merge views: the
// status text, where the user stands in a diff or merge, the current progress, and an icon and
// a count for each of the log's error, warning and information messages.
//
// | field | width | holds                                  |
// |-------|-------|----------------------------------------|
// | 0     | rest  | status text                            |
// | 1     | 100   | "Conflict %d of %d"                    |
// | 2     | 100   | "Diff %d of %d"                        |
// | 3     | 150   | "Line %d of %d"                        |
// | 4     | 50    | progress icon, or the step gauge       |
// | 5, 6  | 24, 60| error icon and count                   |
// | 7, 8  | 24, 60| warning icon and count                 |
// | 9, 10 | 24, 60| information icon and count             |
// The icons and the gauge are made on first use; a click on any icon shows the log.

#include "vcm/VCMString.h"
#include "vwx/controls/VWXImageId.h"

#include <wx/statusbr.h>
#include <wx/window.h>

class wxGauge;

namespace TARNIX::VWX
{

class CLogStatusEvent;
class CProgressChangeEvent;

// One picture of the main window's image list in a status-bar field; a click brings the main
// window forward with its log view.
class CStatusBarLogIcon : public wxWindow
{
public:
    CStatusBarLogIcon(wxWindow* parent, int id, EImageId image);

    EImageId GetImage() const { return m_eImage; }
    // A picture for the mouse: Tab passes it by, and the window's keyboard never lands on it.
    bool AcceptsFocus() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    EImageId m_eImage; // index in the main window's image list
};

class CDiffStatusbar : public wxStatusBar
{
public:
    // Kinds of log message, as the accessors below take them.
    enum TLogKind : int
    {
        LOG_INFO = 0,
        LOG_WARNING = 1,
        LOG_ERROR = 2,
    };
    // The picture of the progress icon.
    static constexpr EImageId PROGRESS_IMAGE = IMAGE_PROGRESS;

    explicit CDiffStatusbar(wxWindow* parent);
    ~CDiffStatusbar() override;

    // Totals: shown with the next current value.
    void SetDiffTotal(unsigned total) { m_nDiffTotal = total; }
    void SetConflictTotal(unsigned total) { m_nConflictTotal = total; }
    void SetLineTotal(unsigned total) { m_nLineTotal = total; }
    // "Diff %d of %d" in field 2, "Conflict %d of %d" in field 1, "Line %d of %d" in field 3.
    void SetDiffCurrent(unsigned current);
    void SetConflictCurrent(unsigned current);
    void SetLineCurrent(unsigned current);

    // Empties the four text fields.
    void Clear();
    void ClearDiffs();
    void ClearConflicts();
    // Places the gauge and the icons in their fields.
    void RepositionLogIcons();

    // Null until first needed.
    wxGauge* GetGauge() const { return m_pGauge; }
    CStatusBarLogIcon* GetProgressIcon() const { return m_pProgressIcon; }
    CStatusBarLogIcon* GetLogIcon(int kind) const;
    // The field of a kind's icon; its count is in the next field.
    static int GetLogIconField(int kind);
    // The count shown for a kind, empty when none.
    wxString GetLogCountText(int kind) const;

protected:
    // Redraws a field whose text changed; a bar not yet as tall as its borders (its window not
    // shown yet) has no field to redraw and paints the texts once it has its height.
    void DoUpdateStatusText(int number) override;

private:
    void OnLogStatus(CLogStatusEvent& event);
    void OnProgressChange(CProgressChangeEvent& event);
    void OnSize(wxSizeEvent& event);
    CStatusBarLogIcon*& IconOf(int kind);

    unsigned m_nDiffTotal = 0;
    unsigned m_nConflictTotal = 0;
    unsigned m_nLineTotal = 0;
    VCM::CString m_strText;                       // scratch of the last formatted text
    CStatusBarLogIcon* m_pProgressIcon = nullptr; // made on first use
    CStatusBarLogIcon* m_pErrorIcon = nullptr;
    CStatusBarLogIcon* m_pWarningIcon = nullptr;
    CStatusBarLogIcon* m_pInfoIcon = nullptr;
    wxGauge* m_pGauge = nullptr;
    bool m_bErrorPushed = false; // a count is on the field's text stack
    bool m_bWarningPushed = false;
    bool m_bInfoPushed = false;
};

} // namespace TARNIX::VWX
