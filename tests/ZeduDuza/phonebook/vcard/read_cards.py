"""Reads a vCard file with vobject, a parser of its own, and prints what each card holds as
one JSON line per card, so the tests can hold it beside what our reader makes of the file."""
import json
import sys

import vobject


def values(card, name):
    return [line.value for line in card.contents.get(name, [])]


with open(sys.argv[1], encoding="utf-8", newline="") as f:
    text = f.read()
for card in vobject.readComponents(text, validate=True):
    names = card.contents.get("n", [])
    print(json.dumps({
        "version": values(card, "version"),
        "uid": values(card, "uid"),
        "fn": values(card, "fn"),
        "n": [{"family": n.value.family, "given": n.value.given, "additional": n.value.additional,
               "prefix": n.value.prefix, "suffix": n.value.suffix} for n in names],
        "tel": [[t.value, [p.upper() for p in t.params.get("TYPE", [])]] for t in card.contents.get("tel", [])],
        "email": values(card, "email"),
        "url": values(card, "url"),
        "note": values(card, "note"),
        "index": values(card, "x-zeduduza-index"),
    }, ensure_ascii=False))
