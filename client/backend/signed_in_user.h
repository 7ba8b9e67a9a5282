#pragma once
// The signed-in player as the reward game reads it from the sign-in service.
#include <optional>
#include <string>

namespace tarvolo {

struct SignedInUser {
    std::string UserId;
    std::string DisplayName;
    std::string Email;
    std::string PhotoUrl;
};

// The current user of the shared sign-in service handle; nullopt when nobody is signed in.
std::optional<SignedInUser> currentUser();

}  // namespace tarvolo
