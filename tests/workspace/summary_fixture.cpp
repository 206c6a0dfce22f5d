/*
 * Provides the shared GoogleTest fixture for summary tests. One offscreen QApplication is made per
 * process in SetUpTestSuite and destroyed by a global environment at the end. Each test gets a
 * fresh BackendTestEnvironment, initialises the client backend through the real call channel,
 * opens the shared DocumentStore on that environment's data folder and installs that deployment's
 * document key. Helpers write sample records straight into the store and place cache files under
 * the app directory as case/version/document. They also read results back: PDF text through the
 * external pdftotext tool, and ZIP entries through libzip from memory.
 */
#include "summary_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <backend/database/documentstore.h>
#include <client/core/backendcall.h>
#include <db_schema/nonemarker.h>
#include <db_services/dbservices.h>
#include <memory>
#include <samplerecords.h>
#include <zip.h>

using qv::test::SampleRecords;

QCoro::Task<std::optional<QString>>
RecordingPrompts::chooseSaveFile(QString title, QString defaultFileName, QString extension)
{
    // Each call is recorded in call order, and the same answer goes to every request until a test
    // changes it.
    requests.append({title, defaultFileName, extension});
    co_return answer;
}

namespace {

/// Ends the program's QApplication after the last test, while the static objects that its
/// teardown still uses exist.
class ApplicationEnvironment : public ::testing::Environment
{
public:
    // Resetting here destroys the application at environment teardown, before static destruction
    // begins.
    void TearDown() override { holder().reset(); }

    static std::unique_ptr<QApplication> &holder()
    {
        // A function-local static gives SetUpTestSuite and TearDown one shared holder, constructed
        // on first use.
        static std::unique_ptr<QApplication> application;
        return application;
    }
};

} // namespace

void SummaryTest::SetUpTestSuite()
{
    // A later suite in the same process finds the application already made and reuses it.
    if (QCoreApplication::instance())
        return;
    // The offscreen platform is set only when the caller has not chosen one, so a run can still
    // pick a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // These are static because QApplication keeps referring to argc and argv for its whole
    // lifetime, so they must outlive it.
    static int argc = 1;
    static char name[] = "summary_tests";
    static char *argv[] = {name, nullptr};
    ApplicationEnvironment::holder() = std::make_unique<QApplication>(argc, argv);
    // GoogleTest owns its environments.
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
}

namespace {

// The app is initialised here rather than by the environment: GCC 12 destroys the temporaries
// of a co_await expression twice (here the copied arguments), so the call is made first and
// its task awaited by name.
QCoro::Task<> initializeApp(qv::deployment::BackendClientOptions options)
{
    // The client options are passed under these keys as one map argument.
    qv::ValueMap map;
    map.insert(QStringLiteral("apiKey"), options.apiKey);
    map.insert(QStringLiteral("appId"), options.appId);
    map.insert(QStringLiteral("messagingSenderId"), options.messagingSenderId);
    map.insert(QStringLiteral("projectId"), options.projectId);
    map.insert(QStringLiteral("authDomain"), options.authDomain);
    map.insert(QStringLiteral("storageBucket"), options.storageBucket);
    map.insert(QStringLiteral("measurementId"), options.measurementId);
    const qv::Value arguments = map;
    QCoro::Task<qv::Value> calling =
        qv::client::callBackend(QStringLiteral("core"), QStringLiteral("quorvel/core"),
                                QStringLiteral("initializeApp"), arguments);
    // The answer is discarded; only the call's completion matters before the test goes on.
    const qv::Value answer = co_await calling;
    Q_UNUSED(answer);
}

} // namespace

// SetUp runs in this order: environment, backend initialisation, store on the environment's data
// folder, app directory, key loader. The store and key belong to this test's deployment.
void SummaryTest::SetUp()
{
    qv::test::BackendTestEnvironment::Options options;
    // The environment skips its own initialisation, because this fixture makes that call itself
    // through initializeApp.
    options.initializeApp = false;
    m_env = std::make_unique<qv::test::BackendTestEnvironment>(options);
    // This blocks until the call finishes, with the fixture's 20000 ms limit.
    await(initializeApp(m_env->settings().clientOptions));
    m_store = qv::backend::DocumentStore::openShared(m_env->dataFolder());
    QDir().mkpath(appDirectory());
    // The service object keeps the first key it loads; each test's deployment has its own.
    DBServices::setEncryptionKeyLoader([key = m_env->settings().documentKey] { return key; });
}

void SummaryTest::TearDown()
{
    // TearDown runs in reverse order. Clearing the loader first stops a later load from returning
    // this deployment's key. The store is released before the environment that owns its folder.
    DBServices::setEncryptionKeyLoader({});
    m_store.reset();
    m_env.reset();
}

qv::Timestamp SummaryTest::at(int minutes)
{
    // A fixed local-time base keeps the printed dates predictable. For example, at(20) gives
    // 05/03/2024 14:27:09, as the report test expects.
    const QDateTime base(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    // Widening to qint64 before multiplying keeps large minute counts from overflowing int.
    return qv::Timestamp::fromDateTime(base.addSecs(qint64(minutes) * 60));
}

void SummaryTest::putRaw(const QString &path, const qv::ValueMap &data)
{
    m_store->set(path, data);
}

QVUser SummaryTest::putUser(const QString &id, const QString &firstName, const QString &lastName)
{
    // Users and cases are written with the timestamp at(0).
    return SampleRecords::write(*m_store, SampleRecords::user(id, firstName, lastName, at(0)));
}

QVCase SummaryTest::putCase(const QString &id, const QString &name, const QStringList &participants)
{
    return SampleRecords::write(*m_store,
                                SampleRecords::caseRecord(id, name, participants, at(0), at(0)));
}

QVVersion SummaryTest::putVersion(const QString &id, const QString &caseId, int minutes, bool draft,
                                  const QStringList &participants, const QString &author,
                                  const QString &note)
{
    return SampleRecords::write(
        *m_store,
        SampleRecords::authoredVersion(id, caseId, at(minutes), draft, participants, author, note));
}

QVVersionUser SummaryTest::putVersionUser(const QString &id, const QString &versionId,
                                          const QString &userId, qint64 status, bool sender)
{
    // The version user is filed under the fixture's m_caseId, whatever case the version belongs
    // to.
    return SampleRecords::write(
        *m_store,
        SampleRecords::versionUser(id, m_caseId, versionId, userId, status, at(0), true, sender));
}

QVVersionDocument SummaryTest::putDocument(const QString &id, const QString &versionId,
                                           qint64 status, const QString &name,
                                           const QString &extension)
{
    QVVersionDocument document =
        SampleRecords::document(id, m_caseId, versionId, status, name, extension, 10, at(0), at(0));
    // orgStatus copies the status only when it is 4; any other status stores 1.
    document.orgStatus = status == 4 ? 4 : 1;
    return SampleRecords::write(*m_store, document);
}

QString SummaryTest::appDirectory() const
{
    return m_env->scratchPath(QStringLiteral("Documents"));
}

// Builds <appDirectory>/<m_caseId>/<versionId>/<documentId>[.extension]. The stored ID is used,
// not the display name. For example, d1 with pdf in v1 gives .../Documents/case1/v1/d1.pdf, while
// an extension equal to noneMarker adds no dot.
QString SummaryTest::cachePath(const QString &versionId, const QVVersionDocument &document) const
{
    QString name = document.versionDocumentId;
    if (document.extension != noneMarker)
        name += QLatin1Char('.') + document.extension;
    return appDirectory() + QLatin1Char('/') + m_caseId + QLatin1Char('/') + versionId +
           QLatin1Char('/') + name;
}

void SummaryTest::putCacheFile(const QString &versionId, const QVVersionDocument &document,
                               const QByteArray &content)
{
    const QString path = cachePath(versionId, document);
    // Parent folders are created first, because QFile does not create them.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed open ends the helper through ASSERT_TRUE, and the test is marked failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Returns an empty string when the file cannot be written, when pdftotext exits non-zero or when
// it runs past 20 s. A test comparing text then fails on the content. The temporary folder and the
// file are removed on return.
QString SummaryTest::pdfText(const QByteArray &pdf)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    // Closing flushes the bytes before the external process reads the file.
    file.close();
    QProcess process;
    // The "-" output argument makes pdftotext write to standard output, which is read below.
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Opens the archive from memory. An archive that cannot be opened yields an empty ZipContent.
ZipContent SummaryTest::readZip(const QByteArray &archive)
{
    ZipContent content;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t *zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // When opening fails, the source was not taken over by an archive, so it is freed here. On
        // success, zip_close releases it.
        zip_source_free(source);
        return content;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(index), ZIP_FL_ENC_UTF_8, &stat);
        const QString name = QString::fromUtf8(stat.name);
        // The buffer is zero-filled to the stated size, so an entry that cannot be opened stays as
        // that many zero bytes.
        QByteArray bytes(qsizetype(stat.size), '\0');
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (file) {
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
        content.names.append(name);
        // names keeps every entry in archive order, including repeats. The map is keyed by name,
        // so a repeated name keeps the bytes of its last entry.
        content.contents.insert(name, bytes);
    }
    zip_close(zip);
    return content;
}
