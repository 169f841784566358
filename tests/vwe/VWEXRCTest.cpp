// The XRC writer and reader through the design canvas: documents of the writer's cases
// compared as text and checked by xmllint, a corpus of forms read and written to a fixed
// point, the reader's edge cases, and every written document loaded by the toolkit's own XRC
// loader with each named control found, as Test Form loads it.

#include "VWETestSupport.h"
#include "common/TestTempHome.h"
#include "vwx/VWXTestSupport.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/fs_mem.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace TARNIX::TEST
{
namespace
{

using VCM::CString;
using VWE::CCtrlBase;
using VWE::CProperties;
using VWE::CPropertyNode;

// The element tree as text: kinds with their names, children in brackets.
std::string Shape(CCtrlBase* element)
{
    // Sizers appear by kind number alone. "6:A(0(4:T))" is a panel A holding a sizer of kind 0,
    // which holds a text control T.
    std::string text = std::to_string(element->GetCtrlType());
    if (!element->IsSizer())
        text += ":" + Utf8(element->GetName());
    if (element->GetChildCount() > 0)
    {
        text += "(";
        for (int i = 0; i < element->GetChildCount(); ++i)
            text += (i ? "," : "") + Shape(element->GetChild(i));
        text += ")";
    }
    return text;
}

// The node belongs to the bag, so callers change it in place and pass the same bag to
// UpdateFromProperties. The bag must outlive the pointer, and the name must match the property's
// spelling exactly, as callers use the result without a null check.
CPropertyNode* Property(CProperties& bag, const wchar_t* name)
{
    CPropertyNode* node = nullptr;
    bag.GetPropertyByName(name, node, false);
    return node;
}

// Binary mode keeps the line ends as stored. A file that cannot be opened gives an empty string
// rather than an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a new editor with the usual fields and no server behind it.
class VWEXRCTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pFrame = MakeEditor();
        AddUsualFields(m_pFrame);
        m_pCanvas = m_pFrame->GetDisplayPanel();
    }

    // Loads the text; the root's subtree afterwards.
    std::string Load(const std::string& text)
    {
        // With false the loaded text becomes the base line, so the design counts as unmodified
        // afterwards. A text that does not parse fails the test here, which is why the parse error
        // test calls LoadFromXrc itself.
        EXPECT_TRUE(m_pCanvas->LoadFromXrc(wxString::FromUTF8(text), false));
        return Shape(m_pCanvas->GetTopLevelPanel());
    }

    // The object text goes in unescaped and must be well-formed by itself; an empty one gives a
    // resource with no object in it.
    static std::string Doc(const std::string& object)
    {
        return "<?xml version=\"1.0\"?>\n<resource version=\"2.3.0.1\" "
               "xmlns=\"http://www.wxwidgets.org/wxxrc\">" +
               object + "</resource>";
    }

    std::string Generate() { return Utf8(m_pCanvas->GenerateXRC()); }

    // xmllint's verdict on the text: empty when well-formed.
    std::string Lint(const std::string& text)
    {
        const std::string path = m_tHome.Sub("lint.xrc");
        {
            // The inner block closes the stream, so the whole text is on disk before xmllint opens
            // the file.
            std::ofstream out(path, std::ios::binary);
            out << text;
        }
        // xmllint writes its complaints to the error stream, which is joined to the output so that
        // the pipe carries them. The quotes keep a path with spaces in one piece.
        const std::string command = "xmllint --noout '" + path + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[256];
        while (pipe && fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        // A pipe that could not be opened counts as -1, so it cannot pass for a good document. The
        // status is the raw one from pclose: exit code 1 shows as 256, and a missing xmllint (127
        // from the shell) as 32512.
        const int status = pipe ? pclose(pipe) : -1;
        return status == 0 ? std::string() : output + " (status " + std::to_string(status) + ")";
    }

    CFieldFrame* m_pFrame = nullptr;
    VWE::CDisplayPanel* m_pCanvas = nullptr;
};

// Sets one property after another and compares the whole document, indentation and element order
// included, so any change in the writer's spelling shows up here.
TEST_F(VWEXRCTest, TheWriterWritesEachCaseAsSpelled)
{
    CCtrlBase* root = m_pCanvas->GetTopLevelPanel();
    root->SetName(L"ID_DIALOG_REQUEST");
    CProperties rootBag;
    root->GetProperties(rootBag);
    // A transparent root is expected without a bg element, as the text below shows.
    Property(rootBag, L"Background Transparent")->m_bValue = true;
    root->UpdateFromProperties(rootBag);
    const std::string head = "<?xml version=\"1.0\"?>\n<resource version=\"2.3.0.1\" "
                             "xmlns=\"http://www.wxwidgets.org/wxxrc\">\n";
    EXPECT_EQ(Generate(), head + "  <object class=\"wxPanel\" name=\"ID_DIALOG_REQUEST\">\n"
                                 "    <style>wxRAISED_BORDER</style>\n"
                                 "  </object>\n</resource>\n")
        << "an empty form";

    // With no parent given the sizer lands in the root panel.
    CCtrlBase* sizer = m_pCanvas->AppendCtrl(nullptr, CCtrlBase::VERTICAL_BOX_SIZER);
    CCtrlBase* text = m_pCanvas->AppendCtrl(sizer, CCtrlBase::STATIC_TEXT);
    text->SetName(L"Intro");
    CProperties bag;
    text->GetProperties(bag);
    // Expand is written as wxGROW, the toolkit's other name for wxEXPAND.
    Property(bag, L"Align H")->SetChoice(L"Expand");
    // Holds both characters that must be escaped in element text; they are expected as &lt; and
    // &amp;.
    Property(bag, L"Label")->m_strValue = L"a < b & c";
    Property(bag, L"Background Transparent")->m_bValue = true;
    text->UpdateFromProperties(bag);
    CCtrlBase* check = m_pCanvas->AppendCtrl(sizer, CCtrlBase::CHECK_BOX);
    // With its own name emptied, the check box is expected under the name of its field, Urgent.
    check->SetName(CString());
    CProperties checkBag;
    check->GetProperties(checkBag);
    Property(checkBag, L"Field")->SetChoice(L"Urgent");
    // Height is left alone, so the size is written as 120,-1.
    Property(checkBag, L"Width")->m_nValue = 120;
    Property(checkBag, L"Background Transparent")->m_bValue = false;
    const wxColour blue(0x10, 0x20, 0xAB);
    // The parts 0x10, 0x20 and 0xAB come out as #1020AB, in upper case. The colour goes together
    // with Background Transparent being off, set just above.
    Property(checkBag, L"Background Colour")->SetColour(&blue);
    check->UpdateFromProperties(checkBag);
    // Ticks the control on the canvas, not the design: the expected text still has checked 0.
    static_cast<wxCheckBox*>(check->GetWindow())->SetValue(true);
    CCtrlBase* button = m_pCanvas->AppendCtrl(sizer, CCtrlBase::BUTTON);
    // The same field as the check box. The btn: prefix keeps the two names apart in the document.
    button->SetField(L"Urgent");
    button->SetStretchFactor(2);
    CCtrlBase* grid = m_pCanvas->AppendCtrl(sizer, CCtrlBase::FLEX_GRID_SIZER);
    CProperties gridBag;
    grid->GetProperties(gridBag);
    Property(gridBag, L"Columns")->m_nValue = 3;
    // Four rows are set, yet the expected grid has cols and growablecols and no rows element.
    Property(gridBag, L"Rows")->m_nValue = 4;
    Property(gridBag, L"Growable Cols")->m_strValue = L"0,2";
    Property(gridBag, L"Align H")->SetChoice(L"Align Left");
    grid->UpdateFromProperties(gridBag);
    m_pCanvas->RefitPanel(nullptr);
    // The four items share this opening line, at the same depth under the box sizer.
    const std::string item = "      <object class=\"sizeritem\">\n";
    // In this text option appears where the stretch is not zero: 2 for the button as set, 1 for
    // the grid without being set here, none for the label and the check box. The button carries
    // its size even at -1,-1, while the label has none.
    EXPECT_EQ(Generate(), head +
                              "  <object class=\"wxPanel\" name=\"ID_DIALOG_REQUEST\">\n"
                              "    <style>wxRAISED_BORDER</style>\n"
                              "    <object class=\"wxBoxSizer\">\n"
                              "      <orient>wxVERTICAL</orient>\n" +
                              item +
                              "        <flag>wxGROW|wxALL</flag>\n"
                              "        <border>5</border>\n"
                              "        <object class=\"wxStaticText\" name=\"Intro\">\n"
                              "          <label>a &lt; b &amp; c</label>\n"
                              "        </object>\n"
                              "      </object>\n" +
                              item +
                              "        <flag>wxALIGN_LEFT|wxALL</flag>\n"
                              "        <border>5</border>\n"
                              "        <object class=\"wxCheckBox\" name=\"Urgent\">\n"
                              "          <style>wxCHK_2STATE</style>\n"
                              "          <label>[Enter a label]</label>\n"
                              "          <checked>0</checked>\n"
                              "          <bg>#1020AB</bg>\n"
                              "          <size>120,-1</size>\n"
                              "        </object>\n"
                              "      </object>\n" +
                              item +
                              "        <flag>wxALIGN_LEFT|wxALL</flag>\n"
                              "        <border>5</border>\n"
                              "        <option>2</option>\n"
                              "        <object class=\"wxButton\" name=\"btn:Urgent\">\n"
                              "          <size>-1,-1</size>\n"
                              "        </object>\n"
                              "      </object>\n" +
                              item +
                              "        <flag>wxALIGN_LEFT|wxALL</flag>\n"
                              "        <border>5</border>\n"
                              "        <option>1</option>\n"
                              "        <object class=\"wxFlexGridSizer\">\n"
                              "          <cols>3</cols>\n"
                              "          <growablecols>0,2</growablecols>\n"
                              "        </object>\n"
                              "      </object>\n"
                              "    </object>\n"
                              "  </object>\n</resource>\n");
    // The comparison above proves the spelling; this proves that an XML parser other than the
    // toolkit's accepts it.
    EXPECT_EQ(Lint(Generate()), "");
}

// A stored form may be spelled differently from what the writer produces, so the first written
// text is not compared with the file. It is read and written again, and that second text must
// equal the first.
TEST_F(VWEXRCTest, TheCorpusReadsAndWritesToAFixedPointThatTheToolkitLoads)
{
    const std::string folder = std::string(TARNIX_TEST_SOURCE_DIR) + "/tests/vwe/forms";
    wxArrayString files;
    wxDir::GetAllFiles(folder, &files, L"*.xrc");
    // Without a single file the loop below would not run and the test would pass having checked
    // nothing.
    ASSERT_FALSE(files.empty());
    for (const wxString& file : files)
    {
        SCOPED_TRACE(Utf8(file));
        const std::string stored = ReadFile(Utf8(file));
        Load(stored);
        // A warning would mean that the form holds something the design drops, and a save would
        // then lose it.
        EXPECT_TRUE(m_pCanvas->GetLoadWarning().IsEmpty()) << Utf8(m_pCanvas->GetLoadWarning());
        const std::string first = Generate();
        // Taken before the second load, which replaces the elements.
        const std::string shape = Shape(m_pCanvas->GetTopLevelPanel());
        EXPECT_EQ(Lint(first), "");
        Load(first);
        EXPECT_EQ(Shape(m_pCanvas->GetTopLevelPanel()), shape);
        EXPECT_EQ(Generate(), first) << "a fixed point after the first write";
        // Equal text does not prove that the tree and the sizers followed the reload, so they are
        // compared too. The second call only supplies the message.
        EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);

        // The toolkit's own loader finds every named control, as Test Form loads the form.
        wxWindow* panel = nullptr;
        // The dialog is returned and the panel inside it comes back through the argument.
        wxDialog* dialog = m_pFrame->MakeTestDialog(panel);
        // Must stop the test: with a null parent the toolkit's find functions search all top-level
        // windows, and a control of the editor could be taken for one of the form.
        ASSERT_NE(panel, nullptr);
        // Kept in a variable because the iterator refers to the expression, and to the searched
        // text, while it runs. Empty names do not match.
        std::regex named("name=\"([^\"]+)\"");
        for (std::sregex_iterator it(first.begin(), first.end(), named), end; it != end; ++it)
        {
            const std::string name = (*it)[1];
            // The placeholders are found by name, as the issue forms attach their lists.
            const bool found =
                name == "ID_DIALOG_REQUEST" ||
                wxWindow::FindWindowByName(wxString::FromUTF8(name) + L"_container", panel) ||
                wxWindow::FindWindowById(wxXmlResource::GetXRCID(wxString::FromUTF8(name), -2),
                                         panel) != nullptr;
            EXPECT_TRUE(found) << name;
        }
        // Done for each file, so that the next form's controls are not looked up beside the old
        // ones.
        dialog->Destroy();
        // The 7 is the issue type MakeEditor uses by default.
        EXPECT_FALSE(wxFileSystem().OpenFile(L"memory:XRC-7")) << "the memory file is removed";
    }
    // The corpus holds every kind.
    for (int kind : {0, 1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17})
        EXPECT_NE(Shape(m_pCanvas->GetTopLevelPanel()).find(std::to_string(kind)),
                  std::string::npos);
}

// Loads small hand-written documents and compares the resulting tree as Shape prints it, then the
// warning for what was left out.
TEST_F(VWEXRCTest, TheReaderTakesWhatOtherToolsWriteAndSkipsWhatItDoesNotModel)
{
    const std::string sizer = "<object class=\"wxBoxSizer\"><orient>wxVERTICAL</orient>"
                              "<object class=\"sizeritem\"><flag>wxALL|wxEXPAND</flag><border>4"
                              "</border><object class=\"wxStaticText\" name=\"Hello\"><label>Hi"
                              "</label></object></object></object>";
    // A form wrapped in a dialog must give the same tree as one in a panel.
    const std::string dialog =
        Load(Doc("<object class=\"wxDialog\" name=\"D\">" + sizer + "</object>"));
    const std::string panel =
        Load(Doc("<object class=\"wxPanel\" name=\"P\">" + sizer + "</object>"));
    // The comparison starts at the first bracket, since the roots may differ in name. If a load
    // gave no children there would be no bracket and substr would throw.
    EXPECT_EQ(dialog.substr(dialog.find('(')), panel.substr(panel.find('(')));
    EXPECT_EQ(Utf8(m_pCanvas->GetTopLevelPanel()->GetName()), "P");
    CCtrlBase* text = m_pCanvas->GetTopLevelPanel()->GetChild(0)->GetChild(0);
    CProperties bag;
    text->GetProperties(bag);
    // wxALL switches on the borders and wxEXPAND, which the writer spells wxGROW, reads as Expand.
    EXPECT_TRUE(Property(bag, L"Border Left")->m_bValue);
    EXPECT_EQ(Utf8(Property(bag, L"Align H")->m_strValue), "Expand");
    EXPECT_EQ(Property(bag, L"Border Width")->m_nValue, 4);
    EXPECT_TRUE(Property(bag, L"Background Transparent")->m_bValue) << "no bg: transparent";

    struct TCase
    {
        const char* m_pObject;
        const char* m_pShape; // of the root; empty: the root alone
    };
    // Of the box sizers, the orients wxBOTH and "vertical" both give kind 1, while a missing
    // orient gives kind 0.
    const TCase cases[] = {
        // Only the first object is read; a comment first leaves the form empty.
        {"<object class=\"wxPanel\" name=\"A\"/><object class=\"wxPanel\" name=\"B\"/>", "6:A"},
        {"<!-- c --><object class=\"wxPanel\" name=\"A\"/>", ""},
        {"", ""},
        // Unknown classes are skipped with what they hold.
        {"<object class=\"wxPanel\" name=\"A\"><object class=\"wxStaticBoxSizer\"><object "
         "class=\"wxStaticText\"/></object></object>",
         "6:A"},
        {"<object class=\"wxPanel\" name=\"A\"><object class=\"wxBoxSizer\"><orient>wxBOTH"
         "</orient></object></object>",
         "6:A(1)"},
        {"<object class=\"wxPanel\" name=\"A\"><object class=\"wxBoxSizer\"><orient>vertical"
         "</orient></object></object>",
         "6:A(1)"},
        {"<object class=\"wxPanel\" name=\"A\"><object class=\"wxBoxSizer\"/></object>", "6:A(0)"},
        // A text control whose capitalised style asks for several lines is made multi-line.
        {"<object class=\"wxPanel\" name=\"A\"><object class=\"wxBoxSizer\"><object "
         "class=\"sizeritem\"><object class=\"wxTextCtrl\" name=\"T\"><STYLE>wxTE_MULTILINE"
         "</STYLE></object></object></object></object>",
         "6:A(0(4:T))"},
        // Prefixed names bind buttons and hyperlinks; the own name is made anew.
        {"<object class=\"wxPanel\" name=\"A\"><object class=\"wxBoxSizer\"><object "
         "class=\"sizeritem\"><object class=\"wxButton\" name=\"btn:Owner\"/></object><object "
         "class=\"sizeritem\"><object class=\"wxHyperlinkCtrl\" name=\"hyperlink:Title\"/>"
         "</object><object class=\"sizeritem\"><object class=\"wxButton\" name=\"Owner\"/>"
         "</object></object></object>",
         "6:A(0(15:Owner,17:Title,15:Owner))"},
        // Two notebooks pages with their labels.
        {"<object class=\"wxPanel\" name=\"A\"><object class=\"wxBoxSizer\"><object "
         "class=\"sizeritem\"><object class=\"wxNotebook\" name=\"N\"><object "
         "class=\"notebookpage\"><label>One</label><object class=\"wxPanel\" name=\"P1\"/>"
         "</object><object class=\"notebookpage\"><label>Two</label><object class=\"wxPanel\" "
         "name=\"P2\"/></object></object></object></object></object>",
         "6:A(0(7:N(6:P1,6:P2)))"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pObject);
        // Where nothing is read, the root keeps the name it had. Setting it before each load makes
        // "6:A" the answer for those cases, whatever ran before.
        m_pCanvas->GetTopLevelPanel()->SetName(L"A");
        const std::string shape = Load(Doc(c.m_pObject));
        // An empty expectation stands for the bare root, "6:A".
        EXPECT_EQ(shape, std::string(*c.m_pShape ? c.m_pShape : "6:A")) << shape;
        EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);
    }
    // Relies on the notebook case being the last of the table, as its design is still on the
    // canvas.
    EXPECT_EQ(Utf8(m_pCanvas->GetTopLevelPanel()->GetChild(0)->GetChild(0)->GetTreeText()),
              "Notebook");
    CCtrlBase* notebook = m_pCanvas->GetTopLevelPanel()->GetChild(0)->GetChild(0);
    // The page's label shows in the tree, not the panel's name P2.
    EXPECT_EQ(Utf8(notebook->GetChild(1)->GetTreeText()), "Page - Two");

    // The warning names what the design does not hold.
    Load(Doc("<object class=\"wxPanel\" name=\"A\"><object class=\"wxStaticBoxSizer\"/><object "
             "class=\"spacer\"/></object>"));
    // Class names are listed in the order they were met, parted by a comma.
    EXPECT_EQ(Utf8(m_pCanvas->GetLoadWarning()), "wxStaticBoxSizer, spacer");
    // An object of a known class that the canvas refuses to place is named as well, so that
    // saving the design does not lose it unsaid.
    const struct
    {
        const char* m_pInner; // inside the panel A
        const char* m_pWarning;
    } refused[] = {
        {"<object class=\"wxBoxSizer\"/><object class=\"wxBoxSizer\"/>", "wxBoxSizer"},
        {"<object class=\"wxBoxSizer\"/><object class=\"wxFlexGridSizer\"/>", "wxFlexGridSizer"},
        {"<object class=\"wxBoxSizer\"><object class=\"sizeritem\"><object class=\"wxNotebook\" "
         "name=\"N\"><object class=\"wxBoxSizer\"/></object></object></object>",
         "wxBoxSizer"},
        {"<object class=\"wxBoxSizer\"><object class=\"sizeritem\"><object class=\"wxStaticText\" "
         "name=\"T\"><object class=\"wxCheckBox\" name=\"C\"/></object></object></object>",
         "wxCheckBox"},
    };
    // The load still succeeds in these cases; the warning alone tells of the loss. They cover a
    // second sizer directly under a panel, a sizer directly under a notebook and a control inside
    // a static text.
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.m_pInner);
        Load(Doc(std::string("<object class=\"wxPanel\" name=\"A\">") + r.m_pInner + "</object>"));
        EXPECT_EQ(Utf8(m_pCanvas->GetLoadWarning()), r.m_pWarning);
    }
    // A page label with no page to go on is named too, not dropped.
    for (const char* inner : {"<object class=\"notebookpage\"/>", "<object class=\"sizeritem\"/>"})
    {
        SCOPED_TRACE(inner);
        // The outer page carries the label x, but the object inside it brings no panel that could
        // take it.
        Load(Doc(std::string("<object class=\"wxPanel\" name=\"P\"><object class=\"wxNotebook\" "
                             "name=\"N\"><object class=\"notebookpage\"><label>x</label>") +
                 inner + "</object></object></object>"));
        // One name is expected even where two notebookpage objects are nested, as it stands for
        // the label that was lost.
        EXPECT_EQ(Utf8(m_pCanvas->GetLoadWarning()), "notebookpage");
    }
}

TEST_F(VWEXRCTest, TheReaderReadsSizesColoursBordersAndNumbersAsTheWriterMeans)
{
    // Loads a panel, a box sizer and one item, and returns the element in that item. The first
    // argument goes beside the object, where flags and borders stand, the second is the object
    // itself. The element belongs to the canvas and is fetched anew after each load.
    auto item = [this](const std::string& inner, const std::string& object)
    {
        Load(Doc("<object class=\"wxPanel\" name=\"A\"><object class=\"wxBoxSizer\"><object "
                 "class=\"sizeritem\">" +
                 inner + object + "</object></object></object>"));
        return m_pCanvas->GetTopLevelPanel()->GetChild(0)->GetChild(0);
    };
    struct TCase
    {
        const char* m_pItem;
        const char* m_pChildren;
        // A width or height of -1 means that no size is set.
        int m_nBorder, m_nStretch, m_nWidth, m_nHeight;
        bool m_bTransparent;
        // Null when the colour itself is not compared.
        const char* m_pColour;
    };
    // The stretch is read from option, so proportion leaves it at 0. A border of "x" counts as 0.
    // The size "100,20d" gives 100 and 20, the letter being ignored, but "150" without a comma
    // sets neither side. A bg of "red" switches transparency off although it is not in the #A0B1C2
    // form.
    const TCase cases[] = {
        {"<border>10</border>", "", 10, 0, -1, -1, true, nullptr},
        {"", "", 0, 0, -1, -1, true, nullptr},
        {"<proportion>1</proportion>", "", 0, 0, -1, -1, true, nullptr},
        {"<option>1</option><border>x</border>", "", 0, 1, -1, -1, true, nullptr},
        {"", "<size>100,20d</size>", 0, 0, 100, 20, true, nullptr},
        {"", "<size>200,-1</size>", 0, 0, 200, -1, true, nullptr},
        {"", "<size>-1,-1</size>", 0, 0, -1, -1, true, nullptr},
        {"", "<size>150</size>", 0, 0, -1, -1, true, nullptr},
        {"", "<bg>#A0B1C2</bg>", 0, 0, -1, -1, false, "#A0B1C2"},
        {"", "<bg>red</bg>", 0, 0, -1, -1, false, nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pItem) + c.m_pChildren);
        CCtrlBase* element =
            item(c.m_pItem, std::string("<object class=\"wxCheckBox\" name=\"C\">") +
                                c.m_pChildren + "</object>");
        CProperties bag;
        element->GetProperties(bag);
        EXPECT_EQ(Property(bag, L"Border Width")->m_nValue, c.m_nBorder);
        EXPECT_EQ(Property(bag, L"Stretch Factor")->m_nValue, c.m_nStretch);
        EXPECT_EQ(Property(bag, L"Width")->m_nValue, c.m_nWidth);
        EXPECT_EQ(Property(bag, L"Height")->m_nValue, c.m_nHeight);
        EXPECT_EQ(Property(bag, L"Background Transparent")->m_bValue, c.m_bTransparent);
        if (c.m_pColour)
        {
            EXPECT_EQ(Utf8(Property(bag, L"Background Colour")->m_strValue), c.m_pColour);
        }
        // None of the cases has a flag element, so this holds even for the one with a border width
        // of 10.
        EXPECT_FALSE(Property(bag, L"Border Top")->m_bValue) << "no flag: every flag off";
    }
    // A growable list reaches the grid as its text; vgap is the column spacing.
    Load(Doc("<object class=\"wxPanel\" name=\"A\"><object class=\"wxFlexGridSizer\"><cols>3"
             "</cols><vgap>7</vgap><hgap>2</hgap><growablecols>1,2</growablecols></object>"
             "</object>"));
    // The cast holds because the document puts a flex grid sizer directly under the panel.
    auto* grid = static_cast<VWE::CFlexGridSizer*>(m_pCanvas->GetTopLevelPanel()->GetChild(0));
    EXPECT_EQ(grid->GetCols(), 3);
    EXPECT_EQ(grid->GetVGap(), 7);
    EXPECT_EQ(grid->GetHGap(), 2);
    // The grid keeps the growable columns as an array; turning it back into text shows that both
    // numbers arrived in order.
    EXPECT_EQ(Utf8(VWE::CFlexGridSizer::CreateStringFromArray(grid->GrowableCols())), "1,2");
    // A stored name with the title and a number raises the counter.
    Load(Doc("<object class=\"wxPanel\" name=\"A\"><object class=\"wxBoxSizer\"><object "
             "class=\"sizeritem\"><object class=\"wxStaticText\" name=\"Static Text 900\"/>"
             "</object></object></object>"));
    // The counter is static and outlives this design, so it may already stand above 900 from
    // earlier elements; hence at least, not equal.
    EXPECT_GE(VWE::CStaticText::s_nCount, 900);
}

// Runs a failed load over a modified design, then shows how the second argument of LoadFromXrc
// decides what counts as a change.
TEST_F(VWEXRCTest, ATextThatDoesNotParseChangesNothingAndSaysWhere)
{
    Load(ReadFile(std::string(TARNIX_TEST_SOURCE_DIR) + "/tests/vwe/forms/every-kind.xrc"));
    const std::string before = Generate();
    // Makes an edit that is not in the base line, so that there is a change and an undo step for
    // the failed load to destroy.
    m_pCanvas->AppendCtrl(m_pCanvas->GetTopLevelPanel()->GetChild(0), CCtrlBase::BUTTON);
    ASSERT_TRUE(m_pCanvas->HasChanges());
    const std::string changed = Generate();
    EXPECT_FALSE(
        m_pCanvas->LoadFromXrc(L"<resource><object class=\"wxPanel\">\n<oops></resource>", true));
    EXPECT_NE(Utf8(m_pCanvas->GetLoadError()).find("line 2"), std::string::npos)
        << Utf8(m_pCanvas->GetLoadError());
    // The text must equal the edited design, not the base line: a failed load neither empties the
    // canvas nor goes back.
    EXPECT_EQ(Generate(), changed) << "the design stays";
    EXPECT_TRUE(m_pCanvas->HasChanges());
    EXPECT_TRUE(m_pCanvas->CanUndo()) << "and so does its history";
    // Shows that the edit did alter the text; otherwise the comparison with the edited design
    // would prove nothing.
    EXPECT_NE(before, changed);
    // Reloading the base line unchanged keeps an unmodified editor unmodified.
    Load(before);
    // Loading with false sets a new base line, which clears the modified state left by the
    // appended button.
    EXPECT_FALSE(m_pCanvas->HasChanges());
    // With true the base line stays and the loaded text is measured against it, so the same text
    // is no change.
    EXPECT_TRUE(m_pCanvas->LoadFromXrc(m_pCanvas->GetBaseLine(), true));
    EXPECT_FALSE(m_pCanvas->HasChanges());
    std::string other = before;
    // Changes one letter, so the text stays well-formed but differs from the base line. The form
    // must contain the word General, as the position found is used without a check.
    other[other.find("General")] = 'g';
    EXPECT_TRUE(m_pCanvas->LoadFromXrc(wxString::FromUTF8(other), true));
    // The same call as with the base line, now with a different text, leaves the editor modified.
    EXPECT_TRUE(m_pCanvas->HasChanges());
}

} // namespace
} // namespace TARNIX::TEST
