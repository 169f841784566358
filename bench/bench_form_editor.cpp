// The form editor on a form of 500 elements in real windows: loading it onto the design canvas,
// writing its XRC, the round trip through the "XRC" tab, and one undo of deleting 200 elements.

#include "vwe/VWEDisplayPanel.h"
#include "vwe/VWEDisplayTree.h"
#include "vwe/VWEFrame.h"
#include "vwe/VWESelectionFrame.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"

#include "bench_gui_main.h"

#include <benchmark/benchmark.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include <string>

namespace
{

using namespace TARNIX;

// Builds XRC text with Form, loads it into an editor that MakeEditor puts on one shared frame, and
// times what the editor does with it. A benchmark ends by taking the sizer off the frame and
// destroying the editor, so the next one starts on an empty frame. Only the load benchmark loads
// inside its timed loop. RunGuiBenchmarks makes the frame and registers it with the application,
// hence a class that is both a wxFrame and a VWX::CFrameBase.
class CBenchFrame : public wxFrame, public VWX::CFrameBase
{
public:
    CBenchFrame() : wxFrame(nullptr, wxID_ANY, L"bench", wxDefaultPosition, wxSize(1000, 800)) {}
    wxWindow* GetFrameWindow() override { return this; }
};

// Null until RunGuiBenchmarks assigns it through the reference main passes; usable only while the
// benchmarks run.
CBenchFrame* s_pFrame = nullptr;

// A form of `controls` controls in grids of ten, each grid in a notebook page of ten grids.
std::string Form(int controls)
{
    std::string text = "<?xml version=\"1.0\"?>\n<resource version=\"2.3.0.1\" "
                       "xmlns=\"http://www.wxwidgets.org/wxxrc\"><object class=\"wxPanel\" "
                       "name=\"ID_DIALOG_BENCH\"><object class=\"wxBoxSizer\"><orient>wxVERTICAL"
                       "</orient><object class=\"sizeritem\"><flag>wxGROW|wxALL</flag><border>5"
                       "</border><object class=\"wxNotebook\" name=\"N\">";
    int made = 0;
    // One count runs through all three loops, so the last page or grid may be short and still gets
    // its closing tags. 500 controls give five pages of ten grids; 180 give one full page and one
    // of eight grids.
    for (int page = 0; made < controls; ++page)
    {
        text += "<object class=\"notebookpage\"><label>Page " + std::to_string(page) +
                "</label><object class=\"wxPanel\" name=\"P" + std::to_string(page) +
                "\"><object class=\"wxBoxSizer\"><orient>wxVERTICAL</orient>";
        for (int grid = 0; grid < 10 && made < controls; ++grid)
        {
            text += "<object class=\"sizeritem\"><flag>wxGROW|wxALL</flag><border>2</border>"
                    "<object class=\"wxFlexGridSizer\"><cols>2</cols><growablecols>1"
                    "</growablecols>";
            for (int i = 0; i < 10 && made < controls; ++i, ++made)
                text += std::string("<object class=\"sizeritem\"><flag>wxALIGN_LEFT|wxALL</flag>"
                                    "<border>2</border><object class=\"") +
                        (i % 2 ? "wxTextCtrl" : "wxStaticText") + "\" name=\"C" +
                        std::to_string(made) + "\"><label>Label " + std::to_string(made) +
                        "</label><size>-1,-1</size></object></object>";
            text += "</object></object>";
        }
        text += "</object></object></object>";
    }
    text += "</object></object></object></object></resource>";
    return text;
}

// The editor becomes a child of the frame, and Layout gives it its size before a form is loaded.
VWE::CFrame* MakeEditor()
{
    auto* editor = new VWE::CFrame(s_pFrame, 1, nullptr, L"Bench");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(editor, 1, wxEXPAND);
    s_pFrame->SetSizer(sizer);
    s_pFrame->Layout();
    return editor;
}

void BM_LoadForm500(benchmark::State& state)
{
    VWE::CFrame* editor = MakeEditor();
    const wxString form = wxString::FromUTF8(Form(500));
    for (auto _ : state)
    {
        // From the second pass on the editor already holds the form, so the time includes
        // replacing it.
        editor->LoadFromXrc(form, false);
        wxTheApp->ProcessPendingEvents();
    }
    // Deletes the sizer but not the editor, which Destroy then removes.
    s_pFrame->SetSizer(nullptr);
    editor->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_LoadForm500)->Unit(benchmark::kMillisecond);

void BM_WriteXRC500(benchmark::State& state)
{
    VWE::CFrame* editor = MakeEditor();
    editor->LoadFromXrc(wxString::FromUTF8(Form(500)), false);
    size_t bytes = 0;
    // Summed over the passes, as SetBytesProcessed expects the total of the run.
    for (auto _ : state)
        bytes += editor->GetXRCText().length();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    s_pFrame->SetSizer(nullptr);
    editor->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_WriteXRC500)->Unit(benchmark::kMillisecond);

// The round trip of the "XRC" tab: the text from the design and the design from the text.
void BM_TabRoundTrip500(benchmark::State& state)
{
    VWE::CFrame* editor = MakeEditor();
    editor->LoadFromXrc(wxString::FromUTF8(Form(500)), false);
    for (auto _ : state)
    {
        const VCM::CString text = editor->GetXRCText();
        editor->SetXRCText(text);
        wxTheApp->ProcessPendingEvents();
    }
    s_pFrame->SetSizer(nullptr);
    editor->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_TabRoundTrip500)->Unit(benchmark::kMillisecond);

// Deleting a page of 200 elements and undoing it in one step.
void BM_UndoDelete200(benchmark::State& state)
{
    VWE::CFrame* editor = MakeEditor();
    VWE::CDisplayPanel* canvas = editor->GetDisplayPanel();
    // 180 controls come with 18 grid sizers, two page panels with a box sizer each, and the
    // notebook: 203 objects.
    editor->LoadFromXrc(wxString::FromUTF8(Form(180)), false);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Looked up anew in each pass, since delete and undo may leave a different object. The two
        // steps follow Form's nesting, box sizer then notebook, and must change with it.
        VWE::CCtrlBase* notebook = canvas->GetTopLevelPanel()->GetChild(0)->GetChild(0);
        canvas->SetSelection(notebook, true);
        canvas->DeleteSelectedCtrl();
        state.ResumeTiming();
        // Also brings the notebook back for the next pass to delete.
        canvas->Undo();
        wxTheApp->ProcessPendingEvents();
    }
    s_pFrame->SetSizer(nullptr);
    editor->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_UndoDelete200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWE::InstallFormEditor});
}
