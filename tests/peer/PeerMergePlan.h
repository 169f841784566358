#pragma once

// What a merge done on the test server's side brings from source changesets into a
// destination stream, item by item, with the contents both merges need: the source's file
// before and after the changesets and the destination's file at the same path. The quick
// merge decides from it on the server; the slow merge sends it to the client.

#include "peer/PeerFrames.h"
#include "peer/PeerModel.h"

#include <optional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// The net effect of the source changesets on one file or folder.
struct TPeerMergeItem
{
    TModelItemKind m_eKind = TModelItemKind::ADD_FILE;
    uint32_t m_nID = 0;           // the source's file or folder ID
    std::string m_strPath;        // its path before the changesets
    std::string m_strNewPath;     // an edit's path after them when it moved; empty otherwise
    std::string m_strType;        // the file type of the source's last revision
    std::string m_strBase;        // an edit's or a delete's content before the changesets
    uint32_t m_nBaseRevision = 0; // the source's revision of that content; 0 for an add
    std::string m_strIncoming;    // an add's or an edit's content after them
    // The destination's file or folder at m_strPath; 0 when it has none.
    uint32_t m_nDestination = 0;
    uint32_t m_nDestinationHead = 0; // that file's head revision
    std::string m_strDestination;    // its content
    std::string m_strDestinationType;
};

// The items of the changesets (in order) against the destination stream, in the order the
// changesets first touched them. An item added and deleted again is left out.
std::vector<TPeerMergeItem> PlanPeerMerge(const CPeerModel& model,
                                          const std::vector<TModelChangeset>& changes,
                                          uint32_t destination);

// Whether the stream is one of the repository's.
bool PeerStreamOfRepos(const CPeerModel& model, uint32_t repos, uint32_t stream);

// The changeset of the source stream a client names: its number, as an update shows it, or
// "Change N", as a submit's answer does; nothing for another stream's.
std::optional<TModelChangeset> FindPeerChange(const CPeerModel& model, uint32_t stream,
                                              const std::string& name);

// The destination's item for a merged item whose file ends with content.
TModelSubmitItem PeerMergeSubmitItem(const TPeerMergeItem& item, const std::string& content);

// A time stamp as the wire writes one: seven u16 fields (UTC, year first), the same for every
// changeset of the model.
inline std::string WirePeerTime()
{
    return CPeerWriter().U16(2026).U16(1).U16(2).U16(3).U16(4).U16(5).U16(0).Get();
}

// Orders the items of a merge's changeset so that the model can store them one after the
// other: folder adds (outer first), file adds and edits, file deletes, folder deletes (inner
// first).
void OrderPeerMergeItems(std::vector<TModelSubmitItem>& items);

} // namespace TARNIX::TEST
