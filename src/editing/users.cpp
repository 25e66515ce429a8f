/*
 * Manages the users held in the Stamm table: listing them, switching between them by password,
 * creating them, setting passwords and deleting them. Reads go through private Scan cursors, so
 * the window's cursors keep their position. Writes to a user's own record go through dm_.T_Stamm1,
 * and any pending edit on it is cancelled first with events off. failures_ counts wrong passwords
 * together with the time of the last one, and log_in refuses further tries until delay_after has
 * passed. A successful switch, creation or deletion ends in Benutzer_setzen, which records the
 * user on user 1's row and then calls dm_.choose_last_user.
 */
#include "users.h"

#include "base.h"

#include <QFileInfo>
#include <algorithm>

namespace velunda {

namespace {

const QString kFehler = QStringLiteral("Fehler");
const QString kAchtung = QStringLiteral("Achtung");

// Builds the filter text for one user's rows, e.g. 7 gives "Mandant = 7". It is used on every
// table keyed by Mandant.
QString mandant_filter(int n) {
    return QStringLiteral("Mandant = %1").arg(n);
}

// A cursor of its own on a table file, filtered; the window's cursors keep their place.
struct Scan {
    Cursor c;
    // The path is set before open and the filter after it. The new cursor shares dm.engine but not
    // the window cursors' position.
    Scan(DataModule& dm, const QString& path, const QString& filter) : c(dm.engine) {
        c.set_path(path);
        c.open();
        c.set_filter(filter);
    }
};

// Deletes the selected rows by the row ids collected first, so the loop ends whatever a
// deletion does to the selection. No record events: the caller has checked what they check.
void remove_rows(DataModule& dm, const QString& path, const QString& filter) {
    // A table file that does not exist has no rows to delete, so nothing is opened.
    if (!QFileInfo::exists(path))
        return;
    Scan s(dm, path, filter);
    // The ids are gathered in a first pass so the deleting pass does not step through a filtered
    // set that shrinks under it. goto_row skips any id that is no longer found.
    std::vector<qint64> rows;
    for (s.c.first(); !s.c.eof(); s.c.next())
        rows.push_back(s.c.row_id());
    for (qint64 id : rows)
        if (s.c.goto_row(id))
            s.c.remove();
}

} // namespace

std::vector<UserEntry> UserService::users() const {
    Scan s(dm_, dm_.table_path(Table::Stamm), {});
    std::vector<UserEntry> out;
    // Rows without a Mandant are skipped. display_name opens one more scan for each user to build
    // the name.
    for (s.c.first(); !s.c.eof(); s.c.next())
        if (!s.c.is_null(u"Mandant"))
            out.push_back({s.c.as_int(u"Mandant"), display_name(s.c.as_int(u"Mandant"))});
    // Names are compared with german_compare. Equal names keep a fixed order by number, e.g. two
    // users named "Max Muster" with numbers 3 and 8 list 3 first.
    std::stable_sort(out.begin(), out.end(), [](const UserEntry& a, const UserEntry& b) {
        const int c = german_compare(a.name, b.name);
        return c != 0 ? c < 0 : a.number < b.number;
    });
    return out;
}

QString UserService::display_name(int user) const {
    Scan s(dm_, dm_.table_path(Table::Stamm), mandant_filter(user));
    // An unknown user and a user whose first and last name are both blank both fall back to
    // "Benutzer N", because the joining space alone trims to empty.
    const QString name =
        s.c.is_empty() ? QString() : s.c.as_string(u"Vorname") + u' ' + s.c.as_string(u"Name");
    if (name.trimmed().isEmpty())
        return QStringLiteral("Benutzer %1").arg(user);
    return name;
}

bool UserService::exists(int user) const {
    Scan s(dm_, dm_.table_path(Table::Stamm), mandant_filter(user));
    return !s.c.is_empty();
}

bool UserService::has_password(int user) const {
    Scan s(dm_, dm_.table_path(Table::Stamm), mandant_filter(user));
    // A password of spaces only counts as none, which matches the trimmed value that log_in
    // compares against.
    return !s.c.is_empty() && !s.c.as_string(u"Password").trimmed().isEmpty();
}

int UserService::delay_after(int failures) {
    // There is no delay for the first four failures. From the fifth the delay doubles up to a cap:
    // 5 failures give 5 s, 6 give 10 s, 7 give 20 s, 10 give 160 s, and 11 or more give 320 s,
    // capped to 300 s.
    if (failures < 5)
        return 0;
    const int doublings = std::min(failures - 5, 6);
    return std::min(5 << doublings, 300);
}

int UserService::wait_seconds() const {
    const int delay = delay_after(failures_);
    // Without a recorded failure time there is nothing to wait for, however high failures_ is.
    if (delay == 0 || !last_failure_.isValid())
        return 0;
    const qint64 passed = last_failure_.secsTo(Clock::now());
    // A clock set back gives a negative passed, which is clamped to 0 so the wait never exceeds
    // the full delay.
    return passed >= delay ? 0 : int(delay - std::max<qint64>(passed, 0));
}

LoginResult UserService::log_in(int user, const QString& password) {
    LoginResult r;
    // The wait is checked before the database is read, so a refused try changes neither failures_
    // nor the failure time.
    if (const int wait = wait_seconds(); wait > 0) {
        port_.message(kFehler,
                      QStringLiteral("Zu viele falsche Passwörter. Bitte warten Sie noch %1 "
                                     "Sekunden und versuchen Sie es dann erneut.")
                          .arg(wait),
                      Buttons::Ok);
        r.outcome = LoginOutcome::MustWait;
        r.wait_seconds = wait;
        return r;
    }
    QString stored;
    {
        // The scan lives in its own scope, so it is closed before the password check and before
        // the switch writes to T_Stamm1.
        Scan s(dm_, dm_.table_path(Table::Stamm), mandant_filter(user));
        if (s.c.is_empty()) {
            port_.message(kFehler, QStringLiteral("Den Benutzer %1 gibt es nicht.").arg(user),
                          Buttons::Ok);
            r.outcome = LoginOutcome::NoSuchUser;
            return r;
        }
        stored = s.c.as_string(u"Password").trimmed();
    }
    // A mismatch adds to the count and restarts the wait. The returned wait_seconds is already the
    // new delay, e.g. the fifth wrong password in a row returns 5.
    if (!password_matches(password, stored)) {
        ++failures_;
        last_failure_ = Clock::now();
        port_.message(kFehler, QStringLiteral("Falsches Passwort. Benutzer wurde nicht gewechselt"),
                      Buttons::Ok);
        r.outcome = LoginOutcome::WrongPassword;
        r.wait_seconds = wait_seconds();
        return r;
    }
    // A match clears both the count and the failure time before the switch.
    failures_ = 0;
    last_failure_ = {};
    Benutzer_setzen(user);
    r.outcome = LoginOutcome::LoggedIn;
    return r;
}

void UserService::Benutzer_setzen(int user) {
    Cursor& u = dm_.T_Stamm1;
    // A pending edit on the user cursor is dropped with events off, so the set_filter below does
    // not act on half-entered data.
    if (u.editing()) {
        EventsOff off(u);
        u.cancel();
    }
    // The last user is stored on user 1's row, whichever user logs in.
    u.set_filter(mandant_filter(1));
    // The field is written only when it differs, so repeated switches to the same user do not edit
    // the record. A failed post is cancelled and the switch still goes on.
    if (!u.is_empty() && u.as_int(u"Letzter_Nutzer") != user) {
        EventsOff off(u); // the last user is no change of user 1's data
        u.edit();
        u.set_value(u"Letzter_Nutzer", user);
        if (!u.post())
            u.cancel();
    }
    // This runs after the row is posted, with T_Stamm1 left filtered to user 1.
    dm_.choose_last_user();
}

bool UserService::ask_new_user() {
    return port_.message(kAchtung, QStringLiteral("Benutzer wirklich neu anlegen?"),
                         Buttons::YesNo) == Answer::Yes;
}

bool UserService::ask_delete() {
    return port_.message(kAchtung,
                         QStringLiteral("Benutzer wirklich löschen? Alle Daten dieses Benutzers "
                                        "gehen unwiederbringlich verloren!"),
                         Buttons::YesNoDefaultNo) == Answer::Yes;
}

bool UserService::ask_delete_user(int user) {
    Scan s(dm_, dm_.table_path(Table::Stamm), mandant_filter(user));
    const QString name = s.c.as_string(u"Vorname") + u' ' + s.c.as_string(u"Name");
    return port_.message(kAchtung,
                         QStringLiteral("Wollen Sie den Benutzer ") + name +
                             QStringLiteral(" wirklich löschen? Alle Daten dieses Benutzers gehen "
                                            "unwiederbringlich verloren!"),
                         Buttons::YesNoDefaultNo) == Answer::Yes;
}

int UserService::create_user() {
    Cursor& u = dm_.T_Stamm1;
    if (u.editing()) {
        EventsOff off(u);
        u.cancel();
    }
    int n = 0;
    {
        // If append_new_user or add_default_groups throws, the transaction is not committed, so
        // neither the user nor his groups remain.
        Transaction tx(dm_.engine); // the user with his groups, or nothing
        n = dm_.append_new_user();
        const int keep = dm_.current_user;
        // add_default_groups works on dm_.current_user, so the new number is made current first.
        // On failure the previous user and his filter are restored before the exception is
        // rethrown.
        dm_.current_user = n;
        try {
            dm_.add_default_groups();
        } catch (...) {
            dm_.current_user = keep;
            dm_.set_user_filter();
            throw;
        }
        tx.commit();
    }
    // The new user becomes the stored last user only after the commit.
    Benutzer_setzen(n);
    return n;
}

void UserService::set_password(int user, const QString& plain) {
    Cursor& u = dm_.T_Stamm1;
    // The window's filter on T_Stamm1 is restored on every path, including the unknown-user return
    // and the failure that throws.
    const QString keep = u.filter();
    if (u.editing()) {
        EventsOff off(u);
        u.cancel();
    }
    u.set_filter(mandant_filter(user));
    if (u.is_empty()) {
        u.set_filter(keep);
        return;
    }
    u.edit();
    // the record rule stores the entry and its repetition as one hash
    dm_.password_pending = true;
    // An empty password stores null in both fields, which has_password reads as no password.
    u.set_value(u"Password", plain.isEmpty() ? QVariant() : QVariant(plain));
    u.set_value(u"Password2", plain.isEmpty() ? QVariant() : QVariant(plain));
    const bool ok = u.post();
    if (!ok) {
        EventsOff off(u);
        u.cancel();
    }
    // password_pending is cleared before the throw, so a failed save does not leave the flag set
    // for the next post.
    dm_.password_pending = false;
    u.set_filter(keep);
    if (!ok)
        throw DbError(QStringLiteral("Das Passwort konnte nicht gespeichert werden."));
}

bool UserService::delete_user(int user) {
    // User 1 holds the last-user record, so he is refused before any cursor is touched.
    if (user == 1) {
        port_.message(kFehler, QStringLiteral("Dieser Benutzer kann nicht gelöscht werden."),
                      Buttons::Ok);
        return false;
    }
    if (!exists(user))
        return false;
    // Pending edits on the window cursors are dropped first, so they cannot be posted into rows
    // that are about to be deleted.
    for (Cursor* c : {&dm_.T_Stamm1, &dm_.T_Reise1, &dm_.T_ReiseStation1, &dm_.T_Ausgaben1,
                      &dm_.T_Kunde1, &dm_.T_Kundengr1})
        if (c->editing()) {
            EventsOff off(*c);
            c->cancel();
        }
    const QString mine = mandant_filter(user);
    {
        Transaction tx(dm_.engine);
        // Trip ids are collected before anything is deleted, because the child rows are found by
        // Reise_ID and the trips themselves are removed later.
        std::vector<int> trips;
        {
            Scan s(dm_, dm_.table_path(Table::Reise), mine);
            for (s.c.first(); !s.c.eof(); s.c.next())
                if (!s.c.is_null(u"Reise_ID"))
                    trips.push_back(s.c.as_int(u"Reise_ID"));
        }
        for (int trip : trips) {
            const QString of_trip = QStringLiteral("Reise_ID = %1").arg(trip);
            remove_rows(dm_, dm_.table_path(Table::Ausgaben), of_trip);
            remove_rows(dm_, dm_.table_path(Table::ReiseStation), of_trip);
            for (SideTable t : {SideTable::ReiseTag, SideTable::ReiseOpt, SideTable::DatevExport})
                remove_rows(dm_, dm_.side_table_path(t), of_trip);
        }
        // Children are deleted before their parents and the Stamm row goes last. DatevExport is
        // cleared both by trip and by Mandant.
        remove_rows(dm_, dm_.table_path(Table::Reise), mine);
        remove_rows(dm_, dm_.table_path(Table::Kunde), mine);
        remove_rows(dm_, dm_.table_path(Table::Kundengr), mine);
        for (SideTable t :
             {SideTable::StammOpt, SideTable::DatevEinstellungen, SideTable::DatevExport})
            remove_rows(dm_, dm_.side_table_path(t), mine);
        remove_rows(dm_, dm_.table_path(Table::Stamm), mine);
        tx.commit();
    }
    // After the commit, the open window cursors are refreshed so they no longer show the deleted
    // rows.
    for (Cursor* c : {&dm_.T_Reise1, &dm_.T_Reise2, &dm_.T_ReiseStation1, &dm_.T_ReiseStation2,
                      &dm_.T_Ausgaben1, &dm_.T_Ausgaben2, &dm_.T_Kunde1, &dm_.T_Kundengr1})
        if (c->is_open())
            c->refresh();
    // User 1 becomes current, whoever was current before.
    Benutzer_setzen(1);
    return true;
}

} // namespace velunda
