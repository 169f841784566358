#pragma once

// The status bar of the main window, the floating frames and the diff and merge views: four
// text fields, then the busy icon and step gauge of the current progress, then an icon and a
// count for each of the log's information, warning and error messages.
//
// | field | width | holds                                  |
// |-------|-------|----------------------------------------|
// | 0     | rest  | status text                            |
// | 1..3  | 100, 100, 150 | texts of the views             |
// | 4     | 50    | busy icon (progress value 0)           |
// | 5, 6  | 24, 60| information icon and count             |
// | 7, 8  | 24, 60| warning icon and count                 |
// | 9, 10 | 24, 60| error icon and count                   |
// The step gauge covers fields 3 and 4 while a progress of value 1 or more runs.

#include <wx/statusbr.h>

class wxGauge;
class wxStaticBitmap;
class wxStaticText;

namespace TARNIX::VWX
{

class CLogStatusEvent;
class CProgressChangeEvent;

class CDiffStatusbar : public wxStatusBar
{
public:
    explicit CDiffStatusbar(wxWindow* parent);

    // Empties the four text fields.
    void Clear();

    wxGauge* GetGauge() const { return m_pGauge; }
    wxStaticBitmap* GetBusyIcon() const { return m_pBusy; }
    // kind 0 information, 1 warning, 2 error.
    wxStaticBitmap* GetLogIcon(int kind) const { return m_aIcons[kind]; }
    wxStaticText* GetLogCount(int kind) const { return m_aCounts[kind]; }

private:
    void OnLogStatus(CLogStatusEvent& event);
    void OnProgressChange(CProgressChangeEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnIconClick(wxMouseEvent& event);
    void Place();

    wxGauge* m_pGauge = nullptr;       // the step gauge; hidden without progress
    wxStaticBitmap* m_pBusy = nullptr; // shown while a progress has no measure
    wxStaticBitmap* m_aIcons[3] = {};  // log icons; hidden while the count is 0
    wxStaticText* m_aCounts[3] = {};   // log counts; hidden while 0
};

} // namespace TARNIX::VWX
