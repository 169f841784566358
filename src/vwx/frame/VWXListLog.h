#pragma once

// The log window below the main window's perspectives: one column of time-stamped lines,
// each with the image of its kind. It keeps at most MAX_LINES lines (the oldest go at idle
// time), counts what it logged since it was last cleared, and tells every frame's status bar
// those counts. Lines may be logged from any thread; they are added on the GUI thread.

#include "vwx/controls/VWXImageId.h"
#include "vwx/views/VWXListCtrlBase.h"

class wxContextMenuEvent;

namespace TARNIX::VWX
{

// Kinds of a log line.
enum TListLogEvtType : int
{
    LISTLOG_INFO = 0,
    LISTLOG_WARNING = 1,
    LISTLOG_ERROR = 2,
};

class CListLog : public CSavableListCtrl
{
public:
    static constexpr int MAX_LINES = 10000;
    // Images of the main window's image list.
    static constexpr int IMAGE_INFO = IMAGE_MSG_INFO;
    static constexpr int IMAGE_WARNING = IMAGE_MSG_WARNING;
    static constexpr int IMAGE_ERROR = IMAGE_MSG_ERROR;
    // Context-menu commands.
    static constexpr int CMD_CLEAR = 20109;
    static constexpr int CMD_EXPORT = 20144;

    explicit CListLog(wxWindow* parent);

    void CreateImageList();
    void LogInfo(const wchar_t* text) { Log(text, LISTLOG_INFO); }
    void LogWarning(const wchar_t* text) { Log(text, LISTLOG_WARNING); }
    void LogError(const wchar_t* text) { Log(text, LISTLOG_ERROR); }
    void EnlargeColumnToFitMsg(const wchar_t* line);
    void DoIdleUpdates();
    void NotifyLogChanges();
    void Clear();

    int GetInfoCount() const { return m_nInfo; }
    int GetWarningCount() const { return m_nWarnings; }
    int GetErrorCount() const { return m_nErrors; }
    int GetColumnWidthMember() const { return m_nColumnWidth; }

private:
    void Log(const wchar_t* text, TListLogEvtType kind);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnListLog(wxCommandEvent& event);

    int m_nColumnWidth = -1;       // widest width given to the column
    int m_nInfo = 0;               // information lines since the last clear
    int m_nWarnings = 0;           // warnings since the last clear
    int m_nErrors = 0;             // errors since the last clear
    VCM::CString m_strLine;        // the last line built
    bool m_bNotifyPending = false; // the status bars hear of the counts once the burst ends

    wxDECLARE_CLASS(CListLog);
};

} // namespace TARNIX::VWX
