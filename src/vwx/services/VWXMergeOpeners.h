#pragma once

// The merge windows that the project items' commands open, registered once at start-up by the
// merge windows' family. A command whose window has no opener is disabled.

#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/nodes/VWXNodePtr.h"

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

    // Completing a feature: the preview of the feature stream's changes in its parent stream,
    // loaded in the background and opened in the perspective, whose submit clobbers the
    // parent with the feature and links the changeset to the project item. False (told) when
    // it cannot start, also while the feature's previous completion is still being prepared.
    using TCompleteFeature = std::function<bool(
        CPerspectivePtr perspective, CReposNodeFactory* factory, unsigned int featureStreamID,
        unsigned int parentStreamID, const VCM::CString& featurePath,
        const VCM::CString& parentPath, const VCM::CString& name, unsigned int featureID)>;

    TMergeIntoItem m_fMergeIntoItem;
    TFeatureMerge m_fFeatureMerge;
    TCompleteFeature m_fCompleteFeature;
};

} // namespace TARNIX::VWX
