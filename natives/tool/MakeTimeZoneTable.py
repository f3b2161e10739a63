#!/usr/bin/env python3
"""Writes natives/TimeZoneData.cpp: the 318 zones of TimeZoneImpl with the raw offset and the
daylight rule each had in force in the reference year, from tzdata's compiled source
(/usr/share/zoneinfo/tzdata.zi). Run at development time; the output is committed, so that the
table does not follow the tzdata of the build machine.

    python3 natives/tool/MakeTimeZoneTable.py [tzdata.zi] > natives/TimeZoneData.cpp

A few zones keep the rows the handset's table has always carried (kFixedRows below) where
today's tzdata tells their reference year differently.
"""
import sys

REFERENCE_YEAR = 2008

IDS = """GMT UTC America/Adak America/Anchorage AST America/Vancouver America/Tijuana
America/Los_Angeles PST America/Dawson_Creek America/Phoenix PNT America/Edmonton America/Mazatlan
America/Denver MST America/Belize America/Regina America/Guatemala America/Tegucigalpa
America/El_Salvador America/Costa_Rica America/Winnipeg America/Mexico_City America/Chicago CST
America/Porto_Acre America/Bogota America/Guayaquil America/Jamaica America/Cayman America/Managua
America/Panama America/Lima America/Indianapolis IET America/Nassau America/Montreal
America/Havana America/Port-au-Prince America/Grand_Turk America/New_York EST America/Antigua
America/Anguilla America/Curacao America/Aruba America/Barbados America/La_Paz America/Manaus
America/Dominica America/Santo_Domingo America/Grenada America/Guadeloupe America/Guyana
America/St_Kitts America/St_Lucia America/Martinique America/Montserrat America/Puerto_Rico PRT
America/Port_of_Spain America/St_Vincent America/Tortola America/St_Thomas America/Caracas
America/Cuiaba America/Halifax America/Thule America/Asuncion America/Santiago America/St_Johns
CNT America/Fortaleza America/Cayenne America/Paramaribo America/Montevideo America/Buenos_Aires
AGT America/Godthab America/Miquelon America/Sao_Paulo BET America/Noronha America/Scoresbysund
Antarctica/Palmer Antarctica/Mawson Antarctica/Casey Antarctica/DumontDUrville
Antarctica/McMurdo Australia/Perth Australia/Darwin ACT Australia/Adelaide Australia/Brisbane
Australia/Sydney AET Australia/Lord_Howe Atlantic/Bermuda Atlantic/Stanley
Atlantic/South_Georgia Atlantic/Jan_Mayen Atlantic/Cape_Verde Atlantic/Azores Atlantic/Reykjavik
Atlantic/Faeroe Atlantic/Canary Africa/Ouagadougou Africa/Abidjan Africa/Accra Africa/Banjul
Africa/Conakry Africa/Bissau Africa/Monrovia Africa/Casablanca Africa/Timbuktu Africa/Nouakchott
Atlantic/St_Helena Africa/Freetown Africa/Dakar Africa/Sao_Tome Africa/Lome Africa/Luanda
Africa/Porto-Novo Africa/Bangui Africa/Kinshasa Africa/Douala Africa/Libreville Africa/Malabo
Africa/Niamey Africa/Lagos Africa/Ndjamena Africa/Tunis Africa/Algiers Africa/Tripoli
Africa/Windhoek Africa/Bujumbura Africa/Gaborone Africa/Lubumbashi Africa/Maseru Africa/Blantyre
Africa/Maputo Africa/Kigali Africa/Khartoum Africa/Mbabane Africa/Lusaka Africa/Harare CAT
Africa/Johannesburg Africa/Cairo ART Africa/Djibouti Africa/Asmera Africa/Addis_Ababa EAT
Africa/Nairobi Africa/Mogadishu Africa/Dar_es_Salaam Africa/Kampala Europe/Dublin Europe/Lisbon
Europe/London Europe/Andorra Europe/Tirane Europe/Vienna Europe/Brussels Europe/Zurich
Europe/Prague Europe/Berlin Europe/Copenhagen Europe/Madrid Europe/Gibraltar Europe/Budapest
Europe/Rome Europe/Vaduz Europe/Luxembourg Europe/Monaco Europe/Malta Europe/Amsterdam
Europe/Oslo Europe/Warsaw Europe/Stockholm Europe/Belgrade Europe/Paris ECT Europe/Sofia
Europe/Minsk Europe/Tallinn Europe/Helsinki Europe/Athens Europe/Vilnius Europe/Riga
Europe/Chisinau Europe/Bucharest Europe/Kaliningrad Europe/Kiev Europe/Istanbul EET
Europe/Simferopol Europe/Moscow Europe/Samara Asia/Nicosia Asia/Jerusalem Asia/Amman Asia/Beirut
Asia/Damascus Asia/Bahrain Asia/Kuwait Asia/Qatar Asia/Aden Asia/Riyadh Asia/Baghdad Asia/Tehran
MET Asia/Dubai Asia/Muscat Asia/Yerevan NET Asia/Baku Asia/Aqtau Asia/Kabul Asia/Tbilisi
Asia/Dushanbe Asia/Ashkhabad Asia/Tashkent Asia/Karachi PLT Asia/Bishkek Asia/Aqtobe
Asia/Yekaterinburg Asia/Calcutta IST Asia/Katmandu Asia/Thimbu Asia/Colombo Asia/Dacca BST
Asia/Novosibirsk Asia/Rangoon Asia/Jakarta Asia/Phnom_Penh Asia/Vientiane Asia/Saigon VST
Asia/Bangkok Asia/Krasnoyarsk Asia/Brunei Asia/Hong_Kong Asia/Ujung_Pandang Asia/Macao
Asia/Kuala_Lumpur Asia/Manila Asia/Singapore Asia/Taipei Asia/Shanghai CTT Asia/Ulaanbaatar
Asia/Irkutsk Asia/Jayapura Asia/Pyongyang Asia/Seoul Asia/Tokyo JST Asia/Yakutsk
Asia/Vladivostok Asia/Magadan Asia/Kamchatka Asia/Anadyr Indian/Comoro Indian/Antananarivo
Indian/Mayotte Indian/Mauritius Indian/Reunion Indian/Mahe Indian/Kerguelen Indian/Chagos
Indian/Maldives Indian/Cocos Indian/Christmas Pacific/Palau Pacific/Truk Pacific/Guam
Pacific/Saipan Pacific/Port_Moresby Pacific/Ponape Pacific/Efate Pacific/Guadalcanal SST
Pacific/Noumea Pacific/Niue Pacific/Apia MIT Pacific/Pago_Pago Pacific/Tahiti Pacific/Fakaofo
Pacific/Honolulu HST Pacific/Rarotonga Pacific/Marquesas Pacific/Gambier Pacific/Pitcairn
Pacific/Galapagos Pacific/Easter Pacific/Norfolk Pacific/Kosrae Pacific/Tarawa Pacific/Majuro
Pacific/Nauru Pacific/Funafuti Pacific/Wake Pacific/Wallis Pacific/Fiji Pacific/Auckland NST
Pacific/Chatham Pacific/Enderbury Pacific/Tongatapu Pacific/Kiritimati""".split()

# The three-letter IDs that are no tzdata zone: the zone each stands for (MET is the Middle
# East's +3:30, as its place in the table between Tehran and Dubai says).
LEGACY = {
    "AST": "America/Anchorage", "PST": "America/Los_Angeles", "PNT": "America/Phoenix",
    "CST": "America/Chicago", "IET": "America/Indiana/Indianapolis",
    "PRT": "America/Puerto_Rico", "CNT": "America/St_Johns",
    "AGT": "America/Argentina/Buenos_Aires", "BET": "America/Sao_Paulo",
    "ACT": "Australia/Darwin", "AET": "Australia/Sydney", "CAT": "Africa/Harare",
    "ART": "Africa/Cairo", "EAT": "Africa/Addis_Ababa", "ECT": "Europe/Paris",
    "MET": "Asia/Tehran", "NET": "Asia/Yerevan", "PLT": "Asia/Karachi", "IST": "Asia/Kolkata",
    "BST": "Asia/Dhaka", "VST": "Asia/Ho_Chi_Minh", "CTT": "Asia/Shanghai", "JST": "Asia/Tokyo",
    "SST": "Pacific/Guadalcanal", "MIT": "Pacific/Apia", "NST": "Pacific/Auckland",
    "EST": "-5", "MST": "-7", "HST": "-10",
}

# Rows kept as the handset's table has them: (raw offset, (start, end, saving) or None) in
# minutes, start and end as (month, day, day of week, time). The table's data predates the
# daylight saving that Pakistan and Morocco decided during the reference year.
FIXED_ROWS = {
    "Asia/Jerusalem": (120, ((2, 26, -6, 120), (8, 27, 0, 120), 60)),
    "Asia/Karachi": (300, None),
    "PLT": (300, None),
    "Africa/Casablanca": (0, None),
}

MONTHS = {"Ja": 0, "F": 1, "Mar": 2, "Ap": 3, "May": 4, "Jun": 5, "Jul": 6, "Au": 7, "S": 8,
          "O": 9, "N": 10, "D": 11}
# Java's day numbers: Sunday 1 .. Saturday 7.
DAYS = {"Su": 1, "M": 2, "Tu": 3, "W": 4, "Th": 5, "F": 6, "Sa": 7}


def month_of(text):
    for key in sorted(MONTHS, key=len, reverse=True):
        if text.startswith(key) or key.startswith(text):
            return MONTHS[key]
    raise ValueError(text)


def minutes(text):
    """h[:mm[:ss]] with an optional sign, in minutes (seconds dropped)."""
    sign = -1 if text.startswith("-") else 1
    parts = [int(p) for p in text.lstrip("-").split(":")]
    value = parts[0] * 60 + (parts[1] if len(parts) > 1 else 0)
    return sign * value


def parse(path):
    rules, zones, links = {}, {}, {}
    current = None
    for line in open(path, encoding="ascii"):
        line = line.split("#")[0].rstrip()
        if not line:
            continue
        f = line.split()
        if f[0] == "R":
            rules.setdefault(f[1], []).append(f[2:])
            current = None
        elif f[0] == "Z":
            current = f[1]
            zones[current] = [f[2:]]
        elif f[0] == "L":
            links[f[2]] = f[1]
            current = None
        elif current:
            zones[current].append(f)
    return rules, zones, links


def in_force_at_year_start(fields):
    """Whether a zone line's UNTIL lies after the first instant of the reference year."""
    if len(fields) <= 3:
        return True
    year = int(fields[3])
    return year > REFERENCE_YEAR or (year == REFERENCE_YEAR and len(fields) > 4)


def day_spec(on):
    """(day, day of week) in the table's encoding."""
    if on.startswith("last"):
        return -1, DAYS[on[4:]]
    if ">=" in on:
        name, day = on.split(">=")
        return int(day), -DAYS[name]
    if "<=" in on:
        name, day = on.split("<=")
        return -int(day), -DAYS[name]
    return int(on), 0


def zone_row(name, rules, zones, links):
    while name in links:
        name = links[name]
    line = next(l for l in zones[name] if in_force_at_year_start(l))
    stdoff, rule_name = minutes(line[0]), line[1]
    if rule_name == "-":
        return stdoff, None
    if rule_name[0].isdigit() or rule_name[0] == "-":
        return stdoff + minutes(rule_name), None
    active = []
    for r in rules[rule_name]:
        start = int(r[0])
        end = {"o": start, "ma": 10**6}.get(r[1]) or int(r[1])
        if start <= REFERENCE_YEAR <= end:
            active.append(r)
    if len(active) != 2:
        return stdoff, None
    saves = [minutes(r[6]) for r in active]
    if 0 not in saves or saves[0] == saves[1]:
        return stdoff, None
    on = active[saves.index(max(saves))] if max(saves) > 0 else active[saves.index(0)]
    off = active[1] if on is active[0] else active[0]
    dst = abs(saves[0] - saves[1])
    raw = stdoff + min(saves)  # a negative saving shifts the standard time down

    def side(rule, save_before, is_end):
        month = month_of(rule[3])
        day, dow = day_spec(rule[4])
        at = rule[5]
        suffix = at[-1] if at[-1] in "suwgz" else "w"
        t = minutes(at.rstrip("suwgz"))
        utc = {"u": t, "g": t, "z": t, "s": t - stdoff}.get(suffix, t - stdoff - save_before)
        # Start in standard wall time, end in daylight wall time.
        local = utc + raw + (dst if is_end else 0)
        return (month, day, dow, local)

    start = side(on, min(saves), False)
    end = side(off, max(saves), True)
    return raw, (start, end, dst)


def pack(raw, rule, pool_offset):
    if rule is None:
        w1 = w2 = 0
    else:
        (sm, sd, sw, st), (em, ed, ew, et), save = rule
        w1 = (st & 0xFFF) | ((et & 0xFFF) << 12) | ((save & 0xFF) << 24)
        w2 = ((sm & 0xF) | ((sd & 0x3F) << 4) | ((sw & 0xF) << 10) | ((em & 0xF) << 14)
              | ((ed & 0x3F) << 18) | ((ew & 0xF) << 24))
    return list(pool_offset.to_bytes(2, "little")) + list((raw & 0xFFFF).to_bytes(2, "little")) \
        + list(w1.to_bytes(4, "little")) + list(w2.to_bytes(4, "little"))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/zoneinfo/tzdata.zi"
    rules, zones, links = parse(path)
    assert len(IDS) == 318 and len(set(IDS)) == 318
    records, pool, no_dst = [], [], 0
    for zone in IDS:
        if zone in FIXED_ROWS:
            row = FIXED_ROWS[zone]
        elif LEGACY.get(zone, "/").lstrip("-").isdigit():
            row = (int(LEGACY[zone]) * 60, None)
        else:
            row = zone_row(LEGACY.get(zone, zone), rules, zones, links)
        no_dst += row[1] is None
        records.append(pack(row[0], row[1], len(pool)))
        pool += [len(zone)] + list(zone.encode("ascii"))
    pool.append(0)
    out = sys.stdout
    out.write("// Generated by natives/tool/MakeTimeZoneTable.py from tzdata's %s for the year %d:\n"
              % (open(path).readline().strip("# \n"), REFERENCE_YEAR))
    out.write("// %d zones, %d without daylight saving. Do not edit.\n" % (len(IDS), no_dst))
    out.write('#include "natives/TimeZoneTable.h"\n\n')
    out.write("const std::uint8_t kTimeZoneRecords[kTimeZoneCount * kTimeZoneRecordBytes] = {\n")
    for zone, record in zip(IDS, records):
        out.write("    %s // %s\n" % (" ".join("0x%02x," % b for b in record), zone))
    out.write("};\n\nconst std::uint8_t kTimeZoneNamePool[%d] = {\n" % len(pool))
    for i in range(0, len(pool), 16):
        out.write("    %s\n" % " ".join("0x%02x," % b for b in pool[i:i + 16]))
    out.write("};\n")
    sys.stderr.write("%d zones, %d without daylight saving\n" % (len(IDS), no_dst))


if __name__ == "__main__":
    main()
