#pragma once

// The merge windows that the project items' commands open, registered once at start-up by the
// merge windows' family. A command whose window has no opener is disabled.

#include "vwx/VWXNodePtr.h"

#include <functional>

class wxWindow;

namespace TARNIX::VRO
{
class TStreamData;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

struct CMergeOpeners
{
    // The merge wizard into the stream of a project item, from the source stream (0: chosen
    // in the wizard).
    using TMergeIntoItem =
        std::function<void(wxWindow* parent, CReposNodeFactory* factory,
                           const VRO::TStreamData& item, unsigned int srcStreamID)>;
    // The feature merge wizard of a feature's node (one that offers IProjectItemData): true
    // when it merged.
    using TFeatureMerge = std::function<bool(wxWindow* parent, CNodePtr feature)>;

    static TMergeIntoItem s_fMergeIntoItem;
    static TFeatureMerge s_fFeatureMerge;
};

} // namespace TARNIX::VWX
