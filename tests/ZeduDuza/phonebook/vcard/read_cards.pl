# Reads a vCard file with Text::vCard (Debian's libtext-vcard-perl), a parser of its own, and
# prints what each card holds as one JSON line per card, so the tests can hold it beside what
# our reader makes of the file.
use strict;
use warnings;
use JSON::PP;
use Text::vCard::Addressbook;

my $json = JSON::PP->new->canonical->utf8;
for my $card (Text::vCard::Addressbook->new({source_file => $ARGV[0]})->vcards) {
    my ($n) = @{$card->get('N') || []};
    print $json->encode({
        # An empty value is undefined to it: '' here, as the card wrote it.
        uid => $card->uid // '',
        fn => $card->fullname // '',
        family => $n ? $n->family // '' : undef,
        given => $n ? $n->given // '' : undef,
        tel => [map { [$_->value, [map { uc } @{$_->types || []}]] } @{$card->get('TEL') || []}],
        email => [map { $_->value } @{$card->get('EMAIL') || []}],
        url => [map { $_->value } @{$card->get('URL') || []}],
    }), "\n";
}
