/*
 * Shows a comparison as two trees side by side that hold the same rows in the same order, with a
 * blank row where one side lacks an item. A fill runs BeginDataAdd, then nested AddFolder, AddFile
 * and CloseFolder calls, then EndDataAdd, which prunes folders and lays out the rows. The rows of
 * a pair point at each other through m_oPeer, and the window uses that link to repeat a selection,
 * expansion or collapse in the other tree. One vertical bar, owned by the window, scrolls both
 * trees. While a tree's m_nSuppress is above zero it handles its own events and scrolling without
 * calling the window, which stops the two sides from echoing each other.
 */
#include "VWCCompareWnd.h"

#include "vro/VROColours.h"
#include "vro/VROOptionsConfig.h"
#include "vwc/VWCComparePanel.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXFontStyles.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/settings.h>
#include <wx/splitter.h>

#include <algorithm>
#include <vector>

namespace TARNIX::VWC
{

namespace
{

// Indexes into the frame's image list. The folder index does double duty: AddItem marks a row as a
// folder when it is given this image.
constexpr int kFolderImage = 19;
constexpr int kFileImage = 13;
constexpr int kPageUpKey = 366;
constexpr int kPageDownKey = 367;

// Turns one comparison state into a row type per side. For an item found only on the left, the
// left row is TYPE_ADDED and the right one TYPE_DELETED, which is the blank placeholder that keeps
// the rows level.
void RowTypes(CCompareOutputBase::TState state, CCompareTree::TType& left,
              CCompareTree::TType& right)
{
    switch (state)
    {
    case CCompareOutputBase::CMP_MATCHING:
        left = right = CCompareTree::TYPE_MATCHING;
        break;
    case CCompareOutputBase::CMP_MODIFIED:
        left = right = CCompareTree::TYPE_MODIFIED;
        break;
    case CCompareOutputBase::CMP_NEW_LEFT:
        left = CCompareTree::TYPE_ADDED;
        right = CCompareTree::TYPE_DELETED;
        break;
    case CCompareOutputBase::CMP_NEW_RIGHT:
        left = CCompareTree::TYPE_DELETED;
        right = CCompareTree::TYPE_ADDED;
        break;
    }
}

// A range test, so it relies on CMP_MATCHING and CMP_NEW_RIGHT being the lowest and highest
// states. AddFile depends on it before using the state as an array index.
bool KnownState(CCompareOutputBase::TState state)
{
    return state >= CCompareOutputBase::CMP_MATCHING && state <= CCompareOutputBase::CMP_NEW_RIGHT;
}

// Gives null when the row's data is not a CCompareTreeData, so callers that may hold such a row
// test the result.
CCompareTreeData* DataOf(const CCompareTreeBase* tree, const wxTreeItemId& item)
{
    return dynamic_cast<CCompareTreeData*>(tree->GetItemData(item));
}

} // namespace

// Fonts -------------------------------------------------------------------------------------------

void TFonts::SetFont(wxFont& font, VRO::CFontsInfo& info, int pointSize)
{
    font = wxFont(wxFontInfo(pointSize)
                      .Style(VWX::FontStyleFromSetting(info.m_nStyle))
                      .Weight(VWX::FontWeightFromSetting(info.m_nWeight))
                      .Underlined(info.m_bUnderlined)
                      .FaceName(info.m_strFaceName));
}

void TFonts::SetColour(wxColour& colour, VRO::CColour& value)
{
    colour = wxColour(value.m_nRed, value.m_nGreen, value.m_nBlue, wxALPHA_OPAQUE);
}

// Fills the four row styles from the settings. Face, weight, style and colours come from the
// settings, but the size is the caller's and is the same for all four, so row text does not differ
// in point size between states.
void TFonts::Construct(VRO::TCompareFonts& fonts, int pointSize)
{
    const std::pair<TFont*, VRO::CFontsInfo*> styles[] = {{&m_tMatching, &fonts.m_tMatching},
                                                          {&m_tModified, &fonts.m_tModified},
                                                          {&m_tAdded, &fonts.m_tAdded},
                                                          {&m_tDeleted, &fonts.m_tDeleted}};
    for (const auto& [font, info] : styles)
    {
        SetFont(font->m_oFont, *info, pointSize);
        SetColour(font->m_oBackground, info->m_tBackColour);
        SetColour(font->m_oText, info->m_tTextColour);
        font->m_oSelection = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    }
    // A selected placeholder row looks unselected.
    m_tDeleted.m_oSelection = m_tDeleted.m_oBackground;
}

// One tree ----------------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CCompareTree, CCompareTreeBase)
    EVT_TREE_SEL_CHANGING(wxID_ANY, CCompareTree::OnItemSelecting)
        EVT_TREE_ITEM_EXPANDED(wxID_ANY, CCompareTree::OnExpand)
            EVT_TREE_ITEM_COLLAPSED(wxID_ANY, CCompareTree::OnCollapse)
                EVT_MOUSEWHEEL(CCompareTree::OnWheel) EVT_RIGHT_DOWN(CCompareTree::OnRightDown)
                    EVT_CHAR(CCompareTree::OnTreeChar) EVT_LEFT_DCLICK(CCompareTree::OnDClick)
                        EVT_UPDATE_UI_RANGE(CMD_COMPARE_DIFF, CMD_COMPARE_RIGHT_FILE,
                                            CCompareTree::OnUpdateDiff) wxEND_EVENT_TABLE()

                            CCompareTree::CCompareTree(wxWindow* parent, CCompareWnd* window,
                                                       bool isLeft)
    : CCompareTreeBase(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT |
                           wxBORDER_SIMPLE,
                       wxDefaultValidator, L"CCompareTreeBase"),
      m_pWindow(window), m_bLeft(isLeft)
{
    // The row images are the frame's own list; without a frame the rows are simply made without
    // one.
    if (VWX::CFrameBase* frame = wxGetApp().GetFrame())
        SetImageList(frame->GetImageList());
    // With no current folder yet, this creates the hidden root and makes it current. TYPE_NONE
    // makes SetItemType return early, so the root takes no style from the window's fonts, which
    // are not filled until BeginDataAdd.
    AddFolder(0, L"Root", TYPE_NONE);
    SetDisplayScrollBars(false);
    SetUseCustomHilight(true);
}

// Appends a row under the current folder, or creates the root if there is none. A TYPE_DELETED row
// gets no label and no image, but it still exists, so that the other tree's row has a partner at
// the same height.
wxTreeItemId CCompareTree::AddItem(int index, const VCM::CString& text, TType type, int image,
                                   int selectedImage)
{
    // The folder flag is taken from the argument, not from the image finally shown: a blank folder
    // row shows -1 yet must still count as a folder when CheckFolder prunes.
    auto* data = new CCompareTreeData(index, type, selectedImage == kFolderImage);
    const bool blank = type == TYPE_DELETED;
    const wxString label = blank ? wxString() : wxString(text);
    const int normal = blank ? -1 : image, selected = blank ? -1 : selectedImage;
    wxTreeItemId row = m_oCurrentFolder.IsOk()
                           ? AppendItem(m_oCurrentFolder, label, normal, selected, data)
                           : AddRoot(label, normal, selected, data);
    SetItemType(row, type);
    return row;
}

// Opens a folder, so that later rows go beneath it until CloseFolder. In flat mode no row is made
// for it: the name is pushed on m_oFlatPath, to be put in front of file names, and the unchanged
// current folder is returned.
wxTreeItemId CCompareTree::AddFolder(int index, const VCM::CString& name, TType type)
{
    if (!m_bFlatMode)
        m_oCurrentFolder = AddItem(index, name, type, kFolderImage, kFolderImage);
    else if (m_oCurrentFolder.IsOk())
        m_oFlatPath.Add(name);
    else
    {
        auto* data = new CCompareTreeData(index, type, true);
        m_oCurrentFolder = AddRoot(name, kFolderImage, kFolderImage, data);
        SetItemType(m_oCurrentFolder, type);
    }
    return m_oCurrentFolder;
}

// Undoes the latest AddFolder, so the calls must pair up. In tree mode it also gives the folder
// its final type, which may differ from the one it was opened with, and then steps up to the
// parent. The root has no parent and stays current.
void CCompareTree::CloseFolder(TType type)
{
    if (m_bFlatMode)
    {
        if (m_oFlatPath.GetItemCount() > 0)
            m_oFlatPath.RemoveLastItem();
        return;
    }
    SetItemType(m_oCurrentFolder, type);
    const wxTreeItemId parent = GetItemParent(m_oCurrentFolder);
    if (parent.IsOk())
        m_oCurrentFolder = parent;
}

// In flat mode a file inside folders is labelled with its whole path, joined with '/', since no
// folder rows show where it belongs. GetSelectedFileData later parses that label back into a path,
// so the two must agree on the format.
wxTreeItemId CCompareTree::AddFile(int index, const VCM::CString& name, TType type)
{
    if (!m_bFlatMode || m_oFlatPath.GetItemCount() == 0)
        return AddItem(index, name, type, kFileImage, kFileImage);
    VCM::CString text;
    text.Format(L"%s%c%s", m_oFlatPath.GeneratePath(L'/', true), L'/', name);
    return AddItem(index, text, type, kFileImage, kFileImage);
}

// Records the type in the row's data and applies the matching font and colours. TYPE_NONE or an
// invalid item changes nothing; TYPE_MATCHING falls through to the default style.
void CCompareTree::SetItemType(wxTreeItemId item, TType type)
{
    if (type == TYPE_NONE || !item.IsOk())
        return;
    // A folder's row takes its final state at its close: pruning asks for that state.
    if (CCompareTreeData* data = DataOf(this, item))
        data->m_eType = type;
    const TFonts& fonts = m_pWindow->GetFonts();
    const TFont* font = &fonts.m_tMatching;
    if (type == TYPE_MODIFIED)
        font = &fonts.m_tModified;
    else if (type == TYPE_ADDED)
        font = &fonts.m_tAdded;
    else if (type == TYPE_DELETED)
        font = &fonts.m_tDeleted;
    SetItemBackgroundColour(item, font->m_oBackground);
    SetItemTextColour(item, font->m_oText);
    SetItemFont(item, font->m_oFont);
    SetItemHilightColour(item, font->m_oSelection);
}

// Removes folders left without rows whose state the mask hides, and returns true if it deleted
// this item. Files return false at once because AddFile has already filtered them. With only
// SHOW_MODIFIED set, an empty matching folder goes, and its matching parent follows if that was
// its last child; a matching folder that still holds a modified file stays.
bool CCompareTree::CheckFolder(wxTreeItemId item, int showMask, bool isRoot)
{
    CCompareTreeData* data = DataOf(this, item);
    if (!data || !data->m_bFolder)
        return false;
    // Children first; a deleted child's place is taken by the next one.
    CTreeListItem* row = Item(item);
    for (size_t i = 0; i < row->GetChildren().GetCount();)
    {
        if (!CheckFolder(wxTreeItemId(row->GetChildren()[i]), showMask, false))
            ++i;
    }
    // The root is never deleted, even when empty, because ResetTree and later fills hang their
    // rows on it.
    if (isRoot)
        return false;
    // The bit must come out the same for both rows of a pair. For an item only on the left, the
    // left row is TYPE_ADDED and the right one TYPE_DELETED, and both map to SHOW_NEW_LEFT.
    // Otherwise one tree would drop a folder that the other keeps, and the rows would no longer
    // line up.
    int bit = SHOW_MATCHING;
    switch (data->m_eType)
    {
    case TYPE_MODIFIED:
        bit = SHOW_MODIFIED;
        break;
    case TYPE_DELETED:
        bit = m_bLeft ? SHOW_NEW_RIGHT : SHOW_NEW_LEFT;
        break;
    case TYPE_ADDED:
        bit = m_bLeft ? SHOW_NEW_LEFT : SHOW_NEW_RIGHT;
        break;
    default:
        break;
    }
    if ((showMask & bit) == 0 && !row->HasChildren())
    {
        Delete(item);
        return true;
    }
    return false;
}

void CCompareTree::ClearBadFolders(int showMask)
{
    CheckFolder(GetRootItem(), showMask, true);
}

// Affects only how later rows are added; rows already present keep their shape, so switch before a
// fill. Flat lists have nothing to expand, hence no buttons.
void CCompareTree::SetFlatMode(bool flat)
{
    m_bFlatMode = flat;
    if (flat)
        SetStyleCopy(GetStyleCopy() & ~(wxTR_HAS_BUTTONS | wxTR_TWIST_BUTTONS));
    else
        SetStyleCopy(GetStyleCopy() | wxTR_HAS_BUTTONS);
}

// Empties the tree but keeps the root, and makes it current again for the next fill. Events and
// scroll changes raised while rows are deleted stay inside this tree, since the other one may not
// be emptied yet.
void CCompareTree::ResetTree()
{
    ++m_nSuppress;
    DeleteChildren(GetRootItem());
    --m_nSuppress;
    m_oCurrentFolder = GetRootItem();
    m_oFlatPath.Empty();
}

int CCompareTree::GetPointSize() const
{
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize();
}

void CCompareTree::SetSelection(wxTreeItemId item)
{
    SelectItem(item, wxTreeItemId(), true);
}

CCompareTreeData* CCompareTree::GetSelectedData() const
{
    return DataOf(this, GetSelection());
}

// Gets the selected file's index and path. It returns false for a folder or a placeholder, but by
// then index is already set and path is untouched. It fails with neither changed when nothing
// usable is selected.
bool CCompareTree::GetSelectedFileData(int& index, VCM::CFilePath& path) const
{
    const wxTreeItemId selected = GetSelection();
    CCompareTreeData* data = DataOf(this, selected);
    if (!data)
        return false;
    index = data->m_nIndex;
    if (data->m_bFolder || data->m_eType == TYPE_DELETED)
        return false;
    if (m_bFlatMode)
        return path.Parse(VCM::CString(GetItemText(selected)));
    path.Empty();
    // Labels are gathered from the file upwards, leaving out the root, and then added in reverse:
    // "a.cpp", "vwc", "src" becomes src, vwc, a.cpp.
    std::vector<wxString> names;
    for (wxTreeItemId at = selected; at.IsOk() && at != GetRootItem(); at = GetItemParent(at))
        names.push_back(GetItemText(at));
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path.AddItem(name->wc_str());
    return true;
}

// Catches the tree's own scroll updates and sends them to the window, which applies them to both
// trees. When suppressed, the values go to this tree alone.
void CCompareTree::SetScrollbars(int xUnit, int yUnit, int xUnits, int yUnits, int xPos, int yPos,
                                 bool noRefresh)
{
    if (m_nSuppress == 0 && m_pWindow)
        m_pWindow->SetScrollbars(this, xUnit, yUnit, xUnits, yUnits, xPos, yPos, noRefresh);
    else
        CCompareTreeBase::SetScrollbars(xUnit, yUnit, xUnits, yUnits, xPos, yPos, noRefresh);
}

// The window's bar holds the one scroll position, so both trees report the same offset.
int CCompareTree::GetScrollPos(int orientation) const
{
    return m_pWindow ? m_pWindow->GetScrollPos(orientation) : 0;
}

// The window selects the row in both trees itself, so the original change is vetoed afterwards.
// The selections it makes come back here with m_nSuppress raised and pass without a veto; without
// that check they would recurse.
void CCompareTree::OnItemSelecting(wxTreeEvent& event)
{
    if (m_nSuppress != 0)
        return;
    m_pWindow->OnItemSelected(this, DataOf(this, event.GetItem()));
    event.Veto();
}

void CCompareTree::OnExpand(wxTreeEvent& event)
{
    if (m_nSuppress == 0)
        m_pWindow->OnItemExpanded(this, DataOf(this, event.GetItem()));
}

void CCompareTree::OnCollapse(wxTreeEvent& event)
{
    if (m_nSuppress == 0)
        m_pWindow->OnItemCollapsed(this, DataOf(this, event.GetItem()));
}

// Three lines per event whatever the size of the rotation: 120 and 240 both scroll up by three.
void CCompareTree::OnWheel(wxMouseEvent& event)
{
    m_pWindow->ScrollBy(event.GetWheelRotation() <= 0 ? 3 : -3, CCompareWnd::SCROLL_LINE);
}

void CCompareTree::OnRightDown(wxMouseEvent& event)
{
    // Handling the click here keeps it from the inherited event table, so it is passed on by hand,
    // before the menu opens.
    OnMouse(event);
    int x = 0, y = 0, flags = 0;
    // Mouse positions are relative to the visible area, while HitTest needs them relative to the
    // whole list: scrolled down by 200 pixels, y 15 becomes 215.
    CalcUnscrolledPosition(event.GetX(), event.GetY(), &x, &y);
    CTreeListItem* root = Item(GetRootItem());
    CTreeListItem* row = root ? root->HitTest(wxPoint(x, y), this, flags, 0) : nullptr;
    CCompareTreeData* data = row ? dynamic_cast<CCompareTreeData*>(row->GetData()) : nullptr;
    if (!data || data->m_bFolder || data->m_eType == TYPE_DELETED || data->m_eType == TYPE_NONE)
        return;
    VWX::CCommonMenu menu(this, false, false, false);
    menu.Append(CMD_COMPARE_DIFF, L"Show Differences", L"");
    menu.Append(CMD_COMPARE_LEFT_FILE, L"Show Left File", L"");
    menu.Append(CMD_COMPARE_RIGHT_FILE, L"Show Right File", L"");
    // An added file exists on this tree's side only, so just that side can be shown. The flags
    // must be set before PopupMenu, because OnUpdateDiff reads them to enable the entries.
    if (data->m_eType == TYPE_ADDED)
    {
        m_bShowLeftFile = m_bLeft;
        m_bShowRightFile = !m_bLeft;
    }
    else
        m_bShowLeftFile = m_bShowRightFile = true;
    if (VWX::CFrameBase* frame = wxGetApp().GetFrame())
        frame->PopupMenu(menu);
}

// Page keys scroll both trees through the window; other keys are skipped so that the inherited
// handling still gets them.
void CCompareTree::OnTreeChar(wxKeyEvent& event)
{
    if (event.GetKeyCode() == kPageUpKey)
        m_pWindow->ScrollBy(-1, CCompareWnd::SCROLL_PAGE);
    else if (event.GetKeyCode() == kPageDownKey)
        m_pWindow->ScrollBy(1, CCompareWnd::SCROLL_PAGE);
    else
        event.Skip();
}

// Double-clicking a file row sends the same command as "Show Differences" in the context menu. As
// a command event it travels up through the parent windows until one handles it.
void CCompareTree::OnDClick(wxMouseEvent& event)
{
    OnMouse(event);
    int x = 0, y = 0, flags = 0;
    CalcUnscrolledPosition(event.GetX(), event.GetY(), &x, &y);
    CTreeListItem* root = Item(GetRootItem());
    CTreeListItem* row = root ? root->HitTest(wxPoint(x, y), this, flags, 0) : nullptr;
    CCompareTreeData* data = row ? dynamic_cast<CCompareTreeData*>(row->GetData()) : nullptr;
    if (!data || data->m_bFolder || data->m_eType == TYPE_DELETED)
        return;
    wxCommandEvent command(wxEVT_MENU, CMD_COMPARE_DIFF);
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

// Receives the whole ID range from CMD_COMPARE_DIFF to CMD_COMPARE_RIGHT_FILE, and treats any ID
// that is neither the diff nor the left file as the right file.
void CCompareTree::OnUpdateDiff(wxUpdateUIEvent& event)
{
    if (event.GetId() == CMD_COMPARE_DIFF)
        event.Enable(true);
    else
        event.Enable(event.GetId() == CMD_COMPARE_LEFT_FILE ? m_bShowLeftFile : m_bShowRightFile);
}

// The window --------------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CCompareWnd, wxPanel) EVT_SCROLLWIN(CCompareWnd::OnScroll)
    EVT_SIZE(CCompareWnd::OnSize) wxEND_EVENT_TABLE()

        CCompareWnd::CCompareWnd(wxWindow* parent, CComparePanel* panel)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxWANTS_CHARS,
              L"wxtreelistmainwindow"),
      m_pPanel(panel)
{
    m_pSplitter =
        new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, L"splitter");
    // The trees are children of the splitter, so they are given this window separately for their
    // callbacks.
    m_pLeftTree = new CCompareTree(m_pSplitter, this, true);
    m_pRightTree = new CCompareTree(m_pSplitter, this, false);
    m_pSplitter->SplitVertically(m_pLeftTree, m_pRightTree, 0);
    m_pSplitter->SetSashGravity(0.5);
    m_pSplitter->SetMinimumPaneSize(20);
    SetAutoLayout(false);
    SetMinSize(wxSize(200, 200));
    m_pSplitter->SetSize(GetClientSize());
    AdjustBars();
}

// Must run before rows are added: it loads the fonts that SetItemType applies and the mask that
// AddFile and pruning test, so changed settings show from the next fill on. The window stays
// frozen until EndDataAdd to avoid redrawing for each row.
void CCompareWnd::BeginDataAdd()
{
    VRO::COptionsConfig options;
    const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    VRO::TCompareFonts fonts;
    options.GetCompareFonts(fonts, VWX::FontStyleToSetting(gui.GetStyle()),
                            VWX::FontWeightToSetting(gui.GetNumericWeight()), gui.GetFaceName(),
                            gui.GetUnderlined());
    m_tFonts.Construct(fonts, m_pLeftTree->GetPointSize());
    m_nShowMask = options.GetCompareListOptions();
    Freeze();
}

// Adds the folder to both trees whatever the mask says, since its final state and contents are not
// known yet; EndDataAdd removes it if it turns out to be unwanted. In flat mode both calls return
// the current folders, which are then linked to each other.
void CCompareWnd::AddFolder(int leftIndex, int rightIndex, const VCM::CString& name, TState state)
{
    if (!KnownState(state))
        return;
    CCompareTree::TType left = CCompareTree::TYPE_MATCHING, right = left;
    RowTypes(state, left, right);
    const wxTreeItemId l = m_pLeftTree->AddFolder(leftIndex, name, left);
    const wxTreeItemId r = m_pRightTree->AddFolder(rightIndex, name, right);
    if (CCompareTreeData* data = DataOf(m_pLeftTree, l))
        data->m_oPeer = r;
    if (CCompareTreeData* data = DataOf(m_pRightTree, r))
        data->m_oPeer = l;
}

void CCompareWnd::AddFile(int leftIndex, int rightIndex, const VCM::CString& name, TState state)
{
    if (!KnownState(state))
        return;
    // Indexed by the state, so the order must follow TState from CMP_MATCHING to CMP_NEW_RIGHT.
    static const int bits[] = {SHOW_MATCHING, SHOW_MODIFIED, SHOW_NEW_LEFT, SHOW_NEW_RIGHT};
    if ((m_nShowMask & bits[state]) == 0)
        return;
    CCompareTree::TType left = CCompareTree::TYPE_MATCHING, right = left;
    RowTypes(state, left, right);
    const wxTreeItemId l = m_pLeftTree->AddFile(leftIndex, name, left);
    const wxTreeItemId r = m_pRightTree->AddFile(rightIndex, name, right);
    // AddFile always makes a row with CCompareTreeData, in flat mode too, so the result needs no
    // test.
    DataOf(m_pLeftTree, l)->m_oPeer = r;
    DataOf(m_pRightTree, r)->m_oPeer = l;
}

void CCompareWnd::CloseFolder(TState state)
{
    if (!KnownState(state))
        return;
    CCompareTree::TType left = CCompareTree::TYPE_MATCHING, right = left;
    RowTypes(state, left, right);
    m_pLeftTree->CloseFolder(left);
    m_pRightTree->CloseFolder(right);
}

void CCompareWnd::EndDataAdd()
{
    // Pruning comes first, so that positions and bar ranges are computed from the rows that
    // remain. Both trees use the same mask and so lose the same folders.
    m_pLeftTree->ClearBadFolders(m_nShowMask);
    m_pRightTree->ClearBadFolders(m_nShowMask);
    // Thaw needs an earlier Freeze, so the check allows a call without BeginDataAdd.
    if (IsFrozen())
        Thaw();
    m_pLeftTree->CalcPos();
    m_pRightTree->CalcPos();
    m_pSplitter->SetSize(GetClientSize());
    AdjustBars();
}

void CCompareWnd::ResetTrees()
{
    m_pLeftTree->ResetTree();
    m_pRightTree->ResetTree();
}

void CCompareWnd::SetFlatMode(bool flat)
{
    m_pLeftTree->SetFlatMode(flat);
    m_pRightTree->SetFlatMode(flat);
}

// Both trees select the same pair, so the left row can stand for it. Its index and type are those
// of the left side: a file found only on the right reads as TYPE_DELETED.
CCompareTreeData* CCompareWnd::GetSelectedData() const
{
    return m_pLeftTree->GetSelectedData();
}

// True if at least one side has a file. For a file only on the left, leftPath is filled and
// rightPath is left as it was, so the caller cannot assume both.
bool CCompareWnd::GetSelectedFiles(int& leftIndex, VCM::CFilePath& leftPath, int& rightIndex,
                                   VCM::CFilePath& rightPath) const
{
    const bool left = m_pLeftTree->GetSelectedFileData(leftIndex, leftPath);
    const bool right = m_pRightTree->GetSelectedFileData(rightIndex, rightPath);
    return left || right;
}

CCompareTree* CCompareWnd::GetOtherTree(CCompareTree* tree) const
{
    return tree == m_pLeftTree ? m_pRightTree : m_pLeftTree;
}

void CCompareWnd::OnItemSelected(CCompareTree* tree, CCompareTreeData* data)
{
    CCompareTree* other = GetOtherTree(tree);
    // Both counters go up because each SetSelection raises a selecting event in its own tree,
    // which would otherwise be vetoed and sent back here. Counting rather than a flag lets such
    // sections nest.
    ++m_pLeftTree->m_nSuppress;
    ++m_pRightTree->m_nSuppress;
    if (data)
    {
        tree->SetSelection(data->GetId());
        other->SetSelection(data->m_oPeer);
    }
    --m_pLeftTree->m_nSuppress;
    --m_pRightTree->m_nSuppress;
    // The panel is told even when data is null, in which case neither selection has moved.
    if (m_pPanel)
        m_pPanel->OnItemSelected(data);
}

void CCompareWnd::OnItemExpanded(CCompareTree* tree, CCompareTreeData* data)
{
    CCompareTree* other = GetOtherTree(tree);
    if (data)
    {
        // Only the other tree is suppressed: the one the user clicked has already expanded, and
        // the copy must not report back. EnsureVisible may scroll that tree alone, and AdjustBars
        // then brings the two together again.
        ++other->m_nSuppress;
        other->Expand(data->m_oPeer);
        other->EnsureVisible(data->m_oPeer);
        --other->m_nSuppress;
    }
    AdjustBars();
}

void CCompareWnd::OnItemCollapsed(CCompareTree* tree, CCompareTreeData* data)
{
    CCompareTree* other = GetOtherTree(tree);
    if (data)
    {
        ++other->m_nSuppress;
        other->Collapse(data->m_oPeer);
        other->EnsureVisible(data->m_oPeer);
        --other->m_nSuppress;
    }
    AdjustBars();
}

void CCompareWnd::SetOwnBar(int pixelsPerUnitY, int unitsY, int y)
{
    // The thumb is the number of whole rows that fit: 200 pixels at 16 per row gives 12. It is at
    // least 1 when a row is taller than the window, and 0 while the row height is still unknown.
    const int thumb = pixelsPerUnitY > 0 ? std::max(1, GetClientSize().y / pixelsPerUnitY) : 0;
    SetScrollbar(wxVERTICAL, y, thumb, unitsY);
}

// Recomputes both trees' scroll ranges and then the shared bar. The m_bAdjusting guard ends nested
// calls, as changing a bar can resize the window and lead back here through OnSize. The left
// tree's values serve for both because the rows match one to one.
void CCompareWnd::AdjustBars()
{
    if (!m_pLeftTree || m_bAdjusting)
        return;
    m_bAdjusting = true;
    m_pLeftTree->AdjustMyScrollbars();
    m_pRightTree->AdjustMyScrollbars();
    m_pLeftTree->SetDirty();
    m_pRightTree->SetDirty();
    int xUnit = 0, yUnit = 0, xUnits = 0, yUnits = 0, xPos = 0, yPos = 0;
    m_pLeftTree->GetScrollBarValues(xUnit, yUnit, xUnits, yUnits, xPos, yPos);
    SetOwnBar(yUnit, yUnits, yPos);
    m_bAdjusting = false;
}

// Which tree asked does not matter: the bar and both trees get the same values. The base versions
// are called directly because the override would send each call back here.
void CCompareWnd::SetScrollbars(CCompareTree*, int pixelsPerUnitX, int pixelsPerUnitY, int unitsX,
                                int unitsY, int x, int y, bool noRefresh)
{
    ++m_pLeftTree->m_nSuppress;
    ++m_pRightTree->m_nSuppress;
    SetOwnBar(pixelsPerUnitY, unitsY, y);
    m_pLeftTree->CCompareTreeBase::SetScrollbars(pixelsPerUnitX, pixelsPerUnitY, unitsX, unitsY, x,
                                                 y, noRefresh);
    m_pRightTree->CCompareTreeBase::SetScrollbars(pixelsPerUnitX, pixelsPerUnitY, unitsX, unitsY, x,
                                                  y, noRefresh);
    --m_pLeftTree->m_nSuppress;
    --m_pRightTree->m_nSuppress;
}

// Computes a new top row for the bar and moves both trees to it. With range 100, thumb 20 and
// position 75, a page down aims at 95 and is held to 80. If all rows fit, say range 8 and thumb
// 12, the upper limit is raised from -4 to 0, since std::clamp needs a limit not below its lower
// one.
void CCompareWnd::ScrollBy(int amount, TScrollType type)
{
    const int position = GetScrollPos(wxVERTICAL);
    const int thumb = GetScrollThumb(wxVERTICAL);
    const int range = GetScrollRange(wxVERTICAL);
    int target = position;
    switch (type)
    {
    case SCROLL_LINE:
        target = position + amount;
        break;
    case SCROLL_PAGE:
        target = amount > 0 ? position + thumb : position - thumb;
        break;
    case SCROLL_END:
        target = amount > 0 ? range : 0;
        break;
    case SCROLL_POSITION:
        target = amount;
        break;
    }
    // The bar cannot start below its last page.
    target = std::clamp(target, 0, std::max(0, range - thumb));
    // The bar moves before the trees, because their GetScrollPos reads the position from it.
    SetScrollPos(wxVERTICAL, target, true);
    int xUnit = 0, yUnit = 0, xUnits = 0, yUnits = 0, xPos = 0, yPos = 0;
    m_pLeftTree->GetScrollBarValues(xUnit, yUnit, xUnits, yUnits, xPos, yPos);
    for (CCompareTree* tree : {m_pLeftTree, m_pRightTree})
    {
        ++tree->m_nSuppress;
        tree->CCompareTreeBase::SetScrollbars(xUnit, yUnit, xUnits, yUnits, 0, target, false);
        --tree->m_nSuppress;
    }
}

// Maps each vertical scroll event to a ScrollBy call, in which the sign gives the direction for
// lines, pages and ends. Remaining types, such as dragging the thumb, carry an absolute row in
// GetPosition.
void CCompareWnd::OnScroll(wxScrollWinEvent& event)
{
    if (event.GetOrientation() != wxVERTICAL)
        return;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_LINEUP)
        ScrollBy(-1, SCROLL_LINE);
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        ScrollBy(1, SCROLL_LINE);
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        ScrollBy(-1, SCROLL_PAGE);
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        ScrollBy(1, SCROLL_PAGE);
    else if (type == wxEVT_SCROLLWIN_TOP)
        ScrollBy(-1, SCROLL_END);
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        ScrollBy(1, SCROLL_END);
    else
        ScrollBy(event.GetPosition(), SCROLL_POSITION);
}

void CCompareWnd::OnSize(wxSizeEvent& event)
{
    AdjustBars();
    const wxSize size = GetClientSize();
    m_pSplitter->SetSize(0, 0, size.x, size.y);
    // Every resize puts the sash back in the middle, including after the user has dragged it; a
    // width of 401 gives 200.
    m_pSplitter->SetSashPosition(size.x / 2);
    event.Skip();
}

} // namespace TARNIX::VWC
