#pragma once

// The kinds of node that only the stream windows make and read, and their handles: a stream's
// deleted folders, its "Manage Shared Folders", a folder's links to shared folders and one
// such link, and Find in Files with its results. A kind of this family goes here, not into the
// program's list (vwx/nodes/VWXNodeTypes.h), so that a new one rebuilds this family alone. The
// numbers are fixed as the program's are, and none of them is used there. Their factories' rows
// and getters: vwxstreams/VWXStreamsNodeRows.h (the stream tree's own getters in
// vwxstreams/VWXStreamTreeFactory.h).
//
// The family's other kinds stay in the program's list because others read them: the Streams
// root and a stream (22, 25) nearly every family; the stream hierarchy and the repository's
// shared folders (23, 136) the repository's node; the stream compare node (24) the projects and
// workspace windows; the placeholders of child streams (26) the changeset windows and the
// foundation's filter; a stream's files and folders (27, 28, 35) the projects windows and the
// foundation's stream selection tree; a stream's shared folders and one shared folder (123,
// 125, 126) the projects windows and the handles' kind checks.

#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

inline constexpr TNodeType NODE_STREAM_DEL_FOLDER = static_cast<TNodeType>(36);
inline constexpr TNodeType NODE_MANAGE_COMPONENTS = static_cast<TNodeType>(124);
inline constexpr TNodeType NODE_LINKED_FOLDERS_COMPONENT = static_cast<TNodeType>(127);
inline constexpr TNodeType NODE_LINKED_FOLDER_COMPONENT = static_cast<TNodeType>(128);
inline constexpr TNodeType NODE_STREAM_SEARCH = static_cast<TNodeType>(182);
inline constexpr TNodeType NODE_STREAM_SEARCH_RESULTS = static_cast<TNodeType>(183);
inline constexpr TNodeType NODE_STREAM_SEARCH_RESULT_FILE = static_cast<TNodeType>(184);
inline constexpr TNodeType NODE_STREAM_SEARCH_RESULT_FILE_LINE = static_cast<TNodeType>(185);

class CStreamDelFolderNode;
class CManageComponentsNode;
class CLinkedFoldersComponentNode;
class CLinkedFolderComponentNode;
class CStreamSearchNode;
class CStreamSearchResultsNode;
class CStreamSearchResultFileNode;
class CStreamSearchResultFileLineNode;
using CStreamDelFolderNodePtr = CTypedNodePtr<CStreamDelFolderNode, NODE_STREAM_DEL_FOLDER, PLAIN>;
using CManageComponentsNodePtr =
    CTypedNodePtr<CManageComponentsNode, NODE_MANAGE_COMPONENTS, PLAIN>;
using CLinkedFoldersComponentNodePtr =
    CTypedNodePtr<CLinkedFoldersComponentNode, NODE_LINKED_FOLDERS_COMPONENT, PLAIN>;
using CLinkedFolderComponentNodePtr =
    CTypedNodePtr<CLinkedFolderComponentNode, NODE_LINKED_FOLDER_COMPONENT, PLAIN>;
using CStreamSearchNodePtr = CTypedNodePtr<CStreamSearchNode, NODE_STREAM_SEARCH, PLAIN>;
using CStreamSearchResultsNodePtr =
    CTypedNodePtr<CStreamSearchResultsNode, NODE_STREAM_SEARCH_RESULTS, GUARDED>;
using CStreamSearchResultFileNodePtr =
    CTypedNodePtr<CStreamSearchResultFileNode, NODE_STREAM_SEARCH_RESULT_FILE, GUARDED>;
using CStreamSearchResultFileLineNodePtr =
    CTypedNodePtr<CStreamSearchResultFileLineNode, NODE_STREAM_SEARCH_RESULT_FILE_LINE, GUARDED>;

} // namespace TARNIX::VWX
