#pragma once

#include "services_crashrecorder.h"

#include <QDateTime>
#include <QStringList>
#include <backend/database/documentstore.h>
#include <backendtestenvironment.h>
#include <db_services/clock/clock.h>
#include <db_services/dbservices.h>
#include <gtest/gtest.h>
#include <memory>

/// A service test: the embedded backend in a temporary folder behind the real channels, a
/// recording crash reporter, and a clock that starts at a fixed local time and moves one
/// millisecond at every reading.
class ServicesTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static DBServices &services() { return DBServices::instance(); }

    template<typename T>
    static T await(QCoro::Task<T> task)
    {
        return qv::test::BackendTestEnvironment::await(std::move(task));
    }

    /// The first reading of the pinned clock.
    static qv::Timestamp startTime();

    qv::backend::DocumentStore &store() { return *m_store; }
    /// Writes a whole stored document as another client would.
    void put(const QString &path, const qv::ValueMap &data) { m_store->set(path, data); }
    qv::ValueMap stored(const QString &path);
    bool exists(const QString &path);
    /// The documents of collection whose field equals value, in the database's order.
    QList<qv::ValueMap> where(const QString &collection, const QString &field,
                              const qv::Value &value);

    /// Records with the given ids and a few fields, written whole (the other fields take
    /// plain values).
    QVCase putCase(const QString &id, const QStringList &participants, bool open = true,
                   const QStringList &keywords = {});
    QVVersion putVersion(const QString &id, const QString &caseId, bool draft,
                         const QStringList &participants = {}, const QStringList &keywords = {});
    QVVersionUser putVersionUser(const QString &id, const QString &caseId, const QString &versionId,
                                 const QString &userId, qint64 status, bool read = true,
                                 bool sender = false);
    QVVersionDocument putDocument(const QString &id, const QString &caseId,
                                  const QString &versionId, qint64 status, qint64 size = 10,
                                  const QString &name = QStringLiteral("doc"),
                                  const QString &extension = QStringLiteral("pdf"),
                                  qint64 orgStatus = 0);
    QVUser putUser(const QString &id, const QString &firstName, const QString &lastName);

    /// What the crash reporter received, once the reports in flight have arrived.
    QStringList reportLines();
    QStringList reportTranscript();
    void clearReports();

    std::unique_ptr<qv::test::BackendTestEnvironment> m_env;
    std::unique_ptr<CrashRecorder> m_recorder;
    std::shared_ptr<qv::backend::DocumentStore> m_store;
};
