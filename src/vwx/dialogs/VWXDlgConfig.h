#pragma once

// The GUI state file ".tarnixrc": per window a subgroup "/Dlgs/<key>" with its geometry
// ("x", "y", "w", "h", "maximized"), its splitters ("<name>_Gravity", "<name>_Position",
// "<name>_Mode") and any small values the window keeps itself (message-box answers among
// them). Nothing is kept in memory: every operation opens the file, works in the window's
// subgroup and writes it back.
//
// Key of a window: the name; "<name>-<a>" when only a is non-zero; "<name>-<a>-<b>" when b is.

#include "vcm/VCMString.h"

#include <wx/gdicmn.h>

class wxFileConfig;
class wxSplitterWindow;
class wxTopLevelWindow;
class wxWindow;

namespace TARNIX::VWX
{

// What the geometry code asks of the displays. The toolkit answers unless another query is
// installed (CDisplayQueryHook::m_pQuery), so an arrangement of displays the machine does not
// have can be presented.
class IDisplayQuery
{
public:
    virtual ~IDisplayQuery() = default;
    // The index of the display holding the point; wxNOT_FOUND when none does. 0 is the primary.
    virtual int GetFromPoint(const wxPoint& point) = 0;
    virtual wxRect GetClientArea(unsigned int index) = 0;
};

class CDlgConfig
{
public:
    // Size class of a window's first-time size; other values count as 0.
    enum TSize : int
    {
        SIZE_LARGE = 0,
        SIZE_MEDIUM = 1,
        SIZE_SMALL = 2,
        SIZE_STRIP = 3,
    };

    CDlgConfig(const VCM::CString& name, unsigned int a, unsigned int b);

    const VCM::CString& GetKey() const { return m_strKey; }

    // True when a stored position on some display was used.
    bool Initialise(wxTopLevelWindow* window, TSize size);
    bool Initialise(wxWindow* window, TSize size);
    // True when the geometry was saved (not for a maximized, iconized or full-screen window,
    // which keeps its last normal geometry).
    bool Finalise(wxTopLevelWindow* window);
    bool Finalise(wxWindow* window);
    bool LoadSplitter(wxSplitterWindow* splitter, const VCM::CString& name);
    bool SaveSplitter(wxSplitterWindow* splitter, const VCM::CString& name);

    bool Read(const VCM::CString& key, VCM::CString* value) const;
    bool Read(const VCM::CString& key, long* value) const;
    bool Read(const VCM::CString& key, long* value, long defaultValue) const;
    long Read(const VCM::CString& key, long defaultValue) const;
    bool Read(const VCM::CString& key, bool* value) const;
    bool Read(const VCM::CString& key, bool* value, bool defaultValue) const;
    bool Write(const VCM::CString& key, const VCM::CString& value);
    bool Write(const VCM::CString& key, bool value);
    bool Write(const VCM::CString& key, long value);
    // Removes every window's state; true when there was any.
    static bool DeleteAll();

    // The first-time size for a display area of width by height of the given screen class
    // (wxSYS_SCREEN_*).
    static void DefaultSize(int screenType, TSize size, int width, int height, int& outWidth,
                            int& outHeight);

private:
    void InitConfig(wxFileConfig& config) const;

    VCM::CString m_strKey; // the window's subgroup below "/Dlgs"
};

// The geometry of a window with one splitter, the splitter stored under the name "Splitter".
// The first time (nothing stored) the splitter is split vertically at a third of its width
// with the sash gravity one half.
class CSingleSplitterDlgConfig : public CDlgConfig
{
public:
    CSingleSplitterDlgConfig(const VCM::CString& name, unsigned int a, unsigned int b)
        : CDlgConfig(name, a, b)
    {
    }
    using CDlgConfig::Finalise;
    using CDlgConfig::Initialise;

    // The window's geometry, then the splitter's; false on first use or without a splitter.
    bool Initialise(wxTopLevelWindow* window, wxSplitterWindow* splitter, TSize size);
    // The window's geometry and then, only when that was saved (not maximized, iconized or
    // full screen), the splitter's; true when both were saved.
    bool Finalise(wxTopLevelWindow* window, wxSplitterWindow* splitter);
};

// The display query of CDlgConfig in the program's services (not owned); null: the toolkit's
// displays.
struct CDisplayQueryHook
{
    IDisplayQuery* m_pQuery = nullptr;
};

} // namespace TARNIX::VWX
