#pragma once

#include "caseinfo.h"
#include "filesize.h"
#include "pickedfile.h"
#include "qvuserinfo.h"
#include "versiondetails.h"
#include "versioninfo.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <client/database/documentsnapshot.h>
#include <db_schema/quorvel.h>
#include <db_schema/qvcase.h>
#include <db_schema/qvuser.h>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>
#include <db_services/payments/paymentfunctions.h>
#include <db_services/payments/paymentrecords.h>
#include <db_services/payments/product.h>
#include <dialogs/dialogicon.h>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace qv::client {
class Firestore;
}

/// The one service object through which the screens read and write the stored records and
/// the local document cache.
///
/// Every operation is a coroutine that runs on the UI thread and waits for each of its steps in
/// turn. Unless its comment says otherwise an operation catches every failure of its own steps,
/// reports it to the crash reporter (user identifier, custom keys, one log line) and completes
/// with its neutral result (false, nothing, an empty list, a zero summary); what it did before
/// the failure stays done. Arguments are taken by value so that a call may outlive the
/// caller's variables.
class DBServices
{
public:
    /// The process-wide object, created on first use with the default database client; the
    /// backend client must be initialised before.
    static DBServices &instance();

    DBServices(const DBServices &) = delete;
    DBServices &operator=(const DBServices &) = delete;

    // Users, single documents and the release record.

    /// The snapshot of collection/id (one that reports no document when there is none);
    /// nothing on failure.
    QCoro::Task<std::optional<qv::client::DocumentSnapshot>> findOneById(QString collection,
                                                                         QString id);
    /// Writes the user's changeable keys; false on failure (also when the document is gone).
    QCoro::Task<bool> updateUser(QVUser user);
    /// The user whose "email" equals email exactly; nothing when none or on failure.
    QCoro::Task<std::optional<QVUser>> findUserByEmail(QString email);
    /// The first release record; nothing when there is none or on failure.
    QCoro::Task<std::optional<Quorvel>> readGlobalTable();

    // Cases.

    /// Creates an open, unlocked case; the first participant is the owner.
    QCoro::Task<std::optional<QVCase>> newCase(QString name, QStringList participants);
    /// Writes the case's name, open flag and participants.
    QCoro::Task<> updateCase(QVCase qvCase);
    /// Clears the case's lock. Failures reach the caller.
    QCoro::Task<> unlockCase(QString caseId);
    /// Deletes every version of the case, the case and its cache folder.
    QCoro::Task<> deleteCase(QString caseId, QString appDirectory);
    /// Hands the case to newOwner; the old owner stays a participant of the case and its
    /// versions. Failures of its own steps reach the caller; the operations it uses report
    /// their own.
    QCoro::Task<> changeOwnership(QVCase qvCase, QVUser newOwner);
    /// The cases, active or archived, whose first participant is userId.
    QCoro::Task<QList<QVCase>> findManyCasesOwnedByUser(QString userId);

    // Versions and their users.

    /// Locks the case and opens a draft carrying over the last sent version's recipients and
    /// documents that were not removed. The recipient records are written without waiting.
    QCoro::Task<bool> newVersion(QString userId, QString authorName, QVCase qvCase);
    QCoro::Task<> newVersionUser(QString userId, QString caseId, QString versionId, bool sender,
                                 qint64 status, bool read);
    /// Writes the version's note and participants.
    QCoro::Task<> updateVersion(QVVersion version);
    /// Deletes the version's records (and, for a sent version, its uploaded files), the version,
    /// its cache folder, and unlocks the case; stops at the first failing step.
    QCoro::Task<> deleteVersion(QString caseId, QVVersion version, QString appDirectory);
    QCoro::Task<QList<QVVersion>> findManyVersionsBycaseId(QString caseId);
    QCoro::Task<QList<QVVersionUser>> findManyVersionUsersByVersion(QString versionId);
    /// The users, version-user records and document records of the versions. A user document
    /// that exists but cannot be read fails the call for the caller.
    QCoro::Task<VersionDetails> getVersionDetails(QList<QVVersion> versions);
    QCoro::Task<> deleteVersionUser(QVVersionUser versionUser);
    QCoro::Task<> undeleteVersionUser(QVVersionUser versionUser);
    /// Marks the record read now.
    QCoro::Task<> versionRead(QVVersionUser versionUser);
    /// The case id of every unread, not removed version-user record of the user.
    QCoro::Task<QStringList> getListOfunreadCases(QString userId);

    // Search.

    /// The user's cases with the given open flag that match a word of text by case keyword,
    /// version author, document name or extension, or another person's name.
    QCoro::Task<QList<QVCase>> userSearchQuery(QString userId, bool open, QString text);

    // Documents and the local cache.

    /// Attaches each picked file to the draft: a record, then a read-only cache file. Each file
    /// is reported on its own; the others are still handled.
    QCoro::Task<> newFilesFromOS(QList<PickedFile> files, QString caseId, QString versionId,
                                 QString appDirectory);
    /// Replaces the document's cache file with the picked file; a carried-over document becomes
    /// modified.
    QCoro::Task<> updateDocumentFromOS(QList<PickedFile> files, QString caseId, QString versionId,
                                       QVVersionDocument document, QString appDirectory);
    /// Marks the file read-only. Failures reach the caller.
    QCoro::Task<> denyWriteAccessToDocument(QString path);
    QCoro::Task<> deleteVersionDocument(QVVersionDocument document);
    QCoro::Task<> undeleteVersionDocument(QVVersionDocument document);
    QCoro::Task<QList<QVVersionDocument>> findManyVersionDocuments(QString versionId);

    // Document transfer and publishing.

    /// The deployment's 32-byte document key, from the deployment settings file that the module
    /// loaded at start (never one made here), loaded at the first use and kept. Throws
    /// qv::services::DocumentContainerError when no settings file is found or its key is
    /// missing or not 32 bytes; a failed load is tried again at the next use. Never logged.
    static QByteArray encryptionKey();
    /// Replaces where encryptionKey() loads the key from and forgets a loaded key; an empty
    /// loader restores the deployment settings file.
    static void setEncryptionKeyLoader(std::function<QByteArray()> loader);

    /// Packs the record's cache file into an encrypted container beside it (in the worker
    /// pool), uploads the container as the record's storage object and gives the object's
    /// full path. The container file is left in place. No handler of its own: failures reach
    /// the caller.
    QCoro::Task<QString> uploadFile(QString appDirectory, QString caseId, QString versionId,
                                    QVVersionDocument document);
    /// Downloads the object named by reference and writes the plain document as fileName in
    /// folder (created with its parents when missing), then deletes the downloaded container.
    /// A failure leaves no target file. fileName must be a plain file name.
    QCoro::Task<> downloadFile(QString reference, QString folder, QString fileName);
    /// Publishes the draft: drops the records added and removed within it, merges its users
    /// into the participants of the version and the case, uploads every added or modified
    /// document and stores its reference, marks the recipients' records unread and the
    /// sender's read, publishes the version and updates and unlocks the case. Every time it
    /// writes is one instant. False without a report when no record is the sender's. A failure
    /// while dropping a user record reaches the caller; later failures are reported and give
    /// false, and what was done before stays done.
    QCoro::Task<bool> sendVersion(QVCase qvCase, QVVersion version,
                                  QList<QVVersionUser> versionUsers,
                                  QList<QVVersionDocument> versionDocuments, QString appDirectory);

    // Usage summaries; the reads they use report their own failures and count as nothing.

    QCoro::Task<QVUserInfo> getUserInfo(QString userId);
    QCoro::Task<CaseInfo> getCaseInfo(QString caseId);
    QCoro::Task<VersionInfo> getVersionInfo(QVVersion version);
    /// bytes in steps of 1024 as "Bytes", "KB", "MB" or "GB".
    static FileSize convertSize(qint64 bytes);

    // Payments: the payment records of the cloud database (read through this object's
    // database) and the payment back end's functions. They report as their library says.

    QCoro::Task<QList<Product>> readProducts() { return PaymentRecords::readProducts(m_database); }
    QCoro::Task<std::optional<QString>> findStripeId(QString email)
    {
        return PaymentRecords::findStripeId(m_database, std::move(email));
    }
    QCoro::Task<QString> findSubscriptionId(QString stripeId)
    {
        return PaymentRecords::findSubscriptionId(m_database, std::move(stripeId));
    }
    QCoro::Task<bool> isFreeUser(QString email)
    {
        return PaymentRecords::isFreeUser(m_database, std::move(email));
    }
    QCoro::Task<int> checkPaymentStatus(QString stripeId, QString subscriptionId)
    {
        return PaymentRecords::checkPaymentStatus(m_database, std::move(stripeId),
                                                  std::move(subscriptionId));
    }
    QCoro::Task<bool> createSubscription(QString customerId, QString priceId, QString locale,
                                         PaymentFunctions::UnopenedPage unopened = {})
    {
        return PaymentFunctions::createSubscription(std::move(customerId), std::move(priceId),
                                                    std::move(locale), std::move(unopened));
    }
    QCoro::Task<bool> updateSubscription(QString subscriptionId, QString priceId)
    {
        return PaymentFunctions::updateSubscription(std::move(subscriptionId), std::move(priceId));
    }
    QCoro::Task<bool> cancelSubscription(QString subscriptionId)
    {
        return PaymentFunctions::cancelSubscription(std::move(subscriptionId));
    }
    QCoro::Task<bool> updatePaymentInfo(QString customerId,
                                        PaymentFunctions::UnopenedPage unopened = {})
    {
        return PaymentFunctions::updatePaymentInfo(std::move(customerId), std::move(unopened));
    }

    // Conversion.

    /// See PdfConversion::convertPdfToTxt: false on any failure, nothing reported.
    QCoro::Task<bool> convertPdfToTxt(QString pdfFile, QString outputPrefix, QString documentId);

    // Dialogs, as SharedDialogs shows them.

    static QCoro::Task<> infoDialog(QWidget *context, QString title, QString text, DialogIcon icon);
    static QCoro::Task<std::optional<bool>> confirmationDialog(QWidget *context, QString message);
    static QCoro::Task<std::optional<QString>> inputDialog(QWidget *context, QString title,
                                                           QString label, QString initialText);
    static QCoro::Task<std::optional<QVariantMap>> inputVersionName(QWidget *context, QString note);
    static void setTrayIcon(bool hasUnread, const QWidget *context);

private:
    explicit DBServices(qv::client::Firestore *database);

    QCoro::Task<QString> uploadFileAt(QString appDirectory, QString caseId, QString versionId,
                                      QVVersionDocument document, qv::Timestamp packedAt);

    qv::client::Firestore *m_database;
};
