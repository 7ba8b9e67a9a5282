/*
 * Copies the player's details out of Utils_::auth, giving nullopt when that handle is unset or its
 * user is absent or no longer valid.
 */
#include "backend/signed_in_user.h"

#include "backend/utils.h"
#include "sdk/auth/auth.h"

namespace tarvolo {

std::optional<SignedInUser> currentUser() {
    if (!Utils_::auth) return std::nullopt;
    auto user = Utils_::auth->currentUser();
    if (!user || !user->isValid()) return std::nullopt;
    return SignedInUser{user->userId(), user->displayName(), user->email(), user->photoUrl()};
}

}  // namespace tarvolo
