"""Writes one schedule entry as another calendar program would, with icalendar: a time zone, a
location, categories (one of them outside the handset's four), an X- property, an alarm, an
attendee with parameters, a description, a repetition the handset cannot express and a long,
folded line, CRLF line ends. The second argument, when given, is the entry's summary."""
import sys
from datetime import datetime, timedelta

import icalendar

calendar = icalendar.Calendar()
calendar.add("prodid", "-//Another Calendar//Test//DE")
calendar.add("version", "2.0")

zone = icalendar.Timezone()
zone.add("tzid", "Europe/Berlin")
standard = icalendar.TimezoneStandard()
standard.add("dtstart", datetime(1970, 10, 25, 3, 0, 0))
standard.add("tzoffsetfrom", timedelta(hours=2))
standard.add("tzoffsetto", timedelta(hours=1))
standard.add("rrule", {"freq": "yearly", "bymonth": 10, "byday": "-1su"})
zone.add_component(standard)
daylight = icalendar.TimezoneDaylight()
daylight.add("dtstart", datetime(1970, 3, 29, 2, 0, 0))
daylight.add("tzoffsetfrom", timedelta(hours=1))
daylight.add("tzoffsetto", timedelta(hours=2))
daylight.add("rrule", {"freq": "yearly", "bymonth": 3, "byday": "-1su"})
zone.add_component(daylight)
calendar.add_component(zone)

event = icalendar.Event()
event.add("uid", "another-program-event-0001")
event.add("dtstamp", datetime(2007, 3, 1, 9, 0, 0))
event.add("summary", sys.argv[2] if len(sys.argv) > 2 else "Gartenfest")
start = event.add("dtstart", datetime(2007, 3, 24, 15, 0, 0), parameters={"TZID": "Europe/Berlin"})
event.add("dtend", datetime(2007, 3, 24, 18, 0, 0), parameters={"TZID": "Europe/Berlin"})
event.add("location", "Kleingartenanlage Sonnenschein, Parzelle 12, Berlin")
event.add("categories", ["Garten", "Familie"])
event.add("description", "Bitte Salat mitbringen. " * 8)
event.add("rrule", {"freq": "weekly", "byday": ["mo", "we"]})
event.add("x-another-program-color", "#33aa55")
event.add("attendee", "mailto:pia@example.org", parameters={"CN": "Pia Fremd", "ROLE": "REQ-PARTICIPANT", "PARTSTAT": "ACCEPTED"})
alarm = icalendar.Alarm()
alarm.add("action", "DISPLAY")
alarm.add("description", "Gartenfest")
alarm.add("trigger", timedelta(minutes=-30))
alarm.add("x-another-program-snooze", "PT5M")
event.add_component(alarm)
calendar.add_component(event)

with open(sys.argv[1], "wb") as f:
    f.write(calendar.to_ical())
