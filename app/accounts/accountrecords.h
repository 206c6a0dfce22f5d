#pragma once

#include <QCoroTask>
#include <QString>
#include <db_schema/qvuser.h>

/// The user records that the account forms create.
namespace AccountRecords {

/// "-" for a field that holds nothing, else the text as typed.
QString orNone(const QString &value);

/// A new user record with created and a later-read lastLogin from the clock, payment status
/// 0 and no subscription.
QVUser newUser(const QString &userId);

/// Writes user whole to "users"/<userId>. Throws the database client's error on failure.
QCoro::Task<> write(QVUser user);

} // namespace AccountRecords
