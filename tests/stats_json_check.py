#!/usr/bin/env python3
"""Checks a server folder's stats.json against its JSON Schema and its page.

  stats_json_check.py SCHEMA FOLDER

The file must be strict UTF-8 with no raw control byte but its line ends and
no raw "<", valid under the schema (Debian's python3-jsonschema), and say
what FOLDER/stats.htm says: the same rows in the same order with the same
numbers and names, the same award lines, the same ranked count, days and
time. Prints a summary line of what it read, for the caller to compare; on
any difference, says what differs on standard error and exits with 1.
"""
import codecs
import json
import re
import sys

import jsonschema


def fail(text):
    sys.exit("stats_json_check: " + text)


def byte_chars(error):
    # A byte of no valid UTF-8 sequence is the character with its number.
    return "".join(chr(b) for b in error.object[error.start:error.end]), error.end


codecs.register_error("byte_chars", byte_chars)


def page_text(raw):
    """A name of the page as stats.json spells it, "<" and ">" as the page leaves them."""
    return raw.decode("utf-8", errors="byte_chars")


def number(cell):
    match = re.fullmatch(rb"<td>([ -])(\d+) </td>", cell)
    if not match:
        fail(f"not a number cell: {cell!r}")
    return int(match.group(2)) * (-1 if match.group(1) == b"-" else 1)


COUNTERS = ["kills", "deaths", "team_kills", "suicides", "bomb_plants", "bomb_defusals",
            "hostage_rescues"]
TITLES = ["Grim Reaper", "Dead Man Walking", "Judas", "Most Suicidal", "Mad Bomber",
          "Bomb Defusal Expert", "Saviour"]
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]


def page_rows(lines):
    start = lines.index(b"</tr>") + 1
    end = lines.index(b"</table>")
    rows = []
    for at in range(start, end, 12):
        row = lines[at:at + 12]
        if row[0] != b'<tr align="center">' or row[11] != b"</tr>":
            fail(f"not a table row: {row!r}")
        name = re.fullmatch(rb"<td>(.*)</td>", row[2], re.S).group(1)
        entry = {"rank": number(row[1]), "name": page_text(name)}
        for i, counter in enumerate(COUNTERS):
            entry[counter] = number(row[3 + i])
        entry["skill"] = number(row[10])
        rows.append(entry)
    return rows


AWARD = re.compile(rb"(.*?) : (.*)\( *(-?\d+) *(?:/ *)(-?\d+) *\) with *(-?\d+) ", re.S)


def page_awards(lines):
    start = lines.index(b"<center>Awards!!!<br>") + 1
    awards = []
    for line in lines[start:lines.index(b"<br>", start)]:
        match = AWARD.match(line)
        if not match:
            fail(f"not an award line: {line!r}")
        name = match.group(2)
        awards.append({"title": match.group(1).decode(), "name": page_text(name),
                       "place": int(match.group(3)), "out_of": int(match.group(4)),
                       "value": int(match.group(5))})
    return awards


def as_on_page(name):
    return name.replace("<", "{").replace(">", "}")


def main():
    schema_path, folder = sys.argv[1], sys.argv[2]
    raw = open(folder + "/stats.json", "rb").read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        fail(f"not UTF-8: {error}")
    if re.search(rb"[\x00-\x09\x0b-\x1f<]", raw):
        fail("a raw control byte or '<' in the file")
    stats = json.loads(text)
    jsonschema.Draft202012Validator(json.load(open(schema_path))).validate(stats)

    lines = open(folder + "/stats.htm", "rb").read().split(b"\r\n")
    rows = page_rows(lines)
    if len(rows) != len(stats["players"]):
        fail(f"{len(stats['players'])} players, the page has {len(rows)} rows")
    for entry, row in zip(stats["players"], rows):
        seen = dict(entry, name=as_on_page(entry["name"]))
        if seen != row:
            fail(f"player {entry!r}, the page's row {row!r}")

    awards = page_awards(lines)
    if len(awards) != len(stats["awards"]):
        fail(f"{len(stats['awards'])} awards, the page has {len(awards)}")
    for entry, line in zip(stats["awards"], awards):
        title = line["title"]
        name = line["name"]
        wanted = as_on_page(entry["player"])
        if (entry["title"] != title or name not in (wanted, wanted + " ")
                or [entry["place"], entry["out_of"], entry["value"]]
                != [line["place"], line["out_of"], line["value"]]):
            fail(f"award {entry!r}, the page's line {line!r}")
        if TITLES.index(title) != COUNTERS.index(entry["counter"]):
            fail(f"award {entry!r}: not the counter of its title")

    top = [l for l in lines if l.startswith(b"Top") and l.endswith(b"players.<br>")]
    if top and int(top[0].split()[-2]) != stats["ranked_players"]:
        fail(f"ranked {stats['ranked_players']}, the page says {top[0]!r}")
    for award in stats["awards"]:
        if award["out_of"] != stats["ranked_players"]:
            fail(f"award {award!r} out of another count than {stats['ranked_players']}")

    footer = [l for l in lines if l.startswith(b"Last Updated : ")][0].decode()
    day, month, year, _, time = footer[len("Last Updated : "):].split(" ")
    when = f"{int(year):04d}-{MONTHS.index(month) + 1:02d}-{int(day):02d}T{time}"
    if not stats["generated"].startswith(when):
        fail(f"generated {stats['generated']}, the page says {footer!r}")
    last = [l for l in lines if l.startswith(b"Stats for the last")][0].decode()
    if float(last.split()[-2]) != stats["days"]["days_to_log"]:
        fail(f"days_to_log {stats['days']['days_to_log']}, the page says {last!r}")

    run, days = stats["run"], stats["days"]
    print(f"players={len(rows)} awards={len(awards)} ranked={stats['ranked_players']} "
          f"logs={run['logs']} lines={run['lines']} records={run['error_log_records']} "
          f"days={days['first']}..{days['last']} ({days['days_to_log']}) "
          f"generated={stats['generated']}")


if __name__ == "__main__":
    main()
