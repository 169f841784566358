/*
 * Reads and writes typed values in a property list: the setters turn a value into bytes and end in
 * SetPropBytes, and the getters give a default for a missing entry. Only GetPropText throws, on
 * malformed text.
 */
#include "vdb/VDBRecordProps.h"

#include "vcm/VCMByteOrder.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMException.h"
#include "vcm/VCMProperties.h"

#include <cstring>

namespace TARNIX::VDB
{

void SetPropBytes(VCM::CProperties& props, unsigned short id, const void* data, size_t n)
{
    // Changing comes first so that a repeated set does not add a second entry of the same id.
    if (!props.ChangeProperty(id, data, n))
        props.AddProperty(id, data, n);
}

void SetPropUInt16(VCM::CProperties& props, unsigned short id, unsigned short value)
{
    unsigned char bytes[2];
    VCM::PutBE16(bytes, value);
    SetPropBytes(props, id, bytes, sizeof bytes);
}

void SetPropIdentity(VCM::CProperties& props, unsigned short id, const VCM::CIdentity& value)
{
    SetPropBytes(props, id, value.GetData(), VCM::CIdentity::SIZE);
}

VCM::CIdentity GetPropIdentity(const VCM::CProperties& props, unsigned short id)
{
    VCM::CIdentity value;
    props.GetProperty(id, value);
    return value;
}

VCM::CString GetPropText(const VCM::CProperties& props, unsigned short id)
{
    void* data = nullptr;
    size_t n = 0;
    if (!props.FindPropertyRef(id, data, n))
        return VCM::CString();
    const char* bytes = static_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, n);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : n;
    if (length == 0)
        return VCM::CString();
    // FromUTF8 reports malformed bytes by an empty string. Zero length has already returned above,
    // so empty can only mean an error here.
    const wxString text = wxString::FromUTF8(bytes, length);
    if (text.empty())
        throw VCM::EBufferEncodingError();
    return VCM::CString(text);
}

bool GetPropFlag(const VCM::CProperties& props, unsigned short id, bool fallback)
{
    // Preset because the list's getter leaves value alone when nothing fits.
    bool value = fallback;
    props.GetProperty(id, value);
    return value;
}

unsigned int GetPropUInt32(const VCM::CProperties& props, unsigned short id, unsigned int fallback)
{
    unsigned int value = fallback;
    props.GetProperty(id, value);
    return value;
}

} // namespace TARNIX::VDB
