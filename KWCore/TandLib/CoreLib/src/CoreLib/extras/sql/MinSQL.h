#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

/** A minimal wrapper over one SQLite 3 database: open and close a file, prepare one statement at a time,
    bind parameters, step through rows and read columns, and a few one-call helpers. Every fallible call
    returns a juce::Result whose failure message is SQLite's English text for the result code (for
    example "database is locked"); lastErrorMessage gives SQLite's detail.

    Outside text (names, values typed by a user, file contents) is only ever bound as a parameter
    (Statement::bind..., or the helpers that take an array of values), never pasted into SQL text. A
    statement text holding a semicolon is refused.

    Threads: a connection and its statements are used from one thread at a time. No busy time-out is
    set: a database locked by another connection fails at once with "database is locked".
    @see MinSQL::Statement */
class MinSQL
{
public:
    MinSQL() = default;
    /** Closes; a failure there is written to the framework log. */
    ~MinSQL();

    MinSQL (const MinSQL&) = delete;
    MinSQL& operator= (const MinSQL&) = delete;

    /** Closes the current connection first (a failure there is returned and nothing is opened), then
        opens the file, creating it when missing. A file that is not a database opens, and fails at the
        first statement with "file is not a database". */
    juce::Result open (const juce::String& path);

    /** Drops the connection. Statements still prepared keep it alive until they are finalised; then
        SQLite closes it, with its file. */
    juce::Result close();

    bool isOpen() const noexcept { return db != nullptr; }
    int64_t lastInsertRowId() const noexcept;

    /** SQLite's detail of the last failure on this connection (for example near "SELEC": syntax error). */
    juce::String lastErrorMessage() const;

    class Statement;

    /** Prepares and takes one step: 0 finished, 1 a row was produced, -1 an error (or nothing to run). */
    int execute (const juce::String& sql);
    /** The same, with args bound to parameters 1, 2, … first; a failed bind gives -1 and nothing runs. */
    int execute (const juce::String& sql, const juce::Array<juce::var>& args);

    /** Runs a query: the column names are cleared and refilled, and each row is appended to rows (rows are
        not cleared) as texts. Fails with the preparation's error, or with the error of the step that ended
        the rows (the rows read before it stay appended). */
    juce::Result queryStrings (const juce::String& sql, juce::StringArray& columnNames, juce::Array<juce::StringArray>& rows);
    juce::Result queryStrings (const juce::String& sql, const juce::Array<juce::var>& args, juce::StringArray& columnNames,
                               juce::Array<juce::StringArray>& rows);

    /** The same, each row appended as an array of values (see Statement::columnAsVar). */
    juce::Result queryValues (const juce::String& sql, juce::StringArray& columnNames, juce::Array<juce::var>& rows);
    juce::Result queryValues (const juce::String& sql, const juce::Array<juce::var>& args, juce::StringArray& columnNames,
                              juce::Array<juce::var>& rows);

    /** The number of tables; 0 when the query cannot be prepared. */
    int tableCount();

private:
    sqlite3* db = nullptr;
};

/** One prepared statement of a MinSQL connection. Finalise it (or let it go) before dropping the
    connection. Threads: as its connection. */
class MinSQL::Statement
{
public:
    Statement() = default;
    /** Resets and finalises, results ignored. */
    ~Statement();

    Statement (const Statement&) = delete;
    Statement& operator= (const Statement&) = delete;

    /** Prepares one statement, finalising the one held before. Text holding a semicolon fails with
        "MinSQL: only single sql commands per call are supported."; empty or comment-only text succeeds
        without a statement (isPrepared stays false). */
    juce::Result prepare (MinSQL& connection, const juce::String& sql);

    bool isPrepared() const noexcept { return stmt != nullptr; }
    juce::Result reset();
    juce::Result finalise();

    /** 1 a row is available, 0 the statement has finished, -1 an error (lastStepResult tells which). */
    int step();
    /** The error of the last step, or success. */
    juce::Result lastStepResult() const;

    /** Steps and calls onRow for each row. An empty onRow with a row to deliver throws
        std::bad_function_call. */
    void stepAll (const std::function<void()>& onRow);

    // Parameters are numbered from 1, as in SQLite. Without a prepared statement every bind fails with
    // "bad parameter or other API misuse"; an index out of range with "column index out of range".
    juce::Result bindInt (int index, int value);
    juce::Result bindInt64 (int index, int64_t value);
    juce::Result bindFloat (int index, float value);
    juce::Result bindDouble (int index, double value);
    juce::Result bindText (int index, const juce::String& value);
    juce::Result bindNull (int index);
    juce::Result bindBlob (int index, const void* data, size_t size);
    juce::Result bindBlob (int index, const juce::MemoryBlock& data);
    /** void -> NULL, bool -> 0 or 1, int and int64 -> integer, double -> float, string -> text, binary
        data -> blob; anything else fails with "MinSQL: cannot bind a value of this type" and binds
        nothing. */
    juce::Result bindVar (int index, const juce::var& value);
    /** Binds values[i] to parameter i + 1, stopping at the first failure. */
    juce::Result bindAll (const juce::Array<juce::var>& values);

    // Columns are numbered from 0. Without a row, or with an index out of range, reads give 0, an empty
    // text or a void value.
    int columnCount() const;
    juce::String columnName (int index) const;
    /** 1 integer, 2 float, 3 text, 4 blob, 5 null. */
    int columnType (int index) const;
    int columnInt (int index) const;
    int64_t columnInt64 (int index) const;
    double columnDouble (int index) const;
    std::string columnText (int index) const;
    juce::String columnTextAsString (int index) const;
    juce::MemoryBlock columnBlob (int index) const;
    /** integer -> decimal text, float -> juce::String (double), text -> itself, null -> empty, blob ->
        its bytes read as UTF-8. */
    juce::String columnAsString (int index) const;
    /** integer -> int64, float -> double, text -> string, null -> void, blob -> binary data. */
    juce::var columnAsVar (int index) const;

    /** Resets and, when the next step yields a row, gives each column's name and text. */
    juce::StringPairArray firstRowAsPairs();

private:
    bool hasColumn (int index) const;

    sqlite3_stmt* stmt = nullptr;
    int lastStepCode = 0;
};
