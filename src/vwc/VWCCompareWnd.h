#pragma once

// The compare window: a comparison as two trees side by side, row for row. Every folder or file
// of either side has one row in both trees at the same height; a side that lacks an entry shows
// a blank placeholder row. Rows are coloured by state with the compare fonts of the client
// options and filtered by the compare list options, both read at the start of every data add.
// The trees show no scroll bars of their own: the window's vertical bar scrolls both, and
// selection, expanding and collapsing in one tree are done in the other too.

#include "vcm/VCMFilePath.h"
#include "vwc/VWCCompareTreeBase.h"
#include "vwccore/VWCDataManager.h"

#include <wx/panel.h>

class wxSplitterWindow;

namespace TARNIX::VRO
{
class CFontsInfo;
class CColour;
struct TCompareFonts;
} // namespace TARNIX::VRO

namespace TARNIX::VWC
{

class CComparePanel;
class CCompareWnd;

// Commands of the compare tool.
enum TCompareCommand : int
{
    CMD_COMPARE_REFRESH = 20244,
    CMD_COMPARE_DIFF = 20247,
    CMD_COMPARE_LEFT_FILE = 20248,
    CMD_COMPARE_RIGHT_FILE = 20249,
    CMD_COMPARE_OPTIONS = 20253,
    CMD_COMPARE_LEFT_HEADER = 20254,
    CMD_COMPARE_RIGHT_HEADER = 20255,
    CMD_COMPARE_FOLDERS = 20266,
    CMD_COMPARE_SHOW_DIFF = 20330,
    CMD_COMPARE_MATCHING = 20390,
};

// Which kinds of entries the trees show (the compare list options).
enum TShowMask : int
{
    SHOW_MATCHING = 0x1,
    SHOW_MODIFIED = 0x2,
    SHOW_NEW_LEFT = 0x4,
    SHOW_NEW_RIGHT = 0x8,
};

// The look of one row state.
struct TFont
{
    wxFont m_oFont;
    wxColour m_oBackground;
    wxColour m_oText;
    wxColour m_oSelection;
};

struct TFonts
{
    TFont m_tMatching;
    TFont m_tModified;
    TFont m_tAdded;
    TFont m_tDeleted;

    void Construct(VRO::TCompareFonts& fonts, int pointSize);
    static void SetFont(wxFont& font, VRO::CFontsInfo& info, int pointSize);
    static void SetColour(wxColour& colour, VRO::CColour& value);
};

class CCompareTree : public CCompareTreeBase
{
public:
    enum TType : int
    {
        TYPE_NONE = 0,     // the root row
        TYPE_MATCHING = 1, // identical on both sides
        TYPE_DELETED = 2,  // the blank row of the side that lacks the entry
        TYPE_MODIFIED = 3, // different between the sides
        TYPE_ADDED = 4,    // on this side only
    };

    CCompareTree(wxWindow* parent, CCompareWnd* window, bool isLeft);

    wxTreeItemId AddFolder(int index, const VCM::CString& name, TType type);
    void CloseFolder(TType type);
    wxTreeItemId AddFile(int index, const VCM::CString& name, TType type);
    wxTreeItemId AddItem(int index, const VCM::CString& text, TType type, int image,
                         int selectedImage);
    void SetItemType(wxTreeItemId item, TType type);
    bool CheckFolder(wxTreeItemId item, int showMask, bool isRoot);
    void ClearBadFolders(int showMask);
    void SetFlatMode(bool flat);
    bool IsFlatMode() const { return m_bFlatMode; }
    void ResetTree();
    void CalcPos() { CalculatePositions(); }
    int GetPointSize() const;
    void SetSelection(wxTreeItemId item);
    class CCompareTreeData* GetSelectedData() const;
    bool GetSelectedFileData(int& index, VCM::CFilePath& path) const;
    bool IsLeft() const { return m_bLeft; }
    // What the last context menu enables.
    bool ShowsLeftFile() const { return m_bShowLeftFile; }
    bool ShowsRightFile() const { return m_bShowRightFile; }

    void SetScrollbars(int xUnit, int yUnit, int xUnits, int yUnits, int xPos = 0, int yPos = 0,
                       bool noRefresh = false) override;
    int GetScrollPos(int orientation) const override;

    int m_nSuppress = 0; // non-zero while the window itself changes this tree

private:
    void OnItemSelecting(wxTreeEvent& event);
    void OnExpand(wxTreeEvent& event);
    void OnCollapse(wxTreeEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnTreeChar(wxKeyEvent& event);
    void OnDClick(wxMouseEvent& event);
    void OnUpdateDiff(wxUpdateUIEvent& event);

    CCompareWnd* m_pWindow;
    wxTreeItemId m_oCurrentFolder;
    VCM::CFilePath m_oFlatPath;
    bool m_bLeft;
    bool m_bShowLeftFile = false;
    bool m_bShowRightFile = false;
    bool m_bFlatMode = true;

    wxDECLARE_EVENT_TABLE();
};

// The data of one row.
class CCompareTreeData : public wxTreeItemData
{
public:
    CCompareTreeData(int index, CCompareTree::TType type, bool isFolder)
        : m_nIndex(index), m_eType(type), m_bFolder(isFolder)
    {
    }
    int m_nIndex;         // the entry's position in its side's list; -1 for a placeholder
    wxTreeItemId m_oPeer; // the row at the same place in the other tree
    CCompareTree::TType m_eType;
    bool m_bFolder;
};

class CCompareWnd : public wxPanel, public CCompareOutputBase
{
public:
    enum TScrollType : int
    {
        SCROLL_LINE = 0,
        SCROLL_PAGE = 1,
        SCROLL_END = 2,
        SCROLL_POSITION = 3,
    };

    CCompareWnd(wxWindow* parent, CComparePanel* panel);

    using CCompareOutputBase::AddFile;
    using CCompareOutputBase::AddFolder;
    void AddFolder(int leftIndex, int rightIndex, const VCM::CString& name, TState state) override;
    void CloseFolder(TState state) override;
    void AddFile(int leftIndex, int rightIndex, const VCM::CString& name, TState state) override;
    void BeginDataAdd() override;
    void EndDataAdd() override;

    void ResetTrees();
    void SetFlatMode(bool flat);
    CCompareTreeData* GetSelectedData() const;
    bool GetSelectedFiles(int& leftIndex, VCM::CFilePath& leftPath, int& rightIndex,
                          VCM::CFilePath& rightPath) const;
    CCompareTree* GetOtherTree(CCompareTree* tree) const;
    CCompareTree* GetLeftTree() const { return m_pLeftTree; }
    CCompareTree* GetRightTree() const { return m_pRightTree; }
    wxSplitterWindow* GetSplitter() const { return m_pSplitter; }
    const TFonts& GetFonts() const { return m_tFonts; }

    void OnItemSelected(CCompareTree* tree, CCompareTreeData* data);
    void OnItemExpanded(CCompareTree* tree, CCompareTreeData* data);
    void OnItemCollapsed(CCompareTree* tree, CCompareTreeData* data);
    void SetScrollbars(CCompareTree* tree, int pixelsPerUnitX, int pixelsPerUnitY, int unitsX,
                       int unitsY, int x, int y, bool noRefresh);
    void ScrollBy(int amount, TScrollType type);
    void AdjustBars();

private:
    void OnScroll(wxScrollWinEvent& event);
    void OnSize(wxSizeEvent& event);
    void SetOwnBar(int pixelsPerUnitY, int unitsY, int y);

    TFonts m_tFonts;
    CComparePanel* m_pPanel;
    wxSplitterWindow* m_pSplitter;
    CCompareTree* m_pLeftTree = nullptr;
    CCompareTree* m_pRightTree = nullptr;
    bool m_bAdjusting = false;
    int m_nShowMask = 15;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWC
