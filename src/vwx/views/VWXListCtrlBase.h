#pragma once

// The bases of the program's report lists. CListCtrlBase follows the main window's colour
// theme; CSavableListCtrl adds the list flags and Save List As, which writes every row as one
// CSV line: UTF-8 with a byte-order mark, CR LF line ends, every cell quoted with its quotes
// doubled, so any cell text (commas, quotes, line breaks, any letter) reads back whole.

#include "vcm/VCMString.h"

#include <wx/listctrl.h>

namespace TARNIX::VWX
{

// List flags of a CSavableListCtrl.
enum TListFlags : unsigned int
{
    LIST_REUSABLE = 0x1,       // the perspective may take the control back for another node
    LIST_HIDDEN = 0x2,         // created hidden
    LIST_REFRESH_ON_CMD = 0x4, // rows rebuilt after a routed command a node handled
    LIST_SKIP_ACTIVATE = 0x8,  // item activation passed on to the toolkit
};

class CListCtrlBase : public wxListCtrl
{
public:
    CListCtrlBase() = default;
    CListCtrlBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                  bool);
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                const wxValidator& validator, const wxString& name);
    // Gives the toolkit's keyboard to the rows every time. The toolkit can take it away
    // without a word to the program (the widget hidden, moved to another window or its window
    // made again), and the list's own SetFocus asks the program's record only, which still
    // names the list: keys would reach nothing in its window until a click.
    void SetFocus() override;

private:
    void ApplyAppearance();
};

// A list that sorts its rows when a header is clicked: the same header again reverses the
// order, another one sorts by it forwards. The subclass compares two rows by their item data.
class CListCtrl : public wxListCtrl
{
public:
    CListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);

    // Negative, 0 or positive for rows with these item data; reads the column and direction.
    virtual int CompareItems(long item1, long item2) = 0;
    void SortByCol(char column);
    void EnableColumnSort(bool on) { m_bColSort = on; }
    int GetSortCol() const { return m_nSortCol; }
    bool IsSortReverse() const { return m_bSortReverse; }

private:
    void OnColClick(wxListEvent& event);
    static int wxCALLBACK ListCtrlSortFunction(wxIntPtr item1, wxIntPtr item2, wxIntPtr data);

    bool m_bColSort = true;      // header clicks sort
    signed char m_nSortCol = -1; // -1: not sorted yet
    bool m_bSortReverse = false; // sorted backwards
};

class CSavableListCtrl : public CListCtrlBase
{
public:
    // Always starts with multiple selection, whatever the style asks.
    CSavableListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                     const wxValidator& validator, const VCM::CString& name, unsigned int flags);

    bool IsReusable() const { return (m_nFlags & LIST_REUSABLE) != 0; }
    bool RefreshOnCmd() const { return (m_nFlags & LIST_REFRESH_ON_CMD) != 0; }
    bool SkipActivate() const { return (m_nFlags & LIST_SKIP_ACTIVATE) != 0; }

    // Asks for a file, then saves; false when cancelled or the file cannot be written.
    bool SaveToFile();
    // Replaces the file with the rows as shown; false (and a warning in the log) when the
    // file cannot be written.
    bool SaveToFile(const VCM::CString& path);
    // The CSV line of one row, without its line end.
    bool GetLineTxt(int row, VCM::CString& line);

private:
    unsigned int m_nFlags; // TListFlags; fixed at construction
};

} // namespace TARNIX::VWX
