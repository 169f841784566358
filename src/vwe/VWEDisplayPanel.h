#pragma once

// The design canvas: the form's elements live on it as real controls, laid out as the form
// will be. It is the one place where elements are made, placed, deleted, cut and pasted, and it
// keeps the element model, the toolkit's sizers and notebook pages and the element tree in step.
// It turns the design into XRC and back.

#include "vwe/VWEHistory.h"
#include "vwe/VWEXRCReader.h"

#include <wx/scrolwin.h>

#include <map>

namespace TARNIX::VSR
{
class CXRCFileWriter;
}

namespace TARNIX::VWE
{

class CFrame;

// A scrolled panel: a form larger than the pane is scrolled to, never cut off.
class CDisplayPanel : public wxScrolledWindow, public IXRCFormBuilder
{
public:
    CDisplayPanel(wxWindow* parent, CFrame* frame);
    ~CDisplayPanel() override;

    void CreateControls();
    CCtrlBase* GetTopLevelPanel() override { return m_pRoot; }
    CCtrlBase* GetSelection() const { return m_pSelection; }
    CFrame* GetFrame() const { return m_pFrame; }
    void SetSelection(CCtrlBase* element, bool updateTree);
    void RefitPanel(CCtrlBase* from) override;

    // Makes an element of kind after `after` in parent (the root for null); id >= 0 gives it
    // that id. Null without a root, for an unknown kind, or where it cannot be placed.
    CCtrlBase* InsertCtrl(CCtrlBase* parent, CCtrlBase* after, CCtrlBase::TCtrlType kind, int id);
    CCtrlBase* AppendCtrl(CCtrlBase* parent, CCtrlBase::TCtrlType kind) override;
    void DeleteSelectedCtrl();
    void DeleteCtrl(CCtrlBase* element);
    void CutSelectedCtrl();
    bool CanPaste() const { return m_pClipboard != nullptr; }
    bool CanPasteChild() const;
    bool CanPasteSibling() const;
    void PasteCtrl(CCtrlBase* parent, CCtrlBase* after);
    // Brings back the cut element of that id (the clipboard's or one kept for the history).
    void PasteCtrlById(int id, CCtrlBase* parent, CCtrlBase* after);
    CCtrlBase* GetClipboard() const { return m_pClipboard; }
    void RemakeTreeNodes(CCtrlBase* element, CCtrlBase* after, bool first);

    VCM::CString GenerateXRC();
    void GenerateControl(VSR::CXRCFileWriter& writer, CCtrlBase* element);
    static VCM::CString GetBackgroundColourProp(const CProperties& bag);
    static wxSize GetSizeProp(const CProperties& bag);
    // Replaces the form by the text's. False (and nothing changed) when the text does not parse;
    // GetLoadError then says where.
    bool LoadFromXrc(const VCM::CString& text, bool keepModified);
    const VCM::CString& GetLoadError() const { return m_strLoadError; }
    // The objects of the last load that the design does not hold, comma-separated; empty: none.
    const VCM::CString& GetLoadWarning() const { return m_strLoadWarning; }
    const VCM::CString& GetBaseLine() const { return m_strBaseLine; }

    void StartHistory() { m_oHistory.Start(); }
    void ResetHistory(const VCM::CString& text);
    void AddHistoryNode(const CHistoryNode& node) { m_oHistory.NewAction(node); }
    bool Undo();
    bool Redo();
    bool CanUndo() const { return m_oHistory.CanUndo(); }
    bool CanRedo() const { return m_oHistory.CanRedo(); }
    bool HasChanges() const { return m_oHistory.IsDirty(); }
    CHistory& GetHistory() { return m_oHistory; }
    // Releases the cut elements that no history node can bring back any more.
    void ReleaseUnreachable();

    // The fields an element of kind may show (the frame's); nothing without a frame.
    void GetFields(CCtrlBase::TCtrlType kind, const VCM::CString& currentField,
                   VCM::CArray<VCM::CString>& names, wxArrayInt& ids, int& selection);

private:
    CCtrlBase* MakeCtrl(CCtrlBase* parent, CCtrlBase::TCtrlType kind);
    bool CanPlace(CCtrlBase* parent, CCtrlBase::TCtrlType kind) const;
    void Place(CCtrlBase* parent, CCtrlBase* element, int position);
    // Takes the element out of its parent's layout; true when the page destroyed it.
    bool Remove(CCtrlBase* parent, CCtrlBase* element, int position, bool destroy);
    using wxScrolledWindow::Reparent;
    void Reparent(CCtrlBase* element, wxWindow* window);
    void TreeDelete(CCtrlBase* element);
    // Destroys an element no layout holds, with its subtree.
    void DestroyDetached(CCtrlBase* element);
    void KeepCut(CCtrlBase* element);

    CFrame* m_pFrame;             // not owned; null outside an editor frame
    CCtrlBase* m_pRoot = nullptr; // the form's root panel
    CCtrlBase* m_pSelection = nullptr;
    CHistory m_oHistory;
    CCtrlBase* m_pClipboard = nullptr;    // the element last cut, out of every layout
    std::map<int, CCtrlBase*> m_oCutKept; // cut elements a history node may bring back, by id
    VCM::CString m_strBaseLine;           // the text last loaded or saved
    VCM::CString m_strLoadError;          // why the last load failed
    VCM::CString m_strLoadWarning;        // what the last load left out
};

} // namespace TARNIX::VWE
