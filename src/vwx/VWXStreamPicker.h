#pragma once

// The stream pickers other families show, reached through makers the family that brings them
// registers at start-up: the tabbed picker of streams, stream folders and project items (the
// workspace property sheet's), and the folder tree of one stream (the folder path dialog's).
// Each picker is its own window, a child of the given parent, destroyed with it; the caller
// never deletes it. Tree selection events of a picker reach the parent as the toolkit's tree
// events. Without a maker, MakeStreamPicker and MakeStreamFolderTree give null.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"

#include <functional>

class wxWindow;

namespace TARNIX::VRO
{
class CReposViewProxy;
class TStreamData;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;

// Display flags of the tabbed picker.
enum TStreamPickerFlags : unsigned int
{
    STREAM_PICKER_STREAMS = 0x4,
    STREAM_PICKER_FOLDERS = 0x8,
    STREAM_PICKER_VERSIONS = 0x20,
    STREAM_PICKER_FEATURES = 0x40,
    STREAM_PICKER_RELEASES = 0x100,
    STREAM_PICKER_MY_TASKS = 0x200,
    STREAM_PICKER_SOLUTIONS = 0x800,
    STREAM_PICKER_READ_ONLY = 0x2000,
};

class IStreamPicker
{
public:
    virtual ~IStreamPicker() = default;
    virtual wxWindow* GetWindow() = 0;
    // Fills every tab; false when one fails.
    virtual bool Initialise() = 0;
    // The selection of the active tab: the recommended local folder of a workspace for it,
    // its name, and the folder inside the stream (empty for the stream itself); false when
    // there is no usable selection (told to the user with showMessages).
    virtual bool GetSelection(VCM::CFilePath& localFolder, VCM::CString& name,
                              VCM::CFilePath& streamFolder, bool showMessages,
                              VCM::CString& solution, bool noSolution) = 0;
    // The stream of the active tab's selection; 0 for none.
    virtual unsigned int GetSelectedStreamID() = 0;
    // The project item selected in the active tab; false when the selection is none.
    virtual bool GetSelectedData(VRO::TStreamData& item, bool showMessages) = 0;
    // Selects the item, or the stream and the folder inside it; false when no tab has it.
    virtual bool SetSelection(const VRO::TStreamData& item, const VCM::CFilePath& folder) = 0;
    virtual bool SetSelection(unsigned int streamID, const VCM::CFilePath& folder) = 0;
};

class IStreamFolderTree
{
public:
    virtual ~IStreamFolderTree() = default;
    virtual wxWindow* GetWindow() = 0;
    // The path text of the selected folder inside the stream ("/src/lib"); empty for none or
    // the root item.
    virtual VCM::CString GetSelectedPath() const = 0;
    // A root item with the label and the stream's folders below it, expanded; the folder at
    // the path (ignoring case) selected, none for an empty path.
    virtual void RefreshFolders(unsigned int streamID, const VCM::CString& rootLabel,
                                const VCM::CString& select) = 0;
};

using TStreamPickerMaker =
    std::function<IStreamPicker*(wxWindow* parent, CReposNodeFactory* repos, unsigned int flags)>;
using TStreamFolderTreeMaker =
    std::function<IStreamFolderTree*(wxWindow* parent, VRO::CReposViewProxy* repos)>;

void SetStreamPickerMaker(TStreamPickerMaker maker);
void SetStreamFolderTreeMaker(TStreamFolderTreeMaker maker);
IStreamPicker* MakeStreamPicker(wxWindow* parent, CReposNodeFactory* repos, unsigned int flags);
IStreamFolderTree* MakeStreamFolderTree(wxWindow* parent, VRO::CReposViewProxy* repos);
bool HasStreamPickerMaker();
bool HasStreamFolderTreeMaker();

} // namespace TARNIX::VWX
