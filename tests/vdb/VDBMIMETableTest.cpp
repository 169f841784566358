/*
 * Checks how a MIME record stores flags, encodings, type names and filters in plain strings, and
 * how the helper class derived from it matches paths against those filters. Most tests walk a
 * table of inputs and expected results, building a new record for each row so that one row cannot
 * affect the next. The helper tests also cover its second state: InitializeFilters parses Filters
 * into lists that give a precedence, and assigning other record data must drop those lists again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "VDBSchemaCheck.h"
#include "vdb/VDBMIMETable.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using TARNIX::VCM::CFilePath;
using TARNIX::VCM::CString;

namespace
{

// A failed parse is recorded with EXPECT rather than ASSERT, because ASSERT returns without a
// value and cannot be used in a function that returns a path. The test is then marked as failed
// but goes on with whatever path Parse left.
CFilePath PathOf(const wchar_t* text)
{
    CFilePath path;
    EXPECT_TRUE(path.Parse(text)) << text;
    return path;
}

// Assigns the fields directly and does not call InitializeFilters, so the helper comes back
// without parsed lists and with precedence 0. Tests that compare precedences have to build the
// lists themselves.
TMimeRecordHelper TypeWithFilters(const wchar_t* type, const wchar_t* filters)
{
    TMimeRecordHelper helper;
    helper.Type = type;
    helper.Filters = filters;
    return helper;
}

} // namespace

TEST(VDBMIMETable, SchemaAndRecordDefaults)
{
    CMIMETable table;
    TEST::ExpectSchema(table, L"MIME", false,
                       {{L"Type", String1, 0},
                        {L"Description", String2, 0},
                        {L"Filters", String2, 0},
                        {L"Flags", String1, 0},
                        {L"Properties", Properties, 0}},
                       {{false, {0}, nullptr}});
    TMIMERecord fresh;
    // A new record already carries the letter A, which is why tests that compare the whole flag
    // string assign Flags first.
    EXPECT_EQ(fresh.Flags, CString(L"A"));
    TEST::ExpectRecordClass(table, fresh, {3});
    EXPECT_EQ(fresh.GetSyntaxHighlighting(), 1u);
    fresh.SetSyntaxHighlighting(7);
    EXPECT_EQ(fresh.GetSyntaxHighlighting(), 7u);
}

TEST(VDBMIMETable, FlagLettersAndEncodings)
{
    // Every named flag sets and clears only its own letter.
    struct
    {
        // The letter is what the record stores in Flags; the two member pointers let one loop run
        // the same checks on each getter and setter pair. A new flag accessor of the same form
        // needs just one more row here.
        char letter;
        bool (TMIMERecord::*get)() const;
        void (TMIMERecord::*set)(bool);
    } flags[] = {
        {'x', &TMIMERecord::IsOwnerExec, &TMIMERecord::SetOwnerExec},
        {'g', &TMIMERecord::IsGroupExec, &TMIMERecord::SetGroupExec},
        {'w', &TMIMERecord::IsWorldExec, &TMIMERecord::SetWorldExec},
        {'s', &TMIMERecord::IsSymbolicLink, &TMIMERecord::SetSymbolicLink},
        {'k', &TMIMERecord::IsKeyword, &TMIMERecord::SetKeyword},
        {'l', &TMIMERecord::IsAutoLock, &TMIMERecord::SetAutoLock},
        {'a', &TMIMERecord::IsWriteable, &TMIMERecord::SetWriteable},
        {'d', &TMIMERecord::IsDisableBOM, &TMIMERecord::SetDisableBOM},
        {'L', &TMIMERecord::IsDisableLineEndings, &TMIMERecord::SetDisableLineEndings},
        {'t', &TMIMERecord::RestoreModificationTime, &TMIMERecord::SetRestoreModificationTime},
        {'H', &TMIMERecord::StoreHeadRevOnly, &TMIMERecord::SetStoreHeadRevOnly},
        {'f', &TMIMERecord::IsForceType, &TMIMERecord::SetForceType},
    };
    for (const auto& f : flags)
    {
        TMIMERecord r;
        // Removes the default A, which would otherwise show up in the exact string comparison
        // after the setter calls.
        r.Flags = L"";
        EXPECT_FALSE((r.*f.get)()) << f.letter;
        (r.*f.set)(true);
        (r.*f.set)(true);
        // The setter ran twice, yet the letter must be there once: setting a flag that is already
        // set must not append it again.
        EXPECT_EQ(r.Flags, CString(wxString(static_cast<wchar_t>(f.letter)))) << f.letter;
        EXPECT_TRUE((r.*f.get)()) << f.letter;
        // The letter is appended twice, so for 'x' the string is "Abxx". The row for 'a' gives
        // "Abaa" and must also end as "Ab", which shows that clearing compares case and leaves the
        // capital A alone.
        r.Flags = CString(L"Ab") + wxString(static_cast<wchar_t>(f.letter), 2);
        (r.*f.set)(false); // every occurrence goes
        EXPECT_EQ(r.Flags, CString(L"Ab")) << f.letter;
    }
    // Case matters: 'l' and 'L' are different flags.
    TMIMERecord lower;
    lower.Flags = L"L";
    EXPECT_FALSE(lower.IsAutoLock());

    // The rows fix which letter wins when several are present. For the encoding, u beats A, i
    // beats U, and both U and A beat b. The storage encoding looks at b first and then A, and is 0
    // otherwise, so "bA" reads as encoding 6 with storage 4. A record counts as binary here just
    // where its encoding is 4; "Ub" stores as 4 but is not binary.
    struct
    {
        const wchar_t* flags;
        unsigned encoding;
        unsigned storage;
        bool binary;
    } encodings[] = {
        {L"", 3, 0, false},   {L"u", 0, 0, false},  {L"A", 6, 6, false},  {L"i", 5, 0, false},
        {L"U", 1, 0, false},  {L"b", 4, 4, true},   {L"Ub", 1, 4, false}, {L"bA", 6, 4, false},
        {L"uA", 0, 6, false}, {L"iU", 5, 0, false}, {L"xkb", 4, 4, true},
    };
    for (const auto& e : encodings)
    {
        TMIMERecord r;
        r.Flags = e.flags;
        EXPECT_EQ(r.GetEncodingType(), e.encoding) << e.flags;
        EXPECT_EQ(r.GetStorageEncoding(), e.storage) << e.flags;
        EXPECT_EQ(r.IsBinary(), e.binary) << e.flags;
    }

    // Setting an encoding drops the encoding letters u, U, i, b and A, keeps the others in order
    // and appends the new letter: "xuA" set to 4 becomes "xb", and "bk" set to 1 becomes "kU".
    // Value 3 has no letter, so "uUibA" becomes empty. Values 2, 7 and 99 are ignored and leave
    // the string as it was.
    struct
    {
        const wchar_t* before;
        unsigned set;
        const wchar_t* after;
    } setters[] = {
        {L"xuA", 4, L"xb"}, {L"xuA", 2, L"xuA"}, {L"xuA", 7, L"xuA"}, {L"xuA", 99, L"xuA"},
        {L"uUibA", 3, L""}, {L"k", 0, L"ku"},    {L"bk", 1, L"kU"},   {L"b", 5, L"i"},
        {L"u", 6, L"A"},    {L"A", 6, L"A"},
    };
    for (const auto& s : setters)
    {
        TMIMERecord r;
        r.Flags = s.before;
        r.SetEncodingType(s.set);
        EXPECT_EQ(r.Flags, CString(s.after)) << s.before << " " << s.set;
        // Reading the value back makes sense just for values the setter accepts; 2 and anything
        // above 6 leave the earlier encoding in place.
        if (s.set <= 6 && s.set != 2)
        {
            EXPECT_EQ(r.GetEncodingType(), s.set) << s.before;
        }
    }
}

TEST(VDBMIMETable, TypeNamesAndEquality)
{
    // The split is at the first slash, so "a/b/c" gives "a" and "b/c". An empty subtype is
    // accepted, but a missing slash or an empty major part is refused.
    struct
    {
        const wchar_t* type;
        bool ok;
        const wchar_t* major;
        const wchar_t* sub;
    } cases[] = {
        {L"text/plain", true, L"text", L"plain"}, {L"text/", true, L"text", L""},
        {L"a/b/c", true, L"a", L"b/c"},           {L"text", false, L"keep", L"keep"},
        {L"/plain", false, L"keep", L"keep"},     {L"", false, L"keep", L"keep"},
    };
    for (const auto& c : cases)
    {
        TMIMERecord r;
        r.Type = c.type;
        // These marker values show that a refused type leaves both output strings untouched.
        CString major(L"keep");
        CString sub(L"keep");
        EXPECT_EQ(r.GetType(major, sub), c.ok) << c.type;
        EXPECT_EQ(major, CString(c.major)) << c.type;
        EXPECT_EQ(sub, CString(c.sub)) << c.type;
    }
    TMIMERecord r;
    r.SetMIMEType(L"image", L"png");
    EXPECT_EQ(r.Type, CString(L"image/png"));
    EXPECT_TRUE(TMIMERecord::IsValidSubType(L"x-tar"));
    EXPECT_FALSE(TMIMERecord::IsValidSubType(L"x/tar"));
    for (const wchar_t* basic :
         {L"text/plain", L"text/utf-8", L"text/utf-16", L"application/generic"})
    {
        r.Type = basic;
        EXPECT_TRUE(r.IsBasicType()) << basic;
    }
    // Basic types are matched exactly: a capital letter or a trailing space is enough to make the
    // answer false.
    for (const wchar_t* other : {L"Text/plain", L"text/plain ", L"text/xml", L""})
    {
        r.Type = other;
        EXPECT_FALSE(r.IsBasicType()) << other;
    }

    TMIMERecord a;
    a.Type = L"text/x-c";
    a.Filters = L"*.c";
    TMIMERecord b(a);
    EXPECT_TRUE(a == b);
    b.Flags = L"a";
    EXPECT_FALSE(a == b);
    // Assigning a again undoes the previous change, so each inequality that follows comes from a
    // single differing field.
    b = a;
    b.SetSyntaxHighlighting(2);
    EXPECT_FALSE(a == b);
    b = a;
    b.Description = L"C";
    EXPECT_TRUE(a != b);
}

TEST(VDBMIMETable, FilterIteration)
{
    // Iteration ends at the first empty element instead of skipping it: "*.c,,*.h" yields just
    // "*.c", and ",*.c" yields nothing. A blank is part of a filter, not a separator.
    struct
    {
        const wchar_t* filters;
        std::vector<const wchar_t*> expected;
    } cases[] = {
        {L"", {}},
        {L"*.c", {L"*.c"}},
        {L"*.c,*.h", {L"*.c", L"*.h"}},
        {L"*.c,*.h,src/*.x", {L"*.c", L"*.h", L"src/*.x"}},
        {L",*.c", {}},
        {L"*.c,,*.h", {L"*.c"}},
        {L"*.c,", {L"*.c"}},
        {L"a b,c", {L"a b", L"c"}},
    };
    for (const auto& c : cases)
    {
        TMIMERecord r;
        r.Filters = c.filters;
        std::vector<CString> got;
        CString filter;
        int pos = 0;
        // The position is carried from call to call in pos. The limit of 10 turns an iteration
        // that never ends into a failed size check instead of a hanging test.
        for (bool more = r.GetFirstFilter(pos, filter); more && got.size() < 10;
             more = r.GetNextFilter(pos, filter))
            got.push_back(filter);
        // Must be an ASSERT, since the loop below indexes the expected list by the number of
        // filters received.
        ASSERT_EQ(got.size(), c.expected.size()) << c.filters;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], CString(c.expected[i])) << c.filters;
    }
    TMIMERecord r;
    r.AddFilter(L"*.c");
    r.AddFilter(L"*.h");
    EXPECT_EQ(r.Filters, CString(L"*.c,*.h"));
    r.ClearFilters();
    EXPECT_TRUE(r.Filters.empty());
}

TEST(VDBMIMETable, SimpleFiltersAndMatching)
{
    // A simple filter is "*." followed by an extension that holds no further dot or wildcard; the
    // extension may be empty. Its case is kept, as "*.CPP" shows. For filters that are not simple,
    // the extension is not checked.
    struct
    {
        const wchar_t* filter;
        bool simple;
        const wchar_t* extension;
    } simple[] = {
        {L"*.c", true, L"c"},  {L"*.", true, L""},       {L"*.tar.gz", false, L""},
        {L"*.c*", false, L""}, {L"*", false, L""},       {L"x.c", false, L""},
        {L"**.c", false, L""}, {L"*.CPP", true, L"CPP"}, {L"", false, L""},
    };
    for (const auto& s : simple)
    {
        CString extension(L"untouched");
        EXPECT_EQ(TMimeRecordHelper::IsSimpleFilter(s.filter, extension), s.simple) << s.filter;
        if (s.simple)
        {
            EXPECT_EQ(extension, CString(s.extension)) << s.filter;
        }
    }

    struct
    {
        const wchar_t* filters;
        const wchar_t* path;
        bool matches;
    } cases[] = {
        {L"*.c,*.h", L"/w/src/main.c", true},
        {L"*.c,*.h", L"/w/src/main.h", true},
        {L"*.c,*.h", L"/w/src/main.C", false}, // extensions are case-sensitive
        {L"*.c,*.h", L"/w/src/main.cc", false},
        {L"src/*.c", L"/w/SRC/main.C", true}, // patterns ignore case, at any depth
        {L"src/*.c", L"SRC/main.c", true},
        {L"src/*.c", L"/w/lib/main.c", false},
        {L"*.tar.gz", L"/w/pkg/a.TAR.GZ", true},
        {L"*.tar.gz", L"/w/pkg/a.gz", false},
        {L"*.", L"/w/Makefile", true}, // no extension
        {L"*.", L"/w/.profile", true}, // a leading dot starts no extension
        {L"*.", L"/w/main.c", false},
        {L"", L"/w/anything.bin", true},     // no filters: every path
        {L",*.c", L"/w/anything.bin", true}, // no usable filter either
        {L"doc/**", L"/w/doc/a/b.txt", true},
        {L"doc/**", L"/w/src/b.txt", false},
    };
    for (const auto& c : cases)
    {
        // InitializeFilters is deliberately not called, so matching has to work on a helper that
        // only had its Filters string assigned.
        TMimeRecordHelper helper = TypeWithFilters(L"x/y", c.filters);
        EXPECT_EQ(helper.IsValidFilter(PathOf(c.path)), c.matches) << c.filters << " " << c.path;
    }
}

TEST(VDBMIMETable, PrecedencePicksTheMostSpecificType)
{
    TMimeRecordHelper none = TypeWithFilters(L"application/generic", L"");
    TMimeRecordHelper ext = TypeWithFilters(L"text/x-c", L"*.c,*.h");
    TMimeRecordHelper deep = TypeWithFilters(L"text/x-gen", L"gen/out/*.c");
    TMimeRecordHelper shallow = TypeWithFilters(L"text/x-src", L"*.cpp,src/*.c");
    // Not built yet: 0 for all.
    EXPECT_EQ(deep.GetFilterPrecedence(), 0u);
    // Equal precedence keeps the given order, so the catch-all type goes last.
    std::vector<TMimeRecordHelper*> types = {&ext, &shallow, &deep, &none};
    for (TMimeRecordHelper* t : types)
        t->InitializeFilters();
    EXPECT_EQ(none.GetFilterPrecedence(), 0u);
    EXPECT_EQ(ext.GetFilterPrecedence(), 0u);
    EXPECT_EQ(shallow.GetFilterPrecedence(), 1u);
    EXPECT_EQ(deep.GetFilterPrecedence(), 2u);

    // Sorts to deep, shallow, ext, none. The sort has to be stable: ext and none both have
    // precedence 0, and if none came first it would match each path and hide ext.
    std::stable_sort(types.begin(), types.end(),
                     [](const TMimeRecordHelper* a, const TMimeRecordHelper* b)
                     { return a->GetFilterPrecedence() > b->GetFilterPrecedence(); });
    // Returns the first match in sorted order. For "/w/src/a.c" the deep type does not match and
    // the shallow one does, before the plain "*.c" is tried.
    auto pick = [&](const wchar_t* path) -> CString
    {
        for (TMimeRecordHelper* t : types)
            if (t->IsValidFilter(PathOf(path)))
                return t->Type;
        return CString();
    };
    EXPECT_EQ(pick(L"/w/gen/out/a.c"), CString(L"text/x-gen"));
    EXPECT_EQ(pick(L"/w/src/a.c"), CString(L"text/x-src"));
    EXPECT_EQ(pick(L"/w/lib/a.c"), CString(L"text/x-c"));
    EXPECT_EQ(pick(L"/w/lib/a.bin"), CString(L"application/generic"));
}

TEST(VDBMIMETable, HelperCopiesAndClones)
{
    TMimeRecordHelper built = TypeWithFilters(L"text/x-src", L"src/*.c");
    built.InitializeFilters();
    TMimeRecordHelper copy(built);
    EXPECT_EQ(copy.GetFilterPrecedence(), 1u); // lists and built flag travel with a copy
    EXPECT_TRUE(copy == built);

    TMIMERecord other;
    other.Type = L"text/x-doc";
    other.Filters = L"doc/*.c";
    copy = other; // from a plain record: lists dropped
    EXPECT_EQ(copy.GetFilterPrecedence(), 0u);
    EXPECT_FALSE(copy.IsValidFilter(PathOf(L"/w/src/a.c")));
    EXPECT_TRUE(copy.IsValidFilter(PathOf(L"/w/doc/a.c")));

    // CopyFrom replaces Filters, so the parsed lists must not survive it.
    TMimeRecordHelper target = TypeWithFilters(L"text/x-src", L"src/*.c");
    // Builds the lists first, so that there is something stale for CopyFrom to leave behind if it
    // replaced the string alone.
    target.InitializeFilters();
    target.CopyFrom(&other);
    EXPECT_EQ(target.Filters, CString(L"doc/*.c"));
    EXPECT_FALSE(target.IsValidFilter(PathOf(L"/w/src/a.c")));
    EXPECT_TRUE(target.IsValidFilter(PathOf(L"/w/doc/a.c")));

    // A clone is a plain record with the same fields.
    std::unique_ptr<TRecordBase> clone(built.Clone());
    EXPECT_EQ(dynamic_cast<TMimeRecordHelper*>(clone.get()), nullptr);
    // Must be an ASSERT: the static_cast below dereferences the clone as a TMIMERecord. The caller
    // owns the clone, hence the unique_ptr.
    ASSERT_NE(dynamic_cast<TMIMERecord*>(clone.get()), nullptr);
    EXPECT_TRUE(*static_cast<TMIMERecord*>(clone.get()) == built);
}
