// The report viewer, its printing and the date dialog: the page shows the generated file as
// text and runs nothing of it, its tools follow the main window's tool-bar size, it deletes
// its file when it goes; a three-page report prints "Page n of 3" on every page through the
// PostScript printer; the preview opens at 1000x800 and keeps its geometry unless maximised;
// the date dialog enables, hides and checks as its report asks.

#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwxreports/VWXReportDateSelectionDlg.h"
#include "vwxreports/VWXReportFrame.h"
#include "vwxreports/VWXReportPrintout.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/fileconf.h>
#include <wx/generic/printps.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Returns what the command writes to its standard output. The exit status is not passed on, and a
// pipe that cannot be opened also gives an empty string, so a caller has to treat empty output as
// a missing or failing tool.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n = 0;
        // fread returns 0 at the end of the output. Appending by count keeps a short last block
        // exact and does not stop at a zero byte.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The text without its white space: the view and the parser space cells apart differently.
std::string Squeeze(const std::string& text)
{
    // The bytes 0xc2 0xa0 are the no-break space in UTF-8. They are dropped one by one, wherever
    // they stand, which is sound as long as both sides of a comparison go through this function.
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r' &&
            static_cast<unsigned char>(c) != 0xa0 && static_cast<unsigned char>(c) != 0xc2)
            out += c;
    return out;
}

// The script and the outside link are there for the viewer test: a script that ran would change
// the title to "ran". Row i shows user i with the count i * 3, so row 4 reads "user4" and "12",
// and the number of rows sets the length of the report.
std::string ReportHTML(int rows)
{
    std::string html = "<html><head><title>Report</title>"
                       "<script>document.title='ran';</script></head><body>"
                       "<h2>Changesets by user</h2><table border=\"1\">"
                       "<tr><th>User</th><th>Count</th></tr>";
    for (int i = 0; i < rows; ++i)
        html +=
            "<tr><td>user" + std::to_string(i) + "</td><td>" + std::to_string(i * 3) + "</td></tr>";
    html += "</table><a href=\"http://example.invalid/\">outside</a></body></html>";
    return html;
}

// Writes reports to the temporary directory and opens each in a viewer inside a frame of its own.
class ReportViewerTest : public CGuiTest
{
protected:
    // A second report under the same name replaces the first, so a test that needs two at once has
    // to name them apart.
    std::string WriteReport(int rows, const char* name = "report.html")
    {
        const std::string path = std::string(m_oTemp.c_str()) + "/" + name;
        // The stream is a temporary that closes at the end of the statement, so the whole file is
        // on disk before a viewer opens it.
        std::ofstream(path, std::ios::binary) << ReportHTML(rows);
        return path;
    }
    void TearDown() override
    {
        // The windows go before the base class takes down what they may still use.
        DestroyWindows();
        CGuiTest::TearDown();
    }
    // The page belongs to the frame made here, so a caller closes both by destroying the page's
    // parent and must not delete the page itself. The layout and the pumped events come before the
    // return, which gives the tests a page that has its size.
    CReportFrame* Viewer(const std::string& path, wxWindow* parent = nullptr)
    {
        auto* top = new wxFrame(parent, wxID_ANY, L"Report", wxDefaultPosition, wxSize(700, 500));
        auto* page = new CReportFrame(top, CPerspectivePtr(),
                                      VCM::CString(wxString::FromUTF8(path).wc_str()));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(page, 1, wxEXPAND);
        top->SetSizer(sizer);
        top->Show();
        top->Layout();
        Pump();
        return page;
    }

    wxString m_oTemp = wxFileName::GetTempDir();
};

TEST_F(ReportViewerTest, ShowsTheReportsTextRunsNothingAndDeletesItsFile)
{
    const std::string path = WriteReport(12);
    CReportFrame* page = Viewer(path);
    ASSERT_NE(page->GetHtmlView(), nullptr);
    // The view's text is the body's text as a standard HTML parser reads it.
    const std::string oracle =
        Squeeze(RunCommand("xmllint --html --xpath 'string(//body)' '" + path + "' 2>/dev/null"));
    // An empty oracle means that xmllint is missing or failed. Without this check, two empty texts
    // would match and the comparison below would prove nothing.
    EXPECT_FALSE(oracle.empty());
    EXPECT_EQ(Squeeze(std::string(page->GetHtmlView()->ToText().utf8_str())), oracle);
    // The script never ran; the link out of the page is not followed.
    EXPECT_NE(page->GetHtmlView()->GetOpenedPageTitle(), L"ran");
    const wxString before = page->GetHtmlView()->GetOpenedPage();
    wxHtmlLinkInfo link(L"http://example.invalid/");
    // The link is handed straight to the window in place of a mouse click, so the test does not
    // depend on where the link was drawn.
    static_cast<wxHtmlWindowInterface*>(page->GetHtmlView())->OnHTMLLinkClicked(link);
    Pump();
    EXPECT_EQ(page->GetHtmlView()->GetOpenedPage(), before);

    // Small tools by default; the table's dark text is drawn.
    EXPECT_EQ(page->GetToolBar()->GetToolBitmapSize(), wxSize(16, 16));
    EXPECT_NE(page->GetToolBar()->FindById(CReportFrame::CMD_PRINT), nullptr);
    EXPECT_NE(page->GetToolBar()->FindById(CReportFrame::CMD_PRINT_PREVIEW), nullptr);
    EXPECT_EQ(page->GetToolBar()->GetToolShortHelp(CReportFrame::CMD_PRINT), L"Print... (Ctrl+P)");
    SettleScreen(300);
    wxImage shot = Screenshot(page->GetParent(), "report-viewer");
    // The rectangle limits the count to the report's own area, so the dark pixels of the tool
    // bar's icons cannot pass for its text.
    const wxRect view = page->GetHtmlView()->GetRect();
    EXPECT_GT(CountPixels(shot, view, IsDarkPixel), 200);
    EXPECT_EQ(CutShort(page->GetParent()), "");

    // A top-level window is deleted later, from the event loop, and the page goes with it. The
    // file can therefore be looked for only after the events have been pumped.
    page->GetParent()->Destroy();
    Pump();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReportViewerTest, EveryPrintedPageCarriesItsFooter)
{
    // The shell's "command -v" prints the path of a known command and nothing for an unknown one,
    // so empty output skips the test.
    if (RunCommand("command -v ps2ascii").empty())
        GTEST_SKIP() << "ps2ascii (ghostscript) is not installed";
    // Three pages: two forced breaks between short sections.
    const std::string path = std::string(m_oTemp.c_str()) + "/three.html";
    {
        // The inner block closes the stream, and so writes out the file, before the viewer opens
        // it.
        std::ofstream out(path, std::ios::binary);
        out << "<html><body>";
        // The break stands before sections 2 and 3 but not before the first, so two breaks give
        // the three pages that the footers must count.
        for (int i = 1; i <= 3; ++i)
            out << (i > 1 ? "<div style=\"page-break-before:always\"></div>" : "") << "<h2>Section "
                << i << "</h2><p>rows of section " << i << "</p>";
        out << "</body></html>";
    }
    CReportFrame* page = Viewer(path);
    const std::string printed = std::string(m_oTemp.c_str()) + "/three.ps";
    int pages = 0;
    // Stays false if Print never reaches the runner, so the assertion after it also covers a hook
    // that was not called.
    bool ok = false;
    // The page's own printout, through the toolkit's PostScript printer into a file. The
    // dialog data names the page range that the print dialog would otherwise fill in: left at
    // its default of none, the printer writes only the document's prolog.
    VWX::Services().Get<VWX::CReportPrintHooks>().m_fRunner =
        [&](wxPrinter&, wxWindow*, wxPrintout* printout)
    {
        wxPrintData data;
        data.SetFilename(wxString::FromUTF8(printed));
        data.SetPrintMode(wxPRINT_MODE_FILE);
        wxPrintDialogData dialogData(data);
        dialogData.SetFromPage(1);
        // The upper bound lies far past the report's end; the printing stops at the last page the
        // printout has, which the checks for three pages and no "Page4" confirm.
        dialogData.SetToPage(9999);
        wxPostScriptPrinter printer(&dialogData);
        // The last argument, false, prints without showing a print dialog, which nobody could
        // answer here.
        ok = printer.Print(nullptr, printout, false);
        int minPage = 0, fromPage = 0, toPage = 0;
        // Asked after printing, when the report has been split into pages. The largest page number
        // goes into "pages"; the other three values are needed for the call alone.
        printout->GetPageInfo(&minPage, &pages, &fromPage, &toPage);
        return ok;
    };
    page->Print();
    ASSERT_TRUE(ok);
    EXPECT_EQ(pages, 3);
    // The footer is searched without its spaces, because the text extraction may space the letters
    // differently: "Page 1 of 3" becomes "Page1of3".
    const std::string text = Squeeze(RunCommand("ps2ascii '" + printed + "' 2>/dev/null"));
    for (int i = 1; i <= 3; ++i)
    {
        const std::string footer = "Page" + std::to_string(i) + "of3";
        EXPECT_NE(text.find(footer), std::string::npos) << footer << " in " << text;
        EXPECT_NE(text.find("Section" + std::to_string(i)), std::string::npos);
    }
    EXPECT_EQ(text.find("Page4"), std::string::npos);
    // Each footer stands after its own section: the pages were printed in order.
    EXPECT_LT(text.find("Page1of3"), text.find("Section2"));
    EXPECT_LT(text.find("Section2"), text.find("Page2of3"));
    EXPECT_LT(text.find("Page2of3"), text.find("Section3"));
}

TEST_F(ReportViewerTest, LargeToolBarsGiveLargeTools)
{
    // The size is set on the main frame before the viewer is made, so the new page has to pick it
    // up as it builds its tool bar. The tools then measure 24 by 24 instead of 16 by 16.
    m_pFrame->SetToolbarStatus(TOOLBAR_LARGE);
    CReportFrame* page = Viewer(WriteReport(2));
    EXPECT_EQ(page->GetToolBar()->GetToolBitmapSize(), wxSize(24, 24));
    m_pFrame->SetToolbarStatus(TOOLBAR_SMALL);
}

TEST_F(ReportViewerTest, PrintGoesThroughThePagesOwnPrinterEveryTime)
{
    CReportFrame* page = Viewer(WriteReport(150));
    std::vector<wxPrinter*> printers;
    std::vector<wxPrintout*> printouts;
    // The runner records what the page hands over and prints nothing, so the two calls can be
    // compared without a printer.
    VWX::Services().Get<VWX::CReportPrintHooks>().m_fRunner =
        [&](wxPrinter& printer, wxWindow* parent, wxPrintout* printout)
    {
        EXPECT_EQ(parent, page);
        printers.push_back(&printer);
        printouts.push_back(printout);
        // False is the answer of a print that did not go through, and the second Print must still
        // reach the runner after it.
        return false;
    };
    page->Print();
    page->Print();
    ASSERT_EQ(printers.size(), 2u);
    // One printer for the page's life: its print dialog's choices carry to the next print.
    EXPECT_EQ(printers[0], &page->GetPrinter());
    EXPECT_EQ(printers[1], printers[0]);
    EXPECT_EQ(printouts[0]->GetTitle(), L"Printout");
}

TEST_F(ReportViewerTest, ThePreviewOpensAt1000By800AndKeepsItsGeometryUnlessMaximised)
{
    CReportFrame* page = Viewer(WriteReport(40));
    page->PrintPreview();
    Pump(10);
    // The preview is a top-level window of its own that PrintPreview does not return, so it is
    // looked for by type among all of them.
    wxPreviewFrame* preview = nullptr;
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* found = dynamic_cast<CReportPrintPreviewFrame*>(top))
            preview = found;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetTitle(), L"Print Preview");
    EXPECT_EQ(preview->GetSize(), wxSize(1000, 800));
    SettleScreen(400);
    Screenshot(preview, "report-print-preview");
    preview->SetSize(100, 80, 900, 700);
    // The window system may apply a new size some time after the call. Closing before it has
    // arrived could store the old geometry.
    PumpUntil([&] { return preview->GetSize() == wxSize(900, 700); });
    preview->Close(true);
    Pump(10);
    // Opens the settings file anew for each key, so it sees what the closed preview has written
    // there. The default of -7 cannot be mistaken for a stored width or height, so a missing key
    // fails the check.
    auto read = [this](const wchar_t* key)
    {
        wxFileConfig config(L"TARNIX Client", wxEmptyString, wxString(AppsFile()), wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
        config.SetPath(L"/WinPos/Print Previewer");
        return config.ReadLong(key, -7);
    };
    EXPECT_EQ(read(L"w"), 900);
    EXPECT_EQ(read(L"h"), 700);

    // Closed maximised: the stored geometry stays.
    page->PrintPreview();
    Pump(10);
    // Cleared so that the pointer to the closed first preview cannot satisfy the assertion if the
    // second one does not open.
    preview = nullptr;
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* found = dynamic_cast<CReportPrintPreviewFrame*>(top))
            preview = found;
    ASSERT_NE(preview, nullptr);
    // The second preview opens at the stored 900 by 700 and no longer at the default of 1000 by
    // 800.
    EXPECT_EQ(preview->GetSize(), wxSize(900, 700));
    preview->Maximize(true);
    // The close has to find the window maximised. If it came too early, the preview would count as
    // a normal one and the case would not be tested.
    PumpUntil([&] { return preview->IsMaximized(); });
    preview->Close(true);
    Pump(10);
    EXPECT_EQ(read(L"w"), 900);
    EXPECT_EQ(read(L"h"), 700);
}

// ---- the date dialog ----

struct TDateCase
{
    // What the report asks for: a start date, an end date and an interval. The shot names both the
    // screenshot and the failing case in the test's output.
    bool askStart, askEnd, askInterval;
    const char* shot;
};

// Runs the date dialog modally and drives it through a hook, which the tests give an action, an
// answer or both.
class ReportDateDlgTest : public CGuiTest
{
protected:
    void TearDown() override
    {
        // The actions hold references to a test's local variables, which are gone by now. They are
        // removed before the windows are destroyed, so that no late dialog can call them.
        m_oHook.m_fAction = nullptr;
        m_oHook.m_fAnswer = nullptr;
        DestroyWindows();
        CGuiTest::TearDown();
    }
    CModalHook m_oHook;
};

TEST_F(ReportDateDlgTest, EnablesAndHidesWhatItAsks)
{
    // A date that is not asked leaves its picker visible but disabled, whereas an interval that is
    // not asked is hidden together with its label.
    const TDateCase cases[] = {
        {true, true, true, "report-dates-all"},
        {false, true, false, "report-dates-end"},
        {false, false, true, "report-dates-interval"},
    };
    for (const TDateCase& c : cases)
    {
        SCOPED_TRACE(c.shot);
        // The checks run inside the hook, so without this flag a dialog that never reached it
        // would pass unchecked.
        bool seen = false;
        m_oHook.m_fAction = [&](wxDialog* dialog)
        {
            // The hook sees other modal dialogs as well, and those must not be searched for the
            // date pickers.
            if (!dynamic_cast<CReportDateSelectionDlg*>(dialog))
                return;
            seen = true;
            auto* start = dynamic_cast<wxDatePickerCtrl*>(dialog->FindWindow(XRCID("dateStart")));
            auto* end = dynamic_cast<wxDatePickerCtrl*>(dialog->FindWindow(XRCID("dateEnd")));
            auto* interval = dynamic_cast<wxChoice*>(dialog->FindWindow(XRCID("cmbInterval")));
            ASSERT_TRUE(start && end && interval);
            EXPECT_EQ(start->IsEnabled(), c.askStart);
            EXPECT_EQ(end->IsEnabled(), c.askEnd);
            EXPECT_EQ(interval->IsShown(), c.askInterval);
            EXPECT_EQ(dialog->FindWindow(XRCID("stcInterval"))->IsShown(), c.askInterval);
            EXPECT_EQ(interval->GetCount(), 5u);
            EXPECT_EQ(interval->GetString(2), L"Fortnight");
            // Stored times of 0: both pickers on today.
            EXPECT_TRUE(start->GetValue().IsSameDate(wxDateTime::Today()));
            EXPECT_TRUE(end->GetValue().IsSameDate(wxDateTime::Today()));
            SettleScreen(300);
            Screenshot(dialog, c.shot);
            EXPECT_EQ(CutShort(dialog), "");
            // Ends the modal loop that ShowModal is waiting in; without it the test would hang
            // here.
            dialog->EndModal(wxID_CANCEL);
        };
        CReportDateSelectionDlg dialog(m_pFrame, VCM::CTimestamp(), c.askStart, VCM::CTimestamp(),
                                       c.askEnd, VDB::REPORT_INTERVAL_WEEK, c.askInterval);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(seen);
    }
}

TEST_F(ReportDateDlgTest, RefusesAnEndNotAfterTheStartOnlyWhenBothAreAsked)
{
    std::vector<std::string> boxes;
    // Answers in place of the user. wxID_NONE lets the date dialog run as usual, while other
    // dialogs are noted and answered with OK. For a message box the message replaces the title in
    // the list, so a failure shows the actual words.
    m_oHook.m_fAnswer = [&](wxDialog* dialog) -> int
    {
        if (dynamic_cast<CReportDateSelectionDlg*>(dialog))
            return wxID_NONE;
        boxes.push_back(std::string(dialog->GetTitle().utf8_str()));
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            boxes.back() = std::string(box->GetMessage().utf8_str());
        return wxID_OK;
    };
    const VCM::CTimestamp day(2026, 3, 4, 12, 0, 0, 0);
    const VCM::CTimestamp later(2026, 3, 9, 12, 0, 0, 0);
    // Sends the OK button's event to the dialog. A dialog that accepts it ends itself with
    // wxID_OK; one still modal afterwards has refused, and is closed with wxID_CANCEL so that the
    // test goes on. The result of ShowModal therefore tells the two apart.
    auto press = [&](wxDialog* dialog)
    {
        wxCommandEvent ok(wxEVT_BUTTON, XRCID("btnOK"));
        ok.SetEventObject(dialog->FindWindow(XRCID("btnOK")));
        dialog->GetEventHandler()->ProcessEvent(ok);
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    };
    m_oHook.m_fAction = [&](wxDialog* dialog)
    {
        if (dynamic_cast<CReportDateSelectionDlg*>(dialog))
            press(dialog);
    };
    {
        // Both asked, the same day: refused and kept open.
        CReportDateSelectionDlg dialog(m_pFrame, day, true, day, true, VDB::REPORT_INTERVAL_DAY,
                                       false);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        // One box is the refusal itself. The list is not cleared, so the next case expects the
        // count to stay at 1.
        ASSERT_EQ(boxes.size(), 1u);
    }
    {
        // Only the end asked: no comparison, whatever the dates.
        CReportDateSelectionDlg dialog(m_pFrame, later, false, day, true, VDB::REPORT_INTERVAL_DAY,
                                       false);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(boxes.size(), 1u);
        // Compared by day, because the picker chooses a date and the time of day need not come
        // back as it was given.
        EXPECT_TRUE(wxDateTime(static_cast<time_t>(dialog.GetEndDate().GetUTC()))
                        .IsSameDate(wxDateTime(static_cast<time_t>(day.GetUTC()))));
    }
    {
        // Automatic (100) is no row: the choice shows and gives Month.
        CReportDateSelectionDlg dialog(m_pFrame, day, true, later, true,
                                       VDB::REPORT_INTERVAL_AUTOMATIC, true);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(dialog.GetInterval(), VDB::REPORT_INTERVAL_MONTH);
    }
}

} // namespace
} // namespace TARNIX::TEST
