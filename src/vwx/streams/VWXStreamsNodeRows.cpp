/*
 * Declares how the stream windows' node kinds sit in the node factories' tables, and offers typed
 * getters for the search kinds. InstallStreamsNodeRows puts the two row arrays into the makers'
 * tables held by the services. The getters then go through the repository factory's node table by
 * kind and wrap the result in the matching handle.
 */
#include "vwxstreams/VWXStreamsNodeRows.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vro/VROFileHashEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

namespace
{

// The rows, in the ranks of the factories' own tables: the deleted folders with a stream's
// other folders and files, a folder's links after its shared folders, Manage Shared Folders
// among a stream's single lists; Find in Files and its results among the repository's listed
// nodes.
constexpr TNodeRow s_aStreamRows[] = {
    {NODE_STREAM_DEL_FOLDER, TNodePattern::KEYED, true, 1},
    {NODE_LINKED_FOLDER_COMPONENT, TNodePattern::KEYED, false, 8},
    {NODE_LINKED_FOLDERS_COMPONENT, TNodePattern::KEYED, false, 9},
    {NODE_MANAGE_COMPONENTS, TNodePattern::SINGLE, false, 10},
};
// These kinds are lists rather than keyed or single nodes, which is why the getters below pass an
// empty TNodeKey.
constexpr TNodeRow s_aReposRows[] = {
    {NODE_STREAM_SEARCH, TNodePattern::LIST, false, 42},
    {NODE_STREAM_SEARCH_RESULTS, TNodePattern::LIST, false, 43},
    {NODE_STREAM_SEARCH_RESULT_FILE, TNodePattern::LIST, false, 44},
    {NODE_STREAM_SEARCH_RESULT_FILE_LINE, TNodePattern::LIST, false, 45},
};

} // namespace

// Each array must go to its own makers: the getters below look in the repository's table, so a
// search row placed in the stream table would not serve them.
void InstallStreamsNodeRows(CServices& services)
{
    SetNodeRows(services.Get<CStreamNodeMakers>(), s_aStreamRows);
    SetNodeRows(services.Get<CReposNodeMakers>(), s_aReposRows);
}

// The key is empty, so text and folder do not identify an existing node: asking twice with the
// same values gives two nodes.
CStreamSearchNodePtr GetStreamSearchNode(CReposNodeFactory& factory, VCM::CString text,
                                         const VCM::CFilePath& folder)
{
    return HandleOf<CStreamSearchNodePtr>(
        factory.Nodes().Get<CReposNodeFactory>(NODE_STREAM_SEARCH, TNodeKey(), text, folder));
}

// Takes no search data; a results node starts from the factory alone.
CStreamSearchResultsNodePtr GetStreamSearchResultsNode(CReposNodeFactory& factory)
{
    return HandleOf<CStreamSearchResultsNodePtr>(
        factory.Nodes().Get<CReposNodeFactory>(NODE_STREAM_SEARCH_RESULTS, TNodeKey()));
}

// The values after the key describe the new node and play no part in finding one.
CStreamSearchResultFileNodePtr GetStreamSearchResultFileNode(CReposNodeFactory& factory,
                                                             unsigned int id, VCM::CString text,
                                                             const VRO::TFileSearchInfo& info)
{
    return HandleOf<CStreamSearchResultFileNodePtr>(factory.Nodes().Get<CReposNodeFactory>(
        NODE_STREAM_SEARCH_RESULT_FILE, TNodeKey(), id, text, info));
}

// Four of the parameters are unsigned int, so the compiler will not notice if id, file, line or
// column change places. Keep their order the same here, in the callers and in the maker.
CStreamSearchResultFileLineNodePtr
GetStreamSearchResultFileLineNode(CReposNodeFactory& factory, unsigned int id, unsigned int file,
                                  const VCM::CFilePath& path, unsigned int line, VCM::CString text,
                                  unsigned int column, VCM::CString match)
{
    return HandleOf<CStreamSearchResultFileLineNodePtr>(
        factory.Nodes().Get<CReposNodeFactory>(NODE_STREAM_SEARCH_RESULT_FILE_LINE, TNodeKey(), id,
                                               file, path, line, text, column, match));
}

} // namespace TARNIX::VWX
