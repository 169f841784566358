#pragma once

// A one-line breadcrumb of the path to a node: from the current node up through each node's
// first parent, every step drawn as the node's tree image and tree text, steps parted by thin
// vertical lines, the outermost ancestor at the left. Only the tail that fits the width is
// shown (the steps nearest the root go first). A click on a step selects its node in the
// perspective; resting on a step shows its text as tool tip.
//
// Step i spans [start(i), start(i) + w(i) + 3 * MARGIN + 16), start(0) = 0, whatever the
// height; w is its text width in the default GUI font.
//
// The walk reads each node's parent list as it stands: painting never makes a node refresh
// (a refresh may ask the server). Steps are kept by node ID, so a node that went away since
// the last rebuild is neither drawn nor selected.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <wx/window.h>

namespace TARNIX::VWX
{

class CLocationBar : public wxWindow
{
public:
    static constexpr int MARGIN = 4;            // left start, spacing, top of every drawing
    static constexpr int SEPARATOR_HEIGHT = 16; // length of the lines between steps
    static constexpr int IMAGE_WIDTH = 16;      // a tree image

    CLocationBar(wxWindow* parent, CPerspectivePtr perspective);

    // The bar is worked by the mouse alone: the keyboard never stops on it, neither by Tab nor
    // as the first control of its window (its window come back to the front).
    bool AcceptsFocus() const override { return false; }

    // Shows the path of the node (empty: none) and rebuilds it.
    void SetCurrentNode(CNodePtr node);
    CNodePtr GetCurrentNode() const;
    // Rebuilds the steps from the current node; repaints unless a paint is under way.
    void DoRefreshItems();
    // Sum of the step widths.
    int GetTotalWidth() const;
    int GetStepCount() const { return m_aIDs.GetSize(); }
    // The node of step i; empty when it went away.
    CNodePtr GetStep(int i) const;
    const VCM::CString& GetStepText(int i) const { return m_aTexts[i]; }
    // The step whose range holds x; -1 for none.
    int HitTest(int x) const;

private:
    void OnPaint(wxPaintEvent& event);
    // A step whose node's text changed since it was taken (a workspace's count of changes, a
    // list's count) is taken again, with the path, while the bar is on the screen.
    void OnIdle(wxIdleEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    int StepWidth(int i) const { return m_aWidths[i] + 3 * MARGIN + IMAGE_WIDTH; }

    CPerspectivePtr m_oPerspective;     // receives the selection on a click
    VCM::CArray<unsigned int> m_aIDs;   // node ID of each step, outermost first
    VCM::CArray<VCM::CString> m_aTexts; // tree text of each step; parallel to m_aIDs
    VCM::CArray<int> m_aWidths;         // text width of each step; parallel to m_aIDs
    int m_nHovered = -1;                // step whose text is the tool tip; -1: none
    bool m_bPainting = false;           // a paint is under way
    unsigned int m_nCurrentID = 0;      // node whose path is shown; 0: none
};

} // namespace TARNIX::VWX
