"""The STEP text the benchmark generators share: quoted strings, GlobalIds and a writer that
numbers the records it is given."""


def step_text(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "''") + "'"


def step_real(value):
    # A STEP real of all the digits of value: "2.5", "10.", "1.5E-07".
    text = repr(float(value))
    if "e" in text or "E" in text:
        mantissa, exponent = text.lower().split("e")
        if "." not in mantissa:
            mantissa += "."
        return mantissa + "E" + exponent
    return text if "." in text else text + "."


def guid(n):
    # 22 characters from the IFC base-64 alphabet, unique per n.
    alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$"
    out = []
    value = n * 2654435761 % (1 << 128) + (n << 64)
    for _ in range(22):
        out.append(alphabet[value % 64])
        value //= 64
    # The first character carries two bits only.
    return "0" + "".join(out[1:])


class Writer:
    def __init__(self):
        self.lines = []
        self.next_id = 1
        self.guids = 0

    def add(self, text):
        ident = self.next_id
        self.next_id += 1
        self.lines.append("#%d=%s;" % (ident, text))
        return ident

    def gid(self):
        self.guids += 1
        return step_text(guid(self.guids))
