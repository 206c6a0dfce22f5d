#pragma once

#include <engine/pluginregistrar.h>

/// Registers the authentication plugin: method channel "quorvel/auth" (createUser, signIn,
/// currentUser, reload, sendEmailVerification, sendPasswordResetEmail, updatePassword,
/// deleteUser, signOut) and event channel "quorvel/auth/state", which sends the signed-in user
/// (a map with "uid", "email", "emailVerified", or null) at once and after every change.
void registerAuthenticationPlugin(qv::engine::PluginRegistrar *registrar);
