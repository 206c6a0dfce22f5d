#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <backendtestenvironment.h>
#include <db_schema/qvcase.h>
#include <db_schema/qvuser.h>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <workspace/summary/summaryprompts.h>

namespace qv::backend {
class DocumentStore;
}

/// Answers the save dialog from the test and records what the page said.
class RecordingPrompts : public SummaryPrompts
{
public:
    struct SaveRequest
    {
        QString title;
        QString defaultFileName;
        QString extension;
    };

    /// The path handed back by the next dialogs; nothing cancels them.
    std::optional<QString> answer;
    QList<SaveRequest> requests;
    QStringList messages;

    QCoro::Task<std::optional<QString>> chooseSaveFile(QString title, QString defaultFileName,
                                                       QString extension) override;
    void showShortMessage(const QString &text) override { messages.append(text); }
};

/// The entries of a ZIP archive, in their stored order.
struct ZipContent
{
    QStringList names;
    QMap<QString, QByteArray> contents;
};

/// A summary test: a GUI application (offscreen), the embedded backend in a temporary folder
/// behind the real channels, and records written straight into its store.
class SummaryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    template<typename T>
    static T await(QCoro::Task<T> task)
    {
        return qv::test::BackendTestEnvironment::await(std::move(task), 20000);
    }

    /// 2024-03-05 14:07:09 local time, plus minutes.
    static qv::Timestamp at(int minutes);

    QVUser putUser(const QString &id, const QString &firstName, const QString &lastName);
    QVCase putCase(const QString &id, const QString &name, const QStringList &participants);
    QVVersion putVersion(const QString &id, const QString &caseId, int minutes, bool draft,
                         const QStringList &participants, const QString &author,
                         const QString &note = {});
    QVVersionUser putVersionUser(const QString &id, const QString &versionId, const QString &userId,
                                 qint64 status, bool sender = false);
    QVVersionDocument putDocument(const QString &id, const QString &versionId, qint64 status,
                                  const QString &name, const QString &extension);
    /// Writes a raw stored document.
    void putRaw(const QString &path, const qv::ValueMap &data);

    /// A cache file for a document, as opening it on this computer would have left it.
    void putCacheFile(const QString &versionId, const QVVersionDocument &document,
                      const QByteArray &content);
    QString cachePath(const QString &versionId, const QVVersionDocument &document) const;

    QString appDirectory() const;
    QString scratch(const QString &name) const { return m_env->scratchPath(name); }

    /// The text of a PDF as pdftotext gives it (layout kept).
    static QString pdfText(const QByteArray &pdf);
    static ZipContent readZip(const QByteArray &archive);

    std::unique_ptr<qv::test::BackendTestEnvironment> m_env;
    std::shared_ptr<qv::backend::DocumentStore> m_store;
    QString m_caseId = QStringLiteral("case1");
};

/// Lines joined for comparisons whose failures read as text.
inline std::string joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}
