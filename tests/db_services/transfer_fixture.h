#pragma once

#include "services_fixture.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <ostream>

/// Lets assertion messages show texts.
inline std::ostream &operator<<(std::ostream &stream, const QString &text)
{
    return stream << text.toStdString();
}

/// A transfer test: the service test's backend, clock and crash recorder, a document cache in
/// the test's folder, and the document key loaded afresh from this test's deployment file.
class TransferTest : public ServicesTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// The key of this test's deployment file.
    QByteArray deploymentKey() const { return m_env->settings().documentKey; }
    const QString &appDirectory() const { return m_appDirectory; }

    /// Some kilobytes that compress a little, different for every seed.
    static QByteArray documentBytes(int seed, int size = 40000);

    /// Writes a read-only cache file, as attaching a document leaves it, and gives its path.
    QString putCacheFile(const QString &caseId, const QString &versionId, const QString &fileName,
                         const QByteArray &content);
    /// The bytes of the storage object, or nothing when there is none.
    std::optional<QByteArray> storedObject(const QString &name) const;
    /// Stores content as an object through the storage channel.
    void putObject(const QString &name, const QByteArray &content);

    /// The only line logged since the last clear (empty, with a test failure, otherwise).
    QString onlyReportLine();

    static QByteArray readFile(const QString &path);

private:
    QString m_appDirectory;
};
