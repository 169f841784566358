// Condition texts arrive from the server (field conditions, view filters) and are read,
// written, evaluated and planned by the client. Any text, with and without maps, must read
// without a crash; every text written must read back as the same tree; evaluation and index
// planning must stay inside the tree.
#include "vce/VCEExpressionFactory.h"

#include <cstdint>
#include <memory>

using namespace TARNIX::VCE;
using TARNIX::VCM::CArray;
using TARNIX::VCM::CString;

namespace
{

// A bag whose record answers from the field ID itself and that indexes over the type and the
// owner, so every planning step runs.
class CFuzzBag : public IExpressionPropBag
{
public:
    bool GetBoolValue(unsigned int field) override { return (field + m_nSalt) % 3 == 0; }
    int32_t GetIntValue(unsigned int field) override
    {
        return static_cast<int32_t>(field * 2654435761u + m_nSalt);
    }
    CString GetStringValue(unsigned int field) override
    {
        CString text;
        text.Format(L"%u text", field + m_nSalt);
        return text;
    }
    void SetIntValue(unsigned int, unsigned int value) override { m_nSalt = value; }
    bool CanIndex(const CArray<int>& fields, int& index, CArray<int>& indexFields) override
    {
        indexFields.RemoveAll();
        indexFields.Add(0x20000);
        if (fields.GetCount() > 1)
            indexFields.Add(0x40000);
        index = fields.GetCount();
        return fields.GetCount() > 0;
    }
    unsigned int m_nSalt = 0; // changes the record presented
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    // First byte: which maps; the rest: the text, one character per byte (UTF-8 when valid).
    uint8_t mode = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    CString text(bytes.c_str(), wxConvUTF8);
    if (text.IsEmpty() && !bytes.empty())
        text = CString(bytes.c_str(), wxConvISO8859_1);

    TIDMap types, fields, states;
    types.SetAt(5, 9);
    types.SetAt(0xFFFFFFFF, 1);
    fields.SetAt(12, 13);
    states.SetAt(3, 4);
    bool maps = (mode & 1) != 0;

    CFuzzBag bag;
    CExpressionFactory factory;
    std::unique_ptr<IExpression> tree(
        factory.ImportExpression(text, &bag, maps ? &types : nullptr, maps ? &fields : nullptr,
                                 maps ? &states : nullptr, (mode & 2) != 0, (mode & 4) != 0));
    if (!tree)
        return 0;

    tree->GetBoolValue();
    tree->GetIntValue();
    tree->GetStringValue();
    if (tree->CanIndex())
    {
        tree->GetIndex();
        tree->GetIndexedFields();
        tree->InitialiseFieldForIndex();
        for (int i = 0; i < 4 && !tree->FinishedIndex(); ++i)
        {
            tree->GetBoolValue();
            bag.m_nSalt += 0x10001;
        }
    }

    CString exported;
    try
    {
        exported = tree->Export();
    }
    catch (const EConditionTextError&)
    {
        return 0; // a string holding a tag is refused on the way out
    }
    std::unique_ptr<IExpression> back(
        factory.ImportExpression(exported, &bag, nullptr, nullptr, nullptr));
    if (!back || back->Export() != exported)
        __builtin_trap(); // a written text must read back as its tree
    return 0;
}
