#include "accessrules.h"

#include <QSet>
#include <QStringList>

namespace qv::server {

namespace {

using Read = AccessRules::Read;
using Write = AccessRules::Write;

const std::vector<AccessRules::Rule> rules = {
    // Recipient lookup and the search read other people's records.
    {"users", Read::SignedIn, Write::Owner},
    {"cases", Read::Participant, Write::CaseCreator},
    {"versions", Read::CaseParticipant, Write::CaseParticipant},
    {"versionusers", Read::CaseParticipant, Write::CaseParticipant},
    {"versiondocuments", Read::CaseParticipant, Write::CaseParticipant},
    {"quorvel", Read::SignedIn, Write::Service},
    {"freeusers", Read::SignedIn, Write::Service},
    // The sign-up screen lists the plans before anybody is signed in.
    {"products", Read::Anyone, Write::Service},
    {"products/*/prices", Read::Anyone, Write::Service},
    {"customers", Read::Customer, Write::Service},
    {"customers/*/subscriptions", Read::Customer, Write::Service},
    {"customers/*/subscriptions/*/invoices", Read::Customer, Write::Service},
};

const QString storageRoot = QStringLiteral("Root");

// Every read and every document of a query asks for its rule: segment by segment, in place.
bool segmentsMatch(QLatin1StringView pattern, QStringView path)
{
    qsizetype p = 0;
    qsizetype q = 0;
    for (;;) {
        const qsizetype patternEnd = pattern.indexOf(QLatin1Char('/'), p);
        const qsizetype pathEnd = path.indexOf(QLatin1Char('/'), q);
        const QLatin1StringView wanted =
            pattern.sliced(p, (patternEnd < 0 ? pattern.size() : patternEnd) - p);
        const QStringView segment = path.sliced(q, (pathEnd < 0 ? path.size() : pathEnd) - q);
        if (wanted != QLatin1StringView("*") && wanted != segment)
            return false;
        if (patternEnd < 0 || pathEnd < 0)
            return patternEnd < 0 && pathEnd < 0;
        p = patternEnd + 1;
        q = pathEnd + 1;
    }
}

QString collectionOf(const QString &documentPath)
{
    const qsizetype slash = documentPath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : documentPath.left(slash);
}

QString idOf(const QString &documentPath)
{
    return documentPath.mid(documentPath.lastIndexOf(QLatin1Char('/')) + 1);
}

bool listHolds(const ValueMap &data, const char *field, const QString &uid)
{
    const Value list = data.value(QLatin1String(field));
    if (!list.isList())
        return false;
    for (const Value &entry : list.toList())
        if (entry.isString() && entry.toString() == uid)
            return true;
    return false;
}

bool firstIs(const ValueMap &data, const char *field, const QString &uid)
{
    const Value list = data.value(QLatin1String(field));
    return list.isList() && !list.toList().isEmpty() && list.toList().first().isString() &&
           list.toList().first().toString() == uid;
}

QString caseIdOf(const ValueMap &data)
{
    const Value caseId = data.value(QStringLiteral("caseId"));
    return caseId.isString() ? caseId.toString() : QString();
}

// Empty for an id that names no case document.
QString casePathOf(const QString &caseId)
{
    if (caseId.isEmpty() || caseId.contains(QLatin1Char('/')))
        return {};
    return QStringLiteral("cases/") + caseId;
}

// "customers/<id>/..." -> "<id>"
QString customerIdOf(const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    return segments.size() >= 2 ? segments[1] : QString();
}

} // namespace

const std::vector<AccessRules::Rule> &AccessRules::table()
{
    return rules;
}

const AccessRules::Rule *AccessRules::ruleFor(const QString &collectionPath)
{
    for (const Rule &rule : rules)
        if (segmentsMatch(QLatin1StringView(rule.collection), collectionPath))
            return &rule;
    return nullptr;
}

AccessRules::AccessRules(DocumentReader reader)
    : m_reader(std::move(reader))
{}

QString AccessRules::creatorPath(const QString &uid)
{
    return QStringLiteral("_accountcreators/") + uid;
}

bool AccessRules::caseHolds(const QString &caseId, const Principal &principal) const
{
    const QString path = casePathOf(caseId);
    if (path.isEmpty())
        return false;
    const std::pair<QString, QString> key(caseId, principal.uid);
    if (const auto known = m_caseHolds.constFind(key); known != m_caseHolds.constEnd())
        return *known;
    const std::optional<ValueMap> caseData = m_reader(path);
    const bool holds = caseData && listHolds(*caseData, "participants", principal.uid);
    m_caseHolds.insert(key, holds);
    return holds;
}

bool AccessRules::customerIs(const QString &customerId, const Principal &principal) const
{
    if (customerId.isEmpty() || principal.email.isEmpty())
        return false;
    const std::optional<ValueMap> customer = m_reader(QStringLiteral("customers/") + customerId);
    if (!customer)
        return false;
    const Value email = customer->value(QStringLiteral("email"));
    return email.isString() && email.toString().toLower() == principal.email;
}

bool AccessRules::mayQuery(const Principal &principal, const QString &collectionPath) const
{
    const Rule *rule = ruleFor(collectionPath);
    if (!rule)
        return false;
    switch (rule->read) {
    case Read::Anyone:
        return true;
    case Read::Service:
        return principal.service;
    case Read::Customer:
        return principal.service || principal.isSignedIn();
    case Read::SignedIn:
    case Read::Participant:
    case Read::CaseParticipant:
        return principal.isSignedIn();
    }
    return false;
}

bool AccessRules::mayRead(const Principal &principal, const QString &path,
                          const std::optional<ValueMap> &data) const
{
    const Rule *rule = ruleFor(collectionOf(path));
    if (!rule || !mayQuery(principal, collectionOf(path)))
        return false;
    switch (rule->read) {
    case Read::Anyone:
    case Read::SignedIn:
        return true;
    case Read::Service:
        return principal.service;
    case Read::Participant:
        // A missing document answers as a refused one, so that nothing shows what exists.
        return data && listHolds(*data, "participants", principal.uid);
    case Read::CaseParticipant:
        return data && caseHolds(caseIdOf(*data), principal);
    case Read::Customer:
        return principal.service || customerIs(customerIdOf(path), principal);
    }
    return false;
}

QStringList AccessRules::fieldsToCheck(const QString &collectionPath)
{
    const Rule *rule = ruleFor(collectionPath);
    if (!rule)
        return {};
    switch (rule->read) {
    case Read::Participant:
        return {QStringLiteral("participants")};
    case Read::CaseParticipant:
        return {QStringLiteral("caseId")};
    case Read::Anyone:
    case Read::SignedIn:
    case Read::Customer:
    case Read::Service:
        break;
    }
    return {};
}

QStringList AccessRules::readsToCheck(const QList<backend::StoredDocument> &documents)
{
    QStringList paths;
    QSet<QString> seen;
    for (const backend::StoredDocument &document : documents) {
        const Rule *rule = document.exists ? ruleFor(collectionOf(document.path)) : nullptr;
        if (!rule || rule->read != Read::CaseParticipant)
            continue;
        const QString path = casePathOf(caseIdOf(document.data));
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        paths.append(path);
    }
    return paths;
}

bool AccessRules::mayWrite(const Principal &principal, const QString &path,
                           const std::optional<ValueMap> &before,
                           const std::optional<ValueMap> &after) const
{
    const Rule *rule = ruleFor(collectionOf(path));
    if (!rule)
        return false;
    if (rule->write == Write::Service)
        return principal.service;
    if (!principal.isSignedIn())
        return false;
    switch (rule->write) {
    case Write::Nobody:
    case Write::Service:
        return false;
    case Write::Owner: {
        const QString id = idOf(path);
        if (id == principal.uid)
            return true;
        // The member who created a guest's account writes the guest's first record.
        if (before || !after)
            return false;
        const std::optional<ValueMap> creator = m_reader(creatorPath(id));
        return creator && creator->value(QStringLiteral("creator")).toString() == principal.uid;
    }
    case Write::CaseCreator:
        if (!before)
            return after && firstIs(*after, "participants", principal.uid);
        return listHolds(*before, "participants", principal.uid);
    case Write::CaseParticipant:
        if (before && !caseHolds(caseIdOf(*before), principal))
            return false;
        if (after && !caseHolds(caseIdOf(*after), principal))
            return false;
        return before || after;
    }
    return false;
}

bool AccessRules::mayUseObject(const Principal &principal, const QString &name) const
{
    const QStringList segments = name.split(QLatin1Char('/'));
    if (!principal.isSignedIn() || segments.size() < 3 || segments[0] != storageRoot)
        return false;
    return caseHolds(segments[1], principal);
}

} // namespace qv::server
