#pragma once
// One record of the ranking board as the ranking server sends it, fields in order.
#include <boost/describe.hpp>
#include <string>

namespace tarvolo::slots {

struct UserRank {
    std::string User;  // the player's device identifier
    std::string Name;
    std::string EXP;  // total experience, as text
    int Level = 0;
    std::string Rank;  // place on the board, "1" for the leader
    std::string Credit;
    std::string Avatar;  // a built-in avatar index, or the identifier of an uploaded picture
};
BOOST_DESCRIBE_STRUCT(UserRank, (), (User, Name, EXP, Level, Rank, Credit, Avatar))

}  // namespace tarvolo::slots
