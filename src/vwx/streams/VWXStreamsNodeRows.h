#pragma once

// The stream windows' kinds in the node factories: their rows in the streams' and the
// repository's tables, registered at start-up with their makers, and the getters of Find in
// Files over the repository's table (the stream tree's kinds have theirs in
// vwxstreams/VWXStreamTreeFactory.h). Each getter answers an empty handle when no maker is
// registered or the maker made nothing.

#include "vwxstreams/VWXStreamsNodeTypes.h"

namespace TARNIX::VCM
{
class CFilePath;
class CString;
} // namespace TARNIX::VCM

namespace TARNIX::VRO
{
struct TFileSearchInfo;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CServices;

// Adds the rows of this family's kinds to the tables of the stream and repository factories.
// The install functions that register the makers of these kinds call it; a row registered
// again stays one row.
void InstallStreamsNodeRows(CServices& services);

// Find in Files of a stream path (or a folder of it), a new node at every request, kept until
// removed; its results list, and the results' files and lines, likewise.
CStreamSearchNodePtr GetStreamSearchNode(CReposNodeFactory& factory, VCM::CString text,
                                         const VCM::CFilePath& folder);
CStreamSearchResultsNodePtr GetStreamSearchResultsNode(CReposNodeFactory& factory);
CStreamSearchResultFileNodePtr GetStreamSearchResultFileNode(CReposNodeFactory& factory,
                                                             unsigned int id, VCM::CString text,
                                                             const VRO::TFileSearchInfo& info);
CStreamSearchResultFileLineNodePtr
GetStreamSearchResultFileLineNode(CReposNodeFactory& factory, unsigned int id, unsigned int file,
                                  const VCM::CFilePath& path, unsigned int line, VCM::CString text,
                                  unsigned int column, VCM::CString match);

} // namespace TARNIX::VWX
