#pragma once

// Rows put into a table of a SQLite database behind the client's back, as another program or
// a damaged file could leave them: one value per column of any SQLite type. Shared by the
// targets that read database rows the user's disk holds.
//
// Input per row, one value per column: a kind byte (0 none, 1 integer from the next 8 bytes,
// 2 text and 3 bytes of the length in the next byte), then the value. At most 4 rows, or as
// many as asked for.

#include "FuzzReader.h"
#include "vdb/VDBTable.h"

#include <wx/string.h>

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace TARNIX::FUZZ
{

// Empties the table and stores the input's rows into it; a row the table's keys refuse is
// simply not stored.
inline void StoreRows(sqlite3* handle, const VDB::CTable& table, TReader& in, int most = 4)
{
    const std::string name = wxString(table.GetFileDef()->m_pszName).ToStdString();
    sqlite3_exec(handle, ("DELETE FROM \"" + name + "\"").c_str(), nullptr, nullptr, nullptr);
    std::string columns, marks;
    int count = 0;
    for (const VDB::TFieldDef* field = table.GetFieldDefs(); field->m_pszName; ++field, ++count)
    {
        columns +=
            std::string(count ? "," : "") + "\"" + wxString(field->m_pszName).ToStdString() + "\"";
        marks += count ? ",?" : "?";
    }
    const std::string sql = "INSERT INTO \"" + name + "\" (" + columns + ") VALUES (" + marks + ")";
    for (int row = 0; row < most && in.More(); ++row)
    {
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
            std::abort();
        for (int column = 1; column <= count; ++column)
        {
            const uint8_t kind = in.Byte() % 4;
            if (kind == 1)
            {
                uint64_t value = 0;
                for (int i = 0; i < 8; ++i)
                    value = (value << 8) | in.Byte();
                sqlite3_bind_int64(insert, column, static_cast<sqlite3_int64>(value));
            }
            else if (kind >= 2)
            {
                std::string bytes;
                for (uint8_t n = in.Byte(); n > 0 && in.More(); --n)
                    bytes += static_cast<char>(in.Byte());
                if (kind == 2)
                    sqlite3_bind_text(insert, column, bytes.data(), static_cast<int>(bytes.size()),
                                      SQLITE_TRANSIENT);
                else
                    sqlite3_bind_blob(insert, column, bytes.data(), static_cast<int>(bytes.size()),
                                      SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(insert);
        sqlite3_finalize(insert);
    }
}

} // namespace TARNIX::FUZZ
