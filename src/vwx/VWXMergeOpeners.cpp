#include "vwx/VWXMergeOpeners.h"

namespace TARNIX::VWX
{

CMergeOpeners::TMergeIntoItem CMergeOpeners::s_fMergeIntoItem;
CMergeOpeners::TFeatureMerge CMergeOpeners::s_fFeatureMerge;
CMergeOpeners::TCompleteFeature CMergeOpeners::s_fCompleteFeature;

} // namespace TARNIX::VWX
