"""Writes one contact as another address-book program would, with vobject: an address, a
photo (a long, folded line), categories, an X- property and parameters the handset keeps
none of (on the number too), CRLF line ends."""
import sys

import vobject

card = vobject.vCard()
card.add("uid").value = "other-program-uid-0001"
card.add("n").value = vobject.vcard.Name(family="Fremd", given="Ada")
card.add("fn").value = "Ada Fremd"
tel = card.add("tel")
tel.value = "0304444"
tel.type_paramlist = ["CELL", "PREF"]
tel.params["X-OTHER-PROGRAM-LABEL"] = ["Dienst"]
adr = card.add("adr")
adr.value = vobject.vcard.Address(street="Hauptstraße 1", city="Berlin", code="10115", country="Deutschland")
adr.type_param = "HOME"
photo = card.add("photo")
photo.value = bytes(range(256)) * 2
photo.encoding_param = "b"
photo.type_param = "PNG"
card.add("categories").value = ["Familie", "Freunde"]
card.add("x-other-program-mark").value = "kept as it is"

def folded(text):
    """Every line longer than 75 octets folded, as RFC 2425 has it (vobject leaves some whole)."""
    out = []
    for line in text.split("\r\n"):
        data = line.encode()
        while len(data) > 75:
            out.append(data[:75].decode())
            data = b" " + data[75:]
        out.append(data.decode())
    return "\r\n".join(out)


with open(sys.argv[1], "w", encoding="utf-8", newline="") as f:
    f.write(folded(card.serialize()))
