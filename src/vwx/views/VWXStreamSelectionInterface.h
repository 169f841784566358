#pragma once

// What every picker of a place in a repository offers: a stream, a folder inside a stream, a
// solution file inside a stream, or a project item. Wizards, pages and dialogs hold a picker
// only through this interface, whichever tree or list stands behind it (the stream selection
// tree, the selection panel of tabs, the project tree, the My Tasks list).
//
// The repository node factory and the display flags are fixed at construction. The flags say
// what the picker shows and what may be chosen (the SEL_ bits below; a bit no picker reads is
// listed so that the values callers pass are understood). Callers pass for example 0xC164 (the
// stream selection dialog), 0x4164 (the source stream of a merge) or 0xC16C (the source of a
// shared folder: folders inside streams as well).

#include "vcm/VCMString.h"

class wxWindow;

namespace TARNIX::VCM
{
class CFilePath;
}
namespace TARNIX::VRO
{
class TStreamData;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CStreamSelectionInterface
{
public:
    // Display flags.
    static constexpr unsigned int SEL_SHOW_ROOT = 0x1;        // a selection tree shows its root
    static constexpr unsigned int SEL_STREAM_FOLDERS = 0x2;   // stream folders wanted
    static constexpr unsigned int SEL_STREAMS = 0x4;          // streams shown and chosen
    static constexpr unsigned int SEL_FOLDERS = 0x8;          // folders inside streams shown
    static constexpr unsigned int SEL_PROJECTS = 0x10;        // projects chosen
    static constexpr unsigned int SEL_VERSIONS = 0x20;        // versions chosen
    static constexpr unsigned int SEL_FEATURES = 0x40;        // features chosen
    static constexpr unsigned int SEL_FEATURE_FOLDERS = 0x80; // folder entries of items chosen
    static constexpr unsigned int SEL_RELEASES = 0x100;       // releases chosen
    static constexpr unsigned int SEL_MY_TASKS = 0x200;       // the My Tasks tab wanted
    static constexpr unsigned int SEL_UNUSED = 0x400;         // read by no picker
    static constexpr unsigned int SEL_SOLUTIONS = 0x800;      // the choice is a ".sln" file
    static constexpr unsigned int SEL_BACKLOG = 0x1000;       // projects labelled "%s Back-Log"
    static constexpr unsigned int SEL_READ_ONLY = 0x2000;     // the user cannot change the choice
    static constexpr unsigned int SEL_LINKED_STREAM = 0x4000; // a project item needs a stream
    static constexpr unsigned int SEL_PROJECTS_FALLBACK = 0x8000; // see the selection panel
    static constexpr unsigned int SEL_PROJECT_FOLDERS = 0x10000;  // project and version folders

    CStreamSelectionInterface(CReposNodeFactory* factory, unsigned int flags)
        : m_pFactory(factory), m_nFlags(flags)
    {
    }
    virtual ~CStreamSelectionInterface();
    CStreamSelectionInterface(const CStreamSelectionInterface&) = delete;
    CStreamSelectionInterface& operator=(const CStreamSelectionInterface&) = delete;

    // Populates the picker; called once after its window exists and before it is shown (a
    // dialog's pre-modal hook). True when it succeeded.
    virtual bool Initialise() = 0;
    // The stream of the repository path (names without regard to case) in the picker's
    // stream-ID form; false offline, without the stream list, or for a path that names no
    // stream. The lookup reaches the server only when the stream list is not loaded yet.
    virtual bool SetSelection(const VCM::CFilePath& streamPath, const VCM::CFilePath& folderPath);
    // Selects the stream, and the folder of `folderPath` inside it when that has items.
    virtual bool SetSelection(const unsigned int& streamID, const VCM::CFilePath& folderPath) = 0;
    // Selects the project item (the tree pickers: the item's linked stream).
    virtual bool SetSelection(const VRO::TStreamData& item, const VCM::CFilePath& folderPath) = 0;
    // The choice: the recommended workspace folder of the chosen stream or item, its name, the
    // folder chosen inside it (empty for a whole stream) and the chosen file (a solution).
    // With `warn` the user is told why a choice is not acceptable; `ignoreSolutions` reads a
    // solution picker's choice as a plain stream choice. False when nothing acceptable is
    // chosen.
    virtual bool GetSelection(VCM::CFilePath& streamPath, VCM::CString& streamName,
                              VCM::CFilePath& folderPath, bool warn, VCM::CString& fileName,
                              bool ignoreSolutions) = 0;
    // The name to show for the choice; empty when there is none.
    virtual VCM::CString GetSelectedDisplayName() = 0;
    // The stream the choice belongs to; 0 when none.
    virtual unsigned int GetSelectedStreamID() = 0;
    // The chosen stream, project item, folder ID and folder path; each picker writes only the
    // outputs of its kind of choice (callers clear them first).
    virtual bool GetSelectedStream(unsigned int& streamID, unsigned int& itemID,
                                   unsigned int& folderID, VCM::CFilePath& folderPath) = 0;
    // Project pickers: whether the choice may be the parent of `item`.
    virtual bool IsValidParent(const VRO::TStreamData& item, bool warn);
    // Project pickers: the chosen project item.
    virtual bool GetSelectedData(VRO::TStreamData& item, bool warn);
    // Refreshes the chosen node to the depth; false when nothing is chosen.
    virtual bool RefreshSelectedNode(int depth) = 0;
    // The picker's own window, to place in a layout.
    virtual wxWindow* GetPickerWindow() = 0;

    CReposNodeFactory* GetReposFactory() const { return m_pFactory; }
    unsigned int GetDisplayFlags() const { return m_nFlags; }
    bool HasDisplayFlag(unsigned int bits) const { return (m_nFlags & bits) != 0; }

    bool DisplayStreamFolders() const { return HasDisplayFlag(SEL_STREAM_FOLDERS); }
    bool DisplayStreams() const { return HasDisplayFlag(SEL_STREAMS); }
    bool DisplayFolders() const { return HasDisplayFlag(SEL_FOLDERS); }
    // A project entry is shown whenever anything that can lie below it may be chosen.
    bool DisplayProjects() const
    {
        return HasDisplayFlag(SEL_PROJECTS | SEL_VERSIONS | SEL_FEATURES | SEL_FEATURE_FOLDERS |
                              SEL_RELEASES);
    }
    bool DisplayVersions() const
    {
        return HasDisplayFlag(SEL_VERSIONS | SEL_FEATURES | SEL_FEATURE_FOLDERS | SEL_RELEASES);
    }
    bool DisplayFeatures() const { return HasDisplayFlag(SEL_FEATURES); }
    bool DisplayReleases() const { return HasDisplayFlag(SEL_RELEASES); }
    bool DisplaySolutions() const { return HasDisplayFlag(SEL_SOLUTIONS); }
    bool DisplayProjectsTab() const
    {
        return HasDisplayFlag(SEL_PROJECTS | SEL_VERSIONS | SEL_FEATURES | SEL_FEATURE_FOLDERS |
                              SEL_RELEASES | SEL_PROJECT_FOLDERS);
    }
    bool DisplayMyTasksTab() const { return HasDisplayFlag(SEL_MY_TASKS); }
    bool DisplayStreamsTab() const
    {
        return DisplayStreamFolders() || DisplayStreams() || DisplayFolders();
    }

private:
    CReposNodeFactory* m_pFactory; // not owned; may be null (no repository)
    unsigned int m_nFlags;         // the SEL_ bits; fixed
};

} // namespace TARNIX::VWX
