/*
 * Adds the vocabulary of wxWidgets XRC to a general XML writer. A caller begins with
 * CreateXRCBuffer, then nests sizers, items and panels and places controls in them, the order of
 * calls being the order in the document. Nothing here checks that the nesting is one XRC accepts.
 * The public property helpers can add to whichever element is open at that moment.
 */
#pragma once

// Writes a form's XRC document: one operation per kind of object, over the foundation's XML
// writer into memory. Start operations leave their object open for its children (closed with
// EndElement); Write operations close theirs.

#include "vcm/VCMArray.h"
#include "vcm/VCMXMLFileWriter.h"

#include <wx/gdicmn.h>

namespace TARNIX::VSR
{

// Has no data of its own: the buffer and the open elements are the base's state, so the base's own
// operations can be mixed with these.
class CXRCFileWriter : public VCM::CXMLFileWriter
{
public:
    // A new writer has no document yet; CreateXRCBuffer has to succeed before anything is written.
    CXRCFileWriter() = default;
    // The base's destructor is virtual, so deleting through a base pointer also ends the file.
    ~CXRCFileWriter() override;

    // An indented memory document with the root "resource" open.
    bool CreateXRCBuffer();
    // flag takes the wx constant names as text, such as "wxALL|wxEXPAND"; option is the item's
    // share of spare space along the sizer.
    void StartSizerItemElement(const VCM::CString& flag, unsigned int border, unsigned int option);
    void StartNotebookPageElement(const VCM::CString& label);
    void StartBoxSizerElement(bool vertical);
    // The growable lists hold indices counted from 0, so with three columns the valid ones are 0
    // to 2.
    void StartFlexGridElement(unsigned int cols, const VCM::CArray<unsigned int>& growableCols,
                              const VCM::CArray<unsigned int>& growableRows);
    // Here and below, an empty style, tool tip or background writes no element, which leaves the
    // control its default.
    void StartPanelElement(const VCM::CString& name, const VCM::CString& style,
                           const VCM::CString& tooltip, const VCM::CString& bg);
    void StartNotebookElement(const VCM::CString& name, const VCM::CString& style,
                              const VCM::CString& tooltip, const VCM::CString& bg);
    void WriteStaticTextElement(const VCM::CString& name, const VCM::CString& label,
                                const VCM::CString& tooltip, const VCM::CString& bg);
    void WriteTextCtrlElement(const VCM::CString& name, const VCM::CString& style,
                              const VCM::CString& value, const VCM::CString& tooltip,
                              const VCM::CString& bg, const wxSize& size);
    void WriteRichTextCtrlElement(const VCM::CString& name, const VCM::CString& style,
                                  const VCM::CString& value, const VCM::CString& tooltip,
                                  const VCM::CString& bg, const wxSize& size);
    // Takes no style, as the implementation sets one itself.
    void WriteCheckboxElement(const VCM::CString& name, const VCM::CString& label, bool checked,
                              const VCM::CString& tooltip, const VCM::CString& bg,
                              const wxSize& size);
    void WriteComboElement(const VCM::CString& name, const VCM::CString& style,
                           const VCM::CString& tooltip, const VCM::CString& bg, const wxSize& size);
    void WriteListCtrlElement(const VCM::CString& name, const VCM::CString& style,
                              const VCM::CString& tooltip, const VCM::CString& bg,
                              const wxSize& size);
    void WriteDatePickerCtrlElement(const VCM::CString& name, const VCM::CString& style,
                                    const VCM::CString& tooltip, const VCM::CString& bg,
                                    const wxSize& size);
    // Pass the plain name: the prefix "btn:" is added inside, and "hyperlink:" likewise for links.
    void WriteButtonElement(const VCM::CString& name, const VCM::CString& label,
                            const VCM::CString& style, const VCM::CString& tooltip,
                            const VCM::CString& bg, const wxSize& size);
    void WriteHyperLinkElement(const VCM::CString& name, const VCM::CString& label,
                               const VCM::CString& style, const VCM::CString& tooltip,
                               const VCM::CString& bg, const wxSize& size);
    // For a control that has no XRC class of its own to write; the name must be usable to find the
    // placeholder again.
    void WriteUnknownControl(const VCM::CString& name, const VCM::CString& tooltip,
                             const VCM::CString& bg, const wxSize& size);
    // Writes into the innermost open element, so it must come before that object's EndElement.
    void WriteElementIfNotEmpty(const char* tag, const VCM::CString& value);
    void WriteSizeElement(const wxSize& size);

private:
    // name is a pointer so that null can mean an object without a name, which differs from an
    // empty one.
    void StartObject(const char* className, const VCM::CString* name);
    void WriteElement(const char* tag, const VCM::CString& value);
    // An object of the class with its tool tip, style, background and size, in that order.
    void WriteStyledObject(const char* className, const VCM::CString& name,
                           const VCM::CString& style, const VCM::CString& tooltip,
                           const VCM::CString& bg, const wxSize& size);
};

} // namespace TARNIX::VSR
