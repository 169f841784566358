#include "vwx/frame/VWXFrameBase.h"

#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXEvents.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/dialogs/VWXDlgConfig.h"

#include <wx/display.h>
#include <wx/filesys.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/memconf.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <memory>

namespace TARNIX::VWX
{

CFrameBase::CFrameBase()
{
    long state = 0;
    CDlgConfig(L"Main", 0, 0).Read(L"TB Size State", &state, 0L);
    m_eToolbarState = state != 0 ? TOOLBAR_LARGE : TOOLBAR_SMALL;

    VRO::COptionsConfig options;
    m_eTheme = options.GetGUITheme();
    if (m_eTheme == VCM::GUI_THEME_DARK)
    {
        m_oThemeForeground = wxColour(241, 241, 241);
        m_oThemeBackground = wxColour(45, 45, 48);
    }
    else
    {
        m_oThemeForeground = wxColour(45, 45, 48);
        m_oThemeBackground = *wxWHITE;
    }
}

CFrameBase::~CFrameBase()
{
    delete m_pHelp;
}

void CFrameBase::DispatchMultiProgress(CMultiProgressEvent& event)
{
    try
    {
        if (auto* handler = dynamic_cast<IMultiProgressHandler*>(event.m_oProxy.GetObject()))
            handler->OnMultiProgress(event);
    }
    catch (...)
    {
        // A cancel (or any failure) of the repeated call ends here: the worker that posted
        // it learns of a cancel through its own next update.
    }
}

// ---- modal dialogs ---------------------------------------------------------------------

void CFrameBase::RunModalDialog(wxWindow* dialog)
{
    if (dialog)
        m_aModalDlgs.Add(wxWeakRef<wxWindow>(dialog));
}

void CFrameBase::EndModalDialog()
{
    if (m_aModalDlgs.GetSize() > 0)
        m_aModalDlgs.RemoveAt(m_aModalDlgs.GetSize() - 1);
}

wxWindow* CFrameBase::GetTopModalDlg() const
{
    if (m_aModalDlgs.GetSize() == 0)
        return nullptr;
    return m_aModalDlgs[m_aModalDlgs.GetSize() - 1].get();
}

void CFrameBase::EndNonModalDialog(wxWindow* dialog)
{
    for (int i = 0; i < m_aNonModalDlgs.GetSize(); ++i)
        if (m_aNonModalDlgs[i].get() == dialog)
        {
            m_aNonModalDlgs.RemoveAt(i);
            return;
        }
}

void CFrameBase::DestroyNonModalDlgs()
{
    VCM::CArray<wxWeakRef<wxWindow>> dialogs = m_aNonModalDlgs;
    m_aNonModalDlgs.RemoveAll();
    for (int i = 0; i < dialogs.GetSize(); ++i)
        if (wxWindow* dialog = dialogs[i].get())
            dialog->Close(true);
}

// ---- floating frames -------------------------------------------------------------------

void CFrameBase::RegisterFloatingFrame(wxTopLevelWindow* frame)
{
    if (frame)
        m_aFloatingFrames.Add(wxWeakRef<wxTopLevelWindow>(frame));
}

bool CFrameBase::UnregisterFloatingFrame(wxTopLevelWindow* frame)
{
    if (m_pActiveFloatingFrame.get() == frame)
        m_pActiveFloatingFrame = nullptr;
    if (!frame)
        return false;
    for (int i = 0; i < m_aFloatingFrames.GetSize(); ++i)
        if (m_aFloatingFrames[i].get() == frame)
        {
            m_aFloatingFrames.RemoveAt(i);
            return true;
        }
    return false;
}

void CFrameBase::ActivateFloatingFrame(wxTopLevelWindow* frame)
{
    if (m_bFrameRegistration)
        m_pActiveFloatingFrame = frame;
}

void CFrameBase::DestroyFloatingFrames()
{
    VCM::CArray<wxWeakRef<wxTopLevelWindow>> frames = m_aFloatingFrames;
    m_aFloatingFrames.RemoveAll();
    for (int i = 0; i < frames.GetSize(); ++i)
        if (wxTopLevelWindow* frame = frames[i].get())
            frame->Close(true);
}

// ---- images ----------------------------------------------------------------------------

CImageFactory* CFrameBase::GetImageFactory()
{
    if (!m_pImageFactory)
    {
        m_pImageFactory = std::make_unique<CImageFactory>();
        m_pImageFactory->SetFSPath(wxGetApp().GetFileSysPath());
    }
    return m_pImageFactory.get();
}

wxBitmap CFrameBase::GetMessageBoxBitmap(unsigned int style)
{
    return GetImageFactory()->GetMessageBoxBitmap(style);
}

wxIconBundle CFrameBase::GetIconFromBmp(const wxBitmap& bitmap)
{
    if (bitmap.IsOk())
    {
        wxIcon icon;
        icon.CopyFromBitmap(bitmap);
        if (icon.IsOk())
            return wxIconBundle(icon);
    }
    return GetImageFactory()->GetTarnixIcon();
}

// ---- colours ---------------------------------------------------------------------------

const wxColour& CFrameBase::GetBeingChangedColour()
{
    if (!m_bColoursLoaded)
        LoadColours();
    return m_oBeingChanged;
}

const wxColour& CFrameBase::GetBeingChangedByOthersColour()
{
    if (!m_bColoursLoaded)
        LoadColours();
    return m_oBeingChangedByOthers;
}

const wxColour& CFrameBase::GetLockedByOthersColour()
{
    if (!m_bColoursLoaded)
        LoadColours();
    return m_oLockedByOthers;
}

const wxColour& CFrameBase::GetConflictColour()
{
    if (!m_bColoursLoaded)
        LoadColours();
    return m_oConflict;
}

const wxColour& CFrameBase::GetOutOfDateColour()
{
    if (!m_bColoursLoaded)
        LoadColours();
    return m_oOutOfDate;
}

void CFrameBase::LoadColours()
{
    VRO::COptionsConfig options;
    m_oBeingChanged = wxColour(options.GetBeingChangedColour(false));
    m_oBeingChangedByOthers = wxColour(options.GetBeingChangedByOthersColour(false));
    m_oLockedByOthers = wxColour(options.GetLockedByOthersColour(false));
    m_oConflict = wxColour(options.GetConflictColour(false));
    m_oOutOfDate = wxColour(options.GetOutOfDateColour(false));
    m_bColoursLoaded = true;
}

// ---- help ------------------------------------------------------------------------------

void CFrameBase::SplitHelpTopic(const VCM::CString& topic, VCM::CString& book,
                                VCM::CString& section)
{
    const int colon = topic.Find(L':');
    if (colon == wxNOT_FOUND)
    {
        book = L"tarnix-user-guide";
        section = topic;
    }
    else
    {
        book = topic.Left(colon);
        section = topic.Mid(colon + 1);
    }
}

namespace
{

// The toolkit's help viewer with room for its lists: the contents tree and the index and
// search lists lie on pages of a notebook that are laid out only when first shown, and GTK
// allocates a list left at its first tiny size less than its scroll bar needs (and complains).
// Each list has room from the start.
class CHelpController : public wxHtmlHelpController
{
public:
    CHelpController() : wxHtmlHelpController(wxHF_DEFAULT_STYLE, nullptr)
    {
        UseConfig(&m_oSettings, L"Help");
    }

protected:
    // The toolkit's viewer takes its place and size from its settings as it is made, before it
    // is shown, and writes them back as it closes; sized once shown, a window manager may
    // still apply its own first size afterwards (the least size, for a viewer closed by the
    // window manager before). A new viewer opens in the middle of the screen the program is
    // on, at the size the user gave the last one when a page is still read at that size and it
    // fits the screen, else at a readable size.
    wxWindow* CreateHelpWindow() override
    {
        const bool fresh = !m_helpFrame;
        wxRect place;
        wxSize least;
        if (fresh)
        {
            wxWindow* main = wxGetApp().GetVisibleFrame();
            const int screen = main ? wxDisplay::GetFromWindow(main) : wxNOT_FOUND;
            const wxRect area =
                wxDisplay(screen == wxNOT_FOUND ? 0u : static_cast<unsigned int>(screen))
                    .GetClientArea();
            const wxSize size(std::min(900, area.width), std::min(640, area.height));
            least = wxSize(std::min(640, size.x), std::min(480, size.y));
            place = wxRect(area.x + (area.width - size.x) / 2, area.y + (area.height - size.y) / 2,
                           size.x, size.y);
            const wxSize last(m_oSettings.ReadLong(L"Help/hcW", place.width),
                              m_oSettings.ReadLong(L"Help/hcH", place.height));
            if (last.x >= least.x && last.y >= least.y && last.x <= area.width &&
                last.y <= area.height)
                place = wxRect(area.x + (area.width - last.x) / 2,
                               area.y + (area.height - last.y) / 2, last.x, last.y);
            m_oSettings.Write(L"Help/hcX", place.x);
            m_oSettings.Write(L"Help/hcY", place.y);
            m_oSettings.Write(L"Help/hcW", place.width);
            m_oSettings.Write(L"Help/hcH", place.height);
        }
        wxWindow* window = wxHtmlHelpController::CreateHelpWindow();
        if (fresh && m_helpFrame)
        {
            // No smaller than a tool bar and a page: a window manager then never maps it at a
            // size of a few pixels first, at which GTK's scroll bars get less than nothing.
            m_helpFrame->SetMinSize(wxSize(std::min(480, least.x), std::min(360, least.y)));
            m_helpFrame->SetSize(place);
            wxHtmlHelpFrame* frame = m_helpFrame;
            if (wxHtmlHelpWindow* inside = m_helpFrame->GetHelpWindow())
            {
                GiveListsRoom(inside);
                // A search runs under a progress window of the toolkit's, which hands the
                // keyboard to another window as it goes: the viewer takes it back, so that
                // Escape still closes it and typing goes on in its search field.
                const auto after = [frame, inside](wxCommandEvent& event)
                {
                    event.Skip();
                    inside->CallAfter(
                        [frame, inside]
                        {
                            frame->Raise();
                            if (wxWindow* text = inside->FindWindow(wxID_HTML_SEARCHTEXT))
                                text->SetFocus();
                        });
                };
                inside->Bind(wxEVT_BUTTON, after, wxID_HTML_SEARCHBUTTON);
                inside->Bind(wxEVT_TEXT_ENTER, after, wxID_HTML_SEARCHTEXT);
            }
        }
        return window;
    }
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override
    {
        wxHtmlHelpFrame* frame = wxHtmlHelpController::CreateHelpFrame(data);
        if (frame && frame->GetHelpWindow())
            GiveListsRoom(frame->GetHelpWindow());
        // A window manager hands a window it maps a size of a few pixels first: laid out at
        // that, the viewer's tool bar and lists get less than nothing and GTK complains. The
        // viewer is laid out only at a size a tool bar and a page fit in.
        if (frame)
            frame->Bind(wxEVT_SIZE,
                        [frame](wxSizeEvent& event)
                        {
                            const wxSize room = frame->GetClientSize();
                            if (frame->IsShown() && (room.x < 160 || room.y < 120))
                                return;
                            event.Skip();
                        });
        // Escape closes the viewer as it closes the program's other windows.
        if (frame)
            frame->Bind(wxEVT_CHAR_HOOK,
                        [frame](wxKeyEvent& event)
                        {
                            if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
                                frame->Close();
                            else
                                event.Skip();
                        });
#ifdef __WXGTK__
        // Opened over a modal window the viewer holds the keyboard in a loop of its own until
        // it closes; the toolkit would destroy it inside that loop and then release the grab
        // of a window already gone (GTK complains). It leaves the loop first and closes once
        // the call that showed it is over.
        if (frame)
            frame->Bind(wxEVT_CLOSE_WINDOW,
                        [this, frame](wxCloseEvent& event)
                        {
                            if (!frame->IsGrabbed() || !event.CanVeto())
                            {
                                event.Skip();
                                return;
                            }
                            m_pClosing = frame;
                            frame->RemoveGrab();
                        });
#endif
        return frame;
    }

public:
    // The toolkit's Display and DisplayContents, each followed by the close of a viewer that
    // was closed while it held the keyboard.
    void Show(const wxString& page)
    {
        Display(page);
        CloseIfAsked();
    }
    void ShowContents()
    {
        DisplayContents();
        CloseIfAsked();
    }

private:
    void CloseIfAsked()
    {
        if (wxWindow* frame = m_pClosing)
        {
            m_pClosing = nullptr;
            frame->Close();
        }
    }

    wxWindow* m_pClosing = nullptr; // the viewer closed while it held the keyboard
    // The viewer's place and size, its fonts and bookmarks while the program runs ("Help/hc..."
    // keys, the toolkit's): a new viewer opens as the last one was left.
    wxMemoryConfig m_oSettings;

    static void GiveListsRoom(wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            // The index and search lists, and the contents tree, whose scroll bars show
            // while it is still at its first size of a few pixels.
            if (dynamic_cast<wxListBox*>(child) || dynamic_cast<wxTreeCtrl*>(child))
            {
                wxWindow* list = child;
                // At its size now too: the page it lies on is laid out only when first shown.
                list->SetMinSize(wxSize(120, 120));
                wxSize size = list->GetSize();
                size.IncTo(wxSize(120, 120));
                list->SetSize(size);
            }
            GiveListsRoom(child);
        }
    }
};

} // namespace

void CFrameBase::LaunchHelp(const VCM::CString& topic)
{
    if (!m_pHelp)
    {
        m_pHelp = new CHelpController;
        // The viewer's title names the page shown; its place and size are the controller's.
        m_pHelp->SetTitleFormat(L"Help: %s");
    }
    // The books lie in the resource archive's "help" folder.
    const VCM::CString location = wxGetApp().GetFileSysPath();
    if (location.empty())
        return;
    VCM::CString book, section;
    SplitHelpTopic(topic, book, section);
    // A book or page this installation lacks is said so once, in words: the toolkit's own
    // errors name archive paths and a missing page would open blank.
    const VCM::CString path = location + L"help/" + book + L".hhp";
    bool added = false;
    {
        wxFileSystem fs;
        std::unique_ptr<wxFSFile> file(fs.OpenFile(path));
        wxLogNull quiet;
        added = file && m_pHelp->AddBook(path);
    }
    if (!added)
    {
        wxGetApp().DisplayMessage(L"This help book is not part of this installation.",
                                  wxOK | wxICON_INFORMATION, nullptr, L"Help", L"");
        return;
    }
    // Both books name their pages alike ("ch01.html"); each keeps them in a folder of its
    // own name beside its project file, so that a page is looked for in its own book only.
    auto* help = static_cast<CHelpController*>(m_pHelp);
    if (section.empty())
    {
        help->ShowContents();
        // The viewer would show the first book's start page whichever book was asked for.
        help->Show(book + L"/index.html");
        return;
    }
    const VCM::CString page = book + L"/" + section;
    if (m_pHelp->GetHelpData()->FindPageByName(page).empty())
    {
        wxGetApp().DisplayMessage(L"This help page is not part of this installation.",
                                  wxOK | wxICON_INFORMATION, nullptr, L"Help", L"");
        return;
    }
    help->Show(page);
}

VCM::CString CFrameBase::GetTempFilePath(const VCM::CString& extension)
{
    return wxGetApp().GetTempFilePath(extension);
}

} // namespace TARNIX::VWX

// ---- images of dialogs -----------------------------------------------------------------

namespace TARNIX::VWX
{

wxIconBundle CFrameBase::GetIconFromID(int)
{
    return GetImageFactory()->GetTarnixIcon();
}

wxBitmap CFrameBase::GetWizardLogoBitmap()
{
    return GetImageFactory()->GetSVGBitmap(L"tarnix", 48);
}

} // namespace TARNIX::VWX
