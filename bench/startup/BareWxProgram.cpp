// The peer of the program in the start-up benchmark (bench_startup.cpp): a bare program of the
// same toolkit whose main window has what any main window has (a menu bar, a status bar, a
// tree beside a list over a second list), at the size given as "<width> <height>", without
// anything of the client behind it.

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/treectrl.h>

#include <cstdlib>

namespace
{

class CBareApp : public wxApp
{
public:
    bool OnInit() override
    {
        const int width = argc > 2 ? std::atoi(argv[1].utf8_str()) : 958;
        const int height = argc > 2 ? std::atoi(argv[2].utf8_str()) : 794;
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, L"Bare", wxDefaultPosition, wxSize(width, height));
        auto* bar = new wxMenuBar;
        for (const wchar_t* title : {L"&File", L"&View", L"&Help"})
        {
            auto* menu = new wxMenu;
            menu->Append(wxID_ANY, L"Item\tCtrl+I");
            bar->Append(menu, title);
        }
        frame->SetMenuBar(bar);
        frame->CreateStatusBar();
        auto* outer = new wxSplitterWindow(frame, wxID_ANY);
        auto* inner = new wxSplitterWindow(outer, wxID_ANY);
        auto* tree = new wxTreeCtrl(inner, wxID_ANY);
        const wxTreeItemId root = tree->AddRoot(L"Root");
        for (int i = 0; i < 20; ++i)
            tree->AppendItem(root, wxString::Format(L"Item %d", i));
        tree->Expand(root);
        auto* list = new wxListCtrl(inner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
        list->AppendColumn(L"Name", wxLIST_FORMAT_LEFT, 200);
        list->AppendColumn(L"Type", wxLIST_FORMAT_LEFT, 120);
        for (int i = 0; i < 20; ++i)
            list->InsertItem(i, wxString::Format(L"Row %d", i));
        auto* log = new wxListCtrl(outer, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
        log->AppendColumn(L"Message", wxLIST_FORMAT_LEFT, 400);
        inner->SplitVertically(tree, list, 250);
        outer->SplitHorizontally(inner, log, -100);
        frame->Show();
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(CBareApp);
