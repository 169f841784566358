// What the message buffer and the record buffer encode alike, as one typed test over both:
// property lists and folder listings, and the reading of integration lists.

#include "vcm/VCMBuffer.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace TARNIX::VCM;

namespace
{

using Bytes = std::vector<unsigned char>;

// The message form: an 8-byte header before the body; a received message has a zero header.
struct TMessageForm
{
    using Buffer = CBuffer;
    using Corruption = EBufferCorruption;

    static Bytes Written(const CBuffer& buffer)
    {
        const auto* data = reinterpret_cast<const unsigned char*>(buffer.GetBuffer());
        return Bytes(data + 8, data + buffer.GetLength());
    }
    static CBuffer Reading(const Bytes& body)
    {
        CBuffer buffer;
        char* out = buffer.GetWritePtr(8 + body.size());
        std::memset(out, 0, 8);
        if (!body.empty())
            std::memcpy(out + 8, body.data(), body.size());
        return buffer;
    }
};

// The record form: the values alone.
struct TRecordForm
{
    using Buffer = CDataBuffer;
    using Corruption = EDataCorruption;

    static Bytes Written(const CDataBuffer& buffer)
    {
        const auto* data = reinterpret_cast<const unsigned char*>(buffer.GetBuffer());
        return Bytes(data, data + buffer.GetLength());
    }
    static CDataBuffer Reading(const Bytes& bytes)
    {
        CDataBuffer buffer;
        buffer.AppendData(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return buffer;
    }
};

template <typename Form>
class BufferForms : public ::testing::Test
{
};

using TForms = ::testing::Types<TMessageForm, TRecordForm>;
TYPED_TEST_SUITE(BufferForms, TForms, );

} // namespace

// Property lists and folder listings travel as length-prefixed copies of their blobs.
TYPED_TEST(BufferForms, PropertiesAndListings)
{
    using Buffer = typename TypeParam::Buffer;
    CProperties properties;
    properties.SetProperty(3, true);
    properties.SetProperty(7, CString(L"x"));
    CDirectoryData listing;
    listing.AddItem(CString(L"b"), 2);
    listing.AddItem(CString(L"a"), 1);
    CProperties empty;
    CDirectoryData none;

    Buffer buffer;
    buffer.Add(properties);
    buffer.Add(listing);
    buffer.Add(empty);
    buffer.Add(none);
    const Bytes blob = TypeParam::Written(buffer);
    const Bytes expected{0, 11, 0, 3,  0, 1, 1, 0, 7, 0,   2, 'x', 0,            // property list
                         0, 0,  0, 12, 0, 0, 0, 1, 1, 'a', 0, 0,   0, 2, 1, 'b', // listing
                         0, 0,  0, 0,  0, 0};
    EXPECT_EQ(blob, expected);

    buffer.Rewind();
    CProperties readProperties;
    readProperties.SetProperty(9, true); // replaced, not merged
    CDirectoryData readListing;
    readListing.AddItem(CString(L"zz"), 9);
    buffer.Get(readProperties);
    buffer.Get(readListing);
    EXPECT_FALSE(readProperties != properties);
    EXPECT_FALSE(readListing != listing);
    unsigned int id = 0;
    EXPECT_TRUE(readListing.FindItem(CString(L"b"), id));
    EXPECT_EQ(id, 2u);
    EXPECT_FALSE(readListing.FindItem(CString(L"zz"), id));
    buffer.Get(readProperties);
    buffer.Get(readListing);
    EXPECT_EQ(readProperties.GetSize(), 0u);
    EXPECT_EQ(readListing.GetItemCount(), 0);

    // A property list too long for its 16-bit length is refused whole.
    CProperties huge;
    const std::string value(60000, 'v');
    huge.AddProperty(1, value.data(), value.size());
    huge.AddProperty(2, value.data(), value.size());
    Buffer refused;
    EXPECT_THROW(refused.Add(huge), EBufferSizeError);
}

// Both read integration lists in the message form (records carry them so; only the message
// buffer writes them).
TYPED_TEST(BufferForms, IntegrationsRead)
{
    CBuffer message;
    TIntegrations list;
    TIntegration first(7, 8, 3);
    first.m_arrExtraRevisions.Add(5);
    first.m_nBaseRevision = 2; // not carried
    list.Add(first);
    list.Add(TIntegration(1, 2, 0));
    message.Add(list);
    const Bytes body = TMessageForm::Written(message);
    auto buffer = TypeParam::Reading(body);
    TIntegrations read;
    read.Add(TIntegration(99, 99, 99)); // replaced, not merged
    buffer.Get(read);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_TRUE(read[0] == first);
    EXPECT_EQ(read[0].m_nBaseRevision, 0u);
    EXPECT_TRUE(read[1] == TIntegration(1, 2, 0));

    // Cut anywhere, the list fails with the corruption exception; a huge count fails at the
    // first missing element.
    for (size_t cut = 0; cut < body.size(); ++cut)
    {
        auto cutBuffer = TypeParam::Reading(Bytes(body.begin(), body.begin() + cut));
        TIntegrations partial;
        EXPECT_THROW(cutBuffer.Get(partial), typename TypeParam::Corruption) << cut;
    }
    auto huge = TypeParam::Reading({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1});
    TIntegrations partial;
    EXPECT_THROW(huge.Get(partial), typename TypeParam::Corruption);
    EXPECT_EQ(partial.GetCount(), 0);
}
