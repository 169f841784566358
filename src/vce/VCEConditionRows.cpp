/*
 * Turns rows of comparisons into a condition text and reads such a text back into rows. Write
 * checks the brackets, links nodes for the rows through a stack of open nodes, and has EmitTree
 * turn that tree into text behind the type test. Read goes the other way: CRowsParser fills a flat
 * vector of nodes, Populate walks them into rows, and Read writes those rows again and compares.
 * That comparison decides whether a text with rows counts as shown, so Populate can be lenient
 * about trees that rows cannot express. Nodes refer to each other by index because their vectors
 * move as they grow.
 */
#include "vce/VCEConditionRows.h"

#include "vce/VCEExpressionFactory.h"

#include <memory>
#include <string>
#include <string_view>

namespace TARNIX::VCE
{

namespace
{

using std::wstring_view;

constexpr wstring_view kTrueText = L"<BOOL>1</BOOL>";
// The writer and the parser share these pieces, so a change here alters both what is written and
// which stored texts still read as rows.
constexpr wstring_view kCondOpen = L"<COND><LHS>";
constexpr wstring_view kLhsToRhs = L"</LHS><RHS>";
constexpr wstring_view kRhsToOperator = L"</RHS><OPERATOR>";
constexpr wstring_view kOperatorEnd = L"</OPERATOR></COND>";

// Deepest nesting of conditions that reading follows; deeper texts are not shown as rows.
constexpr int kMaxRowsNesting = 2048;

// The view borrows the string's buffer, so the string must outlive it and stay unchanged
// meanwhile.
wstring_view ViewOf(const VCM::CString& text)
{
    return wstring_view(text.wc_str(), text.length());
}

// ---- writing --------------------------------------------------------------------------------

// A node of the tree that writing builds: its left operand a row's comparison or a node, its
// right operand a node, TRUE or nothing.
struct TWriteNode
{
    int nLeft = -1;          // row or node index; -1 none
    bool bLeftIsRow = false; // nLeft names a row
    int nRight = -1;         // node index; -1 none (or TRUE when bRightTrue)
    bool bRightTrue = false;
    TOperatorType eOperator = kOperatorNone;
};

void AppendOperator(std::wstring& out, TOperatorType op)
{
    // The named local keeps the exported text alive while the view of it is copied.
    const VCM::CString text = IOperator::Export(op);
    out.append(ViewOf(text));
}

// The text of node `root` and everything below it, appended to out without recursion.
void EmitTree(const std::vector<TWriteNode>& nodes, int root,
              const std::vector<TConditionRow>& rows, std::wstring& out)
{
    struct TFrame
    {
        int nNode;
        // 0 writes up to the left operand, 1 the middle and the right operand, 2 the operator and
        // the end.
        int nPhase;
    };
    std::vector<TFrame> frames;
    frames.push_back({root, 0});
    while (!frames.empty())
    {
        TFrame frame = frames.back();
        frames.pop_back();
        const TWriteNode& node = nodes[frame.nNode];
        if (frame.nPhase == 0)
        {
            out.append(kCondOpen);
            // The node's own next phase goes on the stack before its operand, so the operand is
            // popped and written completely first.
            frames.push_back({frame.nNode, 1});
            if (node.nLeft >= 0 && node.bLeftIsRow)
                out.append(ViewOf(rows[node.nLeft].strComparison));
            else if (node.nLeft >= 0)
                frames.push_back({node.nLeft, 0});
        }
        else if (frame.nPhase == 1)
        {
            out.append(kLhsToRhs);
            frames.push_back({frame.nNode, 2});
            if (node.bRightTrue)
                out.append(kTrueText);
            else if (node.nRight >= 0)
                frames.push_back({node.nRight, 0});
        }
        else
        {
            out.append(kRhsToOperator);
            AppendOperator(out, node.eOperator);
            out.append(kOperatorEnd);
        }
    }
}

// ---- reading --------------------------------------------------------------------------------

enum TOperandKind
{
    kOperandNone,  // absent
    kOperandNode,  // a condition
    kOperandBool,  // a boolean literal
    kOperandOther, // any other literal or record field
};

// The two indexes mean something only where the matching kind is kOperandNode, and bRightValue
// only where eRight is kOperandBool.
struct TReadNode
{
    TOperatorType eOperator = kOperatorNone;
    TOperandKind eLeft = kOperandNone;
    TOperandKind eRight = kOperandNone;
    int nLeft = -1;  // node index of a condition operand
    int nRight = -1; // node index of a condition operand
    bool bRightValue = false;
    size_t nBegin = 0; // the node's text in the text read
    size_t nEnd = 0;
};

// Reads the written shape of condition texts in one pass. Elements follow each other without
// white space in the order COND: LHS, RHS, OPERATOR; literals end at their first closing tag.
class CRowsParser
{
public:
    explicit CRowsParser(wstring_view text) : m_text(text) {}

    // The node of the condition at pos, or -1; pos moves past it.
    int ParseCondition(size_t& pos, int depth)
    {
        // Both left and right operands add depth, so a long list of rows nests as well. Without
        // brackets, the comparison of row i (from 0) lies at depth i + 2, which lets 2047 rows
        // through before the limit of 2048 is passed.
        if (depth > kMaxRowsNesting || !Take(pos, kCondOpen))
            return -1;
        TReadNode node;
        node.nBegin = pos - kCondOpen.size();
        if (!ParseOperand(pos, depth, node.eLeft, node.nLeft, nullptr) || !Take(pos, kLhsToRhs))
            return -1;
        if (!ParseOperand(pos, depth, node.eRight, node.nRight, &node.bRightValue) ||
            !Take(pos, kRhsToOperator))
            return -1;
        if (!ParseOperator(pos, node.eOperator) || !Take(pos, kOperatorEnd))
            return -1;
        node.nEnd = pos;
        // The node is built in a local and stored after its operands, because reading them grows
        // the vector. Operands therefore have lower indexes than their condition, and the
        // outermost one comes last.
        m_aNodes.push_back(node);
        return static_cast<int>(m_aNodes.size()) - 1;
    }

    // The operand at pos (nothing when a closing tag follows).
    bool ParseOperand(size_t& pos, int depth, TOperandKind& kind, int& nodeIndex, bool* value)
    {
        const wstring_view rest = m_text.substr(pos);
        // An operand may be absent, as in an empty LHS. The closing tag is left in place for the
        // caller, whose Take checks that it is the right one.
        if (rest.substr(0, 2) == L"</")
        {
            kind = kOperandNone;
            return true;
        }
        if (rest.substr(0, 6) == L"<COND>")
        {
            nodeIndex = ParseCondition(pos, depth + 1);
            kind = kOperandNode;
            return nodeIndex >= 0;
        }
        static constexpr wstring_view kLiterals[] = {L"BOOL", L"INT", L"STR", L"DB"};
        for (wstring_view name : kLiterals)
        {
            // The length test comes first so that the indexing stays inside the view, and the test
            // for the bracket after the name keeps a longer name that begins with INT from
            // matching.
            if (rest.size() < name.size() + 2 || rest[0] != L'<' ||
                rest.substr(1, name.size()) != name || rest[name.size() + 1] != L'>')
                continue;
            std::wstring closing = L"</";
            closing.append(name);
            closing += L'>';
            // For an INT element holding 5 at pos 10, the content begins at 15, the closing tag at
            // 16, and pos ends at 22.
            const size_t contentBegin = pos + name.size() + 2;
            const size_t close = m_text.find(closing, contentBegin);
            if (close == wstring_view::npos)
                return false;
            if (name == L"BOOL")
            {
                kind = kOperandBool;
                if (value)
                {
                    // Any nonzero number is true here, so a 2 reads as TRUE. Read still reports
                    // such a text as not shown, since it compares against an exact 1 or 0.
                    const VCM::CString content(
                        std::wstring(m_text.substr(contentBegin, close - contentBegin)));
                    *value = LeadingNumber(content) != 0;
                }
            }
            else
                kind = kOperandOther;
            pos = close + closing.size();
            return true;
        }
        return false;
    }

    // "<NAME></NAME>" of an operator at pos; an unknown name is none.
    bool ParseOperator(size_t& pos, TOperatorType& op)
    {
        // The operator "none", written with an empty name, passes these checks and maps to
        // kOperatorNone.
        if (pos >= m_text.size() || m_text[pos] != L'<')
            return false;
        const size_t nameEnd = m_text.find(L'>', pos + 1);
        if (nameEnd == wstring_view::npos)
            return false;
        const wstring_view name = m_text.substr(pos + 1, nameEnd - pos - 1);
        if (name.find(L'<') != wstring_view::npos || name.find(L'/') != wstring_view::npos)
            return false;
        pos = nameEnd + 1;
        std::wstring closing = L"</";
        closing.append(name);
        closing += L'>';
        if (!Take(pos, closing))
            return false;
        op = IOperator::GetTypeFromTag(VCM::CString(std::wstring(name)));
        return true;
    }

    // Leaves pos alone on a mismatch. Since pos moves only over text that was found, it stays
    // within the view, as substr requires.
    bool Take(size_t& pos, wstring_view expected) const
    {
        if (m_text.substr(pos, expected.size()) != expected)
            return false;
        pos += expected.size();
        return true;
    }

    // The reference holds until another condition is parsed, because storing a node may move the
    // vector.
    const TReadNode& Node(int index) const { return m_aNodes[static_cast<size_t>(index)]; }
    wstring_view Text() const { return m_text; }

private:
    wstring_view m_text;
    std::vector<TReadNode> m_aNodes;
};

// Tells the nodes that join rows or form brackets from the comparisons that become rows.
bool IsCompound(TOperatorType op)
{
    return op == kOperatorAND || op == kOperatorOR;
}

// Rows of node and the chain of right operands below it (the reading order of the rows).
void Populate(const CRowsParser& parser, int nodeIndex, int last, int openBrackets, bool joinedByOr,
              std::vector<TConditionRow>& rows)
{
    // Recursion is used for left operands, while the chain of right operands is followed by this
    // loop, so a long list of rows adds no stack depth here.
    while (nodeIndex >= 0)
    {
        const TReadNode& node = parser.Node(nodeIndex);
        if (IsCompound(node.eOperator))
        {
            if (node.eLeft == kOperandNode)
            {
                // A compound left operand is a bracket group. Its count and the incoming link are
                // handed down until they reach the group's first comparison, which becomes the row
                // that carries them.
                const bool group = IsCompound(parser.Node(node.nLeft).eOperator);
                Populate(parser, node.nLeft, last, openBrackets + (group ? 1 : 0), joinedByOr,
                         rows);
            }
        }
        else
        {
            TConditionRow row;
            // Four nested groups are cut to 3 here, so the rows no longer write back to the same
            // text and Read reports it as not shown.
            row.nOpen = openBrackets < kMaxRowBrackets ? openBrackets : kMaxRowBrackets;
            row.eLink = joinedByOr ? kOperatorOR : kOperatorAND;
            row.strComparison = VCM::CString(
                std::wstring(parser.Text().substr(node.nBegin, node.nEnd - node.nBegin)));
            rows.push_back(row);
        }
        if (node.eRight == kOperandNode)
        {
            // This node's operator links the next row, and its opening brackets already went to
            // the first row on its left.
            joinedByOr = node.eOperator == kOperatorOR;
            openBrackets = 0;
            nodeIndex = node.nRight;
            continue;
        }
        // A boolean on the right marks a closing bracket, except on the last node, which Write
        // closes at the end by itself. For (a OR b) AND c, the node of b ends in TRUE and is not
        // last, so b gets one closing bracket; the node of c is last and adds none. FALSE is
        // counted alike, but Write puts TRUE back and the comparison in Read then fails.
        if (node.eRight == kOperandBool && IsCompound(node.eOperator) && nodeIndex != last &&
            !rows.empty() && rows.back().nClose < kMaxRowBrackets)
            ++rows.back().nClose;
        return;
    }
}

// The text after the outermost left operand, or false when the text does not begin with a
// condition whose left operand reads.
bool RestAfterLhs(wstring_view text, wstring_view& rest)
{
    CRowsParser parser(text);
    size_t pos = 0;
    if (!parser.Take(pos, kCondOpen))
        return false;
    TOperandKind kind = kOperandNone;
    int index = -1;
    if (!parser.ParseOperand(pos, 0, kind, index, nullptr))
        return false;
    // The rest starts at the closing LHS tag and is not parsed any further.
    rest = text.substr(pos);
    return true;
}

} // namespace

VCM::CString CConditionRows::TypeTest(unsigned int typeID)
{
    // The condition owns the two operands and deletes them when it goes out of scope.
    CExpressionCondition test(
        nullptr, new CExpressionDBField(kFieldIssueType, IExpression::kInteger, nullptr),
        new CExpressionInteger(typeID), kOperatorEquals);
    return test.Export();
}

bool CConditionRows::BracketsConsistent(const std::vector<TConditionRow>& rows)
{
    int depth = 0;
    for (const TConditionRow& row : rows)
    {
        // A row's opening brackets count before its closing ones. A first row that closes one and
        // a second that opens one sum to zero, yet fail at -1 after the first.
        depth += row.nOpen - row.nClose;
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

bool CConditionRows::Write(const std::vector<TConditionRow>& rows, unsigned int typeID,
                           bool textWhenEmpty, VCM::CString& text)
{
    // The result is emptied before the rows are read, so text must not be the comparison string of
    // one of them.
    text.Empty();
    if (!BracketsConsistent(rows))
        return false;
    if (rows.empty() && !textWhenEmpty)
        return true;

    std::vector<TWriteNode> nodes;
    nodes.reserve(rows.size() * 2 + 1);
    std::vector<int> stack;
    int body = -1;
    auto newNode = [&nodes]()
    {
        nodes.emplace_back();
        return static_cast<int>(nodes.size()) - 1;
    };
    auto closeTop = [&nodes, &stack]()
    {
        // Joining with AND TRUE leaves the value of the left operand unchanged, so closing a node
        // adds no meaning.
        TWriteNode& top = nodes[static_cast<size_t>(stack.back())];
        top.bRightTrue = true;
        top.eOperator = kOperatorAND;
        stack.pop_back();
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const TConditionRow& row = rows[i];
        const int n = newNode();
        if (i == 0)
            body = n;
        else
        {
            // The reference is taken after newNode, which may move the vector. The top is the
            // innermost open node; with its right operand set it is complete and leaves the stack,
            // so the new node takes its place.
            TWriteNode& top = nodes[static_cast<size_t>(stack.back())];
            top.eOperator = row.eLink;
            top.nRight = n;
            stack.pop_back();
        }
        stack.push_back(n);
        for (int b = 0; b < row.nOpen; ++b)
        {
            // The new node is made in a statement of its own, before nodes is indexed, because
            // adding it may move the elements.
            const int bracket = newNode();
            nodes[static_cast<size_t>(stack.back())].nLeft = bracket;
            stack.push_back(bracket);
        }
        TWriteNode& top = nodes[static_cast<size_t>(stack.back())];
        top.nLeft = static_cast<int>(i);
        top.bLeftIsRow = true;
        // Consistent brackets never close the row's own node, so the stack keeps one.
        for (int b = 0; b < row.nClose && stack.size() > 1; ++b)
            closeTop();
    }
    // After each row the stack holds one node more than the bracket depth, so consistent brackets
    // leave one here, and an empty list leaves none.
    while (!stack.empty())
        closeTop();

    std::wstring out;
    out.reserve(rows.size() * 256 + 256);
    out.append(kCondOpen);
    out.append(ViewOf(TypeTest(typeID)));
    out.append(kLhsToRhs);
    // Reached without a body only for empty rows with textWhenEmpty set.
    if (body < 0)
        out.append(kTrueText);
    else
        EmitTree(nodes, body, rows, out);
    out.append(kRhsToOperator);
    AppendOperator(out, kOperatorAND);
    out.append(kOperatorEnd);
    text = VCM::CString(out);
    return true;
}

TConditionReading CConditionRows::Read(const VCM::CString& text)
{
    TConditionReading reading;
    if (text.IsEmpty())
        return reading;
    // An empty text keeps the default of true; from here on, each early return reports the text as
    // not shown.
    reading.bShown = false;
    const wstring_view view = ViewOf(text);
    CRowsParser parser(view);
    size_t pos = 0;
    const int outer = parser.ParseCondition(pos, 0);
    // Text left over after the condition would be lost on writing, so it is refused.
    if (outer < 0 || pos != view.size())
        return reading;
    const TReadNode& top = parser.Node(outer);
    if (top.eRight == kOperandBool)
    {
        // Set even if the exact comparison below fails, so bShown has to be looked at first.
        reading.bIncludeType = top.bRightValue;
        wstring_view rest;
        std::wstring expected(kLhsToRhs);
        expected.append(top.bRightValue ? L"<BOOL>1</BOOL>" : L"<BOOL>0</BOOL>");
        expected.append(kRhsToOperator);
        expected.append(ViewOf(IOperator::Export(kOperatorAND)));
        expected.append(kOperatorEnd);
        reading.bShown = RestAfterLhs(view, rest) && rest == expected;
        return reading;
    }
    if (top.eRight != kOperandNode)
        return reading;
    // The end of the outermost right chain must be known before Populate runs, as its TRUE is not
    // a bracket.
    int last = top.nRight;
    while (parser.Node(last).eRight == kOperandNode)
        last = parser.Node(last).nRight;
    Populate(parser, top.nRight, last, 0, false, reading.aRows);

    VCM::CString written;
    // The type ID 0 is arbitrary, because the comparison skips the outermost left operand. It does
    // cover the outer operator, which Populate is not given: a type test joined by OR fails, as
    // Write puts AND there.
    reading.bShown = !reading.aRows.empty() && Write(reading.aRows, 0, true, written) &&
                     SameBesideTypeTest(written, text);
    // Drops rows that do not match the text, so a caller cannot edit and store them by mistake.
    if (!reading.bShown)
        reading.aRows.clear();
    return reading;
}

// False when either text does not start with a readable condition, so two empty texts do not count
// as the same.
bool CConditionRows::SameBesideTypeTest(const VCM::CString& first, const VCM::CString& second)
{
    wstring_view restFirst;
    wstring_view restSecond;
    return RestAfterLhs(ViewOf(first), restFirst) && RestAfterLhs(ViewOf(second), restSecond) &&
           restFirst == restSecond;
}

} // namespace TARNIX::VCE
