#include "database_testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sqlite3.h>

using namespace qv::backend;
using namespace qv::backend::testing;
using qv::Timestamp;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;

namespace {

DatabaseError errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DatabaseError &error) {
        return error;
    }
    return DatabaseError(QStringLiteral("none"), QStringLiteral("no error was raised"));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

// Runs sql on the store's file directly, past the store, as damage would.
void execRaw(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char *message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_free(message);
    sqlite3_close(db);
}

int rootPage(const QString &file, const char *table)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &statement,
                       nullptr);
    sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
    const int page = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return page;
}

// The offset of the first byte of the first key of an interior page of an index b-tree (as a
// table without row ids is kept), or -1 when page is no such page.
qsizetype firstKeyByte(const QByteArray &file, int page)
{
    const qsizetype pageSize = (quint8(file[16]) << 8) | quint8(file[17]);
    const qsizetype start = (page - 1) * pageSize;
    const qsizetype header = start + (page == 1 ? 100 : 0);
    if (file.size() < start + pageSize || file[header] != 0x02)
        return -1;
    const qsizetype cell = start + ((quint8(file[header + 12]) << 8) | quint8(file[header + 13]));
    // Left child (4 bytes), payload size (varint), record header: its size first.
    qsizetype at = cell + 4;
    while (quint8(file[at]) & 0x80)
        ++at;
    ++at;
    return at + quint8(file[at]);
}

class DocumentStoreTest : public StoreTest
{};

} // namespace

TEST_F(DocumentStoreTest, ValuesKeepTypesNestingAndKeyOrderAcrossReopen)
{
    const ValueMap nested{{QStringLiteral("z"), 1}, {QStringLiteral("a"), ValueList{2.5, "x"}}};
    const ValueMap data{
        {QStringLiteral("int"), qint64(1)},
        {QStringLiteral("double"), 1.0},
        {QStringLiteral("fraction"), 0.1},
        {QStringLiteral("big"), qint64(1) << 62},
        {QStringLiteral("negative"), -7},
        {QStringLiteral("textTime"), "2024-05-01T12:30:00.000"},
        {QStringLiteral("time"), Timestamp(1714566600123456)},
        {QStringLiteral("yes"), true},
        {QStringLiteral("nothing"), nullptr},
        {QStringLiteral("bytes"), QByteArray("\x00\xff", 2)},
        {QStringLiteral("list"), ValueList{1, "a", ValueList{2.5}, nested}},
        {QStringLiteral("map"), nested},
        {QStringLiteral("emptyList"), ValueList{}},
        {QStringLiteral("emptyMap"), ValueMap{}},
        {QStringLiteral("unicode"), "Grüße 日本 😀"},
    };
    m_store->set(QStringLiteral("records/r1"), data);

    const StoredDocument read = m_store->get(QStringLiteral("records/r1"));
    ASSERT_TRUE(read.exists);
    EXPECT_EQ(read.data, data) << Value(read.data).toDebugString().toStdString();
    EXPECT_EQ(read.data.keys(), data.keys());

    m_store.reset();
    m_store = DocumentStore::open(m_dir.path());
    EXPECT_EQ(m_store->get(QStringLiteral("records/r1")).data, data);
}

TEST_F(DocumentStoreTest, WholeWriteReplacesAndPartialUpdateMerges)
{
    m_store->set(QStringLiteral("users/u1"),
                 {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}});
    m_store->update(QStringLiteral("users/u1"),
                    {{QStringLiteral("new"), Timestamp(5)}, {QStringLiteral("b"), "two"}});
    const ValueMap merged{{QStringLiteral("a"), 1},
                          {QStringLiteral("b"), "two"},
                          {QStringLiteral("c"), 3},
                          {QStringLiteral("new"), Timestamp(5)}};
    EXPECT_EQ(m_store->get(QStringLiteral("users/u1")).data, merged);

    m_store->set(QStringLiteral("users/u1"), {{QStringLiteral("only"), true}});
    EXPECT_EQ(m_store->get(QStringLiteral("users/u1")).data,
              (ValueMap{{QStringLiteral("only"), true}}));
}

TEST_F(DocumentStoreTest, PartialUpdateOfMissingDocumentFailsAndCreatesNothing)
{
    const DatabaseError error = errorOf([&] {
        m_store->update(QStringLiteral("users/ghost"), {{QStringLiteral("a"), 1}});
    });
    EXPECT_EQ(error.code(), QStringLiteral("not-found"));
    EXPECT_EQ(error.message(), QStringLiteral("No document to update: users/ghost"));

    const StoredDocument read = m_store->get(QStringLiteral("users/ghost"));
    EXPECT_FALSE(read.exists);
    EXPECT_EQ(read.id, QStringLiteral("ghost"));
    EXPECT_EQ(read.path, QStringLiteral("users/ghost"));
    EXPECT_TRUE(read.data.isEmpty());
}

TEST_F(DocumentStoreTest, DeleteRemovesOnlyTheDocument)
{
    m_store->set(QStringLiteral("customers/c1"), {{QStringLiteral("email"), "a@b.c"}});
    m_store->set(QStringLiteral("customers/c1/subscriptions/s1"),
                 {{QStringLiteral("status"), "active"}});
    m_store->remove(QStringLiteral("customers/c1"));
    m_store->remove(QStringLiteral("customers/never-there"));

    EXPECT_FALSE(m_store->get(QStringLiteral("customers/c1")).exists);
    EXPECT_TRUE(m_store->get(QStringLiteral("customers/c1/subscriptions/s1")).exists);
}

TEST_F(DocumentStoreTest, SubcollectionsAreSeparateCollections)
{
    m_store->set(QStringLiteral("customers/c1/subscriptions/s1"), {{QStringLiteral("n"), 1}});
    m_store->set(QStringLiteral("customers/c2/subscriptions/s2"), {{QStringLiteral("n"), 2}});
    m_store->set(QStringLiteral("customers/c1/subscriptions/s1/invoices/i1"),
                 {{QStringLiteral("n"), 3}});

    const QueryResult c1 =
        m_store->query(DocumentQuery(QStringLiteral("customers/c1/subscriptions")));
    ASSERT_EQ(ids(c1), QStringList{QStringLiteral("s1")});
    EXPECT_EQ(c1[0].path, QStringLiteral("customers/c1/subscriptions/s1"));
    EXPECT_EQ(ids(m_store->query(
                  DocumentQuery(QStringLiteral("customers/c1/subscriptions/s1/invoices")))),
              QStringList{QStringLiteral("i1")});
    // Documents below a path do not make the documents on the path exist.
    EXPECT_TRUE(m_store->query(DocumentQuery(QStringLiteral("customers"))).isEmpty());
}

TEST_F(DocumentStoreTest, ResultsComeInByteOrderOfTheIds)
{
    // U+FFFD sorts before U+1F600 in UTF-8 bytes but after it in UTF-16 units. The long ids
    // differ only past their first eight bytes, or end where another goes on.
    QStringList written{QStringLiteral("b"), QStringLiteral("aa"), QStringLiteral("Z")};
    written << QStringLiteral("😀") << QStringLiteral("0") << QStringLiteral("\uFFFD");
    written << QStringLiteral("a") << QStringLiteral("é") << QStringLiteral("casefile-b");
    written << QStringLiteral("casefile") << QStringLiteral("casefile-a")
            << QStringLiteral("casefilé");
    // Keys in another order than the ids, so that a look-up of all of them finds the ids out
    // of order.
    ValueList keys;
    for (qsizetype i = 0; i < written.size(); ++i) {
        m_store->set(QStringLiteral("cases/") + written[i], {{QStringLiteral("x"), i % 5}});
        keys.append(i % 5);
    }

    const QStringList expected{
        QStringLiteral("0"),          QStringLiteral("Z"),          QStringLiteral("a"),
        QStringLiteral("aa"),         QStringLiteral("b"),          QStringLiteral("casefile"),
        QStringLiteral("casefile-a"), QStringLiteral("casefile-b"), QStringLiteral("casefilé"),
        QStringLiteral("é"),          QStringLiteral("\uFFFD"),     QStringLiteral("😀")};
    EXPECT_EQ(ids(m_store->query(DocumentQuery(QStringLiteral("cases")))), expected);
    EXPECT_EQ(ids(m_store->query(
                  DocumentQuery(QStringLiteral("cases")).whereIn(QStringLiteral("x"), keys))),
              expected);
    EXPECT_EQ(
        ids(m_store->query(
            DocumentQuery(QStringLiteral("cases")).whereIn(QStringLiteral("x"), keys).setLimit(3))),
        expected.mid(0, 3));
}

TEST_F(DocumentStoreTest, QueriesFilterByTypeAwareConditionsAndLimit)
{
    const auto put = [&](const char *id, const ValueMap &data) {
        m_store->set(QStringLiteral("cases/") + QLatin1String(id), data);
    };
    put("d1", {{QStringLiteral("owner"), "u1"},
               {QStringLiteral("open"), true},
               {QStringLiteral("n"), 1},
               {QStringLiteral("people"), ValueList{"u1", "u2"}}});
    put("d2", {{QStringLiteral("owner"), "u2"},
               {QStringLiteral("open"), false},
               {QStringLiteral("n"), 1.0},
               {QStringLiteral("people"), ValueList{"u2"}}});
    put("d3", {{QStringLiteral("owner"), "u1"},
               {QStringLiteral("open"), true},
               {QStringLiteral("n"), "1"},
               {QStringLiteral("people"), ValueList{"u3", "u1"}}});
    put("d4", {{QStringLiteral("owner"), "U1"},
               {QStringLiteral("open"), 1},
               {QStringLiteral("n"), Timestamp(1)},
               {QStringLiteral("people"), "u1"}});
    put("d5", {{QStringLiteral("open"), nullptr}, {QStringLiteral("n"), 1.5}});
    // The searched pairs only below the top level or under another key.
    put("d6",
        {{QStringLiteral("meta"), ValueMap{{QStringLiteral("owner"), "u1"}}},
         {QStringLiteral("tags"), "u1"},
         {QStringLiteral("other"), ValueList{"u1", ValueMap{{QStringLiteral("open"), true}}}}});
    // A key that is not plain ASCII beside the searched one.
    put("d7", {{QStringLiteral("größe"), "u1"}, {QStringLiteral("owner"), "u9"}});

    struct Case
    {
        const char *name;
        DocumentQuery query;
        QStringList expected;
    };
    const QString cases = QStringLiteral("cases");
    const Case table[] = {
        {"text equality is exact",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("owner"), "u1"),
         {QStringLiteral("d1"), QStringLiteral("d3")}},
        {"truth value is not an integer",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("open"), true),
         {QStringLiteral("d1"), QStringLiteral("d3")}},
        {"false matches only false",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("open"), false),
         {QStringLiteral("d2")}},
        {"integer matches the equal double, not text",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("n"), 1),
         {QStringLiteral("d1"), QStringLiteral("d2")}},
        {"text matches only text",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("n"), "1"),
         {QStringLiteral("d3")}},
        {"timestamp matches only timestamp",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("n"), Timestamp(1)),
         {QStringLiteral("d4")}},
        {"null matches a stored null",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("open"), nullptr),
         {QStringLiteral("d5")}},
        {"array contains, not a plain text field",
         DocumentQuery(cases).whereArrayContains(QStringLiteral("people"), "u1"),
         {QStringLiteral("d1"), QStringLiteral("d3")}},
        {"array contains only in a list under the key",
         DocumentQuery(cases).whereArrayContains(QStringLiteral("tags"), "u1"),
         {}},
        {"array contains in a list holding a map",
         DocumentQuery(cases).whereArrayContains(QStringLiteral("other"), "u1"),
         {QStringLiteral("d6")}},
        {"two conditions",
         DocumentQuery(cases)
             .whereEqualTo(QStringLiteral("open"), true)
             .whereArrayContains(QStringLiteral("people"), "u3"),
         {QStringLiteral("d3")}},
        {"missing field matches nothing",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("absent"), nullptr),
         {}},
        {"limit without conditions",
         DocumentQuery(cases).setLimit(2),
         {QStringLiteral("d1"), QStringLiteral("d2")}},
        {"limit after filtering",
         DocumentQuery(cases).whereArrayContains(QStringLiteral("people"), "u2").setLimit(1),
         {QStringLiteral("d1")}},
        {"limit above the count",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("owner"), "u2").setLimit(5),
         {QStringLiteral("d2")}},
        {"empty collection", DocumentQuery(QStringLiteral("versions")), {}},
        {"in matches any of the values",
         DocumentQuery(cases).whereIn(QStringLiteral("owner"), {"u2", "none", "u1"}),
         {QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3")}},
        {"in compares as equality does",
         DocumentQuery(cases).whereIn(QStringLiteral("n"), {1.0, "1", Timestamp(2)}),
         {QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3")}},
        {"in with another condition and a limit",
         DocumentQuery(cases)
             .whereIn(QStringLiteral("owner"), {"u1", "U1"})
             .whereEqualTo(QStringLiteral("open"), true)
             .setLimit(1),
         {QStringLiteral("d1")}},
        {"in with a list among the values, read without the index",
         DocumentQuery(cases).whereIn(QStringLiteral("people"), {ValueList{"u2"}, "u1"}),
         {QStringLiteral("d2"), QStringLiteral("d4")}},
        {"field beside a key that is not plain ASCII",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("owner"), "u9"),
         {QStringLiteral("d7")}},
        {"key that is not plain ASCII",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("größe"), "u1"),
         {QStringLiteral("d7")}},
    };
    for (const Case &c : table) {
        EXPECT_EQ(ids(m_store->query(c.query)), c.expected) << c.name;
        // Documents passed on as stored are chosen as the decoded ones.
        QStringList encoded;
        m_store->queryEncoded(c.query, [&](QByteArrayView id, QByteArrayView) {
            encoded.append(QString::fromUtf8(id));
        });
        EXPECT_EQ(encoded, c.expected) << c.name;
    }
}

TEST_F(DocumentStoreTest, InvalidPathsDataAndQueriesAreRefused)
{
    struct Case
    {
        const char *name;
        std::function<void(DocumentStore &)> call;
    };
    const Case table[] = {
        {"document path with odd segments",
         [](DocumentStore &s) {
             s.set(QStringLiteral("cases"), {});
         }},
        {"empty segment",
         [](DocumentStore &s) {
             s.get(QStringLiteral("cases//x/y"));
         }},
        {"dot-dot segment",
         [](DocumentStore &s) {
             s.remove(QStringLiteral("cases/.."));
         }},
        {"empty path",
         [](DocumentStore &s) {
             s.get(QString());
         }},
        {"empty field name",
         [](DocumentStore &s) {
             s.set(QStringLiteral("cases/a"), {{QString(), 1}});
         }},
        {"query on a document path",
         [](DocumentStore &s) {
             s.query(DocumentQuery(QStringLiteral("cases/a")));
         }},
        {"negative limit",
         [](DocumentStore &s) {
             s.query(DocumentQuery(QStringLiteral("cases")).setLimit(-1));
         }},
        {"two array-contains conditions",
         [](DocumentStore &s) {
             s.query(DocumentQuery(QStringLiteral("cases"))
                         .whereArrayContains(QStringLiteral("a"), 1)
                         .whereArrayContains(QStringLiteral("b"), 1));
         }},
        {"in without values",
         [](DocumentStore &s) {
             s.query(DocumentQuery(QStringLiteral("cases")).whereIn(QStringLiteral("a"), {}));
         }},
        {"two in conditions",
         [](DocumentStore &s) {
             s.query(DocumentQuery(QStringLiteral("cases"))
                         .whereIn(QStringLiteral("a"), {1})
                         .whereIn(QStringLiteral("b"), {1}));
         }},
        {"live query with an empty field",
         [](DocumentStore &s) {
             s.subscribe(DocumentQuery(QStringLiteral("cases")).whereEqualTo(QString(), 1), {}, {});
         }},
    };
    for (const Case &c : table)
        EXPECT_EQ(errorOf([&] { c.call(*m_store); }).code(), QStringLiteral("invalid-argument"))
            << c.name;
    EXPECT_TRUE(m_store->query(DocumentQuery(QStringLiteral("cases"))).isEmpty());
}

TEST_F(DocumentStoreTest, InWithMoreValuesThanOneStatementTakesKeepsIdOrderAndLimit)
{
    // Ids in the opposite order of their values, so that the slices of values find them out of
    // id order.
    for (int i = 0; i < 5; ++i)
        m_store->set(QStringLiteral("cases/d%1").arg(i),
                     {{QStringLiteral("k"),
                       QStringLiteral("v%1").arg(999 - i * 200, 4, 10, QLatin1Char('0'))}});
    ValueList values;
    for (int i = 0; i < 1200; ++i)
        values.append(QStringLiteral("v%1").arg(i, 4, 10, QLatin1Char('0')));
    const DocumentQuery query =
        DocumentQuery(QStringLiteral("cases")).whereIn(QStringLiteral("k"), values);
    const QStringList all{QStringLiteral("d0"), QStringLiteral("d1"), QStringLiteral("d2"),
                          QStringLiteral("d3"), QStringLiteral("d4")};
    EXPECT_EQ(ids(m_store->query(query)), all);
    EXPECT_EQ(ids(m_store->query(DocumentQuery(query).setLimit(2))), all.mid(0, 2));
}

TEST_F(DocumentStoreTest, GeneratedIdsAreTwentyAlphanumericsAndDistinct)
{
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = DocumentStore::newId();
        ASSERT_EQ(id.size(), 20);
        for (const QChar c : id)
            ASSERT_TRUE(c.isDigit() || (c.toLatin1() >= 'a' && c.toLatin1() <= 'z') ||
                        (c.toLatin1() >= 'A' && c.toLatin1() <= 'Z'))
                << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000);
}

TEST_F(DocumentStoreTest, DamagedFileIsReportedAndLeftUnchanged)
{
    m_store.reset();
    const QByteArray header("SQLite format 3\0", 16);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } table[] = {
        {"text", QByteArray("this is not a database\n").repeated(300)},
        {"header and garbage", header + QByteArray(4080, '\x5a')},
    };
    for (const auto &c : table) {
        QTemporaryDir folder;
        const QString file = DocumentStore::fileName(folder.path());
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.bytes);
        }
        const DatabaseError error = errorOf([&] { DocumentStore::open(folder.path()); });
        EXPECT_EQ(error.code(), QStringLiteral("data-loss")) << c.name;
        EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
        EXPECT_EQ(readFile(file), c.bytes) << c.name;
        EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal"))) << c.name;
    }
}

TEST_F(DocumentStoreTest, DamagedPagesInAValidFileAreFoundAtOpen)
{
    for (int i = 0; i < 200; ++i)
        m_store->set(QStringLiteral("cases/c") + QString::number(i),
                     {{QStringLiteral("text"), QString(200, QLatin1Char('x'))}});
    m_store.reset(); // checkpoints the log into the file
    const QString file = DocumentStore::fileName(m_dir.path());
    QByteArray bytes = readFile(file);
    ASSERT_GT(bytes.size(), 5 * 4096);
    for (qsizetype i = 2 * 4096; i < 4 * 4096; ++i)
        bytes[i] = char(i * 37);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const DatabaseError error = errorOf([&] { DocumentStore::open(m_dir.path()); });
    EXPECT_EQ(error.code(), QStringLiteral("data-loss"));
    EXPECT_EQ(readFile(file), bytes);
}

// One byte of a key in an interior page: the file still passes SQLite's quick check, but
// reads by id would miss documents.
TEST_F(DocumentStoreTest, OneDamagedByteInAnInteriorPageIsFoundAtOpen)
{
    for (int i = 0; i < 300; ++i)
        m_store->set(QStringLiteral("cases/c%1").arg(i, 3, 10, QLatin1Char('0')),
                     {{QStringLiteral("text"), QString(200, QLatin1Char('x'))}});
    m_store.reset();
    const QString file = DocumentStore::fileName(m_dir.path());
    QByteArray bytes = readFile(file);
    const qsizetype key = firstKeyByte(bytes, rootPage(file, "documents"));
    ASSERT_GT(key, 0) << "the documents need more than one page";
    bytes[key] = char(bytes[key] ^ 0x01);
    writeFile(file, bytes);

    const DatabaseError error = errorOf([&] { DocumentStore::open(m_dir.path()); });
    EXPECT_EQ(error.code(), QStringLiteral("data-loss"));
    EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
    EXPECT_EQ(readFile(file), bytes);
}

// SQLite takes an empty file for a new database; once a store was made here, it is damage.
TEST_F(DocumentStoreTest, EmptiedStoreFileIsDamageNotAFirstStart)
{
    m_store->set(QStringLiteral("cases/a"), {{QStringLiteral("n"), 1}});
    m_store.reset();
    const QString file = DocumentStore::fileName(m_dir.path());
    ASSERT_TRUE(QFile::exists(file + QStringLiteral(".created")));
    writeFile(file, {});
    const DatabaseError error = errorOf([&] { DocumentStore::open(m_dir.path()); });
    EXPECT_EQ(error.code(), QStringLiteral("data-loss"));
    EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
    EXPECT_EQ(QFileInfo(file).size(), 0);

    // A folder of an earlier version has no note: an existing store gets one, and an empty
    // file without one is a first start that did not finish.
    QTemporaryDir earlier;
    const QString earlierFile = DocumentStore::fileName(earlier.path());
    DocumentStore::open(earlier.path())->set(QStringLiteral("cases/a"), {});
    QFile::remove(earlierFile + QStringLiteral(".created"));
    EXPECT_TRUE(DocumentStore::open(earlier.path())->get(QStringLiteral("cases/a")).exists);
    EXPECT_TRUE(QFile::exists(earlierFile + QStringLiteral(".created")));
    QTemporaryDir unfinished;
    writeFile(DocumentStore::fileName(unfinished.path()), {});
    EXPECT_TRUE(DocumentStore::open(unfinished.path())
                    ->query(DocumentQuery(QStringLiteral("cases")))
                    .isEmpty());
}

// A stored document that cannot be decoded fails the queries and reads that reach it, with
// its path, as the screens expect a failed query to; the other documents stay readable.
TEST_F(DocumentStoreTest, DamagedDocumentIsNamedAndTheOthersStayReadable)
{
    for (const char *id : {"a", "b", "c"})
        m_store->set(QStringLiteral("cases/") + QLatin1String(id),
                     {{QStringLiteral("open"), true}, {QStringLiteral("owner"), id}});
    const QString file = DocumentStore::fileName(m_dir.path());
    execRaw(file, "UPDATE documents SET data = substr(data, 1, length(data) - 2)"
                  " WHERE collection = 'cases' AND id = 'b'");

    const DatabaseError queryError =
        errorOf([&] { m_store->query(DocumentQuery(QStringLiteral("cases"))); });
    EXPECT_EQ(queryError.code(), QStringLiteral("data-loss"));
    EXPECT_TRUE(queryError.message().contains(QStringLiteral("cases/b")))
        << queryError.message().toStdString();
    EXPECT_EQ(errorOf([&] { m_store->get(QStringLiteral("cases/b")); }).code(),
              QStringLiteral("data-loss"));
    EXPECT_TRUE(m_store->get(QStringLiteral("cases/a")).exists);
    EXPECT_EQ(
        ids(m_store->query(
            DocumentQuery(QStringLiteral("cases")).whereEqualTo(QStringLiteral("owner"), "c"))),
        QStringList{QStringLiteral("c")});

    QStringList errors;
    const auto live = m_store->subscribe(
        DocumentQuery(QStringLiteral("cases")), [](const QueryResult &) {},
        [&](const DatabaseError &error) { errors.append(error.message()); });
    ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(errors[0].contains(QStringLiteral("cases/b"))) << errors[0].toStdString();

    // Writing the document anew repairs it.
    m_store->set(QStringLiteral("cases/b"), {{QStringLiteral("open"), false}});
    EXPECT_EQ(m_store->query(DocumentQuery(QStringLiteral("cases"))).size(), 3);
}

TEST_F(DocumentStoreTest, InjectedFailuresHitOnlyTheChosenCalls)
{
    m_store->set(QStringLiteral("cases/abc"), {{QStringLiteral("n"), 1}});
    m_store->set(QStringLiteral("users/u1"), {{QStringLiteral("n"), 1}});

    m_store->failNext(Operation::Update, QStringLiteral("cases/abc"),
                      QStringLiteral("unavailable"));
    m_store->failAll(Operation::Query, QStringLiteral("cases"), QStringLiteral("permission-denied"),
                     QStringLiteral("No access."));
    m_store->failNext(Operation::Get, QString(), QStringLiteral("internal"));

    const auto update = [&](const char *path) {
        m_store->update(QLatin1String(path), {{QStringLiteral("n"), 2}});
    };
    const DatabaseError updateError = errorOf([&] { update("cases/abc"); });
    EXPECT_EQ(updateError.code(), QStringLiteral("unavailable"));
    EXPECT_FALSE(updateError.message().isEmpty());
    EXPECT_EQ(errorOf([&] { update("users/u1"); }).code(), QStringLiteral("none"));
    EXPECT_EQ(errorOf([&] { update("cases/abc"); }).code(), QStringLiteral("none"));

    for (int i = 0; i < 2; ++i) {
        const DatabaseError queryError =
            errorOf([&] { m_store->query(DocumentQuery(QStringLiteral("cases"))); });
        EXPECT_EQ(queryError.code(), QStringLiteral("permission-denied"));
        EXPECT_EQ(queryError.message(), QStringLiteral("No access."));
    }
    EXPECT_EQ(ids(m_store->query(DocumentQuery(QStringLiteral("users")))),
              QStringList{QStringLiteral("u1")});

    EXPECT_EQ(errorOf([&] { m_store->get(QStringLiteral("users/u1")); }).code(),
              QStringLiteral("internal"));
    EXPECT_TRUE(m_store->get(QStringLiteral("users/u1")).exists);

    m_store->clearFailures();
    EXPECT_EQ(m_store->query(DocumentQuery(QStringLiteral("cases"))).size(), 1);
    EXPECT_EQ(m_store->get(QStringLiteral("cases/abc")).data.value(QStringLiteral("n")), Value(2));
}
