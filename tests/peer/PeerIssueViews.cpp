/*
 * Keeps the view tree, permissions, issue relations, review pairs, history and call log behind one
 * mutex, and evaluates condition texts against an issue. The getters hand out copies, so callers
 * hold no lock while they use them. Update, Delete, AddChildren and DeleteChildren first spend a
 * pending refusal through TakeRefusal, then lock and change the state. The condition reader shares
 * none of that state: PeerConditionHolds passes the text to Evaluate, which recurses through
 * Condition, with Extract and FirstName cutting the text and FieldText reading the issue's
 * properties.
 */
#include "peer/PeerIssueViews.h"

#include "peer/PeerModel.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace TARNIX::TEST
{

// Overwrites whatever ID the caller filled in. IDs start at 1 and are not reused after a Delete,
// so 0 stays free to mean the top. Pending refusals are not looked at here: a caller that honours
// one for "add" has to call TakeRefusal itself.
uint32_t CPeerIssueViews::Add(TModelIssueView view)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    view.m_nID = m_nNextID++;
    m_aViews.push_back(view);
    return view.m_nID;
}

std::vector<TModelIssueView> CPeerIssueViews::All() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aViews;
}

std::optional<TModelIssueView> CPeerIssueViews::Find(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const TModelIssueView& view : m_aViews)
        if (view.m_nID == id)
            return view;
    return std::nullopt;
}

uint8_t CPeerIssueViews::Update(const TModelIssueView& view)
{
    // Must come before the lock below: TakeRefusal locks the same non-recursive mutex, so calling
    // it with the lock held would deadlock.
    if (const uint8_t refused = TakeRefusal("update"))
        return refused;
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (TModelIssueView& one : m_aViews)
        if (one.m_nID == view.m_nID)
        {
            // The rights belong to the stored entry; the incoming record's value is dropped, so an
            // update cannot change them. All other members are replaced.
            const uint32_t rights = one.m_nRights;
            one = view;
            one.m_nRights = rights;
            return 0;
        }
    return 1;
}

uint8_t CPeerIssueViews::Delete(uint32_t id)
{
    if (const uint8_t refused = TakeRefusal("delete"))
        return refused;
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = std::find_if(m_aViews.begin(), m_aViews.end(),
                                 [id](const TModelIssueView& v) { return v.m_nID == id; });
    if (it == m_aViews.end())
        return 1;
    // A folder goes with all it holds.
    std::vector<uint32_t> gone{id};
    // gone grows while it is walked, which collects descendants of any depth: with view 3 in
    // folder 2 in folder 1, deleting 1 gives 1, then 2, then 3. The index is needed because
    // push_back may reallocate and would invalidate iterators.
    for (size_t i = 0; i < gone.size(); ++i)
        for (const TModelIssueView& v : m_aViews)
            if (v.m_nParent == gone[i])
                gone.push_back(v.m_nID);
    m_aViews.erase(
        std::remove_if(m_aViews.begin(), m_aViews.end(),
                       [&](const TModelIssueView& v)
                       { return std::find(gone.begin(), gone.end(), v.m_nID) != gone.end(); }),
        m_aViews.end());
    return 0;
}

void CPeerIssueViews::SetRootRights(uint32_t rights)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_nRootRights = rights;
}

uint32_t CPeerIssueViews::GetRootRights() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_nRootRights;
}

bool CPeerIssueViews::GetPermissions(uint32_t id,
                                     std::vector<std::pair<uint32_t, uint32_t>>& entries,
                                     bool& inherit) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    inherit = false;
    // Climbs from the entry towards the top (0) and stops at the first one with entries of its
    // own. If view 5 lies in folder 2 and only 2 has entries, the second round finds them with
    // inherit true. The longest proper chain is every view plus the top, so the bound is never
    // short, and it ends the walk if parents form a ring.
    for (uint32_t at = id, steps = 0; steps <= m_aViews.size() + 1; ++steps)
    {
        const auto own = m_mPermissions.find(at);
        if (own != m_mPermissions.end())
        {
            entries = own->second;
            return true;
        }
        if (at == 0)
            break;
        // Set once the entry itself had nothing, so anything found from here on comes from a
        // folder or the top.
        inherit = true;
        const auto view = std::find_if(m_aViews.begin(), m_aViews.end(),
                                       [at](const TModelIssueView& v) { return v.m_nID == at; });
        if (view == m_aViews.end())
            return false;
        at = view->m_nParent;
    }
    // Nothing was set all the way up: that is success with an empty list, unlike the false for an
    // ID that is not in the tree.
    entries.clear();
    return true;
}

void CPeerIssueViews::SetPermissions(uint32_t id,
                                     const std::vector<std::pair<uint32_t, uint32_t>>& entries)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mPermissions[id] = entries;
}

void CPeerIssueViews::RefuseNext(const std::string& call, uint8_t result)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // One refusal is kept per call name; setting another before it is spent replaces the first.
    m_mRefusals[call] = result;
}

uint8_t CPeerIssueViews::TakeRefusal(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mRefusals.find(call);
    if (it == m_mRefusals.end())
        return 0;
    const uint8_t result = it->second;
    m_mRefusals.erase(it);
    return result;
}

uint8_t CPeerIssueViews::AddChildren(uint32_t parent, const std::vector<uint32_t>& children)
{
    if (const uint8_t refused = TakeRefusal("children"))
        return refused;
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (uint32_t child : children)
    {
        if (child == parent)
            return 1;
        // A pair already stored is skipped and still counts as success, so each relation is held
        // once and Children lists no child twice.
        if (std::find(m_aRelations.begin(), m_aRelations.end(), std::make_pair(parent, child)) ==
            m_aRelations.end())
            m_aRelations.emplace_back(parent, child);
    }
    return 0;
}

uint8_t CPeerIssueViews::DeleteChildren(uint32_t parent, const std::vector<uint32_t>& children)
{
    if (const uint8_t refused = TakeRefusal("unchildren"))
        return refused;
    // Pairs are matched in the order parent, child. One that is not stored is passed over, and the
    // answer is still 0.
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (uint32_t child : children)
        m_aRelations.erase(
            std::remove(m_aRelations.begin(), m_aRelations.end(), std::make_pair(parent, child)),
            m_aRelations.end());
    return 0;
}

std::vector<uint32_t> CPeerIssueViews::Children(uint32_t parent) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<uint32_t> out;
    for (const auto& [p, c] : m_aRelations)
        if (p == parent)
            out.push_back(c);
    return out;
}

std::vector<uint32_t> CPeerIssueViews::Parents(uint32_t child) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<uint32_t> out;
    for (const auto& [p, c] : m_aRelations)
        if (c == child)
            out.push_back(p);
    return out;
}

void CPeerIssueViews::SetReview(uint32_t issue, uint32_t change)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mReviews[issue] = change;
}

uint32_t CPeerIssueViews::Review(uint32_t issue) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mReviews.find(issue);
    return it == m_mReviews.end() ? 0 : it->second;
}

void CPeerIssueViews::AddHistory(uint32_t issue, uint32_t user, uint32_t action)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aHistory.emplace_back(issue, user, action);
}

std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> CPeerIssueViews::History() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aHistory;
}

void CPeerIssueViews::Note(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aCalls.push_back(call);
}

std::vector<std::string> CPeerIssueViews::GetCalls() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aCalls;
}

// ---- the reader of condition texts ----

namespace
{

// The content of the first outermost element of that name, balancing nested ones.
std::string Extract(const std::string& tag, const std::string& text)
{
    // Position of the search; after each element it stands behind that element's closing tag.
    size_t scan = 0;
    while (true)
    {
        const size_t open = text.find('<', scan);
        if (open == std::string::npos)
            return std::string();
        const size_t close = text.find('>', open);
        if (close == std::string::npos)
            return std::string();
        const std::string name = text.substr(open + 1, close - open - 1);
        scan = close + 1;
        if (!name.empty() && name[0] == '/')
            continue;
        const size_t start = scan;
        // Stays npos when no closing tag is found; the content then runs to the end of the text.
        size_t end = std::string::npos;
        for (int depth = 1; depth > 0;)
        {
            const size_t nextOpen = text.find("<" + name + ">", scan);
            const size_t nextClose = text.find("</" + name + ">", scan);
            if (nextClose == std::string::npos)
                break;
            // An element of the same name opens before the next closing tag. For an LHS that holds
            // a condition with its own LHS, depth goes 1, 2, 1, 0, and end lands on the outer
            // closing tag.
            if (nextOpen != std::string::npos && nextOpen < nextClose)
            {
                ++depth;
                scan = nextOpen + name.size() + 2;
            }
            else
            {
                --depth;
                end = nextClose;
                scan = nextClose + name.size() + 3;
            }
        }
        // Any other balanced element has been skipped whole by now, so the RHS of a condition
        // nested in the LHS is not mistaken for the outer RHS.
        if (name == tag)
            return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
}

std::string FirstName(const std::string& text)
{
    const size_t open = text.find('<');
    const size_t close = text.find('>');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::string();
    return text.substr(open + 1, close - open - 1);
}

uint32_t Number(const std::string& text)
{
    // Parsed in 64 bits because long may have 32, which would clamp values above 2147483647. Text
    // without leading digits gives 0, and -1 becomes 4294967295, as all comparisons are unsigned.
    return static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

// The text of a field value of the issue's property list ("" when absent).
std::string FieldText(const TModelIssue& issue, uint32_t field)
{
    const std::string& p = issue.m_strProps;
    // Skips the list's u16 length; the bounds come from the string's own size. After it, the bytes
    // 00 05 00 03 61 62 00 are field 5 with 3 value bytes, returned as "ab" without the closing
    // zero.
    size_t at = p.size() >= 2 ? 2 : p.size();
    while (at + 4 <= p.size())
    {
        const uint32_t id = (uint8_t(p[at]) << 8) | uint8_t(p[at + 1]);
        const size_t n = (uint8_t(p[at + 2]) << 8) | uint8_t(p[at + 3]);
        // An entry that claims more bytes than are left ends the search, and the field counts as
        // absent.
        if (at + 4 + n > p.size())
            break;
        if (id == field)
        {
            std::string value = p.substr(at + 4, n);
            if (!value.empty() && value.back() == '\0')
                value.pop_back();
            return value;
        }
        at += 4 + n;
    }
    return std::string();
}

// Result of any element: str counts when text is set, else number. Conditions give their truth as
// number 1 or 0.
struct TValue
{
    bool text = false;
    uint32_t number = 0;
    std::string str;
};

// Declared ahead because Condition and Evaluate call each other for nested conditions.
TValue Evaluate(const std::string& text, const TModelIssue& issue);

bool Truth(const TValue& v)
{
    return v.text ? !v.str.empty() : v.number != 0;
}

TValue Condition(const std::string& content, const TModelIssue& issue)
{
    const TValue left = Evaluate(Extract("LHS", content), issue);
    const TValue right = Evaluate(Extract("RHS", content), issue);
    // The operator is itself an element inside OPERATOR, so its tag name is what counts. An
    // unknown name leaves the result at 0, which is false.
    const std::string op = FirstName(Extract("OPERATOR", content));
    TValue out;
    if (op == "OPERATOR_AND")
        out.number = Truth(left) && Truth(right);
    else if (op == "OPERATOR_OR")
        out.number = Truth(left) || Truth(right);
    else if (left.text || right.text)
    {
        // One text side makes the comparison textual, with the other side written in decimal: text
        // "5" equals number 5, but "05" does not. Only OPERATOR_CONTAINS ignores case.
        std::string a = left.text ? left.str : std::to_string(left.number);
        std::string b = right.text ? right.str : std::to_string(right.number);
        auto lower = [](std::string s)
        {
            // The cast to unsigned char is needed: std::tolower is undefined for the negative
            // values UTF-8 bytes can have as char.
            for (char& c : s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        if (op == "OPERATOR_EQUALS")
            out.number = a == b;
        else if (op == "OPERATOR_NOTEQUALS")
            out.number = a != b;
        else if (op == "OPERATOR_CONTAINS")
            out.number = lower(a).find(lower(b)) != std::string::npos;
        else if (op == "OPERATOR_LESSTHAN")
            out.number = a < b;
        else if (op == "OPERATOR_MORETHAN")
            out.number = a > b;
    }
    else
    {
        const uint32_t a = left.number;
        const uint32_t b = right.number;
        if (op == "OPERATOR_EQUALS")
            out.number = a == b;
        else if (op == "OPERATOR_NOTEQUALS")
            out.number = a != b;
        else if (op == "OPERATOR_LESSTHAN")
            out.number = a < b;
        else if (op == "OPERATOR_MORETHAN")
            out.number = a > b;
        else if (op == "OPERATOR_LESSTHANEQUAL")
            out.number = a <= b;
        else if (op == "OPERATOR_MORETHANEQUAL")
            out.number = a >= b;
    }
    return out;
}

TValue Evaluate(const std::string& text, const TModelIssue& issue)
{
    const std::string name = FirstName(text);
    const std::string content = Extract(name, text);
    TValue v;
    if (name == "COND")
        return Condition(content, issue);
    if (name == "INT" || name == "BOOL")
        v.number = Number(content);
    else if (name == "STR")
        v.text = true, v.str = content;
    else if (name == "DB")
    {
        const uint32_t field = Number(Extract("FIELD", content));
        const uint32_t type = Number(Extract("TYPE", content));
        // Property IDs have 16 bits, so the pseudo-fields from 0x10000 up cannot collide with
        // them. They are numbers whatever TYPE says.
        switch (field)
        {
        case 0x10000:
            v.number = issue.m_nID;
            break;
        case 0x20000:
            v.number = issue.m_nType;
            break;
        case 0x30000:
            v.number = issue.m_nState;
            break;
        case 0x40000:
            v.number = issue.m_nOwner;
            break;
        default:
        {
            const std::string value = FieldText(issue, field);
            // Only type 2 stays text. Other values are read as decimal numbers, so an absent field
            // compares as 0.
            if (type == 2)
                v.text = true, v.str = value;
            else
                v.number = Number(value);
        }
        }
    }
    return v;
}

} // namespace

bool PeerConditionHolds(const std::string& text, const TModelIssue& issue)
{
    // Without this check an empty text would evaluate to number 0 and match no issue. Otherwise, a
    // condition with DB field 196608 (0x30000), OPERATOR_EQUALS and INT 2 holds when m_nState is
    // 2.
    if (FirstName(text).empty())
        return true;
    return Truth(Evaluate(text, issue));
}

} // namespace TARNIX::TEST
