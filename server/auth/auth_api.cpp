/*
 * Translates named sign-in calls into AuthService calls and their results into a status with a
 * JSON body. handleAuthApi compares the method name with each known one, pulls string arguments
 * out of the request object, and passes them on. A failed result goes through failure, a
 * successful one through the JSON helpers, with tokens added by the branch or by sessionReply. No
 * state is held here.
 */
#include "server/auth/auth_api.h"

namespace authsvc {

namespace {
// A missing argument and one that is not a string both become "", so the handler never throws over
// them and the service decides what an empty value means.
std::string arg(const boost::json::object& o, const char* key) {
    auto* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

ApiReply failure(const Error& e) {
    // Boost.JSON turns a list of pairs that start with a string into an object, giving {"error":
    // {"code": ..., "message": ...}}. The error's own status becomes the reply's status.
    return {e.status, {{"error", {{"code", e.code}, {"message", e.message}}}}};
}

boost::json::object profileJson(const Profile& p) {
    return {{"uid", p.uid},
            {"email", p.email},
            {"displayName", p.displayName},
            {"photoUrl", p.photoUrl}};
}

ApiReply sessionReply(const Result<Session>& r) {
    // r.value may only be read after this check. The same order holds in every branch of
    // handleAuthApi that uses a result.
    if (!r.ok()) return failure(r.error);
    auto body = profileJson(r.value->user);
    body["idToken"] = r.value->idToken;
    body["refreshToken"] = r.value->refreshToken;
    body["expiresIn"] = r.value->expiresIn;
    return {200, body};
}

// Leaves out the account secret and the tokens, so a branch that returns them has to add them by
// name.
boost::json::object accountJson(const Account& a) {
    return {{"accountId", a.accountId},
            {"email", a.email},
            {"displayName", a.displayName},
            {"photoUrl", a.photoUrl}};
}
}  // namespace

// Method names are matched exactly, including letter case. Only "user" reads bearerToken; the
// other calls take their credentials from args.
ApiReply handleAuthApi(AuthService& service, std::string_view method,
                       const boost::json::object& args, const std::string& bearerToken) {
    // Answers without touching the service, so it shows that calls are being handled, not that
    // sign-in works.
    if (method == "health") return {200, {{"status", "available"}}};
    if (method == "accounts.create") {
        auto r = service.createAccount(arg(args, "email"), arg(args, "displayName"),
                                       arg(args, "photoUrl"), arg(args, "password"));
        if (!r.ok()) return failure(r.error);
        auto body = accountJson(r.value->account);
        body["accountSecret"] = r.value->accountSecret;
        return {200, body};
    }
    if (method == "provider.signIn") {
        auto r = service.providerSignIn(arg(args, "accountId"), arg(args, "accountSecret"),
                                        arg(args, "clientId"));
        if (!r.ok()) return failure(r.error);
        auto body = accountJson(r.value->account);
        body["idToken"] = r.value->idToken;
        body["serverAuthCode"] = r.value->serverAuthCode;
        return {200, body};
    }
    if (method == "provider.signInWithPassword") {
        auto r = service.providerSignInWithPassword(arg(args, "email"), arg(args, "password"),
                                                    arg(args, "clientId"));
        if (!r.ok()) return failure(r.error);
        auto body = accountJson(r.value->account);
        body["idToken"] = r.value->idToken;
        body["serverAuthCode"] = r.value->serverAuthCode;
        // The caller came with an e-mail and a password only. The secret is handed back because
        // provider.signIn and provider.disconnect ask for it; provider.signIn does not return it,
        // as its caller has just sent it.
        body["accountSecret"] = r.value->accountSecret;
        return {200, body};
    }
    if (method == "provider.disconnect") {
        auto r = service.providerDisconnect(arg(args, "accountId"), arg(args, "accountSecret"));
        if (!r.ok()) return failure(r.error);
        // Success without data is a 200 with an empty body.
        return {200, {}};
    }
    if (method == "signInWithIdp")
        return sessionReply(service.signInWithIdp(arg(args, "idToken"), arg(args, "authCode")));
    if (method == "token") return sessionReply(service.refresh(arg(args, "refreshToken")));
    if (method == "user") {
        auto r = service.lookup(bearerToken);
        if (!r.ok()) return failure(r.error);
        return {200, profileJson(*r.value)};
    }
    if (method == "signOut") {
        // The session to end is named by its refresh token in the arguments, not by the bearer
        // token.
        auto r = service.signOut(arg(args, "refreshToken"));
        if (!r.ok()) return failure(r.error);
        return {200, {}};
    }
    // Reached only when no name above matched, so a new call must be added before this line.
    return failure({404, "UNKNOWN_METHOD", "No sign-in call named " + std::string(method)});
}

}  // namespace authsvc
