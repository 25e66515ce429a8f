#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace velunda {

class DataModule;

// The stored password of a user record (a salted hash); empty when the user has none.
QString stored_password(DataModule& dm, int user);

// The log-in of user 1 that the service functions (data management) ask for when user 1 has a
// password: `ask` gets the password typed (none: cancelled). A wrong one is told and refused.
bool log_in_user1(DataModule& dm, const std::function<std::optional<QString>()>& ask);

} // namespace velunda
