"""Reads an iCalendar file with the icalendar package, a parser of its own, and prints what
each component holds as one JSON line per component, so the tests can hold it beside what
our reader makes of the file."""
import json
import sys

import icalendar

with open(sys.argv[1], "rb") as f:
    calendar = icalendar.Calendar.from_ical(f.read())
for component in calendar.walk():
    if component.name not in ("VEVENT", "VTODO", "VJOURNAL"):
        continue
    start = component.get("dtstart")
    rrule = component.get("rrule")
    print(json.dumps({
        "kind": component.name,
        "uid": str(component.get("uid", "")),
        "stamp": component.get("dtstamp").dt.isoformat() if component.get("dtstamp") is not None else None,
        "summary": str(component.get("summary", "")),
        "start": start.dt.isoformat() if start is not None else None,
        "key": str(component.get("x-zeduduza-key", "")),
        "alarms": len([c for c in component.subcomponents if c.name == "VALARM"]),
        "rrule": "rrule" in component,
        "freq": rrule["FREQ"][0] if rrule else None,
        "interval": rrule.get("INTERVAL", [1])[0] if rrule else None,
    }, ensure_ascii=False))
