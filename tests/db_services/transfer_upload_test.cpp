/*
 * Checks that upload failures reach the caller as exceptions, with no storage object and no report
 * line. A missing cache file raises DocumentContainerError. An id or extension containing ".."
 * raises ServiceError. A storage fault on putFile raises BackendError, and the container already
 * written beside the cache file stays there.
 */
#include "transfer_fixture.h"

#include <QFileInfo>
#include <client/core/backenderror.h>
#include <db_services/container/documentcontainererror.h>
#include <db_services/serviceerror.h>

using qv::services::DocumentContainerError;

using UploadFailures = TransferTest;

TEST_F(UploadFailures, ReachTheCallerWithoutReportOrObject)
{
    // The record leaves case and version unset; they are passed to uploadFile as separate
    // arguments.
    QVVersionDocument document;
    document.versionDocumentId = QStringLiteral("d1");
    document.extension = QStringLiteral("pdf");

    // No cache file on this computer.
    EXPECT_THROW(await(services().uploadFile(appDirectory(), QStringLiteral("c1"),
                                             QStringLiteral("v1"), document)),
                 DocumentContainerError);
    EXPECT_FALSE(storedObject(QStringLiteral("Root/c1/v1/d1.pdf.encrypted")));

    // Stored ids that would lead out of the cache.
    document.versionDocumentId = QStringLiteral("../d1");
    EXPECT_THROW(await(services().uploadFile(appDirectory(), QStringLiteral("c1"),
                                             QStringLiteral("v1"), document)),
                 ServiceError);
    document.versionDocumentId = QStringLiteral("d1");
    document.extension = QStringLiteral("pdf/../../x");
    EXPECT_THROW(await(services().uploadFile(appDirectory(), QStringLiteral("c1"),
                                             QStringLiteral("v1"), document)),
                 ServiceError);

    // The storage refuses: the container written before stays beside the cache file.
    document.extension = QStringLiteral("pdf");
    const QString cacheFile =
        putCacheFile(QStringLiteral("c1"), QStringLiteral("v1"), QStringLiteral("d1.pdf"), "abc");
    // Armed after the cache file exists, so encryption succeeds and only the put to storage fails.
    m_env->faultSwitches().failNext(QStringLiteral("storage/putFile"),
                                    QStringLiteral("unavailable"));
    EXPECT_THROW(await(services().uploadFile(appDirectory(), QStringLiteral("c1"),
                                             QStringLiteral("v1"), document)),
                 qv::client::BackendError);
    EXPECT_TRUE(QFileInfo::exists(cacheFile + QStringLiteral(".encrypted")));
    EXPECT_FALSE(storedObject(QStringLiteral("Root/c1/v1/d1.pdf.encrypted")));
    // Upload failures are thrown to the caller and not logged, unlike the download failures, which
    // each log one report line.
    EXPECT_TRUE(reportLines().isEmpty());
}
