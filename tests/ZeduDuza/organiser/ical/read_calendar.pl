# Reads iCalendar files with iCal::Parser (Debian's libical-parser-perl), a parser of its own
# that expands each repetition into its days and keys events by their UID (it skips journal
# entries), and prints one JSON line per event and day and per to-do, so the tests can hold it
# beside what we wrote. Several files are read into one calendar, as a calendar program
# merges what it imports.
use strict;
use warnings;
use JSON::PP;
use iCal::Parser;

# The texts come as the file's bytes: printed as they are, they stay UTF-8.
my $json = JSON::PP->new->canonical;
# The days of 2007, where the tests' items fall; floating times as they are written.
my $calendar = iCal::Parser->new(start => '20070101', end => '20080101', tz => 'UTC')->parse(@ARGV);
my $events = $calendar->{events};
for my $year (keys %$events) {
    for my $month (keys %{$events->{$year}}) {
        for my $day (keys %{$events->{$year}{$month}}) {
            while (my ($uid, $event) = each %{$events->{$year}{$month}{$day}}) {
                print $json->encode({
                    kind => 'VEVENT',
                    day => sprintf('%04d-%02d-%02d', $year, $month, $day),
                    uid => $uid,
                    summary => $event->{SUMMARY},
                    stamp => defined $event->{DTSTAMP} ? 1 : 0,
                }), "\n";
            }
        }
    }
}
for my $todo (@{$calendar->{todos} || []}) {
    print $json->encode({kind => 'VTODO', uid => $todo->{UID}, summary => $todo->{SUMMARY}, stamp => defined $todo->{DTSTAMP} ? 1 : 0}), "\n";
}
