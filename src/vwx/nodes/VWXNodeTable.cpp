/*
 * Answers a request for a node with a kept one or a newly made one, and later destroys what it
 * kept. A request goes from the kind's row to its maker, and the result lands in an index by key,
 * in a list or nowhere, as the row's pattern says. Removal takes a node out of its index or list
 * and then deletes it or parks it in a third map; deletion by rank empties all three. Makers,
 * updates and node destructors may call back into the table, so no iterator or reference into the
 * node maps is used after such a call.
 */
#include "vwx/nodes/VWXNodeTable.h"

#include "vwx/nodes/VWXNode.h"

#include <algorithm>

#include <wx/log.h>

namespace TARNIX::VWX
{

// Type and signature must both match: a kind registered only for other argument types gives null
// here, though HasKind says true.
const CNodeKindMakers::TKind* CNodeKindMakers::Find(TNodeType type,
                                                    const std::type_index& signature) const
{
    const auto found = m_oKinds.find(static_cast<unsigned int>(type));
    if (found == m_oKinds.end())
        return nullptr;
    for (const TSignatureKind& entry : found->second)
        if (entry.signature == signature)
            return entry.kind.get();
    return nullptr;
}

bool CNodeKindMakers::HasKind(TNodeType type) const
{
    return m_oKinds.count(static_cast<unsigned int>(type)) != 0;
}

void CNodeKindMakers::Put(TNodeType type, const std::type_index& signature, TKind kind)
{
    // A kind seen for the first time gets an empty list here, which the push below fills at once;
    // left empty, it would make HasKind answer true for a kind without makers.
    std::vector<TSignatureKind>& kinds = m_oKinds[static_cast<unsigned int>(type)];
    // Assigning through the pointer keeps the entry's TKind at its address, so a pointer that Find
    // gave out earlier reaches the new functions.
    for (TSignatureKind& entry : kinds)
        if (entry.signature == signature)
        {
            *entry.kind = std::move(kind);
            return;
        }
    kinds.push_back(TSignatureKind{signature, std::make_unique<TKind>(std::move(kind))});
}

void CNodeKindMakers::Erase(TNodeType type, const std::type_index& signature)
{
    const auto found = m_oKinds.find(static_cast<unsigned int>(type));
    if (found == m_oKinds.end())
        return;
    std::vector<TSignatureKind>& kinds = found->second;
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                               [&](const TSignatureKind& entry)
                               { return entry.signature == signature; }),
                kinds.end());
    // A kind without makers has none of any signature (HasKind).
    if (kinds.empty())
        m_oKinds.erase(found);
}

// A table that has already used the kind works from its own copy of the row, so a replacement
// reaches only tables that look the kind up for the first time afterwards.
void CNodeKindMakers::SetRow(const TNodeRow& row)
{
    for (TNodeRow& known : m_aRows)
        if (known.type == row.type)
        {
            known = row;
            return;
        }
    m_aRows.push_back(row);
}

// The rows are copied, but the factory and the text are held by reference and pointer and must
// outlive the table. The makers are not asked for yet.
CNodeTable::CNodeTable(CNodeFactory& factory, TMakersOf makers, const TNodeRow* rows, size_t count,
                       const wchar_t* what)
    : m_oFactory(factory), m_pMakers(makers), m_aRows(rows, rows + count), m_pWhat(what)
{
}

CNodeTable::~CNodeTable()
{
    // The largest unsigned value, so no row's rank lies above it and every row is included.
    DeleteUpTo(~0u);
}

const TNodeRow* CNodeTable::RowOf(TNodeType type) const
{
    const auto known = m_oRowOf.find(type);
    if (known != m_oRowOf.end())
        return known->second;
    // The table's own rows come before the families', so a family cannot override the row of a
    // kind listed here.
    for (const TNodeRow& row : m_aRows)
        if (row.type == type)
            return m_oRowOf[type] = &row;
    // A kind of a family's: its row as the family registered it, kept from now on (a deque
    // keeps the rows handed out where they are). A kind without a row is not remembered: its
    // family may register it later.
    for (const TNodeRow& row : m_pMakers().Rows())
        if (row.type == type)
            return m_oRowOf[type] = &m_aRows.emplace_back(row);
    return nullptr;
}

// Order is by space, then id, then text: (1, 2), (0, 7), (0, 3) come out as (0, 3), (0, 7), (1,
// 2). The pointers lead into the given index and hold only while its entries do.
std::vector<const CNodeTable::TKeyedNodes::value_type*>
CNodeTable::InKeyOrder(const TKeyedNodes& nodes)
{
    std::vector<const TKeyedNodes::value_type*> entries;
    entries.reserve(nodes.size());
    for (const auto& entry : nodes)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const TKeyedNodes::value_type* a, const TKeyedNodes::value_type* b)
              { return a->first < b->first; });
    return entries;
}

TMadeNode CNodeTable::DoGet(TNodeType type, const TNodeKey& key, const std::type_index& signature,
                            const void* args)
{
    const TNodeRow* row = RowOf(type);
    if (!row)
    {
        wxLogTrace(L"tarnix", L"Node kind %u is not one of the %ls factory's",
                   static_cast<unsigned>(type), m_pWhat);
        return TMadeNode();
    }
    const CNodeKindMakers::TKind* kind = m_pMakers().Find(type, signature);
    const bool keyed = row->pattern != TNodePattern::LIST && row->pattern != TNodePattern::NOT_KEPT;
    static const TNodeKey s_oNoKey;
    // All requests for a SINGLE kind share the empty key: asking with id 5 and then with id 9
    // gives the same node.
    const TNodeKey& at = row->pattern == TNodePattern::SINGLE ? s_oNoKey : key;
    if (keyed)
    {
        TKeyedNodes& nodes = m_oKeyed[type];
        auto found = nodes.find(at);
        if (found != nodes.end())
        {
            // A copy: the update may make nodes of the kind, and the index move its entries.
            const TMadeNode node = found->second;
            if (row->updated && kind && kind->update)
                kind->update(node.object, args);
            return node;
        }
    }
    // Tested only after the index, so a node already kept is returned even when no maker has this
    // signature; it just gets no update.
    if (!kind)
    {
        wxLogTrace(L"tarnix", L"No maker for %ls node kind %u", m_pWhat,
                   static_cast<unsigned>(type));
        return TMadeNode();
    }
    TMadeNode made = kind->make(m_oFactory, args);
    if (!made.node || !made.object)
        return TMadeNode();
    // The index is looked up afresh, since the maker may have changed the maps while it ran.
    if (keyed)
        m_oKeyed[type][at] = made;
    else if (row->pattern == TNodePattern::LIST)
        m_oLists[type].push_back(made);
    return made;
}

// No row is consulted and nothing is recorded, so the table will not delete this node unless it is
// handed to Remove.
TMadeNode CNodeTable::DoMake(TNodeType type, const std::type_index& signature, const void* args)
{
    const CNodeKindMakers::TKind* kind = m_pMakers().Find(type, signature);
    if (!kind)
    {
        wxLogTrace(L"tarnix", L"No maker for %ls node kind %u", m_pWhat,
                   static_cast<unsigned>(type));
        return TMadeNode();
    }
    TMadeNode made = kind->make(m_oFactory, args);
    return made.node && made.object ? made : TMadeNode();
}

TMadeNode CNodeTable::Find(TNodeType type, const TNodeKey& key) const
{
    const TNodeRow* row = RowOf(type);
    auto nodes = m_oKeyed.find(type);
    if (!row || nodes == m_oKeyed.end())
        return TMadeNode();
    static const TNodeKey s_oNoKey;
    auto found = nodes->second.find(row->pattern == TNodePattern::SINGLE ? s_oNoKey : key);
    return found == nodes->second.end() ? TMadeNode() : found->second;
}

// Walks the whole index, comparing the object pointer and not the CNode one, as the two addresses
// may differ for one node. The key is written only on success.
bool CNodeTable::KeyOf(TNodeType type, const void* object, TNodeKey& key) const
{
    auto nodes = m_oKeyed.find(type);
    if (!object || nodes == m_oKeyed.end())
        return false;
    // The first in key order, should two keys name one object.
    const TNodeKey* first = nullptr;
    for (const auto& entry : nodes->second)
        if (entry.second.object == object && (!first || entry.first < *first))
            first = &entry.first;
    if (!first)
        return false;
    key = *first;
    return true;
}

// The result is a copy, so a caller may remove nodes while walking it, but it does not keep them
// alive. Removed nodes of a KEPT kind are left out.
std::vector<TMadeNode> CNodeTable::NodesOf(TNodeType type) const
{
    std::vector<TMadeNode> nodes;
    auto keyed = m_oKeyed.find(type);
    if (keyed != m_oKeyed.end())
        for (const auto* entry : InKeyOrder(keyed->second))
            nodes.push_back(entry->second);
    auto list = m_oLists.find(type);
    if (list != m_oLists.end())
        nodes.insert(nodes.end(), list->second.begin(), list->second.end());
    return nodes;
}

CNodeTable::TRemoved CNodeTable::Remove(CNode* node)
{
    const TNodeRow* row = node ? RowOf(node->GetType()) : nullptr;
    if (!row)
        return TRemoved::NOT_MINE;
    const unsigned int type = row->type;
    if (row->pattern == TNodePattern::LIST)
    {
        auto list = m_oLists.find(type);
        if (list == m_oLists.end())
            return TRemoved::LEFT;
        auto found = std::find_if(list->second.begin(), list->second.end(),
                                  [node](const TMadeNode& made) { return made.node == node; });
        if (found == list->second.end())
            return TRemoved::LEFT;
        list->second.erase(found);
        delete node;
        return TRemoved::DELETED;
    }
    // A keyed node is found by what it is, whatever its record says of its key now.
    auto keyed = m_oKeyed.find(type);
    if (keyed != m_oKeyed.end())
        for (auto entry = keyed->second.begin(); entry != keyed->second.end(); ++entry)
            if (entry->second.node == node)
            {
                keyed->second.erase(entry);
                break;
            }
    if (row->pattern == TNodePattern::KEPT)
    {
        // The check keeps a node removed twice from being listed twice, which would delete it
        // twice in DeleteUpTo.
        std::vector<CNode*>& kept = m_oKept[type];
        if (std::find(kept.begin(), kept.end(), node) == kept.end())
            kept.push_back(node);
        return TRemoved::KEPT;
    }
    // Reached for SINGLE, KEYED and NOT_KEPT kinds, whether or not the index held the node, so one
    // from MakeUnkept is deleted here too.
    delete node;
    return TRemoved::DELETED;
}

void CNodeTable::DeleteUpTo(unsigned int rank)
{
    // Copies: a node's destructor may bring the table a row it had not used yet.
    std::vector<TNodeRow> rows;
    for (const TNodeRow& row : m_aRows)
        if (row.rank <= rank)
            rows.push_back(row);
    // Equal ranks stay in table order: for rows A2, B0, C1, D0 and a limit of 1, the order is B,
    // D, C, and A's nodes remain.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TNodeRow& a, const TNodeRow& b) { return a.rank < b.rank; });
    for (const TNodeRow& row : rows)
    {
        // Each index is taken out before its nodes go: a node's destructor may ask the factory.
        TKeyedNodes keyed;
        auto foundKeyed = m_oKeyed.find(row.type);
        if (foundKeyed != m_oKeyed.end())
        {
            keyed.swap(foundKeyed->second);
            m_oKeyed.erase(foundKeyed);
        }
        for (const auto* entry : InKeyOrder(keyed))
            delete entry->second.node;
        std::vector<TMadeNode> list;
        auto foundList = m_oLists.find(row.type);
        if (foundList != m_oLists.end())
        {
            list.swap(foundList->second);
            m_oLists.erase(foundList);
        }
        for (TMadeNode& made : list)
            delete made.node;
        std::vector<CNode*> kept;
        auto foundKept = m_oKept.find(row.type);
        if (foundKept != m_oKept.end())
        {
            kept.swap(foundKept->second);
            m_oKept.erase(foundKept);
        }
        for (CNode* node : kept)
            delete node;
    }
}

// The inner containers are tested because a map may hold an empty one, as after a failed make or
// the removal of a kind's last node. Removed nodes still alive count as well.
bool CNodeTable::Empty() const
{
    for (const auto& entry : m_oKeyed)
        if (!entry.second.empty())
            return false;
    for (const auto& entry : m_oLists)
        if (!entry.second.empty())
            return false;
    for (const auto& entry : m_oKept)
        if (!entry.second.empty())
            return false;
    return true;
}

} // namespace TARNIX::VWX
