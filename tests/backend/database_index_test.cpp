/*
 * Checks the field index that the document store keeps beside its documents table. It covers the
 * entries written for each set, update and delete within a collection, and how a file without the
 * index is indexed once when it opens. Such a file is refused and left byte for byte unchanged
 * when one of its documents can't be decoded. Indexed equality and array-contains lookups must
 * keep the query's rules for numbers and types. RawDatabase opens a second SQLite connection to
 * the same file, so the tests can read field_index, user_version and documents directly, or write
 * an old-layout file before the store opens it.
 */
#include "database_testsupport.h"

#include <QFile>
#include <cmath>
#include <limits>
#include <sqlite3.h>
#include <value/messagecodec.h>

using namespace qv::backend;
using namespace qv::backend::testing;
using qv::MessageCodec;
using qv::Timestamp;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;

namespace {

// Returns the whole file, or an empty array when it can't be opened.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A second, plain connection to the database file, to look at what the store keeps.
class RawDatabase
{
public:
    explicit RawDatabase(const QString &file)
    {
        // SQLITE_OPEN_CREATE lets the old-layout tests create the file before the store has ever
        // opened it.
        sqlite3_open_v2(file.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The store's own connection may hold a lock on the same file. Waiting up to 5000 ms lets
        // these statements wait instead of returning SQLITE_BUSY at once.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~RawDatabase() { sqlite3_close(m_db); }

    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == 0; }

    // Returns the first column of the first row as an integer, or -1 when no row comes back. That
    // includes a statement that failed to prepare, because stepping a null statement does not
    // yield a row.
    qint64 number(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        const qint64 result =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return result;
    }

    // The fields that have index entries for the document, as "field/kind", in order.
    QStringList entries(const QString &collection, const QString &id)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db,
                           "SELECT field, kind FROM field_index WHERE collection = ?1 AND "
                           "doc_id = ?2 ORDER BY field, kind, value",
                           -1, &statement, nullptr);
        // The UTF-8 copies live until the end of the method, and SQLITE_TRANSIENT makes SQLite
        // take its own copy at bind time in any case.
        const QByteArray c = collection.toUtf8();
        const QByteArray i = id.toUtf8();
        sqlite3_bind_text(statement, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, i.constData(), int(i.size()), SQLITE_TRANSIENT);
        QStringList result;
        // Each row becomes field/kind with kind as an integer, such as owner/0. There is one row
        // per stored entry, so repeated entries for the same field show up as repeated strings.
        while (sqlite3_step(statement) == SQLITE_ROW)
            result.append(QString::fromUtf8(
                              reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))) +
                          QLatin1Char('/') + QString::number(sqlite3_column_int(statement, 1)));
        sqlite3_finalize(statement);
        return result;
    }

    // Writes a row straight into documents without going through the store, so no index entries
    // are made for it.
    void insertDocument(const char *collection, const char *id, const QByteArray &data)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO documents (collection, id, data) VALUES (?1, ?2, ?3)",
                           -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, collection, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(statement, 3, data.constData(), int(data.size()), SQLITE_TRANSIENT);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    }

private:
    // Opened in the constructor and closed in the destructor.
    sqlite3 *m_db = nullptr;
};

// The table of a database file written before the index existed.
const char *const oldSchema = "PRAGMA journal_mode=WAL;"
                              "CREATE TABLE documents (collection TEXT NOT NULL, id TEXT NOT NULL,"
                              " data BLOB NOT NULL, PRIMARY KEY (collection, id)) WITHOUT ROWID";

class FieldIndexTest : public StoreTest
{
protected:
    // Goes through the store's query path, so the index and the store's equality rules decide the
    // result.
    QStringList equalIds(const QString &collection, const QString &field, const Value &value)
    {
        return ids(m_store->query(DocumentQuery(collection).whereEqualTo(field, value)));
    }
};

} // namespace

TEST_F(FieldIndexTest, EntriesFollowSetUpdateDeleteAndStayPerCollection)
{
    RawDatabase raw(DocumentStore::fileName(m_dir.path()));
    const QString cases = QStringLiteral("cases");
    const QString owner = QStringLiteral("owner");
    // c1 holds a scalar, a list with a repeated element and a nested list, and a map whose inner
    // field has the same name as a top-level one.
    m_store->set(QStringLiteral("cases/c1"),
                 {{owner, "u1"},
                  {QStringLiteral("people"), ValueList{"u1", "u2", "u1", ValueList{"u3"}}},
                  {QStringLiteral("meta"), ValueMap{{owner, "u9"}}}});
    // A subcollection document with the same id and field as its parent shows that entries are
    // keyed by the full collection path.
    m_store->set(QStringLiteral("cases/c1/notes/c1"), {{owner, "u1"}});
    m_store->set(QStringLiteral("cases/c2"), {{owner, "u2"}});
    // Lists give one entry per distinct scalar element, maps and nested lists none.
    EXPECT_EQ(raw.entries(cases, QStringLiteral("c1")),
              (QStringList{QStringLiteral("owner/0"), QStringLiteral("people/1"),
                           QStringLiteral("people/1")}));
    EXPECT_EQ(equalIds(cases, owner, "u1"), QStringList{QStringLiteral("c1")});
    EXPECT_EQ(equalIds(QStringLiteral("cases/c1/notes"), owner, "u1"),
              QStringList{QStringLiteral("c1")});

    // The update replaces owner and adds n while people stays. Afterwards both c1 and c2 have
    // owner u2.
    m_store->update(QStringLiteral("cases/c1"), {{owner, "u2"}, {QStringLiteral("n"), 3}});
    EXPECT_TRUE(equalIds(cases, owner, "u1").isEmpty());
    EXPECT_EQ(equalIds(cases, owner, "u2"),
              (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
    // n was written as the integer 3 and is found with the double 3.0.
    EXPECT_EQ(equalIds(cases, QStringLiteral("n"), 3.0), QStringList{QStringLiteral("c1")});
    EXPECT_EQ(ids(m_store->query(
                  DocumentQuery(cases).whereArrayContains(QStringLiteral("people"), "u2"))),
              QStringList{QStringLiteral("c1")});

    // A whole write drops the entries of the fields it leaves out.
    m_store->set(QStringLiteral("cases/c1"), {{QStringLiteral("n"), 4}});
    // Only n is left for c1, so its owner and people entries are gone, while c2's owner entry is
    // untouched.
    EXPECT_EQ(raw.entries(cases, QStringLiteral("c1")), QStringList{QStringLiteral("n/0")});
    EXPECT_EQ(equalIds(cases, owner, "u2"), QStringList{QStringLiteral("c2")});
    EXPECT_TRUE(
        ids(m_store->query(DocumentQuery(cases).whereArrayContains(QStringLiteral("people"), "u2")))
            .isEmpty());

    // Deleting a document removes its entries, not those of its subcollections.
    m_store->remove(QStringLiteral("cases/c1"));
    EXPECT_TRUE(raw.entries(cases, QStringLiteral("c1")).isEmpty());
    EXPECT_TRUE(equalIds(cases, QStringLiteral("n"), 4).isEmpty());
    // The note under cases/c1/notes keeps its owner entry after its parent is removed.
    EXPECT_EQ(raw.entries(QStringLiteral("cases/c1/notes"), QStringLiteral("c1")),
              QStringList{QStringLiteral("owner/0")});

    // A failed update leaves the entries as they were.
    m_store->failNext(Operation::Update, QStringLiteral("cases/c2"), QStringLiteral("internal"));
    // failNext makes the next update of cases/c2 throw DatabaseError with the code internal.
    EXPECT_THROW(m_store->update(QStringLiteral("cases/c2"), {{owner, "u7"}}), DatabaseError);
    EXPECT_EQ(equalIds(cases, owner, "u2"), QStringList{QStringLiteral("c2")});
    // Two rows in all: c2's owner entry and the owner entry of the note under cases/c1/notes.
    EXPECT_EQ(raw.number("SELECT count(*) FROM field_index"), 2);
}

TEST_F(FieldIndexTest, FileWithoutIndexIsIndexedOnceAtOpenWithItsDataIntact)
{
    // The fixture's store is closed first, and this test uses a folder of its own.
    m_store.reset();
    QTemporaryDir folder;
    const QString file = DocumentStore::fileName(folder.path());
    // The string, the double, the list holding a string and an integer, and the map cover each
    // kind of field. The map gets no entry.
    const ValueMap first{{QStringLiteral("caseId"), "k1"},
                         {QStringLiteral("n"), 1.0},
                         {QStringLiteral("tags"), ValueList{"a", 2}},
                         {QStringLiteral("nested"), ValueMap{{QStringLiteral("x"), 1}}}};
    const ValueMap second{{QStringLiteral("caseId"), "k2"}, {QStringLiteral("n"), 1}};
    const ValueMap third{{QStringLiteral("caseId"), "k1"}};
    {
        // The raw connection closes at the end of the block, before the store opens the file.
        RawDatabase raw(file);
        ASSERT_TRUE(raw.exec(oldSchema));
        // Documents are encoded with MessageCodec, in the form the store reads back with get.
        raw.insertDocument("versions", "v2", MessageCodec::encode(Value(second)));
        raw.insertDocument("versions", "v1", MessageCodec::encode(Value(first)));
        raw.insertDocument("cases/k1/notes", "v3", MessageCodec::encode(Value(third)));
    }

    // Opening finds no index and builds it from the stored documents before returning. The queries
    // below depend on that.
    m_store = DocumentStore::open(folder.path());
    const QString versions = QStringLiteral("versions");
    EXPECT_EQ(m_store->get(QStringLiteral("versions/v1")).data, first);
    EXPECT_EQ(m_store->get(QStringLiteral("versions/v2")).data, second);
    EXPECT_EQ(equalIds(versions, QStringLiteral("caseId"), "k1"),
              QStringList{QStringLiteral("v1")});
    // The integer 1 stored in v2 and the double 1.0 stored in v1 both match.
    EXPECT_EQ(equalIds(versions, QStringLiteral("n"), 1),
              (QStringList{QStringLiteral("v1"), QStringLiteral("v2")}));
    EXPECT_EQ(ids(m_store->query(
                  DocumentQuery(versions).whereArrayContains(QStringLiteral("tags"), 2.0))),
              QStringList{QStringLiteral("v1")});
    EXPECT_EQ(equalIds(QStringLiteral("cases/k1/notes"), QStringLiteral("caseId"), "k1"),
              QStringList{QStringLiteral("v3")});
    m_store.reset();

    RawDatabase raw(file);
    // A user_version of 1 marks the built index, where the old-layout file had 0.
    EXPECT_EQ(raw.number("PRAGMA user_version"), 1);
    // Seven entries: v1 has caseId, n, tags a and tags 2 (the nested map gives none), v2 has
    // caseId and n, and v3 has caseId.
    EXPECT_EQ(raw.number("SELECT count(*) FROM field_index"), 7);
    EXPECT_EQ(raw.number("SELECT count(*) FROM documents"), 3);
    // Opening again finds the index built and builds nothing twice.
    m_store = DocumentStore::open(folder.path());
    EXPECT_EQ(raw.number("SELECT count(*) FROM field_index"), 7);
}

TEST_F(FieldIndexTest, FileWithoutIndexHoldingAnUnreadableDocumentIsRefusedUnchanged)
{
    m_store.reset();
    QTemporaryDir folder;
    const QString file = DocumentStore::fileName(folder.path());
    {
        RawDatabase raw(file);
        ASSERT_TRUE(raw.exec(oldSchema));
        raw.insertDocument("cases", "good",
                           MessageCodec::encode(Value(ValueMap{{QStringLiteral("a"), 1}})));
        // A blob that MessageCodec can't decode, stored before any index exists.
        raw.insertDocument("cases", "bad", QByteArray("\x7f\x01garbage", 9));
    }
    // A byte copy taken before the open shows that the refused open wrote nothing to the file.
    const QByteArray before = readFile(file);
    try {
        DocumentStore::open(folder.path());
        ADD_FAILURE() << "the file was accepted";
    } catch (const DatabaseError &error) {
        // The code is data-loss, and the message names both the file and the failing document as
        // collection/id.
        EXPECT_EQ(error.code(), QStringLiteral("data-loss"));
        EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("cases/bad")))
            << error.message().toStdString();
    }
    EXPECT_EQ(readFile(file), before);
    RawDatabase raw(file);
    // user_version is still 0 and both rows are still present.
    EXPECT_EQ(raw.number("PRAGMA user_version"), 0);
    EXPECT_EQ(raw.number("SELECT count(*) FROM documents"), 2);
}

TEST_F(FieldIndexTest, LookupsKeepTheQueryEqualityOfNumbersAndTypes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const qint64 maxInt = std::numeric_limits<qint64>::max();
    const qint64 minInt = std::numeric_limits<qint64>::min();
    // 2^63 is exactly a double but one past the largest qint64, so it must not meet maxInt, even
    // though maxInt converted to a double rounds to it.
    const double twoTo63 = 9223372036854775808.0;
    // Above 2^53, doubles skip odd integers, so (2^53)+1 converted to a double becomes 2^53. The
    // lookup must still keep the two apart.
    const double twoTo53 = 9007199254740992.0;
    const QString longText = QString(100, QLatin1Char('a'));
    const struct
    {
        const char *id;
        Value value;
    } stored[] = {
        {"int1", 1},
        {"double1", 1.0},
        {"text1", "1"},
        {"bytes1", QByteArray("1")},
        {"true", true},
        {"time1", Timestamp(1)},
        {"null", nullptr},
        {"int0", 0},
        {"minus0", -0.0},
        {"half", 0.5},
        {"nan", nan},
        {"otherNan", -std::numeric_limits<double>::signaling_NaN()},
        {"inf", infinity},
        {"minusInf", -infinity},
        {"maxInt", maxInt},
        {"twoTo63", twoTo63},
        {"minInt", minInt},
        {"minIntDouble", -twoTo63},
        {"twoTo53plus1", (qint64(1) << 53) + 1},
        {"twoTo53", twoTo53},
        {"longA", QString(longText + QLatin1Char('1'))},
        {"longB", QString(longText + QLatin1Char('2'))},
        {"map", ValueMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), "x"}}},
    };
    // Each value goes into v and, as the sole element, into list, so equality and array-contains
    // are checked against the same stored values.
    for (const auto &s : stored)
        m_store->set(
            QStringLiteral("values/") + QLatin1String(s.id),
            {{QStringLiteral("v"), s.value}, {QStringLiteral("list"), ValueList{s.value}}});

    // Each operand must find exactly the listed ids through both lookups. Cases that should match:
    // integer and double compare equal, 0 meets -0.0, any NaN meets any NaN, and minInt meets
    // -2^63, which is exactly representable. Cases that must stay apart: text, bytes, bools and
    // timestamps stay distinct from numbers and from each other, and a map matches whatever its
    // key order and integer or double form. longText is a prefix of both long values yet matches
    // neither.
    const struct
    {
        const char *name;
        Value operand;
        std::vector<const char *> expected;
    } table[] = {
        {"integer meets the equal double", 1, {"double1", "int1"}},
        {"double meets the equal integer", 1.0, {"double1", "int1"}},
        {"text is no number", "1", {"text1"}},
        {"bytes are no text", QByteArray("1"), {"bytes1"}},
        {"truth value is no integer", true, {"true"}},
        {"timestamp is no integer", Timestamp(1), {"time1"}},
        {"null", nullptr, {"null"}},
        {"zero meets minus zero", 0, {"int0", "minus0"}},
        {"minus zero meets zero", -0.0, {"int0", "minus0"}},
        {"fraction", 0.5, {"half"}},
        {"every NaN meets every NaN", nan, {"nan", "otherNan"}},
        {"infinity", infinity, {"inf"}},
        {"minus infinity", -infinity, {"minusInf"}},
        {"largest integer is not two to the 63", maxInt, {"maxInt"}},
        {"two to the 63 is no integer", twoTo63, {"twoTo63"}},
        {"smallest integer meets its double", minInt, {"minInt", "minIntDouble"}},
        {"integers beyond double precision stay apart", (qint64(1) << 53) + 1, {"twoTo53plus1"}},
        {"double next to them", twoTo53, {"twoTo53"}},
        {"long texts with one prefix stay apart", QString(longText + QLatin1Char('2')), {"longB"}},
        {"long text matching none", longText, {}},
        {"map regardless of key order",
         ValueMap{{QStringLiteral("b"), "x"}, {QStringLiteral("a"), 1.0}},
         {"map"}},
        {"integer matching none", 2, {}},
    };
    const QString values = QStringLiteral("values");
    for (const auto &c : table) {
        QStringList expected;
        for (const char *id : c.expected)
            expected.append(QLatin1String(id));
        // Expected ids are sorted to line up with the order of the ids the query returns.
        expected.sort();
        EXPECT_EQ(equalIds(values, QStringLiteral("v"), c.operand), expected) << c.name;
        EXPECT_EQ(ids(m_store->query(
                      DocumentQuery(values).whereArrayContains(QStringLiteral("list"), c.operand))),
                  expected)
            << c.name << " (array-contains)";
    }
}
