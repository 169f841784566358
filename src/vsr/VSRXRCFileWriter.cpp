/*
 * Turns calls describing a form's sizers, panels and controls into nested elements of a wxWidgets
 * XRC document in memory. CreateXRCBuffer comes first, since it opens the root that all objects go
 * into. Objects are begun by StartObject, which sets class and name, and then receive their
 * properties as child elements through the small helpers. The nesting is kept by the base writer
 * alone, so calls must arrive in document order and an EndElement too few or too many puts
 * whatever follows at the wrong level.
 */
#include "vsr/VSRXRCFileWriter.h"

namespace TARNIX::VSR
{

using VCM::CArray;
using VCM::CString;

CXRCFileWriter::~CXRCFileWriter()
{
    // During destruction this call reaches the version known to this class, not an override in a
    // class derived from it.
    EndFile();
}

bool CXRCFileWriter::CreateXRCBuffer()
{
    // On failure no root is open, so the caller must not go on to write objects.
    if (!CreateBuffer(true))
        return false;
    StartElement("resource");
    // Attributes belong to the start tag, so they have to be written before the first child
    // element.
    WriteAttribute("version", "2.3.0.1");
    WriteAttribute("xmlns", "http://www.wxwidgets.org/wxxrc");
    return true;
}

void CXRCFileWriter::StartObject(const char* className, const CString* name)
{
    StartElement("object");
    WriteAttribute("class", className);
    // A null name leaves the attribute out, as for sizers and pages; an empty but present name
    // still writes the attribute.
    if (name)
        WriteAttribute("name", *name);
}

// Writes the element even for an empty value; WriteElementIfNotEmpty is the one to use where
// absence should mean the default.
void CXRCFileWriter::WriteElement(const char* tag, const CString& value)
{
    StartElement(tag);
    WriteValue(value);
    EndElement();
}

void CXRCFileWriter::WriteElementIfNotEmpty(const char* tag, const CString& value)
{
    if (!value.IsEmpty())
        WriteElement(tag, value);
}

void CXRCFileWriter::WriteSizeElement(const wxSize& size)
{
    // A size of 120 by 25 becomes "120,25". wxDefaultSize becomes "-1,-1", which XRC reads as the
    // default size, so the element needs no test for being unset.
    WriteElement("size", CString().Format(L"%d,%d", size.GetWidth(), size.GetHeight()));
}

void CXRCFileWriter::StartSizerItemElement(const CString& flag, unsigned int border,
                                           unsigned int option)
{
    // The item stays open for the one window or sizer that XRC expects inside it.
    StartObject("sizeritem", nullptr);
    WriteElement("flag", flag);
    // The border is written even when 0, whereas an option of 0, the default in XRC, is left out.
    StartElement("border");
    WriteValue(border);
    EndElement();
    if (option != 0)
    {
        StartElement("option");
        WriteValue(option);
        EndElement();
    }
}

void CXRCFileWriter::StartNotebookPageElement(const CString& label)
{
    // Belongs directly inside a wxNotebook object and takes one window as its page; the label is
    // written even if empty.
    StartObject("notebookpage", nullptr);
    WriteElement("label", label);
}

void CXRCFileWriter::StartBoxSizerElement(bool vertical)
{
    StartObject("wxBoxSizer", nullptr);
    // XRC reads the orientation by the name of the wx constant, not by its number.
    WriteElement("orient", vertical ? L"wxVERTICAL" : L"wxHORIZONTAL");
}

void CXRCFileWriter::StartFlexGridElement(unsigned int cols,
                                          const CArray<unsigned int>& growableCols,
                                          const CArray<unsigned int>& growableRows)
{
    StartObject("wxFlexGridSizer", nullptr);
    // Only the columns are given; wxFlexGridSizer works out the rows from the number of its
    // children.
    StartElement("cols");
    WriteValue(cols);
    EndElement();
    // Indices 0 and 2 give "0,2", with the comma written from the second entry on. An empty list
    // gives an empty text, and its element is then omitted.
    auto join = [](const CArray<unsigned int>& list)
    {
        CString text;
        for (int i = 0; i < list.GetCount(); ++i)
            text += CString().Format(i ? L",%d" : L"%d", static_cast<int>(list[i]));
        return text;
    };
    WriteElementIfNotEmpty("growablecols", join(growableCols));
    WriteElementIfNotEmpty("growablerows", join(growableRows));
}

void CXRCFileWriter::StartPanelElement(const CString& name, const CString& style,
                                       const CString& tooltip, const CString& bg)
{
    // The panel is left open, so its properties are written here before the caller adds any sizer
    // or control.
    StartObject("wxPanel", &name);
    WriteElementIfNotEmpty("tooltip", tooltip);
    WriteElementIfNotEmpty("style", style);
    WriteElementIfNotEmpty("bg", bg);
}

void CXRCFileWriter::StartNotebookElement(const CString& name, const CString& style,
                                          const CString& tooltip, const CString& bg)
{
    // The children that follow should be "notebookpage" objects, which wrap the pages' windows.
    StartObject("wxNotebook", &name);
    WriteElementIfNotEmpty("tooltip", tooltip);
    WriteElementIfNotEmpty("style", style);
    WriteElementIfNotEmpty("bg", bg);
}

void CXRCFileWriter::WriteStaticTextElement(const CString& name, const CString& label,
                                            const CString& tooltip, const CString& bg)
{
    StartObject("wxStaticText", &name);
    WriteElementIfNotEmpty("tooltip", tooltip);
    // The label is written even if empty, and no size is written, which leaves the extent to the
    // control and its sizer.
    WriteElement("label", label);
    WriteElementIfNotEmpty("bg", bg);
    EndElement();
}

void CXRCFileWriter::WriteTextCtrlElement(const CString& name, const CString& style,
                                          const CString& value, const CString& tooltip,
                                          const CString& bg, const wxSize& size)
{
    StartObject("wxTextCtrl", &name);
    WriteElementIfNotEmpty("tooltip", tooltip);
    WriteElementIfNotEmpty("style", style);
    // An empty value is omitted, which yields the same empty control as writing it.
    WriteElementIfNotEmpty("value", value);
    WriteElementIfNotEmpty("bg", bg);
    WriteSizeElement(size);
    EndElement();
}

void CXRCFileWriter::WriteRichTextCtrlElement(const CString& name, const CString& style,
                                              const CString& value, const CString& tooltip,
                                              const CString& bg, const wxSize& size)
{
    // Same properties and order as WriteTextCtrlElement; only the class differs, so a change to
    // one usually concerns the other.
    StartObject("wxRichTextCtrl", &name);
    WriteElementIfNotEmpty("tooltip", tooltip);
    WriteElementIfNotEmpty("style", style);
    WriteElementIfNotEmpty("value", value);
    WriteElementIfNotEmpty("bg", bg);
    WriteSizeElement(size);
    EndElement();
}

void CXRCFileWriter::WriteCheckboxElement(const CString& name, const CString& label, bool checked,
                                          const CString& tooltip, const CString& bg,
                                          const wxSize& size)
{
    StartObject("wxCheckBox", &name);
    WriteElementIfNotEmpty("tooltip", tooltip);
    // The style is fixed to two states, in keeping with the bool that fills "checked", which has
    // no third value to express.
    WriteElement("style", L"wxCHK_2STATE");
    WriteElement("label", label);
    WriteElement("checked", checked ? L"1" : L"0");
    WriteElementIfNotEmpty("bg", bg);
    WriteSizeElement(size);
    EndElement();
}

void CXRCFileWriter::WriteComboElement(const CString& name, const CString& style,
                                       const CString& tooltip, const CString& bg,
                                       const wxSize& size)
{
    // Only the control itself is described; no list entries go into the document.
    WriteStyledObject("wxComboBox", name, style, tooltip, bg, size);
}

void CXRCFileWriter::WriteListCtrlElement(const CString& name, const CString& style,
                                          const CString& tooltip, const CString& bg,
                                          const wxSize& size)
{
    WriteStyledObject("wxListCtrl", name, style, tooltip, bg, size);
}

// Shared by the controls that have no label or value of their own; the object is closed here, so
// nothing can be nested in it.
void CXRCFileWriter::WriteStyledObject(const char* className, const CString& name,
                                       const CString& style, const CString& tooltip,
                                       const CString& bg, const wxSize& size)
{
    StartObject(className, &name);
    WriteElementIfNotEmpty("tooltip", tooltip);
    WriteElementIfNotEmpty("style", style);
    WriteElementIfNotEmpty("bg", bg);
    WriteSizeElement(size);
    EndElement();
}

void CXRCFileWriter::WriteDatePickerCtrlElement(const CString& name, const CString& style,
                                                const CString& tooltip, const CString& bg,
                                                const wxSize& size)
{
    StartObject("wxDatePickerCtrl", &name);
    // Style comes before the tool tip here, the reverse of WriteStyledObject; moving this onto
    // that helper would change the order in the output.
    WriteElementIfNotEmpty("style", style);
    WriteElementIfNotEmpty("tooltip", tooltip);
    WriteElementIfNotEmpty("bg", bg);
    WriteSizeElement(size);
    EndElement();
}

void CXRCFileWriter::WriteButtonElement(const CString& name, const CString& label,
                                        const CString& style, const CString& tooltip,
                                        const CString& bg, const wxSize& size)
{
    // A button "ok" is stored as "btn:ok", so code that looks the window up by its XRC name must
    // use the prefixed form.
    const CString prefixed = L"btn:" + name;
    StartObject("wxButton", &prefixed);
    WriteElementIfNotEmpty("label", label);
    WriteElementIfNotEmpty("tooltip", tooltip);
    WriteElementIfNotEmpty("style", style);
    WriteElementIfNotEmpty("bg", bg);
    WriteSizeElement(size);
    EndElement();
}

void CXRCFileWriter::WriteHyperLinkElement(const CString& name, const CString& label,
                                           const CString& style, const CString& tooltip,
                                           const CString& bg, const wxSize& size)
{
    // A link "help" is stored as "hyperlink:help". Label and appearance are written, but no target
    // address.
    const CString prefixed = L"hyperlink:" + name;
    StartObject("wxHyperlinkCtrl", &prefixed);
    WriteElementIfNotEmpty("label", label);
    WriteElementIfNotEmpty("tooltip", tooltip);
    WriteElementIfNotEmpty("style", style);
    WriteElementIfNotEmpty("bg", bg);
    WriteSizeElement(size);
    EndElement();
}

void CXRCFileWriter::WriteUnknownControl(const CString& name, const CString& tooltip,
                                         const CString& bg, const wxSize& size)
{
    // XRC's class "unknown" makes a placeholder that the program fills at run time through
    // AttachUnknownControl, which finds it by this name.
    StartObject("unknown", &name);
    WriteElementIfNotEmpty("tooltip", tooltip);
    WriteElementIfNotEmpty("bg", bg);
    WriteSizeElement(size);
    EndElement();
}

} // namespace TARNIX::VSR
