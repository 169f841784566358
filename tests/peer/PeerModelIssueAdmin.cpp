// Issue administration in the model of the stateful test server: actions added, amended
// whole and deleted, their mandatory fields; types modified and deleted, new types from
// scratch, as copies and from templates; states added, updated and deleted, their valid
// actions; fields deleted; templates given and made of a type.

#include "peer/PeerModel.h"

#include <algorithm>
#include <cctype>

namespace TARNIX::TEST
{

namespace
{

// Removes the first record with the id and tells whether there was one. References to that id held
// by other records are left as they are. It takes no lock, so the caller must already hold the
// mutex.
template <class T>
bool EraseID(std::vector<T>& records, uint32_t id)
{
    const auto it = std::find_if(records.begin(), records.end(),
                                 [id](const T& one) { return one.m_nID == id; });
    if (it == records.end())
        return false;
    records.erase(it);
    return true;
}

// The pointer leads into the vector itself, so it serves only while the caller holds the mutex and
// until the vector is next changed in size.
template <class T>
T* FindID(std::vector<T>& records, uint32_t id)
{
    for (T& one : records)
        if (one.m_nID == id)
            return &one;
    return nullptr;
}

// The panel object of a type's form layout, as the client looks it up: "ID_DIALOG_" and the
// type's name in upper case (ASCII letters; the names the tests give).
std::string FormPanelName(const std::string& type)
{
    std::string name = "ID_DIALOG_" + type;
    // The character is taken as unsigned because std::toupper is undefined for negative values
    // other than EOF. Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c)
                   { return static_cast<char>(c < 0x80 ? std::toupper(c) : c); });
    return name;
}

} // namespace

// The id comes from the counter that types and states also draw on, so ids handed out here are not
// repeated among the three kinds. An id set by the caller is ignored.
uint32_t CPeerModel::AddIssueActionRecord(const TModelIssueAction& action)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelIssueAction added = action;
    added.m_nID = m_nNextIssueMeta++;
    m_aIssueActions.push_back(added);
    return added.m_nID;
}

// The stored record is replaced as a whole, so the caller must fill in every member, including
// those it does not mean to change.
bool CPeerModel::UpdateIssueActionRecord(const TModelIssueAction& action)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (TModelIssueAction& one : m_aIssueActions)
        if (one.m_nID == action.m_nID)
        {
            one = action;
            return true;
        }
    return false;
}

bool CPeerModel::ModifyIssueType(const TModelIssueType& type)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (TModelIssueType& one : m_aIssueTypes)
        if (one.m_nID == type.m_nID)
        {
            // The form layout is saved before the assignment and put back after it, so a layout
            // passed in with the type has no effect.
            const std::string xrc = one.m_strXRC;
            one = type;
            one.m_strXRC = xrc;
            return true;
        }
    return false;
}

// Call 4 builds the type from a template, call 5 copies an existing type, and any other value
// gives a type without fields, states or actions. Returns the new id, or 0 when the name is taken
// or the template or source type is unknown. These checks come before any id is drawn, so a
// refusal leaves the types and counters unchanged.
uint32_t CPeerModel::AddIssueTypeRequest(const TModelIssueTypeRequest& request)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    // Recorded before the checks, so GetIssueTypeRequests also shows the requests that were
    // refused.
    m_aIssueTypeRequests.push_back(request);
    for (const TModelIssueType& one : m_aIssueTypes)
        if (one.m_strName == request.m_strName)
            return 0;
    const TModelIssueTemplate* from = nullptr;
    if (request.m_nCall == 4)
    {
        // The loop runs to the end, so among templates of the same name the last one added is
        // used.
        for (const TModelIssueTemplate& one : m_aIssueTemplates)
            if (one.m_strName == request.m_strTemplate)
                from = &one;
        if (!from)
            return 0;
    }
    if (request.m_nCall == 5 &&
        std::none_of(m_aIssueTypes.begin(), m_aIssueTypes.end(),
                     [&](const TModelIssueType& t) { return t.m_nID == request.m_nSource; }))
        return 0;

    TModelIssueType type;
    type.m_nID = m_nNextIssueMeta++;
    type.m_strName = request.m_strName;
    type.m_strFormat = request.m_strFormat;
    if (request.m_nCall == 5)
    {
        // The source's fields, states and actions, their references renumbered.
        std::map<uint32_t, uint32_t> renumbered;
        // The loop walks a copy because push_back may reallocate m_aIssueFields and would add to
        // the range being walked. The states and actions below are copied the same way.
        const std::vector<TModelIssueField> fields = m_aIssueFields;
        for (TModelIssueField field : fields)
            if (field.m_nType == request.m_nSource)
            {
                renumbered[field.m_nID] = m_nNextIssueField;
                field.m_nID = m_nNextIssueField++;
                field.m_nType = type.m_nID;
                m_aIssueFields.push_back(field);
            }
        // States get their new ids before the actions are copied, because each action names its
        // end state. Their own action lists still hold the source's ids at this point.
        const std::vector<TModelIssueState> states = m_aIssueStates;
        for (TModelIssueState state : states)
            if (state.m_nType == request.m_nSource)
            {
                renumbered[state.m_nID] = m_nNextIssueMeta;
                state.m_nID = m_nNextIssueMeta++;
                state.m_nType = type.m_nID;
                m_aIssueStates.push_back(state);
            }
        const std::vector<TModelIssueAction> actions = m_aIssueActions;
        for (TModelIssueAction action : actions)
            if (action.m_nType == request.m_nSource)
            {
                renumbered[action.m_nID] = m_nNextIssueMeta;
                action.m_nID = m_nNextIssueMeta++;
                action.m_nType = type.m_nID;
                // An id missing from the map becomes 0, since operator[] inserts a zero. Fields
                // and states must therefore be in the map by now.
                action.m_nEndState = renumbered[action.m_nEndState];
                for (uint32_t& field : action.m_aMandatory)
                    field = renumbered[field];
                m_aIssueActions.push_back(action);
            }
        // Only now do all the copied actions have new ids, so the states' lists can be translated.
        // The check on the new type leaves the source's states untouched.
        for (TModelIssueState& state : m_aIssueStates)
            if (state.m_nType == type.m_nID)
                for (uint32_t& action : state.m_aActions)
                    action = renumbered[action];
        // And its form: the layout names the fields, which keep their names in the copy; its
        // panel is named after the type, so the copy's panel takes the new name.
        for (const TModelIssueType& source : m_aIssueTypes)
            if (source.m_nID == request.m_nSource)
            {
                type.m_nCreation = source.m_nCreation ? renumbered[source.m_nCreation] : 0;
                type.m_strXRC = source.m_strXRC;
                // The closing quote is part of the search text, so the panel of BUG does not match
                // inside that of BUGS.
                const std::string was = "name=\"" + FormPanelName(source.m_strName) + "\"";
                const std::string now = "name=\"" + FormPanelName(type.m_strName) + "\"";
                // The search goes on behind the inserted text. Copying "Bug" as "BUG" makes both
                // strings equal, and a search from the same place would find its own replacement
                // forever.
                for (size_t at = type.m_strXRC.find(was); at != std::string::npos;
                     at = type.m_strXRC.find(was, at + now.size()))
                    type.m_strXRC.replace(at, was.size(), now);
            }
    }
    else if (from)
    {
        for (size_t i = 0; i < from->m_aFields.size(); ++i)
        {
            TModelIssueField field;
            field.m_nID = m_nNextIssueField++;
            field.m_nType = type.m_nID;
            field.m_strName = from->m_aFields[i].m_strName;
            field.m_strLabel = from->m_aFields[i].m_strDescription;
            field.m_nValueType = 3;
            // Values are matched by the field's id in the template, not by the new id. A field the
            // request does not mention keeps its default values.
            for (const auto& value : request.m_aValues)
                if (value.first == from->m_aFields[i].m_nID)
                    field.m_strValues = value.second;
            m_aIssueFields.push_back(field);
        }
        // Keeps the new state ids in template order, because the template's actions name their end
        // state by position.
        std::vector<uint32_t> states;
        for (const std::string& name : from->m_aStates)
        {
            TModelIssueState state;
            state.m_nID = m_nNextIssueMeta++;
            state.m_nType = type.m_nID;
            state.m_strName = name;
            states.push_back(state.m_nID);
            m_aIssueStates.push_back(state);
        }
        for (const TModelIssueTemplate::TAction& one : from->m_aActions)
        {
            TModelIssueAction action;
            action.m_nID = m_nNextIssueMeta++;
            action.m_nType = type.m_nID;
            action.m_strName = one.m_strName;
            action.m_strLabel = one.m_strName;
            // With new states 40, 41 and 42, an end state of 1 becomes 41. A position outside the
            // list, such as -1, leaves the action's default end state.
            if (one.m_nEndState >= 0 && static_cast<size_t>(one.m_nEndState) < states.size())
                action.m_nEndState = states[static_cast<size_t>(one.m_nEndState)];
            action.m_aEndUsers.clear();
            // Each operator group of the template is swapped for the group the request pairs with
            // it. A group without a pair, or paired with 0xFFFFFFFD, adds no operator.
            for (uint32_t group : one.m_aOperatorGroups)
                for (const auto& pair : request.m_aGroups)
                    if (pair.first == group && pair.second != 0xFFFFFFFDu)
                        action.m_aOperators.push_back(pair.second);
            m_aIssueActions.push_back(action);
            // The first action of the template becomes the creation action; later ones find the
            // member already set.
            if (type.m_nCreation == 0)
                type.m_nCreation = action.m_nID;
        }
    }
    m_aIssueTypes.push_back(type);
    return type.m_nID;
}

// Removes only the type record; its fields, states and actions stay in their lists.
bool CPeerModel::DeleteIssueType(uint32_t type)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return EraseID(m_aIssueTypes, type);
}

bool CPeerModel::DeleteIssueState(uint32_t state)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return EraseID(m_aIssueStates, state);
}

// Id 0 asks for a new state and returns the id it was given. Any other id must already exist and
// its record is replaced whole; an unknown one returns 0 and stores nothing.
uint32_t CPeerModel::StoreIssueState(const TModelIssueState& state)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    if (state.m_nID == 0)
    {
        TModelIssueState added = state;
        added.m_nID = m_nNextIssueMeta++;
        m_aIssueStates.push_back(added);
        return added.m_nID;
    }
    TModelIssueState* stored = FindID(m_aIssueStates, state.m_nID);
    if (!stored)
        return 0;
    *stored = state;
    return state.m_nID;
}

// Replaces the whole list rather than adding to it. The action ids are stored as given, without a
// check that such actions exist.
bool CPeerModel::SetValidActions(uint32_t state, const std::vector<uint32_t>& actions)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelIssueState* stored = FindID(m_aIssueStates, state);
    if (!stored)
        return false;
    stored->m_aActions = actions;
    return true;
}

bool CPeerModel::DeleteIssueAction(uint32_t action)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return EraseID(m_aIssueActions, action);
}

bool CPeerModel::SetMandatoryField(uint32_t action, uint32_t field, bool member)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelIssueAction* stored = FindID(m_aIssueActions, action);
    if (!stored)
        return false;
    std::vector<uint32_t>& fields = stored->m_aMandatory;
    // Removing the field first means it is never listed twice, and clearing one that is not set
    // does no harm. Setting 7 in 5, 7, 9 gives 5, 9, 7.
    fields.erase(std::remove(fields.begin(), fields.end(), field), fields.end());
    if (member)
        fields.push_back(field);
    return true;
}

bool CPeerModel::DeleteIssueField(uint32_t field)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return EraseID(m_aIssueFields, field);
}

// Turns a stored type into a template that call 4 of AddIssueTypeRequest can use. References by id
// become positions, so the template does not depend on the ids of the type's states.
bool CPeerModel::MakeIssueTemplate(uint32_t type)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    const TModelIssueType* source = FindID(m_aIssueTypes, type);
    if (!source)
        return false;
    TModelIssueTemplate made;
    made.m_strName = source->m_strName;
    made.m_nSourceType = type;
    // The fields a new type may give values of: those of custom values.
    for (const TModelIssueField& field : m_aIssueFields)
        if (field.m_nType == type && field.m_nValueType == 3)
            made.m_aFields.push_back(
                {field.m_nID, field.m_strName, field.m_strLabel, field.m_strValues});
    std::vector<uint32_t> states;
    for (const TModelIssueState& state : m_aIssueStates)
        if (state.m_nType == type)
        {
            states.push_back(state.m_nID);
            made.m_aStates.push_back(state.m_strName);
        }
    for (const TModelIssueAction& action : m_aIssueActions)
        if (action.m_nType == type)
        {
            TModelIssueTemplate::TAction one;
            one.m_strName = action.m_strName;
            // With states 40 and 41 collected, an action ending in 41 gets position 1. An end
            // state that is not among this type's states gets -1.
            const auto to = std::find(states.begin(), states.end(), action.m_nEndState);
            one.m_nEndState = to == states.end() ? -1 : static_cast<int>(to - states.begin());
            made.m_aActions.push_back(one);
        }
    // The name is not checked, so making a template of the same type twice keeps both.
    m_aIssueTemplates.push_back(made);
    return true;
}

void CPeerModel::AddIssueTemplate(const TModelIssueTemplate& issueTemplate)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_aIssueTemplates.push_back(issueTemplate);
}

std::vector<TModelIssueTemplate> CPeerModel::GetIssueTemplates() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aIssueTemplates;
}

std::vector<TModelIssueTypeRequest> CPeerModel::GetIssueTypeRequests() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aIssueTypeRequests;
}

} // namespace TARNIX::TEST
