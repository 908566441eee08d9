/*
 * Runs SQL on one SQLite connection and turns SQLite's result codes into juce::Result values or
 * small step codes. A Statement goes through a fixed order: prepare, bind, step, read the columns
 * of the current row, then reset or finalise. The one-call helpers on the connection wrap that
 * order around a local Statement, and both query helpers share runQuery, differing only in how a
 * row is converted. The error of a failed step is kept in lastStepCode, since step itself only
 * returns -1.
 */
#include <CoreLib/extras/sql/MinSQL.h>

#include <CoreLib/logging/LogLine.h>

#include <sqlite3.h>

namespace
{
// Only SQLITE_OK counts as success here. SQLITE_ROW and SQLITE_DONE would come out as failures, so
// step codes go through lastStepResult instead.
juce::Result toResult (int code)
{
    if (code == SQLITE_OK)
        return juce::Result::ok();
    // sqlite3_errstr needs only the code, not a connection, so this also works when opening failed
    // or after a close.
    return juce::Result::fail (juce::String::fromUTF8 (sqlite3_errstr (code)));
}

// Gives the wrapper's own null checks the same text SQLite uses for calls made in the wrong state.
juce::Result misuse() { return toResult (SQLITE_MISUSE); }

// Prepares a query, binds args and runs it row by row; the first failing step ends it and is returned.
juce::Result runQuery (MinSQL& db, const juce::String& sql, const juce::Array<juce::var>& args,
                       juce::StringArray& columnNames, const std::function<void (MinSQL::Statement&)>& appendRow)
{
    // The order is prepare, bind, read the names, step. Each stage runs only if the one before it
    // succeeded, and result keeps the first error.
    MinSQL::Statement statement;
    auto result = statement.prepare (db, sql);
    if (result.wasOk() && ! args.isEmpty())
        result = statement.bindAll (args);
    if (result.wasOk())
    {
        // Reached only after preparing and binding worked, so on an earlier failure the caller's
        // old names are left as they were. The names are read before the first step, so a query
        // without rows still delivers them.
        columnNames.clear();
        for (int i = 0; i < statement.columnCount(); ++i)
            columnNames.add (statement.columnName (i));

        int stepped = 0;
        while ((stepped = statement.step()) == 1)
            appendRow (statement);
        // The loop ends on 0 (finished) or -1 (error), so anything but 0 is an error whose code
        // the statement still holds.
        if (stepped != 0)
            result = statement.lastStepResult();
    }
    // The outcome is already in result, so what these two calls return is dropped.
    statement.reset();
    statement.finalise();
    return result;
}
} // namespace

//==============================================================================
MinSQL::~MinSQL()
{
    // Does nothing after an explicit close, because db is then null. A destructor cannot return
    // the failure, hence the log line.
    const auto closed = close();
    if (closed.failed())
        Tandrel::writeLogLine (("MinSQL: the database did not close: " + closed.getErrorMessage()).toRawUTF8(),
                               Tandrel::currentThreadId(), juce::Time::getCurrentTime());
}

juce::Result MinSQL::open (const juce::String& path)
{
    if (const auto closed = close(); closed.failed())
        return closed;

    sqlite3* opened = nullptr;
    // The UTF-16 open call also decides the text encoding of a newly created database: UTF-16 in
    // native byte order. Text is still bound and read as UTF-8, and SQLite converts it.
    const int code = sqlite3_open16 (path.toUTF16().getAddress(), &opened);
    if (code != SQLITE_OK)
    {
        // SQLite usually hands back a connection even when opening fails, and it has to be closed
        // to free it; closing null does nothing. db is set only on success, so isOpen stays false
        // here.
        sqlite3_close_v2 (opened);
        return toResult (code);
    }
    db = opened;
    return juce::Result::ok();
}

juce::Result MinSQL::close()
{
    if (db == nullptr)
        return juce::Result::ok();
    // The v2 close never leaves the connection behind: with statements still open it becomes a zombie
    // that SQLite closes, file and all, when the last one is finalised.
    const int code = sqlite3_close_v2 (db);
    // Cleared whatever the code says, so a second close, or the destructor, does not touch the old
    // handle again.
    db = nullptr;
    return toResult (code);
}

int64_t MinSQL::lastInsertRowId() const noexcept
{
    // 0 also comes back from an open connection that has not inserted a row yet, so it does not
    // prove that the database is closed.
    return db == nullptr ? 0 : sqlite3_last_insert_rowid (db);
}

juce::String MinSQL::lastErrorMessage() const
{
    if (db == nullptr)
        return {};
    // The text belongs to SQLite and may be overwritten by the next call on the connection, so it
    // is copied into a String.
    return juce::String::fromUTF8 (sqlite3_errmsg (db));
}

int MinSQL::execute (const juce::String& sql)
{
    return execute (sql, {});
}

int MinSQL::execute (const juce::String& sql, const juce::Array<juce::var>& args)
{
    Statement statement;
    if (statement.prepare (*this, sql).failed())
        return -1;
    if (! args.isEmpty() && statement.bindAll (args).failed())
        return -1;
    // A single step runs an INSERT or UPDATE to its end and gives 0. A SELECT that finds something
    // gives 1, and its rows are discarded. The value is saved before the statement is torn down.
    const int result = statement.step();
    statement.reset();
    statement.finalise();
    return result;
}

juce::Result MinSQL::queryStrings (const juce::String& sql, juce::StringArray& columnNames,
                                   juce::Array<juce::StringArray>& rows)
{
    return queryStrings (sql, {}, columnNames, rows);
}

juce::Result MinSQL::queryStrings (const juce::String& sql, const juce::Array<juce::var>& args,
                                   juce::StringArray& columnNames, juce::Array<juce::StringArray>& rows)
{
    // The lambda holds rows by reference, which is sound because runQuery calls it only before
    // returning.
    return runQuery (*this, sql, args, columnNames, [&rows] (Statement& statement) {
        juce::StringArray row;
        for (int i = 0; i < statement.columnCount(); ++i)
            row.add (statement.columnAsString (i));
        rows.add (row);
    });
}

juce::Result MinSQL::queryValues (const juce::String& sql, juce::StringArray& columnNames, juce::Array<juce::var>& rows)
{
    return queryValues (sql, {}, columnNames, rows);
}

juce::Result MinSQL::queryValues (const juce::String& sql, const juce::Array<juce::var>& args,
                                  juce::StringArray& columnNames, juce::Array<juce::var>& rows)
{
    return runQuery (*this, sql, args, columnNames, [&rows] (Statement& statement) {
        juce::Array<juce::var> row;
        for (int i = 0; i < statement.columnCount(); ++i)
            row.add (statement.columnAsVar (i));
        // The whole row is wrapped into one var, so two rows of three columns add two elements to
        // rows, each an array of three values.
        rows.add (juce::var (row));
    });
}

// Counts by stepping through the schema table, where views and indexes are filtered out by type.
// Tables SQLite creates itself, such as sqlite_sequence for AUTOINCREMENT, are listed there and
// counted too. A step error ends the loop and leaves the count reached so far.
int MinSQL::tableCount()
{
    Statement statement;
    int count = 0;
    if (statement.prepare (*this, "SELECT * FROM sqlite_master WHERE type='table'").wasOk())
        while (statement.step() == 1)
            ++count;
    statement.reset();
    statement.finalise();
    return count;
}

//==============================================================================
MinSQL::Statement::~Statement()
{
    reset();
    finalise();
}

juce::Result MinSQL::Statement::prepare (MinSQL& connection, const juce::String& sql)
{
    // SQLite would compile only the first statement and the rest would go unnoticed, as no tail
    // pointer is passed. The test looks at the raw text, so a semicolon inside a quoted literal or
    // at the very end is refused too; bind such a value instead. It comes first, so a refused text
    // leaves the held statement untouched.
    if (sql.containsChar (';'))
        return juce::Result::fail ("MinSQL: only single sql commands per call are supported.");

    // sqlite3_prepare_v2 overwrites stmt, so a statement still held would leak.
    if (stmt != nullptr)
    {
        DBG ("Warning: attempting to prepare a statement that is already in a prepared state, finalising the previous statement: "
             << juce::String::toHexString (reinterpret_cast<juce::pointer_sized_int> (stmt)));
        if (const auto finalised = finalise(); finalised.failed())
            return finalised;
    }
    // Debian's SQLite is built without API armour: a null connection would be dereferenced.
    if (connection.db == nullptr)
        return misuse();

    // Forgets the outcome of the previous statement, so lastStepResult does not report it for the
    // new one.
    lastStepCode = SQLITE_OK;
    // On failure SQLite sets stmt to null, so later binds and steps report misuse. The -1 means
    // that the text is read up to its terminating zero.
    const int code = sqlite3_prepare_v2 (connection.db, sql.toRawUTF8(), -1, &stmt, nullptr);
    DBG ("stmt " << juce::String::toHexString (reinterpret_cast<juce::pointer_sized_int> (stmt)) << " prepared");
    return toResult (code);
}

juce::Result MinSQL::Statement::reset()
{
    // sqlite3_reset repeats the error of the last step, so a failure here need not mean that the
    // reset itself went wrong. The statement can be stepped again, with its bound values kept.
    return stmt == nullptr ? juce::Result::ok() : toResult (sqlite3_reset (stmt));
}

juce::Result MinSQL::Statement::finalise()
{
    if (stmt == nullptr)
        return juce::Result::ok();
    // The statement is freed even when an error code comes back, which again is that of the last
    // step unless a reset came in between. stmt must therefore be cleared in both cases.
    const int code = sqlite3_finalize (stmt);
    DBG ("stmt " << juce::String::toHexString (reinterpret_cast<juce::pointer_sized_int> (stmt)) << " finalised");
    stmt = nullptr;
    return toResult (code);
}

int MinSQL::Statement::step()
{
    // The code is stored even without a statement, so lastStepResult can explain the -1 as misuse.
    lastStepCode = stmt == nullptr ? SQLITE_MISUSE : sqlite3_step (stmt);
    if (lastStepCode == SQLITE_ROW)
        return 1;
    if (lastStepCode == SQLITE_DONE || lastStepCode == SQLITE_OK)
        return 0;
    return -1;
}

juce::Result MinSQL::Statement::lastStepResult() const
{
    // These two are normal step outcomes, but toResult would treat them as failures.
    if (lastStepCode == SQLITE_ROW || lastStepCode == SQLITE_DONE)
        return juce::Result::ok();
    return toResult (lastStepCode);
}

void MinSQL::Statement::stepAll (const std::function<void()>& onRow)
{
    // An error ends the loop just as the last row does; call lastStepResult afterwards to tell
    // them apart.
    while (step() == 1)
        onRow();
}

// As for the other binds, SQLite reports misuse if the statement has been stepped and not reset
// since.
juce::Result MinSQL::Statement::bindInt (int index, int value)
{
    return stmt == nullptr ? misuse() : toResult (sqlite3_bind_int (stmt, index, value));
}

juce::Result MinSQL::Statement::bindInt64 (int index, int64_t value)
{
    return stmt == nullptr ? misuse() : toResult (sqlite3_bind_int64 (stmt, index, value));
}

juce::Result MinSQL::Statement::bindFloat (int index, float value)
{
    // Widening keeps the float's exact value, not its short decimal form: 0.1f is stored as about
    // 0.100000001490116.
    return bindDouble (index, static_cast<double> (value));
}

juce::Result MinSQL::Statement::bindDouble (int index, double value)
{
    // SQLite stores a NaN as NULL.
    return stmt == nullptr ? misuse() : toResult (sqlite3_bind_double (stmt, index, value));
}

juce::Result MinSQL::Statement::bindText (int index, const juce::String& value)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may go away before the
    // statement is stepped.
    return stmt == nullptr ? misuse() : toResult (sqlite3_bind_text (stmt, index, value.toRawUTF8(), -1, SQLITE_TRANSIENT));
}

juce::Result MinSQL::Statement::bindNull (int index)
{
    return stmt == nullptr ? misuse() : toResult (sqlite3_bind_null (stmt, index));
}

juce::Result MinSQL::Statement::bindBlob (int index, const void* data, size_t size)
{
    if (stmt == nullptr)
        return misuse();
    // A zero-length blob is still a blob, not NULL.
    if (size == 0)
        return toResult (sqlite3_bind_zeroblob (stmt, index, 0));
    // Copied as well, so data has to stay valid only during this call.
    return toResult (sqlite3_bind_blob64 (stmt, index, data, static_cast<sqlite3_uint64> (size), SQLITE_TRANSIENT));
}

juce::Result MinSQL::Statement::bindBlob (int index, const juce::MemoryBlock& data)
{
    return bindBlob (index, data.getData(), data.getSize());
}

juce::Result MinSQL::Statement::bindVar (int index, const juce::var& value)
{
    if (value.isVoid())
        return bindNull (index);
    if (value.isBool())
        return bindInt (index, static_cast<bool> (value) ? 1 : 0);
    if (value.isInt())
        return bindInt (index, static_cast<int> (value));
    if (value.isInt64())
        return bindInt64 (index, static_cast<juce::int64> (value));
    if (value.isDouble())
        return bindDouble (index, static_cast<double> (value));
    if (value.isString())
        return bindText (index, value.toString());
    // getBinaryData gives null for values that are not binary, so arrays and objects fall through
    // to the failure below.
    if (const auto* block = value.getBinaryData())
        return bindBlob (index, *block);
    return juce::Result::fail ("MinSQL: cannot bind a value of this type");
}

juce::Result MinSQL::Statement::bindAll (const juce::Array<juce::var>& values)
{
    // Surplus values fail: with two parameters, the third value asks for index 3, which is out of
    // range. Parameters left without a value keep an earlier binding or count as NULL.
    for (int i = 0; i < values.size(); ++i)
        if (auto bound = bindVar (i + 1, values.getReference (i)); bound.failed())
            return bound;
    return juce::Result::ok();
}

// Guards the column reads, because SQLite leaves the result for a bad index undefined. It checks
// the index only, not whether a row is at hand.
bool MinSQL::Statement::hasColumn (int index) const
{
    return stmt != nullptr && index >= 0 && index < sqlite3_column_count (stmt);
}

int MinSQL::Statement::columnCount() const
{
    return stmt == nullptr ? 0 : sqlite3_column_count (stmt);
}

juce::String MinSQL::Statement::columnName (int index) const
{
    if (! hasColumn (index))
        return {};
    const char* name = sqlite3_column_name (stmt, index);
    return name == nullptr ? juce::String() : juce::String::fromUTF8 (name);
}

int MinSQL::Statement::columnType (int index) const
{
    return hasColumn (index) ? sqlite3_column_type (stmt, index) : SQLITE_NULL;
}

int MinSQL::Statement::columnInt (int index) const
{
    // SQLite keeps just the low 32 bits, so a stored 4294967297 reads as 1; use columnInt64 for
    // row ids and other large values.
    return hasColumn (index) ? sqlite3_column_int (stmt, index) : 0;
}

int64_t MinSQL::Statement::columnInt64 (int index) const
{
    return hasColumn (index) ? sqlite3_column_int64 (stmt, index) : 0;
}

double MinSQL::Statement::columnDouble (int index) const
{
    return hasColumn (index) ? sqlite3_column_double (stmt, index) : 0.0;
}

std::string MinSQL::Statement::columnText (int index) const
{
    if (! hasColumn (index))
        return {};
    // The text must be fetched before its size: this call may convert the value to UTF-8, and the
    // byte count then refers to the converted form.
    const auto* text = sqlite3_column_text (stmt, index);
    const int bytes = sqlite3_column_bytes (stmt, index);
    if (text == nullptr || bytes <= 0)
        return {};
    return std::string (reinterpret_cast<const char*> (text), static_cast<size_t> (bytes));
}

juce::String MinSQL::Statement::columnTextAsString (int index) const
{
    const auto text = columnText (index);
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

juce::MemoryBlock MinSQL::Statement::columnBlob (int index) const
{
    if (! hasColumn (index))
        return {};
    // SQLite gives null for a zero-length blob too, so an empty blob and NULL both return an empty
    // block; columnType tells them apart.
    const void* data = sqlite3_column_blob (stmt, index);
    const int bytes = sqlite3_column_bytes (stmt, index);
    if (data == nullptr || bytes <= 0)
        return {};
    // The block copies the bytes, as SQLite's pointer does not outlast the next step, reset or
    // finalise.
    return juce::MemoryBlock (data, static_cast<size_t> (bytes));
}

juce::String MinSQL::Statement::columnAsString (int index) const
{
    // The type is asked for before the value is read, because a converting read can leave the
    // reported type undefined.
    switch (columnType (index))
    {
        case SQLITE_INTEGER: return juce::String (columnInt64 (index));
        case SQLITE_FLOAT:   return juce::String (columnDouble (index));
        case SQLITE_TEXT:    return columnTextAsString (index);
        case SQLITE_NULL:    return {};
        default:
        {
            const auto blob = columnBlob (index);
            return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()), static_cast<int> (blob.getSize()));
        }
    }
}

juce::var MinSQL::Statement::columnAsVar (int index) const
{
    switch (columnType (index))
    {
        // The cast picks var's 64-bit constructor; where int64_t is a long, the call would
        // otherwise be ambiguous.
        case SQLITE_INTEGER: return juce::var (static_cast<juce::int64> (columnInt64 (index)));
        case SQLITE_FLOAT:   return juce::var (columnDouble (index));
        case SQLITE_TEXT:    return juce::var (columnTextAsString (index));
        case SQLITE_NULL:    return {};
        default:             return juce::var (columnBlob (index));
    }
}

juce::StringPairArray MinSQL::Statement::firstRowAsPairs()
{
    // Keys ignore case, so columns named "id" and "ID" share one entry, and the later column's
    // value wins.
    juce::StringPairArray pairs (true);
    // The reset rewinds the statement, so the first row is returned even if others were already
    // read. The statement is left on that row, and the next step goes on to the second.
    if (reset().wasOk() && step() == 1)
        for (int i = 0; i < columnCount(); ++i)
            pairs.set (columnName (i), columnAsString (i));
    return pairs;
}
