#pragma once

// The nodes a factory keeps by kind, as one table per factory: a row per kind says how the
// factory keeps its nodes (one, one per key, every one made, or none), whether a node asked for
// again takes the newer record, and when the factory destroys them. The node classes lie in the
// window families above the foundation, which register for each kind the maker of its node and
// the update of a node asked for again; a kind with no maker gives no node (and a trace), so
// callers test the handle. The foundation's rows are those of the kinds it names; a kind that
// one family alone declares has its row registered by that family with its maker (SetRow).

#include "vcm/VCMString.h"
#include "vwx/nodes/VWXNodeTypes.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace TARNIX::VWX
{

class CNode;
class CNodeFactory;

// A node as its maker made it: the node, and the same object seen as its own class, which the
// typed handles take (the node classes above this module are only declared here).
struct TMadeNode
{
    CNode* node = nullptr;
    void* object = nullptr;
};
template <class TNode>
TMadeNode MadeNode(TNode* node)
{
    return TMadeNode{node, node};
}
// The typed handle of a made node (empty when none was made).
template <class THandle>
THandle HandleOf(const TMadeNode& made)
{
    using TNode = std::remove_pointer_t<decltype(std::declval<THandle>().GetNode())>;
    return THandle(static_cast<TNode*>(made.object));
}

enum class TNodePattern : unsigned char
{
    SINGLE,   // one node, made at the first request
    KEYED,    // one node per key; removed, it is deleted
    KEPT,     // one node per key; removed, it leaves the index but lives as long as the factory
    LIST,     // a new node at every request, kept until removed; removed only when listed
    NOT_KEPT, // a new node at every request, never remembered
};

struct TNodeRow
{
    TNodeType type;
    TNodePattern pattern;
    bool updated;      // a node asked for again takes the newer record
    unsigned int rank; // destruction order: lower ranks first
};

// The key of a keyed node: a number, a text, or both; `space` keeps apart two indexes of one
// kind (the attachments of issues and those of tasks).
struct TNodeKey
{
    unsigned int space = 0;
    unsigned int id = 0;
    VCM::CString text;

    bool operator<(const TNodeKey& other) const
    {
        if (space != other.space)
            return space < other.space;
        if (id != other.id)
            return id < other.id;
        return text.Cmp(other.text) < 0;
    }
    bool operator==(const TNodeKey& other) const
    {
        return space == other.space && id == other.id && text == other.text;
    }
};

// The hash of a key, for the index that finds a kept node: a kind may keep tens of thousands,
// and a walk down an ordered tree of them missed the cache at every step.
struct TNodeKeyHash
{
    size_t operator()(const TNodeKey& key) const
    {
        size_t hash = (static_cast<size_t>(key.space) << 32) ^ key.id;
        if (!key.text.empty())
            hash ^= std::hash<std::wstring_view>()(
                        std::wstring_view(key.text.wc_str(), key.text.length())) +
                    0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        return hash;
    }
};

// The key of a record by its number (in its space), and by its text.
inline TNodeKey IdKey(unsigned int id, unsigned int space = 0)
{
    TNodeKey key;
    key.space = space;
    key.id = id;
    return key;
}

inline TNodeKey TextKey(const VCM::CString& text)
{
    TNodeKey key;
    key.text = text;
    return key;
}

// Gives a factory's makers each row of a family's table.
template <class TMakers, size_t N>
void SetNodeRows(TMakers& makers, const TNodeRow (&rows)[N])
{
    for (const TNodeRow& row : rows)
        makers.SetNodeRow(row);
}

// The types of a maker's arguments, as one type (its records may be only declared where it is
// named).
template <class...>
struct TNodeSignature
{
};

// Keeps a parameter out of template argument deduction (a maker given as a lambda).
template <class T>
struct TNonDeduced
{
    using type = T;
};

// What a window family registers for one kind: the maker, given the factory and the record of
// the request, and the update of a kept node asked for again, given the node's own object.
class CNodeKindMakers
{
public:
    template <class TFactory, class... TArgs>
    using TMaker = std::function<TMadeNode(TFactory& factory, const TArgs&... args)>;
    template <class... TArgs>
    using TUpdater = std::function<void(void* object, const TArgs&... args)>;

    // A kind may have one maker per signature (a getter's argument types); an empty maker
    // takes the kind's of that signature away.
    template <class TFactory, class... TArgs>
    void Set(TNodeType type, TMaker<TFactory, TArgs...> maker, TUpdater<TArgs...> updater)
    {
        const std::type_index signature(typeid(TNodeSignature<TFactory, TArgs...>));
        if (!maker)
        {
            Erase(type, signature);
            return;
        }
        TKind kind;
        kind.make = [maker](CNodeFactory& factory, const void* args)
        {
            const auto& tuple = *static_cast<const std::tuple<const TArgs&...>*>(args);
            return std::apply([&](const TArgs&... a)
                              { return maker(static_cast<TFactory&>(factory), a...); },
                              tuple);
        };
        if (updater)
            kind.update = [updater](void* object, const void* args)
            {
                const auto& tuple = *static_cast<const std::tuple<const TArgs&...>*>(args);
                std::apply([&](const TArgs&... a) { updater(object, a...); }, tuple);
            };
        Put(type, signature, std::move(kind));
    }

    struct TKind
    {
        std::function<TMadeNode(CNodeFactory&, const void*)> make;
        std::function<void(void*, const void*)> update;
    };
    // The kind's entry of the signature; null when none was registered.
    const TKind* Find(TNodeType type, const std::type_index& signature) const;
    // Whether the kind has a maker of any signature.
    bool HasKind(TNodeType type) const;

    // The row of a kind that the factory's own table leaves out: a kind its window family
    // declares, registered with the kind's maker. A later row of the kind replaces the earlier.
    void SetRow(const TNodeRow& row);
    const std::vector<TNodeRow>& Rows() const { return m_aRows; }

private:
    void Put(TNodeType type, const std::type_index& signature, TKind kind);
    void Erase(TNodeType type, const std::type_index& signature);

    // A kind's makers by signature: mostly one, rarely more than two. Each entry stays where it
    // was made until it is taken away (callers hold it across a maker's run).
    struct TSignatureKind
    {
        std::type_index signature;
        std::unique_ptr<TKind> kind;
    };
    // kind -> its makers; found at every node lookup, so by hash and never by name
    std::unordered_map<unsigned int, std::vector<TSignatureKind>> m_oKinds;
    std::vector<TNodeRow> m_aRows;
};

// One factory's nodes of the kinds of its table. The factory owns the nodes; this deletes them
// in the table's ranks (DeleteUpTo, then the destructor for what is left). The makers are asked
// for at each use (the program's services hold them, and a test case has a set of its own); so
// are the rows they add to the table, each kept from its first use for as long as the table, so
// that the nodes made by it go in its rank even when the services are gone.
class CNodeTable
{
public:
    using TMakersOf = CNodeKindMakers& (*)();
    CNodeTable(CNodeFactory& factory, TMakersOf makers, const TNodeRow* rows, size_t count,
               const wchar_t* what);
    ~CNodeTable();
    CNodeTable(const CNodeTable&) = delete;
    CNodeTable& operator=(const CNodeTable&) = delete;

    // The node of the kind for the key (found, or made and kept as the row says), the found
    // one updated when the row says so. Empty when the kind is not in the table, has no maker
    // of this signature, or its maker made nothing.
    template <class TFactory, class... TArgs>
    TMadeNode Get(TNodeType type, const TNodeKey& key, const TArgs&... args)
    {
        const std::tuple<const TArgs&...> tuple(args...);
        return DoGet(type, key, std::type_index(typeid(TNodeSignature<TFactory, TArgs...>)),
                     &tuple);
    }
    // A new node of the kind that the table does not keep (whatever the kind's row says).
    template <class TFactory, class... TArgs>
    TMadeNode MakeUnkept(TNodeType type, const TArgs&... args)
    {
        const std::tuple<const TArgs&...> tuple(args...);
        return DoMake(type, std::type_index(typeid(TNodeSignature<TFactory, TArgs...>)), &tuple);
    }
    // The kept node of the kind for the key, as it is; nothing is made.
    TMadeNode Find(TNodeType type, const TNodeKey& key = TNodeKey()) const;
    // The key a kept node of the kind is found under, by its own object; false when the table
    // keeps no such node under a key.
    bool KeyOf(TNodeType type, const void* object, TNodeKey& key) const;
    // The nodes of one kind, in key order (lists: in the order made).
    std::vector<TMadeNode> NodesOf(TNodeType type) const;

    enum class TRemoved
    {
        NOT_MINE, // no row of the node's kind: the factory decides
        DELETED,  // forgotten where it was, and deleted
        KEPT,     // forgotten where it was; alive until the factory goes
        LEFT,     // a listed kind not in its list: neither deleted nor kept
    };
    // Forgets the node wherever the table holds it and deletes or keeps it as its row says.
    TRemoved Remove(CNode* node);
    // Deletes the nodes of every row ranked at most `rank`, in rank order, each kind in key
    // order (a kept kind's removed nodes after its live ones).
    void DeleteUpTo(unsigned int rank);
    bool Empty() const;

private:
    TMadeNode DoGet(TNodeType type, const TNodeKey& key, const std::type_index& signature,
                    const void* args);
    TMadeNode DoMake(TNodeType type, const std::type_index& signature, const void* args);
    const TNodeRow* RowOf(TNodeType type) const;

    // One kind's kept nodes by key; in no order: what must go in key order sorts them first.
    using TKeyedNodes = std::unordered_map<TNodeKey, TMadeNode, TNodeKeyHash>;
    // The entries of one kind's index in key order.
    static std::vector<const TKeyedNodes::value_type*> InKeyOrder(const TKeyedNodes& nodes);

    CNodeFactory& m_oFactory;
    TMakersOf m_pMakers;
    mutable std::deque<TNodeRow> m_aRows; // the factory's own, then those of the makers used
    // kind -> its row in m_aRows, for every kind whose row was looked up; a row once in the
    // table never changes, and a deque never moves its elements
    mutable std::unordered_map<unsigned int, const TNodeRow*> m_oRowOf;
    const wchar_t* m_pWhat;
    std::map<unsigned int, TKeyedNodes> m_oKeyed;            // kind -> key -> node
    std::map<unsigned int, std::vector<TMadeNode>> m_oLists; // kind -> nodes made
    std::map<unsigned int, std::vector<CNode*>> m_oKept;     // kind -> removed, alive
};

} // namespace TARNIX::VWX
