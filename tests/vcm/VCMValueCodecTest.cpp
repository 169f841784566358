/*
 * Checks that a message buffer (CBuffer) and a record buffer (CDataBuffer) encode shared kinds of
 * value identically. RandomStep picks a value and wraps it in a TStep, whose four functions write
 * it to either buffer and later read it back and compare. The test runs one list of steps over
 * both buffers, compares the bytes, then replays the list to read. The order of the list is the
 * only description of the layout, so reading must follow the order of writing exactly. The same
 * list is finally replayed over truncated bytes, where both readers must throw.
 */
#include "vcm/VCMArray.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX::VCM;

namespace
{

std::string Body(const CBuffer& buffer)
{
    // The first 8 bytes of a message are its header and have no counterpart in a record, so they
    // are left out before the two are compared.
    return std::string(buffer.GetBuffer() + 8, buffer.GetLength() - 8);
}

std::string All(const CDataBuffer& buffer)
{
    return std::string(buffer.GetBuffer(), buffer.GetLength());
}

// One value of a form both buffers share, written to each and checked on reading back.
struct TStep
{
    // Type-erased functions let steps for different value types stand in one vector. Each function
    // holds its own copy of the value, since the locals it was made from are gone by the time the
    // step runs.
    std::function<void(CBuffer&)> addMessage;
    std::function<void(CDataBuffer&)> addRecord;
    std::function<void(CBuffer&)> checkMessage;
    std::function<void(CDataBuffer&)> checkRecord;
};

// The deduced T selects the overloads of Add and Get, so the casts at the call sites decide which
// integer width is tested. Reading uses the same T as writing; another width would take a
// different number of bytes and shift the values after it.
template <typename T>
TStep IntStep(T value)
{
    return {[=](CBuffer& b) { b.Add(value); }, [=](CDataBuffer& b) { b.Add(value); },
            [=](CBuffer& b)
            {
                T read{};
                b.Get(read);
                EXPECT_EQ(value, read);
            },
            [=](CDataBuffer& b)
            {
                T read{};
                b.Get(read);
                EXPECT_EQ(value, read);
            }};
}

TStep RandomStep(std::mt19937& random)
{
    // The remainder runs from 0 to 11: ten numbered cases cover 0 to 9, case 10 the identity, and
    // 11 falls to the default, the array. A new kind of value needs a larger divisor as well as
    // its own case.
    switch (random() % 12)
    {
    case 0:
        return IntStep(static_cast<unsigned char>(random()));
    case 1:
        return IntStep(static_cast<char>(random()));
    case 2:
        return IntStep(static_cast<short>(random()));
    case 3:
        return IntStep(static_cast<unsigned short>(random()));
    case 4:
        return IntStep(static_cast<int>(random()));
    case 5:
        return IntStep(static_cast<unsigned int>(random()));
    case 6:
        return IntStep(static_cast<long long>((uint64_t(random()) << 32) | random()));
    case 7:
        return IntStep(static_cast<unsigned long long>((uint64_t(random()) << 32) | random()));
    case 8:
    {
        std::wstring text;
        const size_t n = random() % 40;
        // Characters at index 0, 3, 6 and so on come from 0xE0 to 0x7DF, which take two bytes in
        // UTF-8, and the others from a to z. Any text that isn't empty therefore has a character
        // beyond ASCII, so its character count and UTF-8 byte count differ. A length of 0 also
        // occurs.
        for (size_t i = 0; i < n; ++i)
            text += static_cast<wchar_t>(i % 3 ? L'a' + random() % 26 : 0xE0 + random() % 0x700);
        const CString value(text);
        // For texts the shared form has different names: Add in the message matches AddString2 in
        // the record, and GetString2 must read it back.
        return {[=](CBuffer& b) { b.Add(value); }, [=](CDataBuffer& b) { b.AddString2(value); },
                [=](CBuffer& b)
                {
                    CString read;
                    b.Get(read);
                    EXPECT_EQ(value, read);
                },
                [=](CDataBuffer& b)
                {
                    CString read;
                    b.GetString2(read);
                    EXPECT_EQ(value, read);
                }};
    }
    case 9:
    {
        CFilePath value;
        // Zero to four items, so the empty path is covered too.
        const size_t n = random() % 5;
        for (size_t i = 0; i < n; ++i)
        {
            CString item;
            item.Format(L"item%u", static_cast<unsigned>(random() % 1000));
            value.Add(item);
        }
        auto same = [](const CFilePath& a, const CFilePath& b)
        { EXPECT_TRUE(a.IsEqualTo(b, true)) << a.GeneratePath() << " " << b.GeneratePath(); };
        return {[=](CBuffer& b) { b.Add(value); }, [=](CDataBuffer& b) { b.Add(value); },
                [=](CBuffer& b)
                {
                    CFilePath read;
                    b.Get(read);
                    same(value, read);
                },
                [=](CDataBuffer& b)
                {
                    CFilePath read;
                    b.Get(read);
                    same(value, read);
                }};
    }
    case 10:
    {
        unsigned char raw[20];
        for (auto& c : raw)
            c = static_cast<unsigned char>(random());
        const CIdentity value(raw);
        return {[=](CBuffer& b) { b.Add(value); }, [=](CDataBuffer& b) { b.Add(value); },
                [=](CBuffer& b)
                {
                    CIdentity read;
                    b.Get(read);
                    EXPECT_TRUE(value == read);
                },
                [=](CDataBuffer& b)
                {
                    CIdentity read;
                    b.Get(read);
                    EXPECT_TRUE(value == read);
                }};
    }
    default:
    {
        CArray<unsigned int> value;
        // Zero to five elements, so an empty array must also survive the round trip.
        const size_t n = random() % 6;
        for (size_t i = 0; i < n; ++i)
            value.Add(static_cast<unsigned int>(random()));
        return {[=](CBuffer& b) { b.Add(value); }, [=](CDataBuffer& b) { b.Add(value); },
                [=](CBuffer& b)
                {
                    CArray<unsigned int> read;
                    b.Get(read);
                    EXPECT_TRUE(value == read);
                },
                [=](CDataBuffer& b)
                {
                    CArray<unsigned int> read;
                    b.Get(read);
                    EXPECT_TRUE(value == read);
                }};
    }
    }
}

} // namespace

// The forms the two buffers share must stay byte for byte the same in both: a random run of
// them gives a message body equal to the record, each reads back its values, and every cut of
// the bytes fails with the buffer's own corruption error.
TEST(ValueCodec, SharedFormsAreTheSameBytesInBothBuffers)
{
    // The fixed seed repeats the same sequence on each run, so the round number in a failure
    // message is enough to find the case again.
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<TStep> steps;
        // At least one step is needed: the cut further down takes a remainder by the byte count,
        // which must not be zero.
        const size_t n = 1 + random() % 12;
        for (size_t i = 0; i < n; ++i)
            steps.push_back(RandomStep(random));
        CBuffer message;
        CDataBuffer record;
        for (const TStep& step : steps)
        {
            step.addMessage(message);
            step.addRecord(record);
        }
        ASSERT_EQ(Body(message), All(record)) << "round " << round;
        message.Rewind();
        record.Rewind();
        for (const TStep& step : steps)
        {
            step.checkMessage(message);
            step.checkRecord(record);
        }
        // Matching values alone would not show bytes left unread at the end, so both buffers must
        // also be used up exactly.
        EXPECT_TRUE(message.IsEndOfBuffer());
        EXPECT_EQ(record.GetReadPos(), record.GetLength());

        // A cut anywhere inside the values is found by both, each with its own error.
        const std::string bytes = All(record);
        // The cut lies between 0 and size - 1, so at least the last byte is missing. With 10 bytes
        // it keeps 0 to 9 of them, and some step must run out of data.
        const size_t cut = random() % bytes.size();
        CDataBuffer shortRecord;
        shortRecord.AppendData(bytes.data(), cut);
        // The message reader expects its header before the values, so 8 zero bytes stand in for it
        // and the cut applies to the body alone.
        std::string shortMessage(8, '\0');
        shortMessage += bytes.substr(0, cut);
        CBuffer received;
        std::memcpy(received.GetWritePtr(shortMessage.size()), shortMessage.data(),
                    shortMessage.size());
        bool recordFailed = false;
        bool messageFailed = false;
        try
        {
            // Steps that lie wholly before the cut still compare their values here; the first one
            // reaching past it must throw. An exception of another type is not caught and fails
            // the test.
            for (const TStep& step : steps)
                step.checkRecord(shortRecord);
        }
        catch (const EDataCorruption&)
        {
            recordFailed = true;
        }
        try
        {
            for (const TStep& step : steps)
                step.checkMessage(received);
        }
        catch (const EBufferCorruption&)
        {
            messageFailed = true;
        }
        EXPECT_TRUE(recordFailed) << "round " << round << " cut " << cut;
        EXPECT_TRUE(messageFailed) << "round " << round << " cut " << cut;
    }
}
