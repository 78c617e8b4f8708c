#pragma once

#include <QString>

// How the stand-in's support staff behave: when they are at their desks, and how long they
// take to answer a chat message or a ticket.
namespace support_desk {

enum class Staff {
    officeHours, // Monday to Saturday, 08:00 to 18:00 East Africa Time
    online,      // always at their desks (the demo outside office hours, the tests)
    offline,     // never: nothing but the automatic notice answers
};

void configure(Staff staff, int replySeconds);
// "hours", "online" or "offline"; false for anything else.
bool parseStaff(const QString& text, Staff* staff);

bool staffOnline(qint64 unixTime);
int replySeconds();

} // namespace support_desk
