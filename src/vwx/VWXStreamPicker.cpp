/*
 * Keeps one maker per picker kind and forwards creation to the maker set last; setting an empty
 * maker makes creation give null again.
 */
#include "vwx/VWXStreamPicker.h"

namespace TARNIX::VWX
{

namespace
{
// The static is built on the first call, so a maker set during another file's static
// initialisation finds it ready, whatever the order of the files.
TStreamPickerMaker& PickerMaker()
{
    static TStreamPickerMaker maker;
    return maker;
}
TStreamFolderTreeMaker& FolderTreeMaker()
{
    static TStreamFolderTreeMaker maker;
    return maker;
}
} // namespace

void SetStreamPickerMaker(TStreamPickerMaker maker)
{
    PickerMaker() = std::move(maker);
}

void SetStreamFolderTreeMaker(TStreamFolderTreeMaker maker)
{
    FolderTreeMaker() = std::move(maker);
}

IStreamPicker* MakeStreamPicker(wxWindow* parent, CReposNodeFactory* repos, unsigned int flags)
{
    return PickerMaker() ? PickerMaker()(parent, repos, flags) : nullptr;
}

IStreamFolderTree* MakeStreamFolderTree(wxWindow* parent, VRO::CReposViewProxy* repos)
{
    return FolderTreeMaker() ? FolderTreeMaker()(parent, repos) : nullptr;
}

bool HasStreamPickerMaker()
{
    return static_cast<bool>(PickerMaker());
}

bool HasStreamFolderTreeMaker()
{
    return static_cast<bool>(FolderTreeMaker());
}

} // namespace TARNIX::VWX
