#pragma once

// Walks over a repository's stream list as the server sent it, written as functions over the
// list so that they can be read, tested and fuzzed apart from the windows that show them.
//
// The list comes from outside and may be inconsistent. What every walk here holds:
// 1. A record with stream ID 0 is never listed: ID 0 is the top level itself.
// 2. A record that names itself as its parent is never listed below itself.
// 3. A stream ID is listed at most once per walk (a repeated record, or a parent or hierarchy
//    chain that loops back, is skipped), so every walk ends and recursion is bounded by the
//    number of records.
// Skipped records are traced, never shown.
//
// The pages of the stream picker are built as flat lists of items in the order they are
// added: each item names its parent by index (item 0 is the root, the repository), so that a
// control appends them in order.

#include "vcm/VCMString.h"
#include "vro/VROStreamEnum.h"

#include <functional>
#include <vector>

namespace TARNIX::VWX
{

using TStreamList = std::vector<VRO::TStream>;

// Every record of the enumerator, in its order (fetched from the server when not yet).
TStreamList ReadStreamList(VRO::CStreamEnum& streams);
// The records whose parent is parentID, in list order, as the rules above let them through.
std::vector<VRO::TStream> ChildStreams(VRO::CStreamEnum& streams, unsigned int parentID);
std::vector<const VRO::TStream*> ChildrenIn(const TStreamList& list, unsigned int parentID);
const VRO::TStream* FindIn(const TStreamList& list, unsigned int id);
// "top/middle/name": the names from the outermost parent down; a parent chain that loops or
// leads to an unknown ID ends there. Empty for an ID not in the list.
VCM::CString StreamPathIn(const TStreamList& list, unsigned int id);

// What a picker asks for: a stream (Normal and Hierarchy pages), a stream folder (Folders
// page; the top level counts as one), or a stream relative to a base stream (Normal,
// Hierarchy, Ancestors and Children pages).
enum class TStreamPickMode : int
{
    STREAM = 0,
    FOLDER = 1,
    RELATIVE = 2,
};

struct TStreamPageItem
{
    int parent = -1;      // index of the parent item; -1 for the root
    bool hasData = false; // carries a stream ID and folder flag (the root of stream pages not)
    unsigned int id = 0;
    bool folder = false;
    VCM::CString text;
    int image = 0;       // index into the shared tree images
    bool expand = false; // shown expanded
};

struct TStreamPage
{
    std::vector<TStreamPageItem> items; // items[0] is the root
    int selected = -1;                  // the item selected on the page; -1: none
    int scrollTo = -1;                  // an item to make visible besides the selection
};

// The page builders. `selectionMade` is shared by every page of one picker: once a page has
// selected an item automatically, the Normal, Hierarchy and Children pages select nothing;
// the Ancestors and Folders pages select regardless. `pathOf` gives a stream's full path.
using TStreamPathOf = std::function<VCM::CString(unsigned int id)>;
constexpr int STREAM_IMAGE_ROOT = 4;
constexpr int STREAM_IMAGE_FOLDER = 20;
constexpr int STREAM_IMAGE_STREAM = 31;

TStreamPage BuildNormalPage(const TStreamList& list, TStreamPickMode mode, unsigned int baseID,
                            const VCM::CString& rootText, bool& selectionMade);
TStreamPage BuildHierarchyPage(const TStreamList& list, TStreamPickMode mode, unsigned int baseID,
                               const VCM::CString& rootText, const TStreamPathOf& pathOf,
                               bool& selectionMade);
TStreamPage BuildAncestorsPage(const TStreamList& list, unsigned int baseID,
                               const VCM::CString& rootText, const TStreamPathOf& pathOf,
                               bool& selectionMade);
TStreamPage BuildChildrenPage(const TStreamList& list, unsigned int baseID,
                              const VCM::CString& rootText, const TStreamPathOf& pathOf,
                              bool& selectionMade);
TStreamPage BuildFoldersPage(const TStreamList& list, TStreamPickMode mode, unsigned int baseID,
                             const VCM::CString& rootText, bool& selectionMade);

// The answer a picker's page gives, judged for the mode: empty text when it is valid, else the
// warning to show. `item` is null when nothing is selected.
VCM::CString JudgeStreamChoice(TStreamPickMode mode, const TStreamPageItem* item,
                               unsigned int baseID, bool allowBaseStream);

} // namespace TARNIX::VWX
