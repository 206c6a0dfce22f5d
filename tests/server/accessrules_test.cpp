/*
 * Table-driven tests of AccessRules, which decides for a Principal whether a document path may be
 * read, written or queried, and whether a storage object may be used. rules() builds the rules
 * with a lookup callback over a small fixed set of documents: two cases, a customer and a guest's
 * creator record. The callback returns std::nullopt for any other path, and the rules read related
 * documents through it, such as the case named by a document's caseId. Read and write rows carry a
 * name that is printed when a row fails. The read test checks each row twice, the second time with
 * only the fields the rules say they check.
 */
#include <QHash>
#include <gtest/gtest.h>
#include <server/accessrules.h>

using namespace Qt::StringLiterals;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;
using qv::server::AccessRules;
using qv::server::Principal;

namespace {

// Alice owns case c1 and added Bob; Eve is a signed-in stranger. Guest g1 was created by Alice.
const Principal alice = Principal::signedIn(QStringLiteral("alice"), QStringLiteral("a@x.org"));
const Principal bob = Principal::signedIn(QStringLiteral("bob"), QStringLiteral("b@x.org"));
const Principal eve = Principal::signedIn(QStringLiteral("eve"), QStringLiteral("e@x.org"));
// A default-constructed Principal is not signed in, which the "before sign-in" rows use.
const Principal nobody;
// The payment back end is a principal of its own, with rights that signed-in users lack.
const Principal service = Principal::paymentService();

// Every document built here names case c1, whatever participants it is given.
ValueMap caseOf(const QStringList &participants)
{
    return ValueMap{{QStringLiteral("caseId"), QStringLiteral("c1")},
                    {QStringLiteral("participants"), Value(participants)}};
}

ValueMap inCase(const QString &caseId)
{
    return ValueMap{{QStringLiteral("caseId"), caseId}};
}

AccessRules rules()
{
    QHash<QString, ValueMap> documents;
    documents.insert(QStringLiteral("cases/c1"), caseOf({u"alice"_s, u"bob"_s}));
    documents.insert(QStringLiteral("cases/c2"), caseOf({u"eve"_s}));
    documents.insert(QStringLiteral("customers/k1"),
                     ValueMap{{QStringLiteral("email"), QStringLiteral("A@x.org")}});
    // creatorPath gives the path where the guest g1's creator is stored; the write rows rely on
    // that record naming alice.
    documents.insert(AccessRules::creatorPath(QStringLiteral("g1")),
                     ValueMap{{QStringLiteral("creator"), QStringLiteral("alice")}});
    // The hash is captured by value, so the lookup still holds its documents after rules()
    // returns.
    return AccessRules([documents](const QString &path) -> std::optional<ValueMap> {
        if (!documents.contains(path))
            return std::nullopt;
        return documents.value(path);
    });
}

struct ReadCase
{
    const char *name;
    Principal principal;
    const char *path;
    // data is the document's current fields, or std::nullopt when the document does not exist.
    std::optional<ValueMap> data;
    bool allowed;
};

struct WriteCase
{
    const char *name;
    Principal principal;
    const char *path;
    // before and after are std::nullopt when the document does not yet exist or is being deleted.
    std::optional<ValueMap> before;
    std::optional<ValueMap> after;
    bool allowed;
};

} // namespace

TEST(AccessRules, EveryRowAllowsAndRefusesReads)
{
    const ValueMap user{{QStringLiteral("email"), QStringLiteral("b@x.org")}};
    // Versions, version users and version documents are judged by the participants of the case
    // their caseId names, looked up through the callback, so eve, who is only in c2, is refused on
    // c1. A document with no caseId is refused, and so is a case that does not exist.
    const ReadCase cases[] = {
        {"users: any signed-in user", eve, "users/bob", user, true},
        {"users: not before sign-in", nobody, "users/bob", user, false},
        {"cases: a participant", bob, "cases/c1", caseOf({u"alice"_s, u"bob"_s}), true},
        {"cases: a stranger", eve, "cases/c1", caseOf({u"alice"_s, u"bob"_s}), false},
        {"cases: a missing one reads as refused", alice, "cases/zz", std::nullopt, false},
        {"versions: a participant of the case", bob, "versions/v1", inCase(u"c1"_s), true},
        {"versions: a stranger", eve, "versions/v1", inCase(u"c1"_s), false},
        {"versions: no case", alice, "versions/v1", ValueMap(), false},
        {"versionusers: a participant", alice, "versionusers/u1", inCase(u"c1"_s), true},
        {"versionusers: a stranger", eve, "versionusers/u1", inCase(u"c1"_s), false},
        {"versiondocuments: a participant", bob, "versiondocuments/d1", inCase(u"c1"_s), true},
        {"versiondocuments: another case's participant", eve, "versiondocuments/d1",
         inCase(u"c1"_s), false},
        {"quorvel: signed in", eve, "quorvel/settings", ValueMap(), true},
        {"quorvel: not before sign-in", nobody, "quorvel/settings", ValueMap(), false},
        {"freeusers: signed in", eve, "freeusers/f1", ValueMap(), true},
        {"freeusers: not before sign-in", nobody, "freeusers/f1", ValueMap(), false},
        {"products: before sign-in", nobody, "products/p1", ValueMap(), true},
        {"prices: before sign-in", nobody, "products/p1/prices/r1", ValueMap(), true},
        {"customers: the customer, any case of the address", alice, "customers/k1", ValueMap(),
         true},
        {"customers: another user", eve, "customers/k1", ValueMap(), false},
        {"customers: the payment back end", service, "customers/k1", ValueMap(), true},
        {"subscriptions: the customer", alice, "customers/k1/subscriptions/s1", ValueMap(), true},
        {"subscriptions: another user", bob, "customers/k1/subscriptions/s1", ValueMap(), false},
        {"invoices: the customer", alice, "customers/k1/subscriptions/s1/invoices/i1", ValueMap(),
         true},
        {"invoices: another user", eve, "customers/k1/subscriptions/s1/invoices/i1", ValueMap(),
         false},
        {"the server's sessions", alice, "_sessions/abc", ValueMap(), false},
        {"an unknown collection", alice, "secrets/s1", ValueMap(), false},
        {"a subcollection of a case", alice, "cases/c1/notes/n1", ValueMap(), false},
    };
    const AccessRules table = rules();
    for (const ReadCase &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(table.mayRead(c.principal, path, c.data), c.allowed) << c.name;
        // Rows without a document have no fields to narrow, so only the first check applies to
        // them.
        if (!c.data)
            continue;
        // Queries hand the checks only the fields that they name.
        ValueMap checked;
        // section(u'/', 0, -2) drops the last segment, so "customers/k1/subscriptions/s1" is
        // checked as the collection "customers/k1/subscriptions". The decision must not change
        // when only these fields are present.
        for (const QString &field : AccessRules::fieldsToCheck(path.section(u'/', 0, -2)))
            if (c.data->contains(field))
                checked.insert(field, c.data->value(field));
        EXPECT_EQ(table.mayRead(c.principal, path, checked), c.allowed) << c.name;
    }
}

TEST(AccessRules, EveryRowAllowsAndRefusesWrites)
{
    const ValueMap user{{QStringLiteral("firstName"), QStringLiteral("B")}};
    // A new case must list its creator; a guest's first record may be written only by the member
    // recorded as its creator, and not once it exists. Moving a version from c1 to c2 is refused
    // for eve although she is a participant of c2, so the case the version was in before counts as
    // well. The payment back end may write customers and invoices but not cases.
    const WriteCase cases[] = {
        {"users: the owner", bob, "users/bob", std::nullopt, user, true},
        {"users: someone else's", eve, "users/bob", user, user, false},
        {"users: the guest's first record by its creator", alice, "users/g1", std::nullopt, user,
         true},
        {"users: the guest's record once it exists", alice, "users/g1", user, user, false},
        {"users: a guest's record by another member", eve, "users/g1", std::nullopt, user, false},
        {"cases: created with the creator first", alice, "cases/c9", std::nullopt,
         caseOf({u"alice"_s, u"bob"_s}), true},
        {"cases: created for others", eve, "cases/c9", std::nullopt, caseOf({u"alice"_s, u"eve"_s}),
         false},
        {"cases: updated by a participant", bob, "cases/c1", caseOf({u"alice"_s, u"bob"_s}),
         caseOf({u"alice"_s, u"bob"_s, u"carol"_s}), true},
        {"cases: updated by a stranger", eve, "cases/c1", caseOf({u"alice"_s, u"bob"_s}),
         caseOf({u"alice"_s, u"bob"_s, u"eve"_s}), false},
        {"cases: deleted by a stranger", eve, "cases/c1", caseOf({u"alice"_s}), std::nullopt,
         false},
        {"versions: written in one's case", alice, "versions/v1", std::nullopt, inCase(u"c1"_s),
         true},
        {"versions: written in another case", alice, "versions/v1", std::nullopt, inCase(u"c2"_s),
         false},
        {"versions: moved out of another's case", eve, "versions/v1", inCase(u"c1"_s),
         inCase(u"c2"_s), false},
        {"versionusers: a recipient's read receipt", bob, "versionusers/u1", inCase(u"c1"_s),
         inCase(u"c1"_s), true},
        {"versionusers: a stranger's", eve, "versionusers/u1", inCase(u"c1"_s), inCase(u"c1"_s),
         false},
        {"versiondocuments: deleted by a participant", alice, "versiondocuments/d1",
         inCase(u"c1"_s), std::nullopt, true},
        {"versiondocuments: deleted by a stranger", eve, "versiondocuments/d1", inCase(u"c1"_s),
         std::nullopt, false},
        {"quorvel: read-only", alice, "quorvel/settings", std::nullopt, ValueMap(), false},
        {"freeusers: read-only", alice, "freeusers/f1", std::nullopt, ValueMap(), false},
        {"products: read-only", alice, "products/p1", std::nullopt, ValueMap(), false},
        {"customers: not by the customer", alice, "customers/k1", ValueMap(), ValueMap(), false},
        {"customers: by the payment back end", service, "customers/k1", ValueMap(), ValueMap(),
         true},
        {"invoices: by the payment back end", service, "customers/k1/subscriptions/s1/invoices/i1",
         std::nullopt, ValueMap(), true},
        {"the payment back end writes no cases", service, "cases/c1", caseOf({u"alice"_s}),
         caseOf({u"alice"_s}), false},
        {"nothing before sign-in", nobody, "users/bob", std::nullopt, user, false},
        {"the server's sessions", alice, "_sessions/abc", std::nullopt, ValueMap(), false},
    };
    const AccessRules table = rules();
    for (const WriteCase &c : cases)
        EXPECT_EQ(table.mayWrite(c.principal, QString::fromLatin1(c.path), c.before, c.after),
                  c.allowed)
            << c.name;
}

TEST(AccessRules, QueriesAndObjects)
{
    const AccessRules table = rules();
    // Products and their prices may be queried before sign-in, cases only once signed in. The
    // server's sessions and unknown collections are refused even for members.
    EXPECT_TRUE(table.mayQuery(nobody, QStringLiteral("products")));
    EXPECT_TRUE(table.mayQuery(nobody, QStringLiteral("products/p1/prices")));
    EXPECT_FALSE(table.mayQuery(nobody, QStringLiteral("cases")));
    EXPECT_TRUE(table.mayQuery(eve, QStringLiteral("cases")));
    EXPECT_FALSE(table.mayQuery(eve, QStringLiteral("_sessions")));
    EXPECT_FALSE(table.mayQuery(alice, QStringLiteral("unknown")));

    // bob is a participant of c1 and eve is not, so the second segment is checked against that
    // case. A path of only two segments, another top folder, nobody and the payment back end are
    // all refused.
    EXPECT_TRUE(table.mayUseObject(bob, QStringLiteral("Root/c1/v1/doc.enc")));
    EXPECT_FALSE(table.mayUseObject(eve, QStringLiteral("Root/c1/v1/doc.enc")));
    EXPECT_FALSE(table.mayUseObject(nobody, QStringLiteral("Root/c1/v1/doc.enc")));
    EXPECT_FALSE(table.mayUseObject(alice, QStringLiteral("Root/c1")));
    EXPECT_FALSE(table.mayUseObject(alice, QStringLiteral("Other/c1/v1/doc.enc")));
    EXPECT_FALSE(table.mayUseObject(service, QStringLiteral("Root/c1/v1/doc.enc")));
}
