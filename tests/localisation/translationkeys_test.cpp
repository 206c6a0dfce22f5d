/*
 * Checks the shipped translation files against a fixed list of keys that the application shows.
 * Localisation::readTranslations gives one hash from key to text per language code, for each code
 * in LocalisationSettings::supportedLanguages. Every key must have a non-blank text in each of the
 * seven languages. Apart from English, no language may repeat more than four of the English texts
 * word for word, which catches a file filled with copied English.
 */
#include "apptestsupport.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <localisation/localisation.h>
#include <localisation/localisationsettings.h>

namespace {

// Every localisation key that the screens, dialogs, menus, tooltips and headings of the
// application show, gathered from their descriptions.
const char *const quotedKeys[] = {
    "okay",
    "pleaseConfirm",
    "cancel",
    "confirm",
    "noEmptyName",
    "versionNote",
    "email",
    "newPassword",
    "confirmPassword",
    "firstName",
    "lastName",
    "company",
    "telephone",
    "country",
    "create",
    "selectLanguage",
    "errorOperation",
    "guestCreated",
    "guestCreatedMsg",
    "guestCreatedMsgfailed",
    "casesCreated",
    "updateProfile",
    "accountType",
    "guest",
    "fullMember",
    "usedStorage",
    "paymentStatus",
    "storageInformation",
    "paymentOnTrack",
    "paymentNotReceived",
    "paymentAccountPaused",
    "unknown",
    "individual",
    "passwordsDoNotMatch",
    "success",
    "accountUpdated",
    "accountNotUpdated",
    "upgradeSubscription",
    "changeSubscription",
    "updatePaymentInfo",
    "cancelSubscription",
    "subscriptionNotCreated",
    "upgradeSuccess",
    "selectNewSubscription",
    "subscriptionUpdated",
    "subscriptionNotUpdated",
    "tooSmallProduct",
    "thankYouForUpdating",
    "paymentInfoNotUpdated",
    "deleteCasesConfirm",
    "subscriptionNotCanceled",
    "subscriptionCanceled",
    "warning",
    "paymentWarning",
    "newUpdated",
    "newUpdateMessage",
    "newVersionFirstHalf",
    "newVersionSecondHalf",
    "updateComplete",
    "search",
    "toolTipLogout",
    "tooltipNewCase",
    "case",
    "labelCreated",
    "labelLastUpdated",
    "version",
    "sent",
    "confirmation",
    "note",
    "profile",
    "activeCases",
    "archivedCases",
    "inbox",
    "unreadCases",
    "newCase",
    "theName",
    "owner",
    "you",
    "archive",
    "reopenCase",
    "errorLoadingData",
    "replyAll",
    "unlock",
    "rename",
    "exportSummary",
    "transferOwnership",
    "delete",
    "caseLocked",
    "unlockConfirm",
    "renameCase",
    "transferConfirm",
    "enterNewOwner",
    "userDoesNotExist",
    "deleteCaseConfirm",
    "documents",
    "Recipients",
    "labelSize",
    "sentBy",
    "allRead",
    "oneUnreadReceipiant",
    "manyUnreadReceipiants",
    "sendVersion",
    "addDocument",
    "attachNote",
    "addRecipient",
    "selectVersions",
    "enterRecipient",
    "addGuest",
    "identicalVersion",
    "statusAdded",
    "statusUpdated",
    "statusDeleted",
    "statusUnchanged",
    "undelete",
    "update",
    "compareWithPreviousVersion",
    "export",
    "read",
    "notRead",
    "selectFile",
    "exportCanceled",
    "documentExported",
    "exportSuccess",
    "comparePdfFailed",
    "noData",
    "compareVersions",
    "olderVersion",
    "newerVersion",
    "oldSheetsNumber",
    "newSheetsNumber",
    "unequalSheets",
    "doesNotExists",
    "comparisonNotPossible",
    "sheetName",
};

TEST(TranslationKeysTest, EveryQuotedKeyHasATextInAllSevenLanguages)
{
    ensureAppTestApplication();
    const QStringList languages = LocalisationSettings::supportedLanguages();
    // The count is asserted first, so a changed language list stops the test rather than silently
    // checking a different set.
    ASSERT_EQ(languages.size(), 7);
    for (const QString &language : languages) {
        const QHash<QString, QString> texts = Localisation::readTranslations(language);
        // An empty hash means the language's file gave no texts. This ASSERT ends the whole test,
        // so later languages go unchecked rather than each key failing one by one.
        ASSERT_FALSE(texts.isEmpty()) << "no translations for " << language.toStdString();
        for (const char *key : quotedKeys) {
            // value returns an empty string for an absent key, so an absent key and an empty text
            // fail alike; trimmed also rejects a text made only of spaces.
            const QString text = texts.value(QLatin1String(key));
            EXPECT_FALSE(text.trimmed().isEmpty())
                << language.toStdString() << " lacks a text for \"" << key << "\"";
        }
    }
}

TEST(TranslationKeysTest, TranslationsAreTheLanguagesOwnNotEnglishCopies)
{
    ensureAppTestApplication();
    // The English hash is read once and used as the reference for every other language.
    const QHash<QString, QString> english = Localisation::readTranslations(QStringLiteral("en"));
    for (const QString &language : LocalisationSettings::supportedLanguages()) {
        // English would match itself on every key, so it is left out.
        if (language == QLatin1String("en"))
            continue;
        const QHash<QString, QString> texts = Localisation::readTranslations(language);
        // The count covers only the keys in quotedKeys, not every key in the file.
        int copies = 0;
        for (const char *key : quotedKeys) {
            // A key absent from both files also compares equal here, as two empty strings, and so
            // counts as a copy.
            if (texts.value(QLatin1String(key)) == english.value(QLatin1String(key)))
                ++copies;
        }
        // A few words are the same in several languages ("OK", "Version", "Documents").
        EXPECT_LE(copies, 4) << language.toStdString() << " repeats " << copies << " English texts";
    }
}

} // namespace
