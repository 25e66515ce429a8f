#pragma once

#include "datamodule.h"
#include "userport.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace velunda {

// One row of the user list: the user's number and "Vorname Name".
struct UserEntry {
    int number = 0;
    QString name;
};

enum class LoginOutcome { LoggedIn, WrongPassword, MustWait, NoSuchUser };

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::WrongPassword;
    int wait_seconds = 0; // MustWait: how long until the next try is taken
};

// The users of the database: the list, log-in and switch, new users, passwords and deletion.
// Widget-free; messages go through the user port. One instance lives as long as the window (or
// the command), so that the count of wrong passwords in a row survives a closed dialog.
class UserService {
public:
    UserService(DataModule& dm, UserPort& port) : dm_(dm), port_(port) {}

    // All users in German collation of their names.
    std::vector<UserEntry> users() const;
    // "Vorname Name"; "Benutzer N" while both are empty, so that a new user can be told apart.
    QString display_name(int user) const;
    bool exists(int user) const;
    bool has_password(int user) const;

    // Checks the password before anything changes. On a match the user becomes current and is
    // stored as the last user; on a mismatch nothing changes and the message is shown. After
    // five wrong passwords in a row every further try waits a growing time first.
    LoginResult log_in(int user, const QString& password);
    // Seconds until the next try is accepted (0: now).
    int wait_seconds() const;
    // The wait after `failures` wrong passwords in a row.
    static int delay_after(int failures);
    int failures_in_a_row() const { return failures_; }

    // `Benutzer_setzen`: the user becomes current and is stored as the last user (user 1 when he
    // has no record); the user and trip cursors are filtered to him.
    void Benutzer_setzen(int user);

    // Questions of the user menu; true when answered Yes.
    bool ask_new_user();
    bool ask_delete();
    bool ask_delete_user(int user);

    // A new user with the initial values and the default customer groups; he becomes current
    // and the last user. Returns his number.
    int create_user();
    // Stores the password as a salted hash (empty: no password).
    void set_password(int user, const QString& plain);
    // Deletes the user with his trips, stations, receipts, their side rows, his customers and
    // customer groups in one transaction; user 1 is refused before anything is deleted. Afterwards
    // user 1 is current. Vehicles, start places and logbook entries stay.
    bool delete_user(int user);

private:
    DataModule& dm_;
    UserPort& port_;
    int failures_ = 0;
    QDateTime last_failure_;
};

} // namespace velunda
