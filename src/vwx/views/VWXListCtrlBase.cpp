/*
 * Gives the report lists their shared look, their export to a file and, in a separate class,
 * sorting on header clicks. Both ways of creating a CListCtrlBase end in ApplyAppearance, so a
 * list takes the frame's images and colours once its window exists. Saving runs from the file
 * dialog to the overload with a path, which builds each line with GetLineTxt. CListCtrl stands
 * apart from these: it derives straight from the toolkit's list, keeps the sort column and
 * direction itself and leaves comparing rows to its subclass.
 */
#include "vwx/views/VWXListCtrlBase.h"

#include "vcm/VCMException.h"
#include "vfh/VFHFileWriteStream.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"

#include <wx/filedlg.h>
#include <wx/imaglist.h>

#include <string>

namespace TARNIX::VWX
{

CListCtrlBase::CListCtrlBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                             long style, bool)
    : wxListCtrl(parent, id, pos, size, style)
{
    ApplyAppearance();
}

bool CListCtrlBase::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                           long style, const wxValidator& validator, const wxString& name)
{
    if (!wxListCtrl::Create(parent, id, pos, size, style, validator, name))
        return false;
    ApplyAppearance();
    return true;
}

void CListCtrlBase::SetFocus()
{
    // The rows are a window of their own inside the list (the other one is the header): that
    // window takes the keyboard, in the toolkit too, whatever the program's record says.
    for (wxWindow* child : GetChildren())
        if (static_cast<const void*>(child) == static_cast<const void*>(m_mainWin))
        {
            child->SetFocus();
            return;
        }
    wxListCtrl::SetFocus();
}

void CListCtrlBase::ApplyAppearance()
{
    // The main window's shared images (not owned here) and its theme.
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
        SetBackgroundColour(frame->GetThemeBackgroundColour());
        SetForegroundColour(frame->GetThemeForegroundColour());
    }
}

CSavableListCtrl::CSavableListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                                   long style, const wxValidator& validator,
                                   const VCM::CString& name, unsigned int flags)
    : m_nFlags(flags)
{
    // The base was built by its default constructor, so the window only comes into being here.
    // wxLC_SINGLE_SEL is masked out of the style; the other bits pass through unchanged.
    Create(parent, id, pos, size, style & ~static_cast<long>(wxLC_SINGLE_SEL), validator, name);
    if (m_nFlags & LIST_HIDDEN)
        Hide();
}

bool CSavableListCtrl::SaveToFile()
{
    wxFileDialog dialog(this, L"Save As", L"", L"", L"*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    return SaveToFile(VCM::CString(dialog.GetPath()));
}

bool CSavableListCtrl::GetLineTxt(int row, VCM::CString& line)
{
    VCM::CArray<VCM::CString> fields;
    // Goes by column position, so the fields keep the columns' order and a blank cell still takes
    // its place in the line.
    for (int col = 0; col < GetColumnCount(); ++col)
        fields.Add(VCM::CString(GetItemText(row, col)));
    line = CNode::FormatCSVLine(fields);
    return true;
}

bool CSavableListCtrl::SaveToFile(const VCM::CString& path)
{
    // A text file of the system's own: its encoding, LF line ends, no byte-order mark.
    VFH::CFileWriteStream out;
    bool written = out.Open(path.wc_str(), VFH::STREAM_TEXT | VFH::STREAM_LF, 0);
    if (written)
    {
        try
        {
            out.SetEncoding(VFH::ENC_UTF32, VFH::ENC_SYSTEM);
            out.AllowByteOrderMark(false);
            for (int row = 0; row < GetItemCount(); ++row)
            {
                VCM::CString line;
                GetLineTxt(row, line);
                out.WriteLine(line.wc_str(), line.length(), true);
            }
            out.Close();
        }
        catch (EBaseException&)
        {
            // A failure while writing ends like a failed open: the caller gets false and a
            // warning, not the exception.
            written = false;
        }
    }
    if (!written)
    {
        VCM::CString text;
        text.Format(L"Failed to open file '%s' for writing.\n", path);
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayWarningMsg(text);
    }
    return written;
}

} // namespace TARNIX::VWX

namespace TARNIX::VWX
{

CListCtrl::CListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style)
{
    Bind(wxEVT_LIST_COL_CLICK, &CListCtrl::OnColClick, this);
}

void CListCtrl::OnColClick(wxListEvent& event)
{
    if (m_bColSort)
        SortByCol(static_cast<char>(static_cast<signed char>(event.GetColumn())));
}

void CListCtrl::SortByCol(char column)
{
    const signed char col = static_cast<signed char>(column);
    // Clicks on columns 2, 2 and 5 give 2 forwards, 2 backwards, 5 forwards. The direction has to
    // be worked out before m_nSortCol is overwritten, or every click would look like a repeat.
    m_bSortReverse = col == m_nSortCol ? !m_bSortReverse : false;
    m_nSortCol = col;
    wxGetApp().BeginBusyCursor();
    SortItems(&CListCtrl::ListCtrlSortFunction, reinterpret_cast<wxIntPtr>(this));
}

int wxCALLBACK CListCtrl::ListCtrlSortFunction(wxIntPtr item1, wxIntPtr item2, wxIntPtr data)
{
    // The toolkit hands back the address given to SortItems. The result goes through as it is, so
    // CompareItems has to apply IsSortReverse itself.
    return reinterpret_cast<CListCtrl*>(data)->CompareItems(static_cast<long>(item1),
                                                            static_cast<long>(item2));
}

} // namespace TARNIX::VWX
