/*
 * Tests a small SQLite wrapper against real database files in a temporary folder. The fixture
 * opens a database with one table t, and the tests prepare, bind, step and read statements or use
 * the helpers that do this in one call. Stepping gives 1 for a row, 0 for the end and -1 for an
 * error, and execute answers in the same way. Error texts are compared literally: results carry
 * SQLite's general text for a code, while lastErrorMessage gives the detail. Later tests cover
 * locking, type mapping, unusual files and closing with an unfinished statement.
 */
#include <CoreLib/extras/sql/MinSQL.h>

#include <TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace
{
namespace fs = std::filesystem;

// Treats the path's bytes as UTF-8, which keeps non-ASCII file names intact on their way into a
// juce::String.
juce::String pathText (const fs::path& p) { return juce::String::fromUTF8 (p.string().c_str()); }

// The descriptors of this process that are open on `file`.
int descriptorsOpenOn (const fs::path& file)
{
    // The links in /proc name resolved paths, so the file's own path is resolved before comparing.
    // canonical throws when the file does not exist, so call this only while it does.
    const auto target = fs::canonical (file);
    int count = 0;
    for (const auto& entry : fs::directory_iterator ("/proc/self/fd"))
    {
        // A descriptor can vanish between listing and reading. The error code turns that into a
        // skipped entry where the other overload would throw.
        std::error_code error;
        const auto link = fs::read_symlink (entry.path(), error);
        if (! error && link == target)
            ++count;
    }
    return count;
}

// A new instance, with its own folder and database, is made for each TEST_F, so rows never carry
// over from one test to another.
class MinSQLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on an
        // open database and table t.
        ASSERT_TRUE (db.open (pathText (file)).wasOk());
        ASSERT_EQ (db.execute ("CREATE TABLE t (a, b)"), 0);
    }

    // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    int64_t rowCount()
    {
        MinSQL::Statement count;
        EXPECT_TRUE (count.prepare (db, "SELECT count(*) FROM t").wasOk());
        EXPECT_EQ (count.step(), 1);
        return count.columnInt64 (0);
    }

    // The order of these members matters: file is built from dir, and db is destroyed before dir.
    kwtest::TempDir dir { "minsql" };
    fs::path file = dir / "test.db";
    MinSQL db;
};

TEST_F (MinSQLTest, EdgeCases)
{
    // The checks capture nothing and get their database as an argument. The loop below gives each
    // a new one that holds only an empty table t.
    const struct
    {
        const char* name;
        std::function<void (MinSQL&)> check;
    } cases[] = {
        { "a trailing semicolon is refused, the same text without it runs", [] (MinSQL& db) {
              MinSQL::Statement s;
              EXPECT_EQ (s.prepare (db, "SELECT 1;").getErrorMessage(), "MinSQL: only single sql commands per call are supported.");
              EXPECT_FALSE (s.isPrepared());
              // The refused text leaves the Statement usable: the same object can be prepared
              // again.
              EXPECT_TRUE (s.prepare (db, "SELECT 1").wasOk());
              EXPECT_EQ (s.step(), 1);
          } },
        { "a semicolon inside a string literal is refused too", [] (MinSQL& db) {
              MinSQL::Statement s;
              // The rule goes by the character and not by SQL syntax, so a text containing a
              // semicolon has to be passed as a bound parameter.
              EXPECT_EQ (s.prepare (db, "SELECT ';'").getErrorMessage(), "MinSQL: only single sql commands per call are supported.");
          } },
        { "execute gives 0 for an insert, 1 for rows, -1 for invalid SQL", [] (MinSQL& db) {
              EXPECT_EQ (db.execute ("INSERT INTO t VALUES (1, 2)"), 0);
              EXPECT_EQ (db.execute ("SELECT * FROM t"), 1);
              EXPECT_EQ (db.execute ("SELEC 1"), -1);
              // Well-formed SQL that names an unknown table fails like a syntax error, with -1 and
              // not with 0 for no rows.
              EXPECT_EQ (db.execute ("SELECT * FROM missing"), -1);
          } },
        { "invalid SQL: SQLite's text for the code, and its detail", [] (MinSQL& db) {
              MinSQL::Statement s;
              EXPECT_EQ (s.prepare (db, "SELEC 1").getErrorMessage(), "SQL logic error");
              EXPECT_EQ (db.lastErrorMessage(), "near \"SELEC\": syntax error");
          } },
        { "table count", [] (MinSQL& db) {
              // Starts at 1 because the loop below creates t before it calls the check.
              EXPECT_EQ (db.tableCount(), 1);
              EXPECT_EQ (db.execute ("CREATE TABLE u (x)"), 0);
              EXPECT_EQ (db.tableCount(), 2);
          } },
        { "queryStrings appends rows and replaces the column names", [] (MinSQL& db) {
              EXPECT_EQ (db.execute ("INSERT INTO t VALUES (1, 'x')"), 0);
              // Both outputs start with content to show the difference: "old" must disappear,
              // while the "kept" row must stay in front of the new one.
              juce::StringArray names { "old" };
              juce::Array<juce::StringArray> rows { juce::StringArray { "kept" } };
              EXPECT_TRUE (db.queryStrings ("SELECT a, b FROM t", names, rows).wasOk());
              EXPECT_EQ (names, (juce::StringArray { "a", "b" }));
              ASSERT_EQ (rows.size(), 2);
              EXPECT_EQ (rows[0], juce::StringArray { "kept" });
              EXPECT_EQ (rows[1], (juce::StringArray { "1", "x" }));
          } },
        { "NULL reads as an empty text and a void value", [] (MinSQL& db) {
              MinSQL::Statement s;
              ASSERT_TRUE (s.prepare (db, "SELECT NULL").wasOk());
              ASSERT_EQ (s.step(), 1);
              EXPECT_EQ (s.columnAsString (0), "");
              EXPECT_TRUE (s.columnAsVar (0).isVoid());
              // 5 is SQLite's type code for NULL.
              EXPECT_EQ (s.columnType (0), 5);
          } },
        { "a second prepare finalises the first statement", [] (MinSQL& db) {
              MinSQL::Statement s;
              ASSERT_TRUE (s.prepare (db, "SELECT 1").wasOk());
              ASSERT_TRUE (s.prepare (db, "SELECT 2").wasOk());
              ASSERT_EQ (s.step(), 1);
              // Column value 2 shows that the step ran the second text.
              EXPECT_EQ (s.columnInt (0), 2);
          } },
        { "first row as pairs, keys without regard to case", [] (MinSQL& db) {
              EXPECT_EQ (db.execute ("INSERT INTO t VALUES (7, 'seven')"), 0);
              MinSQL::Statement s;
              ASSERT_TRUE (s.prepare (db, "SELECT a AS Number, b AS Name FROM t").wasOk());
              // Called without a step before it, because it fetches the row itself. The column
              // aliases become the keys.
              const auto pairs = s.firstRowAsPairs();
              EXPECT_EQ (pairs["number"], "7");
              EXPECT_EQ (pairs["NAME"], "seven");
              MinSQL::Statement none;
              ASSERT_TRUE (none.prepare (db, "SELECT a FROM t WHERE a > 100").wasOk());
              // A query without rows gives an empty set of pairs and no error.
              EXPECT_EQ (none.firstRowAsPairs().size(), 0);
          } },
        { "stepAll calls back once per row; an empty callback with a row throws", [] (MinSQL& db) {
              EXPECT_EQ (db.execute ("INSERT INTO t VALUES (1, 1)"), 0);
              EXPECT_EQ (db.execute ("INSERT INTO t VALUES (2, 2)"), 0);
              MinSQL::Statement s;
              ASSERT_TRUE (s.prepare (db, "SELECT a FROM t").wasOk());
              int rows = 0;
              s.stepAll ([&] { ++rows; });
              EXPECT_EQ (rows, 2);
              // stepAll has run to the end, so the statement is rewound for the next call to meet
              // a row again.
              ASSERT_TRUE (s.reset().wasOk());
              // nullptr becomes an empty std::function. It is called once a row arrives, so the
              // table must not be empty here.
              EXPECT_THROW (s.stepAll (nullptr), std::bad_function_call);
          } },
        { "empty or comment-only SQL prepares no statement", [] (MinSQL& db) {
              for (const char* sql : { "", "  ", "-- nothing here" })
              {
                  MinSQL::Statement s;
                  // SQLite reports success for text without a command but creates no statement, so
                  // a caller has to ask isPrepared as well as check the result.
                  EXPECT_TRUE (s.prepare (db, sql).wasOk()) << sql;
                  EXPECT_FALSE (s.isPrepared()) << sql;
              }
          } },
    };
    for (const auto& c : cases)
    {
        // Adds the case name to failures raised inside the check, which has no access to it.
        SCOPED_TRACE (c.name);
        MinSQL fresh;
        // The pointer difference is the index of the case, so the files are case-0.db, case-1.db
        // and so on, and no case sees another's tables.
        const auto caseFile = dir / (std::string ("case-") + std::to_string (&c - cases) + ".db");
        ASSERT_TRUE (fresh.open (pathText (caseFile)).wasOk());
        ASSERT_EQ (fresh.execute ("CREATE TABLE t (a, b)"), 0);
        c.check (fresh);
    }

    MinSQL closed;
    // Closing a database that was never opened counts as success.
    EXPECT_TRUE (closed.close().wasOk());
    EXPECT_FALSE (closed.isOpen());
}

// Another connection holds an exclusive lock: every call fails at once with "database is locked" and
// nothing is written; after its COMMIT the same calls succeed.
TEST_F (MinSQLTest, LockedDatabaseFailsAtOnceAndWritesNothing)
{
    MinSQL::Statement insert;
    // Prepared before the lock is taken, so that the failure below comes from the step and not
    // from preparing.
    ASSERT_TRUE (insert.prepare (db, "INSERT INTO t VALUES (1, 2)").wasOk());

    MinSQL other;
    ASSERT_TRUE (other.open (pathText (file)).wasOk());
    ASSERT_EQ (other.execute ("BEGIN EXCLUSIVE"), 0);

    EXPECT_EQ (insert.step(), -1);
    EXPECT_EQ (insert.lastStepResult().getErrorMessage(), "database is locked");
    // SQLite's reset repeats the error of the step before it. The statement is rewound all the
    // same and is used again further down.
    EXPECT_EQ (insert.reset().getErrorMessage(), "database is locked");
    EXPECT_EQ (db.execute ("INSERT INTO t VALUES (3, 4)"), -1);
    juce::StringArray names;
    juce::Array<juce::StringArray> rows;
    EXPECT_EQ (db.queryStrings ("SELECT * FROM t", names, rows).getErrorMessage(), "database is locked");

    ASSERT_EQ (other.execute ("COMMIT"), 0);
    // Proves that neither failed insert was kept or carried out late once the lock was gone.
    EXPECT_EQ (rowCount(), 0);
    // The same prepared statement works without being prepared anew; the reset above was enough.
    EXPECT_EQ (insert.step(), 0);
    EXPECT_TRUE (insert.reset().wasOk());
    EXPECT_EQ (db.execute ("INSERT INTO t VALUES (3, 4)"), 0);
    EXPECT_TRUE (db.queryStrings ("SELECT * FROM t", names, rows).wasOk());
    // The query appends to rows, so exactly 2 also shows that the failed query had added none.
    EXPECT_EQ (rows.size(), 2);
}

// A step error in the middle of a query is the query's result; the rows before it stay.
TEST_F (MinSQLTest, QueryReportsAStepErrorAfterItsRows)
{
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ (db.execute ("INSERT INTO t VALUES (?, 0)", { i }), 0);
    // Rows 1 and 2 return a. For a = 3 the inner sum is 3 - 3 - 9223372036854775807 - 1, the
    // smallest 64-bit integer, whose absolute value does not fit, so abs fails while the query is
    // running.
    const juce::String sql = "SELECT CASE WHEN a < 3 THEN a ELSE abs(a - a - 9223372036854775807 - 1) END FROM t ";

    juce::StringArray names;
    juce::Array<juce::StringArray> rows;
    const auto strings = db.queryStrings (sql, names, rows);
    EXPECT_EQ (strings.getErrorMessage(), "SQL logic error");
    // The rows for a = 1 and a = 2 were delivered before the error, so a caller must check the
    // result and not just whether rows arrived.
    EXPECT_EQ (rows.size(), 2);
    EXPECT_EQ (db.lastErrorMessage(), "integer overflow");

    juce::Array<juce::var> values;
    EXPECT_EQ (db.queryValues (sql, names, values).getErrorMessage(), "SQL logic error");
    ASSERT_EQ (values.size(), 2);
    // Integers come back as 64-bit values, so the expected value is built as one.
    EXPECT_EQ (values[1][0], juce::var (juce::int64 { 2 }));
}

TEST_F (MinSQLTest, StrictTablesAndParameterIndexes)
{
    ASSERT_EQ (db.execute ("CREATE TABLE s (i INTEGER) STRICT"), 0);
    MinSQL::Statement insert;
    ASSERT_TRUE (insert.prepare (db, "INSERT INTO s VALUES (?)").wasOk());
    // Binding succeeds because a parameter knows nothing about the column it will go to. The
    // STRICT table checks the type when the statement runs.
    ASSERT_TRUE (insert.bindText (1, "not a number").wasOk());
    EXPECT_EQ (insert.step(), -1);
    // SQLite does not accept bindings on a statement stepped since its last reset, so this call
    // also prepares the ground for the index checks below.
    EXPECT_EQ (insert.reset().getErrorMessage(), "constraint failed");

    // Parameters count from 1 and the statement has one, so 0, 2 and -1 all lie outside.
    for (int index : { 0, 2, -1 })
    {
        EXPECT_EQ (insert.bindInt (index, 1).getErrorMessage(), "column index out of range") << index;
        EXPECT_EQ (insert.bindVar (index, "x").getErrorMessage(), "column index out of range") << index;
    }
}

TEST_F (MinSQLTest, AnUnpreparedStatementFailsAndReadsNothing)
{
    MinSQL::Statement s;
    const juce::String misuse = "bad parameter or other API misuse";
    // A bind reports misuse as a result, while the reads below answer with 0, an empty text or a
    // void value and give no sign of an error.
    EXPECT_EQ (s.bindInt (1, 1).getErrorMessage(), misuse);
    EXPECT_EQ (s.bindInt64 (1, 1).getErrorMessage(), misuse);
    EXPECT_EQ (s.bindDouble (1, 1.0).getErrorMessage(), misuse);
    EXPECT_EQ (s.bindText (1, "x").getErrorMessage(), misuse);
    EXPECT_EQ (s.bindNull (1).getErrorMessage(), misuse);
    EXPECT_EQ (s.bindBlob (1, juce::MemoryBlock ("x", 1)).getErrorMessage(), misuse);
    EXPECT_EQ (s.step(), -1);
    EXPECT_EQ (s.columnCount(), 0);
    EXPECT_EQ (s.columnName (0), "");
    EXPECT_EQ (s.columnInt (0), 0);
    EXPECT_EQ (s.columnText (0), "");
    EXPECT_TRUE (s.columnAsVar (0).isVoid());
    // With no statement there is nothing to rewind or release, and both calls count as success.
    EXPECT_TRUE (s.reset().wasOk());
    EXPECT_TRUE (s.finalise().wasOk());

    MinSQL closed;
    // A closed database gives the same text as an unprepared statement, so the message alone does
    // not tell the two apart.
    EXPECT_EQ (s.prepare (closed, "SELECT 1").getErrorMessage(), misuse);

    // Reads outside the columns of a prepared statement are guarded the same way.
    ASSERT_TRUE (s.prepare (db, "SELECT 1 AS one").wasOk());
    ASSERT_EQ (s.step(), 1);
    // Columns count from 0, unlike parameters, so index 1 is already past the single column.
    EXPECT_EQ (s.columnName (1), "");
    EXPECT_EQ (s.columnName (-1), "");
    EXPECT_EQ (s.columnInt64 (1), 0);
    EXPECT_TRUE (s.columnBlob (1).isEmpty());
}

// Values map to SQLite's types, round-trip through the table, and read back as texts and values.
TEST_F (MinSQLTest, BoundValuesRoundTripByType)
{
    // The zero byte in the middle shows that the length comes from the byte count and not from a
    // terminator. The array has no terminator of its own, so sizeof is 4.
    const char blobBytes[] = { 'a', '\0', 'b', '\x7f' };
    const juce::MemoryBlock blob (blobBytes, sizeof (blobBytes));
    // Reference-counted by juce::var; the refused array further down takes it over.
    auto* object = new juce::DynamicObject();
    // asVar can differ from bound, because SQLite has one integer type: bool and int are read back
    // as int64. The type numbers are SQLite's: 1 integer, 2 float, 3 text, 4 blob, 5 NULL.
    const struct
    {
        const char* name;
        juce::var bound;
        int type;
        juce::String asString;
        juce::var asVar;
    } cases[] = {
        { "void", juce::var(), 5, "", juce::var() },
        { "bool", juce::var (true), 1, "1", juce::var (juce::int64 { 1 }) },
        { "int", juce::var (-42), 1, "-42", juce::var (juce::int64 { -42 }) },
        { "int64", juce::var (juce::int64 { 1 } << 40), 1, "1099511627776", juce::var (juce::int64 { 1 } << 40) },
        { "double", juce::var (2.5), 2, "2.5", juce::var (2.5) },
        { "text", juce::var (juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9llo"))), 3,
          juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9llo")), juce::var (juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9llo"))) },
        { "injection text", juce::var ("'); DROP TABLE t; --"), 3, "'); DROP TABLE t; --", juce::var ("'); DROP TABLE t; --") },
        { "blob", juce::var (blob), 4, "a", juce::var (blob) },
        { "empty blob", juce::var (juce::MemoryBlock()), 4, "", juce::var (juce::MemoryBlock()) },
    };
    for (const auto& c : cases)
    {
        // Leaves a single row for the SELECT, which has no WHERE and reads only the first row.
        ASSERT_EQ (db.execute ("DELETE FROM t"), 0);
        ASSERT_EQ (db.execute ("INSERT INTO t VALUES (?, 'marker')", { c.bound }), 0) << c.name;
        MinSQL::Statement read;
        ASSERT_TRUE (read.prepare (db, "SELECT a FROM t").wasOk());
        ASSERT_EQ (read.step(), 1) << c.name;
        EXPECT_EQ (read.columnType (0), c.type) << c.name;
        // Read as text, the four-byte blob ends at its zero byte and gives just "a"; columnAsVar
        // returns it whole.
        EXPECT_EQ (read.columnAsString (0), c.asString) << c.name;
        const auto value = read.columnAsVar (0);
        // Compares types too, since an int and an int64 of equal value would pass a plain
        // comparison.
        EXPECT_TRUE (value.equalsWithSameType (c.asVar)) << c.name << ": " << value.toString();
    }
    // The text with DROP TABLE in it was stored as a value and never run, so t is still there.
    EXPECT_EQ (db.tableCount(), 1);

    ASSERT_EQ (db.execute ("INSERT INTO t VALUES (?, ?)", { blob, 1.5f }), 0);
    MinSQL::Statement read;
    // The empty blob from the last case is still in the table, so the length condition picks out
    // the new row.
    ASSERT_TRUE (read.prepare (db, "SELECT a, b FROM t WHERE typeof(a) = 'blob' AND length(a) = 4").wasOk());
    ASSERT_EQ (read.step(), 1);
    EXPECT_EQ (read.columnBlob (0), blob);
    // 1.5 is exact in float and in double, so the widening leaves nothing to round.
    EXPECT_EQ (read.columnDouble (1), 1.5);
    EXPECT_EQ (read.columnName (1), "b");

    // Values that have no SQL type bind nothing; the statement does not run.
    const juce::var refused[] = { juce::var (object), juce::var (juce::Array<juce::var> { 1 }),
                                  juce::var (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var(); })) };
    for (const auto& value : refused)
    {
        MinSQL::Statement s;
        ASSERT_TRUE (s.prepare (db, "INSERT INTO t VALUES (?, 1)").wasOk());
        EXPECT_EQ (s.bindVar (1, value).getErrorMessage(), "MinSQL: cannot bind a value of this type");
        EXPECT_EQ (db.execute ("INSERT INTO t VALUES (?, 1)", { 5, value }), -1);
    }
    // The two rows are the last case's empty blob and the row with 1.5; the refused values added
    // none.
    EXPECT_EQ (rowCount(), 2);
}

TEST_F (MinSQLTest, ParametersOfTheOneCallHelpers)
{
    ASSERT_EQ (db.execute ("INSERT INTO t VALUES (?, ?)", { 1, "one" }), 0);
    ASSERT_EQ (db.execute ("INSERT INTO t VALUES (?, ?)", { 2, "two" }), 0);
    // Row ids of a new table start at 1, so the second insert has id 2.
    EXPECT_EQ (db.lastInsertRowId(), 2);

    juce::StringArray names;
    juce::Array<juce::StringArray> strings;
    EXPECT_TRUE (db.queryStrings ("SELECT b FROM t WHERE a = ?", { 2 }, names, strings).wasOk());
    ASSERT_EQ (strings.size(), 1);
    EXPECT_EQ (strings[0][0], "two");

    juce::Array<juce::var> values;
    // Values are bound in list order, the first to the first question mark. Bound text needs no
    // quotes in the SQL.
    EXPECT_TRUE (db.queryValues ("SELECT a, b FROM t WHERE b = ?", { "one" }, names, values).wasOk());
    ASSERT_EQ (values.size(), 1);
    EXPECT_EQ (values[0][0], juce::var (juce::int64 { 1 }));
    EXPECT_EQ (names, (juce::StringArray { "a", "b" }));

    // One question mark but two values: the second would go to index 2, which does not exist, and
    // the query fails instead of ignoring the extra value.
    EXPECT_EQ (db.queryValues ("SELECT a FROM t WHERE b = ?", { "one", "extra" }, names, values).getErrorMessage(),
               "column index out of range");
}

TEST_F (MinSQLTest, FilesThatAreNoDatabaseAndNonAsciiPaths)
{
    const auto text = dir.write ("notes.db", std::string (4096, 'x'));
    MinSQL notADatabase;
    // Opening succeeds because SQLite does not read the file's header until it needs it. The first
    // prepare does, so a good open is no proof of a usable database.
    ASSERT_TRUE (notADatabase.open (pathText (text)).wasOk());
    MinSQL::Statement s;
    EXPECT_EQ (s.prepare (notADatabase, "SELECT * FROM sqlite_master").getErrorMessage(), "file is not a database");
    // The failed attempt must leave a file that is not a database as it was.
    EXPECT_EQ (kwtest::readFile (text), std::string (4096, 'x'));

    // The name mixes spaces with two-byte and three-byte UTF-8 sequences.
    const auto named = dir / "B\xc3\xa4nke \xe2\x99\xaa \xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.db";
    MinSQL unicode;
    ASSERT_TRUE (unicode.open (pathText (named)).wasOk());
    ASSERT_EQ (unicode.execute ("CREATE TABLE x (y)"), 0);
    ASSERT_TRUE (unicode.close().wasOk());
    // Looks the file up by its original path, which would fail if the name had been changed during
    // conversion.
    EXPECT_TRUE (fs::is_regular_file (named));
    // The same object can be opened again after close, and the count below shows that it found the
    // stored table.
    ASSERT_TRUE (unicode.open (pathText (named)).wasOk());
    EXPECT_EQ (unicode.tableCount(), 1);

    MinSQL inMissingFolder;
    // Opening creates a missing file but not a missing folder.
    EXPECT_EQ (inMissingFolder.open (pathText (dir / "missing" / "x.db")).getErrorMessage(), "unable to open database file");
    EXPECT_FALSE (inMissingFolder.isOpen());
}

// Closing with a stepped statement still open: the file stays open until the statement is finalised, then
// nothing of it is left and another connection can write.
TEST_F (MinSQLTest, CloseWithAnOpenStatementReleasesTheFileAtFinalise)
{
    ASSERT_EQ (db.execute ("INSERT INTO t VALUES (1, 2)"), 0);
    ASSERT_EQ (db.execute ("INSERT INTO t VALUES (3, 4)"), 0);
    MinSQL::Statement open;
    ASSERT_TRUE (open.prepare (db, "SELECT * FROM t").wasOk());
    // One step into two rows leaves the query unfinished, so the statement still holds on to the
    // database.
    ASSERT_EQ (open.step(), 1);

    EXPECT_TRUE (db.close().wasOk());
    EXPECT_FALSE (db.isOpen());
    // At least one and not exactly one, because the number of descriptors SQLite keeps on a file
    // is its own affair.
    EXPECT_GE (descriptorsOpenOn (file), 1);

    EXPECT_TRUE (open.finalise().wasOk());
    EXPECT_EQ (descriptorsOpenOn (file), 0);

    MinSQL other;
    ASSERT_TRUE (other.open (pathText (file)).wasOk());
    // A read lock left behind by the unfinished query would make this insert fail.
    EXPECT_EQ (other.execute ("INSERT INTO t VALUES (5, 6)"), 0);
}
} // namespace
