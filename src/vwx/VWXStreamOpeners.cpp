/*
 * Holds the single definition of the static opener members of CStreamOpeners, with no opener
 * assigned here. The move and properties members share one type, as do the compare and find
 * members, so the compiler accepts one of a pair in the other's place.
 */
#include "vwx/VWXStreamOpeners.h"

#include "vro/VROCustomActionEnum.h"

namespace TARNIX::VWX
{

CStreamOpeners::TNewStream CStreamOpeners::s_fNewStream;
CStreamOpeners::TStreamFrom CStreamOpeners::s_fStreamFrom;
CStreamOpeners::TStreamFromChangeset CStreamOpeners::s_fStreamFromChangeset;
CStreamOpeners::TStreamDialog CStreamOpeners::s_fMoveStream;
CStreamOpeners::TStreamDialog CStreamOpeners::s_fStreamProperties;
CStreamOpeners::TDeleteQuestion CStreamOpeners::s_fDeleteQuestion;
CStreamOpeners::TWorkspaceSheet CStreamOpeners::s_fWorkspaceSheet;
CStreamOpeners::TImportWizard CStreamOpeners::s_fImportWizard;
CStreamOpeners::TMergeWizard CStreamOpeners::s_fMergeWizard;
CStreamOpeners::TCustomActions CStreamOpeners::s_fCustomActions;
CStreamOpeners::TGetFiles CStreamOpeners::s_fGetFiles;
CStreamOpeners::TPathNode CStreamOpeners::s_fCompare;
CStreamOpeners::TPathNode CStreamOpeners::s_fFindInFiles;

} // namespace TARNIX::VWX
