#pragma once

// The typed, named settings of one form element. An element fills a fresh bag with
// GetProperties and takes one back with UpdateFromProperties; the properties dialog shows a bag
// as a property grid, the undo history keeps the bags from before and after a change, and the
// XRC reader and writer turn its flags into and out of "style" and "flag" texts.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

#include <wx/colour.h>
#include <wx/dynarray.h>
#include <wx/font.h>

class wxPropertyGrid;
class wxWindow;

namespace TARNIX::VWE
{

class CPropertyNode
{
public:
    enum TType : int
    {
        TYPE_STRING = 0,
        TYPE_BOOL = 1,
        TYPE_NUMERIC = 2,
        TYPE_STRING_ARRAY = 3,
        TYPE_COLOUR = 4,
        TYPE_FONT = 5,
    };

    CPropertyNode();
    CPropertyNode(const CPropertyNode& other);
    CPropertyNode& operator=(const CPropertyNode& other);
    ~CPropertyNode();

    // Selects the choice with that label; false (nothing changed) when there is none.
    bool SetChoice(const VCM::CString& label);
    // Copies the colour and sets the value text to "#RRGGBB"; null changes nothing.
    void SetColour(const wxColour* colour);

    VCM::CString m_strName;     // the key, compared exactly
    VCM::CString m_strCategory; // grid group
    VCM::CString m_strHelp;     // one sentence, not shown by the grid
    int m_nType = TYPE_STRING;
    VCM::CString m_strValue;                 // string, style name, selected label or colour text
    bool m_bValue = false;                   // bool properties
    int m_nValue = 0;                        // numeric value, or selected position of a choice
    VCM::CArray<VCM::CString> m_aLabels;     // choices, in display order
    wxArrayInt m_aValues;                    // one flag value (or field id) per choice
    VCM::CArray<VCM::CString> m_aStyleNames; // XRC name per choice; empty: no style
    wxColour* m_pColour = nullptr;           // owned; null until one is set
    wxFont m_oFont;
    bool m_bActive = true;     // shown and applied
    bool m_bProcessed = false; // consumed in the current pass
    bool m_bSizerItem = false; // describes the element's place in its parent sizer
};

class CProperties
{
public:
    CProperties() = default;
    CProperties(const CProperties& other);
    CProperties& operator=(const CProperties& other);
    ~CProperties();

    void StartSizerItem() { m_bInSizerItem = true; }
    void EndSizerItem() { m_bInSizerItem = false; }

    // Each adds the property, or replaces the one of that name in place.
    void AddStringProperty(const VCM::CString& category, const VCM::CString& name,
                           const VCM::CString& help, const VCM::CString& value);
    void AddBoolProperty(const VCM::CString& category, const VCM::CString& name,
                         const VCM::CString& help, const VCM::CString& styleName, bool value);
    void AddNumericProperty(const VCM::CString& category, const VCM::CString& name,
                            const VCM::CString& help, int value);
    void AddStringArrayProperty(const VCM::CString& category, const VCM::CString& name,
                                const VCM::CString& help, const VCM::CArray<VCM::CString>& labels,
                                int selection, const wxArrayInt& values,
                                const VCM::CArray<VCM::CString>& styleNames);
    void AddColourProperty(const VCM::CString& category, const VCM::CString& name,
                           const VCM::CString& help, const wxColour* colour);
    void AddFontProperty(const VCM::CString& category, const VCM::CString& name,
                         const VCM::CString& help, const wxFont& font);
    // The node of that name, or a new one (not in the bag) with isNew set.
    CPropertyNode* GetNode(const VCM::CString& name, bool& isNew);

    CPropertyNode* GetFirstProperty(int& cursor) const;
    CPropertyNode* GetNextProperty(int& cursor) const;
    // newCategory: the node returned starts another category than the one before it.
    CPropertyNode* GetNextProperty(int& cursor, bool& newCategory) const;
    // The node of that name in node (null when absent). With mark: false when it was
    // processed already, else it is marked processed. The result is otherwise its active flag.
    bool GetPropertyByName(const VCM::CString& name, CPropertyNode*& node, bool mark) const;
    void DeactivatePropertyByName(const VCM::CString& name);
    void ResetProcessing();
    int GetCount() const { return m_aNodes.GetCount(); }

    // Categories in descending order.
    void SortByCategory();
    // A new property grid child of parent that shows the bag.
    wxWindow* GetPropertyGrid(wxWindow* parent);
    // Reads the grid's values into the bag; returns the bag as it was before.
    CProperties UpdateFromGrid(wxPropertyGrid* grid);

    // Every flag off ("Background Transparent" on), every styled choice at its first entry.
    void TurnOffAllFlags();
    // Switches on what a "|"-separated text of style names names; the text keeps "wxALL" and
    // "wxGROW" expanded.
    void TurnOnPropWithWXId(VCM::CString& text);
    VCM::CString GetStyleFlags() const;
    VCM::CString GetSizerItemFlags() const;

private:
    void Clear();

    VCM::CArray<CPropertyNode*> m_aNodes; // owned, insertion order until sorted
    bool m_bInSizerItem = false;          // adding inside the sizer-item section
    bool m_bSorted = false;               // unchanged since the last sort
};

} // namespace TARNIX::VWE
