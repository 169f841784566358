#pragma once

// The program's own owner-drawn tree control, the base of the compare trees. It keeps its own
// tree of item records, lays the expanded items out as rows of one column 2000 pixels wide,
// paints them itself and handles selection, keys, mouse and scrolling itself, with the
// operations and events of the toolkit's tree control (items addressed by wxTreeItemId, one
// wxTreeItemData per item, wxTreeEvent notifications). What it adds:
//
//   - every item has its own selection colour; with the custom highlight on, a selected row is
//     filled with its item's colour whether or not the control has the focus;
//   - its scroll bars can be hidden: it then records the scroll geometry it is given without
//     showing a bar, so an enclosing window can scroll several controls with one bar; it reads
//     its position only through GetScrollPos and changes its geometry only through
//     SetScrollbars, both virtual, for a derived control to route through that window;
//   - it reads its style bits from a copy of the style given at construction, which a derived
//     control may change (flat mode takes the expand buttons away so);
//   - changes to the tree only mark it dirty: positions, scroll bars and the picture are made
//     again once per idle pass, so building a tree of a hundred thousand rows costs one layout,
//     and painting draws only the rows in the region being repainted.
//
// Events that a handler may refuse (selection, expanding, collapsing) and deletions go through
// the control's own handler chain, where a derived control's table sees them first; input
// notifications go to the owner window's handler. Both timers of the input (drag start, type-
// ahead) run on the program's clock (VRMClock.h), so tests can move time on.

#include "vcm/VCMString.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/itemattr.h>
#include <wx/pen.h>
#include <wx/scrolwin.h>
#include <wx/treebase.h>

#include <cstdint>
#include <vector>

class wxDC;
class wxImageList;

namespace TARNIX::VWC
{

class CCompareTreeBase;
class CTreeListItem;

// The child items of an item, in display order. Emptying it deletes no item.
class wxArrayTreeListItems
{
public:
    size_t GetCount() const { return m_aItems.size(); }
    bool IsEmpty() const { return m_aItems.empty(); }
    CTreeListItem* Item(size_t index) const { return m_aItems[index]; }
    CTreeListItem* operator[](size_t index) const { return m_aItems[index]; }
    CTreeListItem* Last() const { return m_aItems.back(); }
    // The first position of item, or -1.
    int Index(const CTreeListItem* item) const;
    void Insert(CTreeListItem* item, size_t position);
    void Add(CTreeListItem* item) { m_aItems.push_back(item); }
    // Its first occurrence; nothing when absent.
    void Remove(const CTreeListItem* item);
    void Empty() { m_aItems.clear(); }

private:
    std::vector<CTreeListItem*> m_aItems;
};

// One item. Owns its data and, when it made them, its attributes; its children are deleted
// only through the control's delete operations.
class CTreeListItem
{
public:
    CTreeListItem(CCompareTreeBase* owner, CTreeListItem* parent, const wxString& text, int image,
                  int selectedImage, wxTreeItemData* data);
    ~CTreeListItem();
    CTreeListItem(const CTreeListItem&) = delete;
    CTreeListItem& operator=(const CTreeListItem&) = delete;

    const VCM::CString& GetText() const { return m_strText; }
    void SetText(const wxString& text) { m_strText = text; }
    wxTreeItemData* GetData() const { return m_pData; }
    void SetData(wxTreeItemData* data) { m_pData = data; }
    CTreeListItem* GetItemParent() const { return m_pParent; }
    wxArrayTreeListItems& GetChildren() { return m_aChildren; }
    const wxArrayTreeListItems& GetChildren() const { return m_aChildren; }

    bool HasChildren() const { return !m_aChildren.IsEmpty(); }
    bool HasPlus() const { return m_bHasPlus || HasChildren(); }
    void SetHasPlus(bool has) { m_bHasPlus = has; }
    bool IsExpanded() const { return !m_bCollapsed; }
    void Expand() { m_bCollapsed = false; }
    void Collapse() { m_bCollapsed = true; }
    bool IsSelected() const { return m_bHighlighted; }
    void SetHilight(bool on) { m_bHighlighted = on; }
    bool IsBold() const { return m_bBold; }
    void SetBold(bool bold) { m_bBold = bold; }

    int GetImage(wxTreeItemIcon which) const { return m_anImages[which]; }
    void SetImage(int image, wxTreeItemIcon which)
    {
        m_anImages[which] = static_cast<short>(image);
    }
    // The image of the state the item is in, else the normal one.
    int GetCurrentImage() const;

    int GetX() const { return m_nX; }
    int GetY() const { return m_nY; }
    void SetX(int x) { m_nX = x; }
    void SetY(int y) { m_nY = y; }
    int GetTextX() const { return m_nTextX; }
    void SetTextX(int x) { m_nTextX = x; }
    int GetWidth() const { return m_nWidth; }
    void SetWidth(int width) { m_nWidth = static_cast<short>(width); }
    int GetHeight() const { return m_nHeight; }
    void SetHeight(int height) { m_nHeight = static_cast<unsigned char>(height); }
    // The lowest row bottom of the item and its expanded descendants, as a paint laid them out.
    int GetBottom() const { return m_nBottom; }
    void SetBottom(int bottom) { m_nBottom = bottom; }

    const wxColour& GetHilightColour() const { return m_oHilight; }
    void SetHilightColour(const wxColour& colour) { m_oHilight = colour; }
    // The attributes, or null; Attr makes owned ones on first use.
    wxItemAttr* GetAttributes() const { return m_pAttr; }
    wxItemAttr& Attr();

    // Raises width and height to the right edge and row bottom of the item and of every
    // expanded descendant.
    void GetSize(int& width, int& height, const CCompareTreeBase* control) const;
    // The item at point (content coordinates) from this item down.
    CTreeListItem* HitTest(const wxPoint& point, const CCompareTreeBase* control, int& flags,
                           int level);

private:
    [[maybe_unused]] CCompareTreeBase* m_pOwner;
    VCM::CString m_strText;
    wxTreeItemData* m_pData;
    wxArrayTreeListItems m_aChildren;
    CTreeListItem* m_pParent;
    wxItemAttr* m_pAttr = nullptr;
    short m_anImages[4];
    int m_nX = 0;
    int m_nY = 0;
    int m_nTextX = 0;
    int m_nBottom = 0; // never above the next sibling's; set with m_nY by the paint's layout
    short m_nWidth = 0;
    unsigned char m_nHeight = 0;
    bool m_bCollapsed : 1;
    bool m_bHighlighted : 1;
    bool m_bHasPlus : 1;
    bool m_bBold : 1;
    bool m_bOwnsAttr : 1;
    wxColour m_oHilight;
};

// A one-shot timer on the program's clock that is only asked whether it still runs.
class CClockTimer
{
public:
    void Start(unsigned int ms);
    bool IsRunning() const;

private:
    uint64_t m_nEnd = 0; // microseconds; 0: not started
};

// A label cut from its end, with "...", so that it ends by maxWidth when drawn at offset.
wxString MakeShortString(wxDC& dc, const wxString& text, int maxWidth, int offset);

class CCompareTreeBase : public wxScrolledWindow
{
    wxDECLARE_DYNAMIC_CLASS(CCompareTreeBase);

public:
    // Search modes of FindItem: the walk (the first bit set wins) and the comparison.
    enum TFindMode : int
    {
        FIND_NAV_EXPANDED = 0x0001,
        FIND_NAV_VISIBLE = 0x0002,
        FIND_NAV_SIBLINGS = 0x0004,
        FIND_PARTIAL = 0x0010,
        FIND_NOCASE = 0x0020,
    };
    static constexpr int kColumnWidth = 2000;

    CCompareTreeBase();
    CCompareTreeBase(wxWindow* parent, int id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE,
                     const wxValidator& validator = wxDefaultValidator,
                     const wxString& name = L"CCompareTreeBase");
    ~CCompareTreeBase() override;
    bool Create(wxWindow* parent, int id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE,
                const wxValidator& validator = wxDefaultValidator,
                const wxString& name = L"CCompareTreeBase");

    // Items.
    wxTreeItemId AddRoot(const wxString& text, int image = -1, int selectedImage = -1,
                         wxTreeItemData* data = nullptr);
    wxTreeItemId AppendItem(const wxTreeItemId& parent, const wxString& text, int image = -1,
                            int selectedImage = -1, wxTreeItemData* data = nullptr);
    wxTreeItemId DoInsertItem(const wxTreeItemId& parent, size_t position, const wxString& text,
                              int image, int selectedImage, wxTreeItemData* data);
    void Delete(const wxTreeItemId& id);
    void DeleteChildren(const wxTreeItemId& id);
    void DeleteRoot();

    void Expand(const wxTreeItemId& id);
    void Collapse(const wxTreeItemId& id);
    void Toggle(const wxTreeItemId& id);
    void ExpandAll(const wxTreeItemId& id);

    // Navigation; an invalid argument gives an invalid ID.
    wxTreeItemId GetRootItem() const;
    wxTreeItemId GetItemParent(const wxTreeItemId& id) const;
    wxTreeItemId GetFirstChild(const wxTreeItemId& id, void*& cookie) const;
    wxTreeItemId GetNextChild(const wxTreeItemId& id, void*& cookie) const;
    wxTreeItemId GetLastChild(const wxTreeItemId& id, void*& cookie) const;
    wxTreeItemId GetNextSibling(const wxTreeItemId& id) const;
    wxTreeItemId GetPrevSibling(const wxTreeItemId& id) const;
    wxTreeItemId GetNext(const wxTreeItemId& id, bool fullTree) const;
    wxTreeItemId GetNextExpanded(const wxTreeItemId& id) const { return GetNext(id, false); }
    wxTreeItemId GetNextVisible(const wxTreeItemId& id, bool fullRow) const;

    wxTreeItemData* GetItemData(const wxTreeItemId& id) const;
    wxString GetItemText(const wxTreeItemId& id) const;
    bool HasChildren(const wxTreeItemId& id) const;
    bool IsExpanded(const wxTreeItemId& id) const;
    bool IsSelected(const wxTreeItemId& id) const;
    wxTreeItemId GetSelection() const { return wxTreeItemId(m_pSelectItem); }
    wxTreeItemId GetCurrentItem() const { return wxTreeItemId(m_pCurrent); }
    wxTreeItemId GetShiftAnchor() const { return wxTreeItemId(m_pShiftItem); }
    bool IsFlagSet(long flags) const { return (m_nStyle & flags) != 0; }
    bool HasButtons() const { return IsFlagSet(wxTR_HAS_BUTTONS | wxTR_TWIST_BUTTONS); }
    long GetStyleCopy() const { return m_nStyle; }
    void SetStyleCopy(long style) { m_nStyle = style; }
    bool IsVisible(const wxTreeItemId& id, bool fullRow) const;
    bool GetBoundingRect(const wxTreeItemId& id, wxRect& rect, bool textOnly = false) const;
    virtual int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second);

    void SelectItem(const wxTreeItemId& item, const wxTreeItemId& last = wxTreeItemId(),
                    bool unselectOthers = true);
    void Unselect();
    void UnselectAll();
    void EnsureVisible(const wxTreeItemId& id);

    void SetItemTextColour(const wxTreeItemId& id, const wxColour& colour);
    void SetItemBackgroundColour(const wxTreeItemId& id, const wxColour& colour);
    void SetItemFont(const wxTreeItemId& id, const wxFont& font);
    wxColour GetItemBackgroundColour(const wxTreeItemId& id) const;
    void SetItemHilightColour(const wxTreeItemId& id, const wxColour& colour) const;
    virtual void SetItemHeight(const wxTreeItemId& id, const int& height);

    void SetImageList(wxImageList* images);
    wxImageList* GetImageList() const { return m_pImageList; }
    bool SetFont(const wxFont& font) override;
    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetForegroundColour(const wxColour& colour) override;
    void SetFocus() override;
    void SetDisplayScrollBars(bool display)
    {
        m_bDisplayScrollBars = display;
        InvalidateBestSize();
    }
    void SetUseCustomHilight(bool use) { m_bUseCustomHilight = use; }
    wxTreeItemId FindItem(const wxTreeItemId& start, const wxString& text, int mode);

    // Geometry, painting and scrolling.
    void CalculateLineHeight();
    void CalculatePositions();
    int GetLineHeight(const CTreeListItem* item) const;
    int GetLineHeight() const { return m_nLineHeight; }
    int GetIndent() const { return m_nIndent; }
    int GetButtonWidth() const { return m_nBtnWidth; }
    int GetButtonHeight() const { return m_nBtnHeight; }
    int GetImageWidth() const { return m_nImgWidth; }
    int GetImageHeight() const { return m_nImgHeight; }
    void RefreshLine(CTreeListItem* item);
    void RefreshSelected();
    void AdjustMyScrollbars();
    void GetScrollBarValues(int& xUnit, int& yUnit, int& xUnits, int& yUnits, int& xPos, int& yPos);
    void SetScrollbars(int xUnit, int yUnit, int xUnits, int yUnits, int xPos = 0, int yPos = 0,
                       bool noRefresh = false) override;
    void ScrollTo(const wxTreeItemId& id);
    bool IsDirty() const { return m_bDirty; }
    // Positions, scroll bars and the picture are made again at the next idle time.
    void SetDirty()
    {
        m_bDirty = true;
        m_bPaintLaidOut = false;
        m_bContentKnown = false;
    }
    bool HasFocusFlag() const { return m_bHasFocus; }
    bool IsDragging() const { return m_bIsDragging; }
    // The find string of the type-ahead search.
    const wxString& GetFindString() const { return m_strFindStr; }
    // The lowest row bottom of the root and its expanded descendants.
    int GetContentHeight() const;

    // Input (the handlers of the event table; a derived table may call them first).
    void OnMouse(wxMouseEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);

protected:
    void OnPaint(wxPaintEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    // With its scroll bars shown, never less than they need (LeastSizeForBars).
    wxSize DoGetBestSize() const override;

    CTreeListItem* Item(const wxTreeItemId& id) const
    {
        return static_cast<CTreeListItem*>(id.GetID());
    }
    // The first top-level item: the root, or its first child with a hidden root.
    CTreeListItem* FirstTopLevel() const;
    int LevelX(int level) const;
    // A tree event with the owner's ID, the owner as object and the item.
    wxTreeEvent MakeEvent(wxEventType type, CTreeListItem* item) const;
    // Through the control's own chain; true when a handler processed it and vetoed it.
    bool SendVetoable(wxTreeEvent& event);
    bool SendToOwner(wxEvent& event);

private:
    void Init();
    // The least size in which both scroll bars can be laid out: each takes the toolkit's least
    // length of a bar along it and the other bar's thickness across, inside the border.
    wxSize LeastSizeForBars() const;
    void DeleteChildrenOf(CTreeListItem* item);
    void SendDelete(CTreeListItem* item);
    bool IsUnder(const CTreeListItem* item, const CTreeListItem* ancestor) const;
    void UnselectAllOf(CTreeListItem* item);
    bool SelectRange(CTreeListItem* item, CTreeListItem* last);
    bool TagAllChildrenUntilLast(CTreeListItem* item, CTreeListItem* last);
    void CalculateSize(CTreeListItem* item, wxDC& dc);
    void CalculateLevel(CTreeListItem* item, wxDC& dc, int level, int& y);
    // Lays every row out from 0 as the paint draws them, with each item's bottom; only when the
    // tree or the measures it used changed since the last one.
    void LayOutForPaint();
    // Draws the rows of item and its descendants that reach the band [top, bottom) of content
    // coordinates, and the guide lines that cross it.
    void PaintLevel(CTreeListItem* item, wxDC& dc, int level, int top, int bottom);
    void PaintItem(CTreeListItem* item, wxDC& dc);
    const wxFont& ItemFont(const CTreeListItem* item) const;
    wxTreeItemId WalkNext(const wxTreeItemId& item, int mode) const;

    wxWindow* m_pOwner = nullptr;
    wxFont m_oNormalFont;
    wxFont m_oBoldFont;
    CTreeListItem* m_pRoot = nullptr;
    CTreeListItem* m_pCurrent = nullptr;
    CTreeListItem* m_pShiftItem = nullptr;
    CTreeListItem* m_pSelectItem = nullptr;
    int m_nBtnWidth = 0, m_nBtnWidth2 = 0, m_nBtnHeight = 0, m_nBtnHeight2 = 0;
    int m_nImgWidth = 0, m_nImgWidth2 = 0, m_nImgHeight = 0, m_nImgHeight2 = 0;
    unsigned short m_nIndent = 16;
    int m_nLineHeight = 15;
    unsigned short m_nLineSpacing = 4;
    wxPen m_oDottedPen;
    wxBrush* m_pHilightBrush = nullptr;
    wxBrush* m_pHilightUnfocusedBrush = nullptr;
    bool m_bHasFocus = false;
    bool m_bDirty = false;
    long m_nStyle = 0;
    wxImageList* m_pImageList = nullptr; // not owned
    bool m_bIsDragging = false;
    int m_nDragCount = 0;
    CClockTimer m_oDragTimer;
    bool m_bLastOnSame = false; // the last press selected its item
    wxString m_strFindStr;
    CClockTimer m_oFindTimer;
    bool m_bDisplayScrollBars = true;
    bool m_bUseCustomHilight = false;
    int m_nContentBottom = -1;    // the lowest row bottom the last layout or paint stored; -1: none
    bool m_bContentKnown = false; // m_nContentBottom holds for the tree as it is now
    // The rows hold the paint's positions (from 0) for the measures below; false after any
    // change of the tree, a layout from 2 or an item's own height.
    bool m_bPaintLaidOut = false;
    int m_nPaintIndent = -1;     // the indent the paint's positions were made with
    int m_nPaintLineHeight = -1; // the line height they were made with
    long m_nPaintStyle = 0;      // the style copy they were made with
    long m_nPaintVariable = 0;   // the window's variable row height bit they were made with

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWC
